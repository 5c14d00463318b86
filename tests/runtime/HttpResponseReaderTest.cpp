/*
 * Feeds raw HTTP answers to an HttpResponseReader and checks the events it returns. read() cuts
 * one byte string into pieces and passes each batch of events to collect(), which folds them into
 * one Outcome and checks their order on the way. The table test compares that Outcome for three
 * ways of cutting the same bytes, so only totals count, not where one body piece ends and the next
 * begins. The last test feeds the reader by hand because it must look at the state between two
 * feeds.
 */
#include "runtime/HttpResponseReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace wrenfold {
namespace {

// What a whole answer amounted to.
struct Outcome {
    int status = 0;
    HttpHeaders headers;
    std::string body;
    std::string ending; // "end", or the failure's message
    // Has a meaning only when ending holds a failure's message; after a normal end it keeps this
    // default.
    HttpFailure::Kind kind = HttpFailure::Kind::Network;
    int events = 0;
};

// Called once per batch on the same outcome, so its order checks span batches. A status of 0
// stands for "no head yet", and a nonempty ending for "over".
void collect(Outcome& outcome, const std::vector<HttpReadEvent>& events) {
    for (const auto& event : events) {
        ++outcome.events;
        EXPECT_TRUE(outcome.ending.empty()) << "nothing follows an end or a failure";
        if (const auto* head = std::get_if<HttpResponseHead>(&event)) {
            EXPECT_EQ(outcome.status, 0) << "one head";
            outcome.status = head->status;
            outcome.headers = head->headers;
        } else if (const auto* piece = std::get_if<std::string>(&event)) {
            EXPECT_NE(outcome.status, 0) << "the body follows the head";
            EXPECT_FALSE(piece->empty());
            outcome.body += *piece;
        } else if (std::holds_alternative<HttpBodyEnd>(event)) {
            outcome.ending = "end";
        } else {
            outcome.ending = std::get<HttpFailure>(event).message;
            outcome.kind = std::get<HttpFailure>(event).kind;
        }
    }
}

// The bytes fed in pieces of `step` (0: all at once), then the connection closed.
Outcome read(const std::string& bytes, std::size_t step) {
    HttpResponseReader reader;
    Outcome outcome;
    // One piece longer than the input takes it all in a single feed; the + 1 keeps the step above
    // zero.
    if (step == 0) step = bytes.size() + 1;
    for (std::size_t at = 0; at < bytes.size(); at += step) collect(outcome, reader.feed(bytes.substr(at, step)));
    // Closing is what ends a body that has neither a length nor chunks. After an answer that is
    // already over it must add no event, or collect() fails the test.
    collect(outcome, reader.close());
    // Even a complete new answer must be ignored now: ending is set, so an event from this feed
    // would break the first check in collect().
    collect(outcome, reader.feed("HTTP/1.1 200 OK\r\n\r\nmore"));
    return outcome;
}

constexpr auto kMalformed = "The server sent a malformed answer";
constexpr auto kBody = HttpFailure::Kind::BodyRead;
constexpr auto kNetwork = HttpFailure::Kind::Network;

struct Case {
    std::string name;
    std::string bytes;
    int status;
    std::string body;
    std::string ending;
    HttpFailure::Kind kind = kNetwork;
};

TEST(HttpResponseReader, ReadsEveryFramingHoweverTheBytesAreSplit) {
    // Chunk sizes are hexadecimal: 9 covers "data: 1\n\n" and A covers the 10 bytes of ":
    // keep-on\n". The oversized one has 17 digits, a 1 and sixteen f, so it needs 65 bits.
    const std::vector<Case> cases = {
        {"sized, extra bytes ignored", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhelloEXTRA", 200, "hello", "end"},
        {"chunks with an extension and a trailer",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n9;x=1\r\ndata: 1\n\n\r\nA\r\n: keep-on\n\r\n0\r\nX-T: "
         "1\r\n\r\n",
         200, "data: 1\n\n: keep-on\n", "end"},
        {"an interim answer first", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 204 No Content\r\n\r\n", 204, "", "end"},
        {"to the close", "HTTP/1.0 200 OK\r\n\r\nabc", 200, "abc", "end"},
        {"bare line feeds, an error status", "HTTP/1.1 401 Unauthorized\nContent-Length: 2\n\nno", 401, "no", "end"},
        {"no HTTP at all", "SSH-2.0-OpenSSH_9.2\r\n\r\n", 0, "", "The server sent no HTTP answer"},
        {"closed before the head ended", "HTTP/1.1 200 OK\r\nContent-", 0, "",
         "The connection closed before the server answered"},
        {"closed inside a chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n9\r\ndata", 200, "data",
         "The connection closed before the answer ended", kBody},
        {"closed inside a sized body", "HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\ndata", 200, "data",
         "The connection closed before the answer ended", kBody},
        {"a chunk size that is no number", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", 200, "",
         kMalformed, kBody},
        {"a chunk size past 64 bits", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1ffffffffffffffff\r\n", 200,
         "", kMalformed, kBody},
        {"a chunk without its line end", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nabXY0\r\n\r\n", 200,
         "ab", kMalformed, kBody},
        {"two lengths", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\nabc", 0, "", kMalformed},
        {"a negative length", "HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n", 0, "", kMalformed},
        {"a folded header", "HTTP/1.1 200 OK\r\nX-A: 1\r\n  2\r\n\r\n", 0, "", kMalformed},
        {"a header name with a space", "HTTP/1.1 200 OK\r\nX A: 1\r\n\r\n", 0, "", kMalformed},
        {"a switch of protocol", "HTTP/1.1 101 Switching Protocols\r\n\r\n", 0, "",
         "The server switched to another protocol"},
        {"a head without end", "HTTP/1.1 200 OK\r\nX-A: " + std::string(70 * 1024, 'a'), 0, "",
         "The server's answer had too long a head"},
    };
    for (const auto& c : cases) {
        // Pieces of one byte split every line end and chunk size; pieces of seven cut at shifting
        // places.
        for (const std::size_t step : {std::size_t{0}, std::size_t{1}, std::size_t{7}}) {
            const auto outcome = read(c.bytes, step);
            const auto where = c.name + ", in pieces of " + std::to_string(step);
            EXPECT_EQ(outcome.status, c.status) << where;
            EXPECT_EQ(outcome.body, c.body) << where;
            EXPECT_EQ(outcome.ending, c.ending) << where;
            if (outcome.ending != "end") {
                EXPECT_EQ(outcome.kind, c.kind) << where;
            }
        }
    }
}

TEST(HttpResponseReader, HeaderNamesAreLowerCaseAndValuesTrimmed) {
    const auto outcome = read("HTTP/1.1 200 OK\r\nContent-Type:  text/event-stream \r\nX-Id:7\r\n\r\n", 0);
    EXPECT_EQ(outcome.headers, (HttpHeaders{{"content-type", "text/event-stream"}, {"x-id", "7"}}));
}

TEST(HttpResponseReader, APieceOfAChunkArrivesWithoutWaitingForTheRest) {
    // A change stream's message must reach the store when it arrives, not when its chunk ends.
    HttpResponseReader reader;
    Outcome outcome;
    // Hexadecimal 17 is 23 bytes: 13 arrive here and the 10 of "data: {}\n\n" in the next feed,
    // followed by the chunk's line end.
    collect(outcome, reader.feed("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n17\r\nevent: hello\n"));
    EXPECT_EQ(outcome.status, 200);
    EXPECT_EQ(outcome.body, "event: hello\n");
    collect(outcome, reader.feed("data: {}\n\n\r\n"));
    EXPECT_EQ(outcome.body, "event: hello\ndata: {}\n\n");
    // A finished chunk does not finish the body: the zero-sized chunk has not come.
    EXPECT_TRUE(outcome.ending.empty());
    EXPECT_FALSE(reader.over());
}

} // namespace
} // namespace wrenfold
