#include "devserver/DevServer.h"

#include "devserver/Accounts.h"
#include "devserver/ConnectionPool.h"
#include "devserver/DemoSeed.h"
#include "devserver/FaultInjector.h"
#include "devserver/HeaderDeadline.h"
#include "devserver/HeaderLimits.h"
#include "devserver/HttpAnswers.h"
#include "devserver/PeerConnections.h"
#include "devserver/Router.h"
#include "devserver/Routes.h"
#include "devserver/Schema.h"
#include "devserver/ServerContext.h"
#include "devserver/Sqlite.h"
#include "devserver/StreamHub.h"

#include <httplib.h>
#include <sys/socket.h>

#include <algorithm>
#include <memory>

#include <utility>

namespace wrenfold::devserver {

namespace {

// Receipts of up to 25 MB travel in multipart bodies; JSON bodies have their own smaller limit.
constexpr std::size_t kMaxBody = std::size_t{30} * 1024 * 1024;
// The expense form has eight fields; the headers of a part name it, its file and its type.
constexpr std::size_t kMaxFormParts = 16;
constexpr std::size_t kMaxFormPartHeaderBytes = std::size_t{8} * 1024;
// httplib answers with brotli at its highest quality whenever a client offers it, a second of
// work for a 10,000-entry range, so the stand-in takes only gzip from what a client offers. The
// request is the server's own object, only handed to the handler as const.
void offerGzipOnly(const httplib::Request& req) {
    auto& headers = const_cast<httplib::Headers&>(req.headers); // NOLINT(cppcoreguidelines-pro-type-const-cast)
    const auto [first, last] = headers.equal_range("Accept-Encoding");
    for (auto it = first; it != last; ++it) {
        if (it->second.find("br") == std::string::npos) continue;
        it->second = it->second.find("gzip") != std::string::npos ? "gzip" : "identity";
    }
}

// Carries a delay fault from before routing to after it; never sent.
constexpr const char* kDelayMarker = "x-dev-delay-ms";
// Connections beyond the idle threads get a thread of their own up to the stream limit plus this
// many: an open change stream holds one for as long as it lasts, and the rest serve requests.
constexpr std::size_t kThreadsBesideStreams = 1024;
// A client that sends nothing for this long in the middle of a request is cut off.
constexpr std::chrono::milliseconds kReadTimeout{1000};
// Room for a burst of simultaneous connects, which the library's default of 5 would make wait
// for a SYN retransmission (a second).
constexpr int kListenBacklog = 256;

// Set by the pre-routing handler for a request to be answered by nobody; the whole request runs
// on one thread, from pre-routing to the post-routing handler that cuts the connection.
thread_local bool tDropAfterProcessing = false;
// The same for a request whose answer breaks off after its head.
thread_local bool tCutBody = false;

std::string statusTitle(int status) {
    switch (status) {
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 409:
        return "Conflict";
    case 413:
        return "Payload Too Large";
    case 414:
        return "URI Too Long";
    case 415:
        return "Unsupported Media Type";
    case 422:
        return "Unprocessable Content";
    case 423:
        return "Locked";
    case 429:
        return "Too Many Requests";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    case 504:
        return "Gateway Timeout";
    default:
        return status >= 500 ? "Server Error" : "Request Refused";
    }
}

} // namespace

DevServer::DevServer(DevServerOptions options)
    : options_(std::move(options)),
      hub_(std::make_unique<StreamHub>(options_.maxStreams, options_.maxStreamsPerUser)),
      faults_(std::make_unique<FaultInjector>()) {}

DevServer::~DevServer() { stop(); }

StartResult DevServer::start() {
    try {
        db_ = std::make_unique<Database>(options_.dataFile);
        createSchema(*db_);
        if (options_.seed == "demo") {
            seedDemo(*db_, nowMs());
        }
    } catch (const std::exception& e) {
        return {false, 0, e.what()};
    }
    const bool tls = !options_.tlsCert.empty();
    if (tls) {
        server_ = std::make_unique<httplib::SSLServer>(options_.tlsCert.c_str(), options_.tlsKey.c_str());
    } else {
        server_ = std::make_unique<httplib::Server>();
    }
    if (!server_->is_valid()) {
        return {false, 0, "cannot load the TLS certificate or key"};
    }
    ctx_ = std::make_unique<ServerContext>(ServerContext{*db_, *hub_, *faults_, options_, stopping_, port_, tls});
    configure();
    const int port = options_.port == 0 ? server_->bind_to_any_port("127.0.0.1")
                                        : (server_->bind_to_port("127.0.0.1", options_.port) ? options_.port : -1);
    if (port <= 0) {
        return {false, 0, "cannot listen on 127.0.0.1:" + std::to_string(options_.port)};
    }
    // Listening again on a listening socket only changes its backlog.
    if (listenSocket_ >= 0) {
        ::listen(listenSocket_, kListenBacklog);
    }
    port_ = port;
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // stop() only reaches a server that is already running, so wait for it to be.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!server_->is_running() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return {true, port, {}};
}

bool DevServer::waitUnlessStopping(int milliseconds) {
    std::unique_lock lock(stopMutex_);
    return !stopped_.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return stopping_.load(); });
}

