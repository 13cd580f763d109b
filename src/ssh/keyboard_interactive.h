#pragma once

#include <QList>
#include <QMetaType>
#include <QString>

// One round of keyboard-interactive questions from the server (a password, a one-time code, ...). Its texts come
// from the server: show them through serverText(), never as markup.
struct KbdIntRound
{
    struct Prompt
    {
        QString text;
        bool echo = false; // false: the answer is a secret and is typed hidden
    };

    QString host; // the server that asks, as "host" or "host:port"
    QString name;
    QString instruction;
    QList<Prompt> prompts;
};
Q_DECLARE_METATYPE(KbdIntRound)

// The most rounds one login may take; a server asking more is stopped, it would otherwise keep the user answering.
inline constexpr int maxKbdIntRounds = 100;

// A round that asks for nothing but the password, which a saved password may answer without asking the user.
bool isPasswordRound(const KbdIntRound& round);

// Text from the server as it may be shown: control characters (escape sequences included) turned into visible
// symbols, so the text can neither steer a terminal nor pass for something it is not. Line ends and tabs stay.
QString serverText(const QString& text);
