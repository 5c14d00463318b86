/*
 * Parses minisign keys and signature files and checks data against them with libsodium.
 * readMinisignPublicKey yields the key that both verify functions need; verifyMinisign only
 * removes an outer Base64 layer before it hands over to verifyMinisignFile. There the layout,
 * algorithm, key id, data signature and trusted comment are checked in that order, and the first
 * failure decides the message. An empty optional means that the signature holds.
 */
#include "shell/update/Minisign.h"

#include <sodium.h>

#include <vector>

namespace wrenfold::update {

namespace {

constexpr std::string_view kUntrusted = "untrusted comment:";
// The closing space belongs to the prefix, so what follows it is exactly the comment text that was
// signed.
constexpr std::string_view kTrusted = "trusted comment: ";
// Two algorithm letters, an 8-byte key id and the 64-byte Ed25519 signature: 74 bytes.
constexpr std::size_t kSignatureSize = 2 + 8 + crypto_sign_BYTES;

bool ready() {
    // sodium_init answers 0 at first and 1 when it has already run, so only a negative value is a
    // failure. The static keeps the result of a single call.
    static const bool initialised = sodium_init() >= 0;
    return initialised;
}

std::optional<std::vector<std::uint8_t>> base64Decode(std::string_view text) {
    // An upper bound, cut to the real length below: the 56 characters of a key line give 56 / 4 *
    // 3 + 3 = 45 bytes, of which 42 are used.
    std::vector<std::uint8_t> out(text.size() / 4 * 3 + 3);
    std::size_t length = 0;
    const char* end = nullptr;
    // Given an end pointer, the decoder stops at a foreign character and still reports success;
    // comparing that pointer with the end of the text refuses such input.
    if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size()) {
        return std::nullopt;
    }
    out.resize(length);
    return out;
}

std::string_view trimLineEnd(std::string_view line) {
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    return line;
}

std::string_view trimSpace(std::string_view text) {
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && space(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && space(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// The file's lines without their ends; a final newline adds no empty line.
std::vector<std::string_view> lines(std::string_view text) {
    std::vector<std::string_view> out;
    while (!text.empty()) {
        const auto end = text.find('\n');
        out.push_back(trimLineEnd(text.substr(0, end)));
        if (end == std::string_view::npos) {
            break;
        }
        text.remove_prefix(end + 1);
    }
    return out;
}

} // namespace

std::variant<MinisignPublicKey, std::string> readMinisignPublicKey(std::string_view setting) {
    static constexpr const char* kBadKey = "The updater's public key is not a valid minisign public key";
    if (!ready()) {
        return std::string("The signature library could not start");
    }
    std::string_view keyLine = trimSpace(setting);
    std::string fileText;
    // The decoded size tells the two forms apart: a bare key line gives 42 bytes (2 + 8 + 32), and
    // any other size is taken for the whole file. Text that does not decode falls through and is
    // refused below.
    if (const auto decoded = base64Decode(keyLine); decoded && decoded->size() != 42) {
        // The setting is the Base64 of the whole file: its last non-empty line is the key.
        fileText.assign(decoded->begin(), decoded->end());
        const auto all = lines(fileText);
        if (all.size() != 2 || all[0].substr(0, kUntrusted.size()) != kUntrusted) {
            return std::string(kBadKey);
        }
        keyLine = trimSpace(all[1]);
    }
    const auto bytes = base64Decode(keyLine);
    if (!bytes || bytes->size() != 42 || (*bytes)[0] != 'E' || (*bytes)[1] != 'd') {
        return std::string(kBadKey);
    }
    MinisignPublicKey key;
    std::copy(bytes->begin() + 2, bytes->begin() + 10, key.keyId.begin());
    std::copy(bytes->begin() + 10, bytes->end(), key.key.begin());
    return key;
}

std::optional<std::string> verifyMinisign(const MinisignPublicKey& key, std::string_view data,
                                          std::string_view signatureBase64) {
    const auto file = base64Decode(trimSpace(signatureBase64));
    if (!file) {
        return std::string(kBadSignatureMessage);
    }
    return verifyMinisignFile(key, data, std::string_view(reinterpret_cast<const char*>(file->data()), file->size()));
}

std::optional<std::string> verifyMinisignFile(const MinisignPublicKey& key, std::string_view data,
                                              std::string_view signatureFile) {
    if (!ready()) {
        return std::string("The signature library could not start");
    }
    const auto all = lines(signatureFile);
    if (all.size() < 4 || all[0].substr(0, kUntrusted.size()) != kUntrusted ||
        all[2].substr(0, kTrusted.size()) != kTrusted) {
        return std::string(kBadSignatureMessage);
    }
    const auto signature = base64Decode(trimSpace(all[1]));
    const auto globalSignature = base64Decode(trimSpace(all[3]));
    if (!signature || signature->size() != kSignatureSize || !globalSignature ||
        globalSignature->size() != crypto_sign_BYTES) {
        return std::string(kBadSignatureMessage);
    }
    const bool prehashed = (*signature)[0] == 'E' && (*signature)[1] == 'D';
    const bool legacy = (*signature)[0] == 'E' && (*signature)[1] == 'd';
    if (!prehashed && !legacy) {
        return std::string(kUnsupportedAlgorithmMessage);
    }
    // Compared before the signature, so that a wrong key is reported as such rather than as a
    // failed verification.
    if (!std::equal(key.keyId.begin(), key.keyId.end(), signature->begin() + 2)) {
        return std::string(kOtherKeyMessage);
    }
    const std::uint8_t* sig = signature->data() + 10;
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
    int verified = -1;
    if (prehashed) {
        // The prehashed form signs the 64-byte hash, so the size must stay at the maximum: a
        // shorter BLAKE2b output is a different hash, and valid signatures would fail.
        std::array<unsigned char, crypto_generichash_BYTES_MAX> hash{};
        crypto_generichash(hash.data(), hash.size(), bytes, data.size(), nullptr, 0);
        verified = crypto_sign_verify_detached(sig, hash.data(), hash.size(), key.key.data());
    } else {
        verified = crypto_sign_verify_detached(sig, bytes, data.size(), key.key.data());
    }
    if (verified != 0) {
        return std::string(kSignatureFailedMessage);
    }
    // The global signature covers the signature and the trusted comment after its prefix.
    const std::string_view comment = all[2].substr(kTrusted.size());
    // sig already points past the letters and the key id, so the 64 signature bytes are followed
    // directly by the comment. The comment must not be trimmed here: trailing spaces were signed
    // too.
    std::vector<unsigned char> signedPart(sig, sig + crypto_sign_BYTES);
    signedPart.insert(signedPart.end(), comment.begin(), comment.end());
    if (crypto_sign_verify_detached(globalSignature->data(), signedPart.data(), signedPart.size(), key.key.data()) !=
        0) {
        return std::string(kTrustedCommentFailedMessage);
    }
    return std::nullopt;
}

} // namespace wrenfold::update
