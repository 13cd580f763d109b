#include "open_sockets.h"
#include "ssh/link_changes.h"
#include "ssh/sftp_client.h"
#include "ssh/ssh_connection.h"
#include "sshd_fixture.h"
#include "temp_data_dir.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <memory>
#include <optional>

namespace {

// One connection under test with everything it reports recorded.
struct Client
{
    Client() : connection(std::make_unique<SshConnection>())
    {
        QObject::connect(connection.get(), &SshConnection::shellOutput,
                         [this](const QByteArray& chunk) { output += chunk; });
    }

    std::unique_ptr<SshConnection> connection;
    QSignalSpy socketConnected{connection.get(), &SshConnection::socketConnected};
    QSignalSpy connected{connection.get(), &SshConnection::connected};
    QSignalSpy failed{connection.get(), &SshConnection::connectFailed};
    QSignalSpy closed{connection.get(), &SshConnection::closed};
    QByteArray output;
};

} // namespace

class TestSshConnection : public QObject
{
    Q_OBJECT

private:
    void connectClient(Client& client, SshAuth auth, quint16 port = 0)
    {
        client.connection->connectToHost(QStringLiteral("127.0.0.1"), port ? port : m_sshd.port(), SshdFixture::user(),
                                         std::move(auth));
    }
    SshAuth password() const
    {
        return SshAuth::password([] { return SshdFixture::password(); });
    }
    // Connects with the password and opens a shell of 80x24; the test fails when either does not happen.
    void openShell(Client& client)
    {
        connectClient(client, password());
        QTRY_COMPARE(client.connected.size(), 1);
        client.connection->openShell(80, 24, this, [this](const QString& error) {
            m_shellError = error;
            m_shellDone = true;
        });
        QTRY_VERIFY(m_shellDone);
        QCOMPARE(m_shellError, QString());
    }

    SshdFixture m_sshd;
    std::unique_ptr<TempDataDir> m_data;
    QByteArray m_strangerKey;
    int m_idleSockets = 0;
    bool m_shellDone = false;
    QString m_shellError;

private Q_SLOTS:
    void initTestCase()
    {
        SSHD_FIXTURE_START(m_sshd);
        m_data = std::make_unique<TempDataDir>();
        // A well-formed key that the server's authorized_keys does not list.
        const QString stranger = m_data->path() + QStringLiteral("/stranger");
        QProcess keygen;
        keygen.start(QStringLiteral("ssh-keygen"),
                     {QStringLiteral("-q"), QStringLiteral("-t"), QStringLiteral("ed25519"), QStringLiteral("-N"),
                      QString(), QStringLiteral("-f"), stranger});
        QVERIFY(keygen.waitForFinished(30000) && keygen.exitCode() == 0);
        QFile key(stranger);
        QVERIFY(key.open(QIODevice::ReadOnly));
        m_strangerKey = key.readAll();
        // The process-wide watch of sleep and network changes keeps its bus connection for good: not a connection's.
        LinkChanges::instance();
        m_idleSockets = openSockets();
    }

    void init()
    {
        m_shellDone = false;
        m_shellError.clear();
    }

    // Connections end on their own threads after the test's clients are gone: let them finish, so the next test
    // counts only its own sockets. Killing the sessions also wakes any a failed test left frozen.
    void cleanup()
    {
        m_sshd.killSessions();
        QTRY_COMPARE_WITH_TIMEOUT(openSockets(), m_idleSockets, 5000);
    }

    void passwordLoginAndShell()
    {
        Client client;
        int asked = 0;
        connectClient(client, SshAuth::password([&] {
                          ++asked;
                          return SshdFixture::password();
                      }));
        QTRY_COMPARE(client.connected.size(), 1);
        QCOMPARE(client.socketConnected.size(), 1);
        QCOMPARE(asked, 1);
        QVERIFY(QFile::exists(QDir(m_data->path()).filePath(QStringLiteral("known_hosts"))));

        client.connection->openShell(80, 24, this, [this](const QString& error) {
            m_shellError = error;
            m_shellDone = true;
        });
        QTRY_VERIFY(m_shellDone);
        QCOMPARE(m_shellError, QString());
        client.connection->writeToShell("echo marker-$((40+2)) $TERM\n");
        QTRY_VERIFY(client.output.contains("marker-42 xterm-256color"));
        QCOMPARE(client.failed.size(), 0);
        QCOMPARE(client.closed.size(), 0);
    }

