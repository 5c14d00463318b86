/*
 * Signs in against a real local service, with the real runtime, bridge and keychain, and checks
 * where the session ends up. The fixture starts the service, wires the flows to storage in a
 * temporary folder and records URLs instead of opening them. Each flow reports through a callback,
 * so helpers start it and then process events until the answer is there. The token is looked for
 * from outside the program, with `secret-tool` and a search through files. Browser tests add
 * headless Chromium, which opens the recorded URL and so completes the loopback callback.
 */
#include "runtime/QtRuntime.h"
#include "session/SessionStorage.h"
#include "session/SignInFlows.h"
#include "shell/bridge/InProcessShellBridge.h"
#include "shell/signin/SignInCommands.h"
#include "tests/shell/signin/CommandOutput.h"
#include "tests/shell/signin/HeadlessChromium.h"
#include "tests/shell/signin/KeychainTestSupport.h"
#include "tests/support/EventLoopWait.h"

#include <openssl/hmac.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDirIterator>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <functional>

namespace wrenfold {
namespace {

using test::processEventsUntil;

// The accounts must match what the service seeds with `--seed demo`. Both use the same password;
// the second also asks for a code made from the secret below.
constexpr const char* kDemoEmail = "demo@wrenfold.test";
constexpr const char* kTotpEmail = "totp@wrenfold.test";
constexpr const char* kPassword = "wrenfold-demo";
constexpr const char* kTotpSecretBase32 = "JBFHX9CSUMMI2IFV";

// RFC 6238 with the RFC 4226 truncation: HMAC-SHA1 over the 30-second step, six digits.
std::string totpCode(const std::string& base32Secret, std::time_t at) {
    // Base32 carries five bits a character, so bits gather in `buffer` until a whole byte can be
    // taken from the top. For "GE", G is 6 and E is 4: the buffer holds 6 * 32 + 4 = 196 in ten
    // bits, and 196 >> 2 gives 49, the character '1'. Two bits stay for the next round.
    std::string key;
    unsigned buffer = 0;
    int bits = 0;
    for (char c : base32Secret) {
        const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
        const char* found = std::strchr(alphabet, c);
        // Characters outside the alphabet, such as `=` padding, are skipped. The zero check is
        // needed because `strchr` also finds the string's terminator.
        if (!found || c == '\0') continue;
        // Used bits are never cleared. At most 12 bits are pending at a time, older ones shift out
        // at the top, and the mask below keeps them out of the byte.
        buffer = (buffer << 5) | static_cast<unsigned>(found - alphabet);
        bits += 5;
        if (bits >= 8) {
            key += static_cast<char>((buffer >> (bits - 8)) & 0xFF);
            bits -= 8;
        }
    }
    std::uint64_t step = static_cast<std::uint64_t>(at) / 30;
    unsigned char counter[8];
    // The counter is hashed as eight bytes, highest first, so the loop fills it from the end. Time
    // 59 is step 1: seven zero bytes and then a 1.
    for (int i = 7; i >= 0; --i, step >>= 8) counter[i] = static_cast<unsigned char>(step & 0xFF);
    unsigned char mac[20];
    unsigned int length = 0;
    HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()), counter, sizeof counter, mac, &length);
    // The low four bits give 0 to 15, so the four bytes read from there end at index 18 at the
    // latest, inside the 20-byte digest.
    const int offset = mac[19] & 0x0F;
    // Clearing the top bit leaves a 31-bit number, which reads the same signed or unsigned.
    const std::uint32_t value =
        ((mac[offset] & 0x7Fu) << 24) | (mac[offset + 1] << 16) | (mac[offset + 2] << 8) | mac[offset + 3];
    char digits[7];
    // The padding keeps leading zeros, which belong to the code: the second vector below expects
    // "081804", not "81804".
    std::snprintf(digits, sizeof digits, "%06u", value % 1000000u);
    return digits;
}

TEST(Totp, MatchesTheReferenceVector) {
    // RFC 6238 appendix B, SHA-1 key "12345678901234567890" in Base32, time 59 -> 94287082 (8 digits).
    EXPECT_EQ(totpCode("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ", 59), "287082");
    EXPECT_EQ(totpCode("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ", 1111111109), "081804");
}

