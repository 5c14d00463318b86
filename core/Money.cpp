#include "core/Money.h"

#include "core/UnicodeSpaces.h"

#include <unicode/locid.h>
#include <unicode/numberformatter.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <string_view>

namespace wrenfold {

namespace {

constexpr std::size_t kMaxWholeDigits = 12;

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isSeparator(char c) { return c == '.' || c == ','; }

// Apostrophes group digits in Swiss amounts ("1'234.50"), the typographic one included.
constexpr std::array<std::string_view, 2> kApostrophes{"'", "\u2019"};
// Minus signs other than the hyphen: the minus sign, figure and en and em dashes, and the small
// and full-width hyphen-minus. Each reads as "-", so that no negative amount loses its sign.
constexpr std::array<std::string_view, 6> kMinusSigns{"\u2212", "\u2012", "\u2013", "\u2014", "\uFE63", "\uFF0D"};

template <std::size_t N>
std::size_t lengthOfAny(const std::array<std::string_view, N>& choices, std::string_view text) {
    for (std::string_view choice : choices) {
        if (text.starts_with(choice)) {
            return choice.size();
        }
    }
    return 0;
}

// Without spaces and apostrophes, every minus sign written as "-".
std::string compacted(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        if (const std::size_t skip = std::max(spaceLengthAt(text, i), lengthOfAny(kApostrophes, text.substr(i)))) {
            i += skip;
        } else if (const std::size_t minus = lengthOfAny(kMinusSigns, text.substr(i))) {
            result += '-';
            i += minus;
        } else {
            result += text[i++];
        }
    }
    return result;
}

// "-245.50" or "245": exact decimal text, so that no binary fraction creeps in.
std::string decimalText(std::int64_t minor, bool withCents) {
    const bool negative = minor < 0;
    const std::uint64_t magnitude =
        negative ? 0 - static_cast<std::uint64_t>(minor) : static_cast<std::uint64_t>(minor);
    std::string text = negative ? "-" : "";
    text += std::to_string(magnitude / 100);
    if (withCents) {
        const std::uint64_t cents = magnitude % 100;
        text += cents < 10 ? ".0" : ".";
        text += std::to_string(cents);
    }
    return text;
}

icu::Locale localeFor(std::string_view tag) {
    if (tag.empty()) {
        return icu::Locale::getDefault();
    }
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale locale =
        icu::Locale::forLanguageTag(icu::StringPiece(tag.data(), static_cast<int32_t>(tag.size())), status);
    if (U_FAILURE(status) || locale.isBogus()) {
        return icu::Locale::getDefault();
    }
    return locale;
}

std::optional<std::string> format(const icu::number::LocalizedNumberFormatter& formatter, const std::string& decimal) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString text = formatter.formatDecimal(icu::StringPiece(decimal), status).toString(status);
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    std::string utf8;
    text.toUTF8String(utf8);
    return utf8;
}

bool isCurrencyCode(std::string_view code) {
    if (code.size() != 3) {
        return false;
    }
    for (char c : code) {
        if ((c < 'A' || c > 'Z') && (c < 'a' || c > 'z')) {
            return false;
        }
    }
    return true;
}

} // namespace

std::optional<std::int64_t> parseAmount(std::string_view input) {
    const std::string compact = compacted(input);
    std::string_view text = compact;
    while (!text.empty() && !isDigit(text.front()) && !isSeparator(text.front()) && text.front() != '-') {
        text.remove_prefix(1);
    }
    while (!text.empty() && !isDigit(text.back())) {
        text.remove_suffix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    const auto digitsAndSeparatorsOnly = [](std::string_view s) {
        for (char c : s) {
            if (!isDigit(c) && !isSeparator(c)) {
                return false;
            }
        }
        return true;
    };
    const bool leadingDigit = isDigit(text.front()) && digitsAndSeparatorsOnly(text);
    const bool leadingSeparator = isSeparator(text.front()) && text.size() > 1 &&
                                  text.substr(1).find_first_not_of("0123456789") == std::string_view::npos;
    if (!leadingDigit && !leadingSeparator) {
        return std::nullopt;
    }

    std::string_view whole = text;
    std::int64_t fraction = 0;
    const std::size_t last = text.find_last_of(".,");
    if (last != std::string_view::npos && text.size() - last - 1 >= 1 && text.size() - last - 1 <= 2) {
        const std::string_view digits = text.substr(last + 1);
        fraction = digits.size() == 1 ? (digits[0] - '0') * 10 : (digits[0] - '0') * 10 + (digits[1] - '0');
        whole = text.substr(0, last);
    }
    std::string wholeDigits;
    for (char c : whole) {
        if (isDigit(c)) {
            wholeDigits += c;
        }
    }
    if (wholeDigits.size() > kMaxWholeDigits) {
        return std::nullopt;
    }
    const std::int64_t units = wholeDigits.empty() ? 0 : std::stoll(wholeDigits);
    const std::int64_t minor = units * 100 + fraction;
    if (minor == 0) {
        return std::nullopt;
    }
    return minor;
}

std::string formatMoney(std::int64_t minor, std::string_view currency, std::string_view locale) {
    const std::string amount = decimalText(minor, true);
    if (isCurrencyCode(currency)) {
        std::string code(currency);
        for (char& c : code) {
            if (c >= 'a' && c <= 'z') {
                c = static_cast<char>(c - 'a' + 'A');
            }
        }
        UErrorCode status = U_ZERO_ERROR;
        const icu::CurrencyUnit unit(icu::UnicodeString::fromUTF8(code).getTerminatedBuffer(), status);
        if (U_SUCCESS(status)) {
            const auto formatter = icu::number::NumberFormatter::withLocale(localeFor(locale))
                                       .unit(unit)
                                       .precision(icu::number::Precision::fixedFraction(2));
            if (auto text = format(formatter, amount)) {
                return *text;
            }
        }
    }
    return amount + " " + std::string(currency);
}

std::string formatAmountInput(std::int64_t minor, std::string_view locale) {
    const bool hasCents = minor % 100 != 0;
    const std::string amount = decimalText(minor, hasCents);
    const auto formatter = icu::number::NumberFormatter::withLocale(localeFor(locale))
                               .grouping(UNUM_GROUPING_OFF)
                               .precision(icu::number::Precision::fixedFraction(hasCents ? 2 : 0));
    return format(formatter, amount).value_or(amount);
}

std::string amountPlaceholder(std::string_view locale) {
    const auto formatter = icu::number::NumberFormatter::withLocale(localeFor(locale))
                               .grouping(UNUM_GROUPING_OFF)
                               .precision(icu::number::Precision::fixedFraction(2));
    return format(formatter, decimalText(0, true)).value_or("0.00");
}

} // namespace wrenfold
