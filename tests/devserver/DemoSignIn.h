#pragma once

#include "devserver/DemoSeed.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <string>

namespace wrenfold::devserver::test {

// Signs a demo account in to the local service at `port`, as a new device would; the bearer
// token, or empty when the service refused or did not answer.
inline std::string demoToken(int port, const std::string& email = kDemoEmail) {
    httplib::Client http("127.0.0.1", port);
    auto answer = http.Post("/api/auth/sign-in/email?twoFactor=token",
                            nlohmann::json{{"email", email}, {"password", kDemoPassword}}.dump(), "application/json");
    return answer && answer->status == 200 ? answer->get_header_value("set-auth-token") : std::string();
}

} // namespace wrenfold::devserver::test