// The local service on a free port, with the demo accounts.
class DevServer {
public:
    // Port 0 lets the system pick a free port, and the service prints the one it got as its first
    // line. Any failure on the way leaves `port_` at 0, which `running()` reports as false.
    DevServer() {
        process_.start(QStringLiteral(WRENFOLD_DEVSERVER_PATH),
                       {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--seed"), QStringLiteral("demo"),
                        QStringLiteral("--dev-admin")});
        if (!process_.waitForStarted(10000)) return;
        // Waits in short slices for a complete line, so that half a port number is never parsed.
        QDeadlineTimer deadline(15000);
        while (!process_.canReadLine() && !deadline.hasExpired()) process_.waitForReadyRead(200);
        // `toInt` answers 0 for an empty or non-numeric line, the same value as for a service that
        // never started.
        port_ = process_.readLine().trimmed().toInt();
    }
    ~DevServer() {
        // Asks the service to end and kills it if it has not done so in five seconds. The last
        // wait lets the process finish before `QProcess` is destroyed.
        process_.terminate();
        if (!process_.waitForFinished(5000)) process_.kill();
        process_.waitForFinished(5000);
    }
    [[nodiscard]] std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    [[nodiscard]] bool running() const { return port_ > 0; }

private:
    QProcess process_;
    int port_ = 0;
};

// Counts the requests to one path while passing everything to the real client.
class CountingHttp final : public Http {
public:
    // `inner` is kept by reference and must outlive this object.
    CountingHttp(Http& inner, std::string path) : inner_(inner), path_(std::move(path)) {}
    std::unique_ptr<HttpCall> send(HttpRequest request, HttpHandlers handlers) override {
        // Matches the path anywhere in the URL, so the server's address and port do not matter.
        // The request is counted before it is passed on, whatever its result.
        if (request.url.find(path_) != std::string::npos) ++count;
        return inner_.send(std::move(request), std::move(handlers));
    }
    int count = 0;

private:
    Http& inner_;
    std::string path_;
};

// The shell's sign-in commands, the in-process bridge and the real ports, with the program's
// storage in a folder of its own; URLs "opened in the browser" are kept for the test to open.
class SignInEndToEndTest : public ::testing::Test {
protected:
    // The order matters: the runtime is built on the bridge, the counting client wraps the
    // runtime's client, and the flows need both that client and the storage. A failed assertion
    // here also keeps the test body from running.
    void SetUp() override {
        ASSERT_TRUE(server_.running()) << "wrenfold-devserver did not start";
        ASSERT_TRUE(appData_.isValid());
        ASSERT_TRUE(commands_.registerInto(registry_));
        RuntimeOpen opened = QtRuntime::create(bridge_, {appData_.filePath("storage.sqlite3").toStdString()});
        ASSERT_TRUE(opened.runtime) << opened.error;
        qt_ = std::move(opened.runtime);
        const Runtime base = qt_->runtime();
        counting_.emplace(qt_->http(), "/api/v1/desktop-auth/exchange");
        // The same ports as the runtime's own, except that HTTP goes through the counter. Only the
        // flows get this set.
        const Runtime withCounting{*counting_, base.scheduler, base.storage, base.random, qt_->platform(), base.bridge};
        storage_.emplace(base.storage, bridge_, "https://unused.example");
        flows_.emplace(withCounting, *storage_);
    }

    // Works whether the flow answers at once or later, since the wait looks at the stored outcome.
    // After a timeout the result is empty, so callers check it before they read it.
    std::optional<SignInOutcome> await(const std::function<void(SignInFlows::Done)>& start) {
        std::optional<SignInOutcome> outcome;
        start([&](SignInOutcome o) { outcome = std::move(o); });
        EXPECT_TRUE(processEventsUntil([&] { return outcome.has_value(); })) << "the flow never ended";
        return outcome;
    }

    std::optional<Session> readStored() {
        // Two levels of optional: the outer one tells whether the read has answered, the session
        // inside it whether anything was stored.
        std::optional<SessionStorage::ReadResult> read;
        storage_->readStoredSession([&](SessionStorage::ReadResult r) { read = std::move(r); });
        EXPECT_TRUE(processEventsUntil([&] { return read.has_value(); }));
        if (!read) return std::nullopt;
        EXPECT_EQ(read->error, "");
        return read->session;
    }

    static QString keychainToken() {
        // Asks the keychain through a separate program, so the check does not rest on the storage
        // code under test. The tests take empty output to mean that there is no item.
        return testing::run(QStringLiteral("secret-tool"),
                            {QStringLiteral("lookup"), QStringLiteral("server"), QStringLiteral("Wrenfold Timer"),
                             QStringLiteral("user"), QStringLiteral("session-token")});
    }

