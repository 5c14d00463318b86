/*
 * Plays a user on one Qt Quick window. Each action looks its item up by object name among the
 * visible ones, sends QTest events to the window and then settles, so a test can check the result
 * on its next line. The queries answer a placeholder, false or null for a missing item, while
 * click, type and replaceText record a test failure and do nothing more. The window is held by
 * plain pointer, so it must be attached first and outlive the calls.
 */
#include "tests/ui/SceneDriver.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>

namespace wrenfold::uitest {

namespace {
// Walks the visual tree: items made by repeaters and loaders are not always QObject children.
void collect(QQuickItem* item, const QString& objectName, QList<QQuickItem*>& found) {
    // Visibility is inherited in Qt Quick, so nothing below a hidden item can be visible and the
    // whole subtree is skipped.
    if (!item->isVisible()) return;
    if (item->objectName() == objectName) found.append(item);
    for (QQuickItem* child : item->childItems()) collect(child, objectName, found);
}
} // namespace

QList<QQuickItem*> SceneDriver::findAll(const QString& objectName) const {
    QList<QQuickItem*> found;
    collect(window_->contentItem(), objectName, found);
    return found;
}

QQuickItem* SceneDriver::find(const QString& objectName) const {
    const auto items = findAll(objectName);
    return items.isEmpty() ? nullptr : items.first();
}

QQuickItem* SceneDriver::require(const QString& objectName) const {
    QQuickItem* item = find(objectName);
    if (!item) ADD_FAILURE() << "no visible item " << objectName.toStdString();
    return item;
}

QString SceneDriver::text(const QString& objectName) const {
    QQuickItem* item = find(objectName);
    // The placeholder carries the object name, so a failed text comparison shows which item was
    // absent.
    return item ? item->property("text").toString() : QStringLiteral("<missing %1>").arg(objectName);
}

bool SceneDriver::enabled(const QString& objectName) const {
    QQuickItem* item = find(objectName);
    return item && item->isEnabled();
}

bool SceneDriver::visible(const QString& objectName) const { return find(objectName) != nullptr; }

void SceneDriver::click(const QString& objectName) {
    QQuickItem* item = require(objectName);
    if (!item) return;
    // The centre is worked out in the item's own coordinates and then mapped: an unscaled 100 by
    // 40 item at (20, 60) is clicked at (70, 80).
    const QPoint centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    QTest::mouseClick(window_, Qt::LeftButton, Qt::NoModifier, centre);
    settle();
}

void SceneDriver::type(const QString& objectName, const QString& text) {
    QQuickItem* item = require(objectName);
    if (!item) return;
    item->forceActiveFocus();
    // QTest has no keyClicks for a QWindow.
    for (QChar c : text) QTest::sendKeyEvent(QTest::Click, window_, Qt::Key_unknown, c, Qt::NoModifier);
    settle();
}

void SceneDriver::replaceText(const QString& objectName, const QString& text) {
    QQuickItem* item = require(objectName);
    if (!item) return;
    item->forceActiveFocus();
    // The first character typed afterwards replaces this selection.
    key(Qt::Key_A, Qt::ControlModifier);
    type(objectName, text);
}

void SceneDriver::key(Qt::Key key, Qt::KeyboardModifiers modifiers) {
    QTest::keyClick(window_, key, modifiers);
    settle();
}

void SceneDriver::settle() {
    // Handling one event can queue another, hence several passes; the 20 ms cap on each bounds the
    // loop at roughly 100 ms.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Views apply row changes when the scene is polished for its next frame: draw one now.
    if (window_) (void)window_->grabWindow();
}

QString SceneDriver::saveScreenshot(const QString& fileName) {
    settle();
    QDir().mkpath(QStringLiteral(WRENFOLD_SCREENSHOT_DIR));
    QString path = QStringLiteral(WRENFOLD_SCREENSHOT_DIR "/%1.png").arg(fileName);
    const QImage image = window_->grabWindow();
    if (!image.save(path)) std::fprintf(stderr, "could not save %s\n", qPrintable(path));
    return path;
}

} // namespace wrenfold::uitest
