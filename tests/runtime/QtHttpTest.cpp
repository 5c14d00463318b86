/*
 * Runs QtHttp against loopback servers and checks what its callbacks deliver. A Recorder supplies
 * the handlers for one exchange and stores the head, body, end or failure, while the test pumps
 * the Qt event loop until the recorder is over. The cpp-httplib handlers run on the server's
 * threads, and gates hold them back so that the test decides when the next bytes are written. A
 * test must keep the HttpCall it gets from send(), because dropping it cancels the exchange. The
 * TLS server differs: it lives on the test's own thread and is driven by the same event loop.
 */
#include "runtime/QtHttp.h"
#include "tests/runtime/LoopbackServer.h"
#include "tests/support/EventLoopWait.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace wrenfold {
namespace {

using namespace std::chrono_literals;

// What one exchange delivered, in order.
struct Recorder {
    // One entry per callback, such as "head 200", "data first", "end". Comparing the whole list
    // shows both the order and that nothing came afterwards.
    std::vector<std::string> events;
    std::string body;
    std::optional<HttpResponseHead> head;
    std::optional<HttpFailure> failure;
    bool ended = false;

    // An exchange finishes in one of two ways, an end or a failure, so waiting on this also
    // returns early when a test's expected answer goes wrong.
    [[nodiscard]] bool over() const { return ended || failure.has_value(); }

    // The handlers capture this, so the recorder must stay in place and outlive the call. The
    // tests declare it before the call, which is therefore destroyed first.
    HttpHandlers handlers() {
        return {[this](const HttpResponseHead& h) {
                    head = h;
                    events.push_back("head " + std::to_string(h.status));
                },
                [this](std::string_view piece) {
                    body.append(piece);
                    events.push_back("data " + std::string(piece));
                },
                [this] {
                    ended = true;
                    events.emplace_back("end");
                },
                [this](const HttpFailure& f) {
                    failure = f;
                    events.emplace_back("failure");
                }};
    }
};

class QtHttpTest : public ::testing::Test {
protected:
    void TearDown() override {
        // The gate opens before the server stops: stop() joins the server's thread, and a handler
        // still waiting on the gate would hold that up until its own ten-second limit.
        release.open();
        server.stop();
    }
    // Sends a request without a body. The caller must hold on to the result for as long as it
    // wants callbacks.
    std::unique_ptr<HttpCall> get(Recorder& recorder, const std::string& path, HttpHeaders headers = {}) {
        return http.send({"GET", server.url(path), std::move(headers), std::nullopt}, recorder.handlers());
    }

    // Answers that stay silent until the test ends: before the head, and after a first piece.
    void addSilentRoutes() {
        // The server writes the status line only after the handler returns, so waiting inside the
        // handler keeps even the head back.
        server.routes().Get("/silent-head", [this](const httplib::Request&, httplib::Response& res) {
            release.wait();
            res.set_content("late", "text/plain");
        });
        // The provider runs after the head has gone out, so the client sees a 200 and one piece
        // before the silence. Returning false drops the connection without the final chunk.
        server.routes().Get("/silent-body", [this](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("text/event-stream", [this](std::size_t, httplib::DataSink& sink) {
                sink.write(":\n\n", 3);
                release.wait();
                return false;
            });
        });
    }

