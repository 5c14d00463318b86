/*
 * Runs the real sign-in QML on its view model, with fake sign-in flows and virtual time behind it.
 * Input goes in as clicks and keys through the harness. The tests then check both ends: the calls
 * that reached the flows, and the texts, focus and enabled states on screen. An answer from the
 * flows is given by hand and followed by settle(), so that the bindings have caught up before the
 * screen is read. Each test calls open() first, since no view model or screen exists before it.
 */
#include "tests/support/FakeScheduler.h"
#include "tests/ui/FakeSignInFlows.h"
#include "tests/ui/ScreenHarness.h"
#include "ui/signin/SignInViewModel.h"

#include <gtest/gtest.h>

namespace wrenfold::uitest {
namespace {

using ui::FlowFailure;
using ui::ProviderOffer;
using ui::SecondFactorChallenge;
using ui::SignedInSession;
using ui::SignInViewModel;

constexpr auto kScreen = "qrc:/wrenfold/ui/signin/SignInScreen.qml";

// Each test runs in the light and the dark palette, and saves its screenshots in both.
class SignInScreenTest : public ::testing::TestWithParam<bool> {
protected:
    // Kept out of the fixture's construction so that a test can prepare the fakes first, such as
    // the last used method. The screen gets 520 - 16 = 504 pixels of height.
    void open() {
        vm = std::make_unique<SignInViewModel>(flows, scheduler,
                                               [this](SignedInSession s) { signedIn.push_back(std::move(s)); });
        ASSERT_TRUE(screen.load(QString::fromLatin1(kScreen), {{QStringLiteral("vm"), QVariant::fromValue(vm.get())}},
                                ScreenHarness::kHeight - 16));
    }
    // Time moves first so that a lookup is on record: back() needs at least one. The newest lookup
    // is the one answered, and settling lets the provider buttons appear.
    void offer(ProviderOffer providers) {
        scheduler.advance(300);
        flows.lookups.back().done(providers);
        screen.settle();
    }