    // Every file under the program's folder and the home folder that holds `secret`.
    std::vector<std::string> filesContaining(const std::string& secret) const {
        std::vector<std::string> found;
        for (const QString& root : {appData_.path(), QDir::homePath()}) {
            // Hidden entries have to be asked for; without the flag the iterator would pass over
            // dot folders, where programs commonly keep their settings.
            for (QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();) {
                const QString path = it.next();
                if (path.contains(QStringLiteral("/keyrings/"))) continue; // the keychain itself, encrypted
                QFile file(path);
                // Files that cannot be opened are passed over, and the others are read whole.
                if (file.open(QIODevice::ReadOnly) && file.readAll().contains(QByteArray::fromStdString(secret))) {
                    found.push_back(path.toStdString());
                }
            }
        }
        return found;
    }

    // Needs the session that is currently stored. It checks three places after sign-out: the
    // keychain, what the storage reads back, and the files on disk.
    void signOutAndCheckTheTokenIsGone(const Session& session) {
        bool done = false;
        flows_->signOut(session, [&] { done = true; });
        ASSERT_TRUE(processEventsUntil([&] { return done; }));
        EXPECT_EQ(keychainToken(), QString());
        EXPECT_FALSE(readStored().has_value());
        EXPECT_TRUE(filesContaining(session.token).empty());
    }

    // The order of the members is the order of construction, and the reverse is that of
    // destruction. The bridge is built from the registry, the events and the opener, so it follows
    // them. The objects that `SetUp` fills in come last and so are gone before the bridge they
    // use.
    DevServer server_;
    QTemporaryDir appData_;
    std::vector<std::string> opened_;
    int popoverShows_ = 0;
    EventHub events_;
    CommandRegistry registry_;
    SignInCommands commands_{events_, [this] { ++popoverShows_; }};
    UrlOpener opener_{[this](const QUrl& url) {
        // Answering true reports the URL as opened, so the flow goes on waiting for its callback.
        opened_.push_back(url.toString().toStdString());
        return true;
    }};
    InProcessShellBridge bridge_{registry_, events_, opener_};
    std::unique_ptr<QtRuntime> qt_;
    std::optional<CountingHttp> counting_;
    std::optional<SessionStorage> storage_;
    std::optional<SignInFlows> flows_;
};

TEST_F(SignInEndToEndTest, PasswordSignInKeepsTheTokenInTheKeychainOnly) {
    // A refused password comes first, on the same flows object, to show that it does not spoil the
    // attempt after it.
    auto wrong = await([&](auto done) { flows_->signInWithPassword(server_.url(), kDemoEmail, "not-it", done); });
    ASSERT_TRUE(wrong);
    EXPECT_EQ(outcomeMessage(*wrong), "Wrong email or password");

    // The address is given with a trailing slash, and the session must hold it without one.
    auto outcome =
        await([&](auto done) { flows_->signInWithPassword(server_.url() + "/", kDemoEmail, kPassword, done); });
    ASSERT_TRUE(outcome && std::holds_alternative<Session>(*outcome)) << outcomeMessage(*outcome);
    const Session session = std::get<Session>(*outcome);
    EXPECT_EQ(session.server, server_.url());
    EXPECT_FALSE(session.token.empty());
    EXPECT_EQ(keychainToken().toStdString(), session.token);
    EXPECT_EQ(filesContaining(session.token), std::vector<std::string>{});
    // Read back through the storage, the session must be equal as a whole, token included,
    // although no file holds the token.
    EXPECT_EQ(readStored(), session);
    EXPECT_EQ(storage_->lastSignInMethod(), "email");

    signOutAndCheckTheTokenIsGone(session);
    EXPECT_EQ(storage_->defaultServerUrl(), server_.url()) << "the server is offered again";
}

