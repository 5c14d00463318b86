#include "ui/expense/ExpenseEditor.h"

#include "core/CalendarDay.h"
#include "core/Money.h"
#include "core/PercentEncoding.h"
#include "core/UnicodeSpaces.h"
#include "ui/entry/PickerList.h"
#include "ui/entry/TextFold.h"

#include <algorithm>

namespace wrenfold {

namespace {

std::string trimmedText(const std::string& text) { return std::string(trimSpaces(text)); }

std::string textMember(const nlohmann::json& object, const char* key) {
    if (!object.is_object()) return {};
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A boolean member, or `otherwise` when it is missing or not a boolean.
bool flagMember(const nlohmann::json& object, const char* key, bool otherwise) {
    const auto it = object.find(key);
    return it != object.end() && it->is_boolean() ? it->get<bool>() : otherwise;
}

} // namespace

std::vector<std::string>& rememberedExpenseCategories() {
    static std::vector<std::string> categories;
    return categories;
}

std::string expensePath(const std::string& id) {
    const std::string base = "/api/v1/expenses/";
    // "." and ".." alone would walk up the path.
    if (id == ".") return base + "%2E";
    if (id == "..") return base + "%2E%2E";
    return base + percentEncode(id);
}

ExpenseEditor::ExpenseEditor(ExpenseRequests& requests, std::optional<Expense> expense, ExpenseDefaults defaults,
                             ExpenseWorkspace workspace, Events events)
    : requests_(requests),
      expense_(std::move(expense)),
      defaults_(std::move(defaults)),
      workspace_(std::move(workspace)),
      events_(std::move(events)),
      categories_(rememberedExpenseCategories()) {
    if (expense_) {
        projectId_ = expense_->projectId;
        if (expense_->workItemId) {
            linked_ = LinkedWorkItem{*expense_->workItemId, expense_->workItemNumber, expense_->workItemTitle};
        }
        amountText_ = formatAmountInput(expense_->amountMinor);
        date_ = expense_->spentDate;
        category_ = expense_->category;
        notes_ = expense_->notes;
        billable_ = expense_->billable;
    } else {
        if (defaults_.projectId) {
            projectId_ = defaults_.projectId;
        } else if (const auto best = defaultPickerOption(workspace_.scores);
                   best && *best < workspace_.options.size()) {
            projectId_ = workspace_.options[*best].projectId;
        } else if (!workspace_.options.empty()) {
            projectId_ = workspace_.options.front().projectId;
        }
        date_ = defaults_.spentDate;
    }
    dateText_ = date_;
}

void ExpenseEditor::start() {
    categoriesRequest_ = requests_.categories([this](std::optional<std::vector<std::string>> categories) {
        if (!categories) return;
        rememberedExpenseCategories() = *categories;
        categories_ = std::move(*categories);
        changed();
    });
}

void ExpenseEditor::changed() {
    if (events_.changed) events_.changed();
}

std::string ExpenseEditor::title() const {
    if (readOnly()) return "Expense";
    return existing() ? "Edit expense" : "New expense";
}

std::string ExpenseEditor::dialogName() const { return existing() ? "Edit expense" : "New expense"; }

std::string ExpenseEditor::readOnlyReason() const {
    if (invoiced()) return "On an invoice, so it can't change. Void the invoice on the web to change it.";
    if (readOnly()) return "You can look at this expense, but not change it.";
    return {};
}

std::string ExpenseEditor::byline() const {
    if (!expense_) return {};
    std::string text = expense_->userName;
    if (expense_->createdByAgentName) text += " · by " + *expense_->createdByAgentName;
    return text;
}

std::string ExpenseEditor::currency() const {
    if (expense_ && !expense_->currency.empty()) return expense_->currency;
    if (workspace_.bootstrap.is_object()) {
        const auto workspace = workspace_.bootstrap.find("workspace");
        if (workspace != workspace_.bootstrap.end()) {
            if (auto code = textMember(*workspace, "currency"); !code.empty()) return code;
        }
    }
    return "USD";
}

const nlohmann::json* ExpenseEditor::bootstrapProject(const std::string& projectId) const {
    if (!workspace_.bootstrap.is_object()) return nullptr;
    const auto projects = workspace_.bootstrap.find("projects");
    if (projects == workspace_.bootstrap.end() || !projects->is_array()) return nullptr;
    for (const auto& project : *projects) {
        if (textMember(project, "id") == projectId) return &project;
    }
    return nullptr;
}

bool ExpenseEditor::billableAllowed() const {
    if (!projectId_) return true;
    const auto* project = bootstrapProject(*projectId_);
    return !project || textMember(*project, "billingType") != "non_billable";
}

void ExpenseEditor::chooseProject(const std::string& projectId) {
    if (readOnly() || saving_) return;
    if (linked_) {
        const auto itemProject = workItemProject(linked_->id);
        if (itemProject && *itemProject != projectId) linked_.reset();
    }
    projectId_ = projectId;
    changed();
}

std::optional<std::string> ExpenseEditor::workItemProject(const std::string& workItemId) const {
    for (const auto& item : workItems_) {
        if (item.id == workItemId) return item.projectId;
    }
    if (expense_ && expense_->workItemId == workItemId) return expense_->projectId;
    return std::nullopt;
}

void ExpenseEditor::setWorkItems(std::vector<WorkItem> items) {
    workItems_ = std::move(items);
    if (!expense_ && defaults_.workItemId && !linked_ && !userLinked_) {
        for (const auto& item : workItems_) {
            if (item.id == *defaults_.workItemId) {
                linked_ = LinkedWorkItem::of(item);
                break;
            }
        }
    }
    changed();
}

void ExpenseEditor::pickWorkItem(const WorkItem& item) {
    if (readOnly() || saving_) return;
    linked_ = LinkedWorkItem::of(item);
    userLinked_ = true;
    if (item.projectId && item.projectId != projectId_) {
        const auto* project = bootstrapProject(*item.projectId);
        if (project && !flagMember(*project, "archived", false) && flagMember(*project, "canTrack", true)) {
            projectId_ = item.projectId;
        }
    }
    changed();
}

void ExpenseEditor::unlinkWorkItem() {
    if (readOnly() || saving_ || !linked_) return;
    linked_.reset();
    userLinked_ = true;
    changed();
}

void ExpenseEditor::setAmountText(const std::string& text) {
    if (readOnly() || text == amountText_) return;
    amountText_ = text;
    changed();
}

void ExpenseEditor::amountLeft() {
    if (const auto minor = parseAmount(amountText_)) setAmountText(formatAmountInput(*minor));
}

void ExpenseEditor::setDate(const std::string& text) {
    if (readOnly() || text == dateText_) return;
    dateText_ = text;
    // An emptied or half-typed date keeps the last whole one.
    if (isValidDate(text)) date_ = text;
    changed();
}

void ExpenseEditor::dateLeft() {
    if (dateText_ == date_) return;
    dateText_ = date_;
    changed();
}

void ExpenseEditor::setCategory(const std::string& text) {
    if (readOnly() || text == category_) return;
    category_ = text;
    changed();
}

std::vector<std::string> ExpenseEditor::categoryChips() const {
    const std::string typed = foldCase(trimmedText(category_));
    std::vector<std::string> chips;
    for (const auto& category : categories_) {
        const std::string folded = foldCase(category);
        if (folded == typed) continue;
        if (!typed.empty() && !folded.starts_with(typed)) continue;
        chips.push_back(category);
        if (chips.size() == 6) break;
    }
    return chips;
}

void ExpenseEditor::setCategories(std::vector<std::string> categories) {
    categories_ = std::move(categories);
    changed();
}

void ExpenseEditor::setNotes(const std::string& text) {
    if (readOnly() || text == notes_) return;
    notes_ = text;
    changed();
}

void ExpenseEditor::setBillable(bool billable) {
    if (readOnly() || saving_ || !billableAllowed() || billable == billable_) return;
    billable_ = billable;
    changed();
}

bool ExpenseEditor::offerReceipt(const std::string& name, const std::string& mediaType, std::int64_t size,
                                 const std::function<std::optional<std::string>()>& read) {
    if (readOnly() || saving_) return false;
    if (auto refusal = receiptRefusal(name, mediaType, size)) {
        error_ = std::move(*refusal);
        changed();
        return false;
    }
    auto bytes = read();
    if (!bytes) {
        error_ = "Couldn't read " + name + ".";
        changed();
        return false;
    }
    // The size seen before reading may have been stale.
    if (static_cast<std::int64_t>(bytes->size()) > kLargestReceiptBytes) {
        error_ = kReceiptSizeMessage;
        changed();
        return false;
    }
    error_.clear();
    newReceipt_ = ReceiptFile{name, mediaType, std::move(*bytes)};
    removeReceipt_ = false;
    changed();
    return true;
}

void ExpenseEditor::removeReceipt() {
    if (readOnly() || saving_) return;
    newReceipt_.reset();
    if (expense_ && expense_->hasReceipt()) removeReceipt_ = true;
    changed();
}

bool ExpenseEditor::receiptShown() const {
    return newReceipt_.has_value() || (expense_ && expense_->hasReceipt() && !removeReceipt_);
}

std::string ExpenseEditor::receiptName() const {
    if (newReceipt_) return newReceipt_->name;
    if (expense_ && expense_->receiptName && !removeReceipt_) return *expense_->receiptName;
    return {};
}

std::string ExpenseEditor::receiptWebUrl() const {
    if (!expense_) return {};
    const auto& day = expense_->spentDate;
    return requests_.webUrl("/app/reports/expenses?from=" + day + "&to=" + day);
}

void ExpenseEditor::fail(std::string message) {
    error_ = std::move(message);
    saving_ = false;
    changed();
}

void ExpenseEditor::finishSaving() {
    // The editor is closed from here; nothing may be touched afterwards.
    if (events_.saved) events_.saved();
}

void ExpenseEditor::save() {
    if (readOnly() || saving_) return;
    dateLeft(); // the date sent is the one shown
    if (!projectId_) {
        fail("Choose the project the money was spent on.");
        return;
    }
    const auto amount = parseAmount(amountText_);
    if (!amount) {
        fail(trimmedText(amountText_).empty() ? "Enter the amount." : "Enter an amount like 245,50");
        if (events_.focusAmount) events_.focusAmount();
        return;
    }
    saving_ = true;
    error_.clear();
    changed();

    const std::optional<std::string> workItemId = linked_ ? std::optional(linked_->id) : std::nullopt;
    const std::string category = trimmedText(category_);
    const std::string notes = trimmedText(notes_);
    const bool billable = billable_ && billableAllowed();

    if (!expense_) {
        HttpForm form{{"projectId", *projectId_, {}, {}}};
        if (workItemId) form.push_back({"workItemId", *workItemId, {}, {}});
        form.push_back({"spentDate", date_, {}, {}});
        form.push_back({"category", category, {}, {}});
        form.push_back({"amountMinor", std::to_string(*amount), {}, {}});
        form.push_back({"notes", notes, {}, {}});
        form.push_back({"billable", billable ? "true" : "false", {}, {}});
        if (newReceipt_) form.push_back({"receipt", newReceipt_->bytes, newReceipt_->name, newReceipt_->mediaType});
        writeRequest_ =
            requests_.write("POST", "/api/v1/expenses", ExpenseBody(std::in_place_type<HttpForm>, std::move(form)),
                            [this](ExpenseWriteResult result) {
                                if (!result.ok) return fail(std::move(result.message));
                                finishSaving();
                            });
        return;
    }

    nlohmann::json patch = nlohmann::json::object();
    if (*projectId_ != expense_->projectId) patch["projectId"] = *projectId_;
    if (workItemId != expense_->workItemId) patch["workItemId"] = workItemId ? nlohmann::json(*workItemId) : nullptr;
    if (date_ != expense_->spentDate) patch["spentDate"] = date_;
    if (category != expense_->category) patch["category"] = category;
    if (*amount != expense_->amountMinor) patch["amountMinor"] = *amount;
    if (notes != expense_->notes) patch["notes"] = notes;
    if (billable != expense_->billable) patch["billable"] = billable;
    if (patch.empty()) {
        sendReceiptChange();
        return;
    }
    writeRequest_ = requests_.write("PATCH", expensePath(expense_->id),
                                    ExpenseBody(std::in_place_type<nlohmann::json>, std::move(patch)),
                                    [this](ExpenseWriteResult result) {
                                        if (!result.ok) return fail(std::move(result.message));
                                        sendReceiptChange();
                                    });
}

void ExpenseEditor::sendReceiptChange() {
    const auto done = [this](ExpenseWriteResult result) {
        if (!result.ok) return fail(std::move(result.message));
        finishSaving();
    };
    const std::string path = expensePath(expense_->id) + "/receipt";
    if (newReceipt_) {
        HttpForm form{{"receipt", newReceipt_->bytes, newReceipt_->name, newReceipt_->mediaType}};
        writeRequest_ = requests_.write("POST", path, ExpenseBody(std::in_place_type<HttpForm>, std::move(form)), done);
    } else if (removeReceipt_ && expense_->hasReceipt()) {
        writeRequest_ = requests_.write("DELETE", path, std::monostate{}, done);
    } else {
        finishSaving();
    }
}

void ExpenseEditor::pressDelete() {
    if (!canDelete() || saving_) return;
    if (!deleteArmed_) {
        deleteArmed_ = true;
        changed();
        return;
    }
    saving_ = true;
    error_.clear();
    changed();
    writeRequest_ =
        requests_.write("DELETE", expensePath(expense_->id), std::monostate{}, [this](ExpenseWriteResult result) {
            if (!result.ok) return fail(std::move(result.message));
            finishSaving();
        });
}

} // namespace wrenfold
