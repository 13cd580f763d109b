#pragma once

#include <QByteArray>
#include <functional>

// The stage between a shell channel and its terminal: shell output in, text for the emulator out; keyboard
// bytes in, shell input out, dropped while a file transfer holds the channel. This one passes everything
// through; the ZModem multiplexer takes its place with the same shape.
class ShellStage
{
public:
    using Sink = std::function<void(const QByteArray& bytes)>;

    ShellStage(Sink toShell, Sink toTerminal);

    // Output of the shell. Bytes are handed on unchanged: the emulator decodes UTF-8 itself and replaces
    // malformed sequences.
    void fromShell(const QByteArray& bytes);
    // Keys, pasted text and the emulator's replies.
    void fromTerminal(const QByteArray& bytes);
    bool transferRunning() const { return m_transferRunning; }

private:
    Sink m_toShell;
    Sink m_toTerminal;
    bool m_transferRunning = false;
};
