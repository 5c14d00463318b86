/*
 * Checks what a row offers for an entry and how its editor turns edits into commands. The editor
 * remembers the entry as it was opened, and patch() compares that memory, the user's input and the
 * stored entry, so only the user's own changes are sent. save() sends an edit with the version it
 * expects and closes on success or when nothing changed. It stays open with a message when the
 * input or the store refuses. The fake store records commands and raises an entry's version on
 * each accepted one, but it does not compare versions, so conflicts and locks are scripted with
 * refuseNext.
 */
#include "tests/ui/entry/FakeEntryStore.h"
#include "ui/entry/EntryEditor.h"
#include "ui/entry/EntryRowActions.h"

#include <gtest/gtest.h>

namespace wrenfold {
namespace {

using nlohmann::json;
using test::FakeEntryStore;
using test::sampleEntry;
using Timer = EntryRowActions::Timer;

constexpr const char* kToday = "2026-03-04";
constexpr const char* kEarlier = "2026-03-02";

// The first flag is false just for locked entries. The second is true for entries of an earlier
// day that are not running, locked or not. Continue is offered only for a stopped, unlocked entry
// of today, while a running one can be stopped on whichever day it belongs to.
TEST(EntryRowActions, ByState) {
    struct Case {
        const char* name;
        const char* day;
        bool running;
        std::optional<std::string> lockedReason;
        EntryRowActions expected;
    };
    const Case cases[] = {
        {"stopped today", kToday, false, std::nullopt, {true, false, Timer::Continue}},
        {"running today", kToday, true, std::nullopt, {true, false, Timer::Stop}},
        {"locked today", kToday, false, "invoiced", {false, false, Timer::None}},
        {"locked earlier day", kEarlier, false, "approved", {false, true, Timer::None}},
        {"running earlier day", kEarlier, true, std::nullopt, {true, false, Timer::Stop}},
        {"stopped earlier day", kEarlier, false, std::nullopt, {true, true, Timer::None}},
    };
    for (const auto& c : cases) {
        auto entry = sampleEntry("e1", c.day);
        // Having a start time is what makes an entry running.
        if (c.running) entry.timerStartedAt = 5000;
        entry.lockedReason = c.lockedReason;
        EXPECT_EQ(entryRowActions(entry, kToday), c.expected) << c.name;
    }
}

// No reason gives an empty label. A reason without its own word, even an empty string, still reads
// "Locked", so a locked entry is never shown as unlocked.
TEST(EntryRowActions, LockLabels) {
    const std::pair<std::optional<std::string>, const char*> cases[] = {
        {std::nullopt, ""},         {"invoiced", "Invoiced"}, {"approved", "Approved"},
        {"submitted", "Submitted"}, {"archived", "Locked"},   {"", "Locked"},
    };
    for (const auto& [reason, label] : cases) {
        auto entry = sampleEntry("e1", kToday);
        entry.lockedReason = reason;
        EXPECT_EQ(lockLabel(entry), label) << reason.value_or("none");
    }
}

// An editor over a stored entry of 1:30, opened as the row showed it.
struct EditorFixture : ::testing::Test {
    static TimeEntry reviewEntry() {
        auto e = sampleEntry("e1", kToday, 5400);
        e.notes = "Review";
        return e;
    }
    // Members are built before this body runs, in the order declared, so `entry` is ready for both
    // the editor and the store.
    EditorFixture() { store.put(entry); }
    TimeEntry entry = reviewEntry();
    FakeEntryStore store;
    // "1:30" is the text for the entry's 5400 seconds. The editor takes it as the starting text
    // against which later typing is judged.
    EntryEditor editor{entry, "1:30"};
};

TEST_F(EditorFixture, PatchHoldsOnlyWhatChanged) {
    struct Case {
        const char* name;
        std::function<void(EntryEditor&)> edit;
        json patch;
    };
    // Duration is judged by its trimmed text, not its value: " 1:30 " is no change, but "90m" is
    // sent as 5400 although the entry already holds that. Zero is allowed here, unlike in the
    // entry form. Notes keep their outer spaces. A new task sends project and task together, even
    // within the same project, and a different billable flag alone sends nothing.
    const Case cases[] = {
        {"nothing", [](EntryEditor&) {}, json::object()},
        {"duration text only padded", [](EntryEditor& e) { e.setDurationText(" 1:30 "); }, json::object()},
        {"notes as typed", [](EntryEditor& e) { e.setNotes("  Review again "); }, {{"notes", "  Review again "}}},
        {"duration", [](EntryEditor& e) { e.setDurationText("0:45"); }, {{"durationSeconds", 2700}}},
        {"duration zero", [](EntryEditor& e) { e.setDurationText("0:00"); }, {{"durationSeconds", 0}}},
        {"same value typed otherwise", [](EntryEditor& e) { e.setDurationText("90m"); }, {{"durationSeconds", 5400}}},
        {"date", [](EntryEditor& e) { e.setDate(kEarlier); }, {{"spentDate", kEarlier}}},
        {"task",
         [](EntryEditor& e) {
             e.choose({"p1", "t2", false});
         },
         {{"projectId", "p1"}, {"taskId", "t2"}}},
        {"billable alone",
         [](EntryEditor& e) {
             e.choose({"p1", "t1", false});
         },
         json::object()},
    };
    for (const auto& c : cases) {
        // Each case needs its own editor, because edits stay in the one they were made in.
        EntryEditor fresh(entry, "1:30");
        c.edit(fresh);
        EXPECT_EQ(fresh.patch(entry), std::optional<json>(c.patch)) << c.name;
    }
}

TEST_F(EditorFixture, UnreadableDurationIsRefusedBeforeTheStore) {
    editor.setDurationText("an hour");
    EXPECT_EQ(editor.save(store), EntryEditor::Outcome::KeptOpen);
    EXPECT_EQ(editor.error(), "Use a duration like 1:30, 1.5 or 90m");
    EXPECT_TRUE(store.commands.empty());
}

// Version 3 is the one sampleEntry sets, and the patch names the notes alone.
TEST_F(EditorFixture, SaveSendsAnEditAgainstTheVersionAndCloses) {
    editor.setNotes("Done");
    EXPECT_EQ(editor.save(store), EntryEditor::Outcome::Closed);
    ASSERT_EQ(store.commands.size(), 1u);
    EXPECT_EQ(store.commands[0],
              (json{{"type", "edit"}, {"entryId", "e1"}, {"expectedVersion", 3}, {"patch", {{"notes", "Done"}}}}));
}

TEST_F(EditorFixture, UnchangedEditorClosesWithoutACommand) {
    EXPECT_EQ(editor.save(store), EntryEditor::Outcome::Closed);
    EXPECT_TRUE(store.commands.empty());
}

TEST_F(EditorFixture, RunningTimerIsLeftAloneUnlessTheDurationChanges) {
    auto running = entry;
    running.timerStartedAt = 1000;
    store.put(running);
    EntryEditor onRunning(running, "1:30");
    onRunning.setDate(kEarlier);
    EXPECT_TRUE(onRunning.movesRunningTimer(running));
    // No durationSeconds is in the patch, so moving the entry to another day does not touch the
    // time the timer has gathered.
    EXPECT_EQ(onRunning.patch(running), std::optional<json>(json{{"spentDate", kEarlier}}));
    // Back on the day it was opened with, the date no longer counts as a change.
    onRunning.setDate(kToday);
    EXPECT_FALSE(onRunning.movesRunningTimer(running));
    EXPECT_FALSE(onRunning.movesRunningTimer(entry)) << "a stopped entry shows no such line";
}

TEST_F(EditorFixture, ChangeFromAnotherDeviceIsRefusedAndKeepsTheUserValues) {
    // Another device moved the entry to another task and day after the editor opened.
    auto newer = entry;
    // The store now holds version 4 while the editor still remembers version 3.
    newer.version = 4;
    newer.taskId = "t2";
    newer.spentDate = kEarlier;
    store.put(newer);
    editor.setNotes("Mine");
    store.refuseNext("Entry changed on another device");
    EXPECT_EQ(editor.save(store), EntryEditor::Outcome::KeptOpen);
    // The first save must carry the old version. With version 4 the store could not tell that the
    // user had never seen the newer entry.
    EXPECT_EQ(store.commands.back()["expectedVersion"], 3) << "made against what the user saw";
    EXPECT_EQ(editor.error(), "Entry changed on another device");
    EXPECT_EQ(editor.notes(), "Mine");
    // Saving again, having seen the message, applies only the user's change over the newer entry.
    EXPECT_EQ(editor.save(store), EntryEditor::Outcome::Closed);
    // After the refusal the editor expects version 4. Task and day are absent from the patch, so
    // the other device's values survive.
    EXPECT_EQ(store.commands.back(),
              (json{{"type", "edit"}, {"entryId", "e1"}, {"expectedVersion", 4}, {"patch", {{"notes", "Mine"}}}}));
}

TEST_F(EditorFixture, PatchLeavesAloneWhatOnlyAnotherDeviceChanged) {
    struct Case {
        const char* name;
        std::function<void(TimeEntry&)> elsewhere;
        std::function<void(EntryEditor&)> edit;
        json patch;
    };
    // A field is sent only if the user changed it from the opened value and the stored entry does
    // not already hold the result. So "Same" typed on both sides sends nothing, while "Mine" over
    // "Theirs" is sent. Picking t3 and then t1 again ends at the opened task, so the other
    // device's t2 is left alone.
    const Case cases[] = {
        {"untouched fields",
         [](TimeEntry& e) {
             e.notes = "Theirs";
             e.spentDate = kEarlier;
             e.taskId = "t2";
         },
         [](EntryEditor& e) { e.setDurationText("2:00"); },
         {{"durationSeconds", 7200}}},
        {"the same change made on both", [](TimeEntry& e) { e.notes = "Same"; },
         [](EntryEditor& e) { e.setNotes("Same"); }, json::object()},
        {"a change over theirs",
         [](TimeEntry& e) { e.notes = "Theirs"; },
         [](EntryEditor& e) { e.setNotes("Mine"); },
         {{"notes", "Mine"}}},
        {"a task chosen back to where it opened", [](TimeEntry& e) { e.taskId = "t2"; },
         [](EntryEditor& e) {
             e.choose({"p1", "t3", true});
             e.choose({"p1", "t1", true});
         },
         json::object()},
    };
    for (const auto& c : cases) {
        auto current = entry;
        c.elsewhere(current);
        EntryEditor fresh(entry, "1:30");
        c.edit(fresh);
        EXPECT_EQ(fresh.patch(current), std::optional<json>(c.patch)) << c.name;
    }
}

TEST_F(EditorFixture, IncompleteDateCountsAsNoDate) {
    auto running = entry;
    running.timerStartedAt = 1000;
    store.put(running);
    // What the masked date field reads back while it is emptied or typed into.
    for (const char* typed : {"--", "", "2026-03-0", "2026-0-02", "2026-03-0x"}) {
        EntryEditor fresh(running, "1:30");
        fresh.setDate(typed);
        EXPECT_FALSE(fresh.movesRunningTimer(running)) << typed;
        EXPECT_EQ(fresh.patch(running), std::optional<json>(json::object())) << typed;
        // An incomplete date leaves the patch empty, so the editor closes as unchanged and sends
        // no command.
        EXPECT_EQ(fresh.save(store), EntryEditor::Outcome::Closed) << typed;
    }
    EXPECT_TRUE(store.commands.empty());
    // A complete date on the same running entry does count as a move, which shows that the results
    // above come from the unfinished texts.
    EntryEditor complete(running, "1:30");
    complete.setDate(kEarlier);
    EXPECT_TRUE(complete.movesRunningTimer(running));
}

TEST_F(EditorFixture, AnEntryLockedElsewhereShowsTheLock) {
    auto locked = entry;
    locked.version = 4;
    locked.lockedReason = "approved";
    store.put(locked);
    editor.setNotes("Mine");
    store.refuseNext("Entry is locked");
    EXPECT_EQ(editor.save(store), EntryEditor::Outcome::KeptOpen);
    // The editor opened at version 3, yet for a locked entry it sends the stored version 4. With
    // the old number the user could be told of a conflict when the lock is the real obstacle.
    EXPECT_EQ(store.commands.back()["expectedVersion"], 4) << "the store answers with the lock, not a conflict";
    EXPECT_EQ(editor.error(), "Entry is locked");
    EXPECT_EQ(editor.notes(), "Mine");
}

TEST_F(EditorFixture, DeleteSendsTheVersionAndShowsARefusal) {
    store.refuseNext("Entry is locked");
    EXPECT_EQ(editor.remove(store), EntryEditor::Outcome::KeptOpen);
    EXPECT_EQ(editor.error(), "Entry is locked");
    EXPECT_EQ(editor.remove(store), EntryEditor::Outcome::Closed);
    // The refused delete did not raise the version, so the second one carries 3 again.
    EXPECT_EQ(store.commands.back(), (json{{"type", "delete"}, {"entryId", "e1"}, {"expectedVersion", 3}}));
}

TEST_F(EditorFixture, AnEntryGoneFromTheStoreIsReported) {
    // Emptying the map stands for a deletion elsewhere. The editor looks the entry up before
    // sending, so the message is its own and no command goes out.
    store.entries.clear();
    editor.setNotes("x");
    EXPECT_EQ(editor.save(store), EntryEditor::Outcome::KeptOpen);
    EXPECT_EQ(editor.error(), "Entry not found");
    EXPECT_TRUE(store.commands.empty());
}

} // namespace
} // namespace wrenfold
