/*
 * Checks signature verification against keys and signatures that the real `minisign` program makes
 * while the tests run. The fixture creates two key pairs in a fresh temporary folder, and tests
 * sign the shared data with the first pair, then alter the data, the signature or the key. The
 * verifier answers an empty optional when it accepts and a message otherwise. `verifyMinisign`
 * takes the signature file's text as Base64, `verifyMinisignFile` takes the text itself.
 */
#include "shell/update/Minisign.h"
#include "tests/shell/update/MinisignTool.h"
#include "tests/shell/update/TempFolder.h"

#include <gtest/gtest.h>

namespace wrenfold::update {
namespace {

using test::base64;

class MinisignTest : public ::testing::Test {
protected:
    // Declared first, so the folder exists before the tools below put their keys in it, and is
    // removed after them.
    test::TempFolder temp;
    test::MinisignTool tool{temp.path() / "keys"};
    test::MinisignTool otherTool{temp.path() / "other"};
    std::string data = std::string("an update archive\n") + std::string(1000, '\x7f');

    // A value-returning helper cannot use the ASSERT macros, which return nothing; so a failed
    // read is recorded and an empty key is returned.
    MinisignPublicKey key(const test::MinisignTool& which) const {
        auto read = readMinisignPublicKey(which.publicKeySetting());
        if (auto* failed = std::get_if<std::string>(&read)) {
            ADD_FAILURE() << *failed;
            return {};
        }
        return std::get<MinisignPublicKey>(read);
    }

    // Signs `data` as it stands at the call; the same file is overwritten each time.
    std::string signData(bool legacy = false, const std::string& comment = "timestamp:1 file:a.tar.gz") const {
        const auto file = temp.path() / "data.bin";
        test::writeWholeFile(file, data);
        return tool.sign(file, comment, legacy);
    }
};

TEST_F(MinisignTest, SignaturesOfTheToolVerify) {
    for (const bool legacy : {false, true}) {
        const std::string signature = signData(legacy);
        EXPECT_EQ(verifyMinisign(key(tool), data, base64(signature)), std::nullopt) << "legacy " << legacy;
        EXPECT_EQ(verifyMinisignFile(key(tool), data, signature), std::nullopt) << "legacy " << legacy;
    }
}

TEST_F(MinisignTest, TheBareKeyLineIsAcceptedToo) {
    const std::string file = test::readWholeFile(temp.path() / "keys" / "key.pub");
    // The first line of the key file is its untrusted comment; what follows is the key.
    const std::string line = file.substr(file.find('\n') + 1);
    auto read = readMinisignPublicKey(line);
    ASSERT_TRUE(std::holds_alternative<MinisignPublicKey>(read));
    EXPECT_EQ(verifyMinisign(std::get<MinisignPublicKey>(read), data, base64(signData())), std::nullopt);
}

TEST_F(MinisignTest, AFlippedByteIsRefused) {
    const std::string signature = base64(signData());
    for (const bool legacy : {false, true}) {
        const std::string legacySignature = base64(signData(legacy));
        for (const std::size_t at : {std::size_t{0}, data.size() / 2, data.size() - 1}) {
            std::string tampered = data;
            // Flipping the lowest bit guarantees a different byte. With 1018 bytes of data the
            // positions are 0, 509 and 1017.
            tampered[at] = static_cast<char>(tampered[at] ^ 0x01);
            EXPECT_EQ(verifyMinisign(key(tool), tampered, legacySignature), kSignatureFailedMessage) << at;
        }
    }
    EXPECT_EQ(verifyMinisign(key(tool), data + "x", signature), kSignatureFailedMessage);
}

TEST_F(MinisignTest, AnotherKeyIsRefused) {
    EXPECT_EQ(verifyMinisign(key(otherTool), data, base64(signData())), kOtherKeyMessage);
}

TEST_F(MinisignTest, ATamperedTrustedCommentIsRefused) {
    std::string signature = signData(false, "timestamp:1 file:a.tar.gz");
    // The replacement has the same length and leaves the data's own signature intact, so only the
    // signature over the trusted comment can fail.
    const auto at = signature.find("file:a");
    ASSERT_NE(at, std::string::npos);
    signature.replace(at, 6, "file:b");
    EXPECT_EQ(verifyMinisignFile(key(tool), data, signature), kTrustedCommentFailedMessage);
}

TEST_F(MinisignTest, MalformedSignaturesAreRefused) {
    const std::string good = signData();
    const auto lineEnd = good.find('\n');
    const std::string cases[] = {
        "",
        "not base64 at all!",
        base64("untrusted comment: x\n"),
        base64(good.substr(lineEnd + 1)),              // no untrusted comment
        base64(good.substr(0, good.rfind("trusted"))), // no trusted comment
        base64("untrusted comment: x\nQUJD\ntrusted comment: y\nQUJD\n"),
    };
    for (const auto& signature : cases) {
        EXPECT_EQ(verifyMinisign(key(tool), data, signature), kBadSignatureMessage) << signature;
    }
    // Three Base64 characters carry the two algorithm bytes and the top two bits of the next byte,
    // so the line keeps its length and still decodes.
    std::string otherAlgorithm = good;
    // "RUQ" is the Base64 of "ED"; "RVg" starts "EX".
    otherAlgorithm.replace(otherAlgorithm.find("\nRU") + 1, 3, "RVg");
    EXPECT_EQ(verifyMinisignFile(key(tool), data, otherAlgorithm), kUnsupportedAlgorithmMessage);
}

TEST_F(MinisignTest, MalformedPublicKeysAreRefused) {
    for (const char* setting : {"", "abc", "RWQV3fcSmjoaS1jIzwUvzLdYkloxNenoWrEo7ZGEIgOnOM01+uVsjr",
                                "dW50cnVzdGVkIGNvbW1lbnQ6IHgKYWJjCg=="}) {
        EXPECT_TRUE(std::holds_alternative<std::string>(readMinisignPublicKey(setting))) << setting;
    }
}

} // namespace
} // namespace wrenfold::update
