#pragma once

#include "ui/terminal/terminal_fonts.h"

#include "terminal/terminal_emulator.h"

#include <QJsonObject>
#include <QString>

// The config map's keys of the terminal's other settings; an absent key means the default below.
inline const QString terminalFontFamilyKey = QStringLiteral("terminalFontFamily");
inline const QString terminalScrollbackKey = QStringLiteral("terminalScrollback");
inline const QString terminalCursorShapeKey = QStringLiteral("terminalCursorShape"); // "underline" or "bar"
inline const QString terminalCursorBlinkKey = QStringLiteral("terminalCursorBlink");
inline const QString terminalCopyOnSelectKey = QStringLiteral("terminalCopyOnSelect");
inline const QString terminalRightClickPastesKey = QStringLiteral("terminalRightClickPastes");

// What the user chose for every terminal, read from the config map once per change (never while painting).
struct TerminalSettings
{
    static constexpr int MinScrollback = 100;
    static constexpr int MaxScrollback = 100'000;

    int fontSize = TerminalFonts::PixelSize;
    QString fontFamily; // empty: the usual list of monospace fonts
    int scrollback = TerminalEmulator::ScrollbackCapacity;
    TerminalEmulator::CursorShape cursorShape = TerminalEmulator::CursorShape::Block;
    bool cursorBlink = false;
    bool copyOnSelect = false;
    bool rightClickPastes = false;

    // Values out of range are brought into it, unknown ones fall back to the default.
    static TerminalSettings fromConfigs(const QJsonObject& configs);

    static QString shapeName(TerminalEmulator::CursorShape shape);
    static TerminalEmulator::CursorShape shapeNamed(const QString& name);
};
