#pragma once

// The store against the local service on loopback, through the Qt adapters, in real time: one
// in-process service on a data file of its own, and clients with their own ports and stores.
#include "core/CalendarDay.h"
#include "devserver/DevServer.h"
#include "runtime/QtHttp.h"
#include "runtime/QtPlatformSignals.h"
#include "runtime/QtScheduler.h"
#include "runtime/SodiumRandom.h"
#include "sync/store/WorkspaceStore.h"
#include "tests/devserver/DemoSignIn.h"
#include "tests/support/FakeKeyValueStorage.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <memory>
#include <string>

namespace wrenfold::test {

using devserver::DevServer;
using devserver::DevServerOptions;

// One client of the service: its own ports and store.
struct Client {
    QtHttp http;
    QtScheduler scheduler;
    SodiumRandom random;
    QtPlatformSignals platform;
    FakeKeyValueStorage storage;
    std::unique_ptr<WorkspaceStore> store;

    Client(int port, const std::string& token) {
        WorkspaceStoreConfig config;
        config.api.baseUrl = "http://127.0.0.1:" + std::to_string(port);
        config.api.getToken = [token] { return std::optional<std::string>(token); };
        config.storageKey = config.api.baseUrl + "|demo";
        store = std::make_unique<WorkspaceStore>(StorePorts{http, scheduler, random, &storage, &platform},
                                                 std::move(config));
    }
    [[nodiscard]] SnapshotPtr snapshot() const { return store->getSnapshot(); }
    [[nodiscard]] bool settled() const {
        auto s = snapshot();
        return s->ready && s->status.online && s->status.streamConnected && s->status.pending == 0;
    }
};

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
