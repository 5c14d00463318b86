/*
 * Brings up screens of the popover and checks what a separate client reads from them over the
 * accessibility bus. A test first opens a screen, may click or type, then calls read(), which
 * fetches the tree and checks the general rules; shown() looks up nodes in that stored tree. Node
 * pointers belong to the latest read, so they have to be looked up again after the next one. The
 * application is created before the tests run, since reading needs its process id and a working
 * event loop.
 */
#include "tests/ui/PopoverScreens.h"
#include "tests/ui/atspi/AccessibleTree.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

namespace wrenfold::uitest {
namespace {

using Node = AccessibleNode;

std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& line : lines) out += "\n  " + line;
    return out;
}

// Each screen of the popover as a screen reader reads it over the accessibility bus.
class ScreenReaderTest : public ::testing::Test {
protected:
    // The tree, and a failure for each general rule it breaks.
    Node read() {
        screens.settleAndDraw();
        tree = readAccessibleTree();
        // Set to any value, even an empty one, this variable prints the shown nodes, which helps
        // to find the role and name a test has to ask for.
        if (qEnvironmentVariableIsSet("WRENFOLD_ATSPI_DUMP")) {
            for (const auto* node : shownNodes(tree)) std::fprintf(stderr, "  %s\n", describe(*node).c_str());
        }
        // A failed check does not end the test. If the walk itself failed, the walker's message is
        // the one line reported and later lookups find nothing. The faults are worked out a second
        // time only on failure, when gtest evaluates the streamed message.
        EXPECT_TRUE(accessibilityFaults(tree).empty()) << joined(accessibilityFaults(tree));
        return tree;
    }
    // The one shown node with this role and name.
    const Node* shown(const std::string& role, const std::string& name) {
        const Node* found = nullptr;
        int count = 0;
        for (const auto* node : shownNodes(tree)) {
            if (node->value("role", "") == role && node->value("name", "") == name) {
                found = node;
                ++count;
            }
        }
        // A miss is recorded as a failure but the test goes on with null, so a test that uses the
        // node asserts on it first.
        EXPECT_GE(count, 1) << "shown " << role << " \"" << name << "\"";
        return found;
    }
    std::vector<const Node*> shownWithRole(const std::string& role) {
        std::vector<const Node*> out;
        for (const auto* node : shownNodes(tree)) {
            if (node->value("role", "") == role) out.push_back(node);
        }
        return out;
    }

    PopoverScreens screens{false};
    Node tree;
};

TEST_F(ScreenReaderTest, SignInNamesEveryFieldAndKeepsThePasswordUnread) {
    ASSERT_TRUE(screens.signedOut());
    screens.screen.type(QStringLiteral("emailField"), QStringLiteral("ada@example.com"));
    screens.screen.type(QStringLiteral("passwordField"), QStringLiteral("hunter22"));
    read();
    EXPECT_NE(shown("text", "Email"), nullptr);
    const Node* password = shown("password text", "Password");
    ASSERT_NE(password, nullptr) << "the password field is named";
    // Looks for the typed password itself, on top of the mask check that read() makes on shown
    // password fields. A missing text counts as empty and passes.
    EXPECT_EQ(password->value("text", "").find("hunter22"), std::string::npos);
    EXPECT_NE(shown("text", "Server"), nullptr);
    EXPECT_NE(shown("image", "Wrenfold"), nullptr);
    const Node* signIn = shown("push button", "Sign in");
    ASSERT_NE(signIn, nullptr);
    EXPECT_TRUE(hasState(*signIn, "enabled"));
}

TEST_F(ScreenReaderTest, AnEmptyFormReportsItsSignInButtonDisabled) {
    ASSERT_TRUE(screens.signedOut());
    read();
    const Node* signIn = shown("push button", "Sign in");
    ASSERT_NE(signIn, nullptr);
    EXPECT_FALSE(hasState(*signIn, "enabled")) << describe(*signIn);
    // "enabled" and "sensitive" are separate AT-SPI states, so both have to be gone.
    EXPECT_FALSE(hasState(*signIn, "sensitive")) << describe(*signIn);
}

