#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace wrenfold::update {

// A minisign (Ed25519) public key: key id and the 32-byte key.
struct MinisignPublicKey {
    std::array<std::uint8_t, 8> keyId{};
    std::array<std::uint8_t, 32> key{};
};

// Reads a public key from the build's setting: the Base64 of the two-line public-key file
// (untrusted comment, then the Base64 of "Ed" + key id + key). The bare second line is
// accepted as well. Answers the key or the reason it is refused.
[[nodiscard]] std::variant<MinisignPublicKey, std::string> readMinisignPublicKey(std::string_view setting);

// Checks `data` against a signature given as the Base64 of a minisign signature file, as the
// update manifest carries it. Both algorithms are accepted: "ED" signs the BLAKE2b-512 hash of
// the data, the legacy "Ed" the data itself. The trusted comment's global signature must hold
// too. Answers nothing when the signature holds, else the verifier's message.
[[nodiscard]] std::optional<std::string> verifyMinisign(const MinisignPublicKey& key, std::string_view data,
                                                        std::string_view signatureBase64);

// The same for the signature file's text itself (the .minisig file).
[[nodiscard]] std::optional<std::string> verifyMinisignFile(const MinisignPublicKey& key, std::string_view data,
                                                            std::string_view signatureFile);

inline constexpr const char* kSignatureFailedMessage = "The signature verification failed";
inline constexpr const char* kOtherKeyMessage = "The signature was created with a different key than the one provided";
inline constexpr const char* kTrustedCommentFailedMessage = "The trusted comment's signature verification failed";
inline constexpr const char* kBadSignatureMessage = "The signature is not a valid minisign signature";
inline constexpr const char* kUnsupportedAlgorithmMessage = "The signature uses an unsupported algorithm";

} // namespace wrenfold::update
