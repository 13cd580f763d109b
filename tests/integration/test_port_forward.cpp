/*
 * Checks SSH port forwarding end to end against a real sshd on loopback. A Python HTTP server
 * serves a random 10 MiB body and hashes uploads; SshConnection forwards to it as local, dynamic
 * (SOCKS) or remote rules, and curl moves the body through each forward. initTestCase builds the
 * body, starts the HTTP server and connects one shared Client. Most tests start a rule with a
 * fresh id on that client, wait for it to listen, check hashes and the counters that forwardStatus
 * reports, then stop it. Because the forwards run on this process's event loop, every wait here
 * keeps that loop turning instead of blocking.
 */
#include "ssh/ssh_connection.h"
#include "sshd_fixture.h"
#include "temp_data_dir.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <map>
#include <memory>

namespace {

// Ten MiB, a multiple of four, so fillRange covers it exactly with 2,621,440 quint32 values.
constexpr qsizetype bodySize = 10 * 1024 * 1024;

// The far end of every forward: an HTTP server on loopback that serves a folder, answers a PUT with the SHA-256 of
// its body, and on /truncated promises 10 MB but hangs up after the first.
const char* targetScript = R"(
import hashlib, http.server, sys
root = sys.argv[2]
class Handler(http.server.SimpleHTTPRequestHandler):
    def __init__(self, *args, **kwargs):
        super().__init__(*args, directory=root, **kwargs)
    def log_message(self, *args):
        pass
    def do_PUT(self):
        left = int(self.headers['Content-Length'])
        digest = hashlib.sha256()
        while left > 0:
            chunk = self.rfile.read(min(left, 65536))
            if not chunk:
                break
            digest.update(chunk)
            left -= len(chunk)
        body = digest.hexdigest().encode()
        self.send_response(200)
        self.send_header('Content-Length', str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    def do_GET(self):
        if self.path != '/truncated':
            return super().do_GET()
        self.send_response(200)
        self.send_header('Content-Length', str(10 * 1024 * 1024))
        self.end_headers()
        self.wfile.write(b'x' * (1024 * 1024))
        self.wfile.flush()
        self.close_connection = True
server = http.server.ThreadingHTTPServer(('127.0.0.1', int(sys.argv[1])), Handler)
print('ready', flush=True)
server.serve_forever()
)";

// Lets the system pick a free loopback port by listening on port 0. The probe closes when it goes
// out of scope, leaving the returned port unbound for a forward to take.
quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

struct Finished
{
    // Stays -1 when the program timed out or did not exit normally, so a crash never passes as
    // exit code 0.
    int exitCode = -1;
    QByteArray output;
    QByteArray errors;
};

// Runs a program to its end while the event loop keeps turning.
Finished run(const QString& program, const QStringList& arguments, int timeoutMs = 120000)
{
    QProcess process;
    process.start(program, arguments);
    // qWaitFor processes events while it waits; a blocking wait would stall the forward that curl
    // is talking to in this same process. On timeout the QProcess is destroyed, which kills the
    // program.
    if (!QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, timeoutMs))
        return {-1, {}, "timed out"};
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardOutput(),
            process.readAllStandardError()};
}

// Lower-case hex, the same form that Python's hexdigest and sha256sum print, so it compares
// directly with the server's answers.
QByteArray sha256Hex(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// One connection with the last status of each rule.
struct Client
{
    Client()
    {
        // Keeps only the latest status for each rule id, overwriting earlier ones; tests poll this
        // map while the event loop delivers the signals.
        QObject::connect(connection.get(), &SshConnection::forwardStatus,
                         [this](const PortForwardStatus& status) { statuses[status.id] = status; });
    }
    PortForwardStatus status(quint64 id) const
    {
        const auto it = statuses.find(id);
        // A default PortForwardStatus is returned for a rule that has reported nothing yet.
        return it == statuses.end() ? PortForwardStatus{} : it->second;
    }

    // Declared before the spies, so it exists when they attach to its signals; members are
    // initialised in declaration order.
    std::unique_ptr<SshConnection> connection = std::make_unique<SshConnection>();
    QSignalSpy connected{connection.get(), &SshConnection::connected};
    QSignalSpy closed{connection.get(), &SshConnection::closed};
    std::map<quint64, PortForwardStatus> statuses;
};

// Dynamic rules get no fixed target because the SOCKS client names one per connection. Every other
// kind forwards to loopback at targetPort.
PortForwardRule rule(PortForwardRule::Kind kind, int listenPort, int targetPort = 0)
{
    PortForwardRule rule;
    rule.kind = kind;
    rule.listenPort = listenPort;
    if (kind != PortForwardRule::Kind::Dynamic) {
        rule.target = QStringLiteral("127.0.0.1");
        rule.targetPort = targetPort;
    }
    return rule;
}

} // namespace

