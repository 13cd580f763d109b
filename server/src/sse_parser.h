#pragma once

#include <functional>
#include <string>
#include <string_view>

// Reads the server-sent events of an OpenAI-compatible streamed chat completion as they arrive in pieces:
// "data: {json}" lines whose choices[0].delta.content is the next piece of the answer, and "data: [DONE]"
// at the end. Comments, other fields and data that is not such JSON are skipped.
class SseParser
{
public:
    // Called with each non-empty piece of answer text.
    using TextHandler = std::function<void(std::string_view)>;

    explicit SseParser(TextHandler onText);

    // Feeds the next bytes; false once a line grows past the limit (a broken stream).
    bool feed(std::string_view bytes);
    bool done() const { return m_done; }
    // The message of an {"error": ...} event, when the backend sent one.
    const std::string& error() const { return m_error; }

private:
    void line(std::string_view text);

    TextHandler m_onText;
    std::string m_pending;
    bool m_done = false;
    std::string m_error;
};
