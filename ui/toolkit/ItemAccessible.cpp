#include "ui/toolkit/ItemAccessible.h"

#include <QAccessible>
#include <QtQuick/private/qaccessiblequickitem_p.h>
#include <QtQuick/private/qquickitem_p.h>

namespace wrenfold::ui {

void AccessibleExtra::setPopup(QQuickItem* popup) {
    if (popup_ == popup) return;
    popup_ = popup;
    Q_EMIT changed();
}

void AccessibleExtra::setPopupShown(bool shown) {
    if (popupShown_ == shown) return;
    popupShown_ = shown;
    Q_EMIT changed();
    if (auto* item = qobject_cast<QQuickItem*>(parent())) {
        QAccessible::State expanded;
        expanded.expanded = true;
        expanded.collapsed = true;
        QAccessibleStateChangeEvent event(item, expanded);
        QAccessible::updateAccessibility(&event);
    }
}

void AccessibleExtra::setExpandable(bool expandable) {
    if (expandable_ == expandable) return;
    expandable_ = expandable;
    Q_EMIT changed();
}

void AccessibleExtra::setLabel(const QString& label) {
    if (label_ == label) return;
    label_ = label;
    Q_EMIT changed();
}

namespace {

// Echo modes of TextInput that hide what was typed (Password, PasswordEchoOnEdit).
bool hidesText(const QObject* item) {
    const QVariant mode = item->property("echoMode");
    return mode.isValid() && (mode.toInt() == 2 || mode.toInt() == 3);
}

bool isTextField(const QObject* item) { return item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit"); }

class ItemAccessible final : public QAccessibleQuickItem {
public:
    explicit ItemAccessible(QQuickItem* item) : QAccessibleQuickItem(item) {}

    QAccessible::Role role() const override {
        const auto* extra = this->extra();
        if (extra && extra->popupShown() && quickItem() && isTextField(quickItem())) return QAccessible::ComboBox;
        const auto role = QAccessibleQuickItem::role();
        // A toggle that opens a menu is a button that expands, not a check box.
        if (extra && extra->expandable() && role == QAccessible::CheckBox) return QAccessible::Button;
        return role;
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleQuickItem::state();
        const auto* item = quickItem();
        if (!item) return state;
        if (!item->isEnabled()) state.disabled = true;
        if (isTextField(item)) {
            const bool readOnly = state.disabled || item->property("readOnly").toBool();
            state.readOnly = readOnly;
            state.editable = !readOnly;
        }
        const auto* extra = this->extra();
        if (extra && extra->expandable()) {
            // Open or closed is said as expanded or collapsed, not as a pressed toggle.
            state.expandable = true;
            state.expanded = extra->popupShown();
            state.collapsed = !extra->popupShown();
            state.checkable = false;
            state.checked = false;
        }
        return state;
    }

    QString text(QAccessible::Text kind) const override {
        const auto* item = quickItem();
        if (item && hidesText(item)) {
            // Never the typed secret: the mask the field shows, and the field's label as its name.
            if (kind == QAccessible::Value) return item->property("displayText").toString();
            if (kind == QAccessible::Name) {
                if (const auto* extra = this->extra()) return extra->label();
            }
        }
        return QAccessibleQuickItem::text(kind);
    }

    QList<QPair<QAccessibleInterface*, QAccessible::Relation>> relations(QAccessible::Relation match) const override {
        auto out = QAccessibleQuickItem::relations(match);
        const auto* extra = this->extra();
        if (extra && extra->popupShown() && extra->popup() && (match & QAccessible::Controlled)) {
            if (auto* list = QAccessible::queryAccessibleInterface(extra->popup())) {
                out.append({list, QAccessible::Controlled});
            }
        }
        return out;
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        // A field read as a combo box still offers its text.
        if (type == QAccessible::TextInterface && quickItem() && isTextField(quickItem())) {
            return static_cast<QAccessibleTextInterface*>(this);
        }
        return QAccessibleQuickItem::interface_cast(type);
    }

private:
    QQuickItem* quickItem() const { return qobject_cast<QQuickItem*>(object()); }
    const AccessibleExtra* extra() const {
        return qobject_cast<AccessibleExtra*>(qmlAttachedPropertiesObject<AccessibleExtra>(object(), false));
    }
};

// Asked for the item's most derived class first, so it answers before Qt Quick's own factory.
QAccessibleInterface* itemAccessibleFactory(const QString&, QObject* object) {
    if (!object || !object->isQuickItemType()) return nullptr;
    auto* item = static_cast<QQuickItem*>(object);
    if (!QQuickItemPrivate::get(item)->isAccessible) return nullptr;
    return new ItemAccessible(item);
}

} // namespace

void installItemAccessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(&itemAccessibleFactory);
        return true;
    }();
    (void)installed;
}

} // namespace wrenfold::ui
