#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

// A private ostrel-server for tests: the binary built from server/, listening on a free loopback port that
// it picks itself, with its data (SQLite file, releases, log) in a temporary folder that is removed
// afterwards. Accounts get the cheapest password hashes (--password-memory 8), so logins are quick. The
// destructor stops it.
//
//     OstrelServerFixture server;
//     if (const QString error = server.start(); !error.isEmpty())
//         QSKIP(qPrintable(error));                       // or QFAIL
//     QVERIFY(server.addUser("alice", "secret-1", "alice@example.org").isEmpty());
//     // point the client at server.baseUrl() ("http://127.0.0.1:PORT")
//
// Admin commands (addUser, addRelease, runAdmin) work before start() and while the server runs.
class OstrelServerFixture
{
public:
    // The path of the ostrel-server binary this build made.
    static QString binary();

    OstrelServerFixture();
    ~OstrelServerFixture();
    OstrelServerFixture(const OstrelServerFixture&) = delete;
    OstrelServerFixture& operator=(const OstrelServerFixture&) = delete;

    // More "serve" settings, e.g. {"--ai-base-url", url, "--token-lifetime", "2"}; set before start().
    void setServeArguments(const QStringList& arguments) { m_serveArguments = arguments; }
    // An environment variable for the server and the admin commands (e.g. OSTREL_AI_API_KEY).
    void setEnvironment(const QString& name, const QString& value) { m_environment.insert(name, value); }
    // Keeps the data in this PostgreSQL database (see PostgresFixture) instead of the SQLite file; set it
    // before start() and before the first admin command.
    void setDatabaseUrl(const QString& url) { m_databaseUrl = url; }
    // The PostgreSQL database set above, "" for the SQLite file in dataDir().
    QString databaseUrl() const { return m_databaseUrl; }

    // Starts the server and waits until it listens. Empty on success, else why it did not start. After
    // stop() or kill(), start() brings it back on the same port with the same data.
    QString start();
    // SIGTERM, then wait for the exit.
    void stop();
    // SIGKILL, as a crash would end it.
    void kill();
    bool isRunning() const;
    // The running server's process id, 0 when it is not running.
    qint64 processId() const { return m_process ? m_process->processId() : 0; }

    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }
    quint16 port() const { return m_port; }
    QString dataDir() const { return m_dir.path(); }
    // What the server wrote to its standard error.
    QString log() const;

    // Adds an account (the password is passed on standard input). Empty on success, else the error.
    QString addUser(const QString& name, const QString& password, const QString& email = {});
    // Adds a release for os number os: copies file and its minisign signature into the server's data.
    QString addRelease(int os, int version, const QString& file, const QString& signature, const QString& notes);
    // Any admin command, e.g. {"user", "disable", "alice"}. Empty on success, else its error output.
    QString runAdmin(const QStringList& arguments, const QByteArray& input = {});

private:
    QStringList commonArguments() const;
    QProcessEnvironment environment() const;

    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_process;
    quint16 m_port = 0;
    QStringList m_serveArguments;
    QProcessEnvironment m_environment;
    QString m_databaseUrl;
};
