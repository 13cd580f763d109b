#include "session/monitor/command_batch.h"

#include <QRandomGenerator>

CommandBatch::CommandBatch(QStringList commands) : m_commands(std::move(commands))
{
    quint64 random[2];
    QRandomGenerator::system()->fillRange(random);
    m_marker = "ostrel-end-" + QByteArray::number(random[0], 16) + QByteArray::number(random[1], 16);
}

QString CommandBatch::script() const
{
    // The blank echo ends an output that lacks a final line end, so the marker always starts a line of its own;
    // split() takes that line end off again. Plain echo, so any login shell runs it.
    QString script;
    for (const QString& command : m_commands)
        script += command + QStringLiteral("\necho; echo ") + QString::fromLatin1(m_marker) + QLatin1Char('\n');
    return script;
}

QList<QByteArray> CommandBatch::split(const QByteArray& output) const
{
    const QByteArray end = '\n' + m_marker + '\n';
    QList<QByteArray> outputs;
    qsizetype from = 0;
    while (outputs.size() < m_commands.size()) {
        const qsizetype at = output.indexOf(end, from);
        if (at < 0)
            break;
        outputs.append(output.mid(from, at - from));
        from = at + end.size();
    }
    return outputs;
}