    test::Gate release; // lets waiting server handlers go at the end; outlives the server
    test::LoopbackServer server;
    QtHttp http;
};

TEST_F(QtHttpTest, SendsTheRequestAndReportsStatusHeadersAndBody) {
    std::string method;
    std::string body;
    std::string contentType;
    std::string auth;
    // Runs on a server thread and writes the test's locals. They are read only once the exchange
    // is over, when the handler has finished with them.
    server.routes().Post("/api/v1/commands", [&](const httplib::Request& req, httplib::Response& res) {
        method = req.method;
        body = req.body;
        contentType = req.get_header_value("Content-Type");
        auth = req.get_header_value("Authorization");
        res.set_header("Server-Time", "1767225600000");
        res.set_content(R"({"ok":true})", "application/json");
    });
    server.start();
    Recorder r;
    auto call = http.send({"POST",
                           server.url("/api/v1/commands"),
                           {{"content-type", "application/json"}, {"authorization", "Bearer t"}},
                           R"({"a":1})"},
                          r.handlers());
    ASSERT_TRUE(test::processEventsUntil([&] { return r.over(); }));
    EXPECT_TRUE(r.ended);
    EXPECT_EQ(method, "POST");
    EXPECT_EQ(body, R"({"a":1})");
    EXPECT_EQ(contentType, "application/json");
    EXPECT_EQ(auth, "Bearer t");
    ASSERT_TRUE(r.head.has_value());
    EXPECT_EQ(r.head->status, 200);
    EXPECT_EQ(r.head->header("server-time"), "1767225600000");
    // Names must arrive in lower case whatever the server wrote, here "Server-Time" for one.
    for (const auto& [name, value] : r.head->headers)
        EXPECT_EQ(name, QByteArray::fromStdString(name).toLower().toStdString());
    EXPECT_EQ(r.body, R"({"ok":true})");
    EXPECT_EQ(r.events.front(), "head 200");
}

TEST_F(QtHttpTest, FormBodiesGoOutAsMultipartWithTheirOwnType) {
    std::string contentType;
    std::vector<httplib::MultipartFormData> parts;
    std::string rawBody;
    server.routes().Post("/upload", [&](const httplib::Request& req, httplib::Response& res) {
        contentType = req.get_header_value("Content-Type");
        for (const auto& [name, part] : req.files) parts.push_back(part);
        res.set_content("{}", "application/json");
    });
    server.start();
    // The length is given because the bytes include a zero that would end a C string. The line
    // break followed by two dashes looks like the start of a multipart boundary, so a careless
    // split would cut the content.
    const std::string binary("\x89PNG\r\n\x00\r\n--x", 12);
    // No content type is set here, so the one the server sees must come from the form, along with
    // its boundary.
    HttpRequest request{"POST", server.url("/upload"), {{"authorization", "Bearer t"}}, std::nullopt};
    // Each part is a name, a content, a file name and a type. Quotes and line breaks in a content
    // must pass unchanged, whereas a quote in a name or file name has to become %22, since those
    // stand between quotes in the part's header.
    request.form = HttpForm{{"notes", "Taxi, \"late\"\r\nfare", {}, {}},
                            {"receipt", binary, "cab \"1\".png", "image/png"},
                            {"evil\"name", "v", {}, {}}};
    Recorder r;
    auto call = http.send(std::move(request), r.handlers());
    ASSERT_TRUE(test::processEventsUntil([&] { return r.over(); }));
    ASSERT_TRUE(r.ended);
    // rfind() from position 0 tests for a prefix; the boundary after it is not fixed.
    EXPECT_EQ(contentType.rfind("multipart/form-data; boundary=", 0), 0u) << contentType;
    ASSERT_EQ(parts.size(), 3u);
    // Looking parts up by name keeps the checks free of the order in which the server lists them.
    std::map<std::string, httplib::MultipartFormData> byName;
    for (const auto& part : parts) byName[part.name] = part;
    EXPECT_EQ(byName["notes"].content, "Taxi, \"late\"\r\nfare");
    EXPECT_EQ(byName["notes"].filename, "");
    EXPECT_EQ(byName["receipt"].content, binary);
    EXPECT_EQ(byName["receipt"].filename, "cab %221%22.png");
    EXPECT_EQ(byName["receipt"].content_type, "image/png");
    EXPECT_EQ(byName.count("evil%22name"), 1u) << "a quote in a name cannot end it";
}

TEST_F(QtHttpTest, ErrorStatusesAreAnswersWithTheirBodies) {
    struct Case {
        int status;
        const char* body;
        const char* extraHeader;
    };
    // The 401 carries a challenge header, which Qt's own network classes may react to; it must
    // still come through as a plain answer. The 404 covers an end with no body at all.
    const Case cases[] = {{422, R"({"detail":"Notes too long"})", nullptr},
                          {401, R"({"detail":"Session expired"})", "WWW-Authenticate"},
                          {404, "", nullptr},
                          {502, "<html>bad gateway</html>", nullptr}};
    // The captured digits choose the case. Server threads read the table without a lock, which
    // works because it is const.
    server.routes().Get(R"(/status/(\d+))", [&](const httplib::Request& req, httplib::Response& res) {
        for (const auto& c : cases) {
            if (std::to_string(c.status) != req.matches[1].str()) continue;
            res.status = c.status;
            if (c.extraHeader) res.set_header(c.extraHeader, "Bearer");
            res.set_content(c.body, "application/json");
        }
    });
    server.start();
    for (const auto& c : cases) {
        Recorder r;
        auto call = get(r, "/status/" + std::to_string(c.status));
        ASSERT_TRUE(test::processEventsUntil([&] { return r.over(); })) << c.status;
        // An error status counts as an end, not a failure: a failure means that the exchange
        // itself broke.
        EXPECT_TRUE(r.ended) << c.status << " " << (r.failure ? r.failure->message : "");
        ASSERT_TRUE(r.head.has_value());
        EXPECT_EQ(r.head->status, c.status);
        EXPECT_EQ(r.body, c.body);
    }
}

TEST_F(QtHttpTest, StreamedBodyArrivesPieceByPiece) {
    test::Gate firstSeen;
    server.routes().Get("/api/v1/stream", [&](const httplib::Request&, httplib::Response& res) {
        // The second piece waits for the test to have seen the first. A client that held the body
        // back until its end would never open the gate, and the provider would give up.
        res.set_chunked_content_provider("text/event-stream", [&](std::size_t, httplib::DataSink& sink) {
            sink.write("data: 1\n\n", 9);
            if (!firstSeen.wait()) return false; // the client never saw it: give up
            sink.write("data: 2\n\n", 9);
            sink.done();
            return true;
        });
    });
    server.start();
    Recorder r;
    auto call = get(r, "/api/v1/stream");
    // Also stops when the exchange is over, so a failure shows at once in the next check and not
    // as a timeout.
    ASSERT_TRUE(test::processEventsUntil([&] { return r.body.find("data: 1\n\n") != std::string::npos || r.over(); }));
    EXPECT_EQ(r.body, "data: 1\n\n") << "the first piece came alone, before the second was written";
    firstSeen.open();
    ASSERT_TRUE(test::processEventsUntil([&] { return r.over(); }));
    EXPECT_TRUE(r.ended);
    EXPECT_EQ(r.body, "data: 1\n\ndata: 2\n\n");
}

// Covers two ways to cancel at two moments: destroying the call inside its data callback, and
// calling cancel() from outside before a head has come.
TEST_F(QtHttpTest, CancelStopsEveryCallbackEvenFromInsideOne) {
    test::Gate cancelled;
    server.routes().Get("/slow", [&](const httplib::Request&, httplib::Response& res) {
        // Not text/plain: the server would gzip it and hold the piece back.
        res.set_chunked_content_provider("application/octet-stream", [&](std::size_t, httplib::DataSink& sink) {
            sink.write("first", 5);
            cancelled.wait();
            sink.write("second", 6); // may fail: the client has gone
            sink.done();
            return true;
        });
    });
    server.routes().Get("/hang", [&](const httplib::Request&, httplib::Response& res) {
        release.wait();
        res.set_content("late", "text/plain");
    });
    server.routes().Get("/ping",
                        [](const httplib::Request&, httplib::Response& res) { res.set_content("pong", "text/plain"); });
    server.start();

    Recorder dropped;
    std::unique_ptr<HttpCall> droppedCall;
    auto handlers = dropped.handlers();
    // Wraps the recorder's own handler, kept as a copy in record. The call is captured by
    // reference because it is assigned only when send() returns, after this lambda was made.
    handlers.onData = [&, record = handlers.onData](std::string_view piece) {
        record(piece);
        droppedCall.reset(); // the call goes away from inside its own callback
    };
    droppedCall = http.send({"GET", server.url("/slow"), {}, std::nullopt}, handlers);
    Recorder early;
    auto earlyCall = get(early, "/hang");
    // The first call has now dropped itself, while the other still waits for a head that the
    // server is holding back.
    ASSERT_TRUE(test::processEventsUntil([&] { return !dropped.body.empty(); }));
    earlyCall->cancel();
    // Both handlers may now go on and write what the cancelled calls must not report.
    cancelled.open();
    release.open();

    // Once a later exchange is over, anything the cancelled ones could deliver has been.
    Recorder later;
    auto laterCall = get(later, "/ping");
    ASSERT_TRUE(test::processEventsUntil([&] { return later.over(); }));
    EXPECT_EQ(later.body, "pong");
    // No "data second", no "end" and no "failure": a cancelled call goes silent and does not
    // report its own cancelling.
    EXPECT_EQ(dropped.events, (std::vector<std::string>{"head 200", "data first"}));
    EXPECT_TRUE(early.events.empty());
}

TEST_F(QtHttpTest, NeverSendsOrStoresCookies) {
    std::vector<std::string> cookiesSeen;
    server.routes().Get("/login", [&](const httplib::Request& req, httplib::Response& res) {
        // A missing header reads as an empty string, so each round adds an entry whether or not a
        // cookie came.
        cookiesSeen.push_back(req.get_header_value("Cookie"));
        res.set_header("Set-Cookie", "session=abc; Path=/; Max-Age=3600");
        res.set_content("{}", "application/json");
    });
    server.start();
    // A client that stored the cookie would send it from the second round on, as its path and age
    // of an hour both still fit.
    for (int i = 0; i < 3; ++i) {
        Recorder r;
        auto call = get(r, "/login");
        ASSERT_TRUE(test::processEventsUntil([&] { return r.over(); }));
        ASSERT_TRUE(r.ended);
        EXPECT_EQ(r.head->header("set-cookie"), "session=abc; Path=/; Max-Age=3600")
            << "the answer itself is untouched";
    }
    EXPECT_EQ(cookiesSeen, (std::vector<std::string>{"", "", ""}));
}

TEST_F(QtHttpTest, NeverAnswersFromACache) {
    std::vector<std::string> conditionals;
    server.routes().Get("/cached", [&](const httplib::Request& req, httplib::Response& res) {
        // Joins both headers that a client uses to ask whether its stored copy is still good, so
        // either one would make the entry nonempty.
        conditionals.push_back(req.get_header_value("If-None-Match") + req.get_header_value("If-Modified-Since"));
        // The answer invites caching as strongly as it can: fresh for an hour, with a tag and a
        // date to check against later.
        res.set_header("Cache-Control", "public, max-age=3600");
        res.set_header("ETag", "\"v1\"");
        res.set_header("Last-Modified", "Thu, 01 Jan 2026 00:00:00 GMT");
        // The count is taken after the push above, so the bodies differ: "body 1", then "body 2".
        // A cached answer would repeat the first, and the handler would not run.
        res.set_content("body " + std::to_string(conditionals.size()), "text/plain");
    });
    server.start();
    std::vector<std::string> bodies;
    for (int i = 0; i < 2; ++i) {
        Recorder r;
        auto call = get(r, "/cached");
        ASSERT_TRUE(test::processEventsUntil([&] { return r.over(); }));
        bodies.push_back(r.body);
    }
    EXPECT_EQ(bodies, (std::vector<std::string>{"body 1", "body 2"}));
    EXPECT_EQ(conditionals, (std::vector<std::string>{"", ""}));
}

TEST_F(QtHttpTest, NoServerIsANetworkFailure) {
    // A port the system handed out and that nobody listens on any more.
    int closedPort = 0;
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        ASSERT_GE(fd, 0);
        // Zeroing leaves the port at 0, which asks the system to pick a free one.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), length), 0);
        // bind() does not write the chosen port back into the address, so it has to be asked for.
        // It comes in network byte order, hence ntohs() below.
        ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length), 0);
        closedPort = ntohs(address.sin_port);
        ::close(fd);
    }
    Recorder r;
    auto call =
        http.send({"GET", "http://127.0.0.1:" + std::to_string(closedPort) + "/x", {}, std::nullopt}, r.handlers());
    ASSERT_TRUE(test::processEventsUntil([&] { return r.over(); }));
    ASSERT_TRUE(r.failure.has_value());
    EXPECT_EQ(r.failure->kind, HttpFailure::Kind::Network);
    // The wording depends on the system, so the test asks only that there is some.
    EXPECT_FALSE(r.failure->message.empty());
    EXPECT_FALSE(r.head.has_value());
}