class TestPortForward : public QObject
{
    Q_OBJECT

private:
    void connectClient(Client& client, SshdFixture& sshd,
                       std::chrono::milliseconds keepAlive = std::chrono::seconds(15))
    {
        // Keepalive interval as given, with 3 as the second argument. Tests use the 15 s default,
        // except the remote test, which passes a shorter interval.
        client.connection->setKeepAlive(keepAlive, 3);
        client.connection->connectToHost(QStringLiteral("127.0.0.1"), sshd.port(), SshdFixture::user(),
                                         SshAuth::password([] { return SshdFixture::password(); }));
        // Exactly one connected signal within 20 s counts as being logged in with the fixture's
        // password.
        QTRY_COMPARE_WITH_TIMEOUT(client.connected.size(), 1, 20000);
    }
    // Starts the rule as id and waits until it listens.
    void startListening(Client& client, quint64 id, const PortForwardRule& forward)
    {
        client.connection->startForward(id, forward);
        // Prints the error the rule reported if it never reaches Listening.
        QTRY_VERIFY2_WITH_TIMEOUT(client.status(id).state == PortForwardStatus::State::Listening,
                                  qPrintable(client.status(id).error), 20000);
    }
    // Runs a command on the server (which is this machine) and returns its output.
    QByteArray onServer(Client& client, const QString& command)
    {
        bool done = false;
        SshConnection::CommandResult result;
        // The command runs over this same connection, with this test object as the callback's
        // context.
        client.connection->runCommand(command, this, [&](const SshConnection::CommandResult& r) {
            result = r;
            done = true;
        });
        if (!QTest::qWaitFor([&] { return done; }, 120000))
            return "(no answer)";
        // Trimmed because shell output ends with a newline that the compared hashes lack.
        return result.output.trimmed();
    }

    SshdFixture m_sshd;
    std::unique_ptr<TempDataDir> m_data;
    QTemporaryDir m_files;
    // The random body, served as body.bin and uploaded by the PUT tests; every transfer is judged
    // by its SHA-256.
    QByteArray m_body;
    QString m_bodyPath;
    QProcess m_target;
    quint16 m_targetPort = 0;
    // Shared connection for most tests. Rules on it use distinct ids so their statuses never mix.
    std::unique_ptr<Client> m_client;

private Q_SLOTS:
    void initTestCase()
    {
        SSHD_FIXTURE_START(m_sshd);
        m_data = std::make_unique<TempDataDir>();
        // The test user reads the body on the server's side.
        QFile::setPermissions(m_files.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                  QFile::ReadOther | QFile::ExeOther);
        m_body.resize(bodySize);
        // A fixed seed makes the body the same on every run.
        QRandomGenerator(31).fillRange(reinterpret_cast<quint32*>(m_body.data()), bodySize / 4);
        m_bodyPath = QDir(m_files.path()).filePath(QStringLiteral("body.bin"));
        QFile file(m_bodyPath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(m_body);
        file.close();
        // Readable by others as well, so the test user on the server side can upload it with curl
        // -T.
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
        m_targetPort = freePort();
        // With python3 -c, sys.argv[1] is this port and sys.argv[2] is the folder to serve.
        m_target.start(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromUtf8(targetScript),
                                                   QString::number(m_targetPort), m_files.path()});
        // The script prints ready only after its server has bound the port, so no test connects
        // too early.
        QTRY_VERIFY_WITH_TIMEOUT(m_target.canReadLine(), 20000);
        QCOMPARE(m_target.readLine().trimmed(), QByteArray("ready"));
        m_client = std::make_unique<Client>();
        connectClient(*m_client, m_sshd);
    }
    void cleanupTestCase()
    {
        // The SSH client is destroyed first, before the target it forwards to is killed.
        m_client.reset();
        m_target.kill();
        m_target.waitForFinished();
    }

