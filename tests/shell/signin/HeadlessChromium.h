#pragma once

#include <nlohmann/json.hpp>

#include <QTemporaryDir>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace wrenfold::testing {

// Debian's Chromium, headless, driven over the DevTools protocol on a pipe (NUL-separated JSON
// on descriptors 3 and 4), with a fresh profile that it deletes afterwards.
class HeadlessChromium {
public:
    HeadlessChromium() {
        int toBrowser[2];
        int fromBrowser[2];
        if (!profile_.isValid() || ::pipe(toBrowser) != 0 || ::pipe(fromBrowser) != 0) return;
        const std::string userDataDir = "--user-data-dir=" + profile_.path().toStdString();
        pid_ = ::fork();
        if (pid_ == 0) {
            // Lift both ends above 4 first, so that placing them cannot clobber one another.
            const int in = ::fcntl(toBrowser[0], F_DUPFD, 10);
            const int out = ::fcntl(fromBrowser[1], F_DUPFD, 10);
            ::dup2(in, 3);
            ::dup2(out, 4);
            const int quiet = ::open("/dev/null", O_WRONLY);
            ::dup2(quiet, 1);
            ::dup2(quiet, 2);
            ::execlp("chromium", "chromium", "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
                     "--disable-background-networking", "--disable-component-update", "--disable-sync",
                     "--remote-debugging-pipe", userDataDir.c_str(), "about:blank", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(toBrowser[0]);
        ::close(fromBrowser[1]);
        write_ = toBrowser[1];
        read_ = fromBrowser[0];
    }

    ~HeadlessChromium() {
        if (pid_ <= 0) return;
        (void)call("Browser.close", nlohmann::json::object(), {}, 5000);
        ::close(write_);
        ::close(read_);
        // Give it a bounded chance to leave by itself, then end it.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (::waitpid(pid_, nullptr, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > until) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, nullptr, 0);
                break;
            }
            ::poll(nullptr, 0, 50);
        }
    }

    HeadlessChromium(const HeadlessChromium&) = delete;
    HeadlessChromium& operator=(const HeadlessChromium&) = delete;

    [[nodiscard]] bool started() const { return pid_ > 0; }

    // Sends one command and answers its result, or nothing on an error or after `timeoutMs`.
    std::optional<nlohmann::json> call(const std::string& method, const nlohmann::json& params,
                                       const std::string& sessionId = {}, int timeoutMs = 15000) {
        nlohmann::json message = {{"id", ++nextId_}, {"method", method}, {"params", params}};
        if (!sessionId.empty()) message["sessionId"] = sessionId;
        const std::string text = message.dump() + std::string(1, '\0');
        for (std::size_t sent = 0; sent < text.size();) {
            const ssize_t n = ::write(write_, text.data() + sent, text.size() - sent);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return std::nullopt;
            sent += static_cast<std::size_t>(n);
        }
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < until) {
            const std::size_t end = buffer_.find('\0');
            if (end != std::string::npos) {
                const auto reply = nlohmann::json::parse(buffer_.substr(0, end), nullptr, false);
                buffer_.erase(0, end + 1);
                if (reply.is_object() && reply.value("id", 0) == nextId_) {
                    if (reply.contains("error")) return std::nullopt;
                    return reply.value("result", nlohmann::json::object());
                }
                continue; // an event or another reply
            }
            pollfd p{read_, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            char chunk[65536];
            const ssize_t n = ::read(read_, chunk, sizeof chunk);
            if (n <= 0) return std::nullopt;
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
        return std::nullopt;
    }

    // Opens `url` in a new tab and answers the DevTools session attached to it.
    std::optional<std::string> open(const std::string& url) {
        auto target = call("Target.createTarget", {{"url", url}});
        if (!target) return std::nullopt;
        auto attached = call("Target.attachToTarget", {{"targetId", (*target)["targetId"]}, {"flatten", true}});
        if (!attached) return std::nullopt;
        return (*attached)["sessionId"].get<std::string>();
    }

    // Evaluates a script in the page and answers its value.
    std::optional<nlohmann::json> evaluate(const std::string& sessionId, const std::string& script) {
        auto result = call("Runtime.evaluate", {{"expression", script}, {"returnByValue", true}}, sessionId);
        if (!result || !result->contains("result")) return std::nullopt;
        return (*result)["result"].value("value", nlohmann::json());
    }

private:
    QTemporaryDir profile_;
    pid_t pid_ = -1;
    int write_ = -1;
    int read_ = -1;
    int nextId_ = 0;
    std::string buffer_;
};

} // namespace wrenfold::testing