TEST_F(QtHttpTest, TruncatedBodyIsABodyReadFailure) {
    server.routes().Get("/short", [](const httplib::Request&, httplib::Response& res) {
        // The head promises 100 bytes. The first call, at offset 0, writes 10; the second sees
        // offset 10 and returns false, which closes the connection with 90 bytes still owed.
        res.set_content_provider(100, "text/plain", [](std::size_t offset, std::size_t, httplib::DataSink& sink) {
            if (offset > 0) return false; // promised 100 bytes, sends 10 and hangs up
            sink.write("0123456789", 10);
            return true;
        });
    });
    server.start();
    Recorder r;
    auto call = get(r, "/short");
    ASSERT_TRUE(test::processEventsUntil([&] { return r.over(); }));
    ASSERT_TRUE(r.failure.has_value()) << r.body;
    // The kind tells on which side of the head the exchange broke: the status was already
    // delivered here, so it is BodyRead and not Network.
    EXPECT_EQ(r.failure->kind, HttpFailure::Kind::BodyRead);
    EXPECT_EQ(r.head->status, 200);
}

TEST_F(QtHttpTest, SilenceBecomesAFailureButKeepAlivesKeepAStreamOpen) {
    // A client of its own with a limit of 300 ms on silence, short enough to run out within the
    // test.
    QtHttp watched(300ms);
    test::Turnstile keepAlives;
    constexpr int kKeepAlives = 8;
    addSilentRoutes();
    server.routes().Get("/keep-alive", [&](const httplib::Request&, httplib::Response& res) {
        // After writing piece i the server waits until the timer has allowed i. Eight pieces at
        // 100 ms each keep the stream open for about 800 ms, with each gap well under the limit.
        res.set_chunked_content_provider("text/event-stream", [&](std::size_t, httplib::DataSink& sink) {
            for (int i = 1; i <= kKeepAlives; ++i) {
                sink.write(":\n\n", 3);
                if (!keepAlives.waitFor(i)) return false;
            }
            sink.done();
            return true;
        });
    });
    server.start();

    Recorder head;
    Recorder body;
    Recorder healthy;
    auto headCall = watched.send({"GET", server.url("/silent-head"), {}, std::nullopt}, head.handlers());
    auto bodyCall = watched.send({"GET", server.url("/silent-body"), {}, std::nullopt}, body.handlers());
    // The healthy stream is paced by a timer at a third of the limit, so it lasts well past it.
    int allowed = 0;
    QTimer pace;
    // Fires on this thread while the wait below pumps the event loop, and wakes the server thread
    // through the turnstile.
    QObject::connect(&pace, &QTimer::timeout, [&] { keepAlives.allow(++allowed); });
    pace.start(100);
    auto healthyCall = watched.send({"GET", server.url("/keep-alive"), {}, std::nullopt}, healthy.handlers());

    ASSERT_TRUE(test::processEventsUntil([&] { return head.over() && body.over() && healthy.over(); }));
    pace.stop();
    ASSERT_TRUE(head.failure.has_value());
    // Both silent exchanges give the same message, but the kind differs: this one had no head yet,
    // the other had received its head and a piece.
    EXPECT_EQ(head.failure->kind, HttpFailure::Kind::Network);
    EXPECT_EQ(head.failure->message, "Connection timed out");
    ASSERT_TRUE(body.failure.has_value());
    EXPECT_EQ(body.failure->kind, HttpFailure::Kind::BodyRead);
    EXPECT_EQ(body.failure->message, "Connection timed out");
    EXPECT_TRUE(healthy.ended) << (healthy.failure ? healthy.failure->message : "");
    // Seven ticks or more mean about 700 ms, over twice the limit, so the limit measures the
    // silence between pieces and not the whole exchange.
    EXPECT_GE(allowed, kKeepAlives - 1);
}

