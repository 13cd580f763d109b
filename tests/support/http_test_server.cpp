/*
 * Serves scripted HTTP/1.1 on loopback: each socket's bytes are split into requests by headers and
 * Content-Length, recorded, signalled, and handed with an HttpTestReply to the handler or answered
 * with 404. HttpTestReply writes whole or chunked answers through a guarded socket pointer, so
 * calls after the socket is gone do nothing. UnansweredPort instead fills a raw listening socket's
 * queue so further connects hang.
 */
#include "http_test_server.h"

#include <QTcpSocket>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

QByteArray statusLine(int status)
{
    // The reason phrase is always "Status", whatever the code.
    return "HTTP/1.1 " + QByteArray::number(status) + " Status\r\n";
}

} // namespace

void HttpTestReply::send(int status, const QByteArray& body, const QByteArray& contentType, bool withLength)
{
    if (!m_socket)
        return;
    QByteArray head = statusLine(status) + "Content-Type: " + contentType + "\r\n";
    // Without a length, the body's end is marked by closing the connection.
    head += withLength ? "Content-Length: " + QByteArray::number(body.size()) + "\r\n" : "Connection: close\r\n";
    m_socket->write(head + "\r\n" + body);
    if (!withLength)
        m_socket->disconnectFromHost();
}

void HttpTestReply::begin(int status, const QByteArray& contentType)
{
    if (m_socket)
        m_socket->write(statusLine(status) + "Content-Type: " + contentType + "\r\nTransfer-Encoding: chunked\r\n\r\n");
}

void HttpTestReply::chunk(const QByteArray& piece)
{
    // An empty piece is skipped because a zero-size chunk would end the stream; a 26-byte piece
    // goes out as "1a", CRLF, the bytes, CRLF.
    if (m_socket && !piece.isEmpty())
        m_socket->write(QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n");
}

void HttpTestReply::end()
{
    if (m_socket)
        m_socket->write("0\r\n\r\n");
}

void HttpTestReply::abort()
{
    if (m_socket)
        m_socket->abort();
}

bool HttpTestReply::isOpen() const
{
    return m_socket && m_socket->state() == QAbstractSocket::ConnectedState;
}

HttpTestServer::HttpTestServer()
{
    // Port 0 lets the system pick a free port, read back by port().
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, &HttpTestServer::onConnection);
}

QString HttpTestServer::url(const QString& path) const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(port()) + path;
}

void HttpTestServer::onConnection()
{
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        // Parented to the server so leftover sockets go with it; deleteLater frees each on
        // disconnect.
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readRequests(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void HttpTestServer::readRequests(QTcpSocket* socket)
{
    // Bytes of an unfinished request from the previous read are kept in a dynamic property on the
    // socket and prefixed here.
    QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
    for (;;) {
        const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
        if (headEnd < 0)
            break;
        HttpTestRequest request;
        // Splitting on newline and trimming each part drops the CR of CRLF.
        const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.path = first.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
        }
        // A request without Content-Length has an empty body; with headEnd 40 and length 5 it is
        // complete once the buffer holds 49 bytes.
        const qsizetype length = request.headers.value("content-length", "0").toLongLong();
        if (buffer.size() < headEnd + 4 + length)
            break;
        request.body = buffer.mid(headEnd + 4, length);
        buffer.remove(0, headEnd + 4 + length);
        m_requests.append(request);
        Q_EMIT requestReceived(request);
        if (m_handler)
            m_handler(request, HttpTestReply(socket));
        else
            HttpTestReply(socket).send(404, "{}");
    }
    // Whatever remains, possibly part of a request, waits for the next readyRead.
    socket->setProperty("buffer", buffer);
}

UnansweredPort::UnansweredPort()
{
    m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof(address);
    // On any failure the port stays 0 and no fillers are made.
    if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(m_listener, 0) != 0 ||
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        return;
    m_port = ntohs(address.sin_port);
    // Nobody accepts: a few connections fill the queue, after which the kernel drops further attempts.
    for (int i = 0; i < 4; ++i) {
        const int filler = ::socket(AF_INET, SOCK_STREAM, 0);
        ::fcntl(filler, F_SETFL, O_NONBLOCK);
        ::connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        m_fillers.append(filler);
    }
}

UnansweredPort::~UnansweredPort()
{
    for (int filler : std::as_const(m_fillers))
        ::close(filler);
    if (m_listener >= 0)
        ::close(m_listener);
}
