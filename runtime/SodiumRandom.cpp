#include "runtime/SodiumRandom.h"

#include <sodium.h>

#include <cstdlib>

namespace wrenfold {

SodiumRandom::SodiumRandom() {
    // Fails only when the system has no random source at all; nothing secure can run then.
    if (sodium_init() < 0) std::abort();
}

void SodiumRandom::fill(std::span<std::uint8_t> bytes) {
    if (!bytes.empty()) randombytes_buf(bytes.data(), bytes.size());
}

} // namespace wrenfold
