#pragma once

#include "shell/bridge/CommandRegistry.h"
#include "shell/bridge/EventHub.h"
#include "shell/signin/LoopbackReceiver.h"
#include "shell/signin/SessionKeychain.h"

#include <QObject>

#include <functional>

namespace wrenfold {

// The shell's sign-in commands: `oauth_listen` (a loopback receiver whose callback becomes the
// event `oauth-callback` and shows the popover; an optional `state` argument is the only state
// its callback may carry) and the three session-token commands over the
// keychain. Construct on the main thread and keep it as long as the registry is used; destroying
// it stops the receivers still listening.
class SignInCommands {
public:
    // `showPopover` runs on the main thread after each `oauth-callback` has been emitted.
    SignInCommands(EventHub& events, std::function<void()> showPopover,
                   SessionKeychain::Options keychain = SessionKeychain::Options{},
                   LoopbackReceivers::Options receivers = LoopbackReceivers::Options{});
    SignInCommands(const SignInCommands&) = delete;
    SignInCommands& operator=(const SignInCommands&) = delete;

    // False when one of the four names was already taken.
    [[nodiscard]] bool registerInto(CommandRegistry& registry);

private:
    void onCallback(const CallbackParameters& callback); // on a worker thread

    EventHub& events_;
    std::function<void()> showPopover_;
    QObject mainThread_; // receiver of closures handed to the main thread
    SessionKeychain keychain_;
    // Last, so that its workers have stopped before anything they use goes away.
    LoopbackReceivers receivers_;
};

} // namespace wrenfold
