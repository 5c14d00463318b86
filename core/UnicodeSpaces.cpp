#include "core/UnicodeSpaces.h"

#include <array>

namespace wrenfold {

namespace {

constexpr std::array<std::string_view, 25> kSpaces{" ",      "\t",     "\n",     "\v",     "\f",     "\r",     "\u00A0",
                                                   "\u1680", "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005",
                                                   "\u2006", "\u2007", "\u2008", "\u2009", "\u200A", "\u2028", "\u2029",
                                                   "\u202F", "\u205F", "\u3000", "\uFEFF"};

// The length of the space that ends just before `end`; 0 when none does.
std::size_t spaceLengthBefore(std::string_view text, std::size_t end) {
    for (std::string_view space : kSpaces) {
        if (text.substr(0, end).ends_with(space)) {
            return space.size();
        }
    }
    return 0;
}

} // namespace

std::size_t spaceLengthAt(std::string_view text, std::size_t pos) {
    if (pos >= text.size()) {
        return 0;
    }
    for (std::string_view space : kSpaces) {
        if (text.substr(pos).starts_with(space)) {
            return space.size();
        }
    }
    return 0;
}

std::string_view trimSpaces(std::string_view text) {
    while (const std::size_t n = spaceLengthAt(text, 0)) {
        text.remove_prefix(n);
    }
    while (const std::size_t n = spaceLengthBefore(text, text.size())) {
        text.remove_suffix(n);
    }
    return text;
}

} // namespace wrenfold
