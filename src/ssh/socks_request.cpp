/*
 * Parses the opening of a SOCKS4, SOCKS4a or SOCKS5 client that asks to CONNECT, taking the bytes
 * in whatever pieces they arrive. feed() appends to a buffer and advances a small step machine
 * until it reaches Ready with host and port, or Failed with an error; until then it asks for more.
 * Replies queued in m_reply, the greeting answer or a refusal, are for the caller to send. On
 * Ready the request is cut from the buffer and any bytes after it remain. successReply and
 * failureReply choose their format from the step that was reached.
 */
#include "ssh/socks_request.h"

#include <QHostAddress>

namespace {

constexpr char socks4 = 4;
constexpr char socks5 = 5;
constexpr char connectCommand = 1;
// A SOCKS4 user id or host name longer than this is not a client we serve.
constexpr qsizetype maxField = 255;

quint16 portAt(const QByteArray& bytes, qsizetype at)
{
    // The port is big-endian: the bytes 0x1f 0x90 give 8080.
    return quint16((quint8(bytes[at]) << 8) | quint8(bytes[at + 1]));
}

// A name made for a DNS lookup: printable, no spaces.
bool plausibleName(const QByteArray& name)
{
    if (name.isEmpty())
        return false;
    for (const char c : name) {
        // Control characters, space and DEL are refused. Bytes above 0x7f pass, and the name is
        // later read as Latin-1.
        if (quint8(c) <= 0x20 || quint8(c) == 0x7f)
            return false;
    }
    return true;
}

QByteArray socks5Reply(char code)
{
    // Every SOCKS5 reply built here has the same shape, and only the code byte differs.
    return QByteArray("\x05", 1) + code + QByteArray("\x00\x01\x00\x00\x00\x00\x00\x00", 8);
}

} // namespace

SocksRequest::Status SocksRequest::feed(QByteArrayView bytes)
{
    // Bytes behind a complete request are the client's first data, kept for the connection.
    if (m_status != Status::Failed)
        m_buffer.append(bytes);
    // Once the state is Ready or Failed, the verdict stands; after Ready, later calls only add to
    // the buffer.
    if (m_status != Status::NeedMore)
        return m_status;
    for (;;) {
        // The loop repeats only when a step moved on. For example, a SOCKS5 greeting followed in
        // the same bytes by its request is handled in one call; a step that stays put with
        // NeedMore has used everything it can.
        const Step before = m_step;
        Status status = Status::NeedMore;
        switch (m_step) {
        case Step::Version:
            if (m_buffer.isEmpty())
                return m_status;
            // The version byte is only looked at, not removed: the next step reads it again.
            if (m_buffer[0] == socks5)
                m_step = Step::Socks5Greeting;
            else if (m_buffer[0] == socks4)
                m_step = Step::Socks4;
            else
                return fail(QStringLiteral("not a SOCKS client"));
            continue;
        case Step::Socks5Greeting:
            status = readSocks5Greeting();
            break;
        case Step::Socks5Request:
            status = readSocks5Request();
            break;
        case Step::Socks4:
            status = readSocks4();
            break;
        }
        if (status != Status::NeedMore || m_step == before)
            return status;
    }
}

SocksRequest::Status SocksRequest::readSocks5Greeting()
{
    if (m_buffer.size() < 2)
        return Status::NeedMore;
    const qsizetype methods = quint8(m_buffer[1]);
    // The greeting is the version, a method count, then that many method bytes; with one method it
    // needs 3 bytes.
    if (m_buffer.size() < 2 + methods)
        return Status::NeedMore;
    // Only method 0, no authentication, is accepted.
    const bool noAuthentication = m_buffer.mid(2, methods).contains('\0');
    // The greeting is removed so that the request after it starts at offset 0.
    m_buffer.remove(0, 2 + methods);
    if (!noAuthentication)
        return fail(QStringLiteral("the SOCKS client wants authentication"), QByteArray("\x05\xff", 2));
    m_reply += QByteArray("\x05\x00", 2);
    m_step = Step::Socks5Request;
    return Status::NeedMore;
}