// Change streams are read from a socket of their own on the calling thread.
const HttpHeaders kEventStream{{"accept", "text/event-stream"}};

// Whether a thread of this process has this name.
bool threadNamed(const std::string& name) {
    // Linux lists each thread of the process here, with its name in a file called comm. The kernel
    // cuts names to 15 characters, so a caller must pass the shortened form, such as
    // "QNetworkAccessM".
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string line;
        // A thread may end during the walk; its file then cannot be read and the entry is passed
        // over.
        if (std::getline(comm, line) && line == name) return true;
    }
    return false;
}

TEST_F(QtHttpTest, EventStreamsArriveOnThisThreadPieceByPiece) {
    test::Gate firstSeen;
    std::string auth;
    std::string cookie;
    server.routes().Get("/api/v1/stream", [&](const httplib::Request& req, httplib::Response& res) {
        auth = req.get_header_value("Authorization");
        cookie = req.get_header_value("Cookie");
        res.set_header("Server-Time", "1767225600000");
        res.set_chunked_content_provider("text/event-stream", [&](std::size_t, httplib::DataSink& sink) {
            sink.write("data: 1\n\n", 9);
            if (!firstSeen.wait()) return false;
            sink.write("data: 2\n\n", 9);
            sink.done();
            return true;
        });
    });
    server.start();
    Recorder r;
    // "Accept" is capitalised here but lower case in the other stream tests: the choice of the
    // stream's own path must not depend on the spelling of the name.
    auto call = http.send({"GET",
                           server.url("/api/v1/stream?clientId=c%201"),
                           {{"Accept", "text/event-stream"}, {"authorization", "Bearer t"}},
                           std::nullopt},
                          r.handlers());
    ASSERT_TRUE(test::processEventsUntil([&] { return !r.body.empty() || r.over(); }));
    EXPECT_EQ(r.body, "data: 1\n\n") << "the first piece came alone, before the second was written";
    // Checked while the gate still holds the stream open, when a network thread serving it would
    // have to exist.
    EXPECT_FALSE(threadNamed("QNetworkAccessM")) << "no network thread woke for it";
    firstSeen.open();
    ASSERT_TRUE(test::processEventsUntil([&] { return r.over(); }));
    EXPECT_TRUE(r.ended);
    EXPECT_EQ(r.body, "data: 1\n\ndata: 2\n\n");
    EXPECT_EQ(r.head->status, 200);
    EXPECT_EQ(r.head->header("content-type"), "text/event-stream");
    EXPECT_EQ(r.head->header("server-time"), "1767225600000");
    EXPECT_EQ(auth, "Bearer t");
    EXPECT_EQ(cookie, "");
}

