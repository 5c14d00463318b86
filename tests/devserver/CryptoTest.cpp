/*
 * Compares the service's hashing, one-time codes, base32 decoding, random tokens, password storage
 * and backup-code clean-up with what they must return. No server is started: each test calls the
 * functions directly. Where a published vector exists the exact output is compared; tokens and
 * password hashes differ on each call, so they are checked by length, alphabet, inequality and a
 * round trip through the verifier.
 */
#include "devserver/Crypto.h"
#include "devserver/DemoSeed.h"

#include <gtest/gtest.h>

namespace wrenfold::devserver {
namespace {

// RFC 6238 appendix B, SHA-1 rows, eight digits, with its 20-byte ASCII secret.
struct TotpVector {
    std::int64_t time;
    const char* code;
};

class TotpReferenceTest : public ::testing::TestWithParam<TotpVector> {};

TEST_P(TotpReferenceTest, MatchesRfc6238Table) {
    EXPECT_EQ(totpCode("12345678901234567890", GetParam().time, 8), GetParam().code);
}

INSTANTIATE_TEST_SUITE_P(Rfc6238, TotpReferenceTest,
                         ::testing::Values(TotpVector{59, "94287082"}, TotpVector{1111111109, "07081804"},
                                           TotpVector{1111111111, "14050471"}, TotpVector{1234567890, "89005924"},
                                           TotpVector{2000000000, "69279037"}, TotpVector{20000000000, "65353130"}));

TEST(TotpTest, SixDigitCodesAreTheLastSixAndKeepLeadingZeros) {
    // The eight-digit code for time 59 is 94287082, and six digits keep its tail, 287082. For
    // 1111111109 the tail of 07081804 is 081804, whose leading zero a comparison by number would
    // lose.
    EXPECT_EQ(totpCode("12345678901234567890", 59), "287082");
    EXPECT_EQ(totpCode("12345678901234567890", 1111111109), "081804");
}

TEST(TotpTest, AcceptsOneStepOfDriftEitherSideButNotTwo) {
    const std::string secret = "12345678901234567890";
    // This time is an exact multiple of 30 (41152263 steps), so now - 30 and now + 30 start the
    // neighbouring steps and 60 lands two steps away.
    const std::int64_t now = 1234567890;
    EXPECT_TRUE(verifyTotp(secret, totpCode(secret, now), now));
    EXPECT_TRUE(verifyTotp(secret, totpCode(secret, now - 30), now));
    EXPECT_TRUE(verifyTotp(secret, totpCode(secret, now + 30), now));
    EXPECT_FALSE(verifyTotp(secret, totpCode(secret, now - 60), now));
    EXPECT_FALSE(verifyTotp(secret, totpCode(secret, now + 60), now));
    EXPECT_FALSE(verifyTotp(secret, "", now));
}

TEST(CryptoTest, HmacSha1MatchesRfc2202) {
    const std::string mac = hmacSha1("Jefe", "what do ya want for nothing?");
    std::string hex;
    // The bytes are read as unsigned char because a negative plain char would make c >> 4 a
    // negative index. The high half comes first: 0xef gives 'e', then 'f'.
    for (const unsigned char c : mac) {
        static constexpr char kDigits[] = "0123456789abcdef";
        hex += kDigits[c >> 4];
        hex += kDigits[c & 0x0f];
    }
    EXPECT_EQ(hex, "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79");
}

TEST(CryptoTest, Sha256HexOfKnownText) {
    EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(CryptoTest, Base32DecodesTheDemoSecretAndRefusesOtherLetters) {
    EXPECT_EQ(base32Decode(kTotpSecretBase32), std::string("Hello!\xDE\xAD\xBE\xEF"));
    // Lower case is accepted. Eight letters of five bits each make 40 bits, so exactly five bytes.
    EXPECT_EQ(base32Decode("jbswy3dp"), std::string("Hello"));
    // Neither '1' nor '!' is in the base32 alphabet of A to Z and 2 to 7.
    EXPECT_FALSE(base32Decode("JBSW1!"));
}

TEST(CryptoTest, RandomTokensAreUrlSafeAndDistinct) {
    const std::string a = randomToken();
    const std::string b = randomToken();
    // 43 characters is the length of 32 bytes in base64 without padding: 256 bits at six per
    // character, rounded up.
    EXPECT_EQ(a.size(), 43U);
    EXPECT_NE(a, b);
    EXPECT_EQ(a.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
              std::string::npos);
}

TEST(CryptoTest, PasswordHashesVerifyOnlyTheirPassword) {
    const std::string stored = hashPassword("correct horse");
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(stored.rfind("pbkdf2-sha256$", 0), 0U);
    EXPECT_TRUE(verifyPassword("correct horse", stored));
    EXPECT_FALSE(verifyPassword("correct horse ", stored));
    EXPECT_FALSE(verifyPassword("", stored));
    EXPECT_NE(hashPassword("correct horse"), stored) << "salts differ";
    // The last of these has the right tag, a number and two base64-like fields, so a refusal can't
    // rest on the tag or the field count alone.
    for (const char* broken : {"", "pbkdf2-sha256$x$y$z", "md5$1$2$3", "pbkdf2-sha256$10$AAAA$AAAA"}) {
        EXPECT_FALSE(verifyPassword("correct horse", broken)) << broken;
    }
}

TEST(CryptoTest, BackupCodesCompareWithoutCaseSpacesOrHyphens) {
    EXPECT_EQ(normalizeBackupCode(" 7k3m-q9tx "), "7K3MQ9TX");
    EXPECT_EQ(normalizeBackupCode("7K3M Q9TX"), "7K3MQ9TX");
}

} // namespace
} // namespace wrenfold::devserver
