#pragma once

#include <chrono>
#include <optional>
#include <string_view>

namespace wrenfold {

// UTC offsets from the system's IANA time-zone database (/usr/share/zoneinfo), which the
// operating system keeps current; rules that changed last month count.

// True when the database knows the zone's name.
bool isZoneInDatabase(std::string_view zone);
// Seconds east of UTC in the zone at the instant; none for a zone the database does not know.
std::optional<std::chrono::seconds> utcOffsetInZone(std::string_view zone, std::chrono::sys_seconds instant);

} // namespace wrenfold