TEST_F(QtHttpTest, EventStreamsFailAsOtherRequestsDo) {
    QtHttp watched(300ms);
    server.routes().Get("/refused", [](const httplib::Request&, httplib::Response& res) {
        res.status = 503;
        res.set_content("busy", "text/plain");
    });
    server.routes().Get("/cut", [](const httplib::Request&, httplib::Response& res) {
        // The offset counts the body bytes written so far, so the first call sends one piece and
        // the second ends the connection without a final chunk.
        res.set_chunked_content_provider("text/event-stream", [](std::size_t offset, httplib::DataSink& sink) {
            if (offset > 0) return false; // hangs up inside the stream
            sink.write("data: 1\n\n", 9);
            return true;
        });
    });
    addSilentRoutes();
    server.start();
    struct Case {
        std::string url;
        int status;
        std::string body;
        // Empty when the exchange must end normally, as it does for the 503, which is an answer
        // with a body like any other.
        std::optional<HttpFailure::Kind> failure;
        std::string message; // empty: any
    };
    // A status of 0 stands for no head. The silent routes reach the client's 300 ms limit long
    // before the gate's ten seconds; their handlers stay blocked until TearDown opens it.
    const std::vector<Case> cases = {
        {server.url("/refused"), 503, "busy", std::nullopt, ""},
        {server.url("/cut"), 200, "data: 1\n\n", HttpFailure::Kind::BodyRead, ""},
        {server.url("/silent-head"), 0, "", HttpFailure::Kind::Network, "Connection timed out"},
        {server.url("/silent-body"), 200, ":\n\n", HttpFailure::Kind::BodyRead, "Connection timed out"},
        {"http://127.0.0.1:1/", 0, "", HttpFailure::Kind::Network, ""},
        {"http://127.0.0.1:1/\r\nX-Injected: 1", 0, "", HttpFailure::Kind::Network, ""},
    };
    for (const auto& c : cases) {
        Recorder r;
        auto call = watched.send({"GET", c.url, kEventStream, std::nullopt}, r.handlers());
        ASSERT_TRUE(test::processEventsUntil([&] { return r.over(); })) << c.url;
        EXPECT_EQ(r.head ? r.head->status : 0, c.status) << c.url;
        EXPECT_EQ(r.body, c.body) << c.url;
        EXPECT_EQ(r.ended, !c.failure) << c.url;
        if (!c.failure) continue;
        ASSERT_TRUE(r.failure) << c.url;
        EXPECT_EQ(r.failure->kind, *c.failure) << c.url;
        // Only the timeouts have a fixed wording; the other failures just need some text to show.
        EXPECT_FALSE(r.failure->message.empty()) << c.url;
        if (!c.message.empty()) {
            EXPECT_EQ(r.failure->message, c.message) << c.url;
        }
    }
}

