#pragma once

#include "postgres_fixture.h"

#include <QCoreApplication>
#include <QString>
#include <QTest>
#include <memory>

class OstrelServerFixture;

// Where a server under test keeps its data: its SQLite file, or a database of a private PostgreSQL cluster
// (started on first use, shared by the test object's servers, stopped with the backend).
class ServerBackend
{
public:
    enum Kind { Sqlite, Postgres };

    explicit ServerBackend(Kind kind);
    ~ServerBackend();

    Kind kind() const { return m_kind; }
    // Points server at this backend: a fresh PostgreSQL database each call. Empty on success, else why the
    // backend cannot run here.
    QString prepare(OstrelServerFixture& server);
    // prepare(), then starts server with these "serve" arguments. Empty on success.
    QString start(OstrelServerFixture& server, const QStringList& arguments = {});

private:
    Kind m_kind;
    std::unique_ptr<PostgresFixture> m_cluster;
    QString m_clusterError;
    int m_databases = 0;
};

// In a test function: points server at the backend; skips when PostgreSQL cannot run here, fails otherwise.
#define OSTREL_REQUIRE_BACKEND(backend, server)                                                                        \
    do {                                                                                                               \
        if (const QString backendError = (backend).prepare(server); !backendError.isEmpty()) {                         \
            if ((backend).kind() == ServerBackend::Postgres)                                                           \
                QSKIP(qPrintable(backendError));                                                                       \
            QFAIL(qPrintable(backendError));                                                                           \
        }                                                                                                              \
    } while (false)

// Runs every test of TestClass once on SQLite and once on PostgreSQL; TestClass takes the backend kind.
#define OSTREL_SERVER_TEST_MAIN(TestClass)                                                                             \
    int main(int argc, char** argv)                                                                                    \
    {                                                                                                                  \
        QCoreApplication app(argc, argv);                                                                              \
        int failures = 0;                                                                                              \
        for (const auto kind : {ServerBackend::Sqlite, ServerBackend::Postgres}) {                                     \
            TestClass test(kind);                                                                                      \
            failures += QTest::qExec(&test, argc, argv);                                                               \
        }                                                                                                              \
        return failures;                                                                                               \
    }
