#pragma once

// The store against the local service on loopback, through the Qt adapters, in real time: one
// in-process service on a data file of its own, and clients with their own ports and stores.
#include "core/CalendarDay.h"
#include "devserver/DevServer.h"
#include "devserver/FaultInjector.h"
#include "runtime/QtScheduler.h"
#include "sync/store/WorkspaceStore.h"
#include "tests/devserver/DemoSignIn.h"
#include "tests/support/EventLoopWait.h"
#include "tests/sync/store/LocalServiceClient.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace wrenfold::test {

using devserver::DevServer;
using devserver::DevServerOptions;

class LocalServiceTest : public ::testing::Test {
protected:
    // The demo's week of entries, in its user's time zone.
    const std::string today = dateInZone(QtScheduler().nowMs(), "Europe/Copenhagen");
    const std::string weekAgo = addDays(today, -7);

    std::filesystem::path dir;
    std::unique_ptr<DevServer> server;
    int port = 0;
    // What the test's clients dispatched, for expectDeliveredOnce.
    std::vector<std::string> dispatched;
    std::set<std::string> touched;

    void SetUp() override {
        char pattern[] = "/tmp/wrenfold-e2e-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir = pattern;
        startServer(0);
    }
    // Each device signs in on its own.
    std::string signIn() const { return devserver::test::demoToken(port); }
    void TearDown() override {
        if (server) server->stop();
        server.reset();
        std::filesystem::remove_all(dir);
    }

    void startServer(int onPort) {
        DevServerOptions options;
        options.port = onPort;
        options.seed = "demo";
        options.dataFile = (dir / "service.sqlite3").string();
        options.keepAliveMs = 200;
        options.threads = 16;
        options.devAdmin = true;
        server = std::make_unique<DevServer>(options);
        auto started = server->start();
        ASSERT_TRUE(started.ok) << started.error;
        port = started.port;
    }

    // A call to the service's test-only administration.
    void admin(const std::string& path, const nlohmann::json& body) const {
        httplib::Client http("127.0.0.1", port);
        auto answer = http.Post(path, body.dump(), "application/json");
        ASSERT_TRUE(answer) << path;
        ASSERT_LT(answer->status, 300) << path << ": " << answer->body;
    }

    // Whether every fault injected on commands of the in-process service was used up.
    bool commandFaultsUsed() const { return !server->faults().take("POST", "/api/v1/commands"); }

    void clearFaults() const {
        httplib::Client http("127.0.0.1", port);
        auto answer = http.Delete("/dev-admin/faults");
        ASSERT_TRUE(answer && answer->status == 200);
    }

    // A signed-in client, started, with a running timer sent to the service. Without a greeting
    // stream the client is ready once it has loaded the workspace.
    std::unique_ptr<Client> clientWithTimer(std::string& id, bool streamGreets = true) {
        auto client = std::make_unique<Client>(port, signIn());
        startWithTimer(*client, id, streamGreets);
        return client;
    }
    void startWithTimer(Client& client, std::string& id, bool streamGreets = true) {
        client.store->start();
        client.store->setRange(weekAgo, addDays(today, 1));
        EXPECT_TRUE(processEventsUntil([&] {
            const auto s = client.snapshot();
            return streamGreets ? client.settled() : s->ready && s->status.online && s->status.pending == 0;
        }));
        id = startTimer(client, "under faults");
    }
    // Starts a timer on a trackable project and answers the new entry's id.
    std::string startTimer(Client& client, const std::string& notes) {
        const auto [projectId, taskId] = trackable(client);
        std::string id = client.store->newId();
        dispatch(client, {{"type", "start"},
                          {"entryId", id},
                          {"projectId", projectId},
                          {"taskId", taskId},
                          {"notes", notes},
                          {"billable", false}});
        return id;
    }
    void edit(Client& client, const std::string& id, std::int64_t expectedVersion, const std::string& notes) {
        dispatch(
            client,
            {{"type", "edit"}, {"entryId", id}, {"expectedVersion", expectedVersion}, {"patch", {{"notes", notes}}}});
    }
    // Dispatches and remembers the command's id and entry for expectDeliveredOnce.
    void dispatch(Client& client, const nlohmann::json& command) {
        ASSERT_TRUE(client.store->dispatch(command).ok) << command.dump();
        noteDispatched(client.store->outbox().back().commandId, command.at("entryId"));
    }
    // A command another process dispatched.
    void noteDispatched(const std::string& commandId, const std::string& entryId) {
        dispatched.push_back(commandId);
        touched.insert(entryId);
    }

