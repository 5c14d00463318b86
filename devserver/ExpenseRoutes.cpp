#include "devserver/Accounts.h"
#include "devserver/Crypto.h"
#include "devserver/Router.h"
#include "devserver/Routes.h"
#include "devserver/ServerContext.h"
#include "devserver/Sqlite.h"
#include "devserver/WorkItems.h"

#include "core/CalendarDay.h"

#include <algorithm>
#include <functional>

namespace wrenfold::devserver {

namespace {

constexpr std::size_t kMaxReceiptBytes = 25'000'000;
constexpr std::size_t kMaxCategory = 60;
constexpr std::size_t kMaxNotes = 5000;
constexpr std::int64_t kMaxAmountMinor = 99'999'999'999'999; // twelve digits of whole units

constexpr const char* kSelect =
    "SELECT e.id, e.project_id, p.name, p.color, e.work_item_id, w.number, w.title, e.spent_date, e.category, "
    "e.notes, e.amount_minor, e.currency, e.billable, e.invoiced, e.can_edit, u.name, e.created_by_agent_name, "
    "e.receipt_name, e.receipt_type, length(e.receipt_data), e.user_id "
    "FROM expenses e JOIN projects p ON p.id = e.project_id JOIN users u ON u.id = e.user_id "
    "LEFT JOIN work_items w ON w.id = e.work_item_id ";

// Counts characters, not bytes, as the limits the user sees do.
std::size_t characters(const std::string& text) {
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xc0) != 0x80; }));
}

Json expenseJson(const Statement& row, const Principal& who) {
    Json out = {{"id", row.text(0)},
                {"projectId", row.text(1)},
                {"projectName", row.text(2)},
                {"projectColor", row.text(3)},
                {"workItemId", row.isNull(4) ? Json(nullptr) : Json(row.text(4))},
                {"spentDate", row.text(7)},
                {"category", row.text(8)},
                {"notes", row.text(9)},
                {"amountMinor", row.integer(10)},
                {"currency", row.text(11)},
                {"billable", row.boolean(12)},
                {"invoiced", row.boolean(13)},
                {"canEdit", row.boolean(14) && !row.boolean(13) && row.text(20) == who.userId},
                {"userName", row.text(15)},
                {"receipt", nullptr}};
    if (!row.isNull(5)) {
        out["workItemNumber"] = row.integer(5);
        out["workItemTitle"] = row.text(6);
    }
    if (!row.isNull(16)) {
        out["createdByAgentName"] = row.text(16);
    }
    if (!row.isNull(17)) {
        out["receipt"] = {{"name", row.text(17)}, {"contentType", row.text(18)}, {"size", row.integer(19)}};
    }
    return out;
}

std::optional<Json> loadExpense(Database& db, const Principal& who, const std::string& id) {
    Statement find(db, (std::string(kSelect) + "WHERE e.id = ? AND e.workspace_id = ?").c_str());
    find.bind(1, id).bind(2, who.workspaceId);
    if (!find.step()) {
        return std::nullopt;
    }
    return expenseJson(find, who);
}

// The expense if this user may change it; otherwise the refusal is sent.
std::optional<Json> editableExpense(Database& db, const Principal& who, const std::string& id, httplib::Response& res) {
    auto expense = loadExpense(db, who, id);
    if (!expense) {
        sendProblem(res, 404, "Not found", "That expense doesn't exist.");
        return std::nullopt;
    }
    if ((*expense)["invoiced"].get<bool>()) {
        sendProblem(res, 423, "Locked", "On an invoice, so it can't change. Void the invoice on the web to change it.");
        return std::nullopt;
    }
    if (!(*expense)["canEdit"].get<bool>()) {
        sendProblem(res, 403, "Forbidden", "You can't change this expense.");
        return std::nullopt;
    }
    return expense;
}

struct ProjectCheck {
    bool found = false;
    bool billable = true;
};