    // The body fetched through each kind of local forward, byte for byte.
    void downloadThroughForward_data()
    {
        // Kind is carried as an int and cast back to PortForwardRule::Kind in the test.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("proxy"); // curl's options naming the forward; %1 is its port
        // No proxy options: curl talks HTTP straight to the local forward's port.
        QTest::newRow("local -L") << int(PortForwardRule::Kind::Local) << QStringList();
        QTest::newRow("SOCKS5, name resolved by the server")
            << int(PortForwardRule::Kind::Dynamic)
            << QStringList{QStringLiteral("--socks5-hostname"), QStringLiteral("localhost:%1")};
        QTest::newRow("SOCKS4a") << int(PortForwardRule::Kind::Dynamic)
                                 << QStringList{QStringLiteral("--socks4a"), QStringLiteral("localhost:%1")};
        QTest::newRow("SOCKS5, address") << int(PortForwardRule::Kind::Dynamic)
                                         << QStringList{QStringLiteral("--socks5"), QStringLiteral("127.0.0.1:%1")};
    }
    void downloadThroughForward()
    {
        QFETCH(int, kind);
        QFETCH(QStringList, proxy);
        // Static, so each row takes a new id from 101 upward, apart from the fixed ids 1 to 5 that
        // the other tests use on the shared client.
        static quint64 id = 100;
        const quint16 port = freePort();
        startListening(*m_client, ++id, rule(PortForwardRule::Kind(kind), port, m_targetPort));
        QStringList arguments{QStringLiteral("-sSf"), QStringLiteral("-o"), QStringLiteral("-")};
        for (const QString& option : proxy)
            arguments << QString(option).replace(QLatin1String("%1"), QString::number(port));
        // A local forward is reached at its own port, while through a SOCKS proxy the URL names
        // the target's port. For example, with forward port 40000 and target 8000, the local row
        // fetches :40000/body.bin and the SOCKS rows fetch :8000/body.bin via localhost:40000.
        arguments << QStringLiteral("http://127.0.0.1:%1/body.bin").arg(proxy.isEmpty() ? port : m_targetPort);
        const Finished curl = run(QStringLiteral("curl"), arguments);
        // -sS hides progress but still prints errors, so any output on stderr means curl failed.
        QCOMPARE(curl.errors, QByteArray());
        QCOMPARE(curl.exitCode, 0);
        QCOMPARE(sha256Hex(curl.output), sha256Hex(m_body));
        // The counter falls back to 0 once the forward has closed the connection. The body alone
        // is bodySize bytes, so bytesIn must be at least that.
        QTRY_COMPARE(m_client->status(id).connections, 0);
        QVERIFY(m_client->status(id).bytesIn >= bodySize);
        m_client->connection->stopForward(id);
        // Stopping is reported asynchronously, hence the retry.
        QTRY_COMPARE(m_client->status(id).state, PortForwardStatus::State::Stopped);
    }

    void uploadThroughLocalForward()
    {
        const quint16 port = freePort();
        // Uses id 1 on the shared client; other Clients reuse 1 for their own rules without
        // clashing.
        startListening(*m_client, 1, rule(PortForwardRule::Kind::Local, port, m_targetPort));
        const Finished curl = run(QStringLiteral("curl"), {QStringLiteral("-sSf"), QStringLiteral("-T"), m_bodyPath,
                                                           QStringLiteral("http://127.0.0.1:%1/up").arg(port)});
        QCOMPARE(curl.exitCode, 0);
        // The script answers a PUT with just the hex digest and no newline, so curl's output
        // matches exactly.
        QCOMPARE(curl.output, sha256Hex(m_body));
        // Uploaded bytes are counted in bytesOut, the opposite direction to a download.
        QTRY_VERIFY(m_client->status(1).bytesOut >= bodySize);
        m_client->connection->stopForward(1);
    }

