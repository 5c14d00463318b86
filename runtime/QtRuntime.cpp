#include "runtime/QtRuntime.h"

namespace wrenfold {

RuntimeOpen QtRuntime::create(ShellBridge& bridge, const Options& options) {
    if (options.storagePath.empty()) return {nullptr, "Cannot create the app data folder"};
    auto opened = SqliteKeyValueStorage::open(options.storagePath);
    if (!opened.storage) return {nullptr, std::move(opened.error)};
    return {std::unique_ptr<QtRuntime>(new QtRuntime(bridge, std::move(opened.storage), options.httpSilenceLimit)), {}};
}

} // namespace wrenfold