TEST_F(QtHttpTest, AHeaderThatWouldEndItsLineIsNeverSent) {
    // Atomic because server threads raise it while the test's thread reads it.
    std::atomic<int> requests = 0;
    server.routes().Get("/api/v1/stream", [&](const httplib::Request&, httplib::Response& res) {
        ++requests;
        res.set_content("", "text/event-stream");
    });
    server.start();
    Recorder r;
    // Written out as it stands, this value would end the authorization line and add a header
    // called X-Admin to the request.
    auto call = http.send({"GET",
                           server.url("/api/v1/stream"),
                           {{"accept", "text/event-stream"}, {"authorization", "Bearer t\r\nX-Admin: yes"}},
                           std::nullopt},
                          r.handlers());
    ASSERT_TRUE(test::processEventsUntil([&] { return r.over(); }));
    ASSERT_TRUE(r.failure);
    EXPECT_EQ(r.failure->kind, HttpFailure::Kind::Network);
    EXPECT_FALSE(r.head);
    // Once a proper request is answered, the refused one would have arrived before it.
    Recorder proper;
    auto properCall = get(proper, "/api/v1/stream", kEventStream);
    ASSERT_TRUE(test::processEventsUntil([&] { return proper.over(); }));
    EXPECT_TRUE(proper.ended);
    // Exactly one request came in, the proper one; the refused one must fail before it reaches the
    // server.
    EXPECT_EQ(requests, 1);
}

