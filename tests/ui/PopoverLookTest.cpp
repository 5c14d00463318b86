#include "tests/ui/PopoverScreens.h"

#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

namespace wrenfold::uitest {
namespace {

// The part of the item the user can see: inside the window and every clipping ancestor.
QRectF visiblePart(QQuickItem* item) {
    QRectF rect = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    for (QQuickItem* up = item->parentItem(); up; up = up->parentItem()) {
        if (up->clip()) rect &= up->mapRectToScene(QRectF(0, 0, up->width(), up->height()));
    }
    return rect & QRectF(0, 0, item->window()->width(), item->window()->height());
}

// Hover areas under `root` that the pointer is over (each shows a tool tip or a highlight).
int hoveredAreas(QQuickItem* root) {
    int count = root->inherits("QQuickMouseArea") && root->property("containsMouse").toBool() ? 1 : 0;
    for (auto* child : root->childItems()) count += hoveredAreas(child);
    return count;
}

// What the user sees of the expense editor over the day view, light and dark.
class PopoverLookTest : public ::testing::TestWithParam<bool> {
protected:
    PopoverScreens screens{GetParam()};
};

TEST_P(PopoverLookTest, TheErrorLineScrollsIntoViewUnderTheCategoryChips) {
    // An existing expense (its receipt line is taller than the attach button), under the
    // update banner.
    ASSERT_TRUE(screens.expenseEditor("existing"));
    screens.offerUpdate(false);
    ASSERT_TRUE(screens.screen.visible("updateBanner"));
    screens.screen.find(QStringLiteral("expenseCategory"))->forceActiveFocus();
    screens.screen.key(Qt::Key_A, Qt::ControlModifier);
    screens.screen.key(Qt::Key_Backspace);
    ASSERT_TRUE(screens.screen.visible("categoryChips")) << "an empty category shows every chip";
    screens.screen.find(QStringLiteral("expenseAmount"))->forceActiveFocus();
    screens.screen.key(Qt::Key_A, Qt::ControlModifier);
    screens.screen.key(Qt::Key_Backspace);
    screens.screen.click(QStringLiteral("expenseSubmit"));
    auto* error = screens.screen.find(QStringLiteral("expenseError"));
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->property("text").toString(), QStringLiteral("Enter the amount."));
    const QRectF whole = error->mapRectToScene(QRectF(0, 0, error->width(), error->height()));
    EXPECT_EQ(visiblePart(error), whole) << "the whole error line is in view";
    auto* amount = screens.screen.find(QStringLiteral("expenseAmount"));
    ASSERT_NE(amount, nullptr);
    EXPECT_TRUE(amount->hasActiveFocus()) << "and the amount field has the keyboard";
    screens.screen.screenshot(QStringLiteral("expense-error-in-view"));
}

TEST_P(PopoverLookTest, RowsUnderTheExpenseEditorShowNoToolTips) {
    ASSERT_TRUE(screens.dayView());
    QQuickItem* list = screens.screen.find(QStringLiteral("entryList"));
    QQuickItem* text = screens.screen.find(QStringLiteral("expenseMain"));
    ASSERT_NE(list, nullptr);
    ASSERT_NE(text, nullptr);
    const QPoint overText = text->mapToScene(QPointF(4, text->height() / 2)).toPoint();
    QTest::mouseMove(&screens.screen.window(), overText + QPoint(0, 2));
    QTest::mouseMove(&screens.screen.window(), overText);
    screens.settleAndDraw();
    ASSERT_GE(hoveredAreas(list), 1) << "the row's text takes the hover while nothing covers it";
    screens.screen.click(QStringLiteral("expenseRow-exp-1"));
    ASSERT_TRUE(screens.screen.visible("expenseEditor"));
    // The pointer rests where the row's text, and its tool tip's hover area, lie under the editor.
    QTest::mouseMove(&screens.screen.window(), overText + QPoint(0, 2));
    QTest::mouseMove(&screens.screen.window(), overText);
    screens.settleAndDraw();
    EXPECT_EQ(hoveredAreas(list), 0) << "nothing under the editor takes the hover";
    screens.screen.screenshot(QStringLiteral("expense-editor-hovered"));
}

} // namespace

INSTANTIATE_TEST_SUITE_P(Themes, PopoverLookTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& theme) { return theme.param ? "dark" : "light"; });

} // namespace wrenfold::uitest
