#include "ui/app/PopoverContent.h"

#include "ui/UiModule.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>

#include <cstdio>

namespace wrenfold::ui {

namespace {
constexpr auto kRootUrl = "qrc:/wrenfold/ui/root/AppRoot.qml";
}

PopoverContent::PopoverContent(SessionServices& services, Scheduler& scheduler, ShellApi& shell, int doubleClickMs)
    : gate_(services, scheduler, shell, doubleClickMs),
      updateChecker_(scheduler, shell.bridge()) {}

PopoverContent::~PopoverContent() {
    delete root_.data();
    engine_.reset();
}

void PopoverContent::start(UpdateChecks checks) {
    gate_.start();
    if (checks == UpdateChecks::On) updateChecker_.start();
    if (!scheme_) scheme_ = std::make_unique<ColorSchemeWatcher>(theme_);
}

bool PopoverContent::ensureScene(QQuickWindow& window) {
    if (root_) return true;
    if (!scheme_) scheme_ = std::make_unique<ColorSchemeWatcher>(theme_);
    engine_ = std::make_unique<QQmlEngine>();
    installUi(*engine_, theme_);
    QQmlComponent component(engine_.get(), QUrl(QString::fromLatin1(kRootUrl)));
    QObject* object =
        component.createWithInitialProperties({{QStringLiteral("gate"), QVariant::fromValue(&gate_)},
                                               {QStringLiteral("updates"), QVariant::fromValue(&updates_)}});
    auto* item = qobject_cast<QQuickItem*>(object);
    if (!item) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        delete object;
        return false;
    }
    QQuickItem* content = window.contentItem();
    item->setParentItem(content);
    item->setParent(content);
    // The window has its size before it is first shown; its content item only after.
    item->setSize(QSizeF(window.size()));
    // The root follows the window's size; the shell may resize the popover.
    // The item is the context, not the sender: the connections end with it.
    // NOLINTBEGIN(readability-suspicious-call-argument)
    QObject::connect(content, &QQuickItem::widthChanged, item, [item, content] { item->setWidth(content->width()); });
    QObject::connect(content, &QQuickItem::heightChanged, item,
                     [item, content] { item->setHeight(content->height()); });
    // NOLINTEND(readability-suspicious-call-argument)
    item->forceActiveFocus();
    root_ = item;
    return true;
}

} // namespace wrenfold::ui
