// libFuzzer target: typed durations and amounts. What parses comes back the same through the
// program's own formats; nothing the user types can crash or overflow.
#include "core/Duration.h"
#include "core/Money.h"
#include "tests/support/FuzzCheck.h"

#include <cstdlib>
#include <string_view>

namespace {

using namespace wrenfold;

constexpr std::int64_t kCenturySeconds = 100LL * 366 * 86400;

using test::fuzzCheck;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const auto seconds = parseDuration(text)) {
        fuzzCheck(*seconds >= 0);
        // Whole minutes survive "h:mm", within what the format shows (a century; the entry rules
        // take at most a day).
        const std::string shown = formatDuration(static_cast<double>(*seconds));
        if (*seconds <= kCenturySeconds) {
            const auto again = parseDuration(shown);
            fuzzCheck(again.has_value() && *again == *seconds / 60 * 60);
        }
        (void)formatDuration(static_cast<double>(*seconds), DurationFormat::Decimal);
    }
    if (const auto minor = parseAmount(text)) {
        fuzzCheck(*minor > 0);
        const std::string typed = formatAmountInput(*minor, "en-US");
        const auto again = parseAmount(typed);
        fuzzCheck(again.has_value() && *again == *minor);
        (void)formatMoney(*minor, "EUR", "de-DE");
    }
    return 0;
}
