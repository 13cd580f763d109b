/*
 * Counts code points by stepping two UTF-16 units over each complete surrogate pair and one
 * otherwise, then keeps the units passed.
 */
#include "ui/widgets/truncate_string.h"

QString truncateString(const QString& text, int maxCharacters)
{
    qsizetype end = 0;
    for (int count = 0; count < maxCharacters && end < text.size(); ++count) {
        const bool pair = text.at(end).isHighSurrogate() && end + 1 < text.size() && text.at(end + 1).isLowSurrogate();
        end += pair ? 2 : 1;
    }
    return text.left(end);
}
