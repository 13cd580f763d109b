#include "terminal/escape_scanner.h"

namespace {

constexpr unsigned char Bel = 0x07;
constexpr unsigned char Can = 0x18;
constexpr unsigned char Sub = 0x1a;
constexpr unsigned char Esc = 0x1b;

bool printable(unsigned char byte)
{
    // Bytes from 0x80 up are UTF-8 text: the parser runs in UTF-8 mode, where 8-bit C1 controls do not exist.
    return byte >= 0x20 && byte != 0x7f;
}

} // namespace

size_t EscapeScanner::nextRun(const char* data, size_t size, bool& text)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    size_t i = 0;
    text = m_state == State::Ground && size > 0 && printable(bytes[0]);
    if (text) {
        while (i < size && printable(bytes[i]))
            ++i;
        return i;
    }
    while (i < size) {
        step(bytes[i++]);
        if (m_state == State::Ground && i < size && printable(bytes[i]))
            break;
    }
    return i;
}

void EscapeScanner::step(unsigned char byte)
{
    switch (m_state) {
    case State::Ground:
        if (byte == Esc)
            m_state = State::Escape;
        return;
    case State::Escape:
        if (byte == '[')
            m_state = State::Csi;
        else if (byte == ']' || byte == 'P' || byte == 'X' || byte == '^' || byte == '_')
            m_state = State::String;
        else if (byte == Can || byte == Sub)
            m_state = State::Ground;
        else if (byte >= 0x30 && byte < 0x7f)
            m_state = State::Ground; // the final byte of a plain escape
        // intermediates, controls, DEL, bytes from 0x80 up and ESC itself keep the sequence open, as in libvterm
        return;
    case State::Csi:
        if (byte == Esc)
            m_state = State::Escape;
        else if ((byte >= 0x40 && byte <= 0x7e) || byte == Can || byte == Sub)
            m_state = State::Ground;
        return;
    case State::String:
        if (byte == Esc)
            m_state = State::StringEscape;
        else if (byte == Bel || byte == Can || byte == Sub)
            m_state = State::Ground;
        return;
    case State::StringEscape:
        if (byte == '\\') {
            m_state = State::Ground;
        } else {
            m_state = State::Escape;
            step(byte);
        }
        return;
    }
}
