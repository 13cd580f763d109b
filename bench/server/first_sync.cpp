// One client's first sync against a running ostrel-server, as the desktop client runs it: per record the
// version query ("-1": not held), then its upload; one keep-alive connection, one request at a time.
// Usage: BENCH_TOKEN=... bench_server_first_sync URL RECORDS. Prints the wall time of the whole run in seconds, or
// fails on the first answer that is not a success.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include <cstdio>

namespace {

class FirstSync
{
public:
    FirstSync(QString url, QByteArray token, int records)
        : m_url(std::move(url)), m_token(std::move(token)), m_records(records)
    {}

    void start()
    {
        m_clock.start();
        next();
    }

private:
    QNetworkRequest request(const QString& path) const
    {
        QNetworkRequest request(QUrl(m_url + path));
        request.setRawHeader("itoken", m_token);
        return request;
    }

    void next()
    {
        const int record = m_step / 2;
        if (record >= m_records) {
            std::printf("%.3f\n", m_clock.nsecsElapsed() / 1e9);
            QCoreApplication::exit(0);
            return;
        }
        // The same uuids that version.lua asks for.
        const QString id = QStringLiteral("00000000-0000-4000-8000-%1").arg(record, 12, 10, QLatin1Char('0'));
        QNetworkReply* reply = nullptr;
        if (m_step % 2 == 0) {
            reply = m_network.get(request(QStringLiteral("/syncs/version/0/") + id));
        } else {
            QNetworkRequest upload = request(QStringLiteral("/syncs"));
            upload.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
            const QJsonObject body{{QStringLiteral("id"), id},
                                   {QStringLiteral("type"), 0},
                                   {QStringLiteral("content"), QString(m_content)},
                                   {QStringLiteral("version"), 1}};
            reply = m_network.post(upload, QJsonDocument(body).toJson(QJsonDocument::Compact));
        }
        QObject::connect(reply, &QNetworkReply::finished, reply, [this, reply] {
            reply->deleteLater();
            const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
            if (reply->error() != QNetworkReply::NoError || !answer.value(QStringLiteral("success")).toBool()) {
                std::fprintf(stderr, "request %d failed: %s\n", m_step, qPrintable(reply->errorString()));
                QCoreApplication::exit(1);
                return;
            }
            ++m_step;
            next();
        });
    }

    QNetworkAccessManager m_network;
    QString m_url;
    QByteArray m_token;
    int m_records;
    int m_step = 0;
    QElapsedTimer m_clock;
    // The size of a typical encrypted host record.
    const QByteArray m_content = QByteArray("QUJDREVGR0hJSktMTU5PUA==").repeated(16);
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QByteArray token = qgetenv("BENCH_TOKEN");
    if (argc != 3 || token.isEmpty()) {
        std::fprintf(stderr, "usage: BENCH_TOKEN=... %s URL RECORDS\n", argv[0]);
        return 2;
    }
    FirstSync sync(QString::fromLocal8Bit(argv[1]), token, QByteArray(argv[2]).toInt());
    sync.start();
    return app.exec();
}
