/*
 * Integration tests for MyTerm against a local sshd fixture. They cover password and stored-key
 * logins, credential and host-key dialogs, failure messages, locale variables, the end of a
 * connection, automatic reconnect, port forwards, resizing, and the release of sockets and monitor
 * timers. Each test builds its own terminal through open() with an account() record, and m_asked
 * records every dialog the terminal raises; init() clears it before each row. A message handler
 * installed in initTestCase keeps every log line of the run, and cleanupTestCase fails if any line
 * holds a password, the key passphrase or private key text.
 */
#include "local_profile.h"
#include "model/secure_item.h"
#include "open_sockets.h"
#include "session/auto_reconnect.h"
#include "session/my_term.h"
#include "session/session_forwards.h"
#include "session/term_info_map.h"
#include "ssh/link_changes.h"
#include "ssh/sftp_client.h"
#include "sshd_fixture.h"
#include "term_prompts.h"
#include "term_typing.h"

#include <QPointer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <memory>

namespace {

constexpr int connectWait = 15000;
// A password the server rejects; it is also among the secrets that must never be logged.
const QString wrongPassword = QStringLiteral("not-the-password-3");

// Every log line of the run, so the end can prove that no secret reached one.
QStringList& logLines()
{
    // A function-local static, so the handler can reach the list before any other global has been
    // set up.
    static QStringList lines;
    return lines;
}
// Saved so recordLog can pass messages on and cleanupTestCase can reinstall it.
QtMessageHandler previousHandler = nullptr;
void recordLog(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    logLines() << message;
    if (previousHandler)
        previousHandler(type, context, message);
}

// Port 0 asks the system for a free port; the probe closes when it goes out of scope, so
// connections to that port are then refused.
quint16 refusedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort(); // nobody listens once the probe is gone
}

// Monitor timers are recognised as active direct-child QTimers whose interval equals
// monitorIntervalMs.
int activeMonitorTimers(const MyTerm& term)
{
    int count = 0;
    for (const QTimer* timer : term.findChildren<QTimer*>(Qt::FindDirectChildrenOnly))
        count += timer->isActive() && timer->interval() == MyTerm::monitorIntervalMs ? 1 : 0;
    return count;
}

// For example "a\nb\n" becomes "a\r\nb\r\n  \r\n", which checks that line endings and trailing
// blanks don't stop the key from loading.
QByteArray withCrLf(QByteArray text)
{
    return text.replace("\n", "\r\n") + "  \r\n";
}

} // namespace

class TestMyTerm : public QObject
{
    Q_OBJECT

private:
    // Port 0 selects the fixture's port; a null keyPath leaves the record's key unset, but any
    // non-null string, even a blank one, is stored.
    SSHAccountPtr account(const QString& password, const QString& keyPath = QString(), quint16 port = 0) const
    {
        auto host =
            std::make_shared<SSHAccount>(QStringLiteral("127.0.0.1"), port ? port : m_sshd.port(), SshdFixture::user());
        host->password = password;
        if (!keyPath.isNull())
            host->keyPath = keyPath;
        return host;
    }
    // Every terminal is hooked to m_asked, so credential and host-key dialogs are recorded and
    // answered by the test.
    std::unique_ptr<MyTerm> open(SSHAccountPtr host)
    {
        auto term =
            std::make_unique<MyTerm>(std::move(host), QStringLiteral("session"), m_termInfoMap, *m_profile->storage);
        m_asked.install(*term);
        return term;
    }
    // The key text and passphrase are stored as a secure item whose uuid is returned for use as
    // the account's keyPath; the counter keeps the item names distinct.
    QString storeKey(const QByteArray& text, const QByteArray& passphrase)
    {
        auto key =
            std::make_shared<SecureItem>(QStringLiteral("key %1").arg(++m_keys), QStringLiteral("pem"),
                                         int(text.size()), QString::fromUtf8(text), QString::fromUtf8(passphrase));
        m_profile->storage->storageSecure(key);
        return key->uuid;
    }

