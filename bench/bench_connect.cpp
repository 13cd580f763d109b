// How long a connect takes, directly and through jump hosts, printed as key=value lines. Each figure is the median
// of --runs connects (default 10) from the start until the shell's first byte arrives, the same key at every hop:
//   connect_ms_direct, connect_ms_jump1, connect_ms_jump2   ours: straight to the server, through one and two jump
//                                                           hosts (each hop checked and logged in on its own)
//   connect_ratio_vs_ssh_direct, connect_ratio_vs_ssh_jump2 ours ÷ OpenSSH's ssh (with -J for the jumps), measured
//                                                           the same way in the same run
// Against three of the tests' private loopback sshd instances; needs root.
#include "bench_start.h"
#include "openssh_key.h"
#include "sshd_fixture.h"
#include "temp_data_dir.h"
#include "wait_for.h"

#include "ssh/ssh_connection.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>

namespace {

constexpr int WaitMs = 30000;

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    const qsizetype middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Ours: from connectToHost to the shell's first byte, through the servers before the last as jump hosts.
std::optional<double> ourConnect(const QList<SshdFixture*>& servers, const QByteArray& key)
{
    SshConnection connection;
    QList<SshConnection::Jump> jumps;
    for (qsizetype i = 0; i + 1 < servers.size(); ++i)
        jumps.append({QStringLiteral("hop%1").arg(i + 1), QStringLiteral("127.0.0.1"), servers[i]->port(),
                      SshdFixture::user(), SshAuth::privateKey(key, {})});
    connection.setJumps(std::move(jumps));
    bool connected = false;
    bool output = false;
    std::optional<QString> failed;
    QObject::connect(&connection, &SshConnection::connected, [&] { connected = true; });
    QObject::connect(&connection, &SshConnection::connectFailed,
                     [&](SshConnection::ErrorKind, const QString& error) { failed = error; });
    QObject::connect(&connection, &SshConnection::shellOutput, [&](const QByteArray&) { output = true; });
    QElapsedTimer clock;
    clock.start();
    connection.connectToHost(QStringLiteral("127.0.0.1"), servers.last()->port(), SshdFixture::user(),
                             SshAuth::privateKey(key, {}));
    if (!waitFor([&] { return connected || failed; }, WaitMs) || !connected) {
        complain(QStringLiteral("no connection: ") + failed.value_or(QStringLiteral("timed out")));
        return std::nullopt;
    }
    QObject context;
    connection.openShell(80, 24, &context, [](const QString&) {});
    if (!waitFor([&] { return output; }, WaitMs)) {
        complain(QStringLiteral("no shell output"));
        return std::nullopt;
    }
    return double(clock.nsecsElapsed()) / 1e6;
}

// OpenSSH's: from starting ssh to its first byte of output, with -J through the servers before the last.
std::optional<double> opensshConnect(const QList<SshdFixture*>& servers, const QString& config)
{
    QStringList jumps;
    for (qsizetype i = 0; i + 1 < servers.size(); ++i)
        jumps << QStringLiteral("%1@127.0.0.1:%2").arg(SshdFixture::user()).arg(servers[i]->port());
    QStringList arguments{QStringLiteral("-F"), config, QStringLiteral("-tt"), QStringLiteral("-p"),
                          QString::number(servers.last()->port())};
    if (!jumps.isEmpty())
        arguments << QStringLiteral("-J") << jumps.join(QLatin1Char(','));
    arguments << SshdFixture::user() + QStringLiteral("@127.0.0.1");
    QProcess ssh;
    QElapsedTimer clock;
    clock.start();
    ssh.start(QStringLiteral("ssh"), arguments);
    const bool output = ssh.waitForReadyRead(WaitMs);
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    ssh.kill();
    ssh.waitForFinished(5000);
    if (!output) {
        complain(QStringLiteral("ssh gave no output: ") + QString::fromLocal8Bit(ssh.readAllStandardError()));
        return std::nullopt;
    }
    return ms;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    showWarningsOnly();
    const QStringList arguments = app.arguments();
    const qsizetype runsAt = arguments.indexOf(QStringLiteral("--runs"));
    const int runs = runsAt >= 0 && runsAt + 1 < arguments.size() ? arguments.at(runsAt + 1).toInt() : 10;

    if (const QString why = SshdFixture::unavailable(); !why.isEmpty()) {
        complain(why);
        return 1;
    }
    // Our known_hosts goes to a folder of the run's own, never the user's.
    const TempDataDir data;
    SshdFixture first, second, third;
    for (SshdFixture* sshd : {&first, &second, &third}) {
        if (const QString why = sshd->start(); !why.isEmpty()) {
            complain(why);
            return 1;
        }
    }
    // One key for every hop, as a user with one key has it.
    QFile publicKey(first.path(QStringLiteral("client_ed25519.pub")));
    if (!publicKey.open(QIODevice::ReadOnly)) {
        complain(QStringLiteral("the client's public key could not be read"));
        return 1;
    }
    const QByteArray publicLine = publicKey.readAll();
    for (SshdFixture* sshd : {&second, &third}) {
        if (const QString why = sshd->authorizeKey(publicLine); !why.isEmpty()) {
            complain(why);
            return 1;
        }
    }
    // ssh -J starts an ssh of its own per jump, which reads the same config file: the options go there.
    QTemporaryDir folder;
    const QString keyFile = folder.filePath(QStringLiteral("id_ed25519"));
    const QString config = folder.filePath(QStringLiteral("ssh_config"));
    if (const QString why = writeUnencryptedClientKey(first, keyFile); !why.isEmpty()) {
        complain(why);
        return 1;
    }
    QFile configFile(config);
    if (!configFile.open(QIODevice::WriteOnly) ||
        configFile.write(QStringLiteral("Host *\n  IdentityFile %1\n  IdentitiesOnly yes\n  StrictHostKeyChecking no\n"
                                        "  UserKnownHostsFile /dev/null\n  BatchMode yes\n  LogLevel ERROR\n")
                             .arg(keyFile)
                             .toUtf8()) < 0) {
        complain(QStringLiteral("the ssh config could not be written"));
        return 1;
    }
    configFile.close();
    // Both sides get the key as ssh reads it, without a passphrase to stretch on every connect.
    QFile keyText(keyFile);
    if (!keyText.open(QIODevice::ReadOnly)) {
        complain(QStringLiteral("the client key could not be read"));
        return 1;
    }
    const QByteArray key = keyText.readAll();

    const QList<QList<SshdFixture*>> routes{{&third}, {&first, &third}, {&first, &second, &third}};
    QList<double> ours[3];
    QList<double> theirs[3];
    for (int run = 0; run < runs; ++run) {
        for (int route = 0; route < 3; ++route) {
            const std::optional<double> mine = ourConnect(routes[route], key);
            const std::optional<double> reference = opensshConnect(routes[route], config);
            if (!mine || !reference)
                return 1;
            ours[route].append(*mine);
            theirs[route].append(*reference);
        }
    }
    std::printf("connect_ms_direct=%.1f\n", median(ours[0]));
    std::printf("connect_ms_jump1=%.1f\n", median(ours[1]));
    std::printf("connect_ms_jump2=%.1f\n", median(ours[2]));
    std::printf("connect_ratio_vs_ssh_direct=%.2f\n", median(ours[0]) / median(theirs[0]));
    std::printf("connect_ratio_vs_ssh_jump2=%.2f\n", median(ours[2]) / median(theirs[2]));
    return 0;
}