    // Connections to the server's port reach the listener on this side, in both directions.
    void remoteForwardBothWays()
    {
        // With probes every half second, one is often still unanswered when the listen goes out.
        Client client;
        // Half-second keepalive probes, then a 700 ms pause, so a probe is likely to be pending
        // when startForward sends the listen request.
        connectClient(client, m_sshd, std::chrono::milliseconds(500));
        QTest::qWait(700);
        const quint16 port = freePort();
        // Remote: the server listens on port and sends connections back here to the target. Server
        // and client are the same machine, so the port found free here is used on the server side.
        startListening(client, 1, rule(PortForwardRule::Kind::Remote, port, m_targetPort));
        const QString url = QStringLiteral("http://127.0.0.1:%1").arg(port);
        // cut keeps the 64 hex digits that sha256sum prints before the file name.
        QCOMPARE(onServer(client, QStringLiteral("curl -sSf %1/body.bin | sha256sum | cut -c1-64").arg(url)),
                 sha256Hex(m_body));
        // Uploads body.bin as the test user, which the permissions set in initTestCase allow.
        QCOMPARE(onServer(client, QStringLiteral("curl -sSf -T %1 %2/up").arg(m_bodyPath, url)), sha256Hex(m_body));
        QTRY_COMPARE(client.status(1).connections, 0);
        QVERIFY(client.status(1).bytesIn >= bodySize && client.status(1).bytesOut >= bodySize);
        // Stopped, the server no longer listens there.
        client.connection->stopForward(1);
        // curl exits with 7 when it cannot connect; the check is retried until the stop has
        // reached the server.
        QTRY_COMPARE(onServer(client, QStringLiteral("curl -s -o /dev/null %1/ ; echo $?").arg(url)), QByteArray("7"));
        // Neither the probes nor the stop may have closed the connection.
        QCOMPARE(client.closed.size(), 0);
    }

    void parallelConnections()
    {
        const quint16 port = freePort();
        startListening(*m_client, 2, rule(PortForwardRule::Kind::Local, port, m_targetPort));
        std::vector<std::unique_ptr<QProcess>> downloads;
        // Ten curls start at once, so their connections share the forward at the same time.
        for (int i = 0; i < 10; ++i) {
            downloads.push_back(std::make_unique<QProcess>());
            downloads.back()->start(QStringLiteral("curl"),
                                    {QStringLiteral("-sSf"), QStringLiteral("http://127.0.0.1:%1/body.bin").arg(port)});
        }
        for (const auto& download : downloads) {
            // Waited on in order, while QTRY keeps the event loop serving all of them.
            QTRY_VERIFY_WITH_TIMEOUT(download->state() == QProcess::NotRunning, 120000);
            QCOMPARE(download->exitCode(), 0);
            QCOMPARE(sha256Hex(download->readAllStandardOutput()), sha256Hex(m_body));
        }
        QTRY_COMPARE(m_client->status(2).connections, 0);
        m_client->connection->stopForward(2);
    }

    // A client speaking something else than SOCKS is dropped; a transfer on the same proxy goes on untouched.
    void socksGarbageDropsOnlyThatClient()
    {
        const quint16 port = freePort();
        startListening(*m_client, 3, rule(PortForwardRule::Kind::Dynamic, port));
        QProcess download;
        // Limited to 5 MB/s, so the 10 MiB download lasts about two seconds, long enough to
        // overlap the bad clients.
        download.start(QStringLiteral("curl"),
                       {QStringLiteral("-sSf"), QStringLiteral("--limit-rate"), QStringLiteral("5M"),
                        QStringLiteral("--socks5-hostname"), QStringLiteral("localhost:%1").arg(port),
                        QStringLiteral("http://localhost:%1/body.bin").arg(m_targetPort)});
        // Garbage is sent only once the good transfer is moving.
        QTRY_VERIFY(m_client->status(3).bytesIn > 0);
        // Each payload goes over its own new connection, and the proxy must close that connection.
        for (const QByteArray& garbage : {QByteArray("GET / HTTP/1.1\r\n\r\n"), QByteArray("\x05\x01\x02", 3),
                                          QByteArray("\x05\x01\x00\x05\x02\x00\x01", 7), QByteArray(4096, '\x04')}) {
            QTcpSocket stranger;
            stranger.connectToHost(QHostAddress::LocalHost, port);
            QVERIFY(stranger.waitForConnected(5000));
            stranger.write(garbage);
            QTRY_COMPARE(stranger.state(), QAbstractSocket::UnconnectedState);
        }
        // The drop is reported in the rule's error, while the rule itself keeps listening.
        QVERIFY(m_client->status(3).error.contains(QLatin1String("SOCKS client was dropped")));
        QTRY_VERIFY_WITH_TIMEOUT(download.state() == QProcess::NotRunning, 60000);
        QCOMPARE(download.exitCode(), 0);
        QCOMPARE(sha256Hex(download.readAllStandardOutput()), sha256Hex(m_body));
        QCOMPARE(m_client->status(3).state, PortForwardStatus::State::Listening);
        m_client->connection->stopForward(3);
    }

