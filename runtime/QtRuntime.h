#pragma once

#include "ports/Runtime.h"
#include "runtime/QtHttp.h"
#include "runtime/QtPlatformSignals.h"
#include "runtime/QtScheduler.h"
#include "runtime/SodiumRandom.h"
#include "runtime/SqliteKeyValueStorage.h"

#include <memory>
#include <string>

namespace wrenfold {

class QtRuntime;

struct [[nodiscard]] RuntimeOpen {
    std::unique_ptr<QtRuntime> runtime; // null when the storage could not be opened
    std::string error;
};

// The production ports, on the Qt main thread. The shell brings its bridge.
class QtRuntime {
public:
    struct Options {
        // The storage file, in the folder the shell chose for the program's data; empty means
        // that folder could not be made.
        std::string storagePath;
        std::chrono::milliseconds httpSilenceLimit = QtHttp::kDefaultSilenceLimit;
    };

    // Needs a QCoreApplication (for the event loop).
    static RuntimeOpen create(ShellBridge& bridge, const Options& options);

    [[nodiscard]] Runtime runtime() { return Runtime{http_, scheduler_, *storage_, random_, platform_, bridge_}; }
    [[nodiscard]] QtHttp& http() { return http_; }
    [[nodiscard]] QtScheduler& scheduler() { return scheduler_; }
    [[nodiscard]] SqliteKeyValueStorage& storage() { return *storage_; }
    [[nodiscard]] QtPlatformSignals& platform() { return platform_; }

private:
    QtRuntime(ShellBridge& bridge, std::unique_ptr<SqliteKeyValueStorage> storage, std::chrono::milliseconds silence)
        : http_(silence),
          storage_(std::move(storage)),
          bridge_(bridge) {}

    QtHttp http_;
    QtScheduler scheduler_;
    std::unique_ptr<SqliteKeyValueStorage> storage_;
    SodiumRandom random_;
    QtPlatformSignals platform_;
    ShellBridge& bridge_;
};

} // namespace wrenfold
