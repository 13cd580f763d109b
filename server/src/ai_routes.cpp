/*
 * Serves the AI assistant endpoint. It checks the login rule and the configuration, then reads a
 * JSON body with a string "data" and an integer "type" from 1 to 3. It trims the text, limits its
 * length and rate-limits per account or per client address. The backend's answer is then streamed
 * back as chunked plain text. Every refusal before streaming is plain text with status 200. The
 * chunk provider runs after generate has returned, so it captures copies of the backend, prompt
 * and question, and only metrics by reference.
 */
#include "ai_backend.h"
#include "api_contract.h"
#include "client_address.h"
#include "routes.h"
#include "server_context.h"

#include <QString>
#include <httplib.h>
#include <nlohmann/json.hpp>

namespace {

// The client shows whatever this endpoint streams, so every refusal is a short text with status 200.
void answerText(httplib::Response& res, const std::string& text)
{
    res.status = 200;
    res.set_content(text, "text/plain; charset=utf-8");
}

// Type 1 asks a question and 2 explains terminal text; since generate admits only 1 to 3, the
// default case serves type 3, a shell command.
const char* systemPrompt(int type)
{
    switch (type) {
    case 1:
        return "You are the assistant built into Ostrel, an SSH client. Answer the user's question in Markdown, "
               "in the language the question is written in.";
    case 2:
        return "You are the assistant built into Ostrel, an SSH client. The user sends text copied from a terminal. "
               "Explain in Markdown what it shows; point out errors and how to fix them. Answer in the language of "
               "any prose in the text, else in English.";
    default:
        return "Write the shell command that does what the user asks. Reply with only the command itself: no code "
               "fences, no explanation, no other text.";
    }
}

// This text follows whatever was already streamed. For a Broken stream, a partial answer gets a
// cut-off note, while a stream with no text gets a could-not-be-read message.
std::string closingText(AiBackend::Outcome outcome, int status, bool anyText)
{
    switch (outcome) {
    case AiBackend::Outcome::Finished:
    case AiBackend::Outcome::Abandoned:
        return {};
    case AiBackend::Outcome::Unreachable:
        return "The AI service cannot be reached right now. Please try again later.";
    case AiBackend::Outcome::Refused:
        // A real non-200 status is named; otherwise the refusal came from an error event in a 200
        // stream.
        return status > 0 && status != 200 ? "The AI service refused the request (status " + std::to_string(status) +
                                                 "). Please try again later."
                                           : std::string("The AI service reported an error. Please try again later.");
    case AiBackend::Outcome::Broken:
        break;
    }
    return anyText ? "\n\n(The answer was cut off.)" : "The AI service sent an answer that could not be read.";
}

void generate(ServerContext& context, const httplib::Request& req, httplib::Response& res)
{
    const ServerConfig& config = context.config;
    const auto account = context.accountOf(req);
    if (config.aiRequireLogin && !account)
        return answerText(res, "Please log in to use the AI assistant.");
    if (config.aiBaseUrl.isEmpty())
        return answerText(res, "The AI assistant is not set up on this server.");

    // Parsing runs without exceptions, so malformed JSON yields a value that is not an object and
    // is refused below.
    const nlohmann::json body = nlohmann::json::parse(req.body, nullptr, false);
    const auto data = body.is_object() ? body.find("data") : body.end();
    const auto type = body.is_object() ? body.find("type") : body.end();
    // type must be a JSON integer in 1..3; 2.0, "2" and 4 are all refused.
    if (!body.is_object() || data == body.end() || !data->is_string() || type == body.end() ||
        !type->is_number_integer() || type->get<qint64>() < 1 || type->get<qint64>() > 3)
        return answerText(res, "The request could not be read.");
    const QString text = QString::fromStdString(data->get<std::string>()).trimmed();
    if (text.isEmpty())
        return answerText(res, "Please type a question.");
    // The limit counts UTF-16 units of the trimmed text.
    if (text.size() > config.aiMaxInput)
        return answerText(res, "The text is too long for the AI assistant (at most " +
                                   std::to_string(config.aiMaxInput) + " characters).");
    // Logged-in users are limited per account, everyone else per client address.
    const std::string who =
        account ? "user:" + std::to_string(*account) : "address:" + clientAddress(req, context.config.trustedProxies);
    if (!context.aiRequests.tryAcquire(who)) {
        context.metrics.rateLimited();
        return answerText(res, "Too many AI requests. Please wait a minute and try again.");
    }

    // The answer goes out uncompressed: a compressor holds the pieces back until it has a block's worth, and the
    // user would see nothing until the end. The HTTP library compresses any text answer for a client that offers
    // gzip or brotli and reads the offer from the request alone; that request is the server's own, not shared.
    const_cast<httplib::Request&>(req).headers.erase("Accept-Encoding");
    AiBackend backend({config.aiBaseUrl.toStdString(), config.aiModel.toStdString(), config.aiKey, config.aiTimeout});
    res.set_chunked_content_provider("text/plain; charset=utf-8",
                                     [backend, prompt = std::string(systemPrompt(type->get<int>())),
                                      question = text.toStdString(),
                                      &metrics = context.metrics](size_t, httplib::DataSink& sink) {
                                         const ServerMetrics::AiStream streaming(metrics);
                                         bool anyText = false;
                                         int status = 0;
                                         const auto outcome = backend.ask(
                                             prompt, question,
                                             [&](std::string_view piece) {
                                                 anyText = true;
                                                 // A false return from sink.write, when the client
                                                 // has gone, makes onText return false, so ask ends
                                                 // as Abandoned.
                                                 return sink.write(piece.data(), piece.size());
                                             },
                                             &status);
                                         // Returning false ends the response without calling done,
                                         // because the client is already gone.
                                         if (outcome == AiBackend::Outcome::Abandoned)
                                             return false;
                                         const std::string closing = closingText(outcome, status, anyText);
                                         if (!closing.empty())
                                             sink.write(closing.data(), closing.size());
                                         // done() closes the chunked stream after any closing
                                         // text.
                                         sink.done();
                                         return true;
                                     });
}

} // namespace

// The handler holds context by reference, so it must outlive the server.
void addAiRoutes(httplib::Server& server, ServerContext& context)
{
    server.Post(api::path::aiGenerate,
                [&context](const httplib::Request& req, httplib::Response& res) { generate(context, req, res); });
}
