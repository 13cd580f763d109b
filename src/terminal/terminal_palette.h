#pragma once

#include <QtGlobal>

#include <array>

// The terminal's colours (0xRRGGBB): the default foreground and the sixteen ANSI colours, normal then bright,
// each in the order black, red, green, yellow, blue, magenta, cyan, white.
inline constexpr quint32 TerminalDefaultForeground = 0xCCCCCC;
inline constexpr quint32 TerminalDefaultBackground = 0x000000;
inline constexpr std::array<quint32, 16> TerminalAnsiColours = {
    0x000000, 0xCD3131, 0x0DBC79, 0xE5E510, 0x2472C8, 0xBC3FBC, 0x11A8CD, 0xE5E5E5,
    0x666666, 0xF14C4C, 0x23D18B, 0xF5F543, 0x3B8EEA, 0xD670D6, 0x29B8DB, 0xFFFFFF,
};
