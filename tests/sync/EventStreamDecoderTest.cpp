/*
 * Checks how raw bytes become message payloads, and the UTF-8 helpers for URL encoding and lenient
 * decoding. Bytes go into the decoder with append, in pieces cut anywhere, and next hands out one
 * finished payload per call until it has none left. What is unfinished stays buffered for later
 * pieces, up to a limit that overflowed reports, so the tests drain the decoder after appending.
 */
#include "sync/EventStreamDecoder.h"
#include "sync/Utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace wrenfold {
namespace {

std::vector<std::string> decodeAll(EventStreamDecoder& decoder, const std::vector<std::string>& pieces,
                                   std::vector<std::size_t>* afterPiece = nullptr) {
    std::vector<std::string> out;
    for (const auto& piece : pieces) {
        decoder.append(piece);
        while (auto data = decoder.next()) out.emplace_back(*data);
        // A running total, not a count per piece: a piece that completes nothing repeats the
        // previous number.
        if (afterPiece) afterPiece->push_back(out.size());
    }
    return out;
}

struct FramingCase {
    // Becomes part of the GoogleTest test name, so it must be unique and made of letters, digits
    // or underscores.
    const char* name;
    std::vector<std::string> pieces;
    std::vector<std::string> expected;
};

class EventStreamFraming : public ::testing::TestWithParam<FramingCase> {};

TEST_P(EventStreamFraming, GivesTheDataOfEachCompleteMessage) {
    EventStreamDecoder decoder;
    EXPECT_EQ(decodeAll(decoder, GetParam().pieces), GetParam().expected);
}

// Spaces and tabs after the colon are dropped, and data lines are joined with a line feed. One
// empty data line therefore gives an empty payload, which is not delivered, while two give "\n",
// which is. Only a line feed ends a line, so a carriage return stays in the payload. Some literals
// are split after an escape such as \xFF because a following b or d would be read as another hex
// digit.
INSTANTIATE_TEST_SUITE_P(
    Cases, EventStreamFraming,
    ::testing::Values(
        FramingCase{"one", {"data: {\"type\":\"hello\"}\n\n"}, {"{\"type\":\"hello\"}"}},
        FramingCase{"twoInOnePiece", {"data: 1\n\ndata: 2\n\n"}, {"1", "2"}},
        FramingCase{"splitAcrossPieces", {"data: {\"ty", "pe\":1}", "\n", "\n"}, {"{\"type\":1}"}},
        FramingCase{"twoDataLinesJoined", {"data: {\"type\":\ndata:  \"x\"}\n\n"}, {"{\"type\":\n\"x\"}"}},
        FramingCase{"keepAliveComment", {": keep-alive\n\n", "data: 1\n\n", ":\n\n"}, {"1"}},
        FramingCase{"otherFieldsIgnored", {"event: entries\nid: 7\nretry: 10\ndata: 5\n\n"}, {"5"}},
        FramingCase{"noDataLine", {"event: ping\n\n"}, {}}, FramingCase{"emptyDataLine", {"data:\n\n"}, {}},
        FramingCase{"twoEmptyDataLines", {"data:\ndata:\n\n"}, {"\n"}},
        FramingCase{"noSpaceAndTabs", {"data:1\n\ndata:\t \t2\n\n"}, {"1", "2"}},
        FramingCase{"dataPrefixMidLineIsNotData", {" data: 1\nxdata: 2\n\n"}, {}},
        FramingCase{"incompleteHeldBack", {"data: 1\n\ndata: 2\n"}, {"1"}},
        FramingCase{"characterSplitAcrossPieces", {"data: \"\xE2\x82", "\xAC\"\n\n"}, {"\"\xE2\x82\xAC\""}},
        FramingCase{"invalidBytesReplaced",
                    {"data: \"a\xFF"
                     "b\xE2\x82\"\n\n"},
                    {"\"a\xEF\xBF\xBD"
                     "b\xEF\xBF\xBD\""}},
        FramingCase{"byteOrderMarkSkipped",
                    {"\xEF\xBB", "\xBF"
                                 "data: 1\n\n"},
                    {"1"}},
        FramingCase{"markOnlyAtStart",
                    {"data: 1\n\n\xEF\xBB\xBF"
                     "data: 2\n\n"},
                    {"1"}},
        FramingCase{"threeLineFeeds", {"data: 1\n\n\ndata: 2\n\n"}, {"1", "2"}},
        FramingCase{"carriageReturnKept", {"data: 1\r\n\n"}, {"1\r"}}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(EventStreamDecoder, DeliversOnlyWhenTheEmptyLineArrives) {
    EventStreamDecoder decoder;
    std::vector<std::size_t> counts;
    // The second piece ends the data line but not the message; the lone line feed does that. The
    // last piece completes two messages, taking the total from 1 to 3.
    decodeAll(decoder, {"data: {\"a\":", "1}\n", "\n", "data: 2\n\ndata: 3\n\n"}, &counts);
    EXPECT_EQ(counts, (std::vector<std::size_t>{0, 0, 1, 3}));
    EXPECT_EQ(decoder.buffered(), 0u);
}

TEST(EventStreamDecoder, AMessageThatNeverEndsOverflows) {
    EventStreamDecoder decoder;
    const std::string chunk(64 * 1024, 'x');
    decoder.append("data: ");
    bool overflowed = false;
    for (int i = 0; i < 40 && !overflowed; ++i) {
        decoder.append(chunk);
        EXPECT_FALSE(decoder.next().has_value());
        overflowed = decoder.overflowed();
    }
    EXPECT_TRUE(overflowed);
    // The limit is checked after each append, so the buffer may exceed it by at most one chunk.
    EXPECT_LE(decoder.buffered(), EventStreamDecoder::kMaxMessageBytes + chunk.size());
}

TEST(EventStreamDecoder, ManyMessagesInOnePieceDoNotOverflow) {
    EventStreamDecoder decoder;
    std::string piece;
    for (int i = 0; i < 30000; ++i) piece += "data: {\"type\":\"entries\",\"entries\":[]}\n\n";
    // Each message has 39 bytes, 1,170,000 in all. If the limit were raised above that, the test
    // would no longer show that only an unfinished message counts towards it.
    ASSERT_GT(piece.size(), EventStreamDecoder::kMaxMessageBytes);
    decoder.append(piece);
    int count = 0;
    while (decoder.next()) ++count;
    EXPECT_EQ(count, 30000);
    EXPECT_FALSE(decoder.overflowed());
}

TEST(Utf8, EncodeUriComponent) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"abcXYZ019-_.!~*'()", "abcXYZ019-_.!~*'()"},
        {"a b/c?d=e&f#g", "a%20b%2Fc%3Fd%3De%26f%23g"},
        {"\xC3\xA4\xE2\x82\xAC", "%C3%A4%E2%82%AC"},
        {"%+", "%25%2B"},
    };
    for (const auto& c : cases) EXPECT_EQ(encodeUriComponent(c.in), c.out) << c.in;
}

TEST(Utf8, LenientDecodingReplacesEachMaximalInvalidSubpart) {
    struct Case {
        std::string in;
        std::string out;
    };
    const std::string r = "\xEF\xBF\xBD";
    // A cut-off but valid beginning such as E2 82 gives one replacement character. C0 can't start
    // a character, and A0 can't follow ED, so in those sequences each byte is replaced on its own.
    // The ASCII byte after a broken lead is kept.
    const Case cases[] = {
        {"plain", "plain"},
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        {"\xE2\x82", r},                     // truncated at the end
        {"\xE2\x41", r + "A"},               // broken by an ASCII byte
        {"\xC0\xAF", r + r},                 // overlong lead
        {"\xED\xA0\x80", r + r + r},         // surrogate
        {"\xF4\x90\x80\x80", r + r + r + r}, // above U+10FFFF
        {"\x80", r},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decodeUtf8Lenient(c.in), c.out);
        // Text is valid exactly when lenient decoding leaves it unchanged, so both functions must
        // agree on each case.
        EXPECT_EQ(isValidUtf8(c.in), c.in == c.out);
    }
}

} // namespace
} // namespace wrenfold
