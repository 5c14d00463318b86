/*
 * Plays badly behaved clients against the development service, which runs inside the test process,
 * and checks that it refuses them without growing large in memory or starving others. Ordinary
 * requests go through the HTTP library; input the library would not produce, such as half-sent
 * heads or bodies larger than accepted, goes through a raw socket. Where the service may answer
 * before the client has finished, a second thread sends while the test thread waits for the
 * status, then shuts the socket down and joins the sender. Memory and thread figures come from the
 * kernel's record of this process, so they count client and service together. Many of the tests
 * end with a plain request, to show that the service still works afterwards.
 */
#include "devserver/DemoSeed.h"
#include "devserver/PeerConnections.h"
#include "tests/devserver/DevServerFixture.h"
#include "tests/devserver/StreamReader.h"
#include "tests/support/SocketRead.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <thread>

namespace wrenfold::devserver::test {
namespace {

// A raw loopback connection, for clients that no HTTP library would imitate.
class RawConnection {
public:
    // From `from`, another loopback address, when given: a peer other than the test's clients.
    explicit RawConnection(int port, const char* from = nullptr) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        if (from) {
            sockaddr_in source{};
            // The port stays zero, so the kernel picks a free one and many connections can leave
            // from the same source address.
            source.sin_family = AF_INET;
            ::inet_pton(AF_INET, from, &source.sin_addr);
            // A failed bind leaves `connected_` false, which the caller checks; the destructor
            // still closes the descriptor.
            if (::bind(fd_, reinterpret_cast<sockaddr*>(&source), sizeof source) != 0) return;
        }
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // `connect` is tried only on a valid descriptor, so a failed `socket` call also shows up
        // as `connected()` being false.
        connected_ = fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~RawConnection() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    // The object owns its descriptor. A copy would close the same number a second time, by when it
    // might belong to another connection.
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    [[nodiscard]] bool connected() const { return connected_; }
    // Ends this side's sending and receiving; a send in progress fails.
    void shutdown() { ::shutdown(fd_, SHUT_RDWR); }
    // The socket blocks, so this waits while the peer's buffers are full, and a partial write
    // counts as failure. Without MSG_NOSIGNAL, writing to a connection the service has closed
    // would raise SIGPIPE and end the whole test process.
    bool send(const std::string& bytes) {
        return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }
    // The status of the first answer that arrives (0 when none does within `seconds`).
    int answerStatus(long seconds = 10) {
        // Only the status line is awaited. "HTTP/1.1 " takes nine characters, so the number starts
        // at offset 9 and ends at offset 11; the size check makes sure that all three digits are
        // there.
        const auto received = wrenfold::test::receiveUntil(fd_, "\r\n", seconds);
        // "HTTP/1.1 431 Request Header Fields Too Large"
        return received && received->size() > 12 ? std::atoi(received->c_str() + 9) : 0;
    }
    // Whether the service closed the connection within `limit` (anything it sent first is read).
    bool closedWithin(std::chrono::milliseconds limit) {
        // Splits the limit into seconds and microseconds: 1500 ms becomes 1 s and 500,000 µs. A
        // limit of zero would mean waiting without end, because a zero SO_RCVTIMEO turns the
        // timeout off. The timeout applies to a single `recv`, so arriving data starts the wait
        // anew.
        timeval timeout{static_cast<time_t>(limit.count() / 1000),
                        static_cast<suseconds_t>(limit.count() % 1000 * 1000)};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        char buffer[4096];
        for (;;) {
            const ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
            // A reset counts as closed too: the kernel sends one instead of an orderly end when a
            // socket is closed with unread input, which is likely when a client is cut off
            // mid-request.
            if (got == 0 || (got < 0 && errno == ECONNRESET)) {
                return true;
            }
            // A timeout ends up here, as does any other error: the connection was not seen to
            // close.
            if (got < 0) {
                return false;
            }
        }
    }

private:
    int fd_;
    bool connected_ = false;
};

// A figure of this process (the service runs in it) from /proc/self/status: "Threads", or
// the resident size "VmRSS" or its peak since the last resetPeakResident "VmHWM" (in KiB).
std::size_t statusNumber(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // `rfind` with position 0 tests for a prefix without searching the rest of the line, and
        // the colon keeps a longer field name from matching. `stoull` then skips the padding and
        // stops at the unit, so "VmRSS:    1234 kB" gives 1234.
        if (line.rfind(field + ":", 0) == 0) {
            return static_cast<std::size_t>(std::stoull(line.substr(field.size() + 1)));
        }
    }
    // Zero stands for a field that was not found.
    return 0;
}

// For the memory fields only, which the kernel reports in KiB: 1234 becomes 1,263,616 bytes. A
// count such as "Threads" must be read with statusNumber.
std::size_t statusBytes(const std::string& field) { return statusNumber(field) * 1024; }

// The kernel keeps the peak for us, so no thread has to sample the size while a request runs.
bool resetPeakResident() { return static_cast<bool>(std::ofstream("/proc/self/clear_refs") << "5"); }

// `levels` arrays one inside the next.
std::string nestedArrays(int levels) { return std::string(levels, '[') + std::string(levels, ']'); }

// Signs a demo user in before each test, so that a test can start straight away with an accepted
// token.
class HostileClientTest : public DevServerFixture {
protected:
    void SetUp() override {
        DevServerFixture::SetUp();
        token_ = signIn(kDemoEmail);
    }
    // A client with a generous limit on every wait.
    [[nodiscard]] httplib::Client patientClient() const {
        // A service with no thread to spare makes the request fail after these limits, so
        // starvation shows as an empty result and not as a hanging test.
        httplib::Client c("127.0.0.1", port_);
        c.set_connection_timeout(std::chrono::seconds(5));
        c.set_read_timeout(std::chrono::seconds(5));
        return c;
    }
    // Tests that restart the service sign in again and replace this token before using it.
    std::string token_;
};

// Checks that nesting depth is limited separately from size: a small document with extreme nesting
// gets an ordinary refusal, and the service survives it.
TEST_F(HostileClientTest, ACommandNestedTenThousandLevelsIsRefusedAndTheServiceGoesOn) {
    const std::string deep = nestedArrays(10'000);
    const std::string body = R"({"commandId":"deep","command":{"type":"edit","entryId":"seed-entry-01",)"
                             R"("expectedVersion":1,"patch":)" +
                             deep + "}}";
    // 10,000 levels are 20,000 brackets, so the body stays small and its length cannot be what
    // gets it refused.
    ASSERT_LT(body.size(), 21'000U);
    auto refused = client().Post("/api/v1/commands", bearer(token_), body, "application/json");
    ASSERT_TRUE(refused) << "the service answered";
    EXPECT_EQ(refused->status, 422);
    EXPECT_TRUE(bodyOf(refused)["detail"].is_string());
    EXPECT_LT(refused->body.size(), 1000U) << "the answer does not echo the document";

    // As deep as allowed, the command itself is still judged by the entry rules.
    const std::string fits =
        R"({"commandId":"fits","command":{"type":"split","entryId":"seed-entry-01","x":)" + nestedArrays(62) + "}}";
    // Two objects enclose the 62 arrays, so this document is 64 levels deep in total.
    auto judged = client().Post("/api/v1/commands", bearer(token_), fits, "application/json");
    ASSERT_TRUE(judged);
    EXPECT_EQ(judged->status, 422);
    // The status is 422 here as well, so only the message tells the two refusals apart: it names
    // the command's type, which means the document was parsed and its content looked at.
    EXPECT_EQ(bodyOf(judged)["detail"], "Unknown command type \"split\"");

    auto after = get("/api/v1/bootstrap", token_);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->status, 200);
}

// Compares three readers of one receipt: the signed-in user it belongs to, another member, and the
// workspace's owner.
TEST_F(HostileClientTest, AnotherMembersReceiptIsRefusedAndTheOwnerMayReadIt) {
    auto own = get("/api/v1/expenses/exp-train/receipt", token_);
    ASSERT_EQ(own->status, 200);
    EXPECT_EQ(own->get_header_value("Content-Type"), "image/png");
    EXPECT_EQ(own->get_header_value("X-Content-Type-Options"), "nosniff");

    auto stranger = get("/api/v1/expenses/exp-train/receipt", tokenFor("user-totp"));
    EXPECT_EQ(stranger->status, 403);
    // A PNG file carries these three letters in its signature, so finding them would mean that
    // image data came along with the refusal.
    EXPECT_EQ(stranger->body.find("PNG"), std::string::npos);

    // The workspace's owner sees everyone's expenses, receipts included.
    auto owner = get("/api/v1/expenses/exp-train/receipt", tokenFor("user-maya"));
    EXPECT_EQ(owner->status, 200);
    EXPECT_EQ(owner->body, own->body);
}

// Covers both ways to upload markup as a receipt: under its own name, which is refused, and under
// an image's name, which is accepted but served in a form that browsers do not render.
TEST_F(HostileClientTest, AReceiptTypedAsAPageIsRefusedOrOnlyDownloaded) {
    const std::string page = "<html><script>alert(document.cookie)</script></html>";
    httplib::MultipartFormDataItems html = {{"receipt", page, "page.html", "text/html"}};
    EXPECT_EQ(client().Post("/api/v1/expenses/exp-train/receipt", bearer(token_), html)->status, 422);

    // Same bytes and same declared type as before; only the file name has changed, and that
    // decides between 422 and 200.
    httplib::MultipartFormDataItems disguised = {{"receipt", page, "photo.png", "text/html"}};
    ASSERT_EQ(client().Post("/api/v1/expenses/exp-train/receipt", bearer(token_), disguised)->status, 200);
    auto served = get("/api/v1/expenses/exp-train/receipt", token_);
    ASSERT_EQ(served->status, 200);
    // The type, the attachment disposition and "nosniff" work together: the browser is told to
    // save the bytes, and not to guess from their content that they are a page.
    EXPECT_EQ(served->get_header_value("Content-Type"), "application/octet-stream");
    EXPECT_EQ(served->get_header_value("Content-Disposition"), "attachment");
    EXPECT_EQ(served->get_header_value("X-Content-Type-Options"), "nosniff");
    // The upload is stored as it came; the protection lies in the headers and not in altering the
    // content.
    EXPECT_EQ(served->body, page);
}

TEST_F(HostileClientTest, AFortyMegabyteChunkedBodyIsRefusedWithoutBeingKept) {
    // The peak is reset before the baseline is read, so that memory used by earlier tests does not
    // count towards this one.
    ASSERT_TRUE(resetPeakResident());
    const std::size_t before = statusBytes("VmRSS");
    // Sent from a raw socket with one prepared chunk, so that the sending allocates nothing.
    const std::string chunk = "10000\r\n" + std::string(64 * 1024, ' ') + "\r\n";
    // Chunk sizes are hexadecimal: 10000 is 65,536 bytes, matching the 64 KiB of spaces, and 640
    // such chunks make 40 MiB. No total is declared up front, so the service has to count while it
    // reads.
    RawConnection connection(port_);
    ASSERT_TRUE(connection.connected());
    std::thread sender([&] {
        bool sent = connection.send("POST /api/auth/sign-in/email?twoFactor=token HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                    "Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n");
        for (int i = 0; i < 640 && sent; ++i) {
            // The first failed send ends the loop, since the service may close the connection once
            // it has refused the body.
            sent = connection.send(chunk);
        }
        if (sent) {
            connection.send("0\r\n\r\n");
        }
    });
    const int status = connection.answerStatus();
    // Must come before the join: if the service has stopped reading, the sender may be blocked in
    // `send`, and the shutdown is what makes that call fail and the thread finish.
    connection.shutdown();
    sender.join();
    const std::size_t peak = statusBytes("VmHWM");
    EXPECT_EQ(status, 413);
    EXPECT_LT(peak - before, 100U * 1024 * 1024) << "grew by " << (peak - before) / (1024 * 1024) << " MB";
    EXPECT_EQ(get("/api/v1/bootstrap", token_)->status, 200);
}

// Checks the size limit from both sides: a sign-in of 2 MiB is refused for its length, while a
// small body without a declared length still reaches the handler complete.
TEST_F(HostileClientTest, BodiesAreMeasuredBeforeTheyAreRead) {
    // Sign-in checks the size before it parses anything.
    const std::string big = R"({"email":")" + std::string(2 * 1024 * 1024, 'a') + R"(","password":"x"})";
    auto signIn = client().Post("/api/auth/sign-in/email?twoFactor=token", big, "application/json");
    ASSERT_TRUE(signIn);
    EXPECT_EQ(signIn->status, 413);

    // Small chunked bodies still arrive whole.
    const std::string command =
        Json{{"commandId", "chunked"}, {"command", {{"type", "stop"}, {"entryId", "seed-entry-01"}}}}.dump();
    auto chunked = client().Post(
        "/api/v1/commands", bearer(token_),
        [&, sent = false](std::size_t, httplib::DataSink& sink) mutable {
            // The library calls this provider repeatedly. The first call writes the whole command
            // and the next one reports the end; `sent` keeps its value between calls because the
            // lambda is mutable.
            if (sent) {
                sink.done();
            } else {
                sent = sink.write(command.data(), command.size());
            }
            return true;
        },
        "application/json");
    ASSERT_TRUE(chunked);
    // Whether the stop itself succeeds does not matter here. What counts is that the body was
    // neither found malformed nor too large, and that a JSON object came back.
    EXPECT_NE(chunked->status, 400) << chunked->body;
    EXPECT_NE(chunked->status, 413) << chunked->body;
    EXPECT_TRUE(bodyOf(chunked).is_object());

    auto nowhere = client().Post("/api/v1/nothing-here", "{}", "application/json");
    EXPECT_EQ(nowhere->status, 404);
}

// A service that waited for a body here would answer only after its read timeout, if at all. The
// client keeps the connection open and sends nothing more, so a prompt 200 shows that the blank
// line ended the request.
TEST_F(HostileClientTest, APostThatDeclaresNoBodyIsAnsweredAtOnce) {
    // As curl -X POST sends it: neither Content-Length nor Transfer-Encoding, so no body.
    RawConnection connection(port_);
    ASSERT_TRUE(connection.connected());
    ASSERT_TRUE(connection.send("POST /api/auth/sign-out HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " +
                                token_ + "\r\n\r\n"));
    EXPECT_EQ(connection.answerStatus(), 200);
    // The same token is refused now, so the 200 above came from a sign-out that was really carried
    // out.
    EXPECT_EQ(get("/api/v1/bootstrap", token_)->status, 401) << "the sign-out took";
}

// Varies the number of fields and their size separately, with cases on both sides of each limit.
TEST_F(HostileClientTest, HeaderCountAndSizeAreCapped) {
    struct Case {
        int fields;            // besides Host and Authorization
        std::size_t valueSize; // of each extra field
        int status;
    };
    // Host and Authorization add two to `fields`: 98 + 2 = 100 passes and 99 + 2 = 101 does not.
    // For the size, 8 × 7,000 = 56,000 bytes of values pass and 10 × 7,000 = 70,000 do not, though
    // ten fields are far below the count limit.
    const Case cases[] = {
        {98, 10, 200},        // 100 fields in all
        {99, 10, 431},        // 101
        {1'000'000, 10, 431}, // the service stops reading at the limit
        {8, 7'000, 200},      // 56 KB
        {10, 7'000, 431},     // 70 KB
    };
    for (const Case& c : cases) {
        RawConnection connection(port_);
        ASSERT_TRUE(connection.connected());
        // Sent on a thread of its own while the answer is awaited here: the service answers at the
        // limit, before the client is done.
        std::thread sender([&] {
            const std::string value(c.valueSize, 'v');
            std::string text =
                "GET /api/v1/bootstrap HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + token_ + "\r\n";
            bool sent = true;
            for (int i = 0; i < c.fields && sent; ++i) {
                text += "X-Filler-" + std::to_string(i) + ": " + value + "\r\n";
                // Sends in batches of about 64 KiB, so that the case with a million fields neither
                // builds one huge string nor makes a system call for each field.
                if (text.size() > 64 * 1024) {
                    sent = connection.send(text);
                    text.clear();
                }
            }
            if (sent) {
                // The extra line break is the blank line that ends the headers. It goes out with
                // whatever is left in `text`, and only if the earlier batches were sent.
                connection.send(text + "\r\n");
            }
        });
        EXPECT_EQ(connection.answerStatus(), c.status) << c.fields << " fields of " << c.valueSize << " bytes";
        // Frees a sender that is still blocked on headers the service no longer reads; the join
        // could otherwise wait forever.
        connection.shutdown();
        sender.join();
    }
    EXPECT_EQ(get("/api/v1/bootstrap", token_)->status, 200);
}

// The same command is posted to each path, even where it is not the payload expected there, so a
// 415 is about the declared type and not about the content.
TEST_F(HostileClientTest, JsonEndpointsRefuseOtherContentTypes) {
    const std::string command = Json{{"commandId", "typed"}, {"command", {{"type", "stop"}, {"entryId", "x"}}}}.dump();
    struct Case {
        const char* path;
        const char* type;
        int status;
    };
    // A status of 200 in this table only means "not 415"; the loop does not compare it exactly.
    // The accepted rows show that parameters after the type and the letter case make no
    // difference.
    const Case cases[] = {
        {"/api/v1/commands", "text/plain", 415},
        {"/api/v1/commands", "application/x-www-form-urlencoded", 415},
        {"/api/v1/commands", "", 415},
        {"/api/v1/workspace/switch", "text/plain", 415},
        {"/api/auth/sign-in/email", "text/plain", 415},
        {"/api/v1/commands", "application/json; charset=utf-8", 200},
        {"/api/v1/commands", "Application/JSON", 200},
    };
    for (const Case& c : cases) {
        httplib::Headers headers = bearer(token_);
        // An empty type stands for leaving the header out altogether, which is not the same as
        // sending it with an empty value.
        if (*c.type != '\0') {
            headers.emplace("Content-Type", c.type);
        }
        httplib::Request req;
        req.method = "POST";
        req.path = c.path;
        req.headers = headers;
        req.body = command;
        auto res = client().send(req);
        ASSERT_TRUE(res) << c.path;
        // A stop of an unknown entry is judged by the rules (not 415) once the type is right.
        if (c.status == 415) {
            EXPECT_EQ(res->status, 415) << c.path << " " << c.type;
        } else {
            EXPECT_NE(res->status, 415) << c.type;
        }
    }
}

// Combines two ways of using up threads, many event streams under one token and many connections
// stuck after their first byte, and checks that a second user is still answered meanwhile.
TEST_F(HostileClientTest, OneTokensManyStreamsAndSlowClientsLeaveRoomForOthers) {
    std::vector<std::unique_ptr<StreamReader>> streams;
    for (int i = 0; i < 70; ++i) {
        streams.push_back(std::make_unique<StreamReader>(port_, token_));
        // Greeted one after the other, so that the service saw them open in this order.
        ASSERT_TRUE(streams.back()->waitFor([](const std::vector<Json>& messages, const std::string&) {
            return !messages.empty() && messages.front().value("type", "") == "hello";
        }));
    }
    std::vector<std::unique_ptr<RawConnection>> slow;
    for (int i = 0; i < 200; ++i) {
        slow.push_back(std::make_unique<RawConnection>(port_));
        ASSERT_TRUE(slow.back()->connected());
        // One letter of "GET" starts a request without finishing even its method, so the service
        // has to keep waiting for more.
        ASSERT_TRUE(slow.back()->send("G"));
    }

    const std::string other = tokenFor("user-maya");
    auto bootstrap = patientClient().Get("/api/v1/bootstrap", bearer(other));
    ASSERT_TRUE(bootstrap) << "another user is answered";
    EXPECT_EQ(bootstrap->status, 200);

    // Opening streams beyond four closes the oldest ones.
    const auto stillOpen = [&] {
        // A wait of zero asks for the present state without blocking, so this counts the streams
        // that have not ended yet.
        return std::count_if(streams.begin(), streams.end(),
                             [](const auto& stream) { return !stream->waitForEnd(std::chrono::milliseconds(0)); });
    };
    // Waits for the 66 oldest of the 70 streams, indexes 0 to 65. The results are not needed,
    // because a stream that failed to end raises the count checked below.
    for (std::size_t i = 0; i + 4 < streams.size(); ++i) {
        streams[i]->waitForEnd(std::chrono::seconds(20));
    }
    EXPECT_EQ(stillOpen(), 4);

    // Clients that stop sending midway through a request are cut off.
    for (auto& connection : slow) {
        EXPECT_TRUE(connection->closedWithin(std::chrono::seconds(20)));
    }
}

// Checks that the deadline covers the request head as a whole: a client that keeps sending a
// little at a time must not be able to extend it.
TEST_F(HostileClientTest, AClientTricklingItsHeadersIsCutAtTheDeadlineWhileOthersAreServed) {
    // The deadline is shortened to keep the test brief. At a byte per 500 ms, about four bytes are
    // out when 1,500 ms have passed, from a request of more than 200.
    restart([](DevServerOptions& options) { options.headerDeadlineMs = 1500; });
    token_ = signIn(kDemoEmail);
    // A byte every half second stays inside every single read's timeout; the whole request
    // would take more than two minutes.
    const std::string request =
        "GET /api/v1/bootstrap HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: " + std::string(200, 'a') + "\r\n\r\n";
    constexpr int kTricklers = 20; // more than the threads started at once
    std::vector<std::unique_ptr<RawConnection>> slow;
    std::vector<std::thread> tricklers;
    std::mutex stopping;
    std::condition_variable stopped;
    bool stop = false;
    // The vector gets its full size at once because atomics cannot be moved. The sending threads
    // raise the counts and the test reads them after joining.
    std::vector<std::atomic<std::size_t>> sent(kTricklers);
    for (int i = 0; i < kTricklers; ++i) {
        slow.push_back(std::make_unique<RawConnection>(port_));
        ASSERT_TRUE(slow.back()->connected());
        tricklers.emplace_back([&, i] {
            for (char byte : request) {
                if (!slow[static_cast<std::size_t>(i)]->send(std::string(1, byte))) return;
                ++sent[static_cast<std::size_t>(i)];
                // The client's own pace: a byte each half second, until the test ends it.
                std::unique_lock lock(stopping);
                // Returns true when the test sets `stop`, which ends the thread at once, and false
                // after half a second, which lets the next byte go out.
                if (stopped.wait_for(lock, std::chrono::milliseconds(500), [&] { return stop; })) return;
            }
        });
    }
    auto bootstrap = patientClient().Get("/api/v1/bootstrap", bearer(token_));
    ASSERT_TRUE(bootstrap) << "another client is answered";
    EXPECT_EQ(bootstrap->status, 200);
    for (int i = 0; i < kTricklers; ++i) {
        EXPECT_TRUE(slow[static_cast<std::size_t>(i)]->closedWithin(std::chrono::seconds(20)))
            << "trickler " << i << " still holds its connection";
    }
    {
        // `stop` changes under the mutex the waiting threads use. Without it, a thread that had
        // just checked the flag but was not yet asleep could miss the notification.
        const std::lock_guard lock(stopping);
        stop = true;
    }
    stopped.notify_all();
    for (auto& trickler : tricklers) trickler.join();
    // A full count would mean that the request had been completed, and the close seen above could
    // then have been an ordinary end and not the deadline.
    for (const auto& count : sent) EXPECT_LT(count.load(), request.size()) << "cut before the request was whole";
    EXPECT_EQ(get("/api/v1/bootstrap", token_)->status, 200);
}

// Checks that a long upload does not hold up other clients. The sender pauses around the middle of
// the body until the test has made another request, so the overlap does not depend on the
// machine's speed.
TEST_F(HostileClientTest, AHundredMegabyteBodyIsRefusedAndOthersAreServedWhileItArrives) {
    // The body must be a whole number of pieces for the bytes sent to match Content-Length: 100
    // pieces of 1 MiB. Half of it, 50 MiB, is also a multiple of the piece size, so the equality
    // test for halfway in the loop is met exactly once.
    constexpr std::size_t kBody = std::size_t{100} * 1024 * 1024;
    constexpr std::size_t kPiece = std::size_t{1024} * 1024;
    const std::string piece(kPiece, ' ');
    RawConnection connection(port_);
    ASSERT_TRUE(connection.connected());
    std::mutex mutex;
    std::condition_variable changed;
    bool halfway = false;
    bool served = false;
    std::atomic<bool> finished{false};
    std::thread sender([&] {
        bool ok = connection.send("POST /api/auth/sign-in/email?twoFactor=token HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                  "Content-Type: application/json\r\nContent-Length: " +
                                  std::to_string(kBody) + "\r\n\r\n");
        for (std::size_t at = 0; at < kBody && ok; at += kPiece) {
            ok = connection.send(piece);
            std::unique_lock lock(mutex);
            if (at == kBody / 2) {
                halfway = true;
                changed.notify_all();
            }
            // Past halfway, the rest goes out slowly until another client was served, each
            // piece well inside the service's read timeout.
            if (at >= kBody / 2) changed.wait_for(lock, std::chrono::milliseconds(50), [&] { return served; });
        }
        finished = true;
    });
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(60), [&] { return halfway; }));
    }
    auto bootstrap = patientClient().Get("/api/v1/bootstrap", bearer(token_));
    // Read before `served` is set, because from then on the sender no longer pauses and might
    // finish first. `finished` also becomes true when a send fails, so an upload cut off early
    // does not pass as still running.
    const bool duringTheBody = !finished;
    {
        std::lock_guard lock(mutex);
        // Set even when the request failed, so that the sender is released and can be joined
        // before the result is asserted.
        served = true;
    }
    changed.notify_all();
    const int status = connection.answerStatus();
    connection.shutdown();
    sender.join();
    ASSERT_TRUE(bootstrap);
    EXPECT_EQ(bootstrap->status, 200);
    EXPECT_TRUE(duringTheBody) << "the other client was answered only after the body";
    EXPECT_EQ(status, 413);
    EXPECT_EQ(get("/api/v1/bootstrap", token_)->status, 200);
}

// Checks that a form made of very many tiny parts does not turn into an object for each part,
// whether or not the sender is signed in.
TEST_F(HostileClientTest, FormsOfCountlessEmptyPartsAreNeverParsedWholeSignedInOrNot) {
    // 400,000 empty parts, 20 MB: under the body limit.
    const std::string boundary = "b0undary";
    // Each part is 58 bytes long, so 400,000 of them make 23,200,000 bytes, to which the closing
    // boundary adds 14.
    const std::string part = "--" + boundary + "\r\nContent-Disposition: form-data; name=\"x\"\r\n\r\n\r\n";
    std::string body;
    body.reserve(part.size() * 400'000 + 64);
    for (int i = 0; i < 400'000; ++i) body += part;
    body += "--" + boundary + "--\r\n";
    ASSERT_LT(body.size(), std::size_t{30} * 1024 * 1024);
    struct Sender {
        std::string token;
        int status;
    };
    // A missing or unknown token is answered 401 even with such a body; only the signed-in sender
    // gets as far as having the form itself refused.
    const Sender senders[] = {{"", 401}, {"made-up", 401}, {token_, 413}};
    ASSERT_TRUE(resetPeakResident());
    // The baseline is taken after `body` has been built, so the client's own copy, which the three
    // threads share, does not count as growth.
    const std::size_t before = statusBytes("VmRSS");
    std::vector<int> statuses(std::size(senders));
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < std::size(senders); ++i) {
        threads.emplace_back([&, i] {
            RawConnection connection(port_);
            const std::string auth =
                senders[i].token.empty() ? "" : "Authorization: Bearer " + senders[i].token + "\r\n";
            const bool sent = connection.send("POST /api/v1/expenses HTTP/1.1\r\nHost: 127.0.0.1\r\n" + auth +
                                              "Content-Type: multipart/form-data; boundary=" + boundary +
                                              "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n") &&
                              connection.send(body);
            // Each thread writes its own element, so no lock is needed. The -1 marks a body that
            // could not be sent completely, as distinct from 0, when no answer came in time.
            statuses[i] = sent ? connection.answerStatus(60) : -1;
        });
    }
    for (auto& thread : threads) thread.join();
    // The kernel brings each thread's page counts into VmHWM lazily, so it may lag VmRSS.
    const std::size_t peak = std::max(statusBytes("VmHWM"), statusBytes("VmRSS"));
    // The sizes are unsigned: a peak below the baseline would wrap round to an enormous growth, so
    // it counts as none.
    const std::size_t grew = peak > before ? peak - before : 0;
    for (std::size_t i = 0; i < std::size(senders); ++i) {
        EXPECT_EQ(statuses[i], senders[i].status) << "sender " << i;
    }
    // Three bodies held at once come to about 70 million bytes, which fits. That leaves some 54
    // bytes for each of the 1.2 million parts, so storing them as separate objects would soon
    // exceed the bound.
    EXPECT_LT(grew, std::size_t{128} * 1024 * 1024) << "grew by " << grew / (1024 * 1024) << " MB";
    EXPECT_EQ(get("/api/v1/bootstrap", token_)->status, 200);
}

// Uses the receipt's file name to make a part's headers long, since the name travels in the part's
// Content-Disposition line.
TEST_F(HostileClientTest, AFormHasAtMostSixteenPartsAndEightKilobytesOfHeadersInEach) {
    const auto receipt = [](std::size_t nameLength) {
        return httplib::MultipartFormData{"receipt", "\x89PNG\r\n", std::string(nameLength, 'r') + ".png", "image/png"};
    };
    const auto fillers = [](int count) {
        httplib::MultipartFormDataItems items;
        for (int i = 0; i < count; ++i) items.push_back({"filler" + std::to_string(i), "x", "", ""});
        return items;
    };
    struct Case {
        const char* what;
        int fillers;
        std::size_t nameLength;
        int status;
    };
    // The receipt is a part too: 15 fillers + 1 = 16 is accepted and 16 + 1 = 17 is not. A name of
    // 7,000 characters leaves room for the rest of the headers within 8 KB, while 9,000 exceeds it
    // alone.
    const Case cases[] = {
        {"sixteen parts", 15, 10, 200},
        {"seventeen parts", 16, 10, 413},
        {"a receipt named in 7,000 characters", 0, 7000, 200},
        {"a receipt named in 9,000 characters", 0, 9000, 413},
    };
    for (const Case& c : cases) {
        httplib::MultipartFormDataItems items = fillers(c.fillers);
        // The receipt goes last, so in the accepted case with fillers it is found behind 15 other
        // parts.
        items.push_back(receipt(c.nameLength));
        auto res = client().Post("/api/v1/expenses/exp-train/receipt", bearer(token_), items);
        ASSERT_TRUE(res) << c.what;
        EXPECT_EQ(res->status, c.status) << c.what << ": " << res->body;
        if (c.status == 200) {
            // The name must come back in full: a service that quietly cut long names to fit would
            // also answer 200.
            EXPECT_EQ(bodyOf(res)["expense"]["receipt"]["name"], std::string(c.nameLength, 'r') + ".png") << c.what;
        }
    }
}

// The unfinished cases contain no line break at all, so a service that looked for the end of the
// line before checking the length would keep waiting.
TEST_F(HostileClientTest, ARequestLineThatNeverEndsIsAnsweredAtItsLimit) {
    struct Case {
        const char* what;
        std::string request;
        int status;
    };
    // The 404 in the first case shows that a request line of 8 KB is read and routed like any
    // other; merely no such path exists.
    const Case cases[] = {
        {"8 KB, ended", "GET /" + std::string(8000, 'a') + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 404},
        {"64 KB, never ended", "GET /" + std::string(64 * 1024, 'a'), 431},
        {"64 KB of nothing like a request", std::string(64 * 1024, '\x01'), 431},
    };
    for (const Case& c : cases) {
        RawConnection connection(port_);
        ASSERT_TRUE(connection.connected());
        ASSERT_TRUE(connection.send(c.request)) << c.what;
        // The client sends nothing more and waits.
        EXPECT_EQ(connection.answerStatus(), c.status) << c.what;
        // After a 431 the service cannot tell where the next request would begin, so it has to
        // close the connection. The finished request has a clear end, and its connection is not
        // checked.
        if (c.status == 431) {
            EXPECT_TRUE(connection.closedWithin(std::chrono::seconds(10))) << c.what;
        }
    }
    EXPECT_EQ(get("/api/v1/bootstrap", token_)->status, 200);
}

// Checks both directions: the service adds threads when many connections wait at once, and gives
// them up again when they have nothing to do.
TEST_F(HostileClientTest, ThreadsStartedForABurstEndOnceIdle) {
    restart([](DevServerOptions& options) { options.idleThreadMs = 200; });
    token_ = signIn(kDemoEmail);
    // Taken after the restart and the sign-in, so it includes the test's own threads and those the
    // service runs at rest.
    const std::size_t before = statusNumber("Threads");
    const auto pacedUntil = [&](const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            (void)client().Get("/api/v1/auth-providers"); // paces the wait without sleeping
        }
        // The condition is tested once more after the loop, so it still counts if it comes true
        // during the last request before the deadline.
        return done();
    };
    {
        // Each holds a thread while it waits for the rest of its request.
        std::vector<std::unique_ptr<RawConnection>> burst;
        for (int i = 0; i < 200; ++i) {
            burst.push_back(std::make_unique<RawConnection>(port_));
            ASSERT_TRUE(burst.back()->send("G"));
        }
        // 150 is fewer than the 200 connections, which allows for threads that existed already and
        // took some of them. The connections close at the end of this block, which frees their
        // threads for the check that follows.
        ASSERT_TRUE(pacedUntil([&] { return statusNumber("Threads") >= before + 150; }))
            << statusNumber("Threads") << " threads, " << before << " before the burst";
    }
    // A few extra threads are tolerated, because the polling requests need serving as well.
    EXPECT_TRUE(pacedUntil([&] { return statusNumber("Threads") <= before + 4; }))
        << statusNumber("Threads") << " threads, " << before << " before the burst";
    EXPECT_EQ(get("/api/v1/bootstrap", token_)->status, 200);
}

// Checks the limit per peer address: one address opens more connections than the service may have
// threads, and clients from another address must still get through.
TEST_F(HostileClientTest, OnePeersThousandSlowConnectionsLeaveOthersServed) {
    // 1,025 threads at most; the flood trickles its heads well inside the read timeout.
    restart([](DevServerOptions& options) {
        options.maxStreams = 1;
        options.headerDeadlineMs = 30'000;
    });
    token_ = signIn(kDemoEmail);
    // More than the 1,025 threads the service may run, so without a limit per peer the flood could
    // occupy them all.
    constexpr int kFlood = 1200;
    std::vector<std::unique_ptr<RawConnection>> flood;
    for (int i = 0; i < kFlood; ++i) {
        flood.push_back(std::make_unique<RawConnection>(port_, "127.0.0.2"));
        ASSERT_TRUE(flood.back()->connected());
    }
    std::mutex stopping;
    std::condition_variable stopped;
    bool stop = false;
    std::thread trickler([&] {
        // There is no line break after the last header, so these requests stay incomplete however
        // long the thread runs.
        const std::string head = "GET /api/v1/bootstrap HTTP/1.1\r\nX-Slow: " + std::string(200, 'a');
        std::vector<bool> open(flood.size(), true);
        for (const char byte : head) {
            for (std::size_t i = 0; i < flood.size(); ++i) {
                // A connection the service has dropped is not tried again, while the others get
                // one more byte in each round.
                if (open[i]) open[i] = flood[i]->send(std::string(1, byte));
            }
            std::unique_lock lock(stopping);
            if (stopped.wait_for(lock, std::chrono::milliseconds(400), [&] { return stop; })) return;
        }
    });
    int answered = 0;
    for (int probe = 0; probe < 5; ++probe) {
        auto res = patientClient().Get("/api/v1/bootstrap", bearer(token_));
        answered += res && res->status == 200 ? 1 : 0;
    }
    // Counted while the trickler is running and the test still holds its sockets, so the number
    // reflects what the service lets one peer keep and not clients that have left.
    const std::size_t held = connectionsFrom("127.0.0.2");
    {
        const std::lock_guard lock(stopping);
        stop = true;
    }
    stopped.notify_all();
    trickler.join();
    EXPECT_EQ(answered, 5);
    // The restart above leaves this option alone, so a default-constructed set of options supplies
    // the limit to compare with.
    EXPECT_LE(held, DevServerOptions{}.maxConnectionsPerPeer);
}

} // namespace
} // namespace wrenfold::devserver::test
