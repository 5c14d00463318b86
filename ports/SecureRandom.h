#pragma once

#include <cstdint>
#include <span>

namespace wrenfold {

// A cryptographically secure source of random bytes.
class SecureRandom {
public:
    virtual ~SecureRandom() = default;
    virtual void fill(std::span<std::uint8_t> bytes) = 0;
};

} // namespace wrenfold
