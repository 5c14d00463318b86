/*
 * Adapts the workspace store to the work-item source interface, reducing API results to an
 * optional JSON body and store notifications to a plain call.
 */
#include "ui/workitems/StoreWorkItemSource.h"

#include "sync/store/WorkspaceStore.h"

#include <memory>

namespace wrenfold {

Subscription StoreWorkItemSource::fetchWorkItems(std::function<void(Answer)> done) {
    auto request = std::make_shared<ApiRequest>(
        store_.api().get("/api/v1/work-items", [done = std::move(done)](const ApiResult& result) {
            // Cancelling stays silent, whereas a failure is reported as nullopt; the caller gets
            // no call at all for a request it dropped.
            if (result.cancelled()) return;
            if (!result.ok()) return done(std::nullopt);
            done(result.body());
        }));
    // Dropping the request ends it without an answer.
    return Subscription([request] { *request = ApiRequest(); });
}

Subscription StoreWorkItemSource::onWorkItemsChanged(std::function<void()> changed) {
    return store_.onWorkItems([changed = std::move(changed)](const std::optional<std::string>&) { changed(); });
}

} // namespace wrenfold
