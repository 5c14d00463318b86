#pragma once

#include <string>
#include <string_view>

namespace wrenfold {

// The day label as it reads inside a sentence: "today", "yesterday" and "tomorrow" in lower
// case, any other day as its label ("Mon 3 Mar").
[[nodiscard]] std::string dayPhrase(std::string_view day, std::string_view today);

// True for today, yesterday and tomorrow.
[[nodiscard]] bool isNearDay(std::string_view day, std::string_view today);

} // namespace wrenfold
