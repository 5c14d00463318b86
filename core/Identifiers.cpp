#include "core/Identifiers.h"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <random>

namespace wrenfold {

namespace {

using Bytes = std::array<std::uint8_t, 16>;

std::string uuidText(const Bytes& bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            text += '-';
        }
        text += kHex[bytes[i] >> 4];
        text += kHex[bytes[i] & 0x0f];
    }
    return text;
}

Bytes withVersion(std::span<const std::uint8_t, 16> random, std::uint8_t version) {
    Bytes bytes;
    std::copy(random.begin(), random.end(), bytes.begin());
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0f) | (version << 4));
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3f) | 0x80);
    return bytes;
}

bool secureRandomReady() {
    // sodium_init is safe to call from several threads and more than once.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

Bytes secureBytes() {
    Bytes bytes;
    secureRandomReady();
    randombytes_buf(bytes.data(), bytes.size());
    return bytes;
}

std::string base36(std::uint64_t n) {
    static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string text;
    do {
        text.insert(text.begin(), kDigits[n % 36]);
        n /= 36;
    } while (n > 0);
    return text;
}

} // namespace

std::string newEntryId(std::int64_t epochMs, std::span<const std::uint8_t, 16> random) {
    Bytes bytes = withVersion(random, 7);
    const std::uint64_t ms = epochMs < 0 ? 0 : static_cast<std::uint64_t>(epochMs) & 0xffff'ffff'ffffULL;
    for (std::size_t i = 0; i < 6; ++i) {
        bytes[i] = static_cast<std::uint8_t>(ms >> (8 * (5 - i)));
    }
    return uuidText(bytes);
}

std::string newEntryId(std::int64_t epochMs) {
    const Bytes random = secureBytes();
    return newEntryId(epochMs, random);
}

std::string newClientId(std::span<const std::uint8_t, 16> random) { return uuidText(withVersion(random, 4)); }

std::string newClientId() {
    if (secureRandomReady()) {
        const Bytes random = secureBytes();
        return newClientId(random);
    }
    const auto nowMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    std::random_device device;
    const std::uint64_t r = (static_cast<std::uint64_t>(device()) << 32) | device();
    return "c-" + base36(static_cast<std::uint64_t>(nowMs)) + "-" + base36(r).substr(0, 10);
}

} // namespace wrenfold
