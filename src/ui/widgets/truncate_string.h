#pragma once

#include <QString>

// Cuts a text longer than maxCharacters to its first maxCharacters characters, without an ellipsis.
// Characters are Unicode code points, so a surrogate pair (emoji, rare CJK) is never split.
QString truncateString(const QString& text, int maxCharacters);
