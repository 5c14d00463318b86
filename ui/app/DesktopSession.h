#pragma once

#include "ports/Runtime.h"
#include "session/SessionStorage.h"
#include "session/SignInFlows.h"
#include "ui/app/SessionFlowsAdapter.h"
#include "ui/root/SessionServices.h"

namespace wrenfold::ui {

// The session gate's services in the running program: the stored session and the sign-in
// flows of the session layer, and workspace stores from the sync layer, all over `runtime`.
class DesktopSession final : public SessionServices {
public:
    explicit DesktopSession(const Runtime& runtime);

    void readStoredSession(std::function<void(StoredSession)> done) override;
    void expireStoredSession() override;
    void signOut(const SignedInSession& session, std::function<void()> done) override;
    [[nodiscard]] std::unique_ptr<WorkspaceHandle> createWorkspace(const SignedInSession& session) override;
    [[nodiscard]] ui::SignInFlows& signInFlows() override { return adapter_; }

private:
    Runtime runtime_; // the ports, held by reference; the flows keep a reference to this
    SessionStorage storage_;
    wrenfold::SignInFlows flows_;
    SessionFlowsAdapter adapter_;
};

} // namespace wrenfold::ui
