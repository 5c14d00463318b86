/*
 * Checks the text, the file and the rules behind launching at login: the exact macOS launch agent
 * plist and Linux autostart entry, the entry on disk, and how a login item is toggled and migrated
 * at start. The text functions are compared as plain strings. The file tests use a fresh temporary
 * folder and expect exactly what autostartEntry returns, so the format itself is pinned in one
 * test. The rule tests run on a fake item that counts its calls, which shows whether a change was
 * attempted as well as what was answered.
 */
#include "shell/login/AutostartEntry.h"
#include "shell/login/LaunchAgentPlist.h"
#include "shell/login/LoginItemRules.h"
#include "shell/platform/XdgAutostart.h"

#include "tests/shell/platform/FakeLoginItem.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <string>

namespace wrenfold {
namespace {

// A file that cannot be opened reads as "<missing>", so a failed comparison names the cause
// instead of showing an empty string.
std::string readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return "<missing>";
    return file.readAll().toStdString();
}

// The assertion returns from this helper only: a failed open marks the test as failed, but the
// caller runs on. The bytes are flushed when the QFile leaves scope, before the code under test
// reads the file.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

TEST(LaunchAgentPlist, IsTheFixedTextToTheByte) {
    EXPECT_EQ(
        launchAgentPlist("Wrenfold Timer", "/Applications/Wrenfold Timer.app/Contents/MacOS/wrenfold-timer"),
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<plist version=\"1.0\">\n"
        "  <dict>\n"
        "  <key>Label</key>\n"
        "  <string>Wrenfold Timer</string>\n"
        "  <key>ProgramArguments</key>\n"
        "  <array><string>/Applications/Wrenfold Timer.app/Contents/MacOS/wrenfold-timer</string></array>\n"
        "  <key>RunAtLoad</key>\n"
        "  <true/>\n"
        "  </dict>\n"
        "</plist>");
}

// An ampersand or angle bracket left raw would break the XML, so the path has to be escaped to
// remain the single program argument.
TEST(LaunchAgentPlist, APathWithMarkupStaysOneString) {
    const auto text = launchAgentPlist("Wrenfold Timer", "/Users/me/Tom & Jerry/<x>/wrenfold-timer");
    EXPECT_NE(text.find("<array><string>/Users/me/Tom &amp; Jerry/&lt;x&gt;/wrenfold-timer</string></array>\n"),
              std::string::npos)
        << text;
}

// The folder name holds a space; without the quotes Exec would be split into the program
// /opt/Wrenfold and an argument.
TEST(AutostartEntry, StartsTheExecutableUnderTheProductName) {
    EXPECT_EQ(autostartEntry("Wrenfold Timer", "/opt/Wrenfold Timer/bin/wrenfold-timer"),
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Name=Wrenfold Timer\n"
              "Exec=\"/opt/Wrenfold Timer/bin/wrenfold-timer\"\n"
              "Terminal=false\n"
              "X-GNOME-Autostart-enabled=true\n");
}

// An Exec value is escaped twice. Within the quotes a dollar sign, backtick, double quote or
// backslash gets a backslash, then the file's string rules double each backslash: one backslash in
// the path becomes two, then four. A percent sign is doubled because a single one starts a field
// code.
TEST(AutostartEntry, AnyFileNameRunsAsItself) {
    const struct {
        std::string path;
        std::string exec;
    } cases[] = {
        {R"(/home/me/50% off/timer)", R"(Exec="/home/me/50%% off/timer")"},
        {R"(/home/me/$HOME/`id`/timer)", R"(Exec="/home/me/\\$HOME/\\`id\\`/timer")"},
        {R"(/home/me/say "hi"/timer)", R"(Exec="/home/me/say \\"hi\\"/timer")"},
        {R"(/home/me/back\slash/timer)", R"(Exec="/home/me/back\\\\slash/timer")"},
        // A line break would otherwise start a key of its own.
        {"/home/me/two\nHidden=true/timer", R"(Exec="/home/me/two\nHidden=true/timer")"},
    };
    for (const auto& c : cases) {
        const auto text = autostartEntry("Wrenfold Timer", c.path);
        EXPECT_NE(text.find("\n" + c.exec + "\n"), std::string::npos) << text;
        // Hidden=true makes a desktop entry count as deleted, so a raw line break in such a path
        // would switch the autostart off.
        EXPECT_EQ(text.find("\nHidden="), std::string::npos) << text;
    }
}

// The autostart folder is not created here: a test either makes it or relies on enable() to do so.
class XdgAutostartTest : public ::testing::Test {
protected:
    QString entry() const { return dir.filePath("config/autostart/app.wrenfold.timer.desktop"); }
    QString legacy() const { return dir.filePath("config/autostart/Wrenfold.desktop"); }
    // Items made here share one entry path and differ only in the executable, like one program
    // before and after it was moved.
    XdgAutostart at(const QString& executable) const { return XdgAutostart(entry(), "Wrenfold Timer", executable); }

