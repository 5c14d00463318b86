#include "tests/ui/ScreenHarness.h"

#include "ui/UiModule.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QQmlComponent>
#include <QTest>

#include <cstdio>

namespace wrenfold::uitest {

ScreenHarness::ScreenHarness(bool dark) {
    theme_.setDark(dark);
    ui::installUi(engine_, theme_);
    window_ = std::make_unique<QQuickWindow>();
    window_->resize(kWidth, kHeight);
    window_->setColor(theme_.background());
}

ScreenHarness::~ScreenHarness() {
    delete root_;
    window_.reset();
}

bool ScreenHarness::load(const QString& url, const QVariantMap& properties, int height) {
    window_->resize(kWidth, height);
    QQmlComponent component(&engine_, QUrl(url));
    QObject* object = component.createWithInitialProperties(properties);
    root_ = qobject_cast<QQuickItem*>(object);
    if (!root_) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        delete object;
        return false;
    }
    root_->setParentItem(window_->contentItem());
    root_->setParent(window_->contentItem());
    root_->setSize(QSizeF(kWidth, height));
    window_->show();
    window_->requestActivate();
    if (!QTest::qWaitForWindowExposed(window_.get())) return false;
    settle();
    return true;
}

namespace {
// Walks the visual tree: items made by repeaters and loaders are not always QObject children.
void collect(QQuickItem* item, const QString& objectName, QList<QQuickItem*>& found) {
    if (!item->isVisible()) return;
    if (item->objectName() == objectName) found.append(item);
    for (QQuickItem* child : item->childItems()) collect(child, objectName, found);
}
} // namespace

QList<QQuickItem*> ScreenHarness::findAll(const QString& objectName) const {
    QList<QQuickItem*> found;
    collect(window_->contentItem(), objectName, found);
    return found;
}

QQuickItem* ScreenHarness::find(const QString& objectName) const {
    const auto items = findAll(objectName);
    return items.isEmpty() ? nullptr : items.first();
}

QString ScreenHarness::text(const QString& objectName) const {
    QQuickItem* item = find(objectName);
    return item ? item->property("text").toString() : QStringLiteral("<missing %1>").arg(objectName);
}

bool ScreenHarness::enabled(const QString& objectName) const {
    QQuickItem* item = find(objectName);
    return item && item->isEnabled();
}

bool ScreenHarness::visible(const QString& objectName) const { return find(objectName) != nullptr; }

void ScreenHarness::click(const QString& objectName) {
    QQuickItem* item = find(objectName);
    if (!item) {
        std::fprintf(stderr, "no visible item %s to click\n", qPrintable(objectName));
        return;
    }
    const QPoint centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    QTest::mouseClick(window_.get(), Qt::LeftButton, Qt::NoModifier, centre);
    settle();
}

void ScreenHarness::type(const QString& objectName, const QString& text) {
    QQuickItem* item = find(objectName);
    if (!item) {
        std::fprintf(stderr, "no visible item %s to type into\n", qPrintable(objectName));
        return;
    }
    item->forceActiveFocus();
    // QTest has no keyClicks for a QWindow.
    for (QChar c : text) QTest::sendKeyEvent(QTest::Click, window_.get(), Qt::Key_unknown, c, Qt::NoModifier);
    settle();
}

void ScreenHarness::key(Qt::Key key, Qt::KeyboardModifiers modifiers) {
    QTest::keyClick(window_.get(), key, modifiers);
    settle();
}

void ScreenHarness::settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

QString ScreenHarness::screenshot(const QString& name) {
    settle();
    QDir().mkpath(QStringLiteral(WRENFOLD_SCREENSHOT_DIR));
    const QString path = QStringLiteral(WRENFOLD_SCREENSHOT_DIR "/%1-%2.png")
                             .arg(name, theme_.dark() ? QStringLiteral("dark") : QStringLiteral("light"));
    const QImage image = window_->grabWindow();
    if (!image.save(path)) std::fprintf(stderr, "could not save %s\n", qPrintable(path));
    return path;
}

} // namespace wrenfold::uitest
