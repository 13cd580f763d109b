#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// The opening of one SOCKS client connection (SOCKS5 without authentication, SOCKS4 and SOCKS4a), read as its bytes
// arrive. Only CONNECT is served; names are passed on unresolved, so the server resolves them. Whatever the client
// sends, the reader ends in Ready or Failed after a bounded number of bytes.
class SocksRequest
{
public:
    enum class Status { NeedMore, Ready, Failed };

    Status feed(QByteArrayView bytes);
    Status status() const { return m_status; }
    // Bytes owed to the client now (the SOCKS5 method choice, or the refusal of a request it cannot serve).
    QByteArray takeReply() { return std::exchange(m_reply, {}); }

    // Once Ready: where to connect, and the client's bytes that followed its request (also those fed since).
    QString host() const { return m_host; }
    quint16 port() const { return m_port; }
    QByteArray takeLeftover() { return std::exchange(m_buffer, {}); }
    // The answer once the connection stands, or could not be made.
    QByteArray successReply() const;
    QByteArray failureReply() const;
    // Once Failed: why, in words.
    QString error() const { return m_error; }

private:
    Status readSocks5Greeting();
    Status readSocks5Request();
    Status readSocks4();
    Status fail(const QString& error, QByteArray reply = {});
    Status ready(QString host, quint16 port, qsizetype consumed);

    enum class Step { Version, Socks5Greeting, Socks5Request, Socks4 };
    Step m_step = Step::Version;
    Status m_status = Status::NeedMore;
    QByteArray m_buffer;
    QByteArray m_reply;
    QString m_host;
    quint16 m_port = 0;
    QString m_error;
};
