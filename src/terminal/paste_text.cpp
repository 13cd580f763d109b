#include "terminal/paste_text.h"

namespace {

bool isControl(char16_t c)
{
    // C0, DEL and C1: the C1 range holds the 8-bit forms of ESC sequences (U+009B is CSI).
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

} // namespace

QString pasteSafeText(const QString& text)
{
    QString safe;
    safe.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (!isControl(u) || u == u'\t' || u == u'\r' || u == u'\n')
            safe.append(c);
    }
    return safe;
}

int pastedLineBreaks(const QString& text)
{
    int breaks = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\r' || (c == u'\n' && (i == 0 || text.at(i - 1) != u'\r')))
            ++breaks;
    }
    return breaks;
}
