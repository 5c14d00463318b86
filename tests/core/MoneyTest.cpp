/*
 * Amounts are held as whole hundredths, and these tests cover both directions: reading what a
 * person types and writing amounts for display or for an input field. Parsing works without a
 * locale, so it has to tell decimal signs from grouping by their position. The tests that send
 * formatted text back through the parser tie the two halves together: a change to either one must
 * keep positive amounts equal and negative ones refused.
 */
#include "core/Money.h"

#include <gtest/gtest.h>

#include <limits>

namespace wrenfold {
namespace {

TEST(ParseAmount, ReadsTypedAmounts) {
    struct Case {
        const char* text;
        std::optional<std::int64_t> minor;
    };
    const std::optional<std::int64_t> nothing;
    // When both signs occur, the last one marks the decimals, so "1.234,56" and "1,234.56" agree.
    // A lone sign followed by three digits is grouping: "1,234" is 123400 hundredths, while
    // "245.5" has one decimal and becomes 24550. Twelve whole digits are accepted and thirteen are
    // not. Zero is refused just like text without digits, so a caller can't tell the two apart
    // from the result.
    const Case cases[] = {
        {"245,50", 24550},
        {"245.5", 24550},
        {"245.50", 24550},
        {"1.234,56", 123456},
        {"1,234.56", 123456},
        {"1,234", 123400},
        {"1.234.567", 123456700},
        {"€ 12", 1200},
        {"12 kr", 1200},
        {"12 kr.", 1200},
        {"DKK 1 234,50", 123450},
        {"1'234.50", 123450},
        {"1\u2019234.50", 123450},
        {"1\u00A0234,50\u00A0kr.", 123450},
        {"12.", 1200},
        {",5", 50},
        {".05", 5},
        {"0,01", 1},
        {"999999999999", 99999999999900},
        {"9999999999999", nothing},
        {"0", nothing},
        {"0,00", nothing},
        {"-5", nothing},
        {"€-5", nothing},
        {"", nothing},
        {"   ", nothing},
        {"kr", nothing},
        {"1a2", nothing},
        {".", nothing},
        {",5,", 50},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parseAmount(c.text), c.minor) << '"' << c.text << '"';
    }
}

// Skipping an unfamiliar dash as if it were a currency sign would turn a negative amount into a
// positive one, so the sign is tried before the digits, before and after a currency, and with a
// space behind it.
TEST(ParseAmount, RefusesEveryMinusSign) {
    // The minus sign, figure dash, en dash, em dash, small and full-width hyphen-minus.
    const char* const cases[] = {
        "-5",
        "\u22125",
        "\u20125",
        "\u20135",
        "\u20145",
        "\uFE635",
        "\uFF0D5",
        "\u2212245,50\u00A0kr",
        "kr \u221212",
        "\u2212\u00A0245,50",
        "\u2013 1.234,56",
    };
    for (const char* text : cases) {
        EXPECT_EQ(parseAmount(text), std::nullopt) << '"' << text << '"';
    }
}

TEST(ParseAmount, ANegativeFormattedAmountDoesNotComeBackPositive) {
    // Locales differ in which minus character they write and where they put it; Swedish, for one,
    // uses U+2212 instead of the ASCII hyphen. The positive amount is parsed too, so that a parser
    // refusing everything could not pass.
    for (const char* locale : {"sv-SE", "en-US", "de-CH", "da-DK", "fr-FR"}) {
        const std::string text = formatMoney(-24550, "SEK", locale);
        EXPECT_EQ(parseAmount(text), std::nullopt) << text;
        EXPECT_EQ(parseAmount(formatMoney(24550, "SEK", locale)), 24550) << locale;
    }
}

TEST(FormatMoney, MatchesTheBrowsersCurrencyFormat) {
    struct Case {
        std::int64_t minor;
        const char* currency;
        const char* locale;
        const char* text;
    };
    // The expected texts fix the locale's sign position, grouping and spacing byte for byte,
    // including the no-break space U+00A0, which looks like a plain space in a failure message. A
    // lower-case code gives the same text as its upper-case form, and a well-formed but unknown
    // code is shown as the code itself.
    const Case cases[] = {
        {24550, "EUR", "en", "€245.50"},
        {24550, "EUR", "en-US", "€245.50"},
        {123456789, "USD", "en-US", "$1,234,567.89"},
        {24550, "DKK", "da", "245,50\u00A0kr."},
        {24550, "EUR", "de-DE", "245,50\u00A0€"},
        {-24550, "EUR", "en", "-€245.50"},
        {5, "GBP", "en-GB", "£0.05"},
        {100000, "JPY", "en", "¥1,000.00"}, // always two decimals, even where the currency has none
        {24550, "eur", "en", "€245.50"},
        {24550, "XYZ", "en", "XYZ\u00A0245.50"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(formatMoney(c.minor, c.currency, c.locale), c.text) << c.currency << " " << c.locale;
    }
}

TEST(FormatMoney, CodesTheFormatterRefusesGetThePlainFallback) {
    struct Case {
        std::int64_t minor;
        const char* currency;
        const char* text;
    };
    // The fallback ignores the locale and writes a point, two decimals, a space and the code as
    // given, so an empty code leaves a trailing space. The last row has no positive counterpart in
    // 64 bits, so its digits can't be obtained by negating the amount first.
    const Case cases[] = {
        {24550, "EURO", "245.50 EURO"},
        {24550, "", "245.50 "},
        {5, "E1", "0.05 E1"},
        {-100, "€€€", "-1.00 €€€"},
        {std::numeric_limits<std::int64_t>::min(), "??", "-92233720368547758.08 ??"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(formatMoney(c.minor, c.currency, "en"), c.text);
    }
}

TEST(FormatMoney, UnreadableLocaleStillFormats) {
    // Only non-empty text is required, because the locale that ends up being used may depend on
    // the machine.
    EXPECT_FALSE(formatMoney(24550, "EUR", "!!not a locale!!").empty());
    EXPECT_FALSE(formatMoney(24550, "EUR").empty());
}

TEST(FormatAmountInput, TwoDecimalsOnlyWithCentsAndNoGrouping) {
    struct Case {
        std::int64_t minor;
        const char* locale;
        const char* text;
    };
    // Cents decide the form: 24500 becomes "245", but 24550 keeps both digits as "245.50" and 5
    // becomes "0.05". Grouping is left out even in the millions.
    const Case cases[] = {
        {24550, "en", "245.50"},         {24550, "da", "245,50"},      {24500, "en", "245"}, {24500, "da", "245"},
        {123456789, "en", "1234567.89"}, {123456700, "de", "1234567"}, {5, "en", "0.05"},    {0, "en", "0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(formatAmountInput(c.minor, c.locale), c.text) << c.minor << " " << c.locale;
    }
}

TEST(AmountPlaceholder, ZeroInTheLocalesOwnDecimals) {
    const std::pair<const char*, const char*> cases[] = {{"en", "0.00"}, {"en-US", "0.00"}, {"da", "0,00"},
                                                         {"de", "0,00"}, {"fr", "0,00"},    {"de-CH", "0.00"}};
    for (const auto& [locale, text] : cases) {
        const auto hint = amountPlaceholder(locale);
        const auto tidied = formatAmountInput(4550, locale);
        EXPECT_EQ(hint, text) << locale;
        // With two decimals, the sign is the third character from the end. The sample 4550 has
        // cents on purpose, since a whole amount would be written without a sign to compare.
        EXPECT_EQ(hint.at(hint.size() - 3), tidied.at(tidied.size() - 3))
            << locale << ": the same decimal sign as a tidied amount";
    }
}

TEST(FormatAmountInput, RoundTripsThroughParseAmount) {
    for (const char* locale : {"en", "da", "de-CH", "fr"}) {
        // Zero is left out because parseAmount refuses it. 123456789 is large enough for
        // formatMoney to group it, so each locale's grouping character has to be read back as
        // well.
        for (std::int64_t minor : {1, 50, 24550, 24500, 123456789}) {
            EXPECT_EQ(parseAmount(formatAmountInput(minor, locale)), minor) << locale;
            EXPECT_EQ(parseAmount(formatMoney(minor, "EUR", locale)), minor) << locale;
        }
    }
}

} // namespace
} // namespace wrenfold