    void connectFailures_data()
    {
        QTest::addColumn<int>("method"); // 0 password, 1 the fixture's key, 2 garbage key, 3 a key the server lacks
        QTest::addColumn<QByteArray>("secret");
        QTest::addColumn<QString>("host"); // "" the fixture, "refused" a port nobody listens on, else a host name
        QTest::addColumn<SshConnection::ErrorKind>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("socketConnected"); // the socket is known only after the TCP connect

        QTest::newRow("wrong password") << 0 << QByteArray("not the password") << QString()
                                        << SshConnection::ErrorKind::Authentication
                                        << QStringLiteral("Authentication failed") << true;
        QTest::newRow("key the server does not accept")
            << 3 << QByteArray() << QString() << SshConnection::ErrorKind::Authentication
            << QStringLiteral("Authentication failed") << true;
        QTest::newRow("refused port") << 0 << QByteArray() << QStringLiteral("refused")
                                      << SshConnection::ErrorKind::Socket << QStringLiteral("Connection refused")
                                      << false;
        QTest::newRow("host name that does not resolve")
            << 0 << QByteArray() << QStringLiteral("no-such-host.invalid") << SshConnection::ErrorKind::Socket
            << QStringLiteral("no-such-host.invalid") << false;
        // A key is read before the connection starts.
        QTest::newRow("wrong passphrase") << 1 << QByteArray("wrong") << QString() << SshConnection::ErrorKind::Other
                                          << QStringLiteral("Private key could not be read") << false;
        QTest::newRow("no passphrase") << 1 << QByteArray() << QString() << SshConnection::ErrorKind::Other
                                       << QStringLiteral("Private key could not be read") << false;
        QTest::newRow("garbage key") << 2 << QByteArray() << QString() << SshConnection::ErrorKind::Other
                                     << QStringLiteral("Private key could not be read") << false;
    }

    void connectFailures()
    {
        QFETCH(int, method);
        QFETCH(QByteArray, secret);
        QFETCH(QString, host);
        QFETCH(SshConnection::ErrorKind, kind);
        QFETCH(QString, text);
        QFETCH(bool, socketConnected);

        QString address = QStringLiteral("127.0.0.1");
        quint16 port = m_sshd.port();
        if (host == QLatin1String("refused")) {
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
            port = probe.serverPort();
        } else if (!host.isEmpty()) {
            address = host;
        }
        std::optional<SshAuth> auth;
        if (method == 0)
            auth = SshAuth::password([secret] { return QString::fromUtf8(secret); });
        else if (method == 1)
            auth = SshAuth::privateKey(m_sshd.ed25519Key(), secret);
        else if (method == 2)
            auth = SshAuth::privateKey("-----BEGIN OPENSSH PRIVATE KEY-----\nnonsense\n", {});
        else
            auth = SshAuth::privateKey(m_strangerKey, {});
        Client client;
        client.connection->connectToHost(address, port, SshdFixture::user(), std::move(*auth));
        QTRY_COMPARE_WITH_TIMEOUT(client.failed.size(), 1, 10000);
        QCOMPARE(client.failed[0][0].value<SshConnection::ErrorKind>(), kind);
        QVERIFY2(client.failed[0][1].toString().contains(text), qPrintable(client.failed[0][1].toString()));
        QCOMPARE(client.connected.size(), 0);
        QCOMPARE(client.closed.size(), 0);
        QCOMPARE(client.socketConnected.size(), socketConnected ? 1 : 0);
    }

    void silentServerTimesOut()
    {
        QTcpServer silent; // accepts and never sends the SSH banner
        QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
        Client client;
        client.connection->setConnectTimeout(std::chrono::milliseconds(400));
        QElapsedTimer clock;
        clock.start();
        connectClient(client, password(), silent.serverPort());
        QTRY_COMPARE(client.failed.size(), 1);
        QVERIFY(clock.elapsed() >= 350);
        QCOMPARE(client.failed[0][0].value<SshConnection::ErrorKind>(), SshConnection::ErrorKind::Socket);
        QCOMPARE(client.failed[0][1].toString(), QStringLiteral("Connection timed out"));
        QCOMPARE(client.socketConnected.size(), 1);
    }

