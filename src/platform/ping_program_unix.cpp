#include "platform/ping_reply.h"
#include "platform/ping_unix.h"

#include <QProcess>
#include <QStandardPaths>
#include <cmath>

namespace {

// iputils ping: 0 a reply came, 1 none came, anything else an error it explains on stderr.
PingResult programResult(QProcess& process, int exitCode, QProcess::ExitStatus status)
{
    if (status != QProcess::NormalExit)
        return PingResult::failure(QStringLiteral("The ping program crashed"));
    if (exitCode == 1)
        return PingResult::noReply();
    if (exitCode == 0) {
        if (const std::optional<qint64> us = readPingProgramTime(process.readAllStandardOutput()))
            return PingResult::reply(*us);
        return PingResult::failure(QStringLiteral("The ping program reported no round-trip time"));
    }
    const QString error = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
    return PingResult::failure(
        error.isEmpty() ? QStringLiteral("The ping program ended with code ") + QString::number(exitCode) : error);
}

void startProgram(PingRequest& request, const QString& program, const QStringList& arguments)
{
    // Not a child of the request: deleting a running QProcess waits for it. When the request ends first, the
    // process is killed and removes itself once it has been reaped.
    auto* process = new QProcess;
    QObject::connect(&request, &QObject::destroyed, process, [process] {
        if (process->state() == QProcess::NotRunning) {
            process->deleteLater();
            return;
        }
        QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
        process->kill();
    });
    QObject::connect(process, &QProcess::finished, &request,
                     [&request, process](int exitCode, QProcess::ExitStatus status) {
                         request.finish(programResult(*process, exitCode, status));
                     });
    QObject::connect(process, &QProcess::errorOccurred, &request, [&request, process](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            request.finish(
                PingResult::failure(QStringLiteral("Cannot start the ping program: ") + process->errorString()));
    });
    // Its report is parsed: keep it in the untranslated C locale.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    process->setProcessEnvironment(environment);
    process->start(program, arguments);
}

} // namespace

std::optional<EchoStarter> pingProgramEchoStarter(std::chrono::milliseconds timeout)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("ping"));
    if (program.isEmpty())
        return std::nullopt;
    // The program waits in whole seconds; the request's own deadline is the exact one.
    const auto waitSeconds = QString::number(std::max<qint64>(1, std::lround(std::ceil(timeout.count() / 1000.0))));
    return [program, waitSeconds](PingRequest& request, const QHostAddress& target) {
        // The target is a resolved numeric address passed as its own argument, never through a shell, so no
        // host text can turn into an option or a command. -n: no reverse lookup of the replying address.
        startProgram(request, program,
                     {QStringLiteral("-4"), QStringLiteral("-n"), QStringLiteral("-c"), QStringLiteral("1"),
                      QStringLiteral("-W"), waitSeconds, QStringLiteral("-t"), QStringLiteral("255"),
                      target.toString()});
    };
}
