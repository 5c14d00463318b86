#pragma once

#include <cstddef>
#include <string_view>

namespace wrenfold {

// White space as JavaScript's \s knows it (ASCII, no-break, the Unicode space separators, line
// and paragraph separators, the byte-order mark), in UTF-8: what a typed value may carry around it.

// The length in bytes of the space that starts at `pos`; 0 when none does.
std::size_t spaceLengthAt(std::string_view text, std::size_t pos);
// The text without the spaces at either end.
std::string_view trimSpaces(std::string_view text);

} // namespace wrenfold
