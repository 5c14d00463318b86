#pragma once

#include "ports/Scheduler.h"
#include "ports/ShellBridge.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace wrenfold {

// The `code` and `state` of the browser's callback, or why none came.
struct [[nodiscard]] BrowserCallbackResult {
    bool ok = false;
    std::string code;
    std::string state;
    std::string error;
};

// The UI side of the loopback receiver: asks the shell for a port, opens the sign-in page in
// the default browser and waits for `oauth-callback` or the time limit. Callbacks never run
// after destruction; waits still under way end silently then.
class BrowserCallbackWaiter {
public:
    static constexpr std::int64_t kDefaultLimitMs = 300000;

    BrowserCallbackWaiter(ShellBridge& bridge, Scheduler& scheduler) : bridge_(bridge), scheduler_(scheduler) {}
    ~BrowserCallbackWaiter();
    BrowserCallbackWaiter(const BrowserCallbackWaiter&) = delete;
    BrowserCallbackWaiter& operator=(const BrowserCallbackWaiter&) = delete;

    // The receiver is told `expectedState`, so that a callback with any other state cannot end it.
    void awaitBrowserCallback(std::function<std::string(int port)> urlForPort, const std::string& expectedState,
                              std::int64_t limitMs, std::function<void(BrowserCallbackResult)> done);
    // Ends every wait under way with `why`; a callback that comes later finds no one waiting.
    void cancel(const std::string& why);

private:
    struct Wait;
    void finish(std::uint64_t id, BrowserCallbackResult result);

    ShellBridge& bridge_;
    Scheduler& scheduler_;
    std::uint64_t nextId_ = 1;
    std::map<std::uint64_t, std::shared_ptr<Wait>> waits_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace wrenfold
