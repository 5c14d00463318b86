#include "ui/expense/ChooserHold.h"

#include <utility>

namespace wrenfold {

ChooserHold::ChooserHold(Scheduler& scheduler, PlatformSignals* platform, std::function<void(bool on)> holdOpen)
    : scheduler_(scheduler),
      platform_(platform),
      holdOpen_(std::move(holdOpen)) {}

ChooserHold::~ChooserHold() { release(); }

bool ChooserHold::begin() {
    if (held_) return false;
    held_ = true;
    holdOpen_(true);
    listenTimer_ = scheduler_.schedule(kFocusListenDelayMs, [this] {
        listenTimer_ = 0;
        if (!platform_) return;
        focus_ = platform_->onFocus([this] {
            if (releaseTimer_ != 0) return;
            releaseTimer_ = scheduler_.schedule(kReleaseAfterFocusMs, [this] {
                releaseTimer_ = 0;
                release();
            });
        });
    });
    return true;
}

void ChooserHold::release() {
    if (!held_) return;
    held_ = false;
    cancelTimers();
    focus_.reset();
    holdOpen_(false);
}

void ChooserHold::cancelTimers() {
    if (listenTimer_ != 0) scheduler_.cancel(std::exchange(listenTimer_, 0));
    if (releaseTimer_ != 0) scheduler_.cancel(std::exchange(releaseTimer_, 0));
}

} // namespace wrenfold
