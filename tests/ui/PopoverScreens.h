#pragma once

#include "tests/support/FakePlatformSignals.h"
#include "tests/support/FakeScheduler.h"
#include "tests/support/FakeShellBridge.h"
#include "tests/ui/FakeSignInFlows.h"
#include "tests/ui/FakeWorkspace.h"
#include "tests/ui/ScreenHarness.h"
#include "tests/ui/SessionFakes.h"
#include "tests/ui/entry/FakeEntryStore.h"
#include "tests/ui/expense/ExpenseFixture.h"
#include "tests/ui/workitems/FakeWorkItemSource.h"
#include "ui/bridge/ShellApi.h"
#include "ui/bridge/UpdaterCommands.h"
#include "ui/expense/ExpenseServices.h"
#include "ui/root/SessionGate.h"
#include "ui/update/UpdateChecker.h"
#include "ui/update/UpdateViewModel.h"

#include <functional>
#include <optional>
#include <string>

namespace wrenfold::uitest {

// The whole popover (app root, gate, update state) over fakes, with a way to bring up each
// screen a user can reach: the accessibility and keyboard tests walk every one of them.
class PopoverScreens : public SessionFakes {
public:
    static constexpr std::int64_t kNow = 1'772'618'400'000; // 2026-03-04 11:00 in Copenhagen
    static constexpr const char* kToday = "2026-03-04";

    explicit PopoverScreens(bool dark) : screen(dark) {}

    // The sign-in screen, with the providers offered.
    bool signedOut() {
        if (!loadRoot()) return false;
        services.pendingRead(std::nullopt);
        screen.settle();
        return true;
    }

    // The day view with two entries (one locked), an expense and two workspaces.
    bool dayView() {
        auto design = test::sampleEntry("e1", kToday, 5400);
        design.notes = "Homepage hero variations";
        design.createdAt = 1;
        auto invoiced = test::sampleEntry("e2", kToday, 2700);
        invoiced.notes = "Release checklist";
        invoiced.lockedReason = "invoiced";
        invoiced.createdAt = 2;
        return loadRoot() && signedIn(test::expenseJson({{"spentDate", kToday}}), {design, invoiced});
    }

    // The expense editor opened from the day view: "new", "existing", "read-only" or "invoiced".
    bool expenseEditor(const std::string& kind) {
        nlohmann::json expense = test::expenseJson({{"spentDate", kToday}});
        if (kind == "read-only") expense.merge_patch({{"canEdit", false}, {"userName", "Grace Hopper"}});
        if (kind == "invoiced") expense.merge_patch({{"canEdit", false}, {"invoiced", true}});
        if (!loadRoot() || !signedIn(expense, {})) return false;
        // Opened by keys, as the keyboard tests walk it.
        auto* opener =
            screen.find(kind == "new" ? QStringLiteral("addExpenseButton") : QStringLiteral("expenseRow-exp-1"));
        if (!opener) return false;
        opener->forceActiveFocus(Qt::TabFocusReason);
        screen.key(Qt::Key_Space);
        if (auto* categories = net.http.findPending("GET", "/categories")) {
            categories->replyJson(200, {{"categories", {"Travel", "Taxi", "Meals"}}});
        }
        settleAndDraw();
        return screen.visible("expenseEditor");
    }

    void publish(const std::function<void(ui::FrameState&)>& change) {
        change(workspace().state);
        workspace().publish();
        settleAndDraw();
    }
    void settleAndDraw() {
        screen.settle();
        // Rows place what became visible only when the scene is next drawn.
        (void)screen.window().grabWindow();
        screen.settle();
    }
    void answerWorkItems() {
        auto& source = workspace().day.workItemSource;
        if (source.fetches.empty()) return;
        source.answerLast(test::workItemsAnswer({
            test::workItemJson("w12", 12, "Fix login redirect", "in_progress", {"u1"}, 1),
            test::workItemJson("w7", 7, "Write release notes", "review", {"u1"}, 2),
        }));
        screen.settle();
    }
    void offerUpdate(bool mandatory) {
        const nlohmann::json raw = {{"version", "1.2.0"},
                                    {"url", "https://updates.example/a.tar.gz"},
                                    {"signature", "c2ln"},
                                    {"mandatory", mandatory}};
        bridge.emitEvent("tray-action", "check-updates");
        screen.settle();
        (void)bridge.answerNext(updater::kCheck, BridgeAnswer::success({{"rid", 3},
                                                                        {"version", "1.2.0"},
                                                                        {"currentVersion", "1.0.0"},
                                                                        {"date", ""},
                                                                        {"body", ""},
                                                                        {"rawJson", raw}}));
        settleAndDraw();
    }
    // A running timer and the user back after 40 minutes away.
    void idleReturn() {
        auto running = test::sampleEntry("r", kToday, 600);
        running.timerStartedAt = kNow - 3'600'000;
        running.createdAt = 3;
        workspace().day.put(running);
        publish([](ui::FrameState&) {});
        bridge.emitEvent("idle-returned", {{"awaySinceMs", kNow - 2'400'000}, {"awaySeconds", 2400}});
        settleAndDraw();
    }

    FakeWorkspace& workspace() { return services.latest(); }

    ui::SessionGate gate{services, scheduler, shell, 400};
    UpdateChecker checker{scheduler, bridge};
    ui::UpdateViewModel updates{checker};
    test::ExpenseHttp net;
    test::FakePlatformSignals platform;
    test::FakeWorkItemSource expenseWorkItems;
    ExpenseServices expenseServices{net.requests, net.scheduler, &platform, nullptr, &expenseWorkItems};
    ScreenHarness screen;

private:
    bool loadRoot() {
        gate.start();
        checker.start();
        return screen.load(QStringLiteral("qrc:/wrenfold/ui/root/AppRoot.qml"),
                           {{QStringLiteral("gate"), QVariant::fromValue(&gate)},
                            {QStringLiteral("updates"), QVariant::fromValue(&updates)}});
    }
    bool signedIn(const nlohmann::json& expense, const std::vector<TimeEntry>& entries) {
        services.pendingRead(ui::SignedInSession{"https://time.example.com", "tok-1", "u1"});
        screen.settle();
        auto& day = workspace().day;
        day.expenseServices = &expenseServices;
        day.changeBootstrap([](nlohmann::json& b) {
            const auto fixture = test::expenseBootstrap();
            b["workspace"]["currency"] = "EUR";
            for (const auto& task : fixture["tasks"]) b["tasks"].push_back(task);
            for (const auto& project : fixture["projects"]) {
                if (!project.value("archived", false)) b["projects"].push_back(project);
            }
        });
        day.putAll(entries);
        publish([](ui::FrameState& s) {
            s.ready = true;
            s.workspaceId = "w1";
            s.workspaceName = "Acme";
            s.workspaces = {{"w1", "Acme", "owner"}, {"w2", "Northwind Studio", "member"}};
        });
        answerWorkItems();
        auto* list = net.http.findPending("GET", "/api/v1/expenses?from=");
        if (!list) return false;
        list->replyJson(200, {{"expenses", {expense}}, {"totals", {{"amountMinor", 4550}, {"currency", "EUR"}}}});
        settleAndDraw();
        return true;
    }
};

} // namespace wrenfold::uitest
