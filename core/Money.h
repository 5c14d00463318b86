#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace wrenfold {

// A typed amount ("245,50", "€ 12", "1.234,56") in minor units; none when it is not a positive amount.
std::optional<std::int64_t> parseAmount(std::string_view input);

// minor / 100 as a currency amount with two decimals, exactly as a browser's Intl.NumberFormat
// gives it for the locale (a BCP 47 tag; empty: the system's). A currency code that is not
// three letters gets "245.50 CODE".
std::string formatMoney(std::int64_t minor, std::string_view currency, std::string_view locale = {});

// minor / 100 in the locale's number format without grouping: two decimals when there are cents,
// none when there are not ("245,50", "245").
std::string formatAmountInput(std::int64_t minor, std::string_view locale = {});

// An empty amount field's hint: zero with two decimals in the locale's number format, so that it
// reads like the amounts the field is tidied into ("0.00", "0,00").
std::string amountPlaceholder(std::string_view locale = {});

} // namespace wrenfold
