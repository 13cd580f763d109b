/*
 * Translates Qt key events for the terminal. sendKeyPress tries special keys first: Enter,
 * Backspace, Escape and Tab go through sendPlainKey, and the rest carry all their modifiers. Next
 * come Ctrl control codes, skipped when the press looks like AltGr, and last printable text, with
 * ESC added for Alt. localKey and mayBeWindowShortcut classify presses by Shift, Ctrl, Alt and
 * Meta only, compared exactly, so extra modifiers such as the keypad's never change the answer.
 */
#include "ui/terminal/terminal_keys.h"

#include "terminal/terminal_emulator.h"

#include <QKeyEvent>

#include <algorithm>
#include <optional>

namespace {

std::optional<VTermKey> specialKey(int key)
{
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return VTERM_KEY_ENTER;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return VTERM_KEY_TAB;
    case Qt::Key_Backspace:
        return VTERM_KEY_BACKSPACE;
    case Qt::Key_Escape:
        return VTERM_KEY_ESCAPE;
    case Qt::Key_Up:
        return VTERM_KEY_UP;
    case Qt::Key_Down:
        return VTERM_KEY_DOWN;
    case Qt::Key_Left:
        return VTERM_KEY_LEFT;
    case Qt::Key_Right:
        return VTERM_KEY_RIGHT;
    case Qt::Key_Insert:
        return VTERM_KEY_INS;
    case Qt::Key_Delete:
        return VTERM_KEY_DEL;
    case Qt::Key_Home:
        return VTERM_KEY_HOME;
    case Qt::Key_End:
        return VTERM_KEY_END;
    case Qt::Key_PageUp:
        return VTERM_KEY_PAGEUP;
    case Qt::Key_PageDown:
        return VTERM_KEY_PAGEDOWN;
    default:
        // F1..F12 map to function keys 1..12, so F5 becomes VTERM_KEY_FUNCTION(5); any other key
        // is not special.
        if (key >= Qt::Key_F1 && key <= Qt::Key_F12)
            return VTermKey(VTERM_KEY_FUNCTION(key - Qt::Key_F1 + 1));
        return std::nullopt;
    }
}

// The byte Ctrl gives a key on a VT keyboard (Ctrl+2 is NUL, Ctrl+3..7 are ESC..US, Ctrl+8 is DEL).
std::optional<char32_t> controlCode(int key)
{
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return char32_t(key - Qt::Key_A + 1);
    switch (key) {
    case Qt::Key_At:
    case Qt::Key_Space:
    case Qt::Key_2:
        return 0x00;
    case Qt::Key_BracketLeft:
    case Qt::Key_3:
        return 0x1b;
    case Qt::Key_Backslash:
    case Qt::Key_4:
        return 0x1c;
    case Qt::Key_BracketRight:
    case Qt::Key_5:
        return 0x1d;
    case Qt::Key_AsciiCircum:
    case Qt::Key_6:
        return 0x1e;
    case Qt::Key_Underscore:
    case Qt::Key_Slash:
    case Qt::Key_7:
        return 0x1f;
    case Qt::Key_Question:
    case Qt::Key_8:
        return 0x7f;
    default:
        return std::nullopt;
    }
}

bool isPrintable(const QString& text)
{
    // Empty text counts as unprintable, so a lone modifier press falls through to returning false.
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c.isPrint(); });
}

// Enter, Backspace, Escape and Tab keep xterm's plain bytes under Shift and Ctrl (libvterm would send CSI u
// sequences that shells print as garbage); only Alt adds its ESC, and Shift+Tab is back-tab.
void sendPlainKey(TerminalEmulator& emulator, VTermKey key, int qtKey, Qt::KeyboardModifiers modifiers)
{
    // Only Alt is kept. Shift and Ctrl are dropped except in the two cases below.
    const VTermModifier alt = modifiers & Qt::AltModifier ? VTERM_MOD_ALT : VTERM_MOD_NONE;
    if (key == VTERM_KEY_TAB && (qtKey == Qt::Key_Backtab || modifiers & Qt::ShiftModifier))
        emulator.sendKey(key, VTermModifier(alt | VTERM_MOD_SHIFT));
    else if (key == VTERM_KEY_BACKSPACE && modifiers & Qt::ControlModifier)
        emulator.sendChar(0x08, alt);
    else
        emulator.sendKey(key, alt);
}

} // namespace

