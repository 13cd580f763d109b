/*
 * Splits a streamed chat completion into lines as bytes arrive and pulls each answer piece out for
 * the handler. feed buffers the bytes and hands each complete line to line, which reads the data
 * fields, records errors and stops at [DONE].
 */
#include "sse_parser.h"

#include <nlohmann/json.hpp>

namespace {

// Limit on the bytes of an unfinished line kept between calls.
constexpr size_t kMaxLine = 4 * 1024 * 1024;

} // namespace

SseParser::SseParser(TextHandler onText) : m_onText(std::move(onText)) {}

bool SseParser::feed(std::string_view bytes)
{
    m_pending.append(bytes);
    size_t start = 0;
    for (size_t end; (end = m_pending.find('\n', start)) != std::string::npos; start = end + 1) {
        std::string_view text(m_pending.data() + start, end - start);
        if (!text.empty() && text.back() == '\r')
            text.remove_suffix(1);
        line(text);
    }
    // Only the unfinished tail stays buffered, so the limit applies to the bytes after the last
    // newline, not to all bytes fed.
    m_pending.erase(0, start);
    return m_pending.size() <= kMaxLine;
}

void SseParser::line(std::string_view text)
{
    if (m_done || !text.starts_with("data:"))
        return;
    text.remove_prefix(5);
    if (text.starts_with(' '))
        text.remove_prefix(1);
    if (text == "[DONE]") {
        m_done = true;
        return;
    }
    // Parsing without exceptions yields a discarded value on bad JSON, which is not an object and
    // so is skipped.
    const nlohmann::json event = nlohmann::json::parse(text, nullptr, false);
    if (!event.is_object())
        return;
    if (const auto error = event.find("error"); error != event.end()) {
        const auto message = error->is_object() ? error->find("message") : error->end();
        m_error = message != error->end() && message->is_string() ? message->get<std::string>() : "unknown error";
        return;
    }
    const auto choices = event.find("choices");
    if (choices == event.end() || !choices->is_array() || choices->empty() || !(*choices)[0].is_object())
        return;
    const auto& choice = (*choices)[0];
    const auto delta = choice.find("delta");
    if (delta == choice.end() || !delta->is_object())
        return;
    const auto content = delta->find("content");
    if (content != delta->end() && content->is_string() && !content->get_ref<const std::string&>().empty())
        m_onText(content->get_ref<const std::string&>());
}
