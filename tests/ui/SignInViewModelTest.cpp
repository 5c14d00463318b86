/*
 * Drives the sign-in view model the way its screen would, with fakes in place of the server, the
 * browser and the clock. A test sets fields and presses buttons, the fake flows record what was
 * started in calls and lookups, and the test then plays the other side by answering. Provider
 * lookups wait on the fake scheduler, so they go out when a test calls advance(). Outcomes are
 * read back from the model's properties, except a finished sign-in, which arrives through the
 * callback that fills signedIn. A flow has to be started before answer() is called for it.
 */
#include "ui/signin/SignInViewModel.h"
#include "tests/support/FakeScheduler.h"
#include "tests/ui/FakeSignInFlows.h"

#include <gtest/gtest.h>

#include <memory>

namespace wrenfold::uitest {
namespace {

using ui::FlowFailure;
using ui::ProviderOffer;
using ui::SecondFactorChallenge;
using ui::SignedInSession;
using ui::SignInViewModel;
using ui::SsoHandOver;

class SignInViewModelTest : public ::testing::Test {
protected:
    // The callback captures the fixture, so a model must not outlive it. The tests keep each model
    // in a local, which is destroyed before the fixture's members.
    std::unique_ptr<SignInViewModel> make() {
        return std::make_unique<SignInViewModel>(flows, scheduler,
                                                 [this](SignedInSession s) { signedIn.push_back(std::move(s)); });
    }
    void fillPassword(SignInViewModel& vm) {
        vm.setEmail(QStringLiteral("ada@example.com"));
        // The spaces around the password are deliberate: tests that read " secret " back prove
        // that the model does not trim it.
        vm.setPassword(QStringLiteral(" secret "));
    }
    // Brings the screen to the second-factor step.
    std::unique_ptr<SignInViewModel> atSecondFactor() {
        auto vm = make();
        fillPassword(*vm);
        vm->submitPassword();
        flows.answer(SecondFactorChallenge{"https://wrenfold.app", "tf-1"});
        // Forgetting the password call lets a test count from zero, so calls[0] is the first thing
        // sent from the second step.
        flows.calls.clear();
        return vm;
    }

