#pragma once

namespace httplib {
class Server;
}

namespace wrenfold::devserver {

struct ServerContext;

void registerAuthRoutes(httplib::Server &server, ServerContext &ctx);
void registerWorkspaceRoutes(httplib::Server &server, ServerContext &ctx);
void registerEntryRoutes(httplib::Server &server, ServerContext &ctx);
void registerCommandRoutes(httplib::Server &server, ServerContext &ctx);
void registerStreamRoutes(httplib::Server &server, ServerContext &ctx);
void registerExpenseRoutes(httplib::Server &server, ServerContext &ctx);
void registerUpdateRoutes(httplib::Server &server, ServerContext &ctx);
// Only with --dev-admin.
void registerAdminRoutes(httplib::Server &server, ServerContext &ctx);

} // namespace wrenfold::devserver