    SshdFixture m_sshd;
    std::unique_ptr<LocalProfile> m_profile;
    // One map is shared by all tests and is keyed by the session key "session".
    TermInfoMap m_termInfoMap;
    int m_keys = 0;
    int m_socketsAtStart = 0;
    TermPrompts m_asked;

private Q_SLOTS:
    void initTestCase()
    {
        SSHD_FIXTURE_START(m_sshd);
        m_profile = std::make_unique<LocalProfile>();
        m_profile->openStorage();
        // The process-wide watch of sleep and network changes keeps its bus connection for good: not a connection's.
        LinkChanges::instance();
        m_socketsAtStart = openSockets();
        previousHandler = qInstallMessageHandler(recordLog);
    }

    void cleanupTestCase()
    {
        qInstallMessageHandler(previousHandler);
        // "PRIVATE KEY" catches any key text, whose header lines contain it.
        const QStringList secrets{SshdFixture::password(), wrongPassword,
                                  QString::fromUtf8(SshdFixture::keyPassphrase()), QStringLiteral("PRIVATE KEY")};
        for (const QString& line : logLines()) {
            for (const QString& secret : secrets)
                QVERIFY2(!line.contains(secret), qPrintable(line));
        }
    }

    // Each test and data row starts with no recorded dialogs.
    void init() { m_asked.clear(); }

    void passwordLogin_data()
    {
        QTest::addColumn<QString>("keyPath");
        QTest::newRow("no key") << QString();
        // A key path of only whitespace must behave like having no key.
        QTest::newRow("blank key path") << QStringLiteral(" \t ");
    }

    void passwordLogin()
    {
        QFETCH(QString, keyPath);
        auto term = open(account(SshdFixture::password(), keyPath));
        QString error;
        // Before any connection there is no SFTP client, and the error text says so.
        QVERIFY(!term->sshFtp(&error));
        QCOMPARE(error, QStringLiteral("sshFtp was never set"));
        // No monitor timer exists until the session is up.
        QCOMPARE(term->monitorTimer(), nullptr);

        QTRY_VERIFY_WITH_TIMEOUT(showsPrompt(*term), connectWait);
        QVERIFY2(!screen(*term).contains(QLatin1String("Connect")), qPrintable(screen(*term)));
        QVERIFY(term->sshClient() && term->sshSession() && term->sshFtp());
        QCOMPARE(activeMonitorTimers(*term), 1);
        QVERIFY(m_asked.credentials.isEmpty());

        // Malformed UTF-8 from the remote is shown replaced and the rest of the stream still arrives.
        typeLine(*term, QStringLiteral("printf 'bad-\\377\\376-%s\\n' good; echo after-$((6*7))"));
        QTRY_VERIFY(screen(*term).contains(QLatin1String("after-42")));
        QVERIFY2(screen(*term).contains(QStringLiteral("bad-\uFFFD\uFFFD-good")), qPrintable(screen(*term)));

        // Stopping the monitor clears the timer pointer and leaves no active monitor timer.
        term->stopMonitor();
        QCOMPARE(term->monitorTimer(), nullptr);
        QCOMPARE(activeMonitorTimers(*term), 0);
    }

    void keyLogin_data()
    {
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QByteArray>("passphrase");
        QTest::addColumn<QString>("failure");

        // Keys with CRLF line endings and trailing blanks must still load.
        QTest::newRow("OpenSSH ed25519, CRLF")
            << withCrLf(m_sshd.ed25519Key()) << SshdFixture::keyPassphrase() << QString();
        QTest::newRow("PEM RSA, CRLF") << withCrLf(m_sshd.rsaPemKey()) << SshdFixture::keyPassphrase() << QString();
        QTest::newRow("wrong passphrase")
            << m_sshd.ed25519Key() << QByteArray("wrong") << QStringLiteral("Private key could not be read");
        // A whitespace-only key file, or a synced key record without its text: still a key login, never the
        // password with the credentials dialog.
        const QString noText = QStringLiteral("Private key could not be read: the key holds no text");
        QTest::newRow("blank key text") << QByteArray(" \r\n\t\n") << QByteArray() << noText;
        QTest::newRow("no key text") << QByteArray() << SshdFixture::keyPassphrase() << noText;
    }

