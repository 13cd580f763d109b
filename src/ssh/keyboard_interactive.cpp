/*
 * Decides whether a keyboard-interactive round asks only for the password, and makes server text
 * showable by swapping control characters for visible symbols.
 */
#include "ssh/keyboard_interactive.h"

#include <QRegularExpression>

bool isPasswordRound(const KbdIntRound& round)
{
    static const QRegularExpression passwordPrompt(QStringLiteral("^\\s*password\\s*:\\s*$"),
                                                   QRegularExpression::CaseInsensitiveOption);
    // Exactly one hidden prompt reading "password:" alone, in any case or spacing; "New password:"
    // or an echoed prompt does not count.
    return round.prompts.size() == 1 && !round.prompts.first().echo &&
           passwordPrompt.match(round.prompts.first().text).hasMatch();
}

QString serverText(const QString& text)
{
    QString shown;
    shown.reserve(text.size());
    for (const QChar c : text) {
        const char16_t code = c.unicode();
        if (code == u'\n' || code == u'\t')
            shown.append(c);
        else if (code < 0x20)
            shown.append(QChar(char16_t(0x2400 + code))); // the Unicode symbol for that control character
        else if (code == 0x7f)
            shown.append(QChar(char16_t(0x2421)));
        else if (code >= 0x80 && code < 0xa0)
            shown.append(QChar(char16_t(0xfffd)));
        else
            shown.append(c);
    }
    return shown;
}
