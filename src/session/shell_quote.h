#pragma once

#include <QString>

// Quotes text as one single-quoted POSIX shell word: nothing inside it is expanded or run, whatever it holds.
// An embedded ' is written as '\'' (close the quotes, an escaped quote, open them again).
QString shellQuote(const QString& text);
