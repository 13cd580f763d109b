// File transfer speed against the private loopback sshd, printed as key=value lines, with OpenSSH's own tools
// measured in the same run on the same files as the reference:
//   download_mb_s, upload_mb_s        our SFTP download / upload of a 256 MB random file
//   download_ratio_vs_sftp, upload_ratio_vs_sftp
//                                     ours ÷ OpenSSH `sftp` get / put of the same file (above 1: we are faster)
//   …_rtt20                           the same through a relay that delays each direction by 10 ms
//   folder_s, folder_ratio_vs_tar_pipe
//                                     our streamed folder download of a 5,000-file tree ÷ `ssh … tar czf - | tar xzf -`
//   shell_max_latency_ms_during_download
//                                     the slowest answer of an `echo` in the same session's shell during a download
//   rss_growth_mb_1gb_download        how far this process's resident memory grew during a 1 GB download
// Each figure is the best of two runs. The machine may be shared: figures are noisy. Needs root (the sshd).
#include "bench_sessions.h"
#include "bench_start.h"
#include "delay_proxy.h"
#include "openssh_key.h"

#include "session/my_term.h"
#include "ssh/sftp_client.h"
#include "terminal/terminal_emulator.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <optional>

namespace {

constexpr int Rounds = 2;
constexpr int WaitMs = 600000;
constexpr qint64 FileBytes = 256LL * 1024 * 1024;
constexpr int DelayMs = 10;

double seconds(const QElapsedTimer& clock)
{
    return double(clock.nsecsElapsed()) / 1e9;
}

// Runs a program to its end; its time in seconds, none when it fails.
std::optional<double> timed(const QString& program, const QStringList& arguments, const QByteArray& input = {})
{
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    process.start(program, arguments);
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(WaitMs) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        complain(program + QStringLiteral(" failed: ") + QString::fromLocal8Bit(process.readAllStandardError()));
        return std::nullopt;
    }
    return seconds(clock);
}

class Session
{
public:
    Session(BenchSessions& sessions, quint16 port, const QString& name) : term(sessions.open(name, port)) {}
    bool connect()
    {
        return runUntil([this] { return term->sshFtp() && showsPrompt(term->terminal()); }, 30000);
    }
    std::optional<double> download(const QString& remote, const QString& local)
    {
        return transfer([&](auto done) { term->sshFtp()->download(remote, local, term.get(), {}, done); });
    }
    std::optional<double> upload(const QString& local, const QString& remote)
    {
        return transfer([&](auto done) { term->sshFtp()->upload(local, remote, term.get(), {}, done); });
    }
    void run(const QString& command)
    {
        bool done = false;
        term->sshClient()->runCommand(command, term.get(), [&](const SshConnection::CommandResult&) { done = true; });
        runUntil([&] { return done; }, WaitMs);
    }

    std::unique_ptr<MyTerm> term;

private:
    std::optional<double> transfer(const std::function<void(SftpClient::Done)>& start)
    {
        std::optional<QString> error;
        QElapsedTimer clock;
        clock.start();
        start([&](const SftpResult& result) { error = result.error; });
        if (!runUntil([&] { return error.has_value(); }, WaitMs) || !error->isEmpty()) {
            complain(QStringLiteral("transfer failed: ") + error.value_or(QStringLiteral("time-out")));
            return std::nullopt;
        }
        return seconds(clock);
    }
};

double best(const std::function<std::optional<double>()>& run)
{
    double fastest = 1e9;
    for (int round = 0; round < Rounds; ++round)
        fastest = std::min(fastest, run().value_or(1e9));
    return fastest;
}

} // namespace

