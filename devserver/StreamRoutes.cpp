/*
 * Serves change messages to a signed-in client as server-sent events over one long response. A
 * request is authenticated and subscribed to the hub; the content provider, called again and again
 * by the HTTP library, then waits on the hub and writes what it gets. The subscription is made
 * before the greeting goes out, so messages published in between wait in the queue. The listener
 * stays subscribed until the releaser runs at the end of the response.
 */
#include "devserver/Accounts.h"
#include "devserver/FaultInjector.h"
#include "devserver/Router.h"
#include "devserver/Routes.h"
#include "devserver/ServerContext.h"
#include "devserver/StreamHub.h"

namespace wrenfold::devserver {

namespace {

void openStream(ServerContext& ctx, const httplib::Request& req, httplib::Response& res) {
    const auto who = authenticate(ctx.db, req, res);
    if (!who) {
        return;
    }
    auto listener = ctx.hub.subscribe(who->userId, who->workspaceId, who->session);
    if (!listener) {
        // The threads left serve other requests; the client comes back with its usual back-off.
        res.set_header("Retry-After", "5");
        sendProblem(res, 503, "Service Unavailable", "Too many open change streams. Try again shortly.");
        return;
    }
    const bool sayHello = !ctx.faults.skipHello();
    // The marker is a header already on the response; it is read and then erased so that it does
    // not go out to the client.
    const bool cut = res.has_header(kCutStreamMarker);
    res.headers.erase(kCutStreamMarker);
    const auto keepAlive = std::chrono::milliseconds(ctx.options.keepAliveMs);
    res.status = 200;
    res.set_header("Cache-Control", "no-cache");
    res.set_header("X-Accel-Buffering", "no");
    res.set_chunked_content_provider(
        "text/event-stream",
        [&ctx, listener, sayHello, cut, keepAlive, greeted = false](std::size_t, httplib::DataSink& sink) mutable {
            if (!greeted) {
                greeted = true;
                if (sayHello) {
                    const std::string hello =
                        "data: " + Json{{"type", "hello"}, {"serverTime", ctx.faults.serviceNowMs()}}.dump() + "\n\n";
                    return sink.write(hello.data(), hello.size());
                }
            }
            bool closed = false;
            std::vector<std::string> frames = ctx.hub.wait(*listener, keepAlive, closed);
            // done() ends the chunked body properly. Messages that wait returned along with closed
            // are dropped.
            if (closed || ctx.stopping) {
                sink.done();
                return true;
            }
            // Tested before the keep-alive is added, so the cut waits for a real message.
            // Returning false breaks the response off without its closing chunk.
            if (cut && !frames.empty()) {
                // The client sees a message begin and the connection end before its last line.
                const std::string& first = frames.front();
                sink.write(first.data(), first.size() / 2);
                return false;
            }
            if (frames.empty()) {
                // Also how a client that went away is noticed: the write fails.
                frames.emplace_back(": keep-alive\n\n");
            }
            for (const std::string& frame : frames) {
                if (!sink.is_writable() || !sink.write(frame.data(), frame.size())) {
                    return false;
                }
            }
            return true;
        },
        [&ctx, listener](bool) { ctx.hub.unsubscribe(listener); });
}

} // namespace

void registerStreamRoutes(Router& server, ServerContext& ctx) {
    server.Get("/api/v1/stream",
               [&ctx](const httplib::Request& req, httplib::Response& res) { openStream(ctx, req, res); });
}

} // namespace wrenfold::devserver
