#pragma once

// Reading a session's screen and typing into it as a user would, for the tests that drive a MyTerm.

#include "session/my_term.h"

inline QString screen(MyTerm& term)
{
    return term.terminal().bufferText();
}

// Connected, and the shell's prompt is on the screen.
inline bool showsPrompt(MyTerm& term)
{
    return term.connected() && screen(term).contains(QLatin1Char('$'));
}

// Typed key by key: a paste would be held by bash's bracketed-paste mode instead of run.
inline void typeLine(MyTerm& term, const QString& line)
{
    for (const QChar c : line)
        term.terminal().sendChar(c.unicode());
    term.terminal().sendKey(VTERM_KEY_ENTER);
}
