#include "session/monitor/command_batch.h"
#include "session/monitor/monitor_commands.h"

#include <QProcess>
#include <QTest>

namespace {

QByteArray runShell(const QString& script)
{
    QProcess shell;
    shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script});
    if (!shell.waitForFinished(10000))
        return "(timed out)";
    return shell.readAllStandardOutput();
}

} // namespace

class TestCommandBatch : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each command gets exactly the output it gives on a channel of its own, whatever its last line, its quotes
    // or its exit status; standard error stays out.
    void outputsAsIfRunAlone()
    {
        const QStringList commands{
            QStringLiteral("printf 'no line end'"),
            QStringLiteral("printf 'two\\n\\n'"),
            QStringLiteral("true"),
            QStringLiteral("echo \"a \\\"quoted\\\" word\" | awk '{print $2}'; false"),
            QStringLiteral("echo to-stderr >&2"),
            QString::fromLatin1(MonitorCommands::cpuTotal)
                .replace(QLatin1String("top -bn1"), QLatin1String("echo 'Cpu(s): 1.0 us,100.0 id,'")),
            QStringLiteral("printf 'last'")};
        const CommandBatch batch(commands);
        const QList<QByteArray> outputs = batch.split(runShell(batch.script()));
        QCOMPARE(outputs.size(), commands.size());
        for (qsizetype i = 0; i < commands.size(); ++i)
            QCOMPARE(outputs.at(i), runShell(commands.at(i)));
        QCOMPARE(outputs.at(5), QByteArray("0%\n"));
    }

    void outputCutShort()
    {
        const CommandBatch batch({QStringLiteral("echo one"), QStringLiteral("echo two")});
        const QByteArray whole = runShell(batch.script());
        // The second command's marker is missing: only the first output counts.
        const QList<QByteArray> outputs = batch.split(whole.left(whole.size() - 2));
        QCOMPARE(outputs, QList<QByteArray>{"one\n"});
        QVERIFY(batch.split(QByteArray()).isEmpty());
    }

    // A command that prints something marker-like cannot end its section: every batch has a marker of its own.
    void markerIsNotGuessable()
    {
        const CommandBatch first({QStringLiteral("echo one")});
        const CommandBatch second({QStringLiteral("echo one")});
        QVERIFY(first.script() != second.script());
        const CommandBatch batch({QStringLiteral("echo; echo ostrel-end-0; echo after"), QStringLiteral("echo x")});
        QCOMPARE(batch.split(runShell(batch.script())), (QList<QByteArray>{"\nostrel-end-0\nafter\n", "x\n"}));
    }
};

QTEST_GUILESS_MAIN(TestCommandBatch)
#include "test_command_batch.moc"
