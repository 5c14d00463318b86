// A client the faults suite kills without warning: it loads the week from the local service,
// dispatches one edit of the given entry, prints the command's id and waits to be killed.
// Usage: store_killed_client PORT TOKEN STORAGE_FILE ENTRY_ID NOTES
#include "core/CalendarDay.h"
#include "runtime/QtScheduler.h"
#include "runtime/SqliteKeyValueStorage.h"
#include "tests/support/EventLoopWait.h"
#include "tests/sync/store/LocalServiceClient.h"

#include <QGuiApplication>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    using namespace wrenfold;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 6) return 2;
    auto opened = SqliteKeyValueStorage::open(argv[3]);
    if (!opened.storage) return 3;
    test::Client client(std::stoi(argv[1]), argv[2], opened.storage.get());
    client.store->start();
    const std::string today = dateInZone(QtScheduler().nowMs(), "Europe/Copenhagen");
    client.store->setRange(addDays(today, -7), addDays(today, 1));
    const std::string id = argv[4];
    SnapshotPtr loaded;
    if (!test::processEventsUntil(
            [&] {
                loaded = client.snapshot();
                return loaded->ready && loaded->entries && loaded->entries->find(id);
            },
            30000)) {
        return 4;
    }
    const auto result = client.store->dispatch({{"type", "edit"},
                                                {"entryId", id},
                                                {"expectedVersion", loaded->entries->find(id)->version},
                                                {"patch", {{"notes", argv[5]}}}});
    if (!result.ok) return 5;
    std::printf("%s\n", client.store->outbox().back().commandId.c_str());
    std::fflush(stdout);
    return QGuiApplication::exec();
}
