/*
 * Checks the form that either starts a timer or adds finished time, using a fake store that
 * records commands and can refuse the next one. The duration text and the add-only flag pick the
 * mode, the option scores pick the default project and task, and submit() turns these into one
 * command. Local refusals never reach the store. Accepted submits empty the texts and the work
 * item link, while refused ones keep them for another try.
 */
#include "ui/entry/EntryForm.h"
#include "tests/ui/entry/FakeEntryStore.h"

#include <gtest/gtest.h>

namespace wrenfold {
namespace {

using nlohmann::json;
using test::FakeEntryStore;

constexpr const char* kToday = "2026-03-04";
constexpr const char* kYesterday = "2026-03-03";

// The two options differ in project, task and billable flag, so a comparison of the picked value
// shows which one was taken.
std::vector<PickerOption> twoOptions() {
    std::vector<PickerOption> options(2);
    options[0].projectId = "p1";
    options[0].taskId = "t1";
    options[1].projectId = "p2";
    options[1].taskId = "t2";
    options[1].billable = false;
    return options;
}

// Scores go with the options by position, so there must be one for each. With the default equal
// scores the first option, p1 and t1, is preselected and the form can be submitted at once.
EntryForm formFor(const std::string& day, bool addOnly = false, std::vector<double> scores = {0, 0}) {
    EntryForm form(day, kToday, addOnly);
    form.setChoices(twoOptions(), std::move(scores));
    return form;
}

// Blank text counts as no duration, so spaces alone still mean Start. An add-only form stays in
// Add even when the text is empty.
TEST(EntryForm, ModeFollowsTheDurationText) {
    struct Case {
        bool addOnly;
        const char* duration;
        EntryForm::Mode mode;
    };
    const Case cases[] = {
        {false, "", EntryForm::Mode::Start},
        {false, "  ", EntryForm::Mode::Start},
        {false, "1:30", EntryForm::Mode::Add},
        {true, "", EntryForm::Mode::Add},
    };
    for (const auto& c : cases) {
        auto form = formFor(kToday, c.addOnly);
        form.setDurationText(c.duration);
        EXPECT_EQ(form.mode(), c.mode) << c.duration;
    }
}

TEST(EntryForm, HintLineNamesAnotherDayInTheWordsOfTheMode) {
    struct Case {
        const char* day;
        bool addOnly;
        const char* duration;
        bool shown;
        const char* hint;
    };
    // Today needs no hint, yet an add-only form keeps the line with an empty text. The days next
    // to today are named by word and others by weekday and date. The year is added only when it
    // differs from today's: 2 March 2026 reads "Mon 2 Mar", while 30 December 2025 reads "Tue 30
    // Dec 2025".
    const Case cases[] = {
        {kToday, false, "", false, ""},
        {kToday, true, "", true, ""},
        {kYesterday, false, "", true, "The timer counts toward yesterday."},
        {kYesterday, false, "2", true, "Adds the time to yesterday."},
        {"2026-03-05", true, "", true, "Adds the time to tomorrow."},
        {"2026-03-02", false, "", true, "The timer counts toward Mon 2 Mar."},
        {"2025-12-30", false, "1", true, "Adds the time to Tue 30 Dec 2025."},
    };
    for (const auto& c : cases) {
        auto form = formFor(c.day, c.addOnly);
        form.setDurationText(c.duration);
        EXPECT_EQ(form.showsHintLine(), c.shown) << c.day;
        EXPECT_EQ(form.hint(), c.hint) << c.day;
    }
}

TEST(EntryForm, DefaultIsTheMostRecentOptionUntilTheUserChooses) {
    // With equal scores the first option wins. In the next check 7 beats 0, so the second one
    // does.
    EXPECT_EQ(formFor(kToday, false, {0, 0}).value(), (PickerValue{"p1", "t1", true}));
    auto form = formFor(kToday, false, {0, 7});
    EXPECT_EQ(form.value(), (PickerValue{"p2", "t2", false}));
    form.choose({"p1", "t1", true});
    // New scores again favour the second option, as when the choices are refreshed while the form
    // is open. They may move a default, but not a value the user picked.
    form.setChoices(twoOptions(), {0, 9});
    EXPECT_EQ(form.value(), (PickerValue{"p1", "t1", true})) << "a chosen value stays";
    // This form never received choices, so there is no value to fall back on.
    EntryForm empty(kToday, kToday, false);
    EXPECT_EQ(empty.value(), std::nullopt);
}

TEST(EntryForm, StartSendsTheDayOnlyWhenItIsNotToday) {
    for (const std::string day : {kToday, kYesterday}) {
        FakeEntryStore store;
        auto form = formFor(day);
        form.setNotes("  Fix the login page \n");
        ASSERT_EQ(form.submit(store), EntryForm::Outcome::Accepted);
        ASSERT_EQ(store.commands.size(), 1u);
        // The whole command is compared, so a spentDate sent for today would fail the test. The
        // missing work item is an explicit null, and the notes arrive without their outer spaces
        // and line break.
        json expected = {{"type", "start"}, {"entryId", "new-1"},    {"projectId", "p1"},
                         {"taskId", "t1"},  {"workItemId", nullptr}, {"notes", "Fix the login page"},
                         {"billable", true}};
        if (day != kToday) expected["spentDate"] = day;
        EXPECT_EQ(store.commands[0], expected) << day;
        EXPECT_EQ(form.notes(), "");
    }
}

TEST(EntryForm, AddReadsTheDurationAndRefusesNothingOrZero) {
    struct Case {
        const char* text;
        std::optional<std::int64_t> seconds; // none: refused before the store
    };
    // A plain number is hours, a comma works as the decimal sign and "m" marks minutes: "1,5" is
    // 1.5 x 3600 = 5400 seconds, the same as "90m". "1:60" is refused because its minutes go past
    // 59, and zero is refused however it is written.
    const Case cases[] = {
        {"1:30", 5400},      {"1,5", 5400},          {"90m", 5400},          {"2", 7200},
        {"0", std::nullopt}, {"0:00", std::nullopt}, {"soon", std::nullopt}, {"1:60", std::nullopt},
    };
    for (const auto& c : cases) {
        FakeEntryStore store;
        auto form = formFor(kYesterday, true);
        form.setDurationText(c.text);
        const auto outcome = form.submit(store);
        if (!c.seconds) {
            EXPECT_EQ(outcome, EntryForm::Outcome::Refused) << c.text;
            EXPECT_EQ(form.error(), "Enter a duration like 1:30, 1.5 or 90m") << c.text;
            EXPECT_TRUE(store.commands.empty()) << c.text;
            EXPECT_EQ(form.durationText(), c.text) << "the typed text stays";
            continue;
        }
        ASSERT_EQ(outcome, EntryForm::Outcome::Accepted) << c.text;
        ASSERT_EQ(store.commands.size(), 1u);
        EXPECT_EQ(store.commands[0]["type"], "create");
        EXPECT_EQ(store.commands[0]["spentDate"], kYesterday);
        EXPECT_EQ(store.commands[0]["durationSeconds"], *c.seconds) << c.text;
        EXPECT_EQ(form.durationText(), "");
    }
}

TEST(EntryForm, WithoutProjectsAsksForOneOnTheWeb) {
    FakeEntryStore store;
    // Built without setChoices, so the form has no project to send and must refuse by itself.
    EntryForm form(kToday, kToday, false);
    EXPECT_EQ(form.submit(store), EntryForm::Outcome::Refused);
    EXPECT_EQ(form.error(), "Create a project on the web first.");
    EXPECT_TRUE(store.commands.empty());
}

TEST(EntryForm, RefusalShowsTheStoreMessageAndKeepsTheTexts) {
    FakeEntryStore store;
    auto form = formFor(kToday);
    form.setNotes("Call");
    form.setDurationText("1:00");
    // The scripted refusal covers one command only, so the second submit below passes with the
    // same texts.
    store.refuseNext("Too many unsynced changes. Reconnect to continue.");
    EXPECT_EQ(form.submit(store), EntryForm::Outcome::Refused);
    EXPECT_EQ(form.error(), "Too many unsynced changes. Reconnect to continue.");
    EXPECT_EQ(form.notes(), "Call");
    EXPECT_EQ(form.durationText(), "1:00");
    EXPECT_EQ(form.submit(store), EntryForm::Outcome::Accepted);
    EXPECT_EQ(form.error(), "") << "a success clears the earlier error";
}

TEST(EntryForm, TheLinkedWorkItemTravelsWithTheCommandUntilOneIsAccepted) {
    // An empty duration sends a start command and "1:00" a create command, and both must carry the
    // link.
    for (const std::string duration : {"", "1:00"}) {
        FakeEntryStore store;
        auto form = formFor(kToday);
        form.setDurationText(duration);
        form.setWorkItemId("wi-12");
        store.refuseNext("Not ready");
        EXPECT_EQ(form.submit(store), EntryForm::Outcome::Refused);
        EXPECT_EQ(form.workItemId(), "wi-12") << "a refusal keeps the link";
        ASSERT_EQ(form.submit(store), EntryForm::Outcome::Accepted);
        ASSERT_EQ(store.commands.size(), 2u);
        // Index 1 is the accepted attempt, since the fake records the refused one as well.
        EXPECT_EQ(store.commands[1]["workItemId"], "wi-12") << "duration '" << duration << "'";
        EXPECT_EQ(form.workItemId(), std::nullopt) << "a success clears the link";

        // The accepted submit already cleared the link, so it is set again here to show that
        // removing it by hand also works.
        form.setWorkItemId("wi-12");
        form.setWorkItemId(std::nullopt);
        ASSERT_EQ(form.submit(store), EntryForm::Outcome::Accepted);
        EXPECT_EQ(store.commands.back()["workItemId"], nullptr) << "after unlinking the command says null";
    }
}

} // namespace
} // namespace wrenfold