    void weakAlgorithmsOnlyAreRefused()
    {
        SshdFixture weak;
        weak.setExtraConfig(QStringLiteral("Ciphers aes128-cbc\nMACs hmac-sha1"));
        if (const QString why = weak.start(); !why.isEmpty())
            QFAIL(qPrintable(why));
        Client client;
        connectClient(client, password(), weak.port());
        QTRY_COMPARE(client.failed.size(), 1);
        QCOMPARE(client.failed[0][0].value<SshConnection::ErrorKind>(), SshConnection::ErrorKind::Other);
        QVERIFY2(client.failed[0][1].toString().contains(QLatin1String("no match for method")),
                 qPrintable(client.failed[0][1].toString()));
    }

    void keyLogin_data()
    {
        QTest::addColumn<QByteArray>("key");

        // Keys pasted on Windows carry "\r\n": the session's own key login covers those.
        QTest::newRow("OpenSSH ed25519") << m_sshd.ed25519Key();
        QTest::newRow("PEM RSA") << m_sshd.rsaPemKey();
    }

    void keyLogin()
    {
        QFETCH(QByteArray, key);
        Client client;
        connectClient(client, SshAuth::privateKey(key, SshdFixture::keyPassphrase()));
        QTRY_COMPARE(client.connected.size() + client.failed.size(), 1);
        QCOMPARE(client.connected.size(), 1);
    }

    void commandsRunSideBySide()
    {
        Client client;
        connectClient(client, password());
        QTRY_COMPARE(client.connected.size(), 1);

        // The first command only ends once the last one has run: they must be running side by side.
        const QString flag = QStringLiteral("/tmp/ostrel-side-by-side-%1").arg(QCoreApplication::applicationPid());
        const QStringList commands{
            QStringLiteral("while [ ! -e %1 ]; do sleep 0.05; done; rm %1; echo waited").arg(flag),
            QStringLiteral("echo out; echo err >&2"), QStringLiteral("head -c 3000000 /dev/zero | tr '\\0' a"),
            QStringLiteral("exit 3"), QStringLiteral("sleep 0.2; touch %1").arg(flag)};
        std::map<int, SshConnection::CommandResult> results;
        for (int i = 0; i < commands.size(); ++i)
            client.connection->runCommand(commands[i], this,
                                          [&results, i](const SshConnection::CommandResult& r) { results[i] = r; });
        QTRY_COMPARE(results.size(), size_t(5));
        QCOMPARE(results[0].output, QByteArray("waited\n"));
        QCOMPARE(results[1].output, QByteArray("out\n"));
        QCOMPARE(results[1].exitStatus, 0);
        QCOMPARE(results[2].output, QByteArray(3000000, 'a'));
        QCOMPARE(results[3].output, QByteArray());
        QCOMPARE(results[3].exitStatus, 3);
        for (const auto& [i, result] : results)
            QCOMPARE(result.error, QString());
    }

    void callbackSkippedWhenContextIsGone()
    {
        Client client;
        connectClient(client, password());
        QTRY_COMPARE(client.connected.size(), 1);
        bool called = false;
        auto context = std::make_unique<QObject>();
        client.connection->runCommand(QStringLiteral("echo hi"), context.get(), [&](const auto&) { called = true; });
        context.reset();
        bool after = false;
        client.connection->runCommand(QStringLiteral("echo hi"), this, [&](const auto&) { after = true; });
        QTRY_VERIFY(after);
        QVERIFY(!called);
    }

    void resizeReachesRemote()
    {
        Client client;
        openShell(client);
        client.connection->writeToShell("stty size\n");
        QTRY_VERIFY(client.output.contains("24 80"));
        client.connection->resizeShell(100, 37);
        client.connection->writeToShell("stty size\n");
        QTRY_VERIFY(client.output.contains("37 100"));
    }

    // A consumer that falls behind makes the worker pause reading; nothing may be lost or reordered.
    void floodReachesStalledConsumerInOrder()
    {
        Client client;
        openShell(client);
        bool stalled = false;
        QObject::connect(client.connection.get(), &SshConnection::shellOutput, [&](const QByteArray&) {
            if (!std::exchange(stalled, true))
                QThread::msleep(1500); // meanwhile megabytes pile up behind this chunk
        });
        client.connection->writeToShell("seq 1 1200000; echo flood-$((1+1))\n");
        QTRY_VERIFY_WITH_TIMEOUT(client.output.contains("flood-2"), 30000);
        QByteArray expected;
        for (int i = 1; i <= 1200000; ++i)
            expected += QByteArray::number(i) + "\r\n";
        QVERIFY(client.output.contains(expected));
    }

