#include "ui/app/DesktopSession.h"

#include "ports/Runtime.h"
#include "session/ServerUrl.h"
#include "sync/store/StoreView.h"
#include "ui/app/StoreWorkspace.h"

namespace wrenfold::ui {

DesktopSession::DesktopSession(const Runtime& runtime)
    : runtime_(runtime),
      storage_(runtime_.storage, runtime_.bridge, configuredDefaultServerUrl()),
      flows_(runtime_, storage_),
      adapter_(flows_, storage_) {}

void DesktopSession::readStoredSession(std::function<void(StoredSession)> done) {
    storage_.readStoredSession([done = std::move(done)](SessionStorage::ReadResult read) {
        if (!read.session) return done({std::nullopt, std::move(read.error)});
        done({SignedInSession{read.session->server, read.session->token, read.session->userId}, {}});
    });
}

void DesktopSession::expireStoredSession() {
    storage_.expireStoredSession([] {});
}

void DesktopSession::signOut(const SignedInSession& session, std::function<void()> done) {
    flows_.signOut(Session{session.server, session.token, session.userId}, std::move(done));
}

std::unique_ptr<WorkspaceHandle> DesktopSession::createWorkspace(const SignedInSession& session) {
    // The store asks for the token on every request and gets it from memory, never from storage.
    auto store = createWorkspaceStore(runtime_, session.server, session.userId,
                                      [token = session.token]() -> std::optional<std::string> { return token; });
    return std::make_unique<StoreWorkspace>(std::move(store), runtime_.scheduler, &runtime_.platform);
}

} // namespace wrenfold::ui
