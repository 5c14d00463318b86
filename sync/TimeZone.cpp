#include "sync/TimeZone.h"

#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <memory>

namespace wrenfold {

std::string detectTimeZone() {
    // Asks the system afresh (TZ, then /etc/localtime) rather than ICU's cached default,
    // so a zone changed while the program runs is seen.
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::detectHostTimeZone());
    if (!zone) return "UTC";
    icu::UnicodeString id;
    zone->getID(id);
    std::string name;
    id.toUTF8String(name);
    // ICU passes on any name that TZ holds; only names in the time-zone database count.
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString canonical;
    UBool isSystemId = false;
    icu::TimeZone::getCanonicalID(id, canonical, isSystemId, status);
    if (U_FAILURE(status) || !isSystemId || name.empty() || name == "Etc/Unknown") return "UTC";
    return name;
}

} // namespace wrenfold
