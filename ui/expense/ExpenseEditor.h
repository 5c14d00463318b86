#pragma once

#include "ui/entry/PickerOption.h"
#include "ui/expense/Expense.h"
#include "ui/expense/ExpenseRequests.h"
#include "ui/expense/ReceiptRules.h"
#include "ui/workitems/WorkItem.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace wrenfold {

// What a new expense starts with (from the day view: a row's entry, or the running one).
struct ExpenseDefaults {
    std::optional<std::string> projectId;
    std::optional<std::string> workItemId;
    std::string spentDate;
};

// What the editor reads of the workspace: the bootstrap and the projects-only picker's options.
struct ExpenseWorkspace {
    nlohmann::json bootstrap;
    std::vector<PickerOption> options;
    std::vector<double> scores;
};

// The categories received last, kept for the program's lifetime so that each new editor
// starts with them.
[[nodiscard]] std::vector<std::string>& rememberedExpenseCategories();

// The request path of an expense, its id written as one path segment.
[[nodiscard]] std::string expensePath(const std::string& id);

// The expense editor's rules without a window: initial values, the fields, the work item and
// the receipt, saving (only what changed) and deleting. It reports through `Events`.
class ExpenseEditor {
public:
    struct Events {
        std::function<void()> changed;     // any state the view shows
        std::function<void()> saved;       // every request succeeded: close and reload the day list
        std::function<void()> focusAmount; // the amount needs fixing
    };

    ExpenseEditor(ExpenseRequests& requests, std::optional<Expense> expense, ExpenseDefaults defaults,
                  ExpenseWorkspace workspace, Events events);

    // Asks for the categories; the remembered ones stay until they arrive.
    void start();

    [[nodiscard]] bool existing() const { return expense_.has_value(); }
    [[nodiscard]] bool readOnly() const { return expense_ && !expense_->canEdit; }
    [[nodiscard]] bool invoiced() const { return expense_ && expense_->invoiced; }
    [[nodiscard]] bool canDelete() const { return expense_ && expense_->canEdit; }
    [[nodiscard]] const std::optional<Expense>& expense() const { return expense_; }
    [[nodiscard]] std::string title() const;
    [[nodiscard]] std::string dialogName() const;
    // Why the fields cannot change, shown above them; empty when they can.
    [[nodiscard]] std::string readOnlyReason() const;
    // The owner's name, and " · by {agent}" when an agent made it; empty for a new expense.
    [[nodiscard]] std::string byline() const;
    [[nodiscard]] std::string currency() const;

    [[nodiscard]] const std::optional<std::string>& projectId() const { return projectId_; }
    [[nodiscard]] const std::vector<PickerOption>& projectOptions() const { return workspace_.options; }
    [[nodiscard]] const std::vector<double>& projectScores() const { return workspace_.scores; }
    [[nodiscard]] const nlohmann::json& bootstrap() const { return workspace_.bootstrap; }
    void chooseProject(const std::string& projectId);
    [[nodiscard]] bool billableAllowed() const;

    // Work items: the open ones (suggestions come from the work-item list's own ranking), and
    // the linked one.
    void setWorkItems(std::vector<WorkItem> items);
    [[nodiscard]] const std::optional<LinkedWorkItem>& linkedWorkItem() const { return linked_; }
    // Links it; a work item of another project not archived and trackable chooses that project.
    void pickWorkItem(const WorkItem& item);
    void unlinkWorkItem();

    [[nodiscard]] const std::string& amountText() const { return amountText_; }
    void setAmountText(const std::string& text);
    // Leaving the amount field: a readable amount is rewritten in edit form.
    void amountLeft();
    // The date kept, and the text the date field shows (as typed, until it is left).
    [[nodiscard]] const std::string& date() const { return date_; }
    [[nodiscard]] const std::string& dateText() const { return dateText_; }
    // The typed text; an emptied (or not yet whole) date is ignored.
    void setDate(const std::string& text);
    // Leaving the date field: it shows the date kept again.
    void dateLeft();
    [[nodiscard]] const std::string& category() const { return category_; }
    void setCategory(const std::string& text);
    [[nodiscard]] std::vector<std::string> categoryChips() const;
    void setCategories(std::vector<std::string> categories);
    [[nodiscard]] const std::string& notes() const { return notes_; }
    void setNotes(const std::string& text);
    // The box as shown: ticked only when billable is allowed.
    [[nodiscard]] bool billableShown() const { return billable_ && billableAllowed(); }
    void setBillable(bool billable);

    // Receipt. A file is offered with what the system says of it, and read only once it passes.
    bool offerReceipt(const std::string& name, const std::string& mediaType, std::int64_t size,
                      const std::function<std::optional<std::string>()>& read);
    // Drops a newly chosen file and marks an existing receipt for removal.
    void removeReceipt();
    [[nodiscard]] const std::optional<ReceiptFile>& newReceipt() const { return newReceipt_; }
    [[nodiscard]] bool removalMarked() const { return removeReceipt_; }
    // The framed receipt line is shown (else the attach button, unless read-only).
    [[nodiscard]] bool receiptShown() const;
    [[nodiscard]] std::string receiptName() const;
    // The web app's expense report of the expense's day, for "Open on the web".
    [[nodiscard]] std::string receiptWebUrl() const;

    [[nodiscard]] bool saving() const { return saving_; }
    [[nodiscard]] const std::string& error() const { return error_; }
    [[nodiscard]] bool deleteArmed() const { return deleteArmed_; }
    void save();
    void pressDelete();

private:
    void changed();
    void fail(std::string message);
    void finishSaving();
    void sendReceiptChange();
    [[nodiscard]] std::optional<std::string> workItemProject(const std::string& workItemId) const;
    [[nodiscard]] const nlohmann::json* bootstrapProject(const std::string& projectId) const;

    ExpenseRequests& requests_;
    std::optional<Expense> expense_;
    ExpenseDefaults defaults_;
    ExpenseWorkspace workspace_;
    Events events_;

    std::optional<std::string> projectId_;
    std::optional<LinkedWorkItem> linked_;
    bool userLinked_ = false;
    std::vector<WorkItem> workItems_;
    std::string amountText_;
    std::string date_;
    std::string dateText_;
    std::string category_;
    std::vector<std::string> categories_;
    std::string notes_;
    bool billable_ = true;
    std::optional<ReceiptFile> newReceipt_;
    bool removeReceipt_ = false;
    bool saving_ = false;
    std::string error_;
    bool deleteArmed_ = false;

    ApiRequest categoriesRequest_;
    ApiRequest writeRequest_;
};

} // namespace wrenfold