    // What the service holds, read by a client of its own.
    TimeEntry atTheService(const std::string& id) {
        Client reader(port, signIn());
        reader.store->start();
        reader.store->setRange(weekAgo, addDays(today, 1));
        EXPECT_TRUE(processEventsUntil([&] { return reader.settled() && reader.snapshot()->entries->find(id); }));
        const TimeEntry* found = reader.snapshot()->entries->find(id);
        return found ? *found : TimeEntry{};
    }
    // The ids of the commands the service took from the demo user, in order, with their status.
    std::vector<std::pair<std::string, int>> commandsAtTheService() const {
        httplib::Client http("127.0.0.1", port);
        auto answer = http.Get("/dev-admin/commands?email=demo%40wrenfold.test");
        std::vector<std::pair<std::string, int>> commands;
        if (!answer || answer->status != 200) {
            ADD_FAILURE() << "the service did not list its commands";
            return commands;
        }
        const auto listed = nlohmann::json::parse(answer->body);
        for (const auto& command : listed.at("commands")) {
            commands.emplace_back(command["commandId"], command["status"]);
        }
        return commands;
    }
    bool serviceTook(const std::string& commandId) const {
        for (const auto& [id, status] : commandsAtTheService()) {
            if (id == commandId) return true;
        }
        return false;
    }

    // What every scenario must end with, whatever its fault. The service took each dispatched
    // command once, in order, and applied it: a command sent again under a new id shows as an
    // extra id, refused or applied twice. The client has nothing queued and no notice, and
    // holds the service's copy of every entry the commands changed, in memory and in what it
    // would restore from its storage: a confirmed change dropped from the cache shows there.
    void expectDeliveredOnce(Client& client, KeyValueStorage* storage = nullptr) {
        EXPECT_TRUE(client.store->outbox().empty()) << client.store->outbox().size() << " still queued";
        EXPECT_TRUE(client.snapshot()->notices.empty())
            << "notice: " << (client.snapshot()->notices.empty() ? "" : client.snapshot()->notices.front().message);
        std::vector<std::string> taken;
        for (const auto& [id, status] : commandsAtTheService()) {
            taken.push_back(id);
            EXPECT_EQ(status, 200) << "command " << id << " was refused";
        }
        EXPECT_EQ(taken, dispatched) << "each dispatched command taken once, in order, under its own id";

        Client restored(port, signIn(), storage ? storage : &client.memory);
        EXPECT_TRUE(restored.store->outbox().empty()) << "the stored outbox still holds commands";
        for (const std::string& id : touched) {
            const TimeEntry confirmed = atTheService(id);
            ASSERT_EQ(confirmed.id, id) << "the service has no entry " << id;
            const TimeEntry* shown = client.snapshot()->entries->find(id);
            ASSERT_NE(shown, nullptr) << "the client lost entry " << id;
            EXPECT_EQ(*shown, confirmed) << "the client shows another copy of " << id;
            const TimeEntry* kept = restored.store->confirmed().find(id);
            ASSERT_NE(kept, nullptr) << "the stored cache lost entry " << id;
            EXPECT_EQ(*kept, confirmed) << "the stored cache holds another copy of " << id;
        }
    }

    // A project and task the workspace tracks.
    static std::pair<std::string, std::string> trackable(const Client& client) {
        for (const auto& project : client.snapshot()->bootstrap->raw["projects"]) {
            if (project.value("archived", false) || !project.value("canTrack", true)) continue;
            for (const auto& task : project["tasks"]) return {project["id"], task["taskId"]};
        }
        return {};
    }
};

} // namespace wrenfold::test
