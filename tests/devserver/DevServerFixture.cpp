/*
 * Runs a DevServer inside the test process and gives the tests small HTTP helpers to reach it.
 * SetUp goes through restart, so the first start and a later one with other options take the same
 * path: stop the old server, apply the change to the defaults, start, and record the port. The
 * request helpers build a client from that port on each call.
 */
#include "tests/devserver/DevServerFixture.h"

#include "devserver/Accounts.h"
#include "devserver/DemoSeed.h"

namespace wrenfold::devserver::test {

namespace {
DevServerOptions defaults() {
    DevServerOptions options;
    // Port 0 lets the system pick a free one; the number actually used comes back from start.
    options.port = 0;
    options.seed = "demo";
    options.devAdmin = true;
    options.keepAliveMs = 100;
    options.threads = 16;
    return options;
}
} // namespace

void DevServerFixture::SetUp() {
    restart([](DevServerOptions&) {});
}

void DevServerFixture::TearDown() { stopServer(); }

void DevServerFixture::stopServer() {
    // There is no server before the first start or after an earlier stop, so this can be called
    // repeatedly.
    if (server_) {
        server_->stop();
    }
    server_.reset();
}

void DevServerFixture::restart(const std::function<void(DevServerOptions&)>& change) {
    stopServer();
    DevServerOptions options = defaults();
    change(options);
    server_ = std::make_unique<DevServer>(options);
    const StartResult started = server_->start();
    // A failed ASSERT leaves only this function, not the test that called it, and port_ then keeps
    // its former value.
    ASSERT_TRUE(started.ok) << started.error;
    port_ = started.port;
}

httplib::Client DevServerFixture::client() const {
    // The port is fixed when the client is made, so a client taken before a restart still points
    // at the old port.
    httplib::Client c("127.0.0.1", port_);
    c.set_read_timeout(10, 0);
    return c;
}

httplib::Headers DevServerFixture::bearer(const std::string& token) const {
    return {{"Authorization", "Bearer " + token}};
}

httplib::Result DevServerFixture::postJson(const std::string& path, const Json& body, const std::string& token) {
    // An empty token sends no Authorization header at all, whereas get sends one whatever the
    // token is.
    return client().Post(path, token.empty() ? httplib::Headers{} : bearer(token), body.dump(), "application/json");
}

httplib::Result DevServerFixture::get(const std::string& path, const std::string& token) {
    return client().Get(path, bearer(token));
}

std::string DevServerFixture::signIn(const std::string& email) {
    auto res = postJson("/api/auth/sign-in/email?twoFactor=token", {{"email", email}, {"password", kDemoPassword}});
    EXPECT_TRUE(res && res->status == 200) << (res ? res->body : "no answer");
    return res ? res->get_header_value("set-auth-token") : std::string();
}

std::string DevServerFixture::tokenFor(const std::string& userId) { return issueToken(server_->database(), userId); }

// Parsing runs with exceptions off: no answer gives a null value and malformed text gives a
// discarded one, so a bad body fails an expectation without throwing here.
Json bodyOf(const httplib::Result& result) { return result ? Json::parse(result->body, nullptr, false) : Json(); }

} // namespace wrenfold::devserver::test
