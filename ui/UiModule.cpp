#include "ui/UiModule.h"

#include "ui/root/AccountViewModel.h"
#include "ui/root/DragStripViewModel.h"
#include "ui/root/MainViewModel.h"
#include "ui/root/NoticeListModel.h"
#include "ui/root/SessionGate.h"
#include "ui/signin/SignInViewModel.h"
#include "ui/toolkit/FocusOrder.h"
#include "ui/toolkit/IconProvider.h"
#include "ui/toolkit/ItemAccessible.h"
#include "ui/toolkit/Theme.h"
#include "ui/update/UpdateViewModel.h"

#include <QQmlEngine>
#include <QQuickStyle>

namespace wrenfold::ui {

namespace {
constexpr auto kUri = "Wrenfold";
constexpr auto kThemeProperty = "wrenfoldTheme";

void registerTypes() {
    qmlRegisterSingletonType<Theme>(kUri, 1, 0, "Theme", [](QQmlEngine* engine, QJSEngine*) -> QObject* {
        auto* theme = engine->property(kThemeProperty).value<Theme*>();
        QQmlEngine::setObjectOwnership(theme, QQmlEngine::CppOwnership);
        return theme;
    });
    // Screens get their view models from their owners; QML never creates one.
    const QString owned = QStringLiteral("view models are created in C++");
    qmlRegisterUncreatableType<SignInViewModel>(kUri, 1, 0, "SignInViewModel", owned);
    qmlRegisterUncreatableType<SessionGate>(kUri, 1, 0, "SessionGate", owned);
    qmlRegisterUncreatableType<MainViewModel>(kUri, 1, 0, "MainViewModel", owned);
    qmlRegisterUncreatableType<AccountViewModel>(kUri, 1, 0, "AccountViewModel", owned);
    qmlRegisterUncreatableType<DragStripViewModel>(kUri, 1, 0, "DragStripViewModel", owned);
    qmlRegisterUncreatableType<NoticeListModel>(kUri, 1, 0, "NoticeListModel", owned);
    qmlRegisterUncreatableType<UpdateViewModel>(kUri, 1, 0, "UpdateViewModel", owned);
    qmlRegisterSingletonType<FocusOrder>(kUri, 1, 0, "FocusOrder",
                                         [](QQmlEngine*, QJSEngine*) -> QObject* { return new FocusOrder; });
    qmlRegisterUncreatableType<AccessibleExtra>(kUri, 1, 0, "AccessibleExtra",
                                                QStringLiteral("AccessibleExtra is attached only"));
}
} // namespace

void installUi(QQmlEngine& engine, Theme& theme) {
    static const bool registered = [] {
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        registerTypes();
        installItemAccessibility();
        return true;
    }();
    (void)registered;
    engine.setProperty(kThemeProperty, QVariant::fromValue(&theme));
    engine.addImageProvider(QStringLiteral("icon"), new IconProvider);
}

} // namespace wrenfold::ui
