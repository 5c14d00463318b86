/*
 * Puts a real WorkspaceStore on a fake network, clock, random source, storage and platform, so a
 * test decides when each answer arrives. The usual path is make, then start, which sends the
 * workspace request, then an answer helper that looks up the waiting request and replies to it;
 * later steps such as setRange follow the same ask-then-answer pattern. The JSON and entry
 * builders share the ids u1 and w1 by default, so built entries belong to the user and workspace
 * the store has loaded.
 */
#pragma once

#include "core/TimeEntry.h"
#include "sync/store/WorkspaceStore.h"
#include "tests/support/FakeRuntime.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

namespace wrenfold::test {

// The arguments are what tests vary: another workspaceId makes the store drop its entries and
// outbox, and the role "guest" keeps it from asking for entries.
inline nlohmann::json bootstrapJson(const std::string& userId = "u1", const std::string& workspaceId = "w1",
                                    const std::string& role = "member", const std::string& timezone = "UTC") {
    return {{"user", {{"id", userId}}},
            {"workspace", {{"id", workspaceId}, {"name", "Studio"}, {"role", role}, {"timeFormat", "hh_mm"}}},
            {"profile", {{"timezone", timezone}}},
            {"projects", nlohmann::json::array()},
            {"recent", nlohmann::json::array()}};
}

// By default a stopped, undeleted entry of ten minutes at version 1, so the first edit of it
// expects version 1.
inline TimeEntry makeEntry(const std::string& id, const std::string& day, std::int64_t version = 1,
                           const std::string& userId = "u1") {
    TimeEntry entry;
    entry.id = id;
    entry.workspaceId = "w1";
    entry.userId = userId;
    entry.projectId = "p1";
    entry.taskId = "t1";
    entry.notes = "notes of " + id;
    entry.spentDate = day;
    entry.accumulatedSeconds = 600;
    entry.version = version;
    entry.createdAt = 1'767'225'600'000;
    entry.updatedAt = entry.createdAt;
    entry.timezone = "UTC";
    return entry;
}

// Starting from an array makes an empty vector come out as [] and not null, which the tests of
// empty answers rely on.
inline nlohmann::json entriesJson(const std::vector<TimeEntry>& entries) {
    auto list = nlohmann::json::array();
    for (const auto& entry : entries) list.push_back(nlohmann::json(toJson(entry)));
    return list;
}

inline nlohmann::json startCommand(const std::string& id) {
    return {{"type", "start"}, {"entryId", id},  {"projectId", "p1"},
            {"taskId", "t1"},  {"notes", "new"}, {"billable", true}};
}

inline nlohmann::json stopCommand(const std::string& id) { return {{"type", "stop"}, {"entryId", id}}; }

inline nlohmann::json editNotesCommand(const std::string& id, std::int64_t expectedVersion, const std::string& notes) {
    return {{"type", "edit"}, {"entryId", id}, {"expectedVersion", expectedVersion}, {"patch", {{"notes", notes}}}};
}

// A store on fake ports, with helpers to answer its requests.
class StoreFixture : public ::testing::Test {
protected:
    static constexpr const char* kServer = "https://wrenfold.test";
    static constexpr const char* kStorageKey = "https://wrenfold.test|u1";

    FakeRuntime rt;
    // Declared after rt, whose ports it uses, so that it is destroyed first.
    std::unique_ptr<WorkspaceStore> store;
    int publications = 0;
    Subscription counting;

    // Builds the store without starting it, so no request goes out yet. The counter subscribes
    // after construction and misses anything published before that.
    void make(bool withStorage = true, std::string storageKey = kStorageKey) {
        WorkspaceStoreConfig config;
        config.api.baseUrl = kServer;
        config.api.getToken = [] { return std::optional<std::string>("token-1"); };
        config.api.timeZone = [] { return std::string("UTC"); };
        config.storageKey = std::move(storageKey);
        store = std::make_unique<WorkspaceStore>(
            StorePorts{rt.http, rt.scheduler, rt.random, withStorage ? &rt.storage : nullptr, &rt.platform},
            std::move(config));
        counting = store->subscribe([this] { ++publications; });
    }

    FakeHttp::Exchange* pendingGet(std::string_view urlPart) { return rt.http.findPending("GET", urlPart); }
    FakeHttp::Exchange* pendingCommand() { return rt.http.findPending("POST", "/api/v1/commands"); }

    // Returns void because ASSERT_NE requires it. A failed assertion leaves this helper, not the
    // calling test.
    void answerBootstrap(const nlohmann::json& body = bootstrapJson()) {
        auto* exchange = pendingGet("/api/v1/bootstrap");
        ASSERT_NE(exchange, nullptr) << "no bootstrap request pending";
        exchange->replyJson(200, body);
    }

    // Without a running entry the answer carries an explicit null, which tells the store that no
    // timer runs: a held running entry outside the days is then removed.
    void answerRange(const std::vector<TimeEntry>& entries, const std::optional<TimeEntry>& running = std::nullopt) {
        auto* exchange = pendingGet("/api/v1/time-entries");
        ASSERT_NE(exchange, nullptr) << "no range request pending";
        exchange->replyJson(200, {{"entries", entriesJson(entries)},
                                  {"running", running ? nlohmann::json(toJson(*running)) : nlohmann::json()}});
    }

    void answerCommand(int status, const nlohmann::json& body) {
        auto* exchange = pendingCommand();
        ASSERT_NE(exchange, nullptr) << "no command pending";
        exchange->replyJson(status, body);
    }

    // Started, with the workspace loaded from the service (sending allowed).
    void makeStarted(const nlohmann::json& bootstrap = bootstrapJson()) {
        make();
        store->start();
        answerBootstrap(bootstrap);
    }

    // Started, with the change stream answered by the service (no message yet).
    FakeHttp::Exchange* makeStartedWithStream() {
        makeStarted();
        auto* stream = pendingGet("/api/v1/stream");
        // Headers alone do not set streamConnected; that takes a hello message.
        if (stream) stream->head(200, {{"content-type", "text/event-stream"}});
        return stream;
    }

    [[nodiscard]] SnapshotPtr snapshot() const { return store->getSnapshot(); }
    // Null means the entry has left the snapshot; a soft-deleted one is still found.
    [[nodiscard]] const TimeEntry* visible(const std::string& id) const { return snapshot()->entries->find(id); }
    // Counts pending requests of every kind, the stream and loads included.
    [[nodiscard]] std::size_t pendingCommands() { return rt.http.pending().size(); }
    // Looks under kStorageKey whatever key was given to make.
    [[nodiscard]] std::optional<std::string> stored(const std::string& suffix) {
        return rt.storage.get(std::string("wrenfold:") + kStorageKey + suffix);
    }
};

} // namespace wrenfold::test
