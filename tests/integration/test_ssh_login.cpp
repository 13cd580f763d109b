/*
 * Integration tests that log an SshConnection in to local sshd fixtures and check the outcome and
 * its wording: failure text, a key followed by keyboard-interactive PAM rounds, the cap on
 * question rounds, agent login and fallback, agent forwarding, and CA-signed certificates.
 * initTestCase starts three servers, a temporary data directory and an ssh-agent loaded with the
 * fixture key, and uses ssh-keygen to make a CA and user certificates. Each test builds a Client,
 * which records signals and answers keyboard-interactive rounds from a script, then connects and
 * waits until exactly one end signal has fired.
 */
#include "ssh/ssh_connection.h"
#include "sshd_fixture.h"
#include "temp_data_dir.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <memory>
#include <optional>

namespace {

// The code the fixture's PAM service wants after the password (scripts/setup).
const QString secondCode = QStringLiteral("246810");
// Name the client gives the key in failure text, as in "tried key id_test".
const QString keyName = QStringLiteral("id_test");

// Runs a helper program to the end; empty on success, else what went wrong.
QString run(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment = {})
{
    QProcess process;
    // A default QProcessEnvironment is empty, so callers that pass none leave the child with the
    // inherited environment.
    if (!environment.isEmpty())
        process.setProcessEnvironment(environment);
    process.start(program, arguments);
    // A timeout after 30 s, a crash or a nonzero exit all count as failure, reported with whatever
    // the program wrote to stderr.
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return program + QStringLiteral(" failed: ") + QString::fromLocal8Bit(process.readAllStandardError());
    return {};
}

// Returns an empty string on success; a short write counts as failure.
QString writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return QStringLiteral("%1 could not be written").arg(path);
    // Owner-only permissions, because ssh-add refuses private key files that others can read.
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    return {};
}

// Gives an empty array when the file cannot be opened, so a missing key or certificate shows up
// later as a failed login rather than here.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// One connection under test with everything it reports recorded; the server's questions are answered from a
// script, one answer list per round (none: cancel), and recorded.
struct Client
{
    Client() : connection(std::make_unique<SshConnection>())
    {
        // Shell output piles up across chunks; tests search the whole of it.
        QObject::connect(connection.get(), &SshConnection::shellOutput,
                         [this](const QByteArray& chunk) { output += chunk; });
        // Each round is recorded before it is answered, so a cancelled round is still counted;
        // once the script runs out, the answer is nullopt, which cancels.
        connection->setKeyboardInteractivePrompt([this](const KbdIntRound& round, SshConnection::KbdIntAnswer answer) {
            rounds.append(round);
            answer(script.isEmpty() ? std::nullopt : script.takeFirst());
        });
    }

    // Must stay declared before the spies: members initialize in declaration order and the spies
    // read connection.get().
    std::unique_ptr<SshConnection> connection;
    QSignalSpy connected{connection.get(), &SshConnection::connected};
    QSignalSpy failed{connection.get(), &SshConnection::connectFailed};
    QSignalSpy notes{connection.get(), &SshConnection::loginNote};
    // Consumed front to back, one entry per round; a nullopt entry cancels that round.
    QList<std::optional<QStringList>> script;
    QList<KbdIntRound> rounds;
    QByteArray output;

    // Argument 0 of connectFailed is the error kind, argument 1 the message; an empty string means
    // nothing failed.
    QString failure() const { return failed.isEmpty() ? QString() : failed.first().at(1).toString(); }
    SshConnection::ErrorKind failureKind() const { return failed.first().at(0).value<SshConnection::ErrorKind>(); }
};

} // namespace

