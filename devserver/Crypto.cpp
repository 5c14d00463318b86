/*
 * Wraps OpenSSL and libsodium in functions that use std::string as a plain byte container.
 * Password hashing and checking share one PBKDF2 helper and one '$'-separated text format, and
 * TOTP checking runs through code generation down to HMAC-SHA1. Malformed encoded input comes back
 * as nullopt or false, while a failure reported by a random, digest or key-derivation call is
 * thrown as std::runtime_error.
 */
#include "devserver/Crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <sodium.h>

#include <array>
#include <cstdio>
#include <stdexcept>
#include <vector>

namespace wrenfold::devserver {

namespace {

constexpr int kPasswordIterations = 20000;

const unsigned char* bytesOf(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }

// The encoded length counts a terminating NUL, which the final resize cuts off: 16 bytes in the
// padded variant need 25 characters and leave 24.
std::string base64(std::string_view bytes, int variant) {
    std::string out(sodium_base64_encoded_len(bytes.size(), variant), '\0');
    sodium_bin2base64(out.data(), out.size(), bytesOf(bytes), bytes.size(), variant);
    out.resize(std::char_traits<char>::length(out.c_str()));
    return out;
}

std::optional<std::string> unbase64(std::string_view text) {
    // Decoded data is never longer than its Base64 text, so this buffer is large enough. With no
    // ignore list and no end pointer passed, a stray character anywhere makes the call fail.
    std::string out(text.size(), '\0');
    std::size_t length = 0;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                          &length, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0) {
        return std::nullopt;
    }
    out.resize(length);
    return out;
}

std::string pbkdf2(std::string_view password, std::string_view salt, int iterations) {
    std::string out(32, '\0');
    if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), bytesOf(salt),
                          static_cast<int>(salt.size()), iterations, EVP_sha256(), static_cast<int>(out.size()),
                          reinterpret_cast<unsigned char*>(out.data())) != 1) {
        throw std::runtime_error("PBKDF2 failed");
    }
    return out;
}

} // namespace

std::string randomBytes(std::size_t count) {
    // sodium_init returns 1 when the library is already initialised, so only a negative result is
    // an error and repeated calls are fine.
    if (sodium_init() < 0) {
        throw std::runtime_error("libsodium could not start");
    }
    std::string out(count, '\0');
    randombytes_buf(out.data(), out.size());
    return out;
}

std::string base64Encode(std::string_view bytes) { return base64(bytes, sodium_base64_VARIANT_ORIGINAL); }

std::string randomToken() { return base64(randomBytes(32), sodium_base64_VARIANT_URLSAFE_NO_PADDING); }

std::string sha256Hex(std::string_view data) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (EVP_Digest(data.data(), data.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1) {
        throw std::runtime_error("SHA-256 failed");
    }
    std::string hex;
    hex.reserve(std::size_t{length} * 2);
    static constexpr char kDigits[] = "0123456789abcdef";
    for (unsigned int i = 0; i < length; ++i) {
        hex += kDigits[digest[i] >> 4];
        hex += kDigits[digest[i] & 0x0f];
    }
    return hex;
}

std::string hmacSha1(std::string_view key, std::string_view message) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()), bytesOf(message), message.size(), digest.data(),
             &length) == nullptr) {
        throw std::runtime_error("HMAC-SHA1 failed");
    }
    return std::string(reinterpret_cast<const char*>(digest.data()), length);
}

// The size check must come first because CRYPTO_memcmp reads a.size() bytes from both sides. Its
// running time does not depend on where the bytes differ.
bool constantTimeEquals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::optional<std::string> base32Decode(std::string_view text) {
    static constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
    std::string out;
    unsigned buffer = 0;
    int bits = 0;
    for (char c : text) {
        if (c == '=' || c == ' ') {
            continue;
        }
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
        const auto value = kAlphabet.find(c);
        if (value == std::string_view::npos) {
            return std::nullopt;
        }
        // Each character adds five bits, and a byte is taken from the top once eight are there. J
        // (9) then B (1) make 289 in ten bits; 289 >> 2 is 0x48, and two bits wait for the next
        // character. Bits left over at the end are dropped.
        buffer = (buffer << 5) | static_cast<unsigned>(value);
        bits += 5;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((buffer >> bits) & 0xff);
        }
    }
    return out;
}

// The secret is raw key bytes, so Base32 text has to go through base32Decode first. `digits` must
// be 1 to 9, since ten to the tenth overflows the 32-bit modulus.
std::string totpCode(std::string_view secret, std::int64_t unixSeconds, int digits) {
    auto counter = static_cast<std::uint64_t>(unixSeconds / 30);
    std::string message(8, '\0');
    // Writes the counter big-endian: second 59 gives counter 1, hence seven zero bytes and then a
    // 1.
    for (int i = 7; i >= 0; --i) {
        message[static_cast<std::size_t>(i)] = static_cast<char>(counter & 0xff);
        counter >>= 8;
    }
    const std::string mac = hmacSha1(secret, message);
    // The offset is 0 to 15, so the four bytes read from it end at index 18 at most, inside the
    // 20-byte MAC.
    const auto offset = static_cast<std::size_t>(static_cast<unsigned char>(mac.back()) & 0x0f);
    const auto byteAt = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(mac[i])); };
    const std::uint32_t binary =
        ((byteAt(offset) & 0x7f) << 24) | (byteAt(offset + 1) << 16) | (byteAt(offset + 2) << 8) | byteAt(offset + 3);
    std::uint32_t modulus = 1;
    for (int i = 0; i < digits; ++i) {
        modulus *= 10;
    }
    std::string code = std::to_string(binary % modulus);
    // Restores leading zeros: a remainder of 5924 with six digits becomes 005924.
    return std::string(static_cast<std::size_t>(digits) - code.size(), '0') + code;
}

bool verifyTotp(std::string_view secret, std::string_view code, std::int64_t unixSeconds) {
    bool matched = false;
    for (std::int64_t step = -1; step <= 1; ++step) {
        // The call stands left of the || so that all three codes are computed even after a match.
        // At second 65 the counters tried are 1, 2 and 3.
        matched = constantTimeEquals(totpCode(secret, unixSeconds + step * 30), code) || matched;
    }
    return matched;
}

std::string hashPassword(std::string_view password) {
    const std::string salt = randomBytes(16);
    // Base64 text contains no '$', so the parts split unambiguously. Storing the count lets
    // existing hashes still verify after the constant changes.
    return "pbkdf2-sha256$" + std::to_string(kPasswordIterations) + "$" + base64(salt, sodium_base64_VARIANT_ORIGINAL) +
           "$" + base64(pbkdf2(password, salt, kPasswordIterations), sodium_base64_VARIANT_ORIGINAL);
}

bool verifyPassword(std::string_view password, std::string_view stored) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const auto end = stored.find('$', start);
        parts.push_back(stored.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) {
            break;
        }
        start = end + 1;
    }
    if (parts.size() != 4 || parts[0] != "pbkdf2-sha256") {
        return false;
    }
    int iterations = 0;
    try {
        iterations = std::stoi(std::string(parts[1]));
    } catch (const std::exception&) {
        return false;
    }
    const auto salt = unbase64(parts[2]);
    const auto expected = unbase64(parts[3]);
    // The lower bound also keeps zero and negative counts from reaching PBKDF2.
    if (!salt || !expected || iterations < 1000) {
        return false;
    }
    return constantTimeEquals(pbkdf2(password, *salt, iterations), *expected);
}

} // namespace wrenfold::devserver