int main(int argc, char** argv)
{
    BenchApplication app(argc, argv);
    BenchSessions sessions;
    if (const QString why = sessions.start(); !why.isEmpty()) {
        complain(why);
        return 1;
    }
    const BenchServer& server = sessions.server();
    QTemporaryDir local;
    const QString key = local.filePath(QStringLiteral("id_ed25519"));
    if (const QString why = writeUnencryptedClientKey(server.sshd(), key); !why.isEmpty()) {
        complain(why);
        return 1;
    }
    // Downloads land in a folder of ours.
    QFile dirs(local.filePath(QStringLiteral("user-dirs.dirs")));
    dirs.open(QIODevice::WriteOnly);
    dirs.write("XDG_DOWNLOAD_DIR=\"" + local.filePath(QStringLiteral("downloads")).toUtf8() + "\"\n");
    dirs.close();
    qputenv("XDG_CONFIG_HOME", local.path().toUtf8());

    DelayProxy proxy(server.sshd().port(), DelayMs);
    Session direct(sessions, server.sshd().port(), QStringLiteral("direct"));
    Session delayed(sessions, proxy.port(), QStringLiteral("delayed"));
    if (!direct.connect() || !delayed.connect()) {
        complain(QStringLiteral("no session"));
        return 1;
    }
    const QString home = QStringLiteral("/home/") + SshdFixture::user();
    direct.run(QStringLiteral("head -c %1 /dev/urandom > ~/bench.bin; rm -rf ~/tree; mkdir -p ~/tree; cd ~/tree && "
                              "for d in $(seq 1 50); do mkdir d$d; for f in $(seq 1 100); do "
                              "head -c $((f * 97)) /dev/urandom > d$d/f$f; done; done")
                   .arg(FileBytes));
    const QString source = local.filePath(QStringLiteral("upload.bin"));
    const QString target = local.filePath(QStringLiteral("download.bin"));
    QFile::copy(home + QStringLiteral("/bench.bin"), source);

    const double megabytes = double(FileBytes) / 1e6;
    for (const auto& [session, port, suffix] : {std::tuple{&direct, server.sshd().port(), QString()},
                                                std::tuple{&delayed, proxy.port(), QStringLiteral("_rtt20")}}) {
        const QStringList sftp = QStringList{QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("-"),
                                             QStringLiteral("-P"), QString::number(port)} +
                                 opensshOptions(key) + QStringList{SshdFixture::user() + QStringLiteral("@127.0.0.1")};
        const double theirsDown =
            best([&] { return timed(QStringLiteral("sftp"), sftp, "get bench.bin " + target.toUtf8() + "\n"); });
        const double oursDown = best([&] { return session->download(home + QStringLiteral("/bench.bin"), target); });
        const double theirsUp =
            best([&] { return timed(QStringLiteral("sftp"), sftp, "put " + source.toUtf8() + " up.bin\n"); });
        const double oursUp = best([&] { return session->upload(source, home + QStringLiteral("/up.bin")); });
        std::printf("download_mb_s%s=%.1f\n", qPrintable(suffix), megabytes / oursDown);
        std::printf("download_ratio_vs_sftp%s=%.2f\n", qPrintable(suffix), theirsDown / oursDown);
        std::printf("upload_mb_s%s=%.1f\n", qPrintable(suffix), megabytes / oursUp);
        std::printf("upload_ratio_vs_sftp%s=%.2f\n", qPrintable(suffix), theirsUp / oursUp);
        std::fflush(stdout);
    }

    // The folder: ours streams and unpacks; the reference is OpenSSH's ssh piped into tar.
    const QString downloads = MyTerm::getDownLoadPath();
    const QString pipe = QStringLiteral("ssh -p %1 %2 %3@127.0.0.1 \"tar czf - -C %4 -- tree\" | tar xzf - -C %5")
                             .arg(server.sshd().port())
                             .arg(opensshOptions(key).join(QLatin1Char(' ')), SshdFixture::user(), home,
                                  local.filePath(QStringLiteral("piped")));
    QDir().mkpath(local.filePath(QStringLiteral("piped")));
    const double theirsFolder = best([&] { return timed(QStringLiteral("sh"), {QStringLiteral("-c"), pipe}); });
    QStringList revealed;
    direct.term->transfers()->setReveal([&](const QString& path) { revealed << path; });
    const double oursFolder = best([&]() -> std::optional<double> {
        QDir(downloads + QStringLiteral("/tree")).removeRecursively();
        revealed.clear();
        QElapsedTimer clock;
        clock.start();
        direct.term->downFolder(home + QStringLiteral("/tree"));
        if (!runUntil([&] { return !revealed.isEmpty(); }, WaitMs))
            return std::nullopt;
        return seconds(clock);
    });
    std::printf("folder_s=%.2f\n", oursFolder);
    std::printf("folder_ratio_vs_tar_pipe=%.2f\n", oursFolder / theirsFolder);
    std::fflush(stdout);

    // A 1 GB download (a sparse file reads fast on the server): memory, and the shell's answers meanwhile.
    direct.run(QStringLiteral("truncate -s 1G ~/big.bin"));
    const double rssBefore = residentMegabytes();
    double rssPeak = rssBefore;
    double worstEchoMs = 0;
    std::optional<QString> error;
    direct.term->sshFtp()->download(home + QStringLiteral("/big.bin"), target, direct.term.get(), {},
                                    [&](const SftpResult& result) { error = result.error; });
    for (int probe = 0; !error; ++probe) {
        // The typed line shows the sum unworked; only the shell's answer holds its result.
        const QString marker = QStringLiteral("probe-%1-2").arg(probe);
        QElapsedTimer clock;
        clock.start();
        typeText(direct.term->terminal(), QStringLiteral("echo probe-%1-$((1+1))").arg(probe));
        direct.term->terminal().sendKey(VTERM_KEY_ENTER);
        if (!runUntil([&] { return direct.term->terminal().bufferText().contains(marker); }, 10000))
            worstEchoMs = 10000;
        if (!error)
            worstEchoMs = std::max(worstEchoMs, double(clock.nsecsElapsed()) / 1e6);
        rssPeak = std::max(rssPeak, residentMegabytes());
        runFor(20);
    }
    std::printf("shell_max_latency_ms_during_download=%.1f\n", worstEchoMs);
    std::printf("rss_growth_mb_1gb_download=%.1f\n", rssPeak - rssBefore);
    direct.run(QStringLiteral("rm -rf ~/big.bin ~/bench.bin ~/up.bin ~/tree"));
    return 0;
}