ProjectCheck checkProject(Database& db, const Principal& who, const std::string& projectId) {
    Statement find(db, "SELECT billing_type FROM projects WHERE id = ? AND workspace_id = ? AND archived = 0");
    find.bind(1, projectId).bind(2, who.workspaceId);
    if (!find.step()) {
        return {};
    }
    return {true, find.text(0) != "non_billable"};
}

bool acceptedReceipt(const httplib::MultipartFormData& file) {
    std::string name = file.filename;
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const auto endsWith = [&](const char* suffix) {
        const std::string s(suffix);
        return name.size() >= s.size() && name.compare(name.size() - s.size(), s.size(), s) == 0;
    };
    if (file.content_type.rfind("image/", 0) == 0 || file.content_type == "application/pdf") {
        return true;
    }
    for (const char* suffix : {".heic", ".heif", ".pdf", ".jpg", ".jpeg", ".png", ".webp", ".gif"}) {
        if (endsWith(suffix)) {
            return true;
        }
    }
    return false;
}

// Checks a receipt part; sends the refusal and answers false when it cannot be taken.
bool checkReceipt(const httplib::MultipartFormData& file, httplib::Response& res) {
    if (file.filename.empty() || file.content.empty()) {
        sendProblem(res, 422, "Invalid receipt", "The receipt file is empty.");
        return false;
    }
    if (file.content.size() > kMaxReceiptBytes) {
        sendProblem(res, 413, "Receipt too large", "Receipts can be up to 25 MB.");
        return false;
    }
    if (!acceptedReceipt(file)) {
        sendProblem(res, 422, "Invalid receipt", "A receipt must be a photo or a PDF.");
        return false;
    }
    return true;
}

void attachReceipt(Database& db, const std::string& id, const httplib::MultipartFormData& file) {
    Statement attach(db, "UPDATE expenses SET receipt_name = ?, receipt_type = ?, receipt_data = ? WHERE id = ?");
    attach.bind(1, file.filename)
        .bind(2, file.content_type.empty() ? "application/octet-stream" : file.content_type)
        .bindBlob(3, file.content)
        .bind(4, id)
        .run();
}

// Runs `change` under the database lock on an expense that this user may change; refusals are sent.
template <typename Change>
void changeExpense(ServerContext& ctx, const httplib::Request& req, httplib::Response& res, Change change) {
    const auto who = authenticate(ctx.db, req, res);
    if (!who) {
        return;
    }
    auto lock = ctx.db.lock();
    const std::string id = req.matches[1];
    if (editableExpense(ctx.db, *who, id, res)) {
        change(*who, id);
    }
}

std::string field(const httplib::Request& req, const char* name) {
    return req.has_file(name) ? req.get_file_value(name).content : std::string();
}

bool validAmount(std::int64_t amount) { return amount > 0 && amount <= kMaxAmountMinor; }

void listExpenses(ServerContext& ctx, const httplib::Request& req, httplib::Response& res) {
    const auto who = authenticate(ctx.db, req, res);
    if (!who) {
        return;
    }
    const std::string from = req.get_param_value("from");
    const std::string to = req.get_param_value("to");
    if (!isValidDate(from) || !isValidDate(to) || to < from) {
        sendProblem(res, 400, "Invalid range", "from and to must be days written YYYY-MM-DD, from not after to.");
        return;
    }
    // Owners and admins see everyone's expenses unless they ask for their own.
    const bool everyone = req.get_param_value("mine") != "true" && (who->role == "owner" || who->role == "admin");
    auto lock = ctx.db.lock();
    Statement list(ctx.db, (std::string(kSelect) + "WHERE e.workspace_id = ? AND e.spent_date BETWEEN ? AND ? "
                                                   "AND (? OR e.user_id = ?) ORDER BY e.spent_date, e.created_at")
                               .c_str());
    list.bind(1, who->workspaceId).bind(2, from).bind(3, to).bind(4, everyone).bind(5, who->userId);
    Statement currency(ctx.db, "SELECT currency FROM workspaces WHERE id = ?");
    currency.bind(1, who->workspaceId);
    const std::string totalCurrency = currency.step() ? currency.text(0) : "EUR";
    Json expenses = Json::array();
    std::int64_t total = 0;
    while (list.step()) {
        expenses.push_back(expenseJson(list, *who));
        if (list.text(11) == totalCurrency) {
            total += list.integer(10);
        }
    }
    sendJson(res, 200, {{"expenses", expenses}, {"totals", {{"amountMinor", total}, {"currency", totalCurrency}}}});
}