    void keyLogin()
    {
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, passphrase);
        QFETCH(QString, failure);
        // The password is wrong: only the key can get in, and it is never offered next to a key.
        auto term = open(account(wrongPassword, storeKey(key, passphrase)));
        if (failure.isEmpty()) {
            QTRY_VERIFY_WITH_TIMEOUT(showsPrompt(*term), connectWait);
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(screen(*term).contains(QLatin1String("Connect fail: ")), connectWait);
        // The expected text has no "Connected" line between the progress line and the failure.
        const QString expected = QStringLiteral("Connecting....\nConnect fail: ") + failure;
        QVERIFY2(screen(*term).startsWith(expected), qPrintable(screen(*term)));
        // Gives the terminal time to raise a credentials dialog, which must not come.
        QTest::qWait(200);
        QVERIFY(m_asked.credentials.isEmpty());
        QVERIFY(!term->connected());
    }

    void wrongPasswordAsksAgain_data()
    {
        QTest::addColumn<bool>("confirm");
        QTest::newRow("confirm the right password") << true;
        QTest::newRow("cancel") << false;
    }

    void wrongPasswordAsksAgain()
    {
        QFETCH(bool, confirm);
        const SSHAccountPtr host = account(wrongPassword);
        auto term = open(host);
        // One dialog is expected, offering the account's current user name.
        QTRY_COMPARE_WITH_TIMEOUT(m_asked.credentials.size(), 1, connectWait);
        QCOMPARE(m_asked.credentials[0], SshdFixture::user());
        const QString failed = screen(*term);
        QVERIFY2(failed.startsWith(
                     QLatin1String("Connecting....\nConnected\nConnect fail: Authentication failed: server offers")),
                 qPrintable(failed));
        // The rejected password never appears on screen.
        QVERIFY(!failed.contains(wrongPassword));

        if (!confirm) {
            // Cancelling leaves the screen as it was and raises no further dialog.
            m_asked.credentialsAnswer(std::nullopt);
            QTest::qWait(300);
            QCOMPARE(screen(*term), failed);
            QCOMPARE(m_asked.credentials.size(), 1);
            QVERIFY(!term->connected());
            return;
        }
        m_asked.credentialsAnswer(MyTerm::Credentials{SshdFixture::user(), SshdFixture::password()});
        // Answering the dialog writes the new password into the shared account record itself.
        QCOMPARE(host->password.value_or(QString()), SshdFixture::password()); // the shared record itself, in memory
        // The new attempt starts at once, before the event loop runs.
        QVERIFY(screen(*term).endsWith(QLatin1String("Connecting....")));
        QTRY_VERIFY_WITH_TIMEOUT(showsPrompt(*term), connectWait);
        QVERIFY2(!screen(*term).contains(QLatin1String("Connect fail")), qPrintable(screen(*term)));
        // The user name may be logged, unlike the secrets checked at the end.
        QVERIFY(logLines().contains(SshdFixture::user()));
    }

    void emptyUserNameAsksForOne()
    {
        const SSHAccountPtr host = account(SshdFixture::password());
        // An empty user name fails with its own message and asks with an empty name; the answer
        // then fills the shared record.
        host->username.clear();
        auto term = open(host);
        QTRY_COMPARE_WITH_TIMEOUT(m_asked.credentials.size(), 1, connectWait);
        QCOMPARE(m_asked.credentials[0], QString());
        QVERIFY2(screen(*term).contains(QLatin1String("Connect fail: No user name given")), qPrintable(screen(*term)));
        m_asked.credentialsAnswer(MyTerm::Credentials{SshdFixture::user(), SshdFixture::password()});
        QTRY_VERIFY_WITH_TIMEOUT(showsPrompt(*term), connectWait);
        QCOMPARE(host->username, SshdFixture::user());
    }

