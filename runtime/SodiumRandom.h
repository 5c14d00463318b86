#pragma once

#include "ports/SecureRandom.h"

namespace wrenfold {

// Random bytes from the operating system through libsodium.
class SodiumRandom final : public SecureRandom {
public:
    SodiumRandom();
    void fill(std::span<std::uint8_t> bytes) override;
};

} // namespace wrenfold
