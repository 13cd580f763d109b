/*
 * Wraps POSIX sockets so each one comes back non-blocking and close-on-exec, with failures turned
 * into readable text through an out-parameter. listenOn and acceptNext serve the listening side,
 * and connectTo and connectResult serve the connecting side. connectTo only starts the connect,
 * and the caller must wait for the socket to turn writable before asking connectResult whether it
 * succeeded. Accepted and connected sockets both get TCP_NODELAY.
 */
#include "ssh/forward_socket.h"

#include <QByteArray>
#include <QHostAddress>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

void tune(int socket)
{
    // Disables Nagle's algorithm so small forwarded writes, such as keystrokes, go out without
    // waiting for more data.
    int one = 1;
    ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

} // namespace

int ForwardSocket::listenOn(const QString& address, int port, QString* error)
{
    // Only the word localhost, in any case, is mapped; other names fail the parse below, since no
    // lookup is done here.
    const QString host =
        address.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 ? QStringLiteral("127.0.0.1") : address;
    const QHostAddress parsed(host);
    if (parsed.isNull()) {
        *error = QStringLiteral("listen address %1 is not an IP address").arg(address);
        return -1;
    }
    sockaddr_storage storage{};
    socklen_t length = 0;
    // The family of the parsed address picks both the sockaddr layout and the socket's domain, so
    // the two always agree.
    const bool v6 = parsed.protocol() == QAbstractSocket::IPv6Protocol;
    if (v6) {
        auto* in6 = reinterpret_cast<sockaddr_in6*>(&storage);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(quint16(port));
        const Q_IPV6ADDR bytes = parsed.toIPv6Address();
        std::memcpy(&in6->sin6_addr, bytes.c, 16);
        length = sizeof(sockaddr_in6);
    } else {
        auto* in4 = reinterpret_cast<sockaddr_in*>(&storage);
        in4->sin_family = AF_INET;
        in4->sin_port = htons(quint16(port));
        in4->sin_addr.s_addr = htonl(parsed.toIPv4Address());
        length = sizeof(sockaddr_in);
    }
    const int socket = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (socket < 0) {
        *error = systemError(errno);
        return -1;
    }
    // A port left in TIME_WAIT by the last session is free to take again; a port another program holds is not.
    int one = 1;
    ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(socket, reinterpret_cast<sockaddr*>(&storage), length) != 0 || ::listen(socket, SOMAXCONN) != 0) {
        // errno is saved before close, which may overwrite it.
        const int code = errno;
        ::close(socket);
        // Common bind failures get their own wording; anything else falls back to the system's
        // message.
        if (code == EADDRINUSE)
            *error = QStringLiteral("port %1 is in use").arg(port);
        else if (code == EACCES)
            *error = QStringLiteral("port %1 needs administrator rights").arg(port);
        else if (code == EADDRNOTAVAIL)
            *error = QStringLiteral("address %1 is not on this machine").arg(address);
        else
            *error = systemError(code);
        return -1;
    }
    return socket;
}

int ForwardSocket::acceptNext(int listener, QString* peerHost, int* peerPort)
{
    sockaddr_storage storage{};
    socklen_t length = sizeof storage;
    const int socket =
        ::accept4(listener, reinterpret_cast<sockaddr*>(&storage), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
    // -1 stands for any failure, an empty backlog (EAGAIN) included.
    if (socket < 0)
        return -1;
    tune(socket);
    // QHostAddress reads the family and address from the sockaddr; the port is taken by hand, by
    // family.
    const QHostAddress peer(reinterpret_cast<sockaddr*>(&storage));
    *peerHost = peer.toString();
    *peerPort = storage.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&storage)->sin6_port)
                                              : ntohs(reinterpret_cast<sockaddr_in*>(&storage)->sin_port);
    return socket;
}

int ForwardSocket::connectTo(const QString& host, int port, QString* error)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const QByteArray name = host.toUtf8();
    const QByteArray service = QByteArray::number(port);
    // Forward targets on this side are this machine or its neighbours; a name is looked up where /etc/hosts answers.
    if (const int rc = ::getaddrinfo(name.constData(), service.constData(), &hints, &found); rc != 0) {
        *error = QStringLiteral("%1 is not known: %2").arg(host, QString::fromLocal8Bit(::gai_strerror(rc)));
        return -1;
    }
    int socket = -1;
    int code = 0;
    // Tries each resolved address in order until one socket starts connecting, keeping the last
    // errno for the message.
    for (addrinfo* entry = found; entry && socket < 0; entry = entry->ai_next) {
        socket = ::socket(entry->ai_family, entry->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, entry->ai_protocol);
        if (socket < 0) {
            code = errno;
            continue;
        }
        // EINPROGRESS is the usual answer of a non-blocking connect, so the socket is kept and
        // judged later by connectResult.
        if (::connect(socket, entry->ai_addr, entry->ai_addrlen) != 0 && errno != EINPROGRESS) {
            code = errno;
            ::close(socket);
            socket = -1;
        }
    }
    ::freeaddrinfo(found);
    if (socket < 0) {
        *error = systemError(code);
        return -1;
    }
    tune(socket);
    return socket;
}

QString ForwardSocket::connectResult(int socket)
{
    int code = 0;
    socklen_t length = sizeof code;
    // SO_ERROR holds the pending result of the non-blocking connect; if getsockopt itself fails,
    // its errno is reported instead.
    if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, &code, &length) != 0)
        code = errno;
    return code == 0 ? QString() : systemError(code);
}

void ForwardSocket::close(int socket)
{
    // Negative descriptors are ignored, so -1 from a failed call can be passed straight in.
    if (socket >= 0)
        ::close(socket);
}
