/*
 * Integration tests that open terminal sessions through chains of saved jump hosts, backed by four
 * private sshd fixtures indexed by the Server enum. route saves each hop as an account in the
 * profile storage that points at the one before it by uuid. open wraps the target in a MyTerm that
 * shares one TermInfoMap and reports its prompts to m_asked. Each test snapshots every server's
 * log length with logSizes before it connects, and logSinceOf later returns only what that attempt
 * left in a given log. init clears the recorded prompts and the "session" figures, and cleanup
 * kills the sessions on every server, so each test starts from idle servers.
 */
#include "file_bytes.h"
#include "local_profile.h"
#include "session/my_term.h"
#include "session/term_info_map.h"
#include "ssh/sftp_client.h"
#include "sshd_fixture.h"
#include "term_prompts.h"
#include "term_typing.h"
#include "terminal/zmodem/zmodem_multiplexer.h"
#include "ui/iterm/transfer_pickers.h"
#include "ui/widgets/dialog_test_hooks.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <memory>

// Sessions through chains of jump hosts: every hop a private sshd of its own, with its own host key, reached through
// the one before it.
namespace {

// Bounds the waits for a prompt, a failure line or the monitor's first figures; the reconnect
// check allows three times this.
constexpr int connectWait = 20000;
// Bounds each 24 MiB transfer and each shell line that waits for one to finish.
constexpr int transferWait = 120000;
const QString wrongPassword = QStringLiteral("not-the-password-5");

} // namespace

class TestJumpHosts : public QObject
{
    Q_OBJECT

private:
    // The values index m_sshd and the names in route; ServerCount is the number of servers and
    // sizes both loops over them.
    enum Server { Bastion, Middle, Target, Closed, ServerCount };

    // Valid only between initTestCase and cleanupTestCase, which reset the pointers.
    SshdFixture& sshd(int server) { return *m_sshd[server]; }

    // A saved host for one of the servers, reached through jump (none: directly).
    SSHAccountPtr saveHost(int server, const QString& name, const SSHAccountPtr& jump = nullptr)
    {
        // Every server listens on loopback, so only the port tells the hops apart.
        auto host = std::make_shared<SSHAccount>(QStringLiteral("127.0.0.1"), sshd(server).port(), SshdFixture::user());
        host->name = name;
        host->password = SshdFixture::password();
        // The link is the previous hop's uuid, so the chain is resolved through storage by that
        // uuid.
        if (jump)
            host->jumpHost = jump->uuid;
        // Stored so the session can find each jump host by uuid; the deleted-jump-host case
        // removes one from here.
        m_profile->storage->storageAccount(host);
        return host;
    }

    // The target behind a chain of the given servers, first hop first.
    SSHAccountPtr route(const QList<int>& jumps)
    {
        static const QStringList names{QStringLiteral("bastion"), QStringLiteral("middle"), QStringLiteral("target"),
                                       QStringLiteral("closed")};
        // Starts null, so the first hop is saved without a jump host: with {Bastion, Middle},
        // bastion is direct, middle goes through bastion and target goes through middle.
        SSHAccountPtr previous;
        for (const int server : jumps)
            previous = saveHost(server, names[server], previous);
        return saveHost(Target, QStringLiteral("target"), previous);
    }

    std::unique_ptr<MyTerm> open(SSHAccountPtr host)
    {
        // The name "session" is the key the monitor writes under in m_termInfoMap, which init
        // removes between tests.
        auto term =
            std::make_unique<MyTerm>(std::move(host), QStringLiteral("session"), m_termInfoMap, *m_profile->storage);
        // From here on, host-key and credential prompts from this session are recorded in m_asked
        // and answered from it.
        m_asked.install(*term);
        return term;
    }

    // The sizes are in server index order and serve as the offsets that logSinceOf cuts at.
    QList<qsizetype> logSizes()
    {
        QList<qsizetype> sizes;
        for (int server = 0; server < ServerCount; ++server)
            sizes << sshd(server).log().size();
        return sizes;
    }

    std::unique_ptr<SshdFixture> m_sshd[ServerCount];
    std::unique_ptr<LocalProfile> m_profile;
    TermInfoMap m_termInfoMap;
    // Local directory that the sshds, all running on this machine, use as the remote side of the
    // transfers.
    QTemporaryDir m_remote;
    TermPrompts m_asked;

private Q_SLOTS:
    void initTestCase()
    {
        for (int server = 0; server < ServerCount; ++server) {
            m_sshd[server] = std::make_unique<SshdFixture>();
            // Only this server refuses forwarding, which is what the "hop without port forwarding"
            // route needs.
            if (server == Closed)
                m_sshd[server]->setExtraConfig(QStringLiteral("AllowTcpForwarding no"));
            SSHD_FIXTURE_START(*m_sshd[server]);
        }
        m_profile = std::make_unique<LocalProfile>();
        m_profile->openStorage();
        QFile::setPermissions(m_remote.path(), QFileDevice::Permissions(0x7777));
    }

