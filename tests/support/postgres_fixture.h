#pragma once

#include <QString>
#include <QTemporaryDir>

// A private PostgreSQL cluster for tests: initdb and pg_ctl from the installed PostgreSQL, a data folder in
// a temporary folder, listening on a free loopback port with trust authentication for the user "ostrel".
// PostgreSQL refuses to run as root, so under root the cluster runs as the system user "postgres". The
// destructor stops the cluster and removes its folder.
class PostgresFixture
{
public:
    PostgresFixture();
    ~PostgresFixture();
    PostgresFixture(const PostgresFixture&) = delete;
    PostgresFixture& operator=(const PostgresFixture&) = delete;

    // Empty when the cluster runs, else why it cannot (for QSKIP).
    QString start();
    // Creates a fresh database and returns its URL ("postgresql://ostrel@127.0.0.1:PORT/NAME"); empty on
    // failure, with the reason in *error.
    QString createDatabase(const QString& name, QString* error = nullptr);
    quint16 port() const { return m_port; }

private:
    QString run(const QString& program, const QStringList& arguments) const;
    QString binary(const QString& name) const;

    QTemporaryDir m_dir;
    QString m_binDir;
    QString m_runAs;
    quint16 m_port = 0;
    bool m_running = false;
};
