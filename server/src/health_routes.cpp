#include "client_address.h"
#include "routes.h"
#include "server_context.h"

#include <httplib.h>

// GET /healthz tells a load balancer whether this instance can answer: 200 while the database answers, 503
// otherwise; the text says no more than that. GET /metrics gives the figures in Prometheus' text format, to the
// configured addresses only.
void addHealthRoutes(httplib::Server& server, ServerContext& context)
{
    server.Get("/healthz", [&context](const httplib::Request&, httplib::Response& res) {
        try {
            context.database.run(QStringLiteral("SELECT 1"));
            res.set_content("ok\n", "text/plain; charset=utf-8");
        } catch (const DatabaseError&) {
            context.metrics.databaseFailed();
            res.status = 503;
            res.set_content("database unavailable\n", "text/plain; charset=utf-8");
        }
    });
    server.Get("/metrics", [&context](const httplib::Request& req, httplib::Response& res) {
        if (!context.config.metricsAllow.contains(
                QString::fromStdString(clientAddress(req, context.config.trustedProxies)))) {
            res.status = 403;
            res.set_content("metrics are not shown to this address\n", "text/plain; charset=utf-8");
            return;
        }
        res.set_content(context.metrics.text(), "text/plain; version=0.0.4; charset=utf-8");
    });
}