TEST_F(QtHttpTest, AnEventStreamCancelledFromItsOwnCallbackSaysNoMore) {
    server.routes().Get("/api/v1/stream", [&](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("text/event-stream", [&](std::size_t, httplib::DataSink& sink) {
            sink.write("data: 1\n\n", 9);
            release.wait();
            return false;
        });
    });
    server.start();
    Recorder r;
    std::unique_ptr<HttpCall> call;
    auto handlers = r.handlers();
    // Resetting here destroys the call while its own code is still running further up the stack,
    // so that code must not touch the call after the handler returns.
    handlers.onData = [&, record = handlers.onData](std::string_view piece) {
        record(piece);
        call.reset();
    };
    call = http.send({"GET", server.url("/api/v1/stream"), kEventStream, std::nullopt}, handlers);
    ASSERT_TRUE(test::processEventsUntil([&] { return !r.body.empty(); }));
    release.open();
    // TearDown stops the server again, which does no harm: by then there is no thread left to
    // join.
    server.stop(); // closes the connection: a live call would hear of it
    QCoreApplication::processEvents();
    // processEvents() leaves deferred deletions in the queue, so they are sent by hand. Objects
    // handed to deleteLater() go away here, and anything they still report would land in the
    // recorder before the check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(r.events, (std::vector<std::string>{"head 200", "data data: 1\n\n"}));
}

