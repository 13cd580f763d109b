#pragma once

#include <QtCore/qnamespace.h>

#include <vterm_keycodes.h>

class QKeyEvent;
class TerminalEmulator;

// Sends a key press to the remote as xterm encodes it: special keys through the emulator (so application cursor
// mode and modifiers apply), Ctrl+letter as a control character, Alt+key with a leading ESC, text as typed.
// Returns false for presses that carry nothing to send (a lone modifier, media keys).
bool sendKeyPress(TerminalEmulator& emulator, const QKeyEvent& event);

// Shift, Alt and Ctrl as libvterm names them.
VTermModifier vtermModifiers(Qt::KeyboardModifiers modifiers);
