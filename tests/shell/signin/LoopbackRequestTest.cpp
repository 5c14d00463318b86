#include "shell/signin/LoopbackRequest.h"

#include <gtest/gtest.h>

namespace wrenfold {
namespace {

struct DecodeCase {
    const char* raw;
    const char* decoded;
};

class DecodeQueryValueTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeQueryValueTest, Decodes) { EXPECT_EQ(decodeQueryValue(GetParam().raw), GetParam().decoded); }

INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeQueryValueTest,
    ::testing::Values(DecodeCase{"a%2Bb+c", "a+b c"}, DecodeCase{"%zz", "%zz"}, DecodeCase{"%4", "%4"},
                      DecodeCase{"%", "%"}, DecodeCase{"abc%4", "abc%4"}, DecodeCase{"%41%4a%4A", "AJJ"},
                      DecodeCase{"%%41", "%A"}, DecodeCase{"", ""}, DecodeCase{"++", "  "},
                      DecodeCase{"%C3%A9t%C3%A9", "\xC3\xA9t\xC3\xA9"},
                      DecodeCase{"%FFok", "\xEF\xBF\xBDok"},                           // an invalid byte becomes U+FFFD
                      DecodeCase{"%C3", "\xEF\xBF\xBD"},                               // a cut-off sequence too
                      DecodeCase{"%ED%A0%80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}, // a surrogate is invalid
                      // One U+FFFD per invalid sequence, as standard decoders do, not one per byte.
                      DecodeCase{"%F0%9F%98", "\xEF\xBF\xBD"}, DecodeCase{"%F0%9F%98x", "\xEF\xBF\xBDx"},
                      DecodeCase{"%E2%82%F0%9F%98%80", "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
                      DecodeCase{"%F0%9F%98%F0%9F%98", "\xEF\xBF\xBD\xEF\xBF\xBD"}));

TEST(DecodeQueryValue, KeepsAnEncodedNulByte) { EXPECT_EQ(decodeQueryValue("%00x"), std::string("\0x", 2)); }

struct ParameterCase {
    const char* query;
    const char* name;
    std::optional<std::string> value;
};

class QueryParameterTest : public ::testing::TestWithParam<ParameterCase> {};

TEST_P(QueryParameterTest, LooksUp) { EXPECT_EQ(queryParameter(GetParam().query, GetParam().name), GetParam().value); }

INSTANTIATE_TEST_SUITE_P(
    Cases, QueryParameterTest,
    ::testing::Values(ParameterCase{"code=abc&state=xyz", "code", "abc"},
                      ParameterCase{"code=abc&state=xyz", "state", "xyz"},
                      ParameterCase{"code=first&code=second", "code", "first"},
                      ParameterCase{"code&code=later", "code", "later"}, // a piece without "=" is skipped
                      ParameterCase{"state=x&code=", "code", ""},        // empty value is present
                      ParameterCase{"Code=abc", "code", std::nullopt},   // keys are case-sensitive
                      ParameterCase{"co%64e=abc", "code", std::nullopt}, // keys are not decoded
                      ParameterCase{"code=a=b", "code", "a=b"},          // value after the first "="
                      ParameterCase{"", "code", std::nullopt}, ParameterCase{"&&code=x&&", "code", "x"},
                      ParameterCase{"xcode=1&code=2", "code", "2"}));

struct RequestCase {
    const char* line;
    std::optional<CallbackParameters> callback;
};

class ParseCallbackRequestTest : public ::testing::TestWithParam<RequestCase> {};

TEST_P(ParseCallbackRequestTest, Parses) { EXPECT_EQ(parseCallbackRequest(GetParam().line), GetParam().callback); }

INSTANTIATE_TEST_SUITE_P(
    Cases, ParseCallbackRequestTest,
    ::testing::Values(RequestCase{"GET /callback?code=abc&state=xyz HTTP/1.1\r\n", CallbackParameters{"abc", "xyz"}},
                      RequestCase{"POST /callback?code=abc&state=xyz HTTP/1.1\r\n", CallbackParameters{"abc", "xyz"}},
                      RequestCase{"BREW /callback?code=abc&state=xyz HTTP/1.1\r\n", CallbackParameters{"abc", "xyz"}},
                      RequestCase{"GET /callback?code=abc&state=xyz", CallbackParameters{"abc", "xyz"}},
                      RequestCase{"GET \t /callback?state=s&code=c   HTTP/1.0\n", CallbackParameters{"c", "s"}},
                      RequestCase{"GET /callback?code=a%2Bb+c&state=x HTTP/1.1\r\n", CallbackParameters{"a+b c", "x"}},
                      RequestCase{"GET /callback?code=one&code=two&state=s HTTP/1.1\r\n",
                                  CallbackParameters{"one", "s"}},
                      RequestCase{"GET /callback?code=&state= HTTP/1.1\r\n", CallbackParameters{"", ""}},
                      RequestCase{"GET /callback/?code=abc&state=xyz HTTP/1.1\r\n", std::nullopt},
                      RequestCase{"GET /Callback?code=abc&state=xyz HTTP/1.1\r\n", std::nullopt},
                      RequestCase{"GET /callback?state=xyz HTTP/1.1\r\n", std::nullopt},
                      RequestCase{"GET /callback?code=abc HTTP/1.1\r\n", std::nullopt},
                      RequestCase{"GET /callback?error=access_denied&state=xyz HTTP/1.1\r\n", std::nullopt},
                      RequestCase{"GET /callback HTTP/1.1\r\n", std::nullopt},
                      RequestCase{"GET /favicon.ico HTTP/1.1\r\n", std::nullopt},
                      RequestCase{"GET /callbackx?code=a&state=b HTTP/1.1\r\n", std::nullopt},
                      RequestCase{"/callback?code=a&state=b\r\n", std::nullopt}, // the target is the second piece
                      RequestCase{"GET\r\n", std::nullopt}, RequestCase{"", std::nullopt}));

TEST(LoopbackAnswers, SuccessPageIsExactly319Bytes) {
    const std::string_view answer = kLoopbackSuccessAnswer;
    const std::size_t headEnd = answer.find("\r\n\r\n");
    ASSERT_NE(headEnd, std::string_view::npos);
    EXPECT_EQ(answer.substr(0, headEnd + 4), "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n"
                                             "Content-Length: 319\r\nConnection: close\r\n\r\n");
    const std::string_view page = answer.substr(headEnd + 4);
    EXPECT_EQ(page.size(), 319u);
    EXPECT_TRUE(page.starts_with("<!doctype html>"));
    EXPECT_TRUE(page.ends_with("You can close this tab.</p></div>"));
}

TEST(LoopbackAnswers, RefusalIs64Bytes) {
    EXPECT_EQ(kLoopbackRefusalAnswer, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(kLoopbackRefusalAnswer.size(), 64u);
}

struct StateCase {
    const char* a;
    const char* b;
    bool equal;
};

class StateComparisonTest : public ::testing::TestWithParam<StateCase> {};

TEST_P(StateComparisonTest, ComparesWholeTexts) {
    EXPECT_EQ(equalInConstantTime(GetParam().a, GetParam().b), GetParam().equal);
    EXPECT_EQ(equalInConstantTime(GetParam().b, GetParam().a), GetParam().equal);
}

INSTANTIATE_TEST_SUITE_P(Cases, StateComparisonTest,
                         ::testing::Values(StateCase{"", "", true}, StateCase{"abc", "abc", true},
                                           StateCase{"abc", "abd", false},
                                           StateCase{"abc", "ab", false}, // a prefix is not the state
                                           StateCase{"abc", "", false}, StateCase{"xbc", "abc", false}));

struct Utf8Case {
    std::string bytes;
    bool valid;
};

class Utf8ValidityTest : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8ValidityTest, Checks) { EXPECT_EQ(isValidUtf8(GetParam().bytes), GetParam().valid); }

INSTANTIATE_TEST_SUITE_P(Cases, Utf8ValidityTest,
                         ::testing::Values(Utf8Case{"GET / HTTP/1.1\r\n", true}, Utf8Case{"\xC3\xA9", true},
                                           Utf8Case{"\xF0\x9F\x98\x80", true}, Utf8Case{"\xC0\xAF", false}, // overlong
                                           Utf8Case{"\xE0\x80\xAF", false},                                 // overlong
                                           Utf8Case{"\xF4\x90\x80\x80", false}, // above U+10FFFF
                                           Utf8Case{"\x80", false}, Utf8Case{"\xE2\x82", false}));

} // namespace
} // namespace wrenfold