SocksRequest::Status SocksRequest::readSocks5Request()
{
    // Each byte is judged as soon as it is in: a request that cannot be served is refused before it is complete.
    if (!m_buffer.isEmpty() && m_buffer[0] != socks5)
        return fail(QStringLiteral("not a SOCKS client"));
    if (m_buffer.size() >= 2 && m_buffer[1] != connectCommand)
        return fail(QStringLiteral("only CONNECT is served"), socks5Reply('\x07'));
    if (m_buffer.size() >= 4 && m_buffer[3] != 1 && m_buffer[3] != 3 && m_buffer[3] != 4)
        return fail(QStringLiteral("unknown SOCKS address type"), socks5Reply('\x08'));
    // The address type sits at offset 3 and a name's length at offset 4, so 5 bytes are needed
    // before any address can be sized.
    if (m_buffer.size() < 5)
        return Status::NeedMore;
    qsizetype addressLength = 0;
    qsizetype addressStart = 4;
    switch (m_buffer[3]) {
    case 1:
        addressLength = 4;
        break;
    case 3:
        addressLength = quint8(m_buffer[4]);
        addressStart = 5;
        break;
    case 4:
        addressLength = 16;
        break;
    default:
        return fail(QStringLiteral("unknown SOCKS address type"), socks5Reply('\x08'));
    }
    // For an 11-byte name: 5 + 11 + 2 = 18 bytes, with the port in the last two. An IPv4 address
    // needs 4 + 4 + 2 = 10.
    const qsizetype end = addressStart + addressLength + 2;
    if (m_buffer.size() < end)
        return Status::NeedMore;
    const QByteArray address = m_buffer.mid(addressStart, addressLength);
    QString host;
    if (m_buffer[3] == 3) {
        if (!plausibleName(address))
            return fail(QStringLiteral("the SOCKS client named no usable host"), socks5Reply('\x01'));
        host = QString::fromLatin1(address);
    } else if (m_buffer[3] == 1) {
        host = QHostAddress(quint32((quint8(address[0]) << 24) | (quint8(address[1]) << 16) |
                                    (quint8(address[2]) << 8) | quint8(address[3])))
                   .toString();
    } else {
        // The 16 raw bytes are read as an IPv6 address.
        host = QHostAddress(reinterpret_cast<const quint8*>(address.constData())).toString();
    }
    return ready(host, portAt(m_buffer, end - 2), end);
}

SocksRequest::Status SocksRequest::readSocks4()
{
    static const QByteArray refused("\x00\x5b\x00\x00\x00\x00\x00\x00", 8);
    // SOCKS4 is the version, the command, a 2-byte port and a 4-byte IPv4 address, followed by a
    // null-terminated user id from offset 8.
    if (m_buffer.size() >= 2 && m_buffer[1] != connectCommand)
        return fail(QStringLiteral("only CONNECT is served"), refused);
    if (m_buffer.size() < 8)
        return Status::NeedMore;
    // The same verdict however the bytes were split: a field is judged by where its end is, or would have to be.
    const qsizetype userEnd = m_buffer.indexOf('\0', 8);
    // With maxField 255, a terminator at 263 passes and one at 264 fails. A buffer of 264 bytes
    // with no terminator yet also fails now, instead of being buffered further.
    if ((userEnd < 0 ? m_buffer.size() : userEnd) > 8 + maxField)
        return fail(QStringLiteral("SOCKS user id too long"), refused);
    if (userEnd < 0)
        return Status::NeedMore;
    const quint16 port = portAt(m_buffer, 2);
    const auto ip = [this](int i) { return quint8(m_buffer[4 + i]); };
    // 0.0.0.x with x > 0: SOCKS4a, the name follows the user id.
    if (ip(0) == 0 && ip(1) == 0 && ip(2) == 0 && ip(3) != 0) {
        // The name starts right after the user id's terminator.
        const qsizetype nameEnd = m_buffer.indexOf('\0', userEnd + 1);
        if ((nameEnd < 0 ? m_buffer.size() : nameEnd) > userEnd + 1 + maxField)
            return fail(QStringLiteral("SOCKS host name too long"), refused);
        if (nameEnd < 0)
            return Status::NeedMore;
        const QByteArray name = m_buffer.mid(userEnd + 1, nameEnd - userEnd - 1);
        if (!plausibleName(name))
            return fail(QStringLiteral("the SOCKS client named no usable host"), refused);
        // The consumed length includes the name's terminator, so any client data after it stays in
        // the buffer.
        return ready(QString::fromLatin1(name), port, nameEnd + 1);
    }
    const QString host = QHostAddress(quint32((ip(0) << 24) | (ip(1) << 16) | (ip(2) << 8) | ip(3))).toString();
    // The user id is consumed and ignored.
    return ready(host, port, userEnd + 1);
}

SocksRequest::Status SocksRequest::fail(const QString& error, QByteArray reply)
{
    m_error = error;
    m_reply += reply;
    // The buffer is cleared and feed() stops appending, so no client data is kept after a failure.
    m_buffer.clear();
    m_status = Status::Failed;
    return m_status;
}

SocksRequest::Status SocksRequest::ready(QString host, quint16 port, qsizetype consumed)
{
    // Port 0 is refused with the failure reply of whichever format m_step shows.
    if (port == 0)
        return fail(QStringLiteral("the SOCKS client asked for port 0"), failureReply());
    m_host = std::move(host);
    m_port = port;
    m_buffer.remove(0, consumed);
    m_status = Status::Ready;
    return m_status;
}

QByteArray SocksRequest::successReply() const
{
    // After Ready, m_step is still Socks4 for a SOCKS4 or 4a client and Socks5Request for SOCKS5,
    // which picks the format.
    return m_step == Step::Socks4 ? QByteArray("\x00\x5a\x00\x00\x00\x00\x00\x00", 8) : socks5Reply('\x00');
}

QByteArray SocksRequest::failureReply() const
{
    // SOCKS5: "connection refused"; SOCKS4: "request rejected or failed".
    return m_step == Step::Socks4 ? QByteArray("\x00\x5b\x00\x00\x00\x00\x00\x00", 8) : socks5Reply('\x05');
}
