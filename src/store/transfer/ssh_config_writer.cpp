/*
 * Turns a list of imported hosts into OpenSSH client config text, one Host block per host in list
 * order. The set of aliases used so far is shared across the loop, so aliases stay unique without
 * regard to case. A value holding whitespace is quoted so that OpenSSH reads it as one argument.
 */
#include "store/transfer/ssh_config_writer.h"

#include <QRegularExpression>
#include <QSet>

namespace {
// A value OpenSSH reads back as one argument.
QString argument(const QString& value)
{
    // Any whitespace character (space, tab, newline) makes the value quoted; any other value is
    // written as it is.
    return value.contains(QRegularExpression(QStringLiteral("\\s"))) ? QLatin1Char('"') + value + QLatin1Char('"')
                                                                     : value;
}
} // namespace

QString SshConfigWriter::write(const QList<ImportedHost>& hosts)
{
    static const QRegularExpression notInAlias(QStringLiteral("[\\s*?!#\"]+"));
    QString text;
    QSet<QString> aliases;
    for (const ImportedHost& host : hosts) {
        // Each run of blanks, wildcards, negation signs, comment signs or quotes becomes one "-",
        // so "web *prod" gives "web-prod".
        QString base = QString(host.name.isEmpty() ? host.host : host.name).replace(notInAlias, QStringLiteral("-"));
        if (base.isEmpty())
            base = host.host;
        QString alias = base;
        // Suffixes count up from 2, and the check is case-insensitive. "Web" after "web" becomes
        // "Web-2", and a third one becomes "Web-3".
        for (int n = 2; aliases.contains(alias.toLower()); ++n)
            alias = base + QStringLiteral("-%1").arg(n);
        aliases.insert(alias.toLower());
        // Newlines in a remark become spaces, so the whole remark stays on its one comment line.
        if (!host.remark.isEmpty())
            text += QStringLiteral("# ") + QString(host.remark).replace(QLatin1Char('\n'), QLatin1Char(' ')) +
                    QLatin1Char('\n');
        text += QStringLiteral("Host ") + alias + QLatin1Char('\n');
        text += QStringLiteral("    HostName ") + argument(host.host) + QLatin1Char('\n');
        text += QStringLiteral("    Port %1\n").arg(host.port);
        if (!host.user.isEmpty())
            text += QStringLiteral("    User ") + argument(host.user) + QLatin1Char('\n');
        text += QLatin1Char('\n');
    }
    return text;
}