    void cleanupTestCase()
    {
        for (auto& server : m_sshd)
            server.reset();
    }

    void init()
    {
        // Cleared so each test's checks on prompt counts see only its own prompts.
        m_asked.clear();
        m_termInfoMap.remove(QStringLiteral("session"));
    }

    void cleanup()
    {
        // Drops any session still open, so a test's connection or a reconnect cannot carry into
        // the next test.
        for (auto& server : m_sshd)
            server->killSessions();
    }

    // Every hop passes the connection on to the next: each jump host's log shows its channel to the next hop.
    void chains_data()
    {
        QTest::addColumn<QList<int>>("jumps");
        QTest::newRow("one jump host") << QList<int>{Bastion};
        QTest::newRow("two jump hosts") << QList<int>{Bastion, Middle};
    }

    void chains()
    {
        QFETCH(QList<int>, jumps);
        // Taken before connecting, so the log checks below see only this attempt.
        const QList<qsizetype> before = logSizes();
        auto term = open(route(jumps));
        QTRY_VERIFY2_WITH_TIMEOUT(showsPrompt(*term), qPrintable(screen(*term)), connectWait);
        typeLine(*term, QStringLiteral("echo through-$((20+3))"));
        QTRY_VERIFY2(screen(*term).contains(QLatin1String("through-23")), qPrintable(screen(*term)));
        // next[i] is the hop after jumps[i]: for {Bastion, Middle} it is {Middle, Target}, so
        // bastion must log a channel to middle's port and middle one to target's.
        const QList<int> next = jumps.mid(1) + QList<int>{Target};
        for (int i = 0; i < jumps.size(); ++i) {
            const QString log = logSinceOf(jumps[i], before);
            QVERIFY2(log.contains(QStringLiteral("Accepted password for %1").arg(SshdFixture::user())),
                     qPrintable(log));
            QVERIFY2(log.contains(QStringLiteral("target 127.0.0.1 port %1").arg(sshd(next[i]).port())),
                     qPrintable(log));
        }
        QVERIFY(logSinceOf(Target, before).contains(QLatin1String("Accepted password")));
        // The saved passwords are enough at every hop, so no credential prompt may appear.
        QVERIFY(m_asked.credentials.isEmpty());
        // The monitor's commands run on channels of the same connection.
        QTRY_VERIFY_WITH_TIMEOUT(m_termInfoMap.get(QStringLiteral("session")).has_value(), connectWait);
    }

    // A hop whose host key changed stops the connection right there: nothing of the user's reaches it, and the hosts
    // beyond it are never contacted. Trusting the new key (after the dialog that names the hop) connects.
    void hostKeyChanged_data()
    {
        QTest::addColumn<int>("changed");
        QTest::addColumn<QString>("jump"); // how the dialog names the hop
        QTest::newRow("the jump host") << int(Bastion) << QStringLiteral("jump host bastion");
        QTest::newRow("the server") << int(Target) << QString();
    }

    void hostKeyChanged()
    {
        QFETCH(int, changed);
        QFETCH(QString, jump);
        // Both rows use the same one-hop chain; only the server that gets a new key differs.
        const SSHAccountPtr target = route({Bastion});
        // Both keys are recorded first.
        auto first = open(target);
        QTRY_VERIFY2_WITH_TIMEOUT(showsPrompt(*first), qPrintable(screen(*first)), connectWait);
        // Closes the first session before the restart, so the next connect is a fresh handshake
        // against recorded keys.
        first.reset();
        // An empty result means the restart with a new key succeeded.
        QVERIFY(sshd(changed).restartWithNewHostKey().isEmpty());
        const QList<qsizetype> before = logSizes();

        auto term = open(target);
        // Exactly one host-key prompt: the connection stops at the changed hop and goes no
        // further.
        QTRY_COMPARE_WITH_TIMEOUT(m_asked.hostKeys.size(), 1, connectWait);
        QCOMPARE(m_asked.hostKeys.first().jump, jump);
        QCOMPARE(m_asked.hostKeys.first().hostName, QStringLiteral("[127.0.0.1]:%1").arg(sshd(changed).port()));
        // A failure at the bastion is prefixed with the dialog's hop name and ": "; the target's
        // own failure has no prefix.
        const QString failure = (jump.isEmpty() ? QString() : jump + QStringLiteral(": ")) +
                                QStringLiteral("Host key mismatch for [127.0.0.1]:%1").arg(sshd(changed).port());
        QVERIFY2(screen(*term).contains(QStringLiteral("Connect fail: ") + failure), qPrintable(screen(*term)));
        QVERIFY(!term->connected());
        const QString changedLog = logSinceOf(changed, before);
        QVERIFY2(changedLog.contains(QLatin1String("Connection from")), qPrintable(changedLog));
        // The changed server was reached but got no authentication request, so nothing of the
        // user's was sent to it.
        QVERIFY2(!changedLog.contains(QLatin1String("userauth-request")), qPrintable(changedLog));
        if (changed == Bastion)
            QCOMPARE(logSinceOf(Target, before), QString());

        // Accepting the new key resumes the same session without opening another.
        m_asked.hostKeyAnswer(true);
        QTRY_VERIFY2_WITH_TIMEOUT(showsPrompt(*term), qPrintable(screen(*term)), connectWait);
    }