TEST_F(ScreenReaderTest, DayViewRowsFooterAndAccountGroup) {
    ASSERT_TRUE(screens.dayView());
    read();
    for (const char* name :
         {"Previous day", "Next day", "Add an expense", "Open timesheet", "Sign out", "Workspace: Acme"}) {
        EXPECT_NE(shown("push button", name), nullptr) << name;
    }
    // Searches the whole tree, so a row that is not on screen counts too. rfind at position 0 is a
    // starts-with test, and the amount may stand anywhere in the name, which leaves the wording
    // around it open.
    const auto expenseRows = findNodes(tree, [](const Node& node) {
        return node.value("role", "") == "push button" && node.value("name", "").rfind("Train to Leeds, ", 0) == 0 &&
               node.value("name", "").find("45.50") != std::string::npos;
    });
    EXPECT_EQ(expenseRows.size(), 1U) << "an expense row, named by its text and amount";
    EXPECT_NE(shown("push button", "Website · Design, 1:30"), nullptr) << "an entry row";
    const Node* workspace = shown("push button", "Workspace: Acme");
    ASSERT_NE(workspace, nullptr);
    EXPECT_TRUE(hasState(*workspace, "collapsed")) << describe(*workspace);
}

TEST_F(ScreenReaderTest, TheNotesFieldIsAnExpandedComboBoxWhileSuggestionsShow) {
    ASSERT_TRUE(screens.dayView());
    read();
    const Node* notes = shown("text", "Notes");
    ASSERT_NE(notes, nullptr) << "a plain field before it has the focus";
    EXPECT_FALSE(hasState(*notes, "expanded"));

    screens.screen.click(QStringLiteral("notesField"));
    // The click changes the field's role, so the tree is read again and the field looked up as a
    // combo box. The pointer in notes led into the replaced tree and is not used from here on.
    read();
    const Node* combo = shown("combo box", "Notes");
    ASSERT_NE(combo, nullptr) << "suggestions show: a combo box";
    EXPECT_TRUE(hasState(*combo, "expanded")) << describe(*combo);
    EXPECT_TRUE(hasState(*combo, "editable")) << describe(*combo);
    const auto relations = combo->value("relations", nlohmann::json::object());
    // Asserted because the lookup below is on a const object, where [] needs the key to exist.
    ASSERT_TRUE(relations.contains("controller for")) << relations.dump();
    const auto* list = nodeAt(tree, relations["controller for"][0].get<std::vector<int>>());
    ASSERT_NE(list, nullptr);
    // The role and the quoted name take exactly 12 characters of the line, so the states behind
    // them do not matter.
    EXPECT_EQ(describe(*list).substr(0, 12), "list \"Tasks\"");
    EXPECT_EQ(list->value("children", nlohmann::json::array()).size(), 2U) << "two suggestions";
}

TEST_F(ScreenReaderTest, EntryEditor) {
    ASSERT_TRUE(screens.dayView());
    screens.screen.click(QStringLiteral("entryRow-e1"));
    read();
    for (const char* name : {"Date", "Duration", "Notes"}) EXPECT_NE(shown("text", name), nullptr) << name;
    for (const char* name : {"Delete", "Expense", "Cancel", "Save"}) {
        EXPECT_NE(shown("push button", name), nullptr) << name;
    }
}

TEST_F(ScreenReaderTest, WorkspaceMenuReportsTheCurrentWorkspaceChecked) {
    ASSERT_TRUE(screens.dayView());
    screens.screen.click(QStringLiteral("workspaceButton"));
    read();
    const Node* current = shown("list item", "Acme, Owner");
    const Node* other = shown("list item", "Northwind Studio, Member");
    ASSERT_NE(current, nullptr);
    ASSERT_NE(other, nullptr);
    EXPECT_TRUE(hasState(*current, "checked")) << describe(*current);
    // Shows that the state tells the rows apart; a menu that checked every row would pass the line
    // above.
    EXPECT_FALSE(hasState(*other, "checked")) << describe(*other);
    EXPECT_TRUE(hasState(*other, "focusable")) << "rows take the keyboard";
    const Node* button = shown("push button", "Workspace: Acme");
    ASSERT_NE(button, nullptr) << "the workspace button";
    EXPECT_TRUE(hasState(*button, "expanded")) << describe(*button);
    EXPECT_FALSE(hasState(*button, "checked")) << "open is said as expanded, not as pressed";
}

// A new and an existing expense can be edited; a read-only or invoiced one reports every field
// disabled and nothing editable, while Back and Close stay usable. (The editor is named "Edit
// expense" also when it only shows one.)
struct EditorCase {
    // Picks the expense to open and, with its hyphen replaced, names the test.
    const char* kind;
    const char* dialog;
    // Whether fields should report enabled and sensitive, and text fields editable as well.
    bool editable;
    bool billable; // the project allows billing (the new expense proposes the non-billable one)
};
class ExpenseEditorReading : public ScreenReaderTest, public ::testing::WithParamInterface<EditorCase> {};

