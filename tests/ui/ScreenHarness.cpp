/*
 * Puts one QML screen into a window of its own. The constructor prepares palette, engine and
 * window, load() creates and shows the screen, and the inherited driver then acts on it, so load()
 * must succeed first.
 */
#include "tests/ui/ScreenHarness.h"

#include "ui/UiModule.h"

#include <QCoreApplication>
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
    attach(*window_);
}

ScreenHarness::~ScreenHarness() {
    // The screen goes while its window and engine still live; a null root_, as after a failed
    // load, is harmless here.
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
        // An object that is not an item fails the cast too and is freed here.
        delete object;
        return false;
    }
    // The visual parent makes the item draw; the QObject parent set next makes the window's
    // content own it.
    root_->setParentItem(window_->contentItem());
    root_->setParent(window_->contentItem());
    root_->setSize(QSizeF(kWidth, height));
    window_->show();
    window_->requestActivate();
    if (!QTest::qWaitForWindowExposed(window_.get())) return false;
    settle();
    return true;
}

QString ScreenHarness::screenshot(const QString& name) {
    return saveScreenshot(name + (theme_.dark() ? QStringLiteral("-dark") : QStringLiteral("-light")));
}

} // namespace wrenfold::uitest