TEST_F(SignInEndToEndTest, TwoFactorSignInWithACodeComputedHere) {
    auto first = await([&](auto done) { flows_->signInWithPassword(server_.url(), kTotpEmail, kPassword, done); });
    // A correct password is not enough for this account: the flow ends with a challenge, which the
    // second step must hand back.
    ASSERT_TRUE(first && std::holds_alternative<TwoFactorChallenge>(*first)) << outcomeMessage(*first);
    const auto challenge = std::get<TwoFactorChallenge>(*first);
    EXPECT_EQ(keychainToken(), QString()) << "nothing is stored while the second step is pending";

    const std::string code = totpCode(kTotpSecretBase32, std::time(nullptr));
    // Picks a code that differs from the current one even in the rare case that this is "000000".
    const std::string wrongCode = code == "000000" ? "111111" : "000000";
    auto wrong = await([&](auto done) { flows_->verifySecondFactor(challenge, wrongCode, false, done); });
    // A wrong code does not use up the challenge; the same one is verified again below.
    EXPECT_EQ(outcomeMessage(*wrong), "That code isn't right. Try the newest one.");

    // The code is computed anew, since the 30-second step may have changed since the first one.
    // The spaces around it must be ignored, as they may come along when a code is pasted.
    auto outcome = await([&](auto done) {
        flows_->verifySecondFactor(challenge, " " + totpCode(kTotpSecretBase32, std::time(nullptr)) + " ", false, done);
    });
    ASSERT_TRUE(outcome && std::holds_alternative<Session>(*outcome)) << outcomeMessage(*outcome);
    const Session session = std::get<Session>(*outcome);
    EXPECT_EQ(keychainToken().toStdString(), session.token);

    // Expiry removes the token and keeps the rest.
    bool expired = false;
    storage_->expireStoredSession([&] { expired = true; });
    ASSERT_TRUE(processEventsUntil([&] { return expired; }));
    EXPECT_EQ(keychainToken(), QString());
    EXPECT_FALSE(readStored().has_value());
    EXPECT_EQ(storage_->defaultServerUrl(), server_.url());
    EXPECT_TRUE(filesContaining(session.token).empty());
}

// Sends one request to the loopback receiver and answers what it sends back.
std::string askReceiver(int port, const std::string& target) {
    // `-i` includes the status line and headers, so a caller can check how the response begins.
    return testing::commandOutput("curl -s -i --max-time 10 'http://127.0.0.1:" + std::to_string(port) + target + "'");
}

int portOf(const std::string& signInUrl) {
    const std::string marker = "?port=";
    // `atoi` stops at the first character that is not a digit, so `?port=40123&x=1` gives 40123.
    // The URL must contain the marker.
    return std::atoi(signInUrl.c_str() + signInUrl.find(marker) + marker.size());
}

// The local addresses that listen on `port`, as `ss -ltn` shows them.
std::vector<std::string> listeningAddresses(int port) {
    std::vector<std::string> found;
    const QString table = testing::run(QStringLiteral("ss"), {QStringLiteral("-ltnH")});
    const QString suffix = QStringLiteral(":") + QString::number(port);
    for (const QString& line : table.split(QLatin1Char('\n'))) {
        // `ss` pads its columns with runs of spaces, which are collapsed first so that the split
        // gives one entry per column. The fourth is the local address with its port.
        const QStringList columns = line.simplified().split(QLatin1Char(' '));
        if (columns.size() >= 4 && columns[3].endsWith(suffix)) found.push_back(columns[3].toStdString());
    }
    return found;
}

class BrowserSignInEndToEndTest : public SignInEndToEndTest {
protected:
    // Signs in through the provider page in headless Chromium; `beforeTheBrowser` runs with the
    // receiver's port once the page has been asked for.
    void signInThroughChromium(const std::function<void(int port)>& beforeTheBrowser) {
        // The browser starts before the flow, so a machine without a working one fails before any
        // sign-in is pending.
        testing::HeadlessChromium chromium;
        ASSERT_TRUE(chromium.started());
        std::optional<SignInOutcome> outcome;
        flows_->signInWithBrowser(server_.url(), "google", [&](SignInOutcome o) { outcome = std::move(o); });
        // Also stops when the flow ends early, so that its message is shown instead of a bare
        // timeout.
        ASSERT_TRUE(processEventsUntil([&] { return !opened_.empty() || outcome.has_value(); }));
        ASSERT_EQ(opened_.size(), 1u) << (outcome ? outcomeMessage(*outcome) : "");
        EXPECT_TRUE(opened_[0].starts_with(server_.url() + "/desktop-auth?port=")) << opened_[0];
        // At this point the receiver is listening and the browser has not been sent to it yet.
        // Whatever the callback does must leave the sign-in pending, which the next check
        // confirms.
        beforeTheBrowser(portOf(opened_[0]));
        EXPECT_FALSE(outcome.has_value()) << outcomeMessage(*outcome);

        auto page = chromium.open(opened_[0]);
        ASSERT_TRUE(page.has_value());
        // The stand-in provider page lists accounts; choose the demo account's link.
        const std::string click = std::string("(() => { const a = document.querySelector('a.account[data-email=\"") +
                                  kDemoEmail + "\"]'); if (!a) return false; a.click(); return true; })()";
        // The script answers false until the link exists, so it is repeated while the page loads.
        // Events are processed between the tries to keep the program's own side moving.
        QDeadlineTimer deadline(20000);
        bool clicked = false;
        while (!clicked && !deadline.hasExpired()) {
            clicked = chromium.evaluate(*page, click).value_or(false) == true;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        }
        ASSERT_TRUE(clicked) << "the provider page never showed the account";
        ASSERT_TRUE(processEventsUntil([&] { return outcome.has_value(); }));
        ASSERT_TRUE(std::holds_alternative<Session>(*outcome)) << outcomeMessage(*outcome);
        const Session session = std::get<Session>(*outcome);
        // Checked after the whole flow, so a repeated exchange, or one caused by
        // `beforeTheBrowser`, would show up in the count.
        EXPECT_EQ(counting_->count, 1) << "the exchange happens once";
        EXPECT_EQ(popoverShows_, 1);
        EXPECT_EQ(keychainToken().toStdString(), session.token);
        EXPECT_EQ(readStored(), session);
        EXPECT_EQ(storage_->lastSignInMethod(), "google");

        // The browser shows the receiver's page.
        QDeadlineTimer shown(10000);
        bool signedInPage = false;
        while (!signedInPage && !shown.hasExpired()) {
            signedInPage =
                chromium.evaluate(*page, "document.body && document.body.innerText.includes(\"You're signed in\")")
                    .value_or(false) == true;
        }
        EXPECT_TRUE(signedInPage);
        signOutAndCheckTheTokenIsGone(session);
    }
};

