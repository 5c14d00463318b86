#pragma once

#include <cstdint>
#include <string>

namespace wrenfold::devserver {

class Database;

// The demo accounts; also listed in the README.
inline constexpr const char* kDemoPassword = "wrenfold-demo";
inline constexpr const char* kDemoEmail = "demo@wrenfold.test";
inline constexpr const char* kTotpEmail = "totp@wrenfold.test";
inline constexpr const char* kSsoEmail = "sso@wrenfold.test";
inline constexpr const char* kUnverifiedEmail = "unverified@wrenfold.test";
// Base32 secret of the two-factor account, as an authenticator app takes it.
inline constexpr const char* kTotpSecretBase32 = "JBSWY3DPEHPK3PXP";
inline constexpr const char* kTotpBackupCodes[] = {"7K3M-Q9TX", "P2RV-8HLD", "W6ZN-4CJF", "B5YT-1GQE", "M8XA-3UKS"};

// Backup codes are compared without case, spaces or hyphens.
[[nodiscard]] std::string normalizeBackupCode(const std::string& code);

// Loads the demo workspaces, accounts and a week of data around `nowMs`, unless the database
// already holds users (a data file that was seeded before keeps its own state).
void seedDemo(Database& db, std::int64_t nowMs);

} // namespace wrenfold::devserver
