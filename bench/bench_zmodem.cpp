// ZModem transfers over the private loopback sshd, printed as key=value lines:
//   sz_mb_s            a 100 MB random file from `sz` on the server into the session (MB = 10^6 bytes)
//   rz_mb_s            the same file from the session to `rz` on the server
//   lrzsz_sz_mb_s      the reference: `ssh -tt host sz FILE` wired to a local `rz`, over the same server
//   lrzsz_rz_mb_s      the reference the other way: a local `sz` wired to `ssh -tt host rz`
//   sz_ratio_vs_lrzsz  sz_mb_s / lrzsz_sz_mb_s (goal >= 1)
//   rz_ratio_vs_lrzsz  rz_mb_s / lrzsz_rz_mb_s (goal >= 1)
//   rss_growth_mb      the largest growth of this process's resident memory during the session's transfers
// Every run's file is compared with the original by SHA-256. Needs root (the private sshd).
#include "bench_sessions.h"
#include "bench_start.h"
#include "file_bytes.h"
#include "openssh_client.h"

#include "session/my_term.h"
#include "terminal/zmodem/zmodem_multiplexer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <optional>

namespace {

constexpr qsizetype FileSize = 100 * 1000 * 1000;
constexpr int ConnectWaitMs = 20000;
constexpr int TransferWaitMs = 600000;

QString quoted(const QString& word)
{
    QString text = word;
    return QLatin1Char('\'') + text.replace(QLatin1String("'"), QLatin1String("'\\''")) + QLatin1Char('\'');
}

// A folder the server's user may read and write.
QString sharedFolder(const QTemporaryDir& dir, const QString& name)
{
    const QString path = dir.filePath(name);
    QDir().mkpath(path);
    QFile::setPermissions(path, QFileDevice::Permissions(0x7777));
    return path;
}

// One lrzsz-to-lrzsz run through the OpenSSH client: local is the local program's command line, remote the
// server's; they talk through a pipe and a FIFO. Blocking is fine here: no session is open.
std::optional<double> referenceSeconds(const OpenSshClient& ssh, quint16 port, const QString& folder,
                                       const QString& local, const QString& remote)
{
    QStringList sshWords{QStringLiteral("ssh")};
    sshWords += ssh.arguments(port, {remote});
    QStringList quotedWords;
    for (const QString& word : sshWords)
        quotedWords << quoted(word);
    const QString script = QStringLiteral("cd %1 && rm -f fifo && mkfifo fifo && %2 < fifo | %3 > fifo; rm -f fifo")
                               .arg(quoted(folder), local, quotedWords.join(QLatin1Char(' ')));
    QProcess shell;
    shell.setStandardInputFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    shell.start(QStringLiteral("bash"), {QStringLiteral("-c"), script});
    if (!shell.waitForFinished(TransferWaitMs) || shell.exitStatus() != QProcess::NormalExit) {
        complain(QStringLiteral("the lrzsz reference failed: ") + QString::fromLocal8Bit(shell.readAllStandardError()));
        return std::nullopt;
    }
    return double(clock.nsecsElapsed()) / 1e9;
}

// The largest resident size seen while it runs.
class RssWatch
{
public:
    RssWatch()
    {
        m_timer.callOnTimeout([this] { m_peak = qMax(m_peak, residentMegabytes()); });
        m_timer.start(50);
    }
    double peak() const { return qMax(m_peak, residentMegabytes()); }

private:
    QTimer m_timer;
    double m_peak = 0;
};

// Types command in the session and times it from Enter to the end of the ZModem exchange it starts.
std::optional<double> sessionSeconds(MyTerm& term, const QString& command)
{
    typeText(term.terminal(), command);
    runFor(300);
    bool ended = false;
    const QMetaObject::Connection watch =
        QObject::connect(term.multiplexer(), &ZmodemMultiplexer::exchangeEnded, [&ended] { ended = true; });
    QElapsedTimer clock;
    clock.start();
    term.terminal().sendKey(VTERM_KEY_ENTER);
    const bool done = runUntil([&ended] { return ended; }, TransferWaitMs);
    QObject::disconnect(watch);
    if (!done) {
        complain(QStringLiteral("the transfer did not end: ") + command);
        return std::nullopt;
    }
    return double(clock.nsecsElapsed()) / 1e9;
}

int run()
{
    BenchSessions sessions;
    if (const QString why = sessions.start(); !why.isEmpty()) {
        complain(why);
        return 1;
    }
    const BenchServer& server = sessions.server();
    QTemporaryDir dir;
    QFile::setPermissions(dir.path(), QFileDevice::Permissions(0x7755));
    OpenSshClient ssh;
    if (const QString why = ssh.prepare(server.sshd(), dir.path()); !why.isEmpty()) {
        complain(why);
        return 1;
    }
    const QString source = sharedFolder(dir, QStringLiteral("source"));
    const QString file = QDir(source).filePath(QStringLiteral("big.bin"));
    {
        QByteArray content(FileSize, Qt::Uninitialized);
        QRandomGenerator(5).fillRange(reinterpret_cast<quint32*>(content.data()), FileSize / 4);
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(content) != FileSize) {
            complain(QStringLiteral("the test file could not be written"));
            return 1;
        }
        out.setPermissions(QFileDevice::Permissions(0x6444));
    }
    const QByteArray expected = fileSha256(file);
    const quint16 port = server.sshd().port();
    const double megabytes = double(FileSize) / 1e6;
    auto arrived = [&expected](const QString& path) {
        if (fileSha256(path) == expected)
            return true;
        complain(QStringLiteral("the file that arrived differs: ") + path);
        return false;
    };

