#pragma once

namespace wrenfold::config {

// The update service and the minisign public key (the Base64 of the public-key file) that every
// update must be signed with: the build's WRENFOLD_UPDATER_ENDPOINT and WRENFOLD_UPDATER_PUBLIC_KEY.
inline constexpr const char* kUpdaterEndpoint = WRENFOLD_UPDATER_ENDPOINT;
inline constexpr const char* kUpdaterPublicKey = WRENFOLD_UPDATER_PUBLIC_KEY;
// The platform the check asks for, and the start of the manifest's platform keys.
inline constexpr const char* kUpdaterTarget = "linux";
inline constexpr const char* kUpdaterArch = WRENFOLD_UPDATER_ARCH;

} // namespace wrenfold::config