    FakeSignInFlows flows;
    test::FakeScheduler scheduler;
    std::vector<SignedInSession> signedIn;
};

TEST_F(SignInViewModelTest, LooksUpProvidersForTheDefaultServer300msAfterCreation) {
    // Set before make(), because the text is expected to be there right after construction, with
    // no time passed.
    flows.server = "https://time.example.com";
    auto vm = make();
    EXPECT_EQ(vm->serverText(), QStringLiteral("https://time.example.com"));
    // 299 ms and then 1 ms more pin the wait to exactly 300 ms.
    scheduler.advance(299);
    EXPECT_TRUE(flows.lookups.empty());
    scheduler.advance(1);
    ASSERT_EQ(flows.lookups.size(), 1U);
    EXPECT_EQ(flows.lookups[0].server, "https://time.example.com");
    // The lookup is under way but unanswered, and until an answer comes no provider counts as
    // offered.
    EXPECT_FALSE(vm->anyProvider());
    flows.lookups[0].done(ProviderOffer{true, false});
    EXPECT_TRUE(vm->googleOffered());
    EXPECT_FALSE(vm->appleOffered());
}

TEST_F(SignInViewModelTest, TypingRestartsTheWaitAndOnlyTheLastTextIsLookedUp) {
    // The wait from creation would end at 300 ms, but typing at 200 moves the end to 500 and
    // typing at 400 moves it to 700. The clock then stops at 699 with nothing sent, and the last
    // millisecond sends the one lookup, for "localhost".
    auto vm = make();
    scheduler.advance(200);
    vm->setServerText(QStringLiteral("loc"));
    scheduler.advance(200);
    vm->setServerText(QStringLiteral("localhost"));
    scheduler.advance(299);
    EXPECT_TRUE(flows.lookups.empty());
    scheduler.advance(1);
    ASSERT_EQ(flows.lookups.size(), 1U);
    EXPECT_EQ(flows.lookups[0].server, "localhost");
}

TEST_F(SignInViewModelTest, AnAnswerForAnOlderTextNeverOverridesANewerOne) {
    auto vm = make();
    scheduler.advance(300);
    vm->setServerText(QStringLiteral("https://b.example"));
    scheduler.advance(300);
    // The first lookup had already gone out when the text changed, so restarting the wait could
    // not stop it and both are now open.
    ASSERT_EQ(flows.lookups.size(), 2U);
    flows.lookups[1].done(ProviderOffer{false, true});
    // The older answer comes last and is the exact opposite of the newer one, so adopting it would
    // flip both expectations.
    flows.lookups[0].done(ProviderOffer{true, false});
    EXPECT_FALSE(vm->googleOffered());
    EXPECT_TRUE(vm->appleOffered());
}

TEST_F(SignInViewModelTest, AnAnswerArrivingAfterTheTextChangedIsDroppedAndOldProvidersStay) {
    auto vm = make();
    scheduler.advance(300);
    flows.lookups[0].done(ProviderOffer{true, true});
    vm->setServerText(QStringLiteral("https://c.example"));
    scheduler.advance(300);
    // The wait for this third text has not run out, so lookups[1] is still the newest lookup sent.
    // Its answer must be dropped all the same, which means an answer has to be matched with the
    // current text and not merely with the latest request.
    vm->setServerText(QStringLiteral("https://d.example"));
    flows.lookups[1].done(ProviderOffer{false, false});
    EXPECT_TRUE(vm->googleOffered()) << "providers stay until an answer is adopted";
    EXPECT_TRUE(vm->appleOffered());
}

TEST_F(SignInViewModelTest, LastUsedMarksFollowTheMethodAndTheOfferedProviders) {
    struct Case {
        std::optional<std::string> method;
        ProviderOffer offer;
        bool google, apple, email;
    };
    // A provider's mark needs that provider to be offered: "google" with only Apple on offer marks
    // nothing. Email is marked only when some provider stands beside it, so {"email", {false,
    // false}} gives no mark. "sso" and no method at all leave all three marks off.
    const Case cases[] = {
        {"google", {true, true}, true, false, false},      {"google", {false, true}, false, false, false},
        {"apple", {true, true}, false, true, false},       {"email", {true, false}, false, false, true},
        {"email", {false, false}, false, false, false},    {"sso", {true, true}, false, false, false},
        {std::nullopt, {true, true}, false, false, false},
    };
    for (const auto& c : cases) {
        // Set before the model is made, so each row's model sees its own method from the start.
        flows.lastMethod = c.method;
        flows.lookups.clear();
        auto vm = make();
        scheduler.advance(300);
        flows.lookups.back().done(c.offer);
        const std::string label = c.method.value_or("none");
        EXPECT_EQ(vm->googleLastUsed(), c.google) << label;
        EXPECT_EQ(vm->appleLastUsed(), c.apple) << label;
        EXPECT_EQ(vm->emailLastUsed(), c.email) << label;
        // The fields count as required exactly when no provider is offered: {false, true} gives
        // false, {false, false} gives true.
        EXPECT_EQ(vm->fieldsRequired(), !(c.offer.google || c.offer.apple)) << label;
    }
}

TEST_F(SignInViewModelTest, SignInNeedsEmailAndPasswordAndSendsThemAsTyped) {
    auto vm = make();
    EXPECT_FALSE(vm->signInEnabled());
    vm->setEmail(QStringLiteral("ada@example.com"));
    EXPECT_FALSE(vm->signInEnabled());
    // The model refuses by itself here, with only the email filled in, so pressing Enter cannot
    // get past a disabled button.
    vm->submitPassword();
    EXPECT_TRUE(flows.calls.empty()) << "Enter does nothing while the button is disabled";
    vm->setPassword(QStringLiteral(" secret "));
    // The spaces and the slash must reach the flow unchanged, since the model does no tidying of
    // the server text. The arguments go in the order server, email, password.
    vm->setServerText(QStringLiteral(" localhost:8080/ "));
    EXPECT_TRUE(vm->signInEnabled());
    vm->submitPassword();
    ASSERT_EQ(flows.calls.size(), 1U);
    EXPECT_EQ(flows.calls[0].kind, "password");
    EXPECT_EQ(flows.calls[0].args, (std::vector<std::string>{" localhost:8080/ ", "ada@example.com", " secret "}));
    // The mark for a running password flow is "email", although the flow itself is recorded with
    // the kind "password".
    EXPECT_EQ(vm->busy(), QStringLiteral("email"));
    EXPECT_EQ(vm->signInLabel(), QStringLiteral("Signing in…"));
    EXPECT_FALSE(vm->signInEnabled());
}

TEST_F(SignInViewModelTest, OnlyOneFlowRunsAtATime) {
    auto vm = make();
    scheduler.advance(300);
    // Both providers must be on offer first. Otherwise the Google and Apple calls below would be
    // refused for that reason, and the test would say nothing about the flow already running.
    flows.lookups[0].done(ProviderOffer{true, true});
    fillPassword(*vm);
    vm->submitPassword();
    vm->submitPassword();
    vm->continueWithGoogle();
    vm->continueWithApple();
    vm->signInWithSso();
    EXPECT_EQ(flows.calls.size(), 1U);
}

TEST_F(SignInViewModelTest, AFailedPasswordAttemptKeepsTheFieldsAndShowsTheMessage) {
    auto vm = make();
    fillPassword(*vm);
    vm->submitPassword();
    flows.answer(FlowFailure{"Wrong email or password"});
    EXPECT_EQ(vm->error(), QStringLiteral("Wrong email or password"));
    EXPECT_EQ(vm->email(), QStringLiteral("ada@example.com"));
    EXPECT_EQ(vm->password(), QStringLiteral(" secret "));
    EXPECT_EQ(vm->busy(), QString());
    EXPECT_TRUE(vm->signInEnabled());
    // The kept fields are enough for a second attempt, so nothing has to be typed again.
    vm->submitPassword();
    EXPECT_EQ(vm->error(), QString()) << "starting a flow clears the error";
}

TEST_F(SignInViewModelTest, AFailureWithoutTextSaysSomethingWentWrong) {
    auto vm = make();
    fillPassword(*vm);
    vm->submitPassword();
    flows.answer(FlowFailure{""});
    EXPECT_EQ(vm->error(), QStringLiteral("Something went wrong. Try again."));
}

TEST_F(SignInViewModelTest, ASessionGoesToTheGate) {
    auto vm = make();
    fillPassword(*vm);
    vm->submitPassword();
    flows.answer(SignedInSession{"https://wrenfold.app", "tok", "u1"});
    ASSERT_EQ(signedIn.size(), 1U);
    EXPECT_EQ(signedIn[0].userId, "u1");
    EXPECT_EQ(signedIn[0].server, "https://wrenfold.app");
}

TEST_F(SignInViewModelTest, ABrowserFlowDisablesEveryButtonAndRelabelsOnlyThePressedOne) {
    struct Case {
        // A pointer to the member function lets one loop press all three buttons.
        void (SignInViewModel::*press)();
        std::string provider;
    };
    const Case cases[] = {{&SignInViewModel::continueWithGoogle, "google"},
                          {&SignInViewModel::continueWithApple, "apple"},
                          {&SignInViewModel::signInWithSso, "sso"}};
    const QString finish = QStringLiteral("Finish in your browser…");
    for (const auto& c : cases) {
        flows.calls.clear();
        flows.lookups.clear();
        auto vm = make();
        scheduler.advance(300);
        flows.lookups.back().done(ProviderOffer{true, true});
        // With both fields filled, the running browser flow is the only thing left that can
        // disable the sign-in button below.
        fillPassword(*vm);
        (vm.get()->*c.press)();
        ASSERT_EQ(flows.calls.size(), 1U) << c.provider;
        // The arguments of a browser flow are the server text and then the provider.
        EXPECT_EQ(flows.calls[0].args[1], c.provider);
        EXPECT_EQ(vm->busy(), QString::fromStdString(c.provider));
        EXPECT_FALSE(vm->signInEnabled());
        // Comparing two booleans checks both directions: the pressed button must show the browser
        // text and the other two must not.
        EXPECT_EQ(vm->googleLabel() == finish, c.provider == "google") << c.provider;
        EXPECT_EQ(vm->appleLabel() == finish, c.provider == "apple") << c.provider;
        EXPECT_EQ(vm->ssoLabel() == finish, c.provider == "sso") << c.provider;
        EXPECT_EQ(vm->signInLabel(), QStringLiteral("Sign in"));
        flows.answer(FlowFailure{"Sign-in timed out. Try again."});
        EXPECT_EQ(vm->busy(), QString());
        EXPECT_EQ(vm->error(), QStringLiteral("Sign-in timed out. Try again."));
    }
}

TEST_F(SignInViewModelTest, ABrowserSignInCanBeGivenUpOnAndTheScreenIsFreeAgain) {
    auto vm = make();
    scheduler.advance(300);
    flows.lookups.back().done(ProviderOffer{true, true});
    EXPECT_FALSE(vm->browserWaiting());
    // No flow is running yet, so the request must stop in the model and never reach the flows.
    vm->cancelBrowserSignIn();
    EXPECT_EQ(flows.cancels, 0) << "nothing to give up on";
    vm->signInWithSso();
    EXPECT_TRUE(vm->browserWaiting());
    vm->cancelBrowserSignIn();
    EXPECT_EQ(flows.cancels, 1);
    EXPECT_EQ(vm->busy(), QString());
    EXPECT_EQ(vm->error(), QString()) << "giving up is not a failure to report";
    EXPECT_FALSE(vm->browserWaiting());
    // Nothing answered the cancelled flow. Had cancelling left busy at "sso", the rule of one flow
    // at a time would refuse this start.
    vm->continueWithGoogle();
    EXPECT_EQ(vm->busy(), QStringLiteral("google")) << "another way in starts at once";
    flows.answer(FlowFailure{"Sign-in timed out. Try again."});
    EXPECT_EQ(vm->error(), QStringLiteral("Sign-in timed out. Try again.")) << "a later failure still shows";
    fillPassword(*vm);
    vm->submitPassword();
    // A password flow is running now, so cancelling is ignored and the count stays at 1.
    vm->cancelBrowserSignIn();
    EXPECT_EQ(flows.cancels, 1) << "a password sign-in is not the browser's";
}

TEST_F(SignInViewModelTest, ProvidersNotOfferedCannotBeStarted) {
    // No lookup is answered here, so neither provider is on offer. The refusal must come from the
    // model itself, not from a hidden button.
    auto vm = make();
    vm->continueWithGoogle();
    vm->continueWithApple();
    EXPECT_TRUE(flows.calls.empty());
}

TEST_F(SignInViewModelTest, SsoRequiredHandsOverToTheSingleSignOnFlowWithoutAClick) {
    auto vm = make();
    fillPassword(*vm);
    vm->setServerText(QStringLiteral("https://corp.example"));
    vm->submitPassword();
    // Connected after submitPassword(), so the change to "email" is not recorded. The list must
    // then hold "sso" alone: passing through an empty busy would add a second entry and free the
    // buttons for a moment.
    std::vector<QString> busyMarks;
    QObject::connect(vm.get(), &SignInViewModel::busyChanged, [&] { busyMarks.push_back(vm->busy()); });
    flows.answer(SsoHandOver{"Your company signs in with single sign-on."});
    ASSERT_EQ(flows.calls.size(), 2U);
    EXPECT_EQ(flows.calls[1].kind, "browser");
    // The second flow takes its server from the text in the field, and no button was pressed for
    // it.
    EXPECT_EQ(flows.calls[1].args, (std::vector<std::string>{"https://corp.example", "sso"}));
    EXPECT_EQ(vm->busy(), QStringLiteral("sso"));
    EXPECT_EQ(vm->ssoLabel(), QStringLiteral("Finish in your browser…"));
    EXPECT_EQ(busyMarks, (std::vector<QString>{QStringLiteral("sso")})) << "busy never passes through none";
    flows.answer(SignedInSession{"https://corp.example", "t", "u"});
    EXPECT_EQ(signedIn.size(), 1U);
}

TEST_F(SignInViewModelTest, SsoRequiredDuringTheSecondStepReturnsToTheMainStep) {
    auto vm = atSecondFactor();
    // The sixth digit sends the code by itself, so there is a running flow for the hand-over to
    // answer.
    vm->editCode(QStringLiteral("123456"));
    flows.answer(SsoHandOver{""});
    EXPECT_FALSE(vm->secondFactor());
    EXPECT_EQ(vm->busy(), QStringLiteral("sso"));
}

TEST_F(SignInViewModelTest, AChallengeShowsTheSecondStepWithAnEmptyCode) {
    auto vm = make();
    fillPassword(*vm);
    vm->submitPassword();
    flows.answer(SecondFactorChallenge{"https://wrenfold.app", "tf-1"});
    EXPECT_TRUE(vm->secondFactor());
    EXPECT_FALSE(vm->backupMode());
    EXPECT_EQ(vm->code(), QString());
    // The password flow is over once the challenge arrives. Busy is empty while the screen waits
    // for the user, or the code could not be sent.
    EXPECT_EQ(vm->busy(), QString());
    EXPECT_FALSE(vm->verifyEnabled());
    EXPECT_EQ(vm->secondFactorHint(), QStringLiteral("Enter the 6-digit code from your authenticator app."));
    EXPECT_EQ(vm->codeLabel(), QStringLiteral("Authentication code"));
    EXPECT_EQ(vm->codePlaceholder(), QStringLiteral("123456"));
}

TEST_F(SignInViewModelTest, EditingTheCodeKeepsDigitsAndSendsSixAtOnce) {
    struct Case {
        const char* typed;
        const char* kept;
        bool sent;
    };
    // The text is filtered to digits, cut to six and sent once six are there. "12 34 56" loses its
    // spaces and is sent, "1234567" loses its last digit and is sent, and "12a4" leaves three
    // digits, which stay in the field.
    const Case cases[] = {
        {"12 34 56", "123456", true}, {"1234567", "123456", true}, {"12a4", "124", false}, {"", "", false},
        {"١٢٣٤٥٦", "", false}, // only ASCII decimal digits count
    };
    for (const auto& c : cases) {
        auto vm = atSecondFactor();
        vm->editCode(QString::fromUtf8(c.typed));
        EXPECT_EQ(vm->code(), QString::fromUtf8(c.kept)) << c.typed;
        ASSERT_EQ(flows.calls.size(), c.sent ? 1U : 0U) << c.typed;
        if (c.sent) {
            // The challenge's token goes first, then the filtered code, then "app" for a code from
            // the authenticator app.
            EXPECT_EQ(flows.calls[0].args, (std::vector<std::string>{"tf-1", c.kept, "app"}));
            EXPECT_EQ(vm->verifyLabel(), QStringLiteral("Checking…"));
        }
        flows.calls.clear();
    }
}

TEST_F(SignInViewModelTest, VerifyWithFiveDigitsAsksForSixAndSendsNothing) {
    auto vm = atSecondFactor();
    vm->editCode(QStringLiteral("12345"));
    // Five digits are enough to enable the button; the length is checked on submitting, which
    // gives the user a message instead of a dead button.
    EXPECT_TRUE(vm->verifyEnabled());
    vm->submitCode();
    EXPECT_TRUE(flows.calls.empty());
    EXPECT_EQ(vm->error(), QStringLiteral("Enter the 6-digit code from your authenticator app."));
    vm->editCode(QStringLiteral("1234"));
    EXPECT_EQ(vm->error(), QString()) << "editing the code clears the error";
}

TEST_F(SignInViewModelTest, BackupModeTakesAnyTextAndSendsItOnVerify) {
    auto vm = atSecondFactor();
    // Something has to be in the field before the switch, or emptying it could not be observed.
    vm->editCode(QStringLiteral("1234"));
    vm->toggleBackupMode();
    EXPECT_TRUE(vm->backupMode());
    EXPECT_EQ(vm->code(), QString()) << "switching the mode empties the code";
    EXPECT_EQ(vm->codeLabel(), QStringLiteral("Backup code"));
    EXPECT_EQ(vm->codePlaceholder(), QStringLiteral("xxxxx-xxxxx"));
    EXPECT_EQ(vm->secondFactorHint(), QStringLiteral("Enter one of your backup codes. Each code works once."));
    EXPECT_EQ(vm->switchModeLabel(), QStringLiteral("Use your authenticator app instead"));
    // Letters, the hyphen and the outer spaces all survive here, unlike in app mode, where only
    // digits are kept.
    vm->editCode(QStringLiteral(" abcde-12345 "));
    EXPECT_EQ(vm->code(), QStringLiteral(" abcde-12345 "));
    EXPECT_TRUE(flows.calls.empty()) << "backup codes are never sent by typing alone";
    vm->submitCode();
    ASSERT_EQ(flows.calls.size(), 1U);
    EXPECT_EQ(flows.calls[0].args, (std::vector<std::string>{"tf-1", " abcde-12345 ", "backup"}));
}

TEST_F(SignInViewModelTest, AFailedCodeEmptiesTheFieldAndKeepsTheChallenge) {
    auto vm = atSecondFactor();
    vm->editCode(QStringLiteral("000000"));
    flows.answer(FlowFailure{"That code isn't right. Try the newest one."});
    EXPECT_EQ(vm->code(), QString());
    EXPECT_EQ(vm->error(), QStringLiteral("That code isn't right. Try the newest one."));
    EXPECT_TRUE(vm->secondFactor());
    // Since the failed code was removed, six new digits fill the field again and are sent at once
    // with the same token.
    vm->editCode(QStringLiteral("111111"));
    ASSERT_EQ(flows.calls.size(), 2U) << "the same challenge takes another attempt";
    EXPECT_EQ(flows.calls[1].args[0], "tf-1");
}

TEST_F(SignInViewModelTest, ACodeIsNotSentWhileAFlowRuns) {
    auto vm = atSecondFactor();
    // This already starts the flow. The press of verify and the six other digits that follow must
    // both be refused, so one call remains.
    vm->editCode(QStringLiteral("123456"));
    vm->submitCode();
    vm->editCode(QStringLiteral("654321"));
    EXPECT_EQ(flows.calls.size(), 1U);
}

TEST_F(SignInViewModelTest, BackToSignInKeepsTheEmailAndServerAndEmptiesThePassword) {
    auto vm = make();
    vm->setServerText(QStringLiteral("https://time.example.com"));
    fillPassword(*vm);
    vm->submitPassword();
    flows.answer(SecondFactorChallenge{"https://time.example.com", "tf-1"});
    // Submitting the empty code is a cheap way to raise an error, so that going back has one to
    // clear.
    vm->submitCode();
    EXPECT_FALSE(vm->error().isEmpty());
    vm->backToSignIn();
    EXPECT_FALSE(vm->secondFactor());
    EXPECT_EQ(vm->email(), QStringLiteral("ada@example.com"));
    EXPECT_EQ(vm->serverText(), QStringLiteral("https://time.example.com"));
    EXPECT_EQ(vm->password(), QString());
    EXPECT_EQ(vm->error(), QString());
}

TEST_F(SignInViewModelTest, AnswersAfterTheScreenIsGoneAreIgnored) {
    auto vm = make();
    fillPassword(*vm);
    vm->submitPassword();
    // Run while the model is still alive, so that a lookup is open beside the password flow when
    // the model is destroyed. Both answers then arrive for an object that no longer exists and
    // must not touch it or call the callback.
    scheduler.advance(300);
    vm.reset();
    flows.answer(SignedInSession{"https://wrenfold.app", "tok", "u1"});
    flows.lookups[0].done(ProviderOffer{true, true});
    EXPECT_TRUE(signedIn.empty());
    // Destroying the model must not leave a timer behind that would fire later.
    EXPECT_EQ(scheduler.pendingCount(), 0U);
}

} // namespace
} // namespace wrenfold::uitest
