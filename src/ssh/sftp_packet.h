#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>

// The SFTP version 3 wire format: packet types, flags, status codes, and a writer and reader for the payloads.
// The reader is fed by the server and never trusts a length it reads.
namespace sftp {

enum Type : uint8_t {
    Init = 1,
    Version = 2,
    Open = 3,
    Close = 4,
    Read = 5,
    Write = 6,
    Lstat = 7,
    Fstat = 8,
    Opendir = 11,
    Readdir = 12,
    Remove = 13,
    Mkdir = 14,
    Rmdir = 15,
    Realpath = 16,
    Stat = 17,
    Rename = 18,
    Status = 101,
    Handle = 102,
    Data = 103,
    Name = 104,
    Attrs = 105,
};

enum OpenFlag : uint32_t {
    OpenRead = 0x01,
    OpenWrite = 0x02,
    OpenCreate = 0x08,
    OpenTruncate = 0x10,
};

enum StatusCode : uint32_t {
    Ok = 0,
    Eof = 1,
    NoSuchFile = 2,
    PermissionDenied = 3,
    Failure = 4,
};

enum AttrFlag : uint32_t {
    AttrSize = 0x01,
    AttrUidGid = 0x02,
    AttrPermissions = 0x04,
    AttrTimes = 0x08,
    AttrExtended = 0x80000000,
};

constexpr uint32_t typeMask = 0170000;
constexpr uint32_t typeDirectory = 0040000;
constexpr uint32_t typeSymlink = 0120000;

// A packet's type byte and length field come first; anything longer than this is a broken stream.
constexpr uint32_t maxPacket = 4 * 1024 * 1024;

struct FileAttributes
{
    std::optional<quint64> size;
    std::optional<uint32_t> permissions;
    std::optional<uint32_t> mtime;

    bool isDirectory() const { return permissions && (*permissions & typeMask) == typeDirectory; }
};

struct DirEntry
{
    QByteArray name;
    FileAttributes attributes;
};

class Writer
{
public:
    // Starts a packet of type; with an id for every request but Init.
    explicit Writer(Type type);
    Writer(Type type, uint32_t id);

    Writer& u32(uint32_t value);
    Writer& u64(quint64 value);
    Writer& string(const QByteArray& bytes);
    Writer& string(const char* data, qsizetype size);
    // Attributes with no field set.
    Writer& noAttributes();
    // The finished packet with its length field.
    QByteArray take();

private:
    QByteArray m_bytes;
};

class Reader
{
public:
    explicit Reader(const QByteArray& payload) : m_payload(payload) {}

    // Each returns nothing once the payload is used up or a length points past its end.
    std::optional<uint8_t> u8();
    std::optional<uint32_t> u32();
    std::optional<quint64> u64();
    std::optional<QByteArray> string();
    std::optional<FileAttributes> attributes();
    qsizetype remaining() const { return m_payload.size() - m_pos; }

private:
    const QByteArray& m_payload;
    qsizetype m_pos = 0;
};

// The next whole packet (type byte and payload, without the length field) of buffer from pos on, which then
// moves past it; nothing while it is incomplete. error is set when the stream is broken (a length beyond
// maxPacket, or zero).
std::optional<QByteArray> takePacket(const QByteArray& buffer, qsizetype& pos, QString* error);

// The text for a status answer: the server's message, or a fallback for the code when it sent none.
QString statusText(uint32_t code, const QByteArray& message);

} // namespace sftp
