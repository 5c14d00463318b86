// libFuzzer target: the updater's public key and an archive's signature, as
// key setting NUL signature-file text NUL data. Nothing crashes, the signature file and its
// Base64 are read alike, and no change to data or trusted comment that verified still verifies.
#include "shell/update/Minisign.h"
#include "tests/support/FuzzCheck.h"

#include <sodium.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>

namespace {

using namespace wrenfold::update;

using wrenfold::test::fuzzCheck;

std::string_view nextPart(std::string_view& input) {
    const auto end = input.find('\0');
    const std::string_view part = input.substr(0, end);
    input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
    return part;
}

std::string base64(std::string_view bytes) {
    std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    out.pop_back();
    return out;
}

std::string flipped(std::string_view text, std::size_t at) {
    std::string out(text);
    out[at] = static_cast<char>(out[at] ^ 0x01);
    return out;
}

// What verified must stop verifying when any byte of the data or of the trusted comment changes.
void checkTampering(const MinisignPublicKey& key, std::string_view data, std::string_view signature) {
    for (const std::size_t at : {std::size_t{0}, data.size() / 2, data.size() - 1}) {
        if (at < data.size()) fuzzCheck(verifyMinisignFile(key, flipped(data, at), signature).has_value());
    }
    fuzzCheck(verifyMinisignFile(key, std::string(data) + '\n', signature).has_value());
    if (!data.empty()) fuzzCheck(verifyMinisignFile(key, data.substr(1), signature).has_value());

    constexpr std::string_view kTrusted = "\ntrusted comment: ";
    const auto comment = signature.find(kTrusted);
    fuzzCheck(comment != std::string_view::npos);
    const auto start = comment + kTrusted.size();
    const auto end = std::min(signature.find('\n', start), signature.size());
    for (std::size_t at = start; at < end; at += std::max<std::size_t>(1, (end - start) / 4)) {
        fuzzCheck(verifyMinisignFile(key, data, flipped(signature, at)).has_value());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(bytes), size);
    const std::string_view setting = nextPart(input);
    const std::string_view signature = nextPart(input);
    const std::string_view data = input;

    const auto read = readMinisignPublicKey(setting);
    const auto* key = std::get_if<MinisignPublicKey>(&read);
    // A refused key still lets the signature be read.
    const MinisignPublicKey fallback{};
    const MinisignPublicKey& used = key != nullptr ? *key : fallback;

    const auto fromFile = verifyMinisignFile(used, data, signature);
    fuzzCheck(verifyMinisign(used, data, base64(signature)) == fromFile);
    (void)verifyMinisign(used, data, signature);
    if (!fromFile) checkTampering(used, data, signature);
    return 0;
}
