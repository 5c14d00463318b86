#include "session/SignInState.h"

#include <array>
#include <cstdint>

namespace wrenfold {

std::string newSignInState(SecureRandom& random) {
    std::array<std::uint8_t, 24> bytes{};
    random.fill(bytes);
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    out.reserve(32);
    // 24 bytes are whole groups of three, so no padding ever arises.
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::uint32_t group = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
        for (int shift = 18; shift >= 0; shift -= 6) out += kAlphabet[(group >> shift) & 0x3F];
    }
    return out;
}

} // namespace wrenfold
