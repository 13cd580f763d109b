#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>

#include <array>
#include <cstddef>

// Splits terminal output into runs of printable text and runs of controls / escape sequences, following the
// same sequence boundaries as the parser. libvterm 0.1.4 does not record soft wraps; knowing which bytes are
// plain text lets the emulator tell a wrap (the cursor moved down inside a text run) from a line feed or a
// cursor movement. It also picks out the SCO cursor save and restore (CSI s, CSI u), which libvterm ignores,
// so the emulator can run them as ESC 7 / ESC 8, and the parameters past the 16th of a CSI sequence, which
// libvterm 0.1.4 stores past the end of its parameter array. The state carries over between calls, so sequences
// may be split across chunks.
class EscapeScanner
{
public:
    enum class Run : quint8 {
        Text,
        Controls,
        // Controls ending with the final byte of a CSI s / CSI u meant as a cursor save / restore.
        SaveCursor,
        RestoreCursor,
        // Parameter bytes that must not reach libvterm: the emulator leaves them out.
        Dropped,
        // Controls ending with the end of an OSC string, whose text oscText() then holds.
        OscEnd,
    };

    // Length of the run at the front of [data, data + size); `run` says which kind it is.
    size_t nextRun(const char* data, size_t size, Run& run);
    void reset();
    // The text of the OSC string that the last OscEnd run ended ("8;;https://..."), however many chunks it came in;
    // cut at MaxOscText bytes.
    QByteArrayView oscText() const { return m_osc; }

    static constexpr qsizetype MaxOscText = 4096;

private:
    enum class State : quint8 { Ground, Escape, Csi, String, StringEscape };

    // libvterm 0.1.4 keeps 16 parameters; one more separator writes past them.
    static constexpr int MaxSeparators = 15;

    bool drops(unsigned char byte) const;
    Run step(unsigned char byte);
    Run finishCsi(unsigned char final);
    void collect(unsigned char byte);

    State m_state = State::Ground;
    // Parameter and intermediate bytes of the current escape or CSI sequence; longer ones are not needed.
    std::array<char, 24> m_sequence{};
    quint8 m_length = 0;
    bool m_overflow = false;
    quint8 m_separators = 0;        // ';' and ':' in the current CSI sequence
    bool m_extraParameters = false; // past the last parameter libvterm keeps
    // DECLRMM (?69): while on, CSI s sets the left and right margins instead of saving the cursor.
    bool m_leftRightMargins = false;
    bool m_inOsc = false; // the string being read is an OSC string
    QByteArray m_osc;
};
