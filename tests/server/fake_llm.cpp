/*
 * Serves a scripted chat-completions stream over loopback on a background thread, so tests can
 * drive ostrel-server's AI path without a real service. The constructor binds a free port before
 * it starts the listen thread, so port() and baseUrl() are valid as soon as the object exists. The
 * handler records each request under m_mutex and picks its reply from the current mode. The gate
 * and receiver-gone flags, also under m_mutex, let the test thread and a streaming handler wait on
 * each other through m_changed. setMode resets both flags, so it must come before the request it
 * shapes.
 */
#include "fake_llm.h"

namespace {

std::string event(const std::string& piece)
{
    const nlohmann::json chunk = {{"id", "chatcmpl-1"},
                                  {"object", "chat.completion.chunk"},
                                  {"choices", {{{"index", 0}, {"delta", {{"content", piece}}}}}}};
    return "data: " + chunk.dump() + "\n\n";
}

bool send(httplib::DataSink& sink, const std::string& text)
{
    return sink.write(text.data(), text.size());
}

} // namespace

FakeLlm::FakeLlm()
{
    // Eight worker threads let the server handle several connections at once, so a stream held
    // open by the gate does not stop the next request from being served.
    m_server.new_task_queue = [] { return new httplib::ThreadPool(8); };
    m_server.Post("/v1/chat/completions",
                  [this](const httplib::Request& req, httplib::Response& res) { answer(req, res); });
    m_port = m_server.bind_to_any_port("127.0.0.1");
    m_thread = std::thread([this] { m_server.listen_after_bind(); });
}

FakeLlm::~FakeLlm()
{
    // Opening the gate first releases any handler parked in the Gated wait, so stop() and join()
    // do not sit out its 60-second limit.
    openGate();
    m_server.stop();
    m_thread.join();
}

void FakeLlm::setMode(Mode mode)
{
    std::lock_guard lock(m_mutex);
    m_mode = mode;
    m_gateOpen = false;
    m_receiverGone = false;
}

void FakeLlm::openGate()
{
    std::lock_guard lock(m_mutex);
    m_gateOpen = true;
    m_changed.notify_all();
}

nlohmann::json FakeLlm::lastRequest()
{
    std::lock_guard lock(m_mutex);
    return m_lastRequest;
}

std::string FakeLlm::lastAuthorization()
{
    std::lock_guard lock(m_mutex);
    return m_lastAuthorization;
}

bool FakeLlm::waitUntilReceiverGone(std::chrono::seconds limit)
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, limit, [this] { return m_receiverGone; });
}

void FakeLlm::answer(const httplib::Request& req, httplib::Response& res)
{
    Mode mode;
    {
        std::lock_guard lock(m_mutex);
        // A non-JSON body is stored as a discarded value instead of throwing inside the handler.
        m_lastRequest = nlohmann::json::parse(req.body, nullptr, false);
        m_lastAuthorization = req.get_header_value("Authorization");
        // The mode is copied under the lock, so the streaming lambda keeps its own request's mode
        // even if a test changes the mode meanwhile.
        mode = m_mode;
    }
    if (mode == Mode::Error500) {
        res.status = 500;
        res.set_content("{\"error\":{\"message\":\"overloaded\"}}", "application/json");
        return;
    }
    // The provider runs on the worker thread after the headers go out, writes its whole script in
    // one call and then marks the sink done.
    res.set_chunked_content_provider("text/event-stream", [this, mode](size_t, httplib::DataSink& sink) {
        if (mode == Mode::ErrorEvent) {
            send(sink, "data: {\"error\":{\"message\":\"quota exceeded\"}}\n\n");
        } else if (mode == Mode::Gated) {
            send(sink, ": keep-alive comment\n\n" + event("Hello"));
            std::unique_lock lock(m_mutex);
            // Releases the lock while it waits until openGate() or 60 seconds pass; the second
            // piece is sent either way.
            m_changed.wait_for(lock, std::chrono::seconds(60), [this] { return m_gateOpen; });
            lock.unlock();
            send(sink, event(" world") + "data: [DONE]\n\n");
        } else {
            for (int i = 0; i < 3000; ++i) {
                // A failed write means the receiver closed the connection; that is noted for
                // waitUntilReceiverGone, and returning false ends the response. At 20 ms per
                // piece, 3000 pieces last about a minute.
                if (!send(sink, event("piece " + std::to_string(i) + "\n"))) {
                    std::lock_guard lock(m_mutex);
                    m_receiverGone = true;
                    m_changed.notify_all();
                    return false;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            send(sink, "data: [DONE]\n\n");
        }
        sink.done();
        return true;
    });
}
