#pragma once

#include "ui/expense/ExpenseServices.h"

#include <QPointer>

class QFileDialog;

namespace wrenfold::ui {

// The receipt chooser as Qt's file dialog: a window of its own, never blocking the event loop.
// Without a widgets application it answers "cancelled" at once.
class DialogFileChooser final : public FileChooser {
public:
    DialogFileChooser() = default;
    ~DialogFileChooser() override;
    DialogFileChooser(const DialogFileChooser&) = delete;
    DialogFileChooser& operator=(const DialogFileChooser&) = delete;

    void chooseReceipt(std::function<void(std::optional<std::string> path)> done) override;

private:
    QPointer<QFileDialog> dialog_;
};

} // namespace wrenfold::ui