void DevServer::configure() {
    httplib::Server& s = *server_;
    const std::size_t ready = options_.threads;
    const std::size_t most = std::max(ready, options_.maxStreams + kThreadsBesideStreams);
    const std::chrono::milliseconds idle(options_.idleThreadMs);
    s.new_task_queue = [ready, most, idle] { return new ConnectionPool(ready, most, idle); };
    s.set_payload_max_length(kMaxBody);
    s.set_keep_alive_max_count(100);
    s.set_read_timeout(kReadTimeout);
    setHeaderDeadline(std::chrono::milliseconds(options_.headerDeadlineMs));
    setConnectionsPerPeer(options_.maxConnectionsPerPeer);
    // Without it every answer on a kept-alive connection waits for the client's delayed ACK.
    s.set_tcp_nodelay(true);
    s.set_socket_options([this](socket_t sock) {
        httplib::default_socket_options(sock);
        listenSocket_ = sock;
    });

    s.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        tDropAfterProcessing = false;
        tCutBody = false;
        offerGzipOnly(req);
        if (req.path.rfind("/dev-admin/", 0) == 0) {
            return httplib::Server::HandlerResponse::Unhandled;
        }
        const auto fault = faults_->take(req.method, req.path);
        if (!fault) {
            return httplib::Server::HandlerResponse::Unhandled;
        }
        switch (fault->kind) {
        case Fault::Kind::Status:
            sendProblem(res, fault->status, statusTitle(fault->status), "Injected by the test.");
            return httplib::Server::HandlerResponse::Handled;
        case Fault::Kind::Drop:
            dropConnection(req.local_port, req.remote_addr, req.remote_port);
            res.status = 500;
            return httplib::Server::HandlerResponse::Handled;
        case Fault::Kind::Stall:
            waitUnlessStopping(fault->stallMs);
            return httplib::Server::HandlerResponse::Unhandled;
        case Fault::Kind::Delay:
            // Read back, and removed, once the answer is made.
            res.set_header(kDelayMarker, std::to_string(fault->stallMs));
            return httplib::Server::HandlerResponse::Unhandled;
        case Fault::Kind::DropAfter:
            tDropAfterProcessing = true;
            return httplib::Server::HandlerResponse::Unhandled;
        case Fault::Kind::CutStream:
            res.set_header(kCutStreamMarker, "1");
            return httplib::Server::HandlerResponse::Unhandled;
        case Fault::Kind::CutBody:
            tCutBody = true;
            return httplib::Server::HandlerResponse::Unhandled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    // Every answer carries the service clock, errors included, for the client's clock estimate.
    s.set_post_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        if (res.has_header(kDelayMarker)) {
            const int delayMs = std::stoi(res.get_header_value(kDelayMarker));
            res.headers.erase(kDelayMarker);
            faults_->noteHeldAnswer();
            waitUnlessStopping(delayMs);
            faults_->noteReleasedAnswer();
        }
        res.set_header("server-time", std::to_string(faults_->serviceNowMs()));
        // Runs after the route's handler and before the answer is written: the work is done, and
        // the client never hears of it.
        if (std::exchange(tDropAfterProcessing, false)) {
            dropConnection(req.local_port, req.remote_addr, req.remote_port);
        }
        // The head goes out with the whole body's length; half the body follows, and a provider
        // that fails ends the connection.
        if (std::exchange(tCutBody, false) && !res.body.empty()) {
            auto body = std::make_shared<std::string>(std::move(res.body));
            res.body.clear();
            const std::string type = res.get_header_value("Content-Type");
            res.headers.erase("Content-Type");
            res.set_content_provider(body->size(), type, [body](std::size_t, std::size_t, httplib::DataSink& sink) {
                sink.write(body->data(), body->size() / 2);
                return false;
            });
        }
    });
    s.set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
        if (res.status == 400 || res.status == 414) {
            const HeadRefusal refusal = takeHeadRefusal();
            if (refusal != HeadRefusal::None) {
                // The rest of the head, still on its way, is not a request.
                res.set_header("Connection", "close");
                closeAfterThisAnswer();
                sendProblem(res, 431, statusTitle(431),
                            refusal == HeadRefusal::RequestLine
                                ? "The request line is longer than " + std::to_string(kMaxRequestLine / 1024) + " KB."
                                : "A request carries at most " + std::to_string(kMaxHeaderFields) +
                                      " header fields and " + std::to_string(kMaxHeaderBytes / 1024) +
                                      " KB of headers.");
                return httplib::Server::HandlerResponse::Handled;
            }
        }
        if (!res.body.empty() || res.is_chunked_content_provider_) {
            return httplib::Server::HandlerResponse::Unhandled;
        }
        const std::string detail = res.status == 404   ? "There is nothing at this address."
                                   : res.status == 413 ? "The request body is larger than 30 MB."
                                                       : std::string();
        sendProblem(res, res.status, statusTitle(res.status), detail);
        return httplib::Server::HandlerResponse::Handled;
    }));
    s.set_exception_handler([](const httplib::Request&, httplib::Response& res, const std::exception_ptr&) {
        sendProblem(res, 500, "Internal Server Error", "The local service failed to answer this request.");
    });

    Router routes(s, BodyLimits{kMaxJsonBody, kMaxBody, kMaxFormParts, kMaxFormPartHeaderBytes},
                  [this](const httplib::Request& req, httplib::Response& res) {
                      return authenticate(*db_, req, res).has_value();
                  });
    registerAuthRoutes(routes, *ctx_);
    registerWorkspaceRoutes(routes, *ctx_);
    registerEntryRoutes(routes, *ctx_);
    registerCommandRoutes(routes, *ctx_);
    registerStreamRoutes(routes, *ctx_);
    registerExpenseRoutes(routes, *ctx_);
    registerUpdateRoutes(routes, *ctx_);
    if (options_.devAdmin) {
        registerAdminRoutes(routes, *ctx_);
    }
    routes.finish();
}

void DevServer::stop() {
    {
        std::lock_guard lock(stopMutex_);
        stopping_ = true;
    }
    stopped_.notify_all();
    hub_->stop();
    if (server_) {
        server_->stop();
    }
    if (thread_.joinable()) {
        thread_.join();
    }
}

} // namespace wrenfold::devserver
