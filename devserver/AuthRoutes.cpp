/*
 * Answers the sign-in requests of a development server. A password sign-in ends either in a
 * session token or, for an account with a TOTP secret, in a short-lived challenge that the client
 * sends back with a TOTP or backup code to get its session. A desktop sign-in goes through a page
 * of account buttons, whose one-time codes are then exchanged for a token. Challenges and desktop
 * codes are stored as SHA-256 hashes, so a later request is matched by hashing what it brings. The
 * sign-in handlers take the database lock before their first query and hold it until they return.
 */
#include "devserver/Accounts.h"
#include "devserver/Crypto.h"
#include "devserver/DemoSeed.h"
#include "devserver/Router.h"
#include "devserver/Routes.h"
#include "devserver/ServerContext.h"
#include "devserver/Sqlite.h"
#include "devserver/StreamHub.h"

#include "core/OutsideJson.h"

#include <algorithm>

namespace wrenfold::devserver {

namespace {

// Ten minutes, 600,000 ms. The 64-bit first factor makes the whole product 64-bit, to match the
// epoch milliseconds it is added to.
constexpr std::int64_t kChallengeLifetimeMs = std::int64_t{10} * 60 * 1000;
constexpr std::int64_t kDesktopCodeLifetimeMs = std::int64_t{5} * 60 * 1000;
// kLockedMessage names these 15 minutes in words, so the two must change together.
constexpr std::int64_t kLockMs = std::int64_t{15} * 60 * 1000;
// The fifth wrong code uses up one challenge, while the account's own count runs on across
// challenges. Five failures on one challenge and five on the next make ten, and the tenth locks
// the account.
constexpr int kFailuresPerChallenge = 5;
constexpr int kFailuresBeforeLock = 10;

const char* const kLockedMessage = "Too many wrong codes. Try again in 15 minutes.";

// The caller holds the database lock and has finished its checks, since this issues a token
// unconditionally. The same token goes out in a header and in the body.
void answerSession(Database& db, httplib::Response& res, const std::string& userId) {
    const std::string token = issueToken(db, userId);
    res.set_header("set-auth-token", token);
    // Browsers hide a header like this from scripts of another origin unless it is named here.
    res.set_header("Access-Control-Expose-Headers", "set-auth-token");
    sendJson(res, 200, {{"redirect", false}, {"token", token}, {"user", userJson(db, userId)}});
}

// For a space, "a b" and a newline, the first kept index is 1 and the last is 3, so 3 - 1 + 1 = 3
// characters are copied and the inner space stays.
std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    // Without this return, substr would be given npos as its start and throw for empty or
    // all-blank text.
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// A sign-in request's body: null when it is too large or not JSON; nothing after a 415 is sent.
std::optional<Json> signInBody(const httplib::Request& req, httplib::Response& res) {
    // No value means that the reply has been sent and the caller must just return; a null Json
    // means that the caller still has to answer.
    if (!isJsonContent(req)) {
        sendAuthError(res, 415, "UNSUPPORTED_MEDIA_TYPE", "Send the request body as application/json.");
        return std::nullopt;
    }
    // The size is checked before anything is parsed.
    return req.body.size() > kMaxJsonBody ? Json() : parseOutsideJson(req.body);
}

// The order of the checks decides what a caller learns: the unconfirmed email and the lock are
// reported only after the password has matched, while the single sign-on answer comes before the
// password is looked at.
void signInWithEmail(ServerContext& ctx, const httplib::Request& req, httplib::Response& res) {
    const auto body = signInBody(req, res);
    if (!body) {
        return;
    }
    const Json* email = member(*body, "email");
    const Json* password = member(*body, "password");
    // The type is checked as well as the presence, because get would throw on a number or an
    // object.
    if (!email || !password || !email->is_string() || !password->is_string()) {
        sendAuthError(res, 400, "INVALID_REQUEST", "Enter your email and password.");
        return;
    }
    auto lock = ctx.db.lock();
    // The columns are read by position below, so a change to this list must be carried into each
    // index: 1 is the password hash, 2 the TOTP secret, 5 the end of the lock.
    Statement find(ctx.db, "SELECT id, password_hash, totp_secret, email_verified, sso_required, locked_until "
                           "FROM users WHERE email = ?");
    // The email loses blanks picked up by typing or pasting; the password is verified exactly as
    // sent.
    find.bind(1, trimmed(email->get<std::string>()));
    // An unknown address gets the same code and message as a wrong password, so this answer does
    // not tell the two apart.
    if (!find.step()) {
        sendAuthError(res, 401, "INVALID_EMAIL_OR_PASSWORD", "Wrong email or password");
        return;
    }
    const std::string userId = find.text(0);
    if (find.boolean(4)) {
        sendAuthError(res, 403, "SSO_REQUIRED", "Your company signs in with single sign-on.");
        return;
    }
    // An account without a password hash is refused here before verifyPassword is called.
    if (find.isNull(1) || !verifyPassword(password->get<std::string>(), find.text(1))) {
        sendAuthError(res, 401, "INVALID_EMAIL_OR_PASSWORD", "Wrong email or password");
        return;
    }
    if (!find.boolean(3)) {
        sendAuthError(res, 403, "EMAIL_NOT_VERIFIED", "Confirm your email first. We just sent you a new link.");
        return;
    }
    // The lock is a moment in time, so it ends by itself once the clock reaches it and nothing has
    // to clear the column.
    if (find.integer(5) > nowMs()) {
        sendAuthError(res, 423, "ACCOUNT_TEMPORARILY_LOCKED", kLockedMessage);
        return;
    }
    // With a TOTP secret on the account the password alone earns no session, just a challenge for
    // verifySecondFactor to redeem.
    if (!find.isNull(2)) {
        const std::string challenge = randomToken();
        Statement insert(ctx.db,
                         "INSERT INTO two_factor_challenges (token_hash, user_id, created_at) VALUES (?, ?, ?)");
        // The row keeps the hash while the client gets the plain token. The failures and spent
        // columns are not named here, so they start from the table's defaults.
        insert.bind(1, sha256Hex(challenge)).bind(2, userId).bind(3, nowMs()).run();
        sendJson(res, 200, {{"twoFactorRedirect", true}, {"twoFactorToken", challenge}});
        return;
    }
    answerSession(ctx.db, res, userId);
}

// A wrong code counts against the challenge and the account; answers whether the account is now locked.
bool countFailure(Database& db, const std::string& challengeHash, const std::string& userId, int& challengeFailures) {
    // RETURNING adds to the counter and reads the new value in one statement.
    Statement challenge(db, "UPDATE two_factor_challenges SET failures = failures + 1 WHERE token_hash = ? "
                            "RETURNING failures");
    challenge.bind(1, challengeHash);
    // A challenge that is no longer in the table counts as used up.
    challengeFailures = challenge.step() ? static_cast<int>(challenge.integer(0)) : kFailuresPerChallenge;
    // The step stopped on the returned row, which leaves the statement active; the reset ends it
    // before the next write.
    challenge.reset();
    Statement user(db, "UPDATE users SET second_factor_failures = second_factor_failures + 1 WHERE id = ? "
                       "RETURNING second_factor_failures");
    user.bind(1, userId);
    const int userFailures = user.step() ? static_cast<int>(user.integer(0)) : 0;
    user.reset();
    // Nine failures return here, the tenth goes on to lock the account.
    if (userFailures < kFailuresBeforeLock) {
        return false;
    }
    // The counter starts again from zero with the lock, so after the lock has run out it takes ten
    // new failures, not one, to lock the account again.
    Statement lockUser(db, "UPDATE users SET second_factor_failures = 0, locked_until = ? WHERE id = ?");
    lockUser.bind(1, nowMs() + kLockMs).bind(2, userId).run();
    return true;
}

// Redeems a challenge for a session. Both kinds of code share the checks before, the failure
// counting and the success path; `backup` picks how the code is tested and which message a plain
// wrong code gets.
void verifySecondFactor(ServerContext& ctx, const httplib::Request& req, httplib::Response& res, bool backup) {
    const std::string challenge = req.get_header_value("x-wrenfold-2fa");
    const std::string challengeHash = sha256Hex(challenge);
    auto lock = ctx.db.lock();
    Statement find(ctx.db, "SELECT c.user_id, c.created_at, c.spent, u.totp_secret, u.locked_until "
                           "FROM two_factor_challenges c JOIN users u ON u.id = c.user_id WHERE c.token_hash = ?");
    find.bind(1, challengeHash);
    // The order matters: step must have found a row before its columns are read. A challenge made
    // at 0 still works at 600,000 ms and is refused at 600,001. An empty, unknown, spent or
    // expired one gets the same answer.
    if (challenge.empty() || !find.step() || find.boolean(2) || find.integer(1) + kChallengeLifetimeMs < nowMs()) {
        sendAuthError(res, 401, "INVALID_TWO_FACTOR_COOKIE", "The sign-in has expired. Sign in again.");
        return;
    }
    const std::string userId = find.text(0);
    const std::string secret = find.text(3);
    // This comes before the code is tested, so during a lock even a right code is refused, and
    // wrong ones add nothing to the counters.
    if (find.integer(4) > nowMs()) {
        sendAuthError(res, 423, "ACCOUNT_TEMPORARILY_LOCKED", kLockedMessage);
        return;
    }
    // The body is parsed after the challenge has proved valid, and a malformed one returns before
    // countFailure, so it costs the user no attempt.
    const auto body = signInBody(req, res);
    if (!body) {
        return;
    }
    const Json* code = member(*body, "code");
    if (!code || !code->is_string()) {
        sendAuthError(res, 400, "INVALID_REQUEST", "Enter the code.");
        return;
    }
    const std::string typed = trimmed(code->get<std::string>());
    bool accepted = false;
    if (backup) {
        // The update tests the code and uses it up in one step: because used_at must still be
        // null, the same code changes no row the second time.
        Statement use(ctx.db, "UPDATE backup_codes SET used_at = ? WHERE user_id = ? AND code_hash = ? "
                              "AND used_at IS NULL");
        use.bind(1, nowMs()).bind(2, userId).bind(3, sha256Hex(normalizeBackupCode(typed))).run();
        // changes() tells of the latest write on the connection, so no other write may come
        // between it and the update.
        accepted = ctx.db.changes() > 0;
    } else {
        const auto key = base32Decode(secret);
        // A secret that does not decode gives no key and so a refusal. The clock is passed in
        // whole seconds, 59,999 ms becoming 59.
        accepted = key && typed.size() == 6 && verifyTotp(*key, typed, nowMs() / 1000);
    }
    if (!accepted) {
        int failures = 0;
        // The account's lock is reported ahead of a used-up challenge when one wrong code brings
        // about both.
        if (countFailure(ctx.db, challengeHash, userId, failures)) {
            sendAuthError(res, 423, "ACCOUNT_TEMPORARILY_LOCKED", kLockedMessage);
        } else if (failures >= kFailuresPerChallenge) {
            // Once marked spent, the challenge is turned away at the top of this function, so the
            // user has to start again from the password.
            Statement spend(ctx.db, "UPDATE two_factor_challenges SET spent = 1 WHERE token_hash = ?");
            spend.bind(1, challengeHash).run();
            sendAuthError(res, 401, "TOO_MANY_ATTEMPTS_REQUEST_NEW_CODE", "Too many attempts. Sign in again.");
        } else if (backup) {
            sendAuthError(res, 401, "INVALID_BACKUP_CODE", "Invalid backup code");
        } else {
            sendAuthError(res, 401, "INVALID_CODE", "Invalid code");
        }
        return;
    }
    // A challenge buys one session; without this the same token could be redeemed again until it
    // expired.
    Statement spend(ctx.db, "UPDATE two_factor_challenges SET spent = 1 WHERE token_hash = ?");
    spend.bind(1, challengeHash).run();
    // Success clears the account's count, so ten failures lock it only if no success lies between
    // them.
    Statement reset(ctx.db, "UPDATE users SET second_factor_failures = 0 WHERE id = ?");
    reset.bind(1, userId).run();
    answerSession(ctx.db, res, userId);
}

// Makes text fit for element content and for quoted attributes. Each input character is looked at
// once, so the ampersands written here are not escaped again.
std::string escapeHtml(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Accepts 1 to 128 characters that need no percent-encoding, so desktopAuthPage can put the state
// into a query string as it is.
bool isUrlSafe(const std::string& text) {
    return !text.empty() && text.size() <= 128 && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    });
}

// The title is escaped here, but `content` goes in as markup, so the caller must escape any data
// inside it.
void sendPage(httplib::Response& res, int status, const std::string& title, const std::string& content) {
    res.status = status;
    res.set_content("<!doctype html><meta charset=utf-8><meta name=viewport content=\"width=device-width\">"
                    "<title>" +
                        escapeHtml(title) +
                        "</title>"
                        "<body style=\"font:15px system-ui,sans-serif;max-width:420px;margin:10vh auto;color:#333\">"
                        "<h2>" +
                        escapeHtml(title) + "</h2>" + content + "</body>",
                    "text/html; charset=utf-8");
}

// Stands in for the provider's pages: one button per account that may sign in this way,
// each carrying a fresh one-time code back to the program's loopback receiver.
void desktopAuthPage(ServerContext& ctx, const httplib::Request& req, httplib::Response& res) {
    const std::string portText = req.get_param_value("port");
    const std::string state = req.get_param_value("state");
    const std::string provider = req.get_param_value("provider");
    int port = 0;
    // The length and digit tests come first so that stoi can neither throw nor overflow: it sees
    // at most 99999. "80x" fails on its letter, and "65536" is parsed and then fails the range.
    const bool portOk = !portText.empty() && portText.size() <= 5 &&
                        std::all_of(portText.begin(), portText.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
                        (port = std::stoi(portText)) >= 1 && port <= 65535;
    if (!portOk || !isUrlSafe(state) || (provider != "google" && provider != "apple" && provider != "sso")) {
        sendPage(res, 400, "Sign-in link is not valid", "<p>Start the sign-in again from Wrenfold Timer.</p>");
        return;
    }
    auto lock = ctx.db.lock();
    // Single sign-on lists the accounts that require it; the other providers list those that
    // don't, and of these just the ones with a confirmed email and a current workspace.
    Statement users(ctx.db, provider == "sso"
                                ? "SELECT id, email, name FROM users WHERE sso_required = 1 ORDER BY rowid"
                                : "SELECT id, email, name FROM users WHERE sso_required = 0 AND email_verified = 1 "
                                  "AND current_workspace_id IS NOT NULL ORDER BY rowid");
    std::string buttons;
    Statement insert(ctx.db, "INSERT INTO desktop_auth_codes (code_hash, state, user_id, provider, created_at) "
                             "VALUES (?, ?, ?, ?, ?)");
    // Every listed account gets a code row on each visit to the page, whether or not its button is
    // pressed.
    while (users.step()) {
        const std::string code = randomToken();
        insert.bind(1, sha256Hex(code)).bind(2, state).bind(3, users.text(0)).bind(4, provider).bind(5, nowMs());
        insert.run();
        // SQLite refuses new bindings on a statement that has been stepped until it is reset, and
        // the next account reuses this one.
        insert.reset();
        // The port is written from the parsed number, so "00080" comes out as 80.
        const std::string target =
            "http://127.0.0.1:" + std::to_string(port) + "/callback?code=" + code + "&state=" + state;
        buttons += "<p><a class=account data-email=\"" + escapeHtml(users.text(1)) + "\" href=\"" + escapeHtml(target) +
                   "\" style=\"display:block;padding:10px 14px;border:1px solid #ccc;border-radius:8px;"
                   "text-decoration:none;color:inherit\">Continue as <b>" +
                   escapeHtml(users.text(2)) + "</b> &lt;" + escapeHtml(users.text(1)) + "&gt;</a></p>";
    }
    const std::string name = provider == "google" ? "Google" : provider == "apple" ? "Apple" : "single sign-on";
    sendPage(res, 200, "Sign in with " + name,
             "<p>This local stand-in signs you in without asking the provider.</p>" + buttons);
}

// Trades the code and state that the callback carried for a session token.
void exchangeDesktopCode(ServerContext& ctx, const httplib::Request& req, httplib::Response& res) {
    const auto body = readJsonObject(req, res);
    if (!body) {
        return;
    }
    const Json* code = member(*body, "code");
    const Json* state = member(*body, "state");
    if (!code || !state || !code->is_string() || !state->is_string()) {
        sendProblem(res, 400, "The sign-in answer was incomplete. Try again.", "");
        return;
    }
    auto lock = ctx.db.lock();
    const std::string codeHash = sha256Hex(code->get<std::string>());
    Statement find(ctx.db, "SELECT user_id, state, created_at, used FROM desktop_auth_codes WHERE code_hash = ?");
    find.bind(1, codeHash);
    const bool found = find.step();
    // `found` guards the column reads, and the result is settled before the update below marks the
    // code as used. A code made at 0 is good up to and including 300,000 ms.
    const bool valid = found && !find.boolean(3) && constantTimeEquals(find.text(1), state->get<std::string>()) &&
                       find.integer(2) + kDesktopCodeLifetimeMs >= nowMs();
    const std::string userId = found ? find.text(0) : std::string();
    if (found) {
        // A code is spent by any attempt, so that a wrong state cannot be retried against it.
        Statement spend(ctx.db, "UPDATE desktop_auth_codes SET used = 1 WHERE code_hash = ?");
        spend.bind(1, codeHash).run();
    }
    // An unknown, used or expired code and a wrong state share one message, so the answer does not
    // tell which it was.
    if (!valid) {
        sendProblem(res, 400, "This sign-in has expired or was already used. Try again.", "");
        return;
    }
    const std::string token = issueToken(ctx.db, userId);
    sendJson(res, 200, {{"token", token}, {"user", userJson(ctx.db, userId)}});
}

} // namespace

// The handlers keep a reference to `ctx`, so it must outlive the server's use of these routes.
void registerAuthRoutes(Router& server, ServerContext& ctx) {
    server.Post("/api/auth/sign-in/email",
                [&ctx](const httplib::Request& req, httplib::Response& res) { signInWithEmail(ctx, req, res); });
    server.Post("/api/auth/two-factor/verify-totp", [&ctx](const httplib::Request& req, httplib::Response& res) {
        verifySecondFactor(ctx, req, res, false);
    });
    server.Post("/api/auth/two-factor/verify-backup-code", [&ctx](const httplib::Request& req, httplib::Response& res) {
        verifySecondFactor(ctx, req, res, true);
    });
    server.Post("/api/auth/sign-out", [&ctx](const httplib::Request& req, httplib::Response& res) {
        // A request without a token is answered with success too, so signing out needs no earlier
        // sign-in.
        const std::string token = bearerToken(req);
        if (!token.empty()) {
            revokeToken(ctx.db, token);
            // A stream opened before the sign-out would go on carrying the user's changes.
            ctx.hub.closeSession(sha256Hex(token));
        }
        sendJson(res, 200, {{"success", true}});
    });
    server.Get("/api/v1/auth-providers", [](const httplib::Request&, httplib::Response& res) {
        sendJson(res, 200, {{"google", true}, {"apple", true}, {"sso", true}});
    });
    server.Get("/desktop-auth",
               [&ctx](const httplib::Request& req, httplib::Response& res) { desktopAuthPage(ctx, req, res); });
    server.Post("/api/v1/desktop-auth/exchange",
                [&ctx](const httplib::Request& req, httplib::Response& res) { exchangeDesktopCode(ctx, req, res); });
}

} // namespace wrenfold::devserver