    void failsWithoutPrompt_data()
    {
        QTest::addColumn<QString>("keyPath");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QString>("expected");

        // A refused port fails before the key record is looked up, so the third row shows the same
        // text as the first.
        QTest::newRow("refused port") << QString() << true
                                      << QStringLiteral("Connecting....\nConnect fail: Connection refused");
        QTest::newRow("missing key record")
            << QStringLiteral("gone-key") << false
            << QStringLiteral(
                   "Connecting....\nConnected\nConnect fail: sshClient was never set: no key record gone-key");
        QTest::newRow("missing key record, refused port")
            << QStringLiteral("gone-key") << true << QStringLiteral("Connecting....\nConnect fail: Connection refused");
    }

    void failsWithoutPrompt()
    {
        QFETCH(QString, keyPath);
        QFETCH(bool, refused);
        QFETCH(QString, expected);
        // Only this row's log lines are scanned below.
        const qsizetype logStart = logLines().size();
        auto term = open(account(SshdFixture::password(), keyPath, refused ? refusedPort() : 0));
        QTRY_VERIFY_WITH_TIMEOUT(screen(*term).contains(QLatin1String("Connect fail: ")), connectWait);
        QTest::qWait(200);
        QVERIFY2(screen(*term).startsWith(expected), qPrintable(screen(*term)));
        QVERIFY(m_asked.credentials.isEmpty());
        QVERIFY(!term->connected());
        // A retry's progress starts on a line of its own, not on the end of the failure text.
        term->initTerm();
        QVERIFY2(screen(*term).endsWith(QLatin1String("\nConnecting....")), qPrintable(screen(*term)));

        // A socket error leaves its details on the console: the error, the user and the host.
        bool detailed = false;
        for (const QString& line : logLines().mid(logStart))
            detailed |= line.contains(QLatin1String("Connection refused")) && line.contains(SshdFixture::user()) &&
                        line.contains(QLatin1String("127.0.0.1"));
        // Only the refused rows log a socket error; the missing-key row must not produce such a
        // line.
        QCOMPARE(detailed, refused);
    }

    // The local LANG and LC_* go to the shell where the server takes them; where it refuses them the shell opens all
    // the same.
    void localeReachesTheShell()
    {
        // A null saved value means the variable was unset, so the guard unsets it again instead of
        // setting it empty.
        const QByteArray savedLang = qgetenv("LANG");
        const QByteArray savedTime = qgetenv("LC_TIME");
        qputenv("LANG", "C.UTF-8");
        qputenv("LC_TIME", "POSIX");
        const auto restore = qScopeGuard([&] {
            for (const auto& [name, saved] : {std::pair{"LANG", savedLang}, std::pair{"LC_TIME", savedTime}}) {
                if (saved.isNull())
                    qunsetenv(name);
                else
                    qputenv(name, saved);
            }
        });

        // The default fixture refuses the variables, and the shell must still open.
        auto refused = open(account(SshdFixture::password()));
        QTRY_VERIFY_WITH_TIMEOUT(showsPrompt(*refused), connectWait);

        // A second server that accepts LANG and LC_* variables.
        SshdFixture accepting;
        accepting.setExtraConfig(QStringLiteral("AcceptEnv LANG LC_*"));
        QCOMPARE(accepting.start(), QString());
        auto term = open(account(SshdFixture::password(), QString(), accepting.port()));
        QTRY_VERIFY_WITH_TIMEOUT(showsPrompt(*term), connectWait);
        typeLine(*term, QStringLiteral("echo \"lang=$LANG time=$LC_TIME end\""));
        // The leading newline skips the echoed command line, which holds "$LANG" rather than its
        // value.
        QTRY_VERIFY2_WITH_TIMEOUT(screen(*term).contains(QLatin1String("\nlang=C.UTF-8 time=POSIX end")),
                                  qPrintable(screen(*term)), connectWait);
    }

