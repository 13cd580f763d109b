#pragma once

#include <QtGlobal>

#include <cstddef>

// Splits terminal output into runs of printable text and runs of controls / escape sequences, following the
// same sequence boundaries as the parser. libvterm 0.1.4 does not record soft wraps; knowing which bytes are
// plain text lets the emulator tell a wrap (the cursor moved down inside a text run) from a line feed or a
// cursor movement. The state carries over between calls, so sequences may be split across chunks.
class EscapeScanner
{
public:
    // Length of the run at the front of [data, data + size); `text` says which kind it is.
    size_t nextRun(const char* data, size_t size, bool& text);
    void reset() { m_state = State::Ground; }

private:
    enum class State : quint8 { Ground, Escape, Csi, String, StringEscape };

    void step(unsigned char byte);

    State m_state = State::Ground;
};
