#include "sync/store/WorkspaceStore.h"

#include "core/Identifiers.h"
#include "sync/store/Notice.h"

#include <array>
#include <cstdint>
#include <utility>

// The store's notices: posting, expiring and withdrawing them.
namespace wrenfold {

void WorkspaceStore::dismissNotice(const std::string& id) {
    auto timer = noticeTimers_.find(id);
    if (timer != noticeTimers_.end()) {
        ports_.scheduler.cancel(timer->second);
        noticeTimers_.erase(timer);
    }
    if (std::erase_if(notices_, [&](const Notice& notice) { return notice.id == id; }) > 0) publish();
}

std::string WorkspaceStore::newNoticeId() {
    std::array<std::uint8_t, 16> bytes{};
    ports_.random.fill(bytes);
    return newEntryId(ports_.scheduler.nowMs(), bytes);
}

void WorkspaceStore::notify(NoticeKind kind, std::string text) {
    const std::string id = newNoticeId();
    notices_.push_back(Notice{id, kind, std::move(text)});
    noticeTimers_[id] = ports_.scheduler.schedule(kNoticeLifetimeMs, [this, id] {
        noticeTimers_.erase(id);
        if (std::erase_if(notices_, [&](const Notice& held) { return held.id == id; }) > 0) publish();
    });
}

std::string WorkspaceStore::postLastingNotice(std::string text) {
    notices_.push_back(Notice{newNoticeId(), NoticeKind::Error, std::move(text)});
    return notices_.back().id;
}

void WorkspaceStore::withdrawNotice(const std::string& id) {
    std::erase_if(notices_, [&](const Notice& held) { return held.id == id; });
}

} // namespace wrenfold
