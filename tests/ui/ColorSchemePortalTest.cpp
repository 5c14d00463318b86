#include "tests/support/FakeScheduler.h"
#include "tests/support/FakeShellBridge.h"
#include "tests/ui/FakeSignInFlows.h"
#include "tests/ui/FakeWorkspace.h"
#include "tests/ui/SessionFakes.h"
#include "ui/app/PopoverContent.h"
#include "ui/bridge/ShellApi.h"
#include "ui/toolkit/ColorScheme.h"
#include "ui/toolkit/Theme.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QObject>
#include <QPalette>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

namespace wrenfold::uitest {
namespace {

constexpr auto kPortal = "org.freedesktop.portal.Desktop";
constexpr auto kPath = "/org/freedesktop/portal/desktop";
constexpr auto kSettings = "org.freedesktop.portal.Settings";

// A stand-in for the desktop portal's Settings interface, on a connection of its own to the
// test's private bus. It keeps each Read until the test answers it, as a portal that is still
// starting would.
class StandInPortal final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    StandInPortal()
        : bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("stand-in-portal"))) {}
    ~StandInPortal() override {
        bus_.unregisterObject(QString::fromLatin1(kPath));
        bus_.unregisterService(QString::fromLatin1(kPortal));
        QDBusConnection::disconnectFromBus(QStringLiteral("stand-in-portal"));
    }
    StandInPortal(const StandInPortal&) = delete;
    StandInPortal& operator=(const StandInPortal&) = delete;

    bool publish() {
        return bus_.registerObject(QString::fromLatin1(kPath), this, QDBusConnection::ExportAllSlots) &&
               bus_.registerService(QString::fromLatin1(kPortal));
    }
    // Answers every held Read with the scheme, wrapped twice as older portals do.
    void answer(unsigned scheme) {
        for (const QDBusMessage& read : held_)
            bus_.send(read.createReply(QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(scheme))))));
        held_.clear();
    }
    void change(const QString& group, const QString& key, unsigned scheme) {
        QDBusMessage signal =
            QDBusMessage::createSignal(QString::fromLatin1(kPath), QString::fromLatin1(kSettings), "SettingChanged");
        signal << group << key << QVariant::fromValue(QDBusVariant(scheme));
        bus_.send(signal);
    }
    [[nodiscard]] int reads() const { return reads_; }

public Q_SLOTS:
    // NOLINTNEXTLINE(readability-identifier-naming): the portal's method name
    void Read(const QString& group, const QString& key, const QDBusMessage& message) {
        if (group != QLatin1String("org.freedesktop.appearance") || key != QLatin1String("color-scheme")) return;
        ++reads_;
        message.setDelayedReply(true);
        held_.push_back(message);
    }

private:
    QDBusConnection bus_;
    std::vector<QDBusMessage> held_;
    int reads_ = 0;
};

// Processes events until the condition holds, for at most a few seconds of real time (the bus
// is a real one); false if it never did.
bool eventually(const std::function<bool()>& condition) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > 10000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Counts the setting changes that reach the watcher's connection; slots of one connection are
// called in the order of the messages, so once it has seen a change, the watcher has too.
class ChangeCounter final : public QObject {
    Q_OBJECT
public:
    ChangeCounter() {
        QDBusConnection::sessionBus().connect(QString::fromLatin1(kPortal), QString::fromLatin1(kPath),
                                              QString::fromLatin1(kSettings), "SettingChanged", this,
                                              SLOT(changed(QString, QString, QDBusVariant)));
    }
    int seen = 0;

public Q_SLOTS:
    void changed(const QString& /*group*/, const QString& /*key*/, const QDBusVariant& /*value*/) { ++seen; }
};

bool paletteIsDark() { return QGuiApplication::palette().color(QPalette::Window).lightness() < 128; }

class ColorSchemePortalTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "needs a session bus"; }
};

TEST_F(ColorSchemePortalTest, WithoutAPortalThePaletteDecides) {
    ui::Theme theme;
    theme.setDark(!paletteIsDark());
    ui::ColorSchemeWatcher watcher{theme};
    EXPECT_EQ(theme.dark(), paletteIsDark());
    // The refused call comes back; nothing changes.
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 300) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(theme.dark(), paletteIsDark());
}

TEST_F(ColorSchemePortalTest, ThePaletteHoldsUntilThePortalAnswersThenItsSettingAndChangesWin) {
    StandInPortal portal;
    ASSERT_TRUE(portal.publish());
    ui::Theme theme;
    ui::ColorSchemeWatcher watcher{theme};
    ASSERT_TRUE(eventually([&] { return portal.reads() == 1; }));
    EXPECT_EQ(theme.dark(), paletteIsDark()) << "while the portal has not answered";

    const unsigned opposite = paletteIsDark() ? 2U : 1U;
    portal.answer(opposite);
    ASSERT_TRUE(eventually([&] { return theme.dark() != paletteIsDark(); })) << "the portal's answer wins";

    struct Change {
        const char* group;
        const char* key;
        unsigned scheme;
        bool dark;
    };
    const Change changes[] = {
        {"org.freedesktop.appearance", "color-scheme", 1U, true},
        {"org.freedesktop.appearance", "accent-color", 2U, true},  // another key: no change
        {"org.gnome.desktop.interface", "color-scheme", 2U, true}, // another group: no change
        {"org.freedesktop.appearance", "color-scheme", 2U, false},
        {"org.freedesktop.appearance", "color-scheme", 0U, paletteIsDark()}, // no preference
    };
    ChangeCounter counter;
    for (const auto& c : changes) {
        const int before = counter.seen;
        portal.change(QString::fromLatin1(c.group), QString::fromLatin1(c.key), c.scheme);
        ASSERT_TRUE(eventually([&] { return counter.seen > before; }));
        QCoreApplication::processEvents();
        EXPECT_EQ(theme.dark(), c.dark) << c.group << " " << c.key << " " << c.scheme;
    }
}

// The popover's content asks at launch, not at its first show: on a desktop that prefers dark,
// the first frame is dark.
TEST_F(ColorSchemePortalTest, ThePopoverAsksAtLaunchSoItsFirstFrameHasTheAnswer) {
    StandInPortal portal;
    ASSERT_TRUE(portal.publish());
    SessionFakes fakes;
    ui::PopoverContent content{fakes.services, fakes.scheduler, fakes.shell, 400};

    content.start(ui::UpdateChecks::Off);
    ASSERT_TRUE(eventually([&] { return portal.reads() == 1; })) << "asked before the popover's first show";
    EXPECT_FALSE(content.hasScene());
    portal.answer(paletteIsDark() ? 2U : 1U);
    ASSERT_TRUE(eventually([&] { return content.theme().dark() != paletteIsDark(); }));
}

} // namespace
} // namespace wrenfold::uitest

#include "ColorSchemePortalTest.moc"
