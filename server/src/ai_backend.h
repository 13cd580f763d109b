#pragma once

#include <functional>
#include <string>
#include <string_view>

// One streamed request to an OpenAI-compatible chat-completions server ("BASE/chat/completions" with
// "stream": true), handing over the answer text as it arrives.
class AiBackend
{
public:
    struct Settings
    {
        std::string baseUrl;
        std::string model;
        std::string apiKey;
        int timeoutSeconds = 120;
    };

    enum class Outcome {
        Finished,    // the answer is complete
        Unreachable, // no connection, or it broke before any text
        Refused,     // the backend answered with an error status or an error event
        Broken,      // the stream ended early or sent something that is not a stream
        Abandoned,   // onText returned false: the client went away
    };

    explicit AiBackend(Settings settings);

    // Sends the system prompt and the user's text; onText gets each piece of the answer and returns false
    // to stop the request.
    Outcome ask(const std::string& systemPrompt, const std::string& text,
                const std::function<bool(std::string_view)>& onText, int* status = nullptr) const;

private:
    Settings m_settings;
};
