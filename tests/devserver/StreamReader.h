#pragma once

#include "devserver/HttpAnswers.h"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace wrenfold::devserver::test {

// Reads an event stream on its own thread and keeps what arrives, for bounded waits in tests.
class StreamReader {
public:
    StreamReader(int port, const std::string& token);
    ~StreamReader();
    StreamReader(const StreamReader&) = delete;
    StreamReader& operator=(const StreamReader&) = delete;

    // The data messages received so far, parsed.
    [[nodiscard]] std::vector<Json> messages();
    [[nodiscard]] std::string raw();
    // Waits up to `limit` for the condition on the messages; answers whether it held.
    bool waitFor(const std::function<bool(const std::vector<Json>&, const std::string& raw)>& condition,
                 std::chrono::milliseconds limit = std::chrono::seconds(10));
    // Waits up to `limit` for the request to end.
    bool waitForEnd(std::chrono::milliseconds limit = std::chrono::seconds(10));
    [[nodiscard]] int status();

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string received_;
    int status_ = 0;
    bool ended_ = false;
    std::atomic<bool> cancel_{false};
    std::thread thread_;
};

} // namespace wrenfold::devserver::test