    void connectionEnd_data()
    {
        QTest::addColumn<bool>("killed");
        QTest::newRow("shell exits") << false;
        QTest::newRow("server process killed") << true;
    }

    // With automatic reconnect turned off, a lost connection says so and waits for Enter.
    void connectionEnd()
    {
        QFETCH(bool, killed);
        // A limit of 0 turns automatic reconnect off, and the guard restores it afterwards.
        m_profile->storage->setConfig(reconnectLimitKey, 0);
        const auto restore = qScopeGuard([this] { m_profile->storage->removeConfig(reconnectLimitKey); });
        auto term = open(account(SshdFixture::password()));
        QTRY_VERIFY_WITH_TIMEOUT(showsPrompt(*term), connectWait);
        if (killed)
            m_sshd.killSessions();
        else
            typeLine(*term, QStringLiteral("exit"));
        QTRY_VERIFY_WITH_TIMEOUT(term->closed(), connectWait);
        // A killed server adds an error line and a "Connection lost" reason; a plain exit only
        // shows the closing line.
        static const QRegularExpression withError(
            QStringLiteral("Connection closed with error: .+\nConnection closed\nConnection lost \\(.+\\)\\. "
                           "Press Enter to reconnect\\.$"));
        static const QRegularExpression normalEnd(QStringLiteral("\nConnection closed\nPress Enter to reconnect\\.$"));
        QVERIFY2((killed ? withError : normalEnd).match(screen(*term)).hasMatch(), qPrintable(screen(*term)));
        QVERIFY(term->connected()); // stays set after the end
        // Waits to show that the terminal makes no reconnect attempt of its own.
        QTest::qWait(1500);
        QVERIFY(term->closed()); // no attempt of its own
    }

    // Sessions killed and the server down for a while: the tab counts down, retries while the server refuses, and
    // once it is back has a new shell in the same directory under the scroll-back it had.
    void reconnectsAfterServerRestart()
    {
        auto term = open(account(SshdFixture::password()));
        QTRY_VERIFY_WITH_TIMEOUT(showsPrompt(*term) && m_termInfoMap.get(QStringLiteral("session")) &&
                                     m_termInfoMap.get(QStringLiteral("session"))->currentDirectory,
                                 connectWait);
        typeLine(*term, QStringLiteral("cd /tmp; echo before-$((6*7))"));
        QTRY_VERIFY(screen(*term).contains(QLatin1String("before-42")));
        // What the terminal view publishes once the server confirms the directory.
        TermInfo info = *m_termInfoMap.get(QStringLiteral("session"));
        info.currentDirectory = QStringLiteral("/tmp");
        m_termInfoMap.put(QStringLiteral("session"), info);

        // While the server is down the countdown runs and its retries are refused, giving "Still
        // no connection".
        m_sshd.stop();
        QTRY_VERIFY_WITH_TIMEOUT(screen(*term).contains(QLatin1String("reconnecting in")), connectWait);
        QVERIFY2(screen(*term).contains(QLatin1String("Connection lost (")), qPrintable(screen(*term)));
        QTRY_VERIFY_WITH_TIMEOUT(screen(*term).contains(QLatin1String("Still no connection")), connectWait);
        QCOMPARE(m_sshd.restart(), QString());

        // Several refused retries may pass before the restarted server answers, hence the longer
        // wait.
        QTRY_VERIFY_WITH_TIMEOUT(screen(*term).contains(QLatin1String("Reconnected ")), 3 * connectWait);
        QVERIFY(!term->closed());
        typeLine(*term, QStringLiteral("echo \"where=$(pwd)\""));
        QTRY_VERIFY2_WITH_TIMEOUT(screen(*term).contains(QLatin1String("\nwhere=/tmp")), qPrintable(screen(*term)),
                                  connectWait);
        QVERIFY(screen(*term).contains(QLatin1String("before-42")));
        QVERIFY(m_asked.credentials.isEmpty()); // the saved password was used again
        QCOMPARE(activeMonitorTimers(*term), 1);
    }

