// How fast a dead link is noticed and what the keepalive costs, printed as key=value lines:
//   dead_link_detect_s        from freezing the server's session processes (SIGSTOP: the kernel still acknowledges
//                             every packet, the server says nothing more) until the connection reports its end
//   idle_probe_bytes_per_min  TCP payload bytes both ways per minute of one connection with its shell open and
//                             nothing happening: the probes and their answers (a tab's monitor, when it runs, keeps
//                             the link busy and no probe is needed)
//   keepalive_interval_s, keepalive_count  the settings measured: the hosts' defaults unless given as
//                             --interval SECONDS --count N (short ones make a quick check)
// Against the tests' private loopback sshd; needs root. The idle minute is measured before the freeze.
#include "bench_start.h"
#include "sshd_fixture.h"
#include "wait_for.h"

#include "model/ssh_account.h"
#include "ssh/ssh_connection.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <optional>

namespace {

constexpr int ConnectWaitMs = 30000;
constexpr int IdleMs = 60000;

// Payload bytes sent plus received on the established loopback connections to port, as the kernel counts them.
std::optional<qint64> wireBytes(quint16 port)
{
    QProcess ss;
    ss.start(QStringLiteral("ss"), {QStringLiteral("-tinH"), QStringLiteral("state"), QStringLiteral("established"),
                                    QStringLiteral("( dport = :%1 )").arg(port)});
    if (!ss.waitForFinished(5000) || ss.exitCode() != 0)
        return std::nullopt;
    static const QRegularExpression counter(QStringLiteral(R"(\bbytes_(?:acked|received):(\d+))"));
    qint64 total = 0;
    bool found = false;
    for (const QRegularExpressionMatch& match : counter.globalMatch(QString::fromUtf8(ss.readAllStandardOutput()))) {
        total += match.captured(1).toLongLong();
        found = true;
    }
    return found ? std::optional(total) : std::nullopt;
}

int argument(const QStringList& arguments, const QString& name, int fallback)
{
    const qsizetype at = arguments.indexOf(name);
    return at >= 0 && at + 1 < arguments.size() ? arguments.at(at + 1).toInt() : fallback;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    showWarningsOnly();
    const QStringList arguments = app.arguments();
    const int interval = argument(arguments, QStringLiteral("--interval"), SSHAccount::defaultKeepAliveInterval);
    const int count = argument(arguments, QStringLiteral("--count"), SSHAccount::defaultKeepAliveCount);
    const int idleMs = argument(arguments, QStringLiteral("--idle-ms"), IdleMs);

    if (const QString why = SshdFixture::unavailable(); !why.isEmpty()) {
        complain(why);
        return 1;
    }
    SshdFixture sshd;
    if (const QString why = sshd.start(); !why.isEmpty()) {
        complain(why);
        return 1;
    }

    SshConnection connection;
    connection.setKeepAlive(std::chrono::seconds(interval), count);
    bool connected = false;
    bool shellOpen = false;
    std::optional<QString> ended;
    QObject::connect(&connection, &SshConnection::connected, [&] { connected = true; });
    QObject::connect(&connection, &SshConnection::connectFailed,
                     [&](SshConnection::ErrorKind, const QString& error) { ended = error; });
    QObject::connect(&connection, &SshConnection::closed, [&](bool, const QString& error) { ended = error; });
    connection.connectToHost(QStringLiteral("127.0.0.1"), sshd.port(), SshdFixture::user(),
                             SshAuth::password([] { return SshdFixture::password(); }));
    if (!waitFor([&] { return connected || ended; }, ConnectWaitMs) || !connected) {
        complain(QStringLiteral("no connection: ") + ended.value_or(QStringLiteral("timed out")));
        return 1;
    }
    connection.openShell(80, 24, &app, [&](const QString&) { shellOpen = true; });
    if (!waitFor([&] { return shellOpen; }, ConnectWaitMs)) {
        complain(QStringLiteral("no shell"));
        return 1;
    }

    // Let the shell's start-up output settle before counting.
    waitFor([] { return false; }, 2000);
    const std::optional<qint64> before = wireBytes(sshd.port());
    waitFor([] { return false; }, idleMs);
    const std::optional<qint64> after = wireBytes(sshd.port());
    if (!before || !after || ended) {
        complain(QStringLiteral("the idle connection could not be measured"));
        return 1;
    }

    QElapsedTimer clock;
    clock.start();
    sshd.freezeSessions();
    const int boundMs = interval * (count + 1) * 1000;
    if (!waitFor([&] { return ended.has_value(); }, 2 * boundMs + ConnectWaitMs)) {
        complain(QStringLiteral("the dead link was never noticed"));
        return 1;
    }
    const double detectS = double(clock.elapsed()) / 1000;

    std::printf("dead_link_detect_s=%.1f\n", detectS);
    std::printf("idle_probe_bytes_per_min=%lld\n", static_cast<long long>((*after - *before) * 60000 / idleMs));
    std::printf("keepalive_interval_s=%d\nkeepalive_count=%d\n", interval, count);
    return 0;
}
