#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqml.h>

namespace wrenfold::ui {

// What Qt Quick 6.4 cannot say to a screen reader from QML, attached to any item:
// `popup` is the list or menu the item opens and `popupShown` whether it is open (the item
// reads as expandable and expanded, and controls the popup; a text field reads as a combo
// box while it shows); `expandable` marks an item that opens something without naming it; and
// `label` names a password field, whose Accessible.name Qt drops.
class AccessibleExtra : public QObject {
    Q_OBJECT
    Q_PROPERTY(QQuickItem* popup READ popup WRITE setPopup NOTIFY changed)
    Q_PROPERTY(bool popupShown READ popupShown WRITE setPopupShown NOTIFY changed)
    Q_PROPERTY(bool expandable READ expandable WRITE setExpandable NOTIFY changed)
    Q_PROPERTY(QString label READ label WRITE setLabel NOTIFY changed)
    QML_ATTACHED(AccessibleExtra)

public:
    explicit AccessibleExtra(QObject* parent) : QObject(parent) {}
    static AccessibleExtra* qmlAttachedProperties(QObject* object) { return new AccessibleExtra(object); }

    [[nodiscard]] QQuickItem* popup() const { return popup_; }
    void setPopup(QQuickItem* popup);
    [[nodiscard]] bool popupShown() const { return popupShown_; }
    void setPopupShown(bool shown);
    [[nodiscard]] bool expandable() const { return expandable_ || popup_ != nullptr; }
    void setExpandable(bool expandable);
    [[nodiscard]] QString label() const { return label_; }
    void setLabel(const QString& label);

Q_SIGNALS:
    void changed();

private:
    QPointer<QQuickItem> popup_;
    bool popupShown_ = false;
    bool expandable_ = false;
    QString label_;
};

// Makes every Qt Quick item report to assistive technology what Qt 6.4 leaves out: a disabled
// item is disabled (and a disabled or read-only field not editable), a password field keeps its
// name and reads out only its mask, and the AccessibleExtra roles and relations. Call once,
// after the first QML engine has loaded Qt Quick or before: later factories are asked first.
void installItemAccessibility();

} // namespace wrenfold::ui