    // A rule that starts with the session listens again after a reconnect; a tunnels-only host opens no shell.
    void forwardsComeBackAfterReconnect_data()
    {
        QTest::addColumn<bool>("tunnelsOnly");
        QTest::newRow("with a shell") << false;
        QTest::newRow("tunnels only") << true;
    }
    void forwardsComeBackAfterReconnect()
    {
        QFETCH(bool, tunnelsOnly);
        // The rule listens on a freed local port and forwards to this server.
        QTcpServer target;
        QVERIFY(target.listen(QHostAddress::LocalHost, 0));
        PortForwardRule rule;
        rule.listenPort = refusedPort();
        rule.target = QStringLiteral("127.0.0.1");
        rule.targetPort = target.serverPort();
        SSHAccountPtr host = account(SshdFixture::password());
        host->forwards = {rule};
        host->tunnelsOnly = tunnelsOnly;
        auto term = open(host);
        const auto& entries = term->forwards()->entries();
        QCOMPARE(entries.size(), size_t(1));
        // Connects to the forward's port and waits up to 10 s for the target to accept; the
        // accepted socket is deleted right away.
        const auto reaches = [&] {
            QTcpSocket client;
            client.connectToHost(QHostAddress::LocalHost, quint16(rule.listenPort));
            if (!client.waitForConnected(5000))
                return false;
            const bool reached = QTest::qWaitFor([&] { return target.hasPendingConnections(); }, 10000);
            delete target.nextPendingConnection();
            return reached;
        };
        // The first pass checks the forward before the sessions are killed, and the second after
        // the reconnect.
        for (int connection = 0; connection < 2; ++connection) {
            QTRY_VERIFY2_WITH_TIMEOUT(entries[0].status.state == PortForwardStatus::State::Listening,
                                      qPrintable(entries[0].status.error + QLatin1Char(' ') + screen(*term)),
                                      connectWait);
            QVERIFY(reaches());
            if (connection == 0) {
                // Lost once the session stands: a connection lost while its shell opens is not brought back.
                QTRY_VERIFY_WITH_TIMEOUT(tunnelsOnly ? screen(*term).contains(QLatin1String("Tunnels only"))
                                                     : showsPrompt(*term),
                                         connectWait);
                // Killing the sessions must take the forward out of Listening.
                m_sshd.killSessions();
                QTRY_VERIFY_WITH_TIMEOUT(entries[0].status.state != PortForwardStatus::State::Listening, connectWait);
            }
        }
        QTRY_VERIFY_WITH_TIMEOUT(screen(*term).contains(QLatin1String("Reconnected ")), connectWait);
        QCOMPARE(screen(*term).contains(QLatin1String("Tunnels only")), tunnelsOnly);
        // A tunnels-only host has no shell session.
        QCOMPARE(term->sshSession() != nullptr, !tunnelsOnly);
        // Stopped by hand, the port closes.
        term->forwards()->stop(0);
        QTRY_VERIFY(!reaches());
    }

