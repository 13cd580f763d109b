// Port forwarding speed against the private loopback sshd, printed as key=value lines, with OpenSSH's own `ssh -L`
// measured in the same run on the same fixture as the reference:
//   forward_mb_s                      bytes from a source on the server's side through our -L, read on this side
//   forward_ratio_vs_ssh              ours ÷ `ssh -N -L` with the same source and reader (above 1: we are faster)
//   forward_ratio_vs_ssh_rtt20        the same through a relay that delays each direction by 10 ms
//   shell_max_latency_ms_during_forward
//                                     the slowest answer of an `echo` in the same session's shell during the transfer
//   rss_growth_mb_forward             how far this process's resident memory grew during the transfer
// OSTREL_BENCH_FORWARD_MB sets the size (default 1024) for a quick run. Each figure is the best of two runs; the
// machine may be shared, so figures are noisy. Needs root (the sshd).
#include "bench_sessions.h"
#include "bench_start.h"
#include "delay_proxy.h"
#include "openssh_key.h"

#include "session/my_term.h"
#include "ssh/sftp_client.h"
#include "terminal/terminal_emulator.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <optional>

namespace {

constexpr int Rounds = 2;
constexpr int WaitMs = 600000;
constexpr int DelayMs = 10;

// Sends its first argument's count of bytes to every connection, then hangs up.
const char* sourceScript = R"(
import socket, sys, threading
size = int(sys.argv[1])
listener = socket.create_server(('127.0.0.1', 0))
print(listener.getsockname()[1], flush=True)
block = bytes(1 << 20)
def serve(connection):
    left = size
    with connection:
        while left > 0:
            left -= connection.send(memoryview(block)[:min(left, len(block))])
while True:
    threading.Thread(target=serve, args=(listener.accept()[0],), daemon=True).start()
)";

// Reads a connection to its end and prints the byte count.
const char* readerScript = R"(
import socket, sys
connection = socket.create_connection(('127.0.0.1', int(sys.argv[1])))
total = 0
while True:
    piece = connection.recv(1 << 20)
    if not piece:
        break
    total += len(piece)
print(total)
)";

quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Starts the reader on port; the process ends once every byte has come through.
std::unique_ptr<QProcess> startReader(quint16 port)
{
    auto reader = std::make_unique<QProcess>();
    reader->start(QStringLiteral("python3"),
                  {QStringLiteral("-c"), QString::fromUtf8(readerScript), QString::number(port)});
    return reader;
}

// The time the reader took to receive size bytes through port, none when it did not.
std::optional<double> timedRead(quint16 port, qint64 size)
{
    QElapsedTimer clock;
    clock.start();
    const auto reader = startReader(port);
    if (!runUntil([&] { return reader->state() == QProcess::NotRunning; }, WaitMs) ||
        reader->readAllStandardOutput().trimmed().toLongLong() != size) {
        complain(QStringLiteral("the reader did not get every byte: ") +
                 QString::fromLocal8Bit(reader->readAllStandardError()));
        return std::nullopt;
    }
    return double(clock.nsecsElapsed()) / 1e9;
}

double best(const std::function<std::optional<double>()>& run)
{
    double fastest = 1e9;
    for (int round = 0; round < Rounds; ++round)
        fastest = std::min(fastest, run().value_or(1e9));
    return fastest;
}

// Starts our -L from a free port to the source on session's connection; the port, or 0 when it does not listen.
quint16 startForward(MyTerm& session, quint16 sourcePort)
{
    PortForwardRule rule;
    rule.listenPort = freePort();
    rule.target = QStringLiteral("127.0.0.1");
    rule.targetPort = sourcePort;
    bool listening = false;
    const QMetaObject::Connection heard = QObject::connect(
        session.sshClient(), &SshConnection::forwardStatus, &session, [&listening](const PortForwardStatus& status) {
            listening = listening || status.state == PortForwardStatus::State::Listening;
        });
    session.sshClient()->startForward(1, rule);
    runUntil([&] { return listening; }, 20000);
    QObject::disconnect(heard);
    return listening ? quint16(rule.listenPort) : 0;
}

// OpenSSH's client forwarding a free port to the source through sshPort, running until stopped.
std::unique_ptr<QProcess> startOpenSshForward(quint16 sshPort, quint16 sourcePort, const QString& key, quint16* port)
{
    *port = freePort();
    auto ssh = std::make_unique<QProcess>();
    ssh->start(QStringLiteral("ssh"), QStringList{QStringLiteral("-N"), QStringLiteral("-L"),
                                                  QStringLiteral("%1:127.0.0.1:%2").arg(*port).arg(sourcePort),
                                                  QStringLiteral("-p"), QString::number(sshPort)} +
                                          opensshOptions(key) +
                                          QStringList{SshdFixture::user() + QStringLiteral("@127.0.0.1")});
    runUntil(
        [&] {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, *port);
            return probe.waitForConnected(100);
        },
        20000);
    return ssh;
}

} // namespace

