/*
 * Finds the ssh-agent socket, connects to it over a Unix stream socket and asks it, with one
 * request, how many identities it holds. probeAgent gets its socket from connectToAgent, writes
 * the request, then reads the fixed header of the answer through readExactly, which waits at most
 * answerTimeoutMs before each read. The socket is closed before the answer is judged, so it never
 * stays open, whatever the outcome.
 */
#include "ssh/ssh_agent.h"

#include <QFile>
#include <QProcessEnvironment>
#include <QtEndian>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// This applies to each poll on its own, so an agent that sends its answer a few bytes at a time
// can stretch the total wait beyond it.
constexpr int answerTimeoutMs = 2000;
constexpr char requestIdentities = 11;
constexpr char identitiesAnswer = 12;

// Reads exactly size bytes before the deadline; false on an error, the end of the stream or the time running out.
bool readExactly(int socket, char* buffer, size_t size)
{
    size_t done = 0;
    while (done < size) {
        pollfd waiting{socket, POLLIN, 0};
        if (::poll(&waiting, 1, answerTimeoutMs) <= 0)
            return false;
        const ssize_t got = ::read(socket, buffer + done, size - done);
        if (got <= 0) {
            // A read interrupted by a signal is tried again; a read of 0 is the end of the stream
            // and fails.
            if (got < 0 && errno == EINTR)
                continue;
            return false;
        }
        done += size_t(got);
    }
    return true;
}

} // namespace

QString agentSocketPath(const QString& configured)
{
    if (!configured.trimmed().isEmpty())
        return configured.trimmed();
    return QProcessEnvironment::systemEnvironment().value(QStringLiteral("SSH_AUTH_SOCK"));
}

int connectToAgent(const QString& socketPath, QString* error)
{
    const QByteArray path = QFile::encodeName(socketPath);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path must keep room for the terminating zero, which the zeroed address already holds, so
    // a path that fills it exactly is refused too.
    if (path.isEmpty() || size_t(path.size()) >= sizeof(address.sun_path)) {
        *error = QStringLiteral("no usable socket path");
        return -1;
    }
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket < 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return -1;
    }
    if (::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        ::close(socket);
        return -1;
    }
    return socket;
}

AgentProbe probeAgent(const QString& socketPath)
{
    AgentProbe probe;
    const int socket = connectToAgent(socketPath, &probe.error);
    if (socket < 0)
        return probe;
    // A length of 1 in four big-endian bytes, then the one-byte message type.
    const char request[5] = {0, 0, 0, 1, requestIdentities};
    // The answer's length (4 bytes), its type (1 byte) and the key count (4 big-endian bytes); the
    // key data after them is never read.
    char header[9];
    const bool answered = ::write(socket, request, sizeof(request)) == ssize_t(sizeof(request)) &&
                          readExactly(socket, header, sizeof(header));
    ::close(socket);
    if (!answered || header[4] != identitiesAnswer) {
        probe.error = QStringLiteral("the agent did not answer");
        return probe;
    }
    probe.reachable = true;
    // The count sits at offset 5: header bytes 00 00 00 03 there give 3 keys.
    probe.keyCount = int(qFromBigEndian<quint32>(header + 5));
    return probe;
}