    // A login the server refuses on the way back ends the attempts at once, with the reason on screen; Enter then
    // tries again by hand. Esc stops a countdown.
    void reconnectStops()
    {
        auto host = account(SshdFixture::password());
        auto term = open(host);
        QTRY_VERIFY_WITH_TIMEOUT(showsPrompt(*term), connectWait);
        // The shared record now holds a wrong password, so the reconnect's login is refused.
        host->password = wrongPassword;
        m_sshd.killSessions();
        QTRY_VERIFY_WITH_TIMEOUT(m_asked.credentials.size() == 1, 3 * connectWait);
        QVERIFY2(screen(*term).endsWith(QLatin1String("Reconnect stopped: the server refused the login. "
                                                      "Press Enter to reconnect.")),
                 qPrintable(screen(*term)));
        // The number of attempts must not grow during the next 3 s.
        const qsizetype attempts = screen(*term).count(QLatin1String("Connecting...."));
        QTest::qWait(3000);
        QCOMPARE(screen(*term).count(QLatin1String("Connecting....")), attempts);
        QCOMPARE(m_asked.credentials.size(), 1);

        // The user cancels the dialog, fixes the password elsewhere and presses Enter.
        m_asked.credentialsAnswer(std::nullopt);
        host->password = SshdFixture::password();
        // Enter starts a new attempt by hand with the corrected password.
        term->terminal().sendKey(VTERM_KEY_ENTER);
        QTRY_VERIFY_WITH_TIMEOUT(screen(*term).contains(QLatin1String("Reconnected ")), connectWait);

        // Esc during the countdown: nothing more is tried.
        QTRY_VERIFY_WITH_TIMEOUT(showsPrompt(*term) && !term->closed(), connectWait);
        const qsizetype reconnected = screen(*term).count(QLatin1String("Reconnected "));
        m_sshd.killSessions();
        // counting() is true while the reconnect countdown runs.
        QTRY_VERIFY_WITH_TIMEOUT(term->autoReconnect().counting(), connectWait);
        term->terminal().sendKey(VTERM_KEY_ESCAPE);
        QVERIFY2(screen(*term).endsWith(QLatin1String("Reconnect stopped. Press Enter to reconnect.")),
                 qPrintable(screen(*term)));
        QTest::qWait(2500);
        QVERIFY(term->closed());
        QCOMPARE(screen(*term).count(QLatin1String("Reconnected ")), reconnected);
    }

    void resizeReachesRemote()
    {
        auto term = open(account(SshdFixture::password()));
        // Columns come first here; stty size prints rows first, hence "30 100".
        term->terminal().resize(100, 30); // the view sized the terminal before the shell opened
        QTRY_VERIFY_WITH_TIMEOUT(showsPrompt(*term), connectWait);
        typeLine(*term, QStringLiteral("stty size"));
        QTRY_VERIFY(screen(*term).contains(QLatin1String("\n30 100")));
        term->terminal().resize(120, 40);
        typeLine(*term, QStringLiteral("stty size"));
        QTRY_VERIFY(screen(*term).contains(QLatin1String("\n40 120")));
    }

    void keysBeforeConnectAreNotSent()
    {
        auto term = open(account(SshdFixture::password()));
        // Typed before the connection is up; these keys must be discarded.
        typeLine(*term, QStringLiteral("echo early-$((6*7))"));
        QTRY_VERIFY_WITH_TIMEOUT(showsPrompt(*term), connectWait);
        typeLine(*term, QStringLiteral("echo late-$((6*7))"));
        QTRY_VERIFY(screen(*term).contains(QLatin1String("late-42")));
        QVERIFY2(!screen(*term).contains(QLatin1String("early")), qPrintable(screen(*term)));
    }

    void reconnectReleasesTheEarlierConnection()
    {
        // Connections of earlier tests close on their own threads; let them finish first.
        QTRY_COMPARE_WITH_TIMEOUT(openSockets(), m_socketsAtStart, connectWait);
        {
            auto term = open(account(SshdFixture::password()));
            QTRY_VERIFY_WITH_TIMEOUT(showsPrompt(*term), connectWait);
            const int oneConnection = openSockets();
            // The QPointer turns null once the first monitor timer is deleted.
            const QPointer<QTimer> firstTimer = term->monitorTimer();

            // initTerm on a live terminal replaces its connection; the old timer and socket must
            // go and the count must return to one connection.
            term->initTerm();
            QVERIFY(screen(*term).endsWith(QLatin1String("Connecting....")));
            QTRY_VERIFY_WITH_TIMEOUT(!screen(*term).contains(QLatin1String("Connecting")) && showsPrompt(*term),
                                     connectWait);
            QCOMPARE(activeMonitorTimers(*term), 1);
            QTRY_VERIFY(firstTimer.isNull());
            QTRY_COMPARE(openSockets(), oneConnection);
            typeLine(*term, QStringLiteral("echo again-$((6*7))"));
            QTRY_VERIFY(screen(*term).contains(QLatin1String("again-42")));
            // The released connection's end never reaches the screen.
            QVERIFY2(!screen(*term).contains(QLatin1String("Connection closed")), qPrintable(screen(*term)));
        }
        // Once the terminal is destroyed, every socket it opened is released.
        QTRY_COMPARE(openSockets(), m_socketsAtStart);
    }

