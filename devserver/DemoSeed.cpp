/*
 * Fills a database that has no users with a fixed set of demo rows. seedDemo holds the database
 * lock throughout, checks for existing users, and then writes everything in one transaction
 * through Seeder, whose helpers turn short argument lists into bound INSERT statements. Rows refer
 * to each other by literal ids such as "proj-website", so renaming one means changing it in every
 * table that uses it. Timestamps are counted back from the single time passed in, which keeps the
 * data recent whenever it is loaded.
 */
#include "devserver/DemoSeed.h"

#include "devserver/Crypto.h"
#include "devserver/HttpAnswers.h"
#include "devserver/Sqlite.h"

#include "core/CalendarDay.h"

#include <cctype>

namespace wrenfold::devserver {

namespace {

// Used both as the users' time zone and to work out spent dates, so the seeded days agree with the
// accounts' own calendar.
constexpr const char* kZone = "Europe/Copenhagen";
// Milliseconds, in 64 bits because day offsets soon outgrow 32: thirty days are already
// 2,592,000,000 ms.
constexpr std::int64_t kHour = std::int64_t{3600} * 1000;
constexpr std::int64_t kDay = 24 * kHour;

// Keeps only a reference to the database and takes no lock itself, so it relies on the lock held
// by seedDemo.
struct Seeder {
    Database& db;
    std::int64_t now;

    // Binds the values to the placeholders in order, so the list must match the question marks in
    // number and sequence. The type of each JSON value picks the bind call.
    void run(const char* sql, std::initializer_list<Json> values) {
        Statement statement(db, sql);
        // SQLite numbers statement parameters from 1.
        int index = 1;
        for (const Json& value : values) {
            if (value.is_null()) {
                statement.bindNull(index);
            } else if (value.is_boolean()) {
                statement.bind(index, value.get<bool>());
            } else if (value.is_number_integer()) {
                statement.bind(index, value.get<std::int64_t>());
            } else {
                // Whatever is left must be a string: a floating-point number or an array would
                // make get throw, so callers convert those first.
                statement.bind(index, value.get<std::string>());
            }
            ++index;
        }
        statement.run();
    }

    // The flags choose between a value and NULL: without `password` the account has no hash, and
    // without `totp` no secret. Each hash gets its own salt, so accounts with the same demo
    // password still store different strings. The TOTP secret is stored as Base32 text, not as
    // decoded bytes.
    void user(const char* id, const char* email, const char* name, bool password, bool totp, bool verified, bool sso,
              const char* workspace) {
        run("INSERT INTO users (id, email, name, password_hash, totp_secret, email_verified, sso_required, timezone, "
            "current_workspace_id, workspace_pinned) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 0)",
            {id, email, name, password ? Json(hashPassword(kDemoPassword)) : Json(nullptr),
             totp ? Json(kTotpSecretBase32) : Json(nullptr), verified, sso, kZone, workspace});
    }

    // Writes one time entry of user-demo in ws-northwind. `lockedReason` and `workItem` are JSON
    // values so that nullptr can stand for none.
    void entry(const char* id, const char* project, const char* task, const char* notes, bool billable, int daysAgo,
               std::int64_t seconds, const Json& lockedReason = nullptr, const Json& workItem = nullptr,
               bool running = false, bool deleted = false) {
        const std::int64_t created = now - daysAgo * kDay - 3 * kHour;
        // Taken without the three hours subtracted above, so the entry counts for the intended
        // day. Seeded at 01:00 with daysAgo 0, it is created at 22:00 the evening before but still
        // belongs to today.
        const std::string day = dateInZone(now - daysAgo * kDay, kZone);
        // The body holds the complete entry, and the id, workspace, user and date are repeated in
        // columns of the row. A change to one of these has to be made in both places. A deleted
        // entry stays as a row, with version 2 and a deletion time one hour after its creation.
        Json body = {{"id", id},
                     {"workspaceId", "ws-northwind"},
                     {"userId", "user-demo"},
                     {"projectId", project},
                     {"taskId", task},
                     {"workItemId", workItem},
                     {"notes", notes},
                     {"billable", billable},
                     {"spentDate", day},
                     {"accumulatedSeconds", seconds},
                     {"timerStartedAt", running ? Json(now - std::int64_t{25} * 60 * 1000) : Json(nullptr)},
                     {"lockedReason", lockedReason},
                     {"version", deleted ? 2 : 1},
                     {"deletedAt", deleted ? Json(created + kHour) : Json(nullptr)},
                     {"createdAt", created},
                     {"updatedAt", deleted ? created + kHour : created},
                     {"timezone", kZone}};
        // A deleted entry is not marked as running in the column, whatever `running` says.
        run("INSERT INTO time_entries (id, workspace_id, user_id, spent_date, running, body) VALUES (?, ?, ?, ?, ?, ?)",
            {id, "ws-northwind", "user-demo", day, running && !deleted, body.dump()});
    }

