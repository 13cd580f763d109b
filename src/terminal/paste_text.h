#pragma once

#include <QString>

// Text on its way into a terminal as a paste or a saved command. Control characters other than tab, CR and LF
// are dropped: nothing inside it may end a bracketed paste (ESC [201~) and so run what follows without Enter, or
// send a key the user never saw.
QString pasteSafeText(const QString& text);

// The line breaks in the text (CR LF counts once): in a shell that does not hold a paste for editing, each runs
// the line before it at once.
int pastedLineBreaks(const QString& text);

// The config map's switch for asking before a paste that would run lines at once; asking is on unless it is false.
inline const QString confirmMultiLinePasteKey = QStringLiteral("confirmMultiLinePaste");
