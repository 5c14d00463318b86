#pragma once

#include <string>

namespace wrenfold {

// The machine's IANA time-zone name as the system reports it, or "UTC" when it gives none.
[[nodiscard]] std::string detectTimeZone();

} // namespace wrenfold
