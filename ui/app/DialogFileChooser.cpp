#include "ui/app/DialogFileChooser.h"

#include "ui/expense/ReceiptRules.h"

#include <QApplication>
#include <QFileDialog>
#include <QStandardPaths>

namespace wrenfold::ui {

DialogFileChooser::~DialogFileChooser() {
    if (dialog_) {
        dialog_->disconnect();
        dialog_->deleteLater();
    }
}

void DialogFileChooser::chooseReceipt(std::function<void(std::optional<std::string> path)> done) {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        done(std::nullopt);
        return;
    }
    // One chooser at a time: a new request takes over from one still open. The old one goes
    // without an answer: its caller's hold is over already (a new opening needs that), and an
    // answer now would end the new opening's hold instead.
    if (dialog_) {
        dialog_->disconnect();
        dialog_->close();
    }
    QStringList patterns;
    for (const auto& pattern : receiptNamePatterns()) patterns << QString::fromStdString(pattern);
    auto* dialog = new QFileDialog(nullptr, QStringLiteral("Attach receipt"),
                                   QStandardPaths::writableLocation(QStandardPaths::DownloadLocation));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilter(QStringLiteral("Photos and PDFs (%1)").arg(patterns.join(QLatin1Char(' '))));
    // Above the popover, which stays on top of everything.
    dialog->setWindowFlag(Qt::WindowStaysOnTopHint);
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, done = std::move(done)](int result) {
        const QStringList files = dialog->selectedFiles();
        if (result == QDialog::Accepted && !files.isEmpty()) {
            done(files.first().toStdString());
        } else {
            done(std::nullopt);
        }
    });
    dialog_ = dialog;
    dialog->open();
}

} // namespace wrenfold::ui
