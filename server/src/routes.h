#pragma once

namespace httplib {
class Server;
} // namespace httplib

struct ServerContext;

// Each adds one group of endpoints to the server; the handlers keep a reference to context.
void addAccountRoutes(httplib::Server& server, ServerContext& context);
void addSyncRoutes(httplib::Server& server, ServerContext& context);
void addReleaseRoutes(httplib::Server& server, ServerContext& context);
void addAiRoutes(httplib::Server& server, ServerContext& context);
void addRegisterPage(httplib::Server& server, ServerContext& context);
void addHealthRoutes(httplib::Server& server, ServerContext& context);
