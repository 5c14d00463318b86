#pragma once

// A client of the local service through the Qt adapters: its own ports and store, with storage in
// memory unless it is handed a storage of its own (to outlive the process), and the real clock
// and platform unless it is handed others (a clock set elsewhere, virtual time, signals the
// test fires).
#include "ports/KeyValueStorage.h"
#include "runtime/QtHttp.h"
#include "runtime/QtPlatformSignals.h"
#include "runtime/QtScheduler.h"
#include "runtime/SodiumRandom.h"
#include "sync/store/WorkspaceStore.h"
#include "tests/support/FakeKeyValueStorage.h"

#include <memory>
#include <optional>
#include <string>

namespace wrenfold::test {

// What a client takes in place of its own ports; none: its own.
struct ClientPorts {
    KeyValueStorage* storage = nullptr;
    Scheduler* clock = nullptr;
    PlatformSignals* platform = nullptr;
    Http* http = nullptr;
};

struct Client {
    QtHttp http;
    QtScheduler scheduler;
    SodiumRandom random;
    QtPlatformSignals platform;
    FakeKeyValueStorage memory;
    std::unique_ptr<WorkspaceStore> store;

    Client(int port, const std::string& token, KeyValueStorage* storage)
        : Client(port, token, ClientPorts{.storage = storage}) {}
    Client(int port, const std::string& token, ClientPorts ports = {}) {
        WorkspaceStoreConfig config;
        config.api.baseUrl = "http://127.0.0.1:" + std::to_string(port);
        config.api.getToken = [token] { return std::optional<std::string>(token); };
        config.storageKey = config.api.baseUrl + "|demo";
        store = std::make_unique<WorkspaceStore>(
            StorePorts{ports.http ? *ports.http : http, ports.clock ? *ports.clock : scheduler, random,
                       ports.storage ? ports.storage : &memory, ports.platform ? ports.platform : &platform},
            std::move(config));
    }
    [[nodiscard]] SnapshotPtr snapshot() const { return store->getSnapshot(); }
    [[nodiscard]] bool settled() const {
        auto s = snapshot();
        return s->ready && s->status.online && s->status.streamConnected && s->status.pending == 0;
    }
};

} // namespace wrenfold::test
