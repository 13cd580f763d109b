#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// Several commands run one after another over a single command channel: opening a channel costs a round trip
// and a new shell on the server each time. Each command's standard output is followed by a line that holds a
// marker chosen at random per batch, so a command's output cannot end its section early by chance.
class CommandBatch
{
public:
    explicit CommandBatch(QStringList commands);

    const QStringList& commands() const { return m_commands; }
    // One script for the remote shell: every command on its own line, each followed by its end marker.
    QString script() const;
    // The output of each command, in order, up to the last command whose end marker arrived; a command whose
    // marker is missing (the output was cut short) and every later one have none.
    QList<QByteArray> split(const QByteArray& output) const;

private:
    QStringList m_commands;
    QByteArray m_marker;
};