int main(int argc, char** argv)
{
    BenchApplication app(argc, argv);
    showWarningsOnly();
    const qint64 size = qEnvironmentVariableIntValue("OSTREL_BENCH_FORWARD_MB") > 0
                            ? qint64(qEnvironmentVariableIntValue("OSTREL_BENCH_FORWARD_MB")) * 1024 * 1024
                            : 1024LL * 1024 * 1024;
    BenchSessions sessions;
    if (const QString why = sessions.start(); !why.isEmpty()) {
        complain(why);
        return 1;
    }
    const quint16 sshPort = sessions.server().sshd().port();
    QTemporaryDir local;
    const QString key = local.filePath(QStringLiteral("id_ed25519"));
    if (const QString why = writeUnencryptedClientKey(sessions.server().sshd(), key); !why.isEmpty()) {
        complain(why);
        return 1;
    }
    QProcess source;
    source.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"), QString::fromUtf8(sourceScript), QString::number(size)});
    if (!runUntil([&] { return source.canReadLine(); }, 20000)) {
        complain(QStringLiteral("the source did not start"));
        return 1;
    }
    const quint16 sourcePort = quint16(source.readLine().trimmed().toUInt());

    DelayProxy proxy(sshPort, DelayMs);
    const std::unique_ptr<MyTerm> direct = sessions.open(QStringLiteral("direct"), sshPort);
    const std::unique_ptr<MyTerm> delayed = sessions.open(QStringLiteral("delayed"), proxy.port());
    const auto ready = [](MyTerm& term) {
        return runUntil([&] { return term.sshFtp() && showsPrompt(term.terminal()); }, 30000);
    };
    if (!ready(*direct) || !ready(*delayed)) {
        complain(QStringLiteral("no session"));
        return 1;
    }

    const double megabytes = double(size) / 1e6;
    for (const auto& [session, port, suffix] : {std::tuple{direct.get(), sshPort, QString()},
                                                std::tuple{delayed.get(), proxy.port(), QStringLiteral("_rtt20")}}) {
        const quint16 ours = startForward(*session, sourcePort);
        quint16 theirs = 0;
        const std::unique_ptr<QProcess> ssh = startOpenSshForward(port, sourcePort, key, &theirs);
        if (ours == 0) {
            complain(QStringLiteral("our forward did not start"));
            return 1;
        }
        const double theirSeconds = best([&] { return timedRead(theirs, size); });
        const double ourSeconds = best([&] { return timedRead(ours, size); });
        ssh->kill();
        ssh->waitForFinished();
        if (suffix.isEmpty())
            std::printf("forward_mb_s=%.1f\n", megabytes / ourSeconds);
        std::printf("forward_ratio_vs_ssh%s=%.2f\n", qPrintable(suffix), theirSeconds / ourSeconds);
        std::fflush(stdout);
    }

    // One more transfer through the direct session: memory, and the shell's answers meanwhile.
    const double rssBefore = residentMegabytes();
    double rssPeak = rssBefore;
    double worstEchoMs = 0;
    const auto reader = startReader(startForward(*direct, sourcePort));
    for (int probe = 0; reader->state() != QProcess::NotRunning; ++probe) {
        const QString marker = QStringLiteral("probe-%1-2").arg(probe);
        QElapsedTimer clock;
        clock.start();
        typeText(direct->terminal(), QStringLiteral("echo probe-%1-$((1+1))").arg(probe));
        direct->terminal().sendKey(VTERM_KEY_ENTER);
        if (!runUntil([&] { return direct->terminal().bufferText().contains(marker); }, 10000))
            worstEchoMs = 10000;
        if (reader->state() != QProcess::NotRunning)
            worstEchoMs = std::max(worstEchoMs, double(clock.nsecsElapsed()) / 1e6);
        rssPeak = std::max(rssPeak, residentMegabytes());
        runFor(20);
    }
    std::printf("shell_max_latency_ms_during_forward=%.1f\n", worstEchoMs);
    std::printf("rss_growth_mb_forward=%.1f\n", rssPeak - rssBefore);
    source.kill();
    source.waitForFinished();
    return 0;
}