    // A refused login at a jump host says which hop refused it, and the credentials asked for are that hop's.
    void wrongJumpHostPassword()
    {
        const SSHAccountPtr bastion = saveHost(Bastion, QStringLiteral("bastion"));
        // The wrong user and password are on the bastion only; the target keeps working
        // credentials.
        bastion->password = wrongPassword;
        bastion->username = QStringLiteral("nobody-here");
        const SSHAccountPtr target = saveHost(Target, QStringLiteral("target"), bastion);
        const QList<qsizetype> before = logSizes();

        auto term = open(target);
        QTRY_COMPARE_WITH_TIMEOUT(m_asked.credentials.size(), 1, connectWait);
        // The credential prompt carries the bastion's username, so it belongs to the hop that
        // refused.
        QCOMPARE(m_asked.credentials.first(), QStringLiteral("nobody-here"));
        QVERIFY2(screen(*term).contains(QLatin1String("Connect fail: jump host bastion: ")), qPrintable(screen(*term)));
        // The target was never contacted, because the refusal came one hop earlier.
        QCOMPARE(logSinceOf(Target, before), QString());

        m_asked.credentialsAnswer(MyTerm::Credentials{SshdFixture::user(), SshdFixture::password()});
        QTRY_VERIFY2_WITH_TIMEOUT(showsPrompt(*term), qPrintable(screen(*term)), connectWait);
        // The answered credentials are written back into the bastion's saved account.
        QCOMPARE(bastion->username, SshdFixture::user());
        // The target was saved with the fixture user already, so its username stays the same.
        QCOMPARE(target->username, SshdFixture::user());
    }

