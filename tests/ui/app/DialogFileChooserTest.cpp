// The receipt chooser over Qt's file dialog: each opening answers once, and a new opening that
// takes over from one still open leaves the old one's caller without an answer, which would
// otherwise end the new opening's hold on the popover.
#include "ui/app/DialogFileChooser.h"

#include <QApplication>
#include <QFileDialog>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace wrenfold::ui {
namespace {

QFileDialog* openDialog() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible()) return dialog;
    return nullptr;
}

TEST(DialogFileChooser, ASecondOpeningTakesOverWithoutAnsweringTheFirst) {
    DialogFileChooser chooser;
    std::vector<std::string> answers;
    const auto record = [&answers](const char* who) {
        return [&answers, who](const std::optional<std::string>& path) {
            answers.push_back(std::string(who) + (path ? " " + *path : " cancelled"));
        };
    };
    chooser.chooseReceipt(record("first"));
    ASSERT_NE(openDialog(), nullptr);
    chooser.chooseReceipt(record("second"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(answers.empty()) << answers.front();

    auto* dialog = openDialog();
    ASSERT_NE(dialog, nullptr) << "the new opening's dialog";
    dialog->reject();
    EXPECT_EQ(answers, std::vector<std::string>{"second cancelled"});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(openDialog(), nullptr);
}

} // namespace
} // namespace wrenfold::ui

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