    FakeSignInFlows flows;
    test::FakeScheduler scheduler;
    std::vector<SignedInSession> signedIn;
    std::unique_ptr<SignInViewModel> vm;
    // Declared last and so destroyed first: the QML is gone before the view model it binds to, and
    // that goes before the fakes it was given.
    ScreenHarness screen{GetParam()};
};

// No lookup is answered here, so this is the screen as it stands without provider buttons. With
// both credentials empty "Sign in" is disabled, while SSO does not depend on them.
TEST_P(SignInScreenTest, MainStepWithoutProviders) {
    open();
    EXPECT_EQ(screen.text("signInTitle"), QStringLiteral("Sign in to your timesheet"));
    EXPECT_FALSE(screen.visible("googleButton"));
    EXPECT_FALSE(screen.visible("appleButton"));
    EXPECT_FALSE(screen.visible("emailLastUsed"));
    EXPECT_EQ(screen.text("serverField"), QStringLiteral("https://wrenfold.app"));
    EXPECT_TRUE(screen.find("emailField")->hasActiveFocus()) << "the email field is focused";
    EXPECT_EQ(screen.text("signInButton"), QStringLiteral("Sign in"));
    EXPECT_FALSE(screen.enabled("signInButton"));
    EXPECT_TRUE(screen.enabled("ssoButton"));
    EXPECT_EQ(screen.text("ssoButton"), QStringLiteral("Sign in with SSO"));
    screen.screenshot(QStringLiteral("signin"));
}

TEST_P(SignInScreenTest, ProvidersAppearAfterTheLookupWithTheirLastUsedMark) {
    // Set before open(), so the view model finds it when it is built. Both providers are offered
    // later, but only Google may carry the mark.
    flows.lastMethod = "google";
    open();
    EXPECT_FALSE(screen.visible("googleButton"));
    offer(ProviderOffer{true, true});
    EXPECT_EQ(screen.text("googleButton"), QStringLiteral("Continue with Google"));
    EXPECT_EQ(screen.text("appleButton"), QStringLiteral("Continue with Apple"));
    EXPECT_TRUE(screen.visible("googleButtonLastUsed"));
    EXPECT_FALSE(screen.visible("appleButtonLastUsed"));
    EXPECT_FALSE(screen.visible("emailLastUsed"));
    screen.screenshot(QStringLiteral("signin-providers"));

    screen.click(QStringLiteral("appleButton"));
    ASSERT_EQ(flows.calls.size(), 1U);
    EXPECT_EQ(flows.calls[0].args[1], "apple");
    // Only the pressed button changes its caption, yet all four ways to sign in are disabled until
    // the browser finishes or the user cancels.
    EXPECT_EQ(screen.text("appleButton"), QStringLiteral("Finish in your browser…"));
    EXPECT_EQ(screen.text("googleButton"), QStringLiteral("Continue with Google"));
    for (const char* name : {"googleButton", "appleButton", "ssoButton", "signInButton"})
        EXPECT_FALSE(screen.enabled(QString::fromLatin1(name))) << name;
    ASSERT_TRUE(screen.visible("cancelBrowserButton")) << "a way back while the browser has it";
    screen.screenshot(QStringLiteral("signin-browser"));
    // Cancelling is the user's own choice, so it restores the buttons and captions without showing
    // an error.
    screen.click(QStringLiteral("cancelBrowserButton"));
    EXPECT_EQ(flows.cancels, 1);
    EXPECT_TRUE(screen.enabled("googleButton"));
    EXPECT_EQ(screen.text("appleButton"), QStringLiteral("Continue with Apple"));
    EXPECT_FALSE(screen.visible("cancelBrowserButton"));
    EXPECT_FALSE(screen.visible("errorText"));
}

TEST_P(SignInScreenTest, TypingAndEnterSignInAndAFailureIsShown) {
    open();
    screen.type(QStringLiteral("emailField"), QStringLiteral("ada@example.com"));
    screen.key(Qt::Key_Return);
    EXPECT_TRUE(flows.calls.empty()) << "Enter does nothing while the password is empty";
    screen.type(QStringLiteral("passwordField"), QStringLiteral("hunter2"));
    EXPECT_TRUE(screen.enabled("signInButton"));
    screen.key(Qt::Key_Return);
    ASSERT_EQ(flows.calls.size(), 1U);
    // The server comes first, then email and password; the server is the field's preset value, as
    // the test never typed one.
    EXPECT_EQ(flows.calls[0].args, (std::vector<std::string>{"https://wrenfold.app", "ada@example.com", "hunter2"}));
    EXPECT_EQ(screen.text("signInButton"), QStringLiteral("Signing in…"));
    EXPECT_FALSE(screen.enabled("signInButton"));
    EXPECT_FALSE(screen.enabled("ssoButton"));

    flows.answer(FlowFailure{"Wrong email or password"});
    screen.settle();
    EXPECT_EQ(screen.text("errorText"), QStringLiteral("Wrong email or password"));
    // A failure keeps both fields, so a typing slip can be corrected without starting over.
    EXPECT_EQ(screen.text("emailField"), QStringLiteral("ada@example.com"));
    EXPECT_EQ(screen.text("passwordField"), QStringLiteral("hunter2"));
    screen.screenshot(QStringLiteral("signin-error"));
}

// The busiest usual screen, providers offered and a one-line error, fits the popover: "Sign in"
// and the SSO link stay in view, and moving through the controls with Tab scrolls nothing away.
TEST_P(SignInScreenTest, AnErrorUnderProvidersStillFitsAndTabScrollsNothing) {
    open();
    offer(ProviderOffer{true, true});
    screen.type(QStringLiteral("emailField"), QStringLiteral("ada@example.com"));
    screen.type(QStringLiteral("passwordField"), QStringLiteral("hunter2"));
    screen.key(Qt::Key_Return);
    flows.answer(FlowFailure{"Wrong email or password"});
    screen.settle();
    ASSERT_TRUE(screen.visible("errorText"));
    const double bottom = screen.root()->height();
    for (const char* name : {"signInButton", "ssoButton"}) {
        auto* item = screen.find(QString::fromLatin1(name));
        ASSERT_NE(item, nullptr) << name;
        // The item's lower edge is compared with the screen's height of 504: a button ending at
        // 500 passes, one ending at 510 would be cut off.
        EXPECT_LE(item->mapToScene(QPointF(0, item->height())).y(), bottom) << name << " in view";
    }
    auto* scroller = screen.find(QStringLiteral("signInScroller"));
    ASSERT_NE(scroller, nullptr);
    screen.find(QStringLiteral("googleButton"))->forceActiveFocus();
    // Focusing a control outside the view would scroll it in and move contentY away from 0, so the
    // check after each Tab shows that everything already fits.
    for (int i = 0; i < 8; ++i) {
        screen.key(Qt::Key_Tab);
        EXPECT_EQ(scroller->property("contentY").toReal(), 0.0)
            << "after Tab " << i + 1 << " on " << screen.window().activeFocusItem()->objectName().toStdString();
    }
    screen.screenshot(QStringLiteral("signin-providers-error"));
}

TEST_P(SignInScreenTest, ALongErrorKeepsEveryControlReachable) {
    open();
    offer(ProviderOffer{true, true});
    screen.type(QStringLiteral("emailField"), QStringLiteral("ada@example.com"));
    screen.type(QStringLiteral("passwordField"), QStringLiteral("hunter2"));
    screen.key(Qt::Key_Return);
    // The path has no spaces, which tests wrapping inside a word. The sentence repeated eight
    // times below makes the text tall enough to push controls out of view.
    QString message = QStringLiteral("Couldn't store the session: /org/freedesktop/secrets/collection/login/"
                                     "wrenfold-timer-session-item-that-has-no-spaces-at-all. ");
    for (int i = 0; i < 8; ++i)
        message += QStringLiteral("The secret service answered with an error while unlocking. ");
    flows.answer(FlowFailure{message.toStdString()});
    screen.settle();
    const auto* error = screen.find(QStringLiteral("errorText"));
    ASSERT_NE(error, nullptr);
    // One pixel of slack allows for fractional text widths.
    EXPECT_LE(error->property("contentWidth").toReal(), error->width() + 1) << "long words wrap too";
    screen.saveScreenshot(QStringLiteral("signin-long-error"));
    // Both edges must lie inside the screen: a 40 pixel high button whose top is at 470 ends at
    // 510, past 504, and is not in view.
    const auto inView = [&](const char* name) {
        auto* item = screen.find(QString::fromLatin1(name));
        if (!item) return false;
        const auto top = item->mapToScene(QPointF(0, 0)).y();
        return top >= 0 && top + item->height() <= screen.root()->height();
    };
    // The keyboard brings each control into view, down to the last and back up to the first.
    for (const char* name : {"signInButton", "ssoButton", "googleButton", "emailField", "signInButton"}) {
        screen.find(QString::fromLatin1(name))->forceActiveFocus();
        screen.settle();
        EXPECT_TRUE(inView(name)) << name;
    }
    screen.click(QStringLiteral("signInButton"));
    // Enter made the first call and this click the second. The click goes to the button's mapped
    // centre, so it only lands if the scrolled position is the real one.
    EXPECT_EQ(flows.calls.size(), 2U) << "the button takes the click where it is shown";
}

TEST_P(SignInScreenTest, SecondFactorStepSendsTheSixthDigitAtOnce) {
    open();
    screen.type(QStringLiteral("emailField"), QStringLiteral("ada@example.com"));
    screen.type(QStringLiteral("passwordField"), QStringLiteral("hunter2"));
    screen.click(QStringLiteral("signInButton"));
    flows.answer(SecondFactorChallenge{"https://wrenfold.app", "tf-1"});
    // The password call is forgotten once it has been answered, so the counts below cover
    // second-factor calls only.
    flows.calls.clear();
    screen.settle();
    EXPECT_EQ(screen.text("secondFactorTitle"), QStringLiteral("Two-factor authentication"));
    EXPECT_TRUE(screen.find("codeField")->hasActiveFocus());
    EXPECT_FALSE(screen.enabled("verifyButton"));
    EXPECT_EQ(screen.text("switchModeButton"), QStringLiteral("Lost your phone? Use a backup code"));
    // The spaces are dropped as they are typed: seven keys leave five digits, one short of a full
    // code, so nothing is sent yet.
    screen.type(QStringLiteral("codeField"), QStringLiteral("12 34 5"));
    EXPECT_EQ(screen.text("codeField"), QStringLiteral("12345"));
    EXPECT_TRUE(flows.calls.empty());
    screen.screenshot(QStringLiteral("signin-code"));
    // The sixth digit completes the code and sends it without Enter or a click.
    screen.type(QStringLiteral("codeField"), QStringLiteral("6"));
    ASSERT_EQ(flows.calls.size(), 1U);
    EXPECT_EQ(flows.calls[0].args[1], "123456");
    EXPECT_EQ(screen.text("verifyButton"), QStringLiteral("Checking…"));

    flows.answer(FlowFailure{"That code isn't right. Try the newest one."});
    screen.settle();
    // Unlike the password, a refused code is cleared, so the next one can be typed straight away.
    EXPECT_EQ(screen.text("codeField"), QString());
    EXPECT_EQ(screen.text("errorText"), QStringLiteral("That code isn't right. Try the newest one."));

    screen.click(QStringLiteral("switchModeButton"));
    EXPECT_EQ(screen.text("secondFactorHint"), QStringLiteral("Enter one of your backup codes. Each code works once."));
    EXPECT_FALSE(screen.visible("errorText"));
    EXPECT_TRUE(screen.find("codeField")->hasActiveFocus()) << "the fresh field is focused";
    screen.type(QStringLiteral("codeField"), QStringLiteral("abcde-12345"));
    screen.screenshot(QStringLiteral("signin-backup"));
    // A backup code is not sent by its length; it waits for Enter. It is the second call, marked
    // "backup", and belongs to the same challenge, tf-1.
    screen.key(Qt::Key_Return);
    ASSERT_EQ(flows.calls.size(), 2U);
    EXPECT_EQ(flows.calls[1].args, (std::vector<std::string>{"tf-1", "abcde-12345", "backup"}));
    // Ends the check under way, so that Back is clicked with no call pending.
    flows.answer(FlowFailure{""});
    screen.settle();

    screen.click(QStringLiteral("backButton"));
    EXPECT_EQ(screen.text("signInTitle"), QStringLiteral("Sign in to your timesheet"));
    EXPECT_EQ(screen.text("emailField"), QStringLiteral("ada@example.com"));
    // Going back keeps the email but drops the password, which must be typed again.
    EXPECT_EQ(screen.text("passwordField"), QString());
}

// The parameter is the harness's dark flag. The last argument names the runs, so a failure reads
// ".../Dark" or ".../Light" instead of an index.
INSTANTIATE_TEST_SUITE_P(Palettes, SignInScreenTest, ::testing::Values(false, true),
                         [](const auto& p) { return p.param ? "Dark" : "Light"; });

} // namespace
} // namespace wrenfold::uitest