TEST_F(BrowserSignInEndToEndTest, BrowserSignInThroughHeadlessChromium) {
    signInThroughChromium([](int port) {
        // The whole list is compared, so a second listener on the port, or one bound to every
        // interface, fails the test.
        EXPECT_EQ(listeningAddresses(port), std::vector<std::string>{"127.0.0.1:" + std::to_string(port)})
            << "the receiver listens on the loopback interface only";
    });
}

TEST_F(BrowserSignInEndToEndTest, AWrongStateCallbackFirstNeitherEndsNorStealsTheSignIn) {
    signInThroughChromium([&](int port) {
        const std::string refused = askReceiver(port, "/callback?code=forged&state=guessed");
        EXPECT_TRUE(refused.starts_with("HTTP/1.1 404 Not Found")) << refused;
        // Gives an event that the refused callback might have caused a chance to arrive before the
        // counts are checked for zero.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        EXPECT_EQ(counting_->count, 0) << "nothing is exchanged for the forged code";
        EXPECT_EQ(popoverShows_, 0);
        // When this returns, the browser goes through the same receiver, and the sign-in must
        // still succeed with exactly one exchange.
        EXPECT_EQ(listeningAddresses(port).size(), 1u) << "the receiver is still there for the browser";
    });
}

TEST_F(SignInEndToEndTest, ASignInWhoseAnswerIsLostIsNotSentAgain) {
    // A kept-alive connection first, as the sign-in screen's provider lookup leaves one.
    std::optional<AuthProviders> providers;
    flows_->fetchAuthProviders(server_.url(), [&](AuthProviders p) { providers = p; });
    ASSERT_TRUE(processEventsUntil([&] { return providers.has_value(); }));

    // Starts at -1, so the assertion holds only if curl ran and reported success. With `-f` an
    // HTTP error from the service counts as a failure too.
    int added = -1;
    testing::run(QStringLiteral("curl"),
                 {QStringLiteral("-sf"), QStringLiteral("-X"), QStringLiteral("POST"), QStringLiteral("-H"),
                  QStringLiteral("content-type: application/json"), QStringLiteral("-d"),
                  QStringLiteral(R"({"path":"/api/auth/sign-in/email","action":"drop-after"})"),
                  QString::fromStdString(server_.url() + "/dev-admin/faults")},
                 &added);
    ASSERT_EQ(added, 0);

    // The service signs the user in and the connection drops before the answer. Sent again,
    // the request would find the fault used up and come back with a second token.
    auto lost = await([&](auto done) { flows_->signInWithPassword(server_.url(), kDemoEmail, kPassword, done); });
    ASSERT_TRUE(lost.has_value());
    // The lost answer is reported like an unreachable server, and no token is stored for it.
    EXPECT_EQ(outcomeMessage(*lost), "Can't reach " + server_.url());
    EXPECT_EQ(keychainToken(), QString());

    // A new attempt by the user succeeds, which shows that the fault applied to one request only.
    auto again = await([&](auto done) { flows_->signInWithPassword(server_.url(), kDemoEmail, kPassword, done); });
    ASSERT_TRUE(again && std::holds_alternative<Session>(*again)) << outcomeMessage(*again);
}

} // namespace
} // namespace wrenfold