    const QString refDown = sharedFolder(dir, QStringLiteral("ref-down"));
    const std::optional<double> refSz =
        referenceSeconds(ssh, port, refDown, QStringLiteral("rz -q -y"), QStringLiteral("sz -q ") + quoted(file));
    const QString refUp = sharedFolder(dir, QStringLiteral("ref-up"));
    const std::optional<double> refRz = referenceSeconds(ssh, port, source, QStringLiteral("sz -q big.bin"),
                                                         QStringLiteral("cd %1 && rz -q -y").arg(quoted(refUp)));
    if (!refSz || !refRz || !arrived(QDir(refDown).filePath(QStringLiteral("big.bin"))) ||
        !arrived(QDir(refUp).filePath(QStringLiteral("big.bin"))))
        return 1;

    const std::unique_ptr<MyTerm> session = sessions.open(QStringLiteral("zmodem"));
    MyTerm& term = *session;
    const QString down = sharedFolder(dir, QStringLiteral("down"));
    const QString up = sharedFolder(dir, QStringLiteral("up"));
    term.transfers()->setZmodemPickers([&down](ZmodemTransfers::PathAnswer answer) { answer(down); },
                                       [&file](ZmodemTransfers::PathAnswer answer) { answer(file); }, {});
    if (!runUntil([&term] { return term.multiplexer() && showsPrompt(term.terminal()); }, ConnectWaitMs)) {
        complain(QStringLiteral("the session did not connect"));
        return 1;
    }
    term.stopMonitor();
    runFor(500);
    const double baseline = residentMegabytes();
    RssWatch rss;
    const std::optional<double> ourSz = sessionSeconds(term, QStringLiteral("sz -q ") + quoted(file));
    const std::optional<double> ourRz = sessionSeconds(term, QStringLiteral("cd %1 && rz -q -y").arg(quoted(up)));
    runFor(500);
    if (!ourSz || !ourRz || !arrived(QDir(down).filePath(QStringLiteral("big.bin"))) ||
        !runUntil([&] { return fileSha256(QDir(up).filePath(QStringLiteral("big.bin"))) == expected; }, 10000))
        return 1;

    std::printf("sz_mb_s=%.1f\n", megabytes / *ourSz);
    std::printf("rz_mb_s=%.1f\n", megabytes / *ourRz);
    std::printf("lrzsz_sz_mb_s=%.1f\n", megabytes / *refSz);
    std::printf("lrzsz_rz_mb_s=%.1f\n", megabytes / *refRz);
    std::printf("sz_ratio_vs_lrzsz=%.2f\n", *refSz / *ourSz);
    std::printf("rz_ratio_vs_lrzsz=%.2f\n", *refRz / *ourRz);
    std::printf("rss_growth_mb=%.1f\n", rss.peak() - baseline);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return run();
}
