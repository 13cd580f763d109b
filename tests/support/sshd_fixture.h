#pragma once

#include "hang_reporter.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <memory>

// A private OpenSSH server for integration tests: /usr/sbin/sshd on a free loopback port with its own host
// key, config, log and authorized keys in a temporary folder, and a dedicated test user with a fixed
// password. Several test executables may run it at the same time (own folder and port each; creating the
// user is serialised with a lock file). It needs root and OpenSSH's sshd: unavailable() says when this machine
// lacks them, the only reason a test may skip. Any other problem start() reports is a test failure.
class SshdFixture
{
public:
    // Empty when this machine can run the server; else why not.
    static QString unavailable();
    static QString user();
    static QString password();
    // The passphrase of both client keys below.
    static QByteArray keyPassphrase();

    SshdFixture();
    ~SshdFixture();
    SshdFixture(const SshdFixture&) = delete;
    SshdFixture& operator=(const SshdFixture&) = delete;

    // Lines added to the server's config, e.g. to restrict its algorithms; set before start().
    void setExtraConfig(const QString& lines) { m_extraConfig = lines; }
    // Turns on PAM and keyboard-interactive logins, with the PAM service of that name (/etc/pam.d/NAME, written by
    // scripts/setup): sshd names its PAM service after the program, so it runs through a link of that name. Set
    // before start().
    void setPamService(const QString& name) { m_pamService = name; }
    // A file in the server's own folder (its config, keys and log live there).
    QString path(const QString& name) const;
    // Empty when the server is listening, else the reason it is not (unavailable() included).
    QString start();
    void stop();
    // Stops the server (its sessions killed) and starts it again on the same port, as a reboot of the server would.
    QString restart();
    // Stops the server, gives it a fresh host key of that ssh-keygen type and starts it again on the same port.
    QString restartWithNewHostKey(const QString& type = QStringLiteral("ed25519"));
    // Kills every process the server forked for its connections, as a crash would.
    void killSessions();
    // Stops those processes without killing them: the server goes silent with its connections open.
    void freezeSessions();

    quint16 port() const { return m_port; }
    QString log() const;
    // Client keys authorized for the user, both encrypted with keyPassphrase(): an OpenSSH-format ed25519
    // key and a PEM ("BEGIN RSA PRIVATE KEY") RSA key.
    QByteArray ed25519Key() const;
    QByteArray rsaPemKey() const;
    // Lets the user log in with one more key: publicLine is an authorized_keys line ("ssh-ed25519 AAAA… comment").
    QString authorizeKey(const QByteArray& publicLine);

private:
    QString prepare();
    QString launch(quint16 port);
    QString relaunch();
    qint64 serverPid() const;
    void signalSessions(int signal);

    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_sshd;
    quint16 m_port = 0;
    bool m_prepared = false;
    QString m_extraConfig;
    QString m_pamService;
};

// For initTestCase(): skips the test file where this machine cannot run the server, fails it on any other
// problem, such as a server that does not start listening. A test file that runs longer than ctest allows
// (300 s) prints its threads' stacks just before.
#define SSHD_FIXTURE_START(fixture)                                                                                    \
    do {                                                                                                               \
        reportHangAfter(std::chrono::seconds(280));                                                                    \
        if (const QString unavailableWhy = SshdFixture::unavailable(); !unavailableWhy.isEmpty())                      \
            QSKIP(qPrintable(unavailableWhy));                                                                         \
        if (const QString startWhy = (fixture).start(); !startWhy.isEmpty())                                           \
            QFAIL(qPrintable(startWhy));                                                                               \
    } while (false)
