#include "http_server.h"

#include "api_answer.h"
#include "client_address.h"
#include "private_data.h"
#include "routes.h"
#include "schema.h"
#include "server_context.h"

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <httplib.h>
#include <iostream>
#include <openssl/ssl.h>
#include <pthread.h>
#include <sys/socket.h>
#include <thread>

namespace {

// One write per line, so lines from the worker threads never interleave.
void logLine(const std::string& text)
{
    std::cerr << "ostrel-server: " + text + "\n" << std::flush;
}

// Fills the body of answers that the HTTP layer made on its own (no route, body too large, bad request).
httplib::Server::HandlerResponse describeError(const ServerContext& context, const httplib::Request& req,
                                               httplib::Response& res)
{
    if (!res.body.empty() || res.is_chunked_content_provider_)
        return httplib::Server::HandlerResponse::Unhandled;
    const bool tooLarge = res.status == 413;
    const std::string limit = std::to_string(context.config.bodyLimit);
    if (req.path == "/api/generate" && tooLarge) {
        // The AI panel shows text, not JSON.
        res.status = 200;
        res.set_content("The text is too long for the AI assistant.", "text/plain; charset=utf-8");
        return httplib::Server::HandlerResponse::Handled;
    }
    std::string message = "The request could not be read.";
    if (res.status == 404)
        message = "No such endpoint.";
    else if (tooLarge)
        message = "The request body is larger than this server's limit of " + limit + " bytes.";
    else if (res.status == 405)
        message = "That method is not allowed here.";
    else if (res.status >= 500)
        message = "The server failed to answer this request.";
    api_answer::refuse(res, res.status, std::to_string(res.status), message);
    return httplib::Server::HandlerResponse::Handled;
}

// When the request this worker thread answers arrived; each request is answered on one thread from start to end.
thread_local std::chrono::steady_clock::time_point requestStart;

// Stops the server on SIGINT or SIGTERM; runs on its own thread with those signals blocked elsewhere.
void waitForStopSignal(httplib::Server& server, sigset_t signals)
{
    int signal = 0;
    sigwait(&signals, &signal);
    logLine("stopping");
    server.stop();
}

std::unique_ptr<httplib::Server> makeServer(const ServerConfig& config)
{
    if (config.tlsCert.isEmpty())
        return std::make_unique<httplib::Server>();
    auto server = std::make_unique<httplib::SSLServer>(config.tlsCert.toLocal8Bit().constData(),
                                                       config.tlsKey.toLocal8Bit().constData());
    if (!server->is_valid())
        return nullptr;
    // Forward secrecy only: no static-RSA key exchange, whose recorded traffic opens to whoever later gets the key.
    SSL_CTX* tls = server->ssl_context();
    if (SSL_CTX_set_min_proto_version(tls, TLS1_2_VERSION) != 1 ||
        SSL_CTX_set_cipher_list(tls, "ECDHE+AESGCM:ECDHE+CHACHA20") != 1)
        return nullptr;
    return server;
}

} // namespace

int runServer(const ServerConfig& config)
{
    std::signal(SIGPIPE, SIG_IGN);
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // Blocked before any thread starts, so only the waiting thread ever receives them.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    std::unique_ptr<ServerContext> context;
    try {
        context = std::make_unique<ServerContext>(config);
        migrateSchema(context->database);
    } catch (const std::exception& e) {
        logLine(std::string("cannot open the database: ") + e.what());
        return 1;
    }

    auto server = makeServer(config);
    if (!server) {
        logLine("cannot load the TLS certificate or key");
        return 1;
    }
    const size_t threads = size_t(config.threads);
    server->new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    server->set_payload_max_length(size_t(config.bodyLimit));
    server->set_keep_alive_max_count(100000);
    server->set_tcp_nodelay(true);
    // The library's default adds SO_REUSEPORT, with which a second server started on the same port would share it
    // silently and answer every other connection from its own data. SO_REUSEADDR alone still lets a restarted
    // server take the port back at once.
    server->set_socket_options([](int socket) {
        const int yes = 1;
        setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    });
    server->set_read_timeout(30, 0);
    server->set_write_timeout(30, 0);
    server->set_error_handler(httplib::Server::HandlerWithResponse(
        [&context](const httplib::Request& req, httplib::Response& res) { return describeError(*context, req, res); }));
    server->set_exception_handler(
        [&context](const httplib::Request& req, httplib::Response& res, std::exception_ptr error) {
            std::string what = "unknown error";
            bool databaseError = false;
            try {
                std::rethrow_exception(error);
            } catch (const DatabaseError& e) {
                what = e.what();
                databaseError = true;
            } catch (const std::exception& e) {
                what = e.what();
            } catch (...) {
            }
            // The path only: ids are not secrets, and tokens and bodies never reach the log.
            logLine(req.method + " " + req.path + " failed: " + what);
            if (databaseError)
                context->metrics.databaseFailed();
            api_answer::refuse(res, 500, "500", "The server could not complete this request. Please try again later.");
        });
    server->set_pre_routing_handler([](const httplib::Request&, httplib::Response&) {
        requestStart = std::chrono::steady_clock::now();
        return httplib::Server::HandlerResponse::Unhandled;
    });
    server->set_logger([&context](const httplib::Request& req, const httplib::Response& res) {
        // A request the HTTP layer refused before routing has no start of its own.
        const bool timed = requestStart != std::chrono::steady_clock::time_point();
        const std::chrono::duration<double> taken =
            timed ? std::chrono::steady_clock::now() - requestStart : std::chrono::duration<double>(0);
        requestStart = {};
        context->metrics.requestDone(ServerMetrics::routeOf(req.path), res.status, taken.count());
        // The path without its query, and never a header or a body: tokens and passwords travel in those.
        if (context->config.accessLog)
            logLine(clientAddress(req, context->config.trustedProxies) + " " + req.method + " " + req.path + " " +
                    std::to_string(res.status) + " " + std::to_string(std::lround(taken.count() * 1000)) + " ms");
    });
    addAccountRoutes(*server, *context);
    addSyncRoutes(*server, *context);
    addReleaseRoutes(*server, *context);
    addAiRoutes(*server, *context);
    addRegisterPage(*server, *context);
    addHealthRoutes(*server, *context);

    const std::string host = config.listen.toStdString();
    int port = config.port;
    if (port == 0)
        port = server->bind_to_any_port(host);
    else if (!server->bind_to_port(host, port))
        port = -1;
    if (port <= 0) {
        logLine("cannot listen on " + host + ":" + std::to_string(config.port) +
                " (another program, or another ostrel-server, may be using the port)");
        return 1;
    }
    std::thread stopper(waitForStopSignal, std::ref(*server), stopSignals);
    stopper.detach();

    for (const QString& key : {config.tlsKey, config.aiKeyFile}) {
        if (!key.isEmpty() && private_data::readableByAll(key))
            logLine("every user of this machine can read the key file " + key.toStdString() + "; chmod o-r it");
    }
    const std::string scheme = config.tlsCert.isEmpty() ? "http" : "https";
    const std::string shownHost = host.find(':') != std::string::npos ? "[" + host + "]" : host;
    std::cout << "Ostrel server listening on " << scheme << "://" << shownHost << ":" << port << std::endl;
    logLine("data in " + context->database.describe().toStdString() +
            (config.aiBaseUrl.isEmpty() ? ", AI assistant off" : ", AI assistant on"));
    const bool clean = server->listen_after_bind();
    return clean ? 0 : 1;
}
