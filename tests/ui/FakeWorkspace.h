#pragma once

#include "ports/Listeners.h"
#include "tests/ui/day/FakeDayStore.h"
#include "ui/root/SessionServices.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace wrenfold::uitest {

// A store the test drives by hand: it sets the frame state and publishes.
class FakeWorkspace final : public ui::WorkspaceHandle {
public:
    FakeWorkspace(std::string name, std::vector<std::string>& log) : name_(std::move(name)), log_(log) {}

    void start() override { log_.push_back("start " + name_); }
    void stop() override { log_.push_back("stop " + name_); }
    [[nodiscard]] ui::FrameState frame() const override { return state; }
    Subscription subscribe(std::function<void()> changed) override { return listeners_.add(std::move(changed)); }
    void dismissNotice(const std::string& id) override { dismissed.push_back(id); }
    void clearLocalData() override { log_.push_back("clear " + name_); }
    void holdDispatch(std::optional<std::string> reason) override {
        log_.push_back((reason ? "hold " : "release ") + name_);
    }
    void requestWorkspaceSwitch(const std::string& workspaceId,
                                std::function<void(std::optional<std::string>)> done) override {
        switches.push_back({workspaceId, std::move(done)});
    }
    DayStore& dayStore() override { return day; }

    void publish() { listeners_.emit(); }
    [[nodiscard]] std::size_t listenerCount() const { return listeners_.size(); }

    ui::FrameState state;
    test::FakeDayStore day{1'772'618'400'000}; // 2026-03-04 11:00 in Copenhagen
    std::vector<std::string> dismissed;
    // Switch requests in the order sent; the test answers them through `done`.
    struct SwitchCall {
        std::string workspaceId;
        std::function<void(std::optional<std::string>)> done;
    };
    std::vector<SwitchCall> switches;

private:
    std::string name_;
    std::vector<std::string>& log_;
    Listeners<> listeners_;
};

// Stored session and store factory; the stored session answers when the test says so.
class FakeSessionServices final : public ui::SessionServices {
public:
    explicit FakeSessionServices(ui::SignInFlows& flows) : flows_(flows) {}

    void readStoredSession(std::function<void(ui::StoredSession)> done) override {
        pendingRead = [done](std::optional<ui::SignedInSession> session) { done({std::move(session), {}}); };
        pendingFailedRead = [done](std::string error) { done({std::nullopt, std::move(error)}); };
    }
    void expireStoredSession() override { log.emplace_back("expire"); }
    void signOut(const ui::SignedInSession& session, std::function<void()> done) override {
        log.push_back("sign out " + session.userId);
        pendingSignOut = std::move(done);
    }
    std::unique_ptr<ui::WorkspaceHandle> createWorkspace(const ui::SignedInSession& session) override {
        const std::string name = session.server + "|" + session.userId + "#" + std::to_string(created.size());
        log.push_back("create " + name);
        auto store = std::make_unique<FakeWorkspace>(name, log);
        created.push_back(store.get());
        return store;
    }
    ui::SignInFlows& signInFlows() override { return flows_; }

    // The newest store (owned by the gate's main view).
    FakeWorkspace& latest() { return *created.back(); }

    std::function<void(std::optional<ui::SignedInSession>)> pendingRead;
    std::function<void()> pendingSignOut;
    std::function<void(std::string error)> pendingFailedRead; // the keychain refused the token
    std::vector<FakeWorkspace*> created;
    std::vector<std::string> log;

private:
    ui::SignInFlows& flows_;
};

} // namespace wrenfold::uitest
