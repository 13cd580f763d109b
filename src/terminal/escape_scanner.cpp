/*
 * Sorts terminal output into kinds of runs with a small state machine (ground, escape, CSI,
 * string, string escape). Its state lasts between calls, so nextRun can be called on consecutive
 * chunks. A run is either printable bytes in ground state, CSI parameter bytes to drop, or a
 * stretch of controls that ends early when step reports a special run. step follows the sequence
 * byte by byte, and finishCsi judges each completed CSI. finishCsi also keeps the DECLRMM state,
 * which decides whether CSI s is a cursor save.
 */
#include "terminal/escape_scanner.h"

#include <QByteArrayView>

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

// Whether a private-mode parameter list ("?6;69") names mode 69.
bool namesMarginMode(QByteArrayView parameters)
{
    // Each field between semicolons is compared in turn. "6;69" checks "6" and then "69", while a
    // field such as "690" does not match.
    while (!parameters.isEmpty()) {
        const qsizetype end = parameters.indexOf(';');
        if (parameters.first(end < 0 ? parameters.size() : end) == "69")
            return true;
        parameters = end < 0 ? QByteArrayView() : parameters.sliced(end + 1);
    }
    return false;
}

} // namespace

size_t EscapeScanner::nextRun(const char* data, size_t size, Run& run)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    size_t i = 0;
    // Text is only possible in ground state. Inside an unfinished sequence, printable bytes are
    // parameters, so they go through step.
    run = m_state == State::Ground && size > 0 && printable(bytes[0]) ? Run::Text : Run::Controls;
    if (run == Run::Text) {
        while (i < size && printable(bytes[i]))
            ++i;
        return i;
    }
    // Dropping is checked first: once a CSI has passed its last kept parameter, the parameter
    // bytes that follow are cut out as one Dropped run.
    if (drops(bytes[0])) {
        run = Run::Dropped;
        // Dropped bytes never reach step, so the separator count stays put. The flag set here
        // keeps drops() true for the digits that follow.
        for (; i < size && drops(bytes[i]); ++i)
            m_extraParameters = true;
        return i;
    }
    // A controls run ends at a special run, or just before a byte that would start a text or
    // dropped run, so the caller sees each kind separately.
    while (i < size) {
        run = step(bytes[i++]);
        if (run != Run::Controls)
            break;
        if (i < size && ((m_state == State::Ground && printable(bytes[i])) || drops(bytes[i])))
            break;
    }
    return i;
}

bool EscapeScanner::drops(unsigned char byte) const
{
    // Only digits, ':' and ';' inside a CSI can be dropped. Intermediates and the final byte
    // always reach the parser.
    if (m_state != State::Csi || byte < '0' || byte > ';')
        return false;
    // With 15 separators counted, the 16th separator and every parameter byte after it are
    // dropped. In "CSI 1;2;…;16;17 m", that is everything from the ";" before 17 up to the "m".
    return m_extraParameters || ((byte == ';' || byte == ':') && m_separators == MaxSeparators);
}

// Margin mode and the last OSC text survive a reset; only the sequence in progress is forgotten.
void EscapeScanner::reset()
{
    m_state = State::Ground;
    m_length = 0;
    m_overflow = false;
}

void EscapeScanner::collect(unsigned char byte)
{
    // Bytes past the 24-byte buffer are not stored. The overflow flag then makes finishCsi ignore
    // the sequence instead of judging a cut-off one.
    if (m_length < m_sequence.size())
        m_sequence[m_length++] = char(byte);
    else
        m_overflow = true;
}

EscapeScanner::Run EscapeScanner::step(unsigned char byte)
{
    switch (m_state) {
    case State::Ground:
        if (byte == Esc) {
            m_state = State::Escape;
            m_length = 0;
            m_overflow = false;
        }
        break;
    case State::Escape:
        if (byte == '[') {
            m_state = State::Csi;
            m_length = 0;
            m_overflow = false;
            m_separators = 0;
            m_extraParameters = false;
        } else if (byte == ']' || byte == 'P' || byte == 'X' || byte == '^' || byte == '_') {
            m_state = State::String;
            m_inOsc = byte == ']';
            m_osc.clear();
        } else if (byte == Can || byte == Sub) {
            m_state = State::Ground;
        } else if (byte >= 0x30 && byte < 0x7f) {
            m_state = State::Ground; // the final byte of a plain escape
            if (byte == 'c' && m_length == 0)
                m_leftRightMargins = false; // a full reset
        } else if (byte >= 0x20 && byte < 0x30) {
            collect(byte); // an intermediate
        }
        // controls, DEL, bytes from 0x80 up and ESC itself keep the sequence open, as in libvterm
        break;
    case State::Csi:
        // An ESC inside a CSI abandons it and starts a new escape sequence.
        if (byte == Esc) {
            m_state = State::Escape;
            m_length = 0;
            m_overflow = false;
        } else if (byte >= 0x40 && byte <= 0x7e) {
            m_state = State::Ground;
            return finishCsi(byte);
        } else if (byte == Can || byte == Sub) {
            m_state = State::Ground;
        } else if (byte >= 0x20) {
            if (byte == ';' || byte == ':')
                ++m_separators;
            collect(byte);
        }
        break;
    case State::String:
        if (byte == Esc) {
            m_state = State::StringEscape;
        } else if (byte == Bel || byte == Can || byte == Sub) {
            m_state = State::Ground;
            if (byte == Bel && m_inOsc)
                return Run::OscEnd;
        } else if (m_inOsc && m_osc.size() < MaxOscText) {
            m_osc.append(char(byte));
        }
        break;
    case State::StringEscape:
        if (byte == '\\') {
            m_state = State::Ground;
            if (m_inOsc)
                return Run::OscEnd;
        } else {
            m_state = State::Escape;
            m_length = 0;
            m_overflow = false;
            return step(byte);
        }
        break;
    }
    return Run::Controls;
}

EscapeScanner::Run EscapeScanner::finishCsi(unsigned char final)
{
    // A sequence too long for the buffer is passed on as plain controls.
    if (m_overflow)
        return Run::Controls;
    const QByteArrayView sequence(m_sequence.data(), m_length);
    // Only a CSI s without parameters is a save, and only while DECLRMM is off. CSI u restores in
    // either case.
    if (sequence.isEmpty() && final == 's' && !m_leftRightMargins)
        return Run::SaveCursor;
    if (sequence.isEmpty() && final == 'u')
        return Run::RestoreCursor;
    // CSI ? 69 h turns margin mode on and CSI ? 69 l turns it off; 69 listed among other modes, as
    // in "?6;69h", counts too.
    if ((final == 'h' || final == 'l') && sequence.startsWith('?') && namesMarginMode(sequence.sliced(1)))
        m_leftRightMargins = final == 'h';
    else if (final == 'p' && sequence == "!")
        m_leftRightMargins = false; // a soft reset
    return Run::Controls;
}
