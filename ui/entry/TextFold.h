#pragma once

#include <string>
#include <vector>

namespace wrenfold {

// Lower-cases UTF-8 text the way the picker compares it (locale-independent).
[[nodiscard]] std::string foldCase(const std::string& text);

// Without white space at either end.
[[nodiscard]] std::string trimmed(const std::string& text);

// The lower-cased words of a search query, split on white space.
[[nodiscard]] std::vector<std::string> searchTerms(const std::string& query);

} // namespace wrenfold