class TestSshLogin : public QObject
{
    Q_OBJECT

private:
    // The fixture's ed25519 key, passphrase-protected, under its name.
    SshAuth fixtureKey(const SshdFixture& sshd) const
    {
        // The agent is turned off so only this key is tried, which keeps the "tried" list in
        // failure text to the key alone.
        SshAuth auth = SshAuth::privateKey(sshd.ed25519Key(), SshdFixture::keyPassphrase());
        auth.keyName = keyName;
        auth.useAgent = false;
        return auth;
    }
    void connectClient(Client& client, SshAuth auth, quint16 port)
    {
        // Every test connects over loopback as the fixture's user.
        client.connection->connectToHost(QStringLiteral("127.0.0.1"), port, SshdFixture::user(), std::move(auth));
    }
    void waitForEnd(Client& client)
    {
        // Passes only when the connected and failed counts add up to exactly 1 within 20 s.
        QTRY_COMPARE_WITH_TIMEOUT(client.connected.size() + client.failed.size(), 1, 20000);
    }
    QString startAgent()
    {
        // The socket lives in the temporary directory, so m_data must exist before this runs.
        m_agentSocket = m_data->path() + QStringLiteral("/agent.sock");
        m_agent = std::make_unique<QProcess>();
        // -D keeps ssh-agent in the foreground, so m_agent owns the agent process itself and
        // terminate stops it; -a binds the given socket path.
        m_agent->start(QStringLiteral("ssh-agent"), {QStringLiteral("-D"), QStringLiteral("-a"), m_agentSocket});
        const QDeadlineTimer deadline(10000);
        // The agent creates its socket in its own time; poll every 20 ms for up to 10 s.
        while (!QFile::exists(m_agentSocket) && !deadline.hasExpired())
            QThread::msleep(20);
        if (!QFile::exists(m_agentSocket))
            return QStringLiteral("ssh-agent did not start");
        // The key is passphrase-protected: ssh-add asks its passphrase through an askpass program.
        const QString key = m_data->path() + QStringLiteral("/agent_key");
        const QString askpass = m_data->path() + QStringLiteral("/askpass");
        if (const QString error = writeFile(key, m_sshd.ed25519Key()); !error.isEmpty())
            return error;
        // The askpass script prints the passphrase, which is what ssh-add reads in place of a
        // terminal prompt.
        if (const QString error = writeFile(askpass, "#!/bin/sh\necho '" + SshdFixture::keyPassphrase() + "'\n");
            !error.isEmpty())
            return error;
        QFile::setPermissions(askpass, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Points ssh-add at this agent and, through SSH_ASKPASS_REQUIRE=force, makes it use the
        // askpass script even without a terminal.
        environment.insert(QStringLiteral("SSH_AUTH_SOCK"), m_agentSocket);
        environment.insert(QStringLiteral("SSH_ASKPASS"), askpass);
        environment.insert(QStringLiteral("SSH_ASKPASS_REQUIRE"), QStringLiteral("force"));
        environment.insert(QStringLiteral("DISPLAY"), QStringLiteral(":0"));
        return run(QStringLiteral("ssh-add"), {key}, environment);
    }

    // Plain server taking publickey and password logins.
    SshdFixture m_sshd;
    SshdFixture m_twoFactor; // key, then password and code through PAM
    // Trusts the test CA; only certificate logins are expected to succeed here.
    SshdFixture m_certificates;
    std::unique_ptr<TempDataDir> m_data;
    std::unique_ptr<QProcess> m_agent;
    QString m_agentSocket;
    QByteArray m_userKey; // not authorized: only its certificates open the door
    // Certificate text keyed by the row names "valid", "expired" and "wrong principal".
    QMap<QString, QByteArray> m_userCertificates;

private Q_SLOTS:
    void initTestCase()
    {
        SSHD_FIXTURE_START(m_sshd);
        // Created after the first server starts and before startAgent, which writes into it.
        m_data = std::make_unique<TempDataDir>();
        const QString agentError = startAgent();
        QVERIFY2(agentError.isEmpty(), qPrintable(agentError));

        m_twoFactor.setPamService(QStringLiteral("ostrel-test-kbdint"));
        // The server demands a key first, then keyboard-interactive answered through the named PAM
        // service.
        m_twoFactor.setExtraConfig(QStringLiteral("AuthenticationMethods publickey,keyboard-interactive"));
        if (const QString why = m_twoFactor.start(); !why.isEmpty())
            QFAIL(qPrintable(why));

        // A certificate authority the server trusts, and certificates it signed for a key of their own.
        const QString folder = m_data->path();
        // Quiet ed25519 generation with an empty passphrase; each call appends the output path
        // after -f.
        const QStringList keygen{
            QStringLiteral("-q"), QStringLiteral("-t"), QStringLiteral("ed25519"), QStringLiteral("-N"), QString(),
            QStringLiteral("-f")};
        // Writes the CA private key to ca and its public half to ca.pub, which the certificate
        // server trusts.
        QCOMPARE(run(QStringLiteral("ssh-keygen"), keygen + QStringList{folder + QStringLiteral("/ca")}), QString());
        // Validity "-5m:+1h" runs from five minutes ago to an hour ahead; "expired" uses a window
        // that has already ended; "wrong principal" names a different user.
        const struct
        {
            QString name;
            QString principal;
            QString validity;
        } certificates[] = {{QStringLiteral("valid"), SshdFixture::user(), QStringLiteral("-5m:+1h")},
                            {QStringLiteral("expired"), SshdFixture::user(), QStringLiteral("20200101:20200102")},
                            {QStringLiteral("wrong principal"), QStringLiteral("somebody"), QStringLiteral("-5m:+1h")}};
        const QString user = folder + QStringLiteral("/user");
        QCOMPARE(run(QStringLiteral("ssh-keygen"), keygen + QStringList{user}), QString());
        m_userKey = readFile(user);
        for (const auto& certificate : certificates) {
            // Signs user.pub with the CA, giving identity (-I), principal (-n) and validity (-V);
            // ssh-keygen writes user-cert.pub.
            QCOMPARE(
                run(QStringLiteral("ssh-keygen"),
                    {QStringLiteral("-q"), QStringLiteral("-s"), folder + QStringLiteral("/ca"), QStringLiteral("-I"),
                     QStringLiteral("ostrel-test"), QStringLiteral("-n"), certificate.principal, QStringLiteral("-V"),
                     certificate.validity, user + QStringLiteral(".pub")}),
                QString());
            // Each signing overwrites user-cert.pub, so it is read right after each one.
            m_userCertificates.insert(certificate.name, readFile(user + QStringLiteral("-cert.pub")));
        }
        // The server then accepts the user key only through a certificate this CA signed for the
        // fixture user.
        m_certificates.setExtraConfig(QStringLiteral("TrustedUserCAKeys %1/ca.pub").arg(folder));
        if (const QString why = m_certificates.start(); !why.isEmpty())
            QFAIL(qPrintable(why));
    }

    void cleanupTestCase()
    {
        if (m_agent) {
            // The agent runs in the foreground, so terminating the QProcess ends it; then wait up
            // to 5 s.
            m_agent->terminate();
            m_agent->waitForFinished(5000);
        }
    }

    // The failure says what the server offered and what was tried, in the order tried.
    void failureNamesOfferedAndTriedMethods()
    {
        Client client;
        // A wrong password with the agent off: the server rejects it and the message lists the
        // offered methods, then the one tried.
        SshAuth auth = SshAuth::password([] { return QStringLiteral("not the password"); });
        auth.useAgent = false;
        connectClient(client, std::move(auth), m_sshd.port());
        waitForEnd(client);
        QCOMPARE(client.failureKind(), SshConnection::ErrorKind::Authentication);
        QCOMPARE(client.failure(), QStringLiteral("Authentication failed: server offers publickey, password; "
                                                  "tried password"));
    }

    void keyThenKeyboardInteractive_data()
    {
        QTest::addColumn<QList<std::optional<QStringList>>>("script");
        QTest::addColumn<bool>("savedPassword");
        QTest::addColumn<QStringList>("prompts"); // the prompts shown, round by round
        // Any other value is an ErrorKind cast to int, compared with the failure kind.
        QTest::addColumn<int>("kind");            // -1: connected
        QTest::addColumn<QString>("failure");

        const QStringList both{QStringLiteral("Password: "), QStringLiteral("STRESS Password: ")};
        // The last round of a PAM login asks nothing: it is answered without a dialog.
        QTest::newRow("password and code")
            << QList<std::optional<QStringList>>{QStringList{SshdFixture::password()}, QStringList{secondCode}} << false
            << both << -1 << QString();
        // The saved password answers the first round without a dialog, so only the code prompt is
        // shown and the script holds just the code.
        QTest::newRow("saved password answers the password question")
            << QList<std::optional<QStringList>>{QStringList{secondCode}} << true
            << QStringList{QStringLiteral("STRESS Password: ")} << -1 << QString();
        // Once the key is accepted the server offers only keyboard-interactive, and the tried list
        // names both the key and keyboard-interactive.
        QTest::newRow("wrong code") << QList<std::optional<QStringList>>{QStringList{SshdFixture::password()},
                                                                         QStringList{QStringLiteral("111111")}}
                                    << false << both << int(SshConnection::ErrorKind::Authentication)
                                    << QStringLiteral("Authentication failed: server offers keyboard-interactive; "
                                                      "tried key id_test, keyboard-interactive");
        // Cancelling the second round ends the login as Cancelled, not as an authentication
        // failure.
        QTest::newRow("cancel") << QList<std::optional<QStringList>>{QStringList{SshdFixture::password()}, std::nullopt}
                                << false << both << int(SshConnection::ErrorKind::Cancelled)
                                << QStringLiteral("Login cancelled");
    }

    void keyThenKeyboardInteractive()
    {
        QFETCH(QList<std::optional<QStringList>>, script);
        QFETCH(bool, savedPassword);
        QFETCH(QStringList, prompts);
        QFETCH(int, kind);
        QFETCH(QString, failure);

        Client client;
        client.script = script;
        SshAuth auth = fixtureKey(m_twoFactor);
        if (savedPassword)
            auth.passwordProvider = [] { return SshdFixture::password(); };
        connectClient(client, std::move(auth), m_twoFactor.port());
        waitForEnd(client);
        QStringList shown;
        // std::as_const keeps range-for from detaching the QList.
        for (const KbdIntRound& round : std::as_const(client.rounds)) {
            QCOMPARE(round.prompts.size(), 1);
            QVERIFY(!round.prompts.first().echo);
            // Each round names the host as address and port.
            QCOMPARE(round.host, QStringLiteral("127.0.0.1:%1").arg(m_twoFactor.port()));
            shown.append(round.prompts.first().text);
        }
        QCOMPARE(shown, prompts);
        // Successful rows check only the connection; the failure text is checked on the other
        // rows.
        if (kind < 0) {
            QCOMPARE(client.connected.size(), 1);
            return;
        }
        QCOMPARE(int(client.failureKind()), kind);
        QCOMPARE(client.failure(), failure);
    }

    void endlessQuestionsAreCapped()
    {
        SshdFixture flood;
        // This PAM service keeps asking; the client must stop it.
        flood.setPamService(QStringLiteral("ostrel-test-kbdint-flood"));
        flood.setExtraConfig(QStringLiteral("AuthenticationMethods keyboard-interactive"));
        if (const QString why = flood.start(); !why.isEmpty())
            QFAIL(qPrintable(why));
        Client client;
        // Twice the cap in answers, so the login never stops for lack of an answer, only at the
        // cap.
        for (int i = 0; i < 2 * maxKbdIntRounds; ++i)
            client.script.append(QStringList{QStringLiteral("anything")});
        // A default SshAuth with the agent off has no key or password, leaving
        // keyboard-interactive as the only method.
        SshAuth auth;
        auth.useAgent = false;
        connectClient(client, std::move(auth), flood.port());
        // A longer wait than waitForEnd, since every round is a full exchange with the server.
        QTRY_COMPARE_WITH_TIMEOUT(client.failed.size(), 1, 60000);
        QCOMPARE(client.failureKind(), SshConnection::ErrorKind::Other);
        QCOMPARE(client.failure(),
                 QStringLiteral("The server asked more than 100 rounds of questions; the login was stopped"));
        // Exactly maxKbdIntRounds rounds reached the prompt callback before the login was stopped.
        QCOMPARE(client.rounds.size(), maxKbdIntRounds);
        // The server's markup and escape sequences reach the dialog as text it shows, not as commands.
        const QString first = client.rounds.first().prompts.first().text;
        QVERIFY2(first.contains(QLatin1String("<b>Ostrel</b> \x1b[31mtest")), qPrintable(first));
        // serverText of that prompt contains no escape character.
        QCOMPARE(serverText(first).contains(QChar(0x1b)), false);
    }

    void agentLogin()
    {
        Client client;
        // Only the agent socket is set, so the fixture key held by the agent must be what logs in;
        // no note is expected.
        SshAuth auth;
        auth.agentSocket = m_agentSocket;
        connectClient(client, std::move(auth), m_sshd.port());
        waitForEnd(client);
        QCOMPARE(client.connected.size(), 1);
        QCOMPARE(client.notes.size(), 0);
    }

    // An agent socket nobody answers on is left for the next method, and the user hears of it.
    void deadAgentFallsBack_data()
    {
        QTest::addColumn<bool>("password");
        QTest::newRow("to the password") << true;
        QTest::newRow("to a failure that names it") << false;
    }

    void deadAgentFallsBack()
    {
        QFETCH(bool, password);
        // Nothing is ever created at this path, so the agent cannot be reached.
        const QString dead = m_data->path() + QStringLiteral("/dead.sock");
        Client client;
        SshAuth auth;
        auth.agentSocket = dead;
        if (password)
            auth.passwordProvider = [] { return SshdFixture::password(); };
        connectClient(client, std::move(auth), m_sshd.port());
        waitForEnd(client);
        QCOMPARE(client.connected.size(), password ? 1 : 0);
        // In both rows exactly one note is emitted, and its text must contain the socket path.
        QCOMPARE(client.notes.size(), 1);
        QVERIFY2(client.notes.first().first().toString().contains(dead),
                 qPrintable(client.notes.first().first().toString()));
        if (!password)
            QCOMPARE(client.failure(), QStringLiteral("Authentication failed: server offers publickey, password; "
                                                      "tried agent (not reachable)"));
    }

    void agentForwarding_data()
    {
        QTest::addColumn<bool>("forward");
        QTest::addColumn<QByteArray>("listed"); // what ssh-add -l on the server prints
        QTest::newRow("forwarded") << true << QByteArray("ostrel-test (ED25519)");
        QTest::newRow("not forwarded") << false
                                       << QByteArray("Could not open a connection to your authentication agent");
    }

    void agentForwarding()
    {
        QFETCH(bool, forward);
        QFETCH(QByteArray, listed);
        Client client;
        SshAuth auth;
        auth.agentSocket = m_agentSocket;
        auth.forwardAgent = forward;
        connectClient(client, std::move(auth), m_sshd.port());
        waitForEnd(client);
        QCOMPARE(client.connected.size(), 1);
        bool opened = false;
        // opened is captured by reference and set only when the shell opens without error; this is
        // the callback's context object.
        client.connection->openShell(80, 24, this, [&opened](const QString& error) { opened = error.isEmpty(); });
        QTRY_VERIFY(opened);
        // The marker prints as listed-42 only once the shell has evaluated $((40+2)); the echoed
        // command line itself holds the unevaluated form, so a match means the command has
        // finished.
        client.connection->writeToShell("ssh-add -l 2>&1; echo listed-$((40+2))\n");
        QTRY_VERIFY_WITH_TIMEOUT(client.output.contains("listed-42"), 10000);
        QVERIFY2(client.output.contains(listed), client.output.constData());
    }

    void certificates_data()
    {
        QTest::addColumn<QString>("certificate");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("valid") << QStringLiteral("valid") << true;
        QTest::newRow("expired") << QStringLiteral("expired") << false;
        QTest::newRow("wrong principal") << QStringLiteral("wrong principal") << false;
    }

    void certificates()
    {
        QFETCH(QString, certificate);
        QFETCH(bool, accepted);
        Client client;
        // The user key has no passphrase; it opens the door only with the attached certificate.
        SshAuth auth = SshAuth::privateKey(m_userKey, {});
        auth.certificate = m_userCertificates.value(certificate);
        auth.keyName = keyName;
        auth.useAgent = false;
        connectClient(client, std::move(auth), m_certificates.port());
        waitForEnd(client);
        QCOMPARE(client.connected.size(), accepted ? 1 : 0);
        // A rejected certificate is followed by trying the bare key, which is not authorized
        // either, so both appear in the failure text.
        if (!accepted)
            QCOMPARE(client.failure(), QStringLiteral("Authentication failed: server offers publickey, password; "
                                                      "tried certificate of key id_test, key id_test"));
    }
};

// Runs the tests without a GUI application; the moc include is needed because the Q_OBJECT class
// is defined in this .cpp.
QTEST_GUILESS_MAIN(TestSshLogin)
#include "test_ssh_login.moc"
