#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

class TerminalEmulator;

// A link in the terminal's text: where it runs, as line numbers (TerminalEmulator::lineNumber) and columns, the end
// column exclusive, and its address.
struct TerminalLink
{
    qint64 line = 0;
    int column = 0;
    qint64 endLine = 0;
    int endColumn = 0;
    QString url;
    bool operator==(const TerminalLink&) const = default;
};

// The link at a cell of a line (TerminalEmulator::readLine numbering): an OSC 8 hyperlink the cell carries, else a
// web address in the text, looked for in the whole line that holds it (soft-wrapped rows joined, wide characters
// taking their two cells).
std::optional<TerminalLink> linkAt(const TerminalEmulator& emulator, int line, int column);
