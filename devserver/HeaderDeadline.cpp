// The HTTP library (Debian's cpp-httplib 0.11, a compiled shared library) waits for every byte
// of a request with `select_read`, bounded per call by the read timeout, and waits for each
// request of a connection with `keep_alive`. Both are exported functions the library calls
// through the PLT, so the ones defined here take their place: a request starts when
// `keep_alive` sees its first byte, and from then until its headers are read (HeaderLimits.cpp
// ends it) every wait is cut short at the deadline. Only server threads ever call `keep_alive`,
// so clients in the same process are untouched. HostileClientTest checks that it holds.
#include "devserver/HeaderDeadline.h"

#include <dlfcn.h>
#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <optional>
#include <utility>

namespace wrenfold::devserver {

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<std::int64_t> deadlineMs{10000};
thread_local std::optional<Clock::time_point> requestDeadline;
thread_local bool closeAfterAnswer = false;
thread_local bool requestLineNext = false;

template <typename Function> Function libraryFunction(const char* name) {
    void* found = ::dlsym(RTLD_NEXT, name);
    if (!found) {
        std::cerr << "wrenfold-devserver: the HTTP library's " << name << " was not found\n";
        std::abort();
    }
    // dlsym hands back a function as void*; going through an integer keeps ISO C++ happy.
    // NOLINTNEXTLINE(performance-no-int-to-ptr)
    return reinterpret_cast<Function>(reinterpret_cast<std::uintptr_t>(found));
}

using SelectRead = ssize_t (*)(int, time_t, time_t);
using KeepAlive = bool (*)(int, time_t);

SelectRead librarySelectRead() {
    static const auto function = libraryFunction<SelectRead>("_ZN7httplib6detail11select_readEill");
    return function;
}

KeepAlive libraryKeepAlive() {
    static const auto function = libraryFunction<KeepAlive>("_ZN7httplib6detail10keep_aliveEil");
    return function;
}

} // namespace

void setHeaderDeadline(std::chrono::milliseconds deadline) { deadlineMs.store(deadline.count()); }

void endHeaderDeadline() { requestDeadline.reset(); }

void closeAfterThisAnswer() { closeAfterAnswer = true; }

bool takeRequestLineTurn() { return std::exchange(requestLineNext, false); }

void beginConnection() {
    requestDeadline.reset();
    closeAfterAnswer = false;
    requestLineNext = false;
}

} // namespace wrenfold::devserver

namespace httplib::detail {

ssize_t select_read(int sock, time_t sec, time_t usec);
bool keep_alive(int sock, time_t keep_alive_timeout_sec);

ssize_t select_read(int sock, time_t sec, time_t usec) {
    using namespace std::chrono;
    auto& deadline = wrenfold::devserver::requestDeadline;
    if (!deadline) return wrenfold::devserver::librarySelectRead()(sock, sec, usec);
    const auto left = duration_cast<microseconds>(*deadline - wrenfold::devserver::Clock::now());
    if (left.count() <= 0) return 0; // as a timeout: the library gives up on the request
    const auto asked = seconds(sec) + microseconds(usec);
    const auto wait = std::min<microseconds>(asked, left);
    return wrenfold::devserver::librarySelectRead()(sock, static_cast<time_t>(wait.count() / 1'000'000),
                                                    static_cast<time_t>(wait.count() % 1'000'000));
}

bool keep_alive(int sock, time_t keep_alive_timeout_sec) {
    auto& deadline = wrenfold::devserver::requestDeadline;
    // The wait between requests is the keep-alive timeout's, not the deadline's.
    deadline.reset();
    if (std::exchange(wrenfold::devserver::closeAfterAnswer, false)) {
        return false;
    }
    const bool arrived = wrenfold::devserver::libraryKeepAlive()(sock, keep_alive_timeout_sec);
    wrenfold::devserver::requestLineNext = arrived;
    if (arrived) {
        deadline =
            wrenfold::devserver::Clock::now() + std::chrono::milliseconds(wrenfold::devserver::deadlineMs.load());
    }
    return arrived;
}

} // namespace httplib::detail
