/*
 * Offers the update checker's state to QML as read-only properties and hands button presses back
 * to the checker. The properties share one change signal, emitted for each state notification, so
 * bindings read everything again together. A press has no direct effect here: whatever it changes
 * comes back through the checker's next notification.
 */
#pragma once

#include "ports/Subscription.h"
#include "ui/update/UpdateChecker.h"

#include <QObject>
#include <QString>

namespace wrenfold::ui {

// What the update banner and the update-required overlay show of the checker's state, and
// their two buttons. A mandatory update takes the overlay and never the banner.
class UpdateViewModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString status READ status NOTIFY changed)
    Q_PROPERTY(bool bannerVisible READ bannerVisible NOTIFY changed)
    Q_PROPERTY(bool overlayVisible READ overlayVisible NOTIFY changed)
    Q_PROPERTY(QString version READ version NOTIFY changed)
    Q_PROPERTY(QString availableTitle READ availableTitle NOTIFY changed)
    Q_PROPERTY(QString installingText READ installingText NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)
    Q_PROPERTY(QString overlayText READ overlayText NOTIFY changed)
    Q_PROPERTY(int percent READ percent NOTIFY changed)
    Q_PROPERTY(QString percentText READ percentText NOTIFY changed)

public:
    // The checker is kept by reference and must outlive the view model.
    explicit UpdateViewModel(UpdateChecker& checker, QObject* parent = nullptr);

    [[nodiscard]] QString status() const;
    [[nodiscard]] bool bannerVisible() const;
    // Follows the mandatory flag alone, whatever the status, so a mandatory update whose state is
    // Error still shows the overlay.
    [[nodiscard]] bool overlayVisible() const { return state().mandatory; }
    [[nodiscard]] QString version() const { return QString::fromStdString(state().version); }
    [[nodiscard]] QString availableTitle() const;
    [[nodiscard]] QString installingText() const;
    [[nodiscard]] QString errorText() const;
    [[nodiscard]] QString message() const { return QString::fromStdString(state().message); }
    [[nodiscard]] QString overlayText() const;
    // Progress in whole per cent, 0 to 100.
    [[nodiscard]] int percent() const;
    [[nodiscard]] QString percentText() const;

    Q_INVOKABLE void install() { checker_.installUpdate(); }
    Q_INVOKABLE void dismiss() { checker_.dismiss(); }

Q_SIGNALS:
    void changed();

private:
    [[nodiscard]] const UpdateState& state() const { return checker_.state(); }

    UpdateChecker& checker_;
    // The handler behind this captures `this`, so the subscription must not outlast the object; as
    // a member it ends with it.
    Subscription subscription_;
};

} // namespace wrenfold::ui
