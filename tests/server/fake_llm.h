#pragma once

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

// A local stand-in for an OpenAI-compatible chat-completions server: POST /v1/chat/completions answers with
// server-sent events ("data: {...}" lines, then "data: [DONE]"), as the mode set before the request says.
// It remembers the last request, so tests can check what ostrel-server sent.
class FakeLlm
{
public:
    enum class Mode {
        Gated,      // "Hello", then waits for openGate(), then " world" and [DONE]
        Error500,   // HTTP 500
        ErrorEvent, // an {"error": ...} event
        Endless,    // a piece every 20 ms for a long time; notes when the receiver went away
    };

    FakeLlm();
    ~FakeLlm();

    int port() const { return m_port; }
    std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/v1"; }
    void setMode(Mode mode);
    void openGate();
    nlohmann::json lastRequest();
    std::string lastAuthorization();
    // Waits until the Endless stream found its receiver gone; false when that did not happen in time.
    bool waitUntilReceiverGone(std::chrono::seconds limit);

private:
    void answer(const httplib::Request& req, httplib::Response& res);

    httplib::Server m_server;
    std::thread m_thread;
    int m_port = 0;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    Mode m_mode = Mode::Gated;
    bool m_gateOpen = false;
    bool m_receiverGone = false;
    nlohmann::json m_lastRequest;
    std::string m_lastAuthorization;
};
