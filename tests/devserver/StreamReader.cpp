/*
 * Runs one streaming GET on a background thread and lets the test thread wait for what it brings.
 * The response and content callbacks store the status and the bytes under the mutex and signal
 * each change; when the request returns, the end is recorded the same way. The reading methods
 * take the same mutex and work on copies, and messages are parsed again from the full text on each
 * call.
 */
#include "tests/devserver/StreamReader.h"

namespace wrenfold::devserver::test {

StreamReader::StreamReader(int port, const std::string& token) {
    // Started in the constructor's body, when the mutex, buffer and flags it uses are already
    // built.
    thread_ = std::thread([this, port, token] {
        httplib::Client client("127.0.0.1", port);
        client.set_read_timeout(30, 0);
        client.Get(
            "/api/v1/stream?client=test-client",
            {{"Authorization", "Bearer " + token}, {"Accept", "text/event-stream"}},
            [this](const httplib::Response& response) {
                std::lock_guard lock(mutex_);
                status_ = response.status;
                changed_.notify_all();
                // Returning false from either callback makes httplib abandon the request, which is
                // how cancel_ takes effect.
                return !cancel_;
            },
            [this](const char* data, std::size_t size) {
                std::lock_guard lock(mutex_);
                received_.append(data, size);
                changed_.notify_all();
                return !cancel_;
            });
        std::lock_guard lock(mutex_);
        // Set however the request finished: closed by the server, failed, timed out or cancelled.
        ended_ = true;
        changed_.notify_all();
    });
}

StreamReader::~StreamReader() {
    // The flag is looked at only when a callback runs, so join may have to wait for the next
    // bytes, the end of the stream or the 30-second read timeout.
    cancel_ = true;
    thread_.join();
}

std::vector<Json> StreamReader::messages() {
    std::lock_guard lock(mutex_);
    std::vector<Json> out;
    std::size_t start = 0;
    while (true) {
        const auto end = received_.find("\n\n", start);
        // A tail without its blank line is an unfinished message and is left for a later call.
        if (end == std::string::npos) {
            return out;
        }
        const std::string block = received_.substr(start, end - start);
        start = end + 2;
        if (block.rfind("data: ", 0) == 0) {
            // Parsing without exceptions turns broken JSON into a discarded value instead of
            // throwing in the test.
            out.push_back(Json::parse(block.substr(6), nullptr, false));
        }
    }
}

std::string StreamReader::raw() {
    std::lock_guard lock(mutex_);
    return received_;
}

bool StreamReader::waitFor(const std::function<bool(const std::vector<Json>&, const std::string&)>& condition,
                           std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        // Called without the lock, because messages() and raw() each take the non-recursive mutex.
        // Bytes may arrive between the two, so the raw text can be newer than the messages.
        if (condition(messages(), raw())) {
            return true;
        }
        std::unique_lock lock(mutex_);
        // A change signalled between the check and this wait would be missed; the 50 ms bound
        // means it is still seen on the next round.
        changed_.wait_for(lock, std::chrono::milliseconds(50));
    }
    // One last look for what arrived during the final wait; with a limit of zero it is the only
    // look.
    return condition(messages(), raw());
}

bool StreamReader::waitForEnd(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [this] { return ended_; });
}

int StreamReader::status() {
    std::lock_guard lock(mutex_);
    return status_;
}

} // namespace wrenfold::devserver::test
