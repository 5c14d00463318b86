#pragma once

#include "devserver/DevServer.h"
#include "devserver/HttpAnswers.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <memory>
#include <string>

namespace wrenfold::devserver::test {

// A demo-seeded server on a free loopback port, with the admin endpoint on and short keep-alives.
class DevServerFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    void stopServer();

    // Restarts with other options (the fixture's defaults changed by `change`).
    void restart(const std::function<void(DevServerOptions&)>& change);

    [[nodiscard]] httplib::Client client() const;
    [[nodiscard]] httplib::Headers bearer(const std::string& token) const;

    // Signs in with the demo password; fails the test when no token comes back.
    [[nodiscard]] std::string signIn(const std::string& email);
    // A session for any seeded user, issued directly, for accounts that sign in otherwise.
    [[nodiscard]] std::string tokenFor(const std::string& userId);
    [[nodiscard]] httplib::Result postJson(const std::string& path, const Json& body, const std::string& token = {});
    [[nodiscard]] httplib::Result get(const std::string& path, const std::string& token);

    std::unique_ptr<DevServer> server_;
    int port_ = 0;
};

[[nodiscard]] Json bodyOf(const httplib::Result& result);

} // namespace wrenfold::devserver::test
