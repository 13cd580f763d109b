/*
 * Builds the dialog for one keyboard-interactive round and hands the answers, or their absence,
 * straight to the connection's callback.
 */
#include "ui/iterm/keyboard_interactive_dialog.h"

#include "i18n/i18n.h"
#include "ui/widgets/dialogs.h"

void askKeyboardInteractive(QWidget* parent, const KbdIntRound& round, SshConnection::KbdIntAnswer answer)
{
    QString message = i18n(QStringLiteral("%1 要求验证身份")).arg(round.host);
    QStringList fromServer;
    for (const QString& text : {round.name, round.instruction}) {
        if (!text.trimmed().isEmpty())
            fromServer.append(serverText(text.trimmed()));
    }
    if (!fromServer.isEmpty())
        message += QStringLiteral("\n\n") + i18n(QStringLiteral("服务器的消息：")) + QStringLiteral("\n") +
                   fromServer.join(QLatin1Char('\n'));
    QList<TextField> fields;
    for (const KbdIntRound::Prompt& prompt : round.prompts)
        fields.append({serverText(prompt.text.trimmed()), QString(), !prompt.echo});
    askTexts(parent, i18n(QStringLiteral("服务器验证")), message, fields, std::move(answer));
}