void listCategories(ServerContext& ctx, const httplib::Request& req, httplib::Response& res) {
    const auto who = authenticate(ctx.db, req, res);
    if (!who) {
        return;
    }
    auto lock = ctx.db.lock();
    Statement list(ctx.db, "SELECT name FROM expense_categories WHERE workspace_id = ? "
                           "UNION SELECT category FROM expenses WHERE workspace_id = ? AND category <> '' ORDER BY 1");
    list.bind(1, who->workspaceId).bind(2, who->workspaceId);
    Json categories = Json::array();
    while (list.step()) {
        categories.push_back(list.text(0));
    }
    sendJson(res, 200, {{"categories", categories}});
}

void createExpense(ServerContext& ctx, const httplib::Request& req, httplib::Response& res) {
    const auto who = authenticate(ctx.db, req, res);
    if (!who) {
        return;
    }
    if (who->role == "guest") {
        sendProblem(res, 403, "Forbidden", "Guests can't add expenses in this workspace.");
        return;
    }
    if (!req.is_multipart_form_data()) {
        sendProblem(res, 400, "Malformed request", "Send the expense as a multipart form.");
        return;
    }
    auto lock = ctx.db.lock();
    const std::string projectId = field(req, "projectId");
    const ProjectCheck project = checkProject(ctx.db, *who, projectId);
    if (!project.found) {
        sendProblem(res, 422, "Invalid expense", "Choose the project the money was spent on.");
        return;
    }
    const std::string workItemId = field(req, "workItemId");
    if (!workItemId.empty() && !findWorkItem(ctx.db, who->workspaceId, workItemId)) {
        sendProblem(res, 422, "Invalid expense", "That task doesn't exist.");
        return;
    }
    const std::string spentDate = field(req, "spentDate");
    if (!isValidDate(spentDate)) {
        sendProblem(res, 422, "Invalid expense", "Invalid date");
        return;
    }
    const std::string category = field(req, "category");
    const std::string notes = field(req, "notes");
    if (characters(category) > kMaxCategory || characters(notes) > kMaxNotes) {
        sendProblem(res, 422, "Invalid expense", "Category is at most 60 characters and notes at most 5000.");
        return;
    }
    const std::string amountText = field(req, "amountMinor");
    const bool digits = !amountText.empty() && amountText.size() <= 14 &&
                        std::all_of(amountText.begin(), amountText.end(), [](char c) { return c >= '0' && c <= '9'; });
    const std::int64_t amount = digits ? std::stoll(amountText) : 0;
    if (!validAmount(amount)) {
        sendProblem(res, 422, "Invalid expense", "Enter an amount greater than zero.");
        return;
    }
    const std::string billableText = field(req, "billable");
    if (!billableText.empty() && billableText != "true" && billableText != "false") {
        sendProblem(res, 422, "Invalid expense", "billable must be true or false.");
        return;
    }
    const bool billable = project.billable && billableText != "false";
    const bool hasReceipt = req.has_file("receipt");
    if (hasReceipt && !checkReceipt(req.get_file_value("receipt"), res)) {
        return;
    }
    Statement currency(ctx.db, "SELECT currency FROM workspaces WHERE id = ?");
    currency.bind(1, who->workspaceId);
    const std::string code = currency.step() ? currency.text(0) : "EUR";
    const std::string id = "exp-" + sha256Hex(randomBytes(16)).substr(0, 20);
    Statement insert(ctx.db, "INSERT INTO expenses (id, workspace_id, user_id, project_id, work_item_id, spent_date, "
                             "category, notes, amount_minor, currency, billable, created_at) "
                             "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    insert.bind(1, id).bind(2, who->workspaceId).bind(3, who->userId).bind(4, projectId);
    if (workItemId.empty()) {
        insert.bindNull(5);
    } else {
        insert.bind(5, workItemId);
    }
    insert.bind(6, spentDate).bind(7, category).bind(8, notes).bind(9, amount).bind(10, code).bind(11, billable);
    insert.bind(12, nowMs()).run();
    if (hasReceipt) {
        const auto file = req.get_file_value("receipt");
        attachReceipt(ctx.db, id, file);
    }
    sendJson(res, 201, {{"expense", *loadExpense(ctx.db, *who, id)}});
}

void patchExpense(ServerContext& ctx, const httplib::Request& req, httplib::Response& res) {
    const auto request = authenticateJson(ctx.db, req, res);
    if (!request) {
        return;
    }
    const Principal* who = &request->who;
    const Json* body = &request->body;
    auto lock = ctx.db.lock();
    const std::string id = req.matches[1];
    auto expense = editableExpense(ctx.db, *who, id, res);
    if (!expense) {
        return;
    }
    const auto text = [](std::size_t limit) {
        return [limit](const Json& v) { return v.is_string() && characters(v.get<std::string>()) <= limit; };
    };
    struct PatchField {
        const char* name;
        std::function<bool(const Json&)> valid;
        const char* refusal;
    };
    const PatchField fields[] = {
        {"projectId",
         [&](const Json& v) { return v.is_string() && checkProject(ctx.db, *who, v.get<std::string>()).found; },
         "Choose the project the money was spent on."},
        {"workItemId",
         [&](const Json& v) {
             return v.is_null() || (v.is_string() && findWorkItem(ctx.db, who->workspaceId, v.get<std::string>()));
         },
         "That task doesn't exist."},
        {"spentDate", [](const Json& v) { return v.is_string() && isValidDate(v.get<std::string>()); }, "Invalid date"},
        {"category", text(kMaxCategory), "Category is at most 60 characters."},
        {"notes", text(kMaxNotes), "Notes are at most 5000 characters."},
        {"amountMinor", [](const Json& v) { return v.is_number_integer() && validAmount(v.get<std::int64_t>()); },
         "Enter an amount greater than zero."},
        {"billable", [](const Json& v) { return v.is_boolean(); }, "billable must be true or false."},
    };
    Json next = *expense;
    for (const PatchField& f : fields) {
        if (const Json* v = member(*body, f.name)) {
            if (!f.valid(*v)) {
                sendProblem(res, 422, "Invalid expense", f.refusal);
                return;
            }
            next[f.name] = *v;
        }
    }
    const bool billable =
        next["billable"].get<bool>() && checkProject(ctx.db, *who, next["projectId"].get<std::string>()).billable;
    Statement update(ctx.db, "UPDATE expenses SET project_id = ?, work_item_id = ?, spent_date = ?, category = ?, "
                             "notes = ?, amount_minor = ?, billable = ? WHERE id = ?");
    update.bind(1, next["projectId"].get<std::string>());
    if (next["workItemId"].is_null()) {
        update.bindNull(2);
    } else {
        update.bind(2, next["workItemId"].get<std::string>());
    }
    update.bind(3, next["spentDate"].get<std::string>()).bind(4, next["category"].get<std::string>());
    update.bind(5, next["notes"].get<std::string>()).bind(6, next["amountMinor"].get<std::int64_t>());
    update.bind(7, billable).bind(8, id).run();
    sendJson(res, 200, {{"expense", *loadExpense(ctx.db, *who, id)}});
}

void uploadReceipt(ServerContext& ctx, const httplib::Request& req, httplib::Response& res) {
    if (!req.is_multipart_form_data() || !req.has_file("receipt")) {
        if (authenticate(ctx.db, req, res)) {
            sendProblem(res, 422, "Invalid receipt", "Attach the receipt file as the form's receipt part.");
        }
        return;
    }
    changeExpense(ctx, req, res, [&](const Principal& who, const std::string& id) {
        const auto file = req.get_file_value("receipt");
        if (checkReceipt(file, res)) {
            attachReceipt(ctx.db, id, file);
            sendJson(res, 200, {{"expense", *loadExpense(ctx.db, who, id)}});
        }
    });
}

// Types a receipt is served as; anything else the uploader named (HTML, SVG and the like could
// run script on this origin) is sent as an opaque download.
bool servableReceiptType(const std::string& type) {
    for (const char* allowed :
         {"image/png", "image/jpeg", "image/gif", "image/webp", "image/heic", "image/heif", "application/pdf"}) {
        if (type == allowed) {
            return true;
        }
    }
    return false;
}

void downloadReceipt(ServerContext& ctx, const httplib::Request& req, httplib::Response& res) {
    const auto who = authenticate(ctx.db, req, res);
    if (!who) {
        return;
    }
    auto lock = ctx.db.lock();
    Statement find(ctx.db, "SELECT receipt_type, receipt_data, user_id FROM expenses WHERE id = ? AND workspace_id = ? "
                           "AND receipt_data IS NOT NULL");
    find.bind(1, std::string(req.matches[1])).bind(2, who->workspaceId);
    if (!find.step()) {
        sendProblem(res, 404, "Not found", "That expense has no receipt.");
        return;
    }
    // Whoever may list the expense may read its receipt: its owner, and the workspace's owners and admins.
    if (find.text(2) != who->userId && who->role != "owner" && who->role != "admin") {
        sendProblem(res, 403, "Forbidden", "You can't see this expense's receipt.");
        return;
    }
    const std::string type = find.text(0);
    const bool servable = servableReceiptType(type);
    res.status = 200;
    res.set_header("X-Content-Type-Options", "nosniff");
    if (!servable) {
        res.set_header("Content-Disposition", "attachment");
    }
    res.set_content(find.blob(1), servable ? type.c_str() : "application/octet-stream");
}

void deleteReceipt(ServerContext& ctx, const httplib::Request& req, httplib::Response& res) {
    changeExpense(ctx, req, res, [&](const Principal& who, const std::string& id) {
        Statement detach(ctx.db, "UPDATE expenses SET receipt_name = NULL, receipt_type = NULL, receipt_data = NULL "
                                 "WHERE id = ?");
        detach.bind(1, id).run();
        sendJson(res, 200, {{"expense", *loadExpense(ctx.db, who, id)}});
    });
}

void deleteExpense(ServerContext& ctx, const httplib::Request& req, httplib::Response& res) {
    changeExpense(ctx, req, res, [&](const Principal&, const std::string& id) {
        Statement remove(ctx.db, "DELETE FROM expenses WHERE id = ?");
        remove.bind(1, id).run();
        res.status = 204;
    });
}

} // namespace

