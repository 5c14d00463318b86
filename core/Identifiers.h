#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace wrenfold {

// A UUID version 7 (RFC 9562): the 48-bit millisecond count, then the random bits with the
// version and variant set. No counter: ids of the same millisecond are not ordered among themselves.
std::string newEntryId(std::int64_t epochMs, std::span<const std::uint8_t, 16> random);
// The same, with 16 bytes from libsodium's secure random source.
std::string newEntryId(std::int64_t epochMs);

// A random UUID version 4 from the given bytes.
std::string newClientId(std::span<const std::uint8_t, 16> random);
// The same with secure random bytes; where no secure source can be set up, "c-", the local epoch
// milliseconds in base 36, "-" and up to 10 base-36 characters of a random number.
std::string newClientId();

} // namespace wrenfold
