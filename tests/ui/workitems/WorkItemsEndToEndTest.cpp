// The entry form's work items against the local service, through the Qt adapters, in real
// time: a work item another device moves to done leaves the suggestions once the stream says
// so, and a timer started with a linked item carries it to the service.
#include "devserver/DevServer.h"
#include "runtime/QtHttp.h"
#include "runtime/QtScheduler.h"
#include "runtime/SodiumRandom.h"
#include "sync/store/WorkspaceStore.h"
#include "tests/devserver/DemoSignIn.h"
#include "tests/support/EventLoopWait.h"
#include "tests/support/FakeKeyValueStorage.h"
#include "ui/day/WorkspaceDayStore.h"
#include "ui/entry/EntryFormModel.h"
#include "ui/entry/PickerChoices.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>

namespace wrenfold::test {
namespace {

using devserver::DevServer;
using devserver::DevServerOptions;

std::vector<std::string> suggestedIds(const ui::WorkItemSuggestionsModel& model) {
    std::vector<std::string> ids;
    for (const auto& item : model.suggestions()) ids.push_back(item.id);
    return ids;
}

bool holds(const std::vector<std::string>& ids, const std::string& id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

class WorkItemsEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/wrenfold-workitems-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir = pattern;
        DevServerOptions options;
        options.port = 0;
        options.seed = "demo";
        options.dataFile = (dir / "service.sqlite3").string();
        options.keepAliveMs = 200;
        options.threads = 8;
        options.devAdmin = true;
        server = std::make_unique<DevServer>(options);
        auto started = server->start();
        ASSERT_TRUE(started.ok) << started.error;
        port = started.port;

        const std::string token = devserver::test::demoToken(port);
        ASSERT_FALSE(token.empty());
        WorkspaceStoreConfig config;
        config.api.baseUrl = "http://127.0.0.1:" + std::to_string(port);
        config.api.getToken = [token] { return std::optional<std::string>(token); };
        config.storageKey = config.api.baseUrl + "|demo";
        store =
            std::make_unique<WorkspaceStore>(StorePorts{http, scheduler, random, &storage, nullptr}, std::move(config));
        dayStore = std::make_unique<WorkspaceDayStore>(*store, scheduler, nullptr);
    }
    void TearDown() override {
        dayStore.reset();
        store.reset();
        if (server) server->stop();
        server.reset();
        std::filesystem::remove_all(dir);
    }

    // What another device (or the web app) does to a work item on the service.
    void changeOnTheService(const std::string& workItemId, const nlohmann::json& change) const {
        httplib::Client client("127.0.0.1", port);
        auto answer = client.Post("/dev-admin/work-items/" + workItemId, change.dump(), "application/json");
        ASSERT_TRUE(answer);
        ASSERT_EQ(answer->status, 200) << answer->body;
    }
    [[nodiscard]] bool settled() const {
        const auto s = store->getSnapshot();
        return s->ready && s->status.streamConnected && s->status.pending == 0;
    }

    std::filesystem::path dir;
    std::unique_ptr<DevServer> server;
    int port = 0;
    QtHttp http;
    QtScheduler scheduler;
    SodiumRandom random;
    FakeKeyValueStorage storage;
    std::unique_ptr<WorkspaceStore> store;
    std::unique_ptr<WorkspaceDayStore> dayStore;
};

TEST_F(WorkItemsEndToEndTest, ADoneItemLeavesTheSuggestionsAndAStartedTimerCarriesTheLinkedItem) {
    store->start();
    ASSERT_TRUE(processEventsUntil([&] { return settled(); }));
    // The entry form as the day view builds it (the demo's running timer would hide the view's).
    const auto today = dayStore->today();
    const auto choices = pickerChoices(dayStore->bootstrap(), dayStore->entries(), false);
    auto owned = std::make_unique<ui::EntryFormModel>(*dayStore, today, today, false);
    auto* form = owned.get();
    form->setChoices(choices.options, choices.scores);
    form->attachWorkItems(dayStore->workItems(), [this]() -> const nlohmann::json& { return dayStore->bootstrap(); });
    form->setWorkItemUser(dayStore->bootstrap()["user"]["id"].get<std::string>());
    form->setNotesFocused(true);
    const auto& suggestions = form->suggestionsModel();
    ASSERT_TRUE(processEventsUntil([&] { return suggestions.count() == 4; }));
    EXPECT_EQ(suggestedIds(suggestions), (std::vector<std::string>{"wi-101", "wi-102", "wi-103", "wi-106"}))
        << "the demo user's open items: in progress, review, then by position";

    // Another device closes one: the stream tells, and the list reloads after its debounce.
    QElapsedTimer gone;
    gone.start();
    changeOnTheService("wi-103", {{"status", "done"}});
    ASSERT_TRUE(processEventsUntil([&] { return !holds(suggestedIds(suggestions), "wi-103"); }));
    std::printf("a work item moved to done left the suggestions %lld ms after the service changed it\n",
                static_cast<long long>(gone.elapsed()));
    EXPECT_EQ(suggestedIds(suggestions), (std::vector<std::string>{"wi-101", "wi-102", "wi-106"}));
    EXPECT_TRUE(form->suggestionsShown());

    // Link "Write release notes" (a Mobile app task) and start a timer.
    form->suggestionsModel().pick(1);
    ASSERT_TRUE(form->linked());
    EXPECT_EQ(form->notes(), "Write release notes");
    form->submit();
    EXPECT_FALSE(form->linked()) << "the submit went through and cleared the link";
    ASSERT_TRUE(processEventsUntil([&] { return settled() && runningEntry(store->confirmed()) != nullptr; }));
    const TimeEntry* running = runningEntry(store->confirmed());
    ASSERT_NE(running, nullptr);
    EXPECT_EQ(running->workItemId, "wi-102") << "the service's copy of the timer carries the link";
    EXPECT_EQ(running->projectId, "proj-mobile") << "the picker moved to the item's project";
    EXPECT_EQ(running->notes, "Write release notes");
}

} // namespace
} // namespace wrenfold::test