    // The target hanging up mid-body ends that connection only; the next one through the forward works.
    void targetClosingMidTransfer()
    {
        const quint16 port = freePort();
        startListening(*m_client, 4, rule(PortForwardRule::Kind::Local, port, m_targetPort));
        // -s without -f, so the 200 status is accepted and only the short body makes curl fail.
        const Finished cut = run(QStringLiteral("curl"),
                                 {QStringLiteral("-s"), QStringLiteral("http://127.0.0.1:%1/truncated").arg(port)});
        QCOMPARE(cut.exitCode, 18); // "partial file"
        // Exactly the first MiB, which the script wrote before hanging up, arrived through the
        // forward.
        QCOMPARE(cut.output.size(), 1024 * 1024);
        // A second, full download through the same rule shows the forward survived the cut
        // connection.
        const Finished whole = run(QStringLiteral("curl"),
                                   {QStringLiteral("-sSf"), QStringLiteral("http://127.0.0.1:%1/body.bin").arg(port)});
        QCOMPARE(whole.exitCode, 0);
        QCOMPARE(sha256Hex(whole.output), sha256Hex(m_body));
        QTRY_COMPARE(m_client->status(4).connections, 0);
        m_client->connection->stopForward(4);
    }

    void portInUse()
    {
        // Keeps a loopback port bound for the whole test, so the forward cannot take it.
        QTcpServer holder;
        QVERIFY(holder.listen(QHostAddress::LocalHost, 0));
        m_client->connection->startForward(5, rule(PortForwardRule::Kind::Local, holder.serverPort(), m_targetPort));
        QTRY_COMPARE(m_client->status(5).state, PortForwardStatus::State::Failed);
        QCOMPARE(m_client->status(5).error, QStringLiteral("port %1 is in use").arg(holder.serverPort()));
        // Failing to listen leaves the SSH connection open.
        QCOMPARE(m_client->closed.size(), 0);
    }

    // A server that allows no forwarding says so in words, for a listen on its side and for a connection through it.
    void serverRefusesForwarding_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("error");
        // The remote row has no %1, so the later replace leaves its text unchanged.
        QTest::newRow("remote") << int(PortForwardRule::Kind::Remote) << QStringLiteral("server refused forwarding");
        QTest::newRow("local") << int(PortForwardRule::Kind::Local)
                               << QStringLiteral("server refused forwarding to 127.0.0.1:%1");
    }
    void serverRefusesForwarding()
    {
        QFETCH(int, kind);
        QFETCH(QString, error);
        // A second sshd for this test only, configured to refuse TCP forwarding; start returns an
        // empty string on success.
        SshdFixture strict;
        strict.setExtraConfig(QStringLiteral("AllowTcpForwarding no"));
        QCOMPARE(strict.start(), QString());
        Client client;
        connectClient(client, strict);
        const quint16 port = freePort();
        client.connection->startForward(1, rule(PortForwardRule::Kind(kind), port, m_targetPort));
        // A local rule listens on this side without asking the server, so the refusal only comes
        // when curl connects through it.
        if (kind == int(PortForwardRule::Kind::Local)) {
            QTRY_COMPARE(client.status(1).state, PortForwardStatus::State::Listening);
            const Finished curl =
                run(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("http://127.0.0.1:%1/").arg(port)});
            QVERIFY(curl.exitCode != 0);
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(client.status(1).state, PortForwardStatus::State::Failed, 20000);
        }
        // The error arrives asynchronously, so it is polled; %1 becomes the target port.
        QTRY_COMPARE(client.status(1).error, error.replace(QLatin1String("%1"), QString::number(m_targetPort)));
        QCOMPARE(client.closed.size(), 0);
    }
};

QTEST_GUILESS_MAIN(TestPortForward)
#include "test_port_forward.moc"