    // `amount` is in minor units of the fixed currency EUR, so 4850 means 48.50. `workItem` and
    // `agent` may be null, while empty notes are stored as an empty string.
    void expense(const char* id, const char* project, const Json& workItem, int daysAgo, const char* category,
                 const char* notes, std::int64_t amount, bool billable, bool invoiced, bool canEdit, const Json& agent,
                 bool receipt) {
        // A one-pixel PNG stands in for a photographed receipt.
        static const unsigned char kPixel[] = {
            0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
            0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0x1f, 0x15, 0xc4, 0x89, 0x00, 0x00, 0x00,
            0x0d, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0xf0, 0x1f, 0x00, 0x05, 0x00, 0x01, 0xff,
            0x89, 0x99, 0x3d, 0x1d, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
        run("INSERT INTO expenses (id, workspace_id, user_id, project_id, work_item_id, spent_date, category, notes, "
            "amount_minor, currency, billable, invoiced, can_edit, created_by_agent_name, receipt_name, receipt_type, "
            "created_at) VALUES (?, 'ws-northwind', 'user-demo', ?, ?, ?, ?, ?, ?, 'EUR', ?, ?, ?, ?, ?, ?, ?)",
            {id, project, workItem, dateInZone(now - daysAgo * kDay, kZone), category, notes, amount, billable,
             invoiced, canEdit, agent, receipt ? Json("receipt.png") : Json(nullptr),
             receipt ? Json("image/png") : Json(nullptr), now - daysAgo * kDay});
        // run() has no case for binary data, so the image is added by a second statement once the
        // row exists.
        if (receipt) {
            Statement update(db, "UPDATE expenses SET receipt_data = ? WHERE id = ?");
            // The size is passed explicitly because the array contains zero bytes, which would end
            // a C string early.
            update.bindBlob(1, std::string_view(reinterpret_cast<const char*>(kPixel), sizeof kPixel))
                .bind(2, id)
                .run();
        }
    }
};

} // namespace

// Keeps only letters and digits, in upper case: "7k3m q9tx" and "7K3M-Q9TX" both become
// "7K3MQ9TX". Input without either gives an empty string.
std::string normalizeBackupCode(const std::string& code) {
    std::string out;
    for (const char c : code) {
        // The cast is needed because isalnum and toupper are undefined for negative char values
        // other than EOF.
        if (std::isalnum(static_cast<unsigned char>(c))) {
            out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
    }
    return out;
}

void seedDemo(Database& db, std::int64_t nowMs) {
    // Held until the function returns, so the check for users, the inserts and the commit happen
    // under one lock.
    auto lock = db.lock();
    {
        // The inner block destroys this statement before the transaction begins. One existing user
        // of any kind is enough to skip the seeding.
        Statement count(db, "SELECT COUNT(*) FROM users");
        if (count.step() && count.integer(0) > 0) {
            return;
        }
    }
    // Users are among the first rows written. Without the transaction, a process stopped halfway
    // would leave some behind, and the next start would take the database for fully seeded.
    db.exec("BEGIN");
    Seeder s{db, nowMs};

    s.run("INSERT INTO workspaces (id, name, time_format, currency) VALUES (?, ?, ?, ?)",
          {"ws-northwind", "Northwind Studio", "hh_mm", "EUR"});
    s.run("INSERT INTO workspaces (id, name, time_format, currency) VALUES (?, ?, ?, ?)",
          {"ws-harbor", "Harbor & Co.", "decimal", "USD"});

    // The four flags are password, totp, verified and sso. Together the accounts cover a plain
    // password login, a second factor, required single sign-on and an unverified address.
    s.user("user-demo", kDemoEmail, "Dana Demo", true, false, true, false, "ws-northwind");
    s.user("user-totp", kTotpEmail, "Toni Two-Factor", true, true, true, false, "ws-northwind");
    s.user("user-sso", kSsoEmail, "Sam Single-Sign-On", false, false, true, true, "ws-northwind");
    s.user("user-unverified", kUnverifiedEmail, "Una Unverified", true, false, false, false, "ws-northwind");
    // Has neither a password nor the SSO flag; the account serves as owner of both workspaces and
    // as a second assignee for work items.
    s.user("user-maya", "maya@wrenfold.test", "Maya Owner", false, false, true, false, "ws-northwind");

    // Only the first element names std::pair; the type of the list is deduced from it, and the
    // braced ones after it are converted.
    for (const auto& [user, role] : {std::pair{"user-demo", "member"},
                                     {"user-totp", "member"},
                                     {"user-sso", "member"},
                                     {"user-unverified", "member"},
                                     {"user-maya", "owner"}}) {
        s.run("INSERT INTO memberships (workspace_id, user_id, role, position) VALUES ('ws-northwind', ?, ?, 0)",
              {user, role});
    }
    // Only user-demo and user-maya belong to a second workspace. Position 1 puts it after
    // ws-northwind, which has position 0.
    s.run(
        "INSERT INTO memberships (workspace_id, user_id, role, position) VALUES ('ws-harbor', 'user-demo', 'guest', 1)",
        {});
    s.run(
        "INSERT INTO memberships (workspace_id, user_id, role, position) VALUES ('ws-harbor', 'user-maya', 'owner', 1)",
        {});

    for (const auto& [id, name] :
         {std::pair{"client-acme", "Acme Corp"}, {"client-globex", "Globex"}, {"client-internal", "Northwind"}}) {
        s.run("INSERT INTO clients (id, workspace_id, name) VALUES (?, 'ws-northwind', ?)", {id, name});
    }
    s.run("INSERT INTO clients (id, workspace_id, name) VALUES ('client-harbor', 'ws-harbor', 'Harbor & Co.')", {});

    struct ProjectRow {
        const char *id, *workspace, *client, *name, *color;
        bool archived, canTrack;
        const char* billing;
    };
    // One counter runs through the whole list regardless of workspace, so proj-audit gets 5
    // although it is the only project of ws-harbor. Order within a workspace still follows the
    // list.
    int position = 0;
    // Archived and not trackable are separate cases: proj-legacy is archived with can_track set,
    // and proj-retainer is the reverse.
    for (const ProjectRow& p : {
             ProjectRow{"proj-website", "ws-northwind", "client-acme", "Website relaunch", "#4f46e5", false, true,
                        "hourly"},
             ProjectRow{"proj-mobile", "ws-northwind", "client-globex", "Mobile app", "#0ea5e9", false, true, "hourly"},
             ProjectRow{"proj-internal", "ws-northwind", "client-internal", "Internal", "#64748b", false, true,
                        "non_billable"},
             ProjectRow{"proj-legacy", "ws-northwind", "client-acme", "Legacy portal", "#a16207", true, true, "hourly"},
             ProjectRow{"proj-retainer", "ws-northwind", "client-globex", "Support retainer (closed)", "#dc2626", false,
                        false, "fixed_fee"},
             ProjectRow{"proj-audit", "ws-harbor", "client-harbor", "Annual audit", "#16a34a", false, true, "hourly"},
         }) {
        s.run("INSERT INTO projects (id, workspace_id, client_id, name, color, archived, can_track, billing_type, "
              "position) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
              {p.id, p.workspace, p.client, p.name, p.color, p.archived, p.canTrack, p.billing, position++});
    }

    struct TaskRow {
        const char *id, *workspace, *name;
        bool archived;
    };
    // Starts again at 0, because tasks are numbered independently of projects.
    position = 0;
    for (const TaskRow& t :
         {TaskRow{"task-design", "ws-northwind", "Design", false},
          TaskRow{"task-dev", "ws-northwind", "Development", false},
          TaskRow{"task-meetings", "ws-northwind", "Meetings", false}, TaskRow{"task-qa", "ws-northwind", "QA", false},
          TaskRow{"task-admin", "ws-northwind", "Admin", false},
          TaskRow{"task-support", "ws-northwind", "Support", false},
          TaskRow{"task-research", "ws-northwind", "Research", true},
          TaskRow{"task-review", "ws-harbor", "Review", false}}) {
        s.run("INSERT INTO tasks (id, workspace_id, name, archived, position) VALUES (?, ?, ?, ?, ?)",
              {t.id, t.workspace, t.name, t.archived, position++});
    }

    // Billable belongs to the pair of project and task: proj-website has billable development next
    // to non-billable meetings. The archived task-research is assigned as well.
    struct Assignment {
        const char *project, *task;
        bool billable;
    };
    // Counts on across projects, so the pairs of proj-website get 0 to 3 and those of proj-mobile
    // 4 and 5.
    position = 0;
    for (const Assignment& a :
         {Assignment{"proj-website", "task-design", true}, Assignment{"proj-website", "task-dev", true},
          Assignment{"proj-website", "task-meetings", false}, Assignment{"proj-website", "task-research", true},
          Assignment{"proj-mobile", "task-dev", true}, Assignment{"proj-mobile", "task-qa", true},
          Assignment{"proj-internal", "task-meetings", false}, Assignment{"proj-internal", "task-admin", false},
          Assignment{"proj-legacy", "task-dev", true}, Assignment{"proj-retainer", "task-support", true},
          Assignment{"proj-audit", "task-review", true}}) {
        s.run("INSERT INTO project_tasks (project_id, task_id, billable, position) VALUES (?, ?, ?, ?)",
              {a.project, a.task, a.billable, position++});
    }

    // The INSERT names no columns, so its six values must follow the column order of the table.
    // The three rows rank differently by time than by their last value: proj-mobile is second by
    // time but third by that number.
    s.run("INSERT INTO recent_pairs VALUES ('user-demo', 'ws-northwind', 'proj-website', 'task-dev', ?, 14)",
          {nowMs - kHour});
    s.run("INSERT INTO recent_pairs VALUES ('user-demo', 'ws-northwind', 'proj-mobile', 'task-qa', ?, 5)",
          {nowMs - kDay});
    s.run("INSERT INTO recent_pairs VALUES ('user-demo', 'ws-northwind', 'proj-internal', 'task-meetings', ?, 9)",
          {nowMs - 2 * kDay});

    // The entries reach from today to six days back and use only assigned project and task pairs.
    // The work item id goes into the JSON body alone, so it can be written before the work items
    // themselves.
    s.entry("seed-entry-01", "proj-website", "task-dev", "Fix login redirect", true, 0, 3600, nullptr, "wi-101");
    // The only running entry: its timer started 25 minutes before the seeding time, on top of 900
    // seconds already accumulated.
    s.entry("seed-entry-02", "proj-internal", "task-meetings", "Stand-up", false, 0, 900, nullptr, nullptr, true);
    s.entry("seed-entry-03", "proj-mobile", "task-qa", "Regression pass", true, 1, 5400);
    s.entry("seed-entry-04", "proj-website", "task-design", "Hero section", true, 1, 7200);
    s.entry("seed-entry-05", "proj-internal", "task-admin", "Expenses and mail", false, 2, 1800);
    s.entry("seed-entry-06", "proj-website", "task-dev", "Pricing page", true, 3, 10800, nullptr, "wi-103");
    s.entry("seed-entry-07", "proj-mobile", "task-dev", "Push notifications", true, 4, 9000);
    // The deleted example: created five days and three hours ago, deleted an hour later.
    s.entry("seed-entry-08", "proj-website", "task-meetings", "Kick-off", false, 5, 3600, nullptr, nullptr, false,
            true);
    // The locked example, with "invoiced" as the reason.
    s.entry("seed-entry-09", "proj-website", "task-dev", "Navigation", true, 6, 14400, "invoiced");

    // `assignees` is the text of a JSON array and is stored as it stands.
    struct WorkItemRow {
        const char* id;
        int number;
        const char *title, *status, *assignees;
        double position;
        const char* project;
    };
    for (const WorkItemRow& w :
         {WorkItemRow{"wi-101", 101, "Fix login redirect", "in_progress", R"(["user-demo"])", 1, "proj-website"},
          WorkItemRow{"wi-102", 102, "Write release notes", "review", R"(["user-demo"])", 2, "proj-mobile"},
          WorkItemRow{"wi-103", 103, "Update pricing page", "todo", R"(["user-demo","user-maya"])", 3, "proj-website"},
          WorkItemRow{"wi-104", 104, "Migrate analytics", "todo", R"(["user-maya"])", 4, "proj-mobile"},
          WorkItemRow{"wi-105", 105, "Set up CI", "done", R"(["user-demo"])", 5, "proj-mobile"},
          WorkItemRow{"wi-106", 106, "Plan next quarter", "todo", R"(["user-demo"])", 6, nullptr}}) {
        // The project pointer is tested first because a JSON string cannot be built from a null
        // char pointer; wi-106 has no project. The position is cast because run() has no case for
        // floating-point values.
        s.run("INSERT INTO work_items (id, workspace_id, project_id, number, title, status, assignee_ids, position) "
              "VALUES (?, 'ws-northwind', ?, ?, ?, ?, ?, ?)",
              {w.id, w.project ? Json(w.project) : Json(nullptr), w.number, w.title, w.status, w.assignees,
               static_cast<std::int64_t>(w.position)});
    }

    // Expenses hold their category as plain text, so the names used below must match these.
    for (const char* category : {"Travel", "Meals", "Software", "Hardware", "Office supplies"}) {
        s.run("INSERT INTO expense_categories (workspace_id, name) VALUES ('ws-northwind', ?)", {category});
    }
    // The flags after the amount are billable, invoiced and canEdit.
    s.expense("exp-train", "proj-website", "wi-101", 0, "Travel", "Train to Acme", 4850, true, false, true, nullptr,
              true);
    s.expense("exp-lunch", "proj-internal", nullptr, 0, "Meals", "", 9220, false, false, true, nullptr, false);
    // Invoiced, and therefore seeded as not editable.
    s.expense("exp-license", "proj-mobile", nullptr, 2, "Software", "Device farm, one month", 12900, true, true, false,
              nullptr, true);
    // Carries an agent name and is not editable although it has not been invoiced.
    s.expense("exp-agent", "proj-website", nullptr, 3, "Office supplies", "Printer paper", 1599, false, false, false,
              "Receipt Scanner", false);

    // Backup codes are kept as hashes of their normalised form.
    for (const char* code : kTotpBackupCodes) {
        // Whatever checks a code must normalise and hash it in the same way. The hash has no salt,
        // so equal codes give equal text and can be found by comparison, unlike the password
        // hashes.
        s.run("INSERT INTO backup_codes (user_id, code_hash) VALUES ('user-totp', ?)",
              {sha256Hex(normalizeBackupCode(code))});
    }
    db.exec("COMMIT");
}

} // namespace wrenfold::devserver
