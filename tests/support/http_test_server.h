#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <functional>

#include <QTcpSocket>

// One request as the test server read it. Header names are lower case.
struct HttpTestRequest
{
    QByteArray method;
    QByteArray path;
    QHash<QByteArray, QByteArray> headers;
    QByteArray body;
};

// The answer to one request. Whole answers go out at once; a streamed answer is sent piece by piece
// (chunked transfer encoding) whenever the test says, so a test can check what the client saw in between.
class HttpTestReply
{
public:
    explicit HttpTestReply(QTcpSocket* socket) : m_socket(socket) {}

    // Status line, the given headers and the body with its Content-Length (omitted when withLength is false: the
    // body then ends with the connection).
    void send(int status, const QByteArray& body, const QByteArray& contentType = "application/json",
              bool withLength = true);
    // Starts a chunked answer; then chunk() for each piece and end() to finish it.
    void begin(int status, const QByteArray& contentType = "text/plain; charset=utf-8");
    void chunk(const QByteArray& piece);
    void end();
    // Drops the connection, as a crashed server would.
    void abort();
    bool isOpen() const;

private:
    QPointer<QTcpSocket> m_socket;
};

// A scripted HTTP/1.1 server on a free loopback port, for the transport cases a real server will not produce
// (delays, broken streams, odd statuses). The handler answers each request; without one, every request gets
// 404. Requests on one kept-alive connection are read one after the other.
class HttpTestServer final : public QObject
{
    Q_OBJECT

public:
    using Handler = std::function<void(const HttpTestRequest& request, HttpTestReply reply)>;

    HttpTestServer();
    quint16 port() const { return m_server.serverPort(); }
    // "http://127.0.0.1:PORT" followed by path.
    QString url(const QString& path = QString()) const;
    void setHandler(Handler handler) { m_handler = std::move(handler); }
    const QList<HttpTestRequest>& requests() const { return m_requests; }

Q_SIGNALS:
    void requestReceived(const HttpTestRequest& request);

private:
    void onConnection();
    void readRequests(QTcpSocket* socket);

    QTcpServer m_server;
    Handler m_handler;
    QList<HttpTestRequest> m_requests;
};

// A loopback port whose listen queue is full: the kernel answers no connection attempt to it, so a client waits
// until its own limit. Closed with the object.
class UnansweredPort
{
public:
    UnansweredPort();
    ~UnansweredPort();
    UnansweredPort(const UnansweredPort&) = delete;
    UnansweredPort& operator=(const UnansweredPort&) = delete;
    quint16 port() const { return m_port; }

private:
    int m_listener = -1;
    QList<int> m_fillers;
    quint16 m_port = 0;
};
