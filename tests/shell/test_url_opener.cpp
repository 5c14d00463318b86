/*
 * Checks which addresses UrlOpener hands to its launcher callback and what it returns. An empty
 * string means the address was opened, any other text is the reason it was not. The strict open
 * and the wider openWebApp each have a table of cases, and a stub launcher stands in for the
 * desktop.
 */
#include "shell/bridge/UrlOpener.h"

#include <gtest/gtest.h>

#include <vector>

namespace wrenfold {
namespace {

TEST(UrlOpener, OpensOnlyHttpsAndLocalHttp) {
    struct Case {
        const char* url;
        bool opened;
    };
    // Scheme and host ignore case. The local exception for http matches the whole host name, so
    // localhost followed by more labels is refused, and so is 127.0.0.2.
    const Case cases[] = {
        {"https://app.example.com/app", true},
        {"HTTPS://Example.COM", true},
        {"http://localhost:5173/app", true},
        {"http://127.0.0.1:8080/x", true},
        {"http://LOCALHOST/", true},
        {"http://example.com/", false},
        {"http://localhost.evil.com/", false},
        {"http://127.0.0.2/", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"mailto:a@b.c", false},
        {"https://", false},
        {"not a url", false},
        {"", false},
    };
    for (const auto& c : cases) {
        // A new list and opener for each case keep one launch from counting towards the next.
        std::vector<QUrl> launched;
        UrlOpener opener([&](const QUrl& url) {
            launched.push_back(url);
            return true;
        });
        const auto error = opener.open(c.url);
        EXPECT_EQ(error.empty(), c.opened) << c.url;
        EXPECT_EQ(launched.size(), c.opened ? 1u : 0u) << c.url;
    }
}

TEST(UrlOpener, ReportsALauncherFailure) {
    // The address passes the rules, so the error can only come from the launcher's false.
    UrlOpener opener([](const QUrl&) { return false; });
    EXPECT_EQ(opener.open("https://example.com"), "no application could open it");
}

} // namespace
} // namespace wrenfold

namespace wrenfold {
namespace {

TEST(UrlOpener, WebAppMayBeAnyHttpOrHttpsHost) {
    struct Case {
        const char* url;
        bool opened;
    };
    const Case cases[] = {
        {"https://time.example.com/app", true},
        {"http://timer.lan:8080/app", true},
        {"file:///home/me/app", false},
        {"ftp://time.example.com/app", false},
        {"http:///app", false},
        {"", false},
    };
    for (const auto& c : cases) {
        int launched = 0;
        // Counts the call and returns true in one expression, as the count is at least 1 after the
        // increment.
        UrlOpener opener([&](const QUrl&) { return ++launched > 0; });
        EXPECT_EQ(opener.openWebApp(c.url).empty(), c.opened) << c.url;
        EXPECT_EQ(launched, c.opened ? 1 : 0) << c.url;
    }
}

} // namespace
} // namespace wrenfold