    void closeTermInfoRemovesTheEntry()
    {
        // A refused port is used because this test needs no live session.
        auto term = open(account(SshdFixture::password(), QString(), refusedPort()));
        TermInfo info;
        info.tapIndex = 2;
        m_termInfoMap.put(term->sessionKey(), info);
        QSignalSpy changed(&m_termInfoMap, &TermInfoMap::changed);
        term->closeTermInfo();
        QVERIFY(!m_termInfoMap.contains(term->sessionKey()));
        // Removal emits changed exactly once, with the session key.
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed[0][0].toString(), term->sessionKey());
    }

    void changedHostKeyAsksTheUser_data()
    {
        QTest::addColumn<bool>("trust");
        QTest::newRow("cancel") << false;
        QTest::newRow("trust the new key") << true;
    }

    // Last: it gives the server a new host key (each row its own).
    void changedHostKeyAsksTheUser()
    {
        QFETCH(bool, trust);
        {
            // Whatever an earlier row left recorded, the session below records the server's key of now.
            const QString knownHosts = m_profile->data.path() + QStringLiteral("/known_hosts");
            QCOMPARE(forgetHostKey(knownHosts, QStringLiteral("127.0.0.1"), m_sshd.port()), QString());
            auto known = open(account(SshdFixture::password()));
            QTRY_VERIFY_WITH_TIMEOUT(showsPrompt(*known), connectWait);
        }
        // A non-empty reason means the restart failed, and the test stops with it.
        if (const QString why = m_sshd.restartWithNewHostKey(); !why.isEmpty())
            QFAIL(qPrintable(why));
        // Only server log lines written after this point are checked.
        const qsizetype logStart = m_sshd.log().size();

        auto term = open(account(SshdFixture::password()));
        QTRY_COMPARE_WITH_TIMEOUT(m_asked.hostKeys.size(), 1, connectWait);
        const QString failed = screen(*term);
        QVERIFY2(failed.startsWith(QLatin1String("Connecting....\nConnected\nConnect fail: Host key mismatch")),
                 qPrintable(failed));
        const HostKeyMismatch mismatch = m_asked.hostKeys.at(0);
        QCOMPARE(mismatch.recordedFingerprints.size(), 1);
        QVERIFY(mismatch.offeredFingerprint.startsWith(QLatin1String("SHA256:")));
        QVERIFY(mismatch.offeredFingerprint != mismatch.recordedFingerprints.at(0));
        QVERIFY(failed.contains(mismatch.offeredFingerprint) && failed.contains(mismatch.recordedFingerprints.at(0)));
        // While the user reads the dialog, nothing has gone to the server.
        QTest::qWait(200);
        QVERIFY(m_asked.credentials.isEmpty());
        // No authentication request may reach the server while the dialog is open.
        QVERIFY(!m_sshd.log().mid(logStart).contains(QLatin1String("userauth-request")));

        m_asked.hostKeyAnswer(trust);
        if (!trust) {
            QTest::qWait(300);
            QCOMPARE(screen(*term), failed);
            QVERIFY(!term->connected());
            QVERIFY(!m_sshd.log().mid(logStart).contains(QLatin1String("userauth-request")));
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(showsPrompt(*term), connectWait);
        QCOMPARE(m_asked.hostKeys.size(), 1);
        // The new key is the recorded one now: the next session connects without asking.
        auto next = open(account(SshdFixture::password()));
        QTRY_VERIFY_WITH_TIMEOUT(showsPrompt(*next), connectWait);
        QCOMPARE(m_asked.hostKeys.size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestMyTerm)
#include "test_my_term.moc"
