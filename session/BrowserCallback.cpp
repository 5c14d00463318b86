/*
 * Ends each browser sign-in wait exactly once, whichever event comes first. A wait sits in
 * `waits_` under its own id; the timer, the shell's event, a refused listen, a page that would not
 * open and `cancel` all go through `finish`, where the first removes the entry and later ones find
 * nothing. Bridge callbacks test `alive_` before touching the object, while timers rely on the
 * destructor to cancel them.
 */
#include "session/BrowserCallback.h"

namespace wrenfold {

struct BrowserCallbackWaiter::Wait {
    TimerId limit = 0;
    Subscription subscription;
    std::function<void(BrowserCallbackResult)> done;
};

namespace {

BrowserCallbackResult failure(std::string why) { return {false, {}, {}, std::move(why)}; }

// A missing or non-text member reads as empty, so a callback without a `code` still arrives with
// `ok` true.
std::string textOf(const nlohmann::json& payload, const char* name) {
    if (!payload.is_object()) return {};
    auto found = payload.find(name);
    return found != payload.end() && found->is_string() ? found->get<std::string>() : std::string();
}

} // namespace

BrowserCallbackWaiter::~BrowserCallbackWaiter() {
    for (auto& [id, wait] : waits_) scheduler_.cancel(wait->limit);
}

void BrowserCallbackWaiter::awaitBrowserCallback(std::function<std::string(int port)> urlForPort,
                                                 const std::string& expectedState, std::int64_t limitMs,
                                                 std::function<void(BrowserCallbackResult)> done) {
    if (!bridge_.insideShell()) return done(failure("Browser sign-in needs the desktop app"));

    const std::uint64_t id = nextId_++;
    auto wait = std::make_shared<Wait>();
    wait->done = std::move(done);
    waits_.emplace(id, wait);
    std::weak_ptr<bool> alive = alive_;

    wait->limit = scheduler_.schedule(limitMs, [this, id] { finish(id, failure("Sign-in timed out. Try again.")); });
    // Listening starts before the shell is asked for a port, so an early callback is not missed.
    // The state is passed on unchecked; the receiver of the result must compare it.
    wait->subscription = bridge_.listen("oauth-callback", [this, alive, id](const nlohmann::json& payload) {
        if (alive.expired()) return;
        finish(id, {true, textOf(payload, "code"), textOf(payload, "state"), {}});
    });
    bridge_.invoke("oauth_listen", {{"state", expectedState}},
                   [this, alive, id, urlForPort = std::move(urlForPort)](const BridgeAnswer& answer) {
                       // The wait may have timed out or been cancelled before the shell answered;
                       // no page should open then.
                       if (alive.expired() || !waits_.contains(id)) return;
                       if (!answer.ok) return finish(id, failure(answer.error));
                       if (!answer.value.is_number_integer()) return finish(id, failure("Sign-in failed"));
                       bridge_.openUrl(urlForPort(answer.value.get<int>()), [this, alive, id](std::string error) {
                           if (!alive.expired() && !error.empty()) finish(id, failure(std::move(error)));
                       });
                   });
}

// Takes the first entry afresh each round, because `done` may itself add or end waits.
void BrowserCallbackWaiter::cancel(const std::string& why) {
    while (!waits_.empty()) finish(waits_.begin()->first, failure(why));
}

void BrowserCallbackWaiter::finish(std::uint64_t id, BrowserCallbackResult result) {
    auto found = waits_.find(id);
    if (found == waits_.end()) return;
    // Keeps the wait alive once it is erased. Erasing comes before `done`, so a call back into
    // this object no longer finds it.
    auto wait = found->second;
    waits_.erase(found);
    scheduler_.cancel(wait->limit);
    wait->subscription.reset();
    if (auto done = std::exchange(wait->done, nullptr)) done(std::move(result));
}

} // namespace wrenfold
