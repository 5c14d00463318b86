#pragma once

// The store against the local service on loopback, through the Qt adapters, in real time: one
// in-process service on a data file of its own, and clients with their own ports and stores.
#include "core/CalendarDay.h"
#include "devserver/DevServer.h"
#include "runtime/QtScheduler.h"
#include "sync/store/WorkspaceStore.h"
#include "tests/devserver/DemoSignIn.h"
#include "tests/support/EventLoopWait.h"
#include "tests/sync/store/LocalServiceClient.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <memory>
#include <string>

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

    void clearFaults() const {
        httplib::Client http("127.0.0.1", port);
        auto answer = http.Delete("/dev-admin/faults");
        ASSERT_TRUE(answer && answer->status == 200);
    }

    // A signed-in client, started, with a running timer sent to the service. Without a greeting
    // stream the client is ready once it has loaded the workspace.
    std::unique_ptr<Client> clientWithTimer(std::string& id, bool streamGreets = true) {
        auto client = std::make_unique<Client>(port, signIn());
        client->store->start();
        client->store->setRange(weekAgo, addDays(today, 1));
        EXPECT_TRUE(processEventsUntil([&] {
            const auto s = client->snapshot();
            return streamGreets ? client->settled() : s->ready && s->status.online && s->status.pending == 0;
        }));
        const auto [projectId, taskId] = trackable(*client);
        id = client->store->newId();
        EXPECT_TRUE(client->store
                        ->dispatch({{"type", "start"},
                                    {"entryId", id},
                                    {"projectId", projectId},
                                    {"taskId", taskId},
                                    {"notes", "under faults"},
                                    {"billable", false}})
                        .ok);
        return client;
    }
    static void edit(Client& client, const std::string& id, std::int64_t expectedVersion, const std::string& notes) {
        ASSERT_TRUE(client.store
                        ->dispatch({{"type", "edit"},
                                    {"entryId", id},
                                    {"expectedVersion", expectedVersion},
                                    {"patch", {{"notes", notes}}}})
                        .ok);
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
    static void expectClean(const Client& client) {
        EXPECT_TRUE(client.store->outbox().empty());
        EXPECT_TRUE(client.snapshot()->notices.empty());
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
