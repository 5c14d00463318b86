// A command is stored before dispatch returns: a process killed right after it finds the command
// queued on the next start, and sends it exactly once.
#include "runtime/SqliteKeyValueStorage.h"
#include "sync/store/WorkspaceStore.h"
#include "tests/sync/store/StoreFixture.h"

#include <gmock/gmock.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

namespace wrenfold::test {
namespace {

// The child process and the test body must open the same database file, so it lives in a directory
// made for the test. Removing the whole directory also takes away whatever SQLite left beside the
// database.
class OutboxDurabilityTest : public ::testing::Test {
protected:
    std::filesystem::path dir;
    std::string path;

    void SetUp() override {
        // mkdtemp overwrites the six X characters in place, so this has to be a writable array,
        // not a pointer to a literal.
        char pattern[] = "/tmp/wrenfold-durability-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir = pattern;
        path = (dir / "storage.sqlite3").string();
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // Base URL and storageKey repeat those in dispatchAndDie: the second store has to look for its
    // records where the child's store put them. The storage is borrowed and must outlive the
    // store.
    static std::unique_ptr<WorkspaceStore> makeStore(FakeRuntime& rt, KeyValueStorage& storage) {
        WorkspaceStoreConfig config;
        config.api.baseUrl = "https://wrenfold.test";
        config.api.timeZone = [] { return std::string("UTC"); };
        config.storageKey = "https://wrenfold.test|u1";
        return std::make_unique<WorkspaceStore>(StorePorts{rt.http, rt.scheduler, rt.random, &storage, &rt.platform},
                                                std::move(config));
    }
};

// Runs in the child: loads the workspace, dispatches, reports the command id and dies at once.
[[noreturn]] void dispatchAndDie(const std::string& path, int reportFd) {
    auto opened = SqliteKeyValueStorage::open(path);
    // Each failing step has its own exit code, which the parent prints as part of the child
    // status. _Exit skips static destructors and exit handlers, so the forked copy of the test
    // program does no cleanup of its own.
    if (!opened.storage) std::_Exit(2);
    FakeRuntime rt;
    WorkspaceStoreConfig config;
    config.api.baseUrl = "https://wrenfold.test";
    config.api.timeZone = [] { return std::string("UTC"); };
    config.storageKey = "https://wrenfold.test|u1";
    WorkspaceStore store(StorePorts{rt.http, rt.scheduler, rt.random, opened.storage.get(), &rt.platform},
                         std::move(config));
    store.start();
    // Without a loaded workspace the dispatch below would be refused as not ready.
    rt.http.findPending("GET", "/api/v1/bootstrap")->replyJson(200, bootstrapJson());
    auto result = store.dispatch(startCommand("0190a1b2-c3d4-7e5f-8a9b-000000000001"));
    if (!result.ok) std::_Exit(3);
    const std::string id = store.outbox().front().commandId;
    // Bytes already in the pipe outlive the writer, so the parent can still read the id after the
    // kill. SIGKILL cannot be caught, so no destructor gets a chance to save anything late.
    if (::write(reportFd, id.data(), id.size()) != static_cast<ssize_t>(id.size())) std::_Exit(4);
    ::raise(SIGKILL);
    std::_Exit(5);
}

TEST_F(OutboxDurabilityTest, ACommandSurvivesTheProcessBeingKilledRightAfterDispatch) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(fds[0]);
        dispatchAndDie(path, fds[1]);
    }
    ::close(fds[1]);
    char buffer[128] = {};
    // The parent has closed its own write end by now. If the child dies without writing, this read
    // returns 0 instead of blocking for good.
    const ssize_t got = ::read(fds[0], buffer, sizeof buffer - 1);
    ::close(fds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "child status " << status;
    ASSERT_GT(got, 0);
    const std::string commandId(buffer, static_cast<std::size_t>(got));

    auto opened = SqliteKeyValueStorage::open(path);
    ASSERT_TRUE(opened.storage) << opened.error;
    FakeRuntime rt;
    auto store = makeStore(rt, *opened.storage);
    // Checked before start(): the constructor alone restores the queue, and the queued start
    // already shows as the running timer.
    ASSERT_EQ(store->outbox().size(), 1u);
    EXPECT_EQ(store->outbox().front().commandId, commandId);
    EXPECT_TRUE(store->getSnapshot()->running.has_value());

    store->start();
    rt.http.findPending("GET", "/api/v1/bootstrap")->replyJson(200, bootstrapJson());
    auto* sent = rt.http.findPending("POST", "/api/v1/commands");
    ASSERT_NE(sent, nullptr);
    EXPECT_EQ(sent->jsonBody()["commandId"], commandId);
    sent->replyJson(200, {{"entries", nlohmann::json::array()}});
    EXPECT_TRUE(store->outbox().empty());
    // Two virtual minutes give a mistaken retry time to appear as a second POST in the count
    // below.
    rt.scheduler.advance(120000);
    std::size_t posts = 0;
    for (std::size_t i = 0; i < rt.http.count(); ++i) posts += rt.http.at(i).method() == "POST" ? 1 : 0;
    EXPECT_EQ(posts, 1u);
    // And the next start finds nothing left to send.
    store.reset();
    FakeRuntime again;
    EXPECT_TRUE(makeStore(again, *opened.storage)->outbox().empty());
}

} // namespace
} // namespace wrenfold::test
