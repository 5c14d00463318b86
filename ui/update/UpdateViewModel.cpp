/*
 * Turns the checker's state into the texts, flags and percentage shown on screen. Nothing is
 * cached: the getters compute from the current state on each call, so one changed() is enough to
 * refresh them.
 */
#include "ui/update/UpdateViewModel.h"

#include <algorithm>
#include <cmath>

namespace wrenfold::ui {

UpdateViewModel::UpdateViewModel(UpdateChecker& checker, QObject* parent)
    : QObject(parent),
      checker_(checker),
      subscription_(checker.onChange([this](const UpdateState&) { Q_EMIT changed(); })) {}

QString UpdateViewModel::status() const { return QString::fromLatin1(statusName(state().status)); }

// Checking and Current show the banner too; only Idle and a mandatory update hide it.
bool UpdateViewModel::bannerVisible() const {
    return state().status != UpdateState::Status::Idle && !state().mandatory;
}

QString UpdateViewModel::availableTitle() const { return QStringLiteral("Wrenfold Timer ") + version(); }

QString UpdateViewModel::installingText() const {
    return QStringLiteral("Updating to ") + version() + QStringLiteral("…");
}

QString UpdateViewModel::errorText() const { return QStringLiteral("Couldn't update: ") + message(); }

// The version sentence needs both a fitting status and a non-empty version; in other cases, such
// as Error, the text begins with "This version".
QString UpdateViewModel::overlayText() const {
    const bool hasVersion =
        state().status == UpdateState::Status::Available || state().status == UpdateState::Status::Installing;
    QString text = hasVersion && !state().version.empty()
                       ? QStringLiteral("Wrenfold Timer ") + version() + QStringLiteral(" is ready. ")
                       : QString();
    return text + QStringLiteral("This version is no longer supported. Updating takes a few seconds and keeps your "
                                 "timer and unsynced changes.");
}

int UpdateViewModel::percent() const {
    // Clamping before scaling keeps a progress outside 0 to 1 within 0 to 100. 0.426 becomes 42.6
    // and rounds to 43.
    return static_cast<int>(std::lround(std::clamp(state().progress, 0.0, 1.0) * 100));
}

QString UpdateViewModel::percentText() const { return QString::number(percent()) + QLatin1Char('%'); }

} // namespace wrenfold::ui