    // A consumer slower than the network gets the backlog in short runs of chunks with turns of the event loop
    // in between, so timers and paints go on during a flood.
    void floodLeavesEventLoopTurns()
    {
        Client client;
        openShell(client);
        int turns = 0;
        QTimer turn;
        turn.callOnTimeout([&turns] { ++turns; });
        turn.start(0);
        int turnsAtLastChunk = -1;
        int chunksInTurn = 0;
        int mostChunksInTurn = 0;
        QObject::connect(client.connection.get(), &SshConnection::shellOutput, [&](const QByteArray&) {
            chunksInTurn = turns == turnsAtLastChunk ? chunksInTurn + 1 : 1;
            turnsAtLastChunk = turns;
            mostChunksInTurn = std::max(mostChunksInTurn, chunksInTurn);
            QThread::msleep(5);
        });
        client.connection->writeToShell("head -c 8000000 /dev/zero | tr '\\0' x; echo; echo flood-$((1+1))\n");
        QTRY_VERIFY_WITH_TIMEOUT(client.output.contains("flood-2"), 60000);
        QVERIFY2(mostChunksInTurn <= 4, qPrintable(QString::number(mostChunksInTurn)));
    }

    void remoteExitIsNormalEnd()
    {
        Client client;
        openShell(client);
        client.connection->writeToShell("exit\n");
        QTRY_COMPARE(client.closed.size(), 1);
        QCOMPARE(client.closed[0][0].toBool(), false);
        bool done = false;
        QString error;
        client.connection->runCommand(QStringLiteral("true"), this, [&](const SshConnection::CommandResult& r) {
            error = r.error;
            done = true;
        });
        QTRY_VERIFY(done);
        QVERIFY(!error.isEmpty());
    }

    void killedServerIsErrorEnd()
    {
        Client client;
        openShell(client);
        m_sshd.killSessions();
        QTRY_COMPARE(client.closed.size(), 1);
        QCOMPARE(client.closed[0][0].toBool(), true);
        QVERIFY(!client.closed[0][1].toString().isEmpty());
    }

    void destroyReleasesEverything()
    {
        const int before = openSockets();
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
        {
            Client hanging; // destroyed while its connect waits for a banner that never comes
            connectClient(hanging, password(), silent.serverPort());
            QTRY_COMPARE(hanging.socketConnected.size(), 1);
            Client open; // destroyed with its shell open
            openShell(open);
        }
        QTRY_VERIFY(silent.hasPendingConnections());
        std::unique_ptr<QTcpSocket> accepted(silent.nextPendingConnection());
        QTRY_COMPARE(accepted->state(), QAbstractSocket::UnconnectedState);
        accepted.reset();
        silent.close();
        QTRY_COMPARE(openSockets(), before);
    }

    void sftpOnTheSameSession()
    {
        Client client;
        connectClient(client, password());
        QTRY_COMPARE(client.connected.size(), 1);
        std::optional<SftpResult> result;
        const auto remember = [&](const SftpResult& value) { result = value; };
        client.connection->sftp()->realpath(QStringLiteral("."), this, remember);
        QTRY_VERIFY(result);
        QCOMPARE(result->error, QStringLiteral("SFTP is not open"));

        client.connection->openSftp(this, [this](const QString& error) {
            m_shellError = error;
            m_shellDone = true;
        });
        QTRY_VERIFY(m_shellDone);
        QCOMPARE(m_shellError, QString());
        result.reset();
        client.connection->sftp()->realpath(QStringLiteral("."), this, remember);
        QTRY_VERIFY(result);
        QCOMPARE(result->path, QStringLiteral("/home/") + SshdFixture::user());
    }