    QTemporaryDir dir;
};

TEST_F(XdgAutostartTest, EnabledMeansTheEntryExists) {
    auto item = at("/opt/wrenfold/wrenfold-timer");
    // The answer is an optional: false is a known "off", while nullopt means that there is no
    // answer.
    EXPECT_EQ(item.isEnabled(), false);
    ASSERT_TRUE(item.enable()) << "creates the missing folder";
    EXPECT_EQ(item.isEnabled(), true);
    EXPECT_EQ(readFile(entry()), autostartEntry("Wrenfold Timer", "/opt/wrenfold/wrenfold-timer"));
    ASSERT_TRUE(item.disable());
    EXPECT_EQ(item.isEnabled(), false);
    EXPECT_FALSE(QFile::exists(entry()));
    EXPECT_TRUE(item.disable()) << "already off";
}

// Without a path the state is unknown rather than off, and disabling fails too, unlike disabling
// an item that is already off.
TEST_F(XdgAutostartTest, WithoutAHomeFolderTheQuestionFails) {
    XdgAutostart item({}, "Wrenfold Timer", "/opt/wrenfold/wrenfold-timer");
    EXPECT_EQ(item.isEnabled(), std::nullopt);
    EXPECT_FALSE(item.enable());
    EXPECT_FALSE(item.disable());
}

TEST_F(XdgAutostartTest, AnUnwritableFolderFailsToEnable) {
    ASSERT_TRUE(QDir(dir.path()).mkpath("config"));
    // A plain file in the folder's place makes creating the folder fail even for root, which a
    // permission bit would not do.
    writeFile(dir.filePath("config/autostart"), "a file where the folder should be");
    auto item = at("/opt/wrenfold/wrenfold-timer");
    EXPECT_FALSE(item.enable());
    EXPECT_EQ(item.isEnabled(), false);
}

TEST_F(XdgAutostartTest, AMovedExecutableIsWrittenAgainAtStart) {
    ASSERT_TRUE(at("/old/place/wrenfold-timer").enable());
    auto moved = at("/new/place/wrenfold-timer");
    // The item is enabled because the entry exists, though it names the old path; migration
    // enables it again, which overwrites the text.
    migrateLoginItem(moved, legacy());
    EXPECT_EQ(readFile(entry()), autostartEntry("Wrenfold Timer", "/new/place/wrenfold-timer"));
}

TEST_F(XdgAutostartTest, ADisabledItemStaysOffAtStart) {
    auto item = at("/opt/wrenfold/wrenfold-timer");
    migrateLoginItem(item, legacy());
    EXPECT_FALSE(QFile::exists(entry()));
}

// The text of a legacy file decides whether it is replaced. The match minds the case, and the last
// row stays untouched although "wrenfold" occurs in it, because its bytes are not valid UTF-8.
TEST_F(XdgAutostartTest, LegacyEntries) {
    const struct {
        const char* name;
        QByteArray legacyText;
        bool replaced;
    } cases[] = {
        {"ours", "[Desktop Entry]\nName=Wrenfold\nExec=/opt/wrenfold/bin/Wrenfold\n", true},
        {"another program's", "[Desktop Entry]\nName=Other\nExec=/usr/bin/other\n", false},
        {"only upper case", "[Desktop Entry]\nName=WRENFOLD\nExec=/opt/WRENFOLD\n", false},
        {"not UTF-8", "[Desktop Entry]\nExec=/opt/wrenfold/\xff\xfe\n", false},
    };
    for (const auto& c : cases) {
        // The first case leaves an entry behind, which would count as enabled in the next one.
        QFile::remove(entry());
        ASSERT_TRUE(QDir(dir.path()).mkpath("config/autostart"));
        writeFile(legacy(), c.legacyText);
        auto item = at("/opt/wrenfold/wrenfold-timer");
        migrateLoginItem(item, legacy());
        EXPECT_EQ(QFile::exists(legacy()), !c.replaced) << c.name;
        EXPECT_EQ(QFile::exists(entry()), c.replaced) << c.name;
    }
}

TEST(LoginItemRules, ToggleSwitchesAndShowsTheStateReadBack) {
    test::FakeLoginItem item;
    EXPECT_TRUE(toggleLoginItem(item));
    EXPECT_TRUE(item.enabled);
    EXPECT_FALSE(toggleLoginItem(item));
    EXPECT_FALSE(item.enabled);

    // The third toggle is the second attempt to enable, so the count reaches 2 while the item
    // stays off: the false comes from reading back, not from the target.
    item.changesFail = true;
    EXPECT_FALSE(toggleLoginItem(item)) << "enabling failed: the mark shows it is still off";
    EXPECT_EQ(item.enables, 2);
}

// The item is on, yet it is enabled again and not disabled, since an unknown state is never taken
// for "on". Reading back fails as well, so the target is returned.
TEST(LoginItemRules, AFailingQuestionAimsForOnAndShowsTheTarget) {
    test::FakeLoginItem item;
    item.enabled = true;
    item.questionFails = true;
    EXPECT_TRUE(toggleLoginItem(item));
    EXPECT_EQ(item.enables, 1);
    EXPECT_EQ(item.disables, 0);
}

TEST(LoginItemRules, MigrationRewritesOnlyAnEnabledItem) {
    test::FakeLoginItem item;
    migrateLoginItem(item, {});
    EXPECT_EQ(item.enables, 0);
    item.enabled = true;
    migrateLoginItem(item, {});
    EXPECT_EQ(item.enables, 1);
    item.questionFails = true;
    migrateLoginItem(item, {});
    EXPECT_EQ(item.enables, 1) << "an unanswered question changes nothing";
}

} // namespace
} // namespace wrenfold
