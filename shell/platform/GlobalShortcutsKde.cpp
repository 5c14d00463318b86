#include "shell/platform/GlobalShortcutsKde.h"

#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QKeyCombination>

namespace wrenfold {

namespace {

const QString kService = QStringLiteral("org.kde.kglobalaccel");
const QString kPath = QStringLiteral("/kglobalaccel");
const QString kInterface = QStringLiteral("org.kde.KGlobalAccel");
const QString kComponentInterface = QStringLiteral("org.kde.kglobalaccel.Component");
constexpr int kCallTimeoutMs = 3000;
// setShortcut's flags: the keys are the action's default; the action exists now.
constexpr uint kIsDefault = 8;
constexpr uint kSetPresent = 2;

// The service's key codes are Qt's combined key and modifier values.
int keyCode(const GlobalShortcuts::Combination& combination) {
    Qt::KeyboardModifiers modifiers;
    const auto has = [&](GlobalShortcuts::Modifier m) {
        return (combination.modifiers & static_cast<unsigned>(m)) != 0;
    };
    if (has(GlobalShortcuts::Modifier::Control)) modifiers |= Qt::ControlModifier;
    if (has(GlobalShortcuts::Modifier::Alt)) modifiers |= Qt::AltModifier;
    if (has(GlobalShortcuts::Modifier::Shift)) modifiers |= Qt::ShiftModifier;
    const Qt::Key key = combination.key == GlobalShortcuts::Key::Space ? Qt::Key_Space : Qt::Key_S;
    return QKeyCombination(modifiers, key).toCombined();
}

// "shortcut-Control-Alt-S": one action per combination, stable across starts, so the user's own
// choice of keys in System Settings stays with it.
QString actionName(const GlobalShortcuts::Combination& combination) {
    return QStringLiteral("shortcut-") + QString::fromStdString(describe(combination));
}

} // namespace

GlobalShortcutsKde::GlobalShortcutsKde(QDBusConnection bus, QString component, QString friendlyName,
                                       std::function<std::string(const Combination&)> unavailable)
    : bus_(std::move(bus)),
      component_(std::move(component)),
      friendlyName_(std::move(friendlyName)),
      unavailable_(std::move(unavailable)) {}

GlobalShortcutsKde::~GlobalShortcutsKde() {
    if (componentPath_.isEmpty()) return;
    (void)bus_.disconnect(kService, componentPath_, kComponentInterface, QStringLiteral("globalShortcutPressed"), this,
                          SLOT(onPressed(QString, QString, qlonglong)));
    (void)bus_.disconnect(kService, componentPath_, kComponentInterface, QStringLiteral("globalShortcutReleased"), this,
                          SLOT(onReleased(QString, QString, qlonglong)));
}

std::optional<std::string> GlobalShortcutsKde::add(const Combination& combination, Handler handler) {
    const QString action = actionName(combination);
    const QStringList actionId{component_, action, friendlyName_, QString::fromStdString(describe(combination))};
    auto call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("doRegister"));
    call << actionId;
    const auto registered = bus_.call(call, QDBus::Block, kCallTimeoutMs);
    if (registered.type() == QDBusMessage::ErrorMessage) return unavailable_(combination);

    const QList<int> keys{keyCode(combination)};
    for (const uint flags : {kIsDefault, kSetPresent}) {
        auto set = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("setShortcut"));
        set << actionId << QVariant::fromValue(keys) << flags;
        const QDBusReply<QList<int>> reply = bus_.call(set, QDBus::Block, kCallTimeoutMs);
        if (!reply.isValid()) return unavailable_(combination);
        // The keys now in effect: none when another component holds them (the user's own
        // choice for this action, when they made one, counts as success).
        if (flags == kSetPresent) {
            const auto& now = reply.value();
            if (now.isEmpty() || now.value(0) == 0)
                return describe(combination) + " is already taken by another program";
        }
    }
    if (!listen()) return unavailable_(combination);
    handlers_[action] = std::move(handler);
    return std::nullopt;
}

bool GlobalShortcutsKde::listen() {
    if (!componentPath_.isEmpty()) return true;
    auto call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("getComponent"));
    call << component_;
    const QDBusReply<QDBusObjectPath> path = bus_.call(call, QDBus::Block, kCallTimeoutMs);
    if (!path.isValid()) return false;
    componentPath_ = path.value().path();
    const bool pressed =
        bus_.connect(kService, componentPath_, kComponentInterface, QStringLiteral("globalShortcutPressed"), this,
                     SLOT(onPressed(QString, QString, qlonglong)));
    // Older services send no releases; presses are what count.
    (void)bus_.connect(kService, componentPath_, kComponentInterface, QStringLiteral("globalShortcutReleased"), this,
                       SLOT(onReleased(QString, QString, qlonglong)));
    if (!pressed) componentPath_.clear();
    return pressed;
}

void GlobalShortcutsKde::onPressed(const QString& component, const QString& action, qlonglong /*timestamp*/) {
    if (component != component_) return;
    if (const auto it = handlers_.find(action); it != handlers_.end()) it->second(Transition::Down);
}

void GlobalShortcutsKde::onReleased(const QString& component, const QString& action, qlonglong /*timestamp*/) {
    if (component != component_) return;
    if (const auto it = handlers_.find(action); it != handlers_.end()) it->second(Transition::Up);
}

} // namespace wrenfold
