#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace wrenfold::devserver {

// Bytes from the operating system's secure random source.
[[nodiscard]] std::string randomBytes(std::size_t count);
// 32 random bytes as URL-safe Base64 without padding: bearer tokens, challenges, codes.
[[nodiscard]] std::string randomToken();
// Lower-case hexadecimal SHA-256; tokens and codes are stored only in this form.
[[nodiscard]] std::string sha256Hex(std::string_view data);
[[nodiscard]] std::string hmacSha1(std::string_view key, std::string_view message);
[[nodiscard]] bool constantTimeEquals(std::string_view a, std::string_view b);

// Standard Base64 with padding.
[[nodiscard]] std::string base64Encode(std::string_view bytes);
[[nodiscard]] std::optional<std::string> base32Decode(std::string_view text);

// RFC 6238 time-based code: HMAC-SHA1 over the 30-second step count, dynamically truncated.
[[nodiscard]] std::string totpCode(std::string_view secret, std::int64_t unixSeconds, int digits = 6);
// Accepts the code of the current step and of one step either side, for clock drift.
[[nodiscard]] bool verifyTotp(std::string_view secret, std::string_view code, std::int64_t unixSeconds);

// PBKDF2-HMAC-SHA256 with a random salt, stored as "pbkdf2-sha256$iterations$salt$hash".
[[nodiscard]] std::string hashPassword(std::string_view password);
[[nodiscard]] bool verifyPassword(std::string_view password, std::string_view stored);

} // namespace wrenfold::devserver