VTermModifier vtermModifiers(Qt::KeyboardModifiers modifiers)
{
    // The flags are collected in an int because or-ing the enum values gives an int; the cast
    // happens once at the end.
    int result = VTERM_MOD_NONE;
    if (modifiers & Qt::ShiftModifier)
        result |= VTERM_MOD_SHIFT;
    if (modifiers & Qt::AltModifier)
        result |= VTERM_MOD_ALT;
    if (modifiers & Qt::ControlModifier)
        result |= VTERM_MOD_CTRL;
    return VTermModifier(result);
}

bool sendKeyPress(TerminalEmulator& emulator, const QKeyEvent& event)
{
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    if (const std::optional<VTermKey> key = specialKey(event.key())) {
        if (*key == VTERM_KEY_ENTER || *key == VTERM_KEY_BACKSPACE || *key == VTERM_KEY_ESCAPE || *key == VTERM_KEY_TAB)
            sendPlainKey(emulator, *key, event.key(), modifiers);
        else
            emulator.sendKey(*key, vtermModifiers(modifiers));
        // A special key is always reported as handled, whatever its modifiers.
        return true;
    }
    const bool ctrl = modifiers & Qt::ControlModifier;
    const bool alt = modifiers & Qt::AltModifier;
    const QString text = event.text();
    // Ctrl+Alt with printable text is AltGr on Windows keyboards: the text is what the user typed.
    const bool altGr = ctrl && alt && isPrintable(text);
    if (ctrl && !altGr) {
        // Ctrl with a key that has no control code, such as Ctrl+1, falls through to the text
        // check below.
        if (const std::optional<char32_t> code = controlCode(event.key())) {
            emulator.sendChar(*code, alt ? VTERM_MOD_ALT : VTERM_MOD_NONE);
            return true;
        }
    }
    if (!isPrintable(text))
        return false;
    // Under AltGr, Alt adds no ESC because it is part of typing the character.
    const VTermModifier escape = alt && !altGr ? VTERM_MOD_ALT : VTERM_MOD_NONE;
    // toUcs4 joins surrogate pairs, so a character outside the BMP is sent as one code point.
    for (const char32_t c : text.toUcs4())
        emulator.sendChar(c, escape);
    return true;
}

namespace {

Qt::KeyboardModifiers keyModifiers(const QKeyEvent& event)
{
    // Masks off the keypad and group-switch modifiers, so the keypad's plus matches the main one.
    return event.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
}

} // namespace

LocalKey localKey(const QKeyEvent& event)
{
    const Qt::KeyboardModifiers modifiers = keyModifiers(event);
    // Exact equality, so Ctrl+Alt+Shift+C is not Copy and goes on to the remote.
    if (modifiers == (Qt::ControlModifier | Qt::ShiftModifier)) {
        if (event.key() == Qt::Key_C)
            return LocalKey::Copy;
        if (event.key() == Qt::Key_V)
            return LocalKey::Paste;
        if (event.key() == Qt::Key_F)
            return LocalKey::Find;
    }
    if (modifiers == Qt::ShiftModifier && event.key() == Qt::Key_Insert)
        return LocalKey::Paste;
    // Plus is shifted on most keyboards; the keypad's keys come with the keypad modifier, left out above.
    if (modifiers == Qt::ControlModifier || modifiers == (Qt::ControlModifier | Qt::ShiftModifier)) {
        if (event.key() == Qt::Key_Plus || event.key() == Qt::Key_Equal)
            return LocalKey::ZoomIn;
        if (event.key() == Qt::Key_Minus)
            return LocalKey::ZoomOut;
        if (event.key() == Qt::Key_0)
            return LocalKey::ZoomReset;
    }
    return LocalKey::None;
}

bool mayBeWindowShortcut(const QKeyEvent& event)
{
    const Qt::KeyboardModifiers modifiers = keyModifiers(event);
    // Every Ctrl+Shift press qualifies, including the ones localKey turns into Copy, Paste and
    // Find.
    if (modifiers == (Qt::ControlModifier | Qt::ShiftModifier))
        return true;
    if (modifiers == Qt::ControlModifier && event.key() == Qt::Key_Tab)
        return true;
    // Only Alt+1 to Alt+9 qualify; Alt+0 and Alt with other modifiers do not.
    return modifiers == Qt::AltModifier && event.key() >= Qt::Key_1 && event.key() <= Qt::Key_9;
}