void registerExpenseRoutes(Router& server, ServerContext& ctx) {
    const auto route = [&ctx](void (*handler)(ServerContext&, const httplib::Request&, httplib::Response&)) {
        return [&ctx, handler](const httplib::Request& req, httplib::Response& res) { handler(ctx, req, res); };
    };
    server.Get("/api/v1/expenses", route(listExpenses));
    server.Get("/api/v1/expenses/categories", route(listCategories));
    server.Post("/api/v1/expenses", route(createExpense), Access::SignedIn, Body::Form);
    server.Patch(R"(/api/v1/expenses/([A-Za-z0-9_-]+))", route(patchExpense), Access::SignedIn);
    server.Delete(R"(/api/v1/expenses/([A-Za-z0-9_-]+))", route(deleteExpense), Access::SignedIn);
    server.Get(R"(/api/v1/expenses/([A-Za-z0-9_-]+)/receipt)", route(downloadReceipt));
    server.Post(R"(/api/v1/expenses/([A-Za-z0-9_-]+)/receipt)", route(uploadReceipt), Access::SignedIn, Body::Form);
    server.Delete(R"(/api/v1/expenses/([A-Za-z0-9_-]+)/receipt)", route(deleteReceipt), Access::SignedIn);
}

} // namespace wrenfold::devserver