    // Routes that cannot be taken fail with a clear line and no dialog.
    void refusedRoutes_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("failure");
        QTest::newRow("hop without port forwarding") << "closed"
                                                     << "Connect fail: jump host closed: server refused "
                                                        "port forwarding";
        QTest::newRow("jump host deleted")
            << "deleted"
            << "Connect fail: The jump host of target is no longer among the saved hosts";
        QTest::newRow("loop") << "loop"
                              << "Connect fail: The jump hosts form a loop: target → a → b → a";
    }

    void refusedRoutes()
    {
        QFETCH(QString, kind);
        QFETCH(QString, failure);
        SSHAccountPtr target;
        if (kind == QLatin1String("closed")) {
            target = route({Closed});
        } else if (kind == QLatin1String("deleted")) {
            target = route({Bastion});
            // Deletes the bastion while the target still holds its uuid, so the jump host can no
            // longer be resolved.
            m_profile->storage->removeAccount(m_profile->storage->getSSHOne(*target->jumpHost));
        } else {
            const SSHAccountPtr a = saveHost(Bastion, QStringLiteral("a"));
            const SSHAccountPtr b = saveHost(Middle, QStringLiteral("b"), a);
            // Points a back at b, closing the cycle a → b → a that the failure line spells out.
            a->jumpHost = b->uuid;
            target = saveHost(Target, QStringLiteral("target"), a);
        }
        auto term = open(target);
        QTRY_VERIFY2_WITH_TIMEOUT(screen(*term).contains(failure), qPrintable(screen(*term)), connectWait);
        QVERIFY(!term->connected());
        // Each refused route fails before any dialog, so neither prompt list may grow.
        QVERIFY(m_asked.credentials.isEmpty());
        QVERIFY(m_asked.hostKeys.isEmpty());
    }

    // A hop that goes away ends the session with the name of the one that went (the server's own end names no jump
    // host), and the reconnect comes back through the chain.
    void hopKilledMidSession_data()
    {
        QTest::addColumn<int>("killed");
        QTest::addColumn<QString>("closed");
        QTest::newRow("second jump host") << int(Middle) << "Connection closed with error: jump host middle: ";
        QTest::newRow("the server") << int(Target) << "Connection closed with error: ";
    }

    void hopKilledMidSession()
    {
        QFETCH(int, killed);
        QFETCH(QString, closed);
        auto term = open(route({Bastion, Middle}));
        QTRY_VERIFY2_WITH_TIMEOUT(showsPrompt(*term), qPrintable(screen(*term)), connectWait);
        // Ends only the sessions of the chosen server; the other hops stay up.
        sshd(killed).killSessions();
        QTRY_VERIFY2_WITH_TIMEOUT(screen(*term).contains(closed), qPrintable(screen(*term)), connectWait);
        // When the target itself drops, the closing line must not blame a jump host.
        if (killed == Target)
            QVERIFY2(!screen(*term).contains(QLatin1String("jump host")), qPrintable(screen(*term)));
        // The reconnect goes back through the whole chain, so it gets three connect waits.
        QTRY_VERIFY2_WITH_TIMEOUT(screen(*term).contains(QLatin1String("Reconnected ")), qPrintable(screen(*term)),
                                  3 * connectWait);
        typeLine(*term, QStringLiteral("echo back-$((40+4))"));
        QTRY_VERIFY2(screen(*term).contains(QLatin1String("back-44")), qPrintable(screen(*term)));
    }

    // Bulk bytes through the pumps both ways arrive unchanged: SFTP down, ZModem down and up.
    void transfersThroughTwoJumpHosts()
    {
        // 24 MiB, filled from seed 11 so every run sends the same bytes, as content.size() / 4
        // random 32-bit words.
        QByteArray content(24 * 1024 * 1024, Qt::Uninitialized);
        QRandomGenerator(11).fillRange(reinterpret_cast<quint32*>(content.data()), content.size() / 4);
        const QString remote = QDir(m_remote.path()).filePath(QStringLiteral("big.bin"));
        QVERIFY(writeFile(remote, content));
        QFile::setPermissions(remote, QFileDevice::Permissions(0x6666));
        QTemporaryDir local;

        auto term = open(route({Bastion, Middle}));
        QTRY_VERIFY2_WITH_TIMEOUT(showsPrompt(*term), qPrintable(screen(*term)), connectWait);
        const QString sftpCopy = local.filePath(QStringLiteral("sftp.bin"));
        // A sentinel that the finish callback replaces; an empty error after that means the
        // download succeeded.
        QString error = QStringLiteral("(not finished)");
        term->sshFtp()->download(
            remote, sftpCopy, this, [](qint64, qint64) {}, [&](const SftpResult& result) { error = result.error; });
        QTRY_VERIFY_WITH_TIMEOUT(error != QLatin1String("(not finished)"), transferWait);
        QCOMPARE(error, QString());
        QCOMPARE(fileSha256(sftpCopy), fileSha256(remote));

        DialogTestHooks::enable();
        QWidget pickerParent;
        installTransferPickers(*term, &pickerParent);
        term->stopMonitor();
        // Answers the folder picker that opens when sz starts sending into the session.
        DialogTestHooks::queueFiles(QStringList{local.path()});
        // The echo prints its sum only after sz returns, so "sent-2" marks the end of the
        // transfer.
        typeLine(*term, QStringLiteral("cd '%1' && sz big.bin; echo sent-$((1+1))").arg(m_remote.path()));
        QTRY_VERIFY2_WITH_TIMEOUT(screen(*term).contains(QLatin1String("sent-2")), qPrintable(screen(*term).right(300)),
                                  transferWait);
        QCOMPARE(fileSha256(local.filePath(QStringLiteral("big.bin"))), fileSha256(remote));

        const QString upload = local.filePath(QStringLiteral("up.bin"));
        // An upload of 5 MiB plus 7 bytes, taken from the start of the same content.
        QVERIFY(writeFile(upload, content.left(5 * 1024 * 1024 + 7)));
        DialogTestHooks::queueFiles(QStringList{upload});
        // rz -y lets the received file overwrite any existing file of the same name.
        typeLine(*term, QStringLiteral("rz -y; echo received-$((2+1))"));
        QTRY_VERIFY2_WITH_TIMEOUT(screen(*term).contains(QLatin1String("received-3")),
                                  qPrintable(screen(*term).right(300)), transferWait);
        QCOMPARE(fileSha256(QDir(m_remote.path()).filePath(QStringLiteral("up.bin"))), fileSha256(upload));
        // Turns the dialog hooks off again after both transfers.
        DialogTestHooks::disable();
    }

private:
    // What the server logged since before was taken: what the attempt in between left there.
    QString logSinceOf(int server, const QList<qsizetype>& before) { return sshd(server).log().mid(before[server]); }
};

QTEST_MAIN(TestJumpHosts)
#include "test_jump_hosts.moc"