TEST_P(ExpenseEditorReading, FieldsReportWhetherTheyCanChange) {
    const auto& c = GetParam();
    ASSERT_TRUE(screens.expenseEditor(c.kind));
    read();
    const Node* dialog = shown("dialog", c.dialog);
    ASSERT_NE(dialog, nullptr);
    const std::set<std::string> alwaysUsable{"Back", "Close", "Cancel"};
    int fields = 0;
    // Only nodes under the dialog are walked, so controls elsewhere in the popover cannot count as
    // fields.
    for (const auto* node : shownNodes(*dialog)) {
        const std::string role = node->value("role", "");
        if (role != "text" && role != "check box" && role != "push button" && role != "combo box") continue;
        // The billable box is checked below; the receipt's web link is a way out, not a field.
        if (node->value("name", "") == "Billable" || node->value("name", "") == "Open on the web") continue;
        if (alwaysUsable.contains(node->value("name", ""))) {
            EXPECT_TRUE(hasState(*node, "enabled")) << describe(*node);
            continue;
        }
        // Buttons that are not on the always usable list count as fields too, and must be disabled
        // along with the inputs when the expense cannot change.
        ++fields;
        EXPECT_EQ(hasState(*node, "enabled"), c.editable) << describe(*node);
        EXPECT_EQ(hasState(*node, "sensitive"), c.editable) << describe(*node);
        if (role == "text") {
            EXPECT_EQ(hasState(*node, "editable"), c.editable) << describe(*node);
        }
    }
    // Without a minimum the loop would pass on a dialog that shows no fields at all.
    EXPECT_GE(fields, 5) << "project, amount, date, category, notes";
    const Node* billable = shown("check box", "Billable");
    ASSERT_NE(billable, nullptr);
    EXPECT_EQ(hasState(*billable, "checked"), c.billable) << describe(*billable);
    // Both conditions are needed: an existing expense has the box enabled, a new one has it
    // disabled because billing is not allowed, and a read-only one has it checked but disabled.
    EXPECT_EQ(hasState(*billable, "enabled"), c.editable && c.billable) << describe(*billable);
}

INSTANTIATE_TEST_SUITE_P(Kinds, ExpenseEditorReading,
                         ::testing::Values(EditorCase{"new", "New expense", true, false},
                                           EditorCase{"existing", "Edit expense", true, true},
                                           EditorCase{"read-only", "Edit expense", false, true},
                                           EditorCase{"invoiced", "Edit expense", false, true}),
                         [](const ::testing::TestParamInfo<EditorCase>& kind) {
                             // gtest accepts only letters, digits and underscores in these names,
                             // so "read-only" becomes "read_only".
                             std::string name = kind.param.kind;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

TEST_F(ScreenReaderTest, UpdateBannerAndOverlay) {
    ASSERT_TRUE(screens.signedOut());
    screens.offerUpdate(false);
    read();
    EXPECT_NE(shown("push button", "Later"), nullptr);
    screens.offerUpdate(true);
    read();
    EXPECT_NE(shown("push button", "Update now"), nullptr);
}

TEST_F(ScreenReaderTest, IdlePrompt) {
    ASSERT_TRUE(screens.dayView());
    screens.idleReturn();
    read();
    const Node* prompt = shown("alert", "You left the timer running");
    ASSERT_NE(prompt, nullptr);
    std::vector<std::string> choices;
    for (const auto* node : shownNodes(*prompt)) {
        if (node->value("role", "") == "push button") choices.push_back(node->value("name", ""));
    }
    // The character before AM is a narrow no-break space; a plain space would not compare equal.
    const std::string time = "09:20\u202fAM";
    // Comparing whole vectors checks the order and number of the buttons too, so an extra one
    // fails.
    EXPECT_EQ(choices,
              (std::vector<std::string>{"Go back to " + time + " and stop", "Go back to " + time + " and keep going",
                                        "Continue anyway (keep 0:40)"}));
    const Node* stop = shown("push button", "Go back to " + time + " and stop");
    ASSERT_NE(stop, nullptr);
    EXPECT_TRUE(hasState(*stop, "focused"));
}

} // namespace
} // namespace wrenfold::uitest

// A real window system and the accessibility bridge, always on, as with a screen reader running
// (the accessibility bus comes from the headless session, see scripts/headless-extras).
int main(int argc, char** argv) {
    // Both variables have to be set before QGuiApplication is built, as its constructor loads the
    // platform plugin.
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
