#pragma once

#include <QtCore/qnamespace.h>

#include <vterm_keycodes.h>

class QKeyEvent;
class TerminalEmulator;

// Sends a key press to the remote as xterm encodes it: special keys through the emulator (so application cursor
// mode and modifiers apply), Ctrl+letter as a control character, Alt+key with a leading ESC, text as typed.
// Returns false for presses that carry nothing to send (a lone modifier, media keys).
bool sendKeyPress(TerminalEmulator& emulator, const QKeyEvent& event);

// What the terminal itself does with a key press instead of sending it.
enum class LocalKey { None, Copy, Paste, Find, ZoomIn, ZoomOut, ZoomReset };
// Ctrl+Shift+C copies the selection; Ctrl+Shift+V and Shift+Insert paste; Ctrl+Shift+F opens the find bar; Ctrl+plus
// (or Ctrl+=), Ctrl+minus and Ctrl+0 make the text larger, smaller and its usual size again.
LocalKey localKey(const QKeyEvent& event);

// Keys the window may claim for its own shortcuts (the tab keys) before the remote sees them: any Ctrl+Shift
// combination, Ctrl+Tab and Alt+1..9. A key that no shortcut claims still reaches the remote.
bool mayBeWindowShortcut(const QKeyEvent& event);

// Shift, Alt and Ctrl as libvterm names them.
VTermModifier vtermModifiers(Qt::KeyboardModifiers modifiers);
