#pragma once

namespace wrenfold::devserver {

class Router;
struct ServerContext;

void registerAuthRoutes(Router& server, ServerContext& ctx);
void registerWorkspaceRoutes(Router& server, ServerContext& ctx);
void registerEntryRoutes(Router& server, ServerContext& ctx);
void registerCommandRoutes(Router& server, ServerContext& ctx);
void registerStreamRoutes(Router& server, ServerContext& ctx);
void registerExpenseRoutes(Router& server, ServerContext& ctx);
void registerUpdateRoutes(Router& server, ServerContext& ctx);
// Only with --dev-admin.
void registerAdminRoutes(Router& server, ServerContext& ctx);

} // namespace wrenfold::devserver