// A TLS server on loopback with a certificate made for the test, answering one short stream.
class TlsStreamServer {
public:
    // Needs the openssl program on the path. Each failure returns early, before listen(), so
    // listening() tells the caller whether the whole setup worked.
    explicit TlsStreamServer(const QString& folder) {
        certificate_ = folder + QStringLiteral("/cert.pem");
        const QString key = folder + QStringLiteral("/key.pem");
        QProcess openssl;
        // Makes a self-signed certificate and a key without a passphrase, valid for two days. The
        // address is listed as an alternative name because the client compares the certificate
        // with the host in the URL, which is an IP address.
        openssl.start(QStringLiteral("openssl"),
                      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                       QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:P-256"), QStringLiteral("-nodes"),
                       QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                       QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                       QStringLiteral("subjectAltName=IP:127.0.0.1"), QStringLiteral("-keyout"), key,
                       QStringLiteral("-out"), certificate_});
        // waitForFinished() also returns false when the program could not be started, so a missing
        // openssl ends up here too.
        if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0) return;
        QFile certFile(certificate_);
        QFile keyFile(key);
        if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly)) return;
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setLocalCertificate(QSslCertificate(certFile.readAll()));
        config.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Ec));
        // The server asks the client for no certificate; only the client checks its peer.
        config.setPeerVerifyMode(QSslSocket::VerifyNone);
        server_.setSslConfiguration(config);
        QObject::connect(&server_, &QTcpServer::pendingConnectionAvailable, &server_, [this] {
            QTcpSocket* socket = server_.nextPendingConnection();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                // A request may arrive in several reads, so they are joined until the blank line
                // that ends the head. The buffer is not cleared between connections and thus shows
                // everything clients have sent, after decryption.
                received_ += socket->readAll();
                if (!received_.contains("\r\n\r\n")) return;
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nTransfer-Encoding: chunked\r\n\r\n"
                              "9\r\ndata: 1\n\n\r\n0\r\n\r\n");
                // Closes only after the pending answer has been written out.
                socket->disconnectFromHost();
            });
        });
        server_.listen(QHostAddress::LocalHost, 0);
    }
    [[nodiscard]] bool listening() const { return server_.isListening(); }
    [[nodiscard]] std::string url() const {
        return "https://127.0.0.1:" + std::to_string(server_.serverPort()) + "/api/v1/stream";
    }
    [[nodiscard]] const QString& certificate() const { return certificate_; }
    [[nodiscard]] const QByteArray& received() const { return received_; }

private:
    QSslServer server_;
    QString certificate_;
    QByteArray received_;
};

TEST_F(QtHttpTest, EventStreamsOverTlsTalkOnlyToACertifiedServer) {
    if (!QSslSocket::supportsSsl()) GTEST_SKIP() << "no TLS backend";
    QTemporaryDir folder;
    TlsStreamServer tls(folder.path());
    ASSERT_TRUE(tls.listening());
    const HttpHeaders headers{{"accept", "text/event-stream"}, {"authorization", "Bearer secret"}};

    Recorder untrusted;
    auto first = http.send({"GET", tls.url(), headers, std::nullopt}, untrusted.handlers());
    ASSERT_TRUE(test::processEventsUntil([&] { return untrusted.over(); }));
    ASSERT_TRUE(untrusted.failure);
    EXPECT_EQ(untrusted.failure->kind, HttpFailure::Kind::Network);
    EXPECT_FALSE(untrusted.head);
    // The buffer holds decrypted text, so the token would be readable here if the request had been
    // sent before the certificate was checked.
    EXPECT_FALSE(tls.received().contains("secret")) << "the token never went to an unverified server";

    // The default configuration belongs to the whole process, so it is saved here and put back
    // after the exchange.
    const QSslConfiguration before = QSslConfiguration::defaultConfiguration();
    QSslConfiguration trusting = before;
    // A self-signed certificate is its own issuer, so adding it to the authorities is enough to
    // make it verify.
    trusting.addCaCertificates(tls.certificate());
    QSslConfiguration::setDefaultConfiguration(trusting);
    Recorder trusted;
    // Uses the same client as before, so the default configuration must be picked up per exchange
    // and not once when the client is built.
    auto second = http.send({"GET", tls.url(), headers, std::nullopt}, trusted.handlers());
    const bool over = test::processEventsUntil([&] { return trusted.over(); });
    // Restored before the assertion, because a failing ASSERT_TRUE leaves the function and later
    // tests would go on trusting the extra certificate.
    QSslConfiguration::setDefaultConfiguration(before);
    ASSERT_TRUE(over);
    EXPECT_TRUE(trusted.ended) << (trusted.failure ? trusted.failure->message : "");
    EXPECT_EQ(trusted.body, "data: 1\n\n");
    // Matching from the very first byte also shows that the refused connection left nothing in the
    // buffer.
    EXPECT_TRUE(tls.received().startsWith("GET /api/v1/stream HTTP/1.1\r\n"));
}

} // namespace
} // namespace wrenfold