    // Probes after a second of silence, dead after two unanswered: a server whose session processes are frozen
    // (the kernel still acknowledges every packet) is noticed within interval x (count + 1); one that is idle but
    // there answers every probe and stays connected.
    void keepAlive_data()
    {
        QTest::addColumn<bool>("frozen");
        QTest::newRow("frozen server") << true;
        QTest::newRow("idle server") << false;
    }
    void keepAlive()
    {
        QFETCH(bool, frozen);
        constexpr std::chrono::milliseconds interval{1000};
        constexpr int count = 2;
        Client client;
        client.connection->setKeepAlive(interval, count);
        openShell(client);
        client.connection->writeToShell("echo ready-$((40+2))\n");
        QTRY_VERIFY(client.output.contains("ready-42"));
        QElapsedTimer clock;
        clock.start();
        if (!frozen) {
            QTest::qWait(int(5 * interval.count()));
            QCOMPARE(client.closed.size(), 0);
            client.connection->writeToShell("echo still-$((40+2))\n");
            QTRY_VERIFY(client.output.contains("still-42"));
            return;
        }
        m_sshd.freezeSessions();
        QTRY_COMPARE_WITH_TIMEOUT(client.closed.size(), 1, 10000);
        const qint64 bound = interval.count() * (count + 1);
        // The timer's own slack (coarse timers may fire up to 5 % late) and the way back to this thread.
        QVERIFY2(clock.elapsed() <= bound + 500, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(client.closed.at(0).at(0).toBool(), true);
        QCOMPARE(client.closed.at(0).at(1).toString(), SshConnection::serverSilent);
    }

    // The machine woke or the network changed: the first probe goes out at once, so a frozen link is found within
    // count intervals of the notice rather than count + 1 after the last byte.
    void probeOnLinkChange()
    {
        constexpr std::chrono::milliseconds interval{4000};
        Client client;
        client.connection->setKeepAlive(interval, 1);
        openShell(client);
        client.connection->writeToShell("echo ready-$((40+2))\n");
        QTRY_VERIFY(client.output.contains("ready-42"));
        m_sshd.freezeSessions();
        QElapsedTimer clock;
        clock.start();
        Q_EMIT LinkChanges::instance().changed();
        QTRY_COMPARE_WITH_TIMEOUT(client.closed.size(), 1, 10000);
        QVERIFY2(clock.elapsed() < interval.count() + 1000, qPrintable(QString::number(clock.elapsed())));
    }

    // A request still waiting when its connection goes is answered, from the event loop, with an error.
    void destroyWhileServerHangs()
    {
        const int before = openSockets();
        std::optional<SftpResult> result;
        {
            Client client;
            connectClient(client, password());
            QTRY_COMPARE(client.connected.size(), 1);
            client.connection->openSftp(this, [this](const QString&) { m_shellDone = true; });
            QTRY_VERIFY(m_shellDone);
            m_sshd.freezeSessions();
            client.connection->sftp()->list(QStringLiteral("/"), this,
                                            [&](const SftpResult& value) { result = value; });
            QTest::qWait(300);
            QVERIFY(!result);
        }
        QVERIFY(!result);
        QTRY_VERIFY(result);
        QCOMPARE(result->error, QStringLiteral("The connection was closed"));
        QTRY_COMPARE_WITH_TIMEOUT(openSockets(), before, 3000);
    }

    // A known_hosts file with lines that are no entries is read past and kept as it was; one that cannot be read or
    // written (a folder in its place) ends the connection with a clear error before any credential is sent.
    void knownHostsProblems_data()
    {
        QTest::addColumn<bool>("writable");
        QTest::newRow("damaged lines") << true;
        QTest::newRow("not writable") << false;
    }
    void knownHostsProblems()
    {
        QFETCH(bool, writable);
        const QString knownHosts = m_data->path() + QStringLiteral("/known_hosts");
        const QByteArray damaged = "\x01\xff not an entry\n[127.0.0.1]:1 ssh-ed25519 AAAA!!!\n|1|garbage|\n";
        QFile::remove(knownHosts);
        if (writable) {
            QFile file(knownHosts);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(damaged);
        } else {
            QVERIFY(QDir().mkpath(knownHosts));
        }
        const qsizetype logStart = m_sshd.log().size();
        Client client;
        connectClient(client, password());
        QTRY_COMPARE(client.connected.size() + client.failed.size(), 1);
        if (writable) {
            QCOMPARE(client.connected.size(), 1);
            QFile file(knownHosts);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray content = file.readAll();
            QVERIFY(content.startsWith(damaged));
            QVERIFY(
                content.mid(damaged.size()).startsWith(QStringLiteral("[127.0.0.1]:%1 ").arg(m_sshd.port()).toUtf8()));
            return;
        }
        const QString text = client.failed[0][1].toString();
        QCOMPARE(client.failed[0][0].value<SshConnection::ErrorKind>(), SshConnection::ErrorKind::Other);
        QVERIFY2(text.startsWith(QStringLiteral("The host key of [127.0.0.1]:%1 could not be").arg(m_sshd.port())),
                 qPrintable(text));
        QTest::qWait(200);
        QVERIFY(!m_sshd.log().mid(logStart).contains(QLatin1String("userauth-request")));
        QVERIFY(QDir(knownHosts).removeRecursively());
    }

    // Last: each row gives the server a new host key, of the key type recorded before or of another one.
    void changedHostKeyFailsBeforeCredentials_data()
    {
        QTest::addColumn<QString>("newKeyType");
        QTest::newRow("same type") << QStringLiteral("ed25519");
        QTest::newRow("another type") << QStringLiteral("rsa");
    }
    void changedHostKeyFailsBeforeCredentials()
    {
        QFETCH(QString, newKeyType);
        {
            Client first;
            connectClient(first, password());
            QTRY_COMPARE(first.connected.size(), 1);
        }
        QVERIFY(m_sshd.log().contains(QLatin1String("userauth-request for user ") + SshdFixture::user()));
        if (const QString why = m_sshd.restartWithNewHostKey(newKeyType); !why.isEmpty())
            QFAIL(qPrintable(why));
        const qsizetype logStart = m_sshd.log().size();

        Client client;
        connectClient(client, password());
        QTRY_COMPARE(client.failed.size(), 1);
        const QString text = client.failed[0][1].toString();
        QCOMPARE(client.failed[0][0].value<SshConnection::ErrorKind>(), SshConnection::ErrorKind::HostKeyChanged);
        QVERIFY2(text.contains(QLatin1String("Host key mismatch")), qPrintable(text));
        QVERIFY2(text.count(QLatin1String("SHA256:")) == 2, qPrintable(text));
        const HostKeyMismatch mismatch = client.connection->hostKeyMismatch();
        QCOMPARE(mismatch.hostName, QStringLiteral("[127.0.0.1]:%1").arg(m_sshd.port()));
        QCOMPARE(mismatch.recordedFingerprints.size(), 1);
        QVERIFY(mismatch.offeredFingerprint.startsWith(QLatin1String("SHA256:")));
        QVERIFY(mismatch.offeredFingerprint != mismatch.recordedFingerprints.at(0));
        // Give sshd a moment to log whatever it saw, then make sure no credentials reached it.
        QTest::qWait(200);
        QVERIFY(!m_sshd.log().mid(logStart).contains(QLatin1String("userauth-request")));

        // Trusting some other key changes nothing: the server must present the very key the user saw.
        Client other;
        other.connection->setAcceptedHostKey(mismatch.offeredKey.left(mismatch.offeredKey.size() - 4) + "AAAA");
        connectClient(other, password());
        QTRY_COMPARE(other.failed.size(), 1);
        QCOMPARE(other.failed[0][0].value<SshConnection::ErrorKind>(), SshConnection::ErrorKind::HostKeyChanged);

        // Trusting the key the server presented replaces the recorded one, so later connections need nothing.
        for (const QByteArray& accepted : {mismatch.offeredKey, QByteArray()}) {
            Client trusting;
            trusting.connection->setAcceptedHostKey(accepted);
            connectClient(trusting, password());
            QTRY_COMPARE(trusting.connected.size(), 1);
        }
        const QString knownHosts = QDir(m_data->path()).filePath(QStringLiteral("known_hosts"));
        QFile file(knownHosts);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray recorded = file.readAll();
        QCOMPARE(recorded.count('\n'), 1);
        QVERIFY(recorded.contains(mismatch.offeredKey));
        QCOMPARE(file.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
    }

    // Run after the host key has changed once: forgetting it lets the next connection record whatever it finds.
    void forgottenHostKeyIsRecordedAgain()
    {
        if (const QString why = m_sshd.restartWithNewHostKey(); !why.isEmpty())
            QFAIL(qPrintable(why));
        const QString knownHosts = QDir(m_data->path()).filePath(QStringLiteral("known_hosts"));
        {
            QFile file(knownHosts);
            QVERIFY(file.open(QIODevice::Append));
            file.write("# kept\nother.example.org ssh-ed25519 "
                       "AAAAC3NzaC1lZDI1NTE5AAAAIGrl0bJ5lOMZyvn4M2SPHH1oNmD7L9Rgfc2CmEh4zKwn\n");
        }
        QCOMPARE(forgetHostKey(knownHosts, QStringLiteral("127.0.0.1"), m_sshd.port()), QString());
        QFile file(knownHosts);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray left = file.readAll();
        QVERIFY2(!left.contains("127.0.0.1") && left.contains("# kept") && left.contains("other.example.org"),
                 left.constData());
        Client client;
        connectClient(client, password());
        QTRY_COMPARE(client.connected.size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestSshConnection)
#include "test_ssh_connection.moc"
