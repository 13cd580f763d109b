/*
 * Keeps the per-user 32-byte secret key in a file on Unix. readKeyFile sorts what is at the path
 * into read, missing, wrong size or unusable, and tightens loose permissions.
 * loadOrCreateSecretKey turns each outcome into using the key, creating a file, or setting the
 * file aside and creating anew. A new key is written whole to a private temporary file, then
 * linked into place when absent or renamed over the old one when renewing, and the folder is
 * synced.
 */
#include "platform/secret_protector_key_file.h"

#include "platform/damaged_file.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Anything that is not a regular file also counts as WrongSize, so it is set aside like a damaged
// key.
enum class KeyFile { Read, Missing, WrongSize, Unusable };

// Closes its descriptor when the scope ends, including on every early return; a negative value, as
// a failed open gives, is not closed.
class Descriptor
{
    Q_DISABLE_COPY_MOVE(Descriptor)

public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int get() const { return m_fd; }

private:
    int m_fd;
};

// Logs the failure of the last system call and gives its reason.
QString logFailure(const char* what, const QByteArray& path)
{
    const QString reason = QString::fromLocal8Bit(std::strerror(errno));
    qWarning().noquote() << "Secret key file" << QFile::decodeName(path) + ":" << what << "failed:" << reason;
    return reason;
}

// *error gets the reason when the file is Unusable.
KeyFile readKeyFile(const QByteArray& path, SecretKey& key, QString* error = nullptr)
{
    QString ignored;
    QString& reason = error ? *error : ignored;
    // With O_NOFOLLOW a symbolic link at the path fails to open, so it ends up Unusable rather
    // than being read.
    const Descriptor file(::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (file.get() < 0) {
        // Only a missing file leads to a new key; any other open error leaves the file alone.
        if (errno == ENOENT)
            return KeyFile::Missing;
        reason = logFailure("open", path);
        return KeyFile::Unusable;
    }
    struct stat info = {};
    if (::fstat(file.get(), &info) != 0) {
        reason = logFailure("stat", path);
        return KeyFile::Unusable;
    }
    if (!S_ISREG(info.st_mode))
        return KeyFile::WrongSize;
    // 077 covers all group and other bits; e.g. mode 0644 becomes 0600, changed through the open
    // descriptor so the file checked is the file changed.
    if ((info.st_mode & 077) != 0) {
        if (::fchmod(file.get(), S_IRUSR | S_IWUSR) != 0) {
            reason = logFailure("restricting to the owner", path);
            return KeyFile::Unusable;
        }
        qInfo().noquote() << "Secret key file" << QFile::decodeName(path) << "was readable by others; now owner-only";
    }
    // One byte more than a key: a longer file is as wrong as a shorter one.
    std::array<unsigned char, sizeof(SecretKey) + 1> buffer{};
    size_t filled = 0;
    // Reads until the buffer is full or end of file, since read may return fewer bytes than asked;
    // e.g. a 40-byte file stops at 33 bytes and is WrongSize.
    while (filled < buffer.size()) {
        const ssize_t n = ::read(file.get(), buffer.data() + filled, buffer.size() - filled);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            reason = logFailure("read", path);
            OPENSSL_cleanse(buffer.data(), buffer.size());
            return KeyFile::Unusable;
        }
        if (n == 0)
            break;
        filled += size_t(n);
    }
    const bool rightSize = filled == key.size();
    if (rightSize)
        std::memcpy(key.data(), buffer.data(), key.size());
    OPENSSL_cleanse(buffer.data(), buffer.size());
    return rightSize ? KeyFile::Read : KeyFile::WrongSize;
}

// Loops over partial writes, retries interrupted ones, then fsyncs; a zero-byte write counts as
// failure so the loop cannot spin.
bool writeAll(int fd, const SecretKey& key)
{
    size_t written = 0;
    while (written < key.size()) {
        const ssize_t n = ::write(fd, key.data() + written, key.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        written += size_t(n);
    }
    return ::fsync(fd) == 0;
}

// Syncs the folder so a new or renamed entry survives a crash; if the folder cannot be opened,
// nothing is synced.
void syncFolder(const QByteArray& path)
{
    const Descriptor folder(::open(QFile::encodeName(QFileInfo(QFile::decodeName(path)).absolutePath()).constData(),
                                   O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() >= 0)
        ::fsync(folder.get());
}

// Writes the complete key to a private temporary file and links it into place, so a second instance
// starting at the same moment either sees no key file or a whole one.
// Fills key with new random bytes and writes it whole to a private temporary file beside path; the file's name, or
// none (logged) when that failed.
std::optional<QByteArray> writeNewKey(const QByteArray& path, SecretKey& key)
{
    // The key is filled before any file exists, so a failed random source leaves nothing on disk.
    if (RAND_bytes(key.data(), int(key.size())) != 1) {
        qWarning() << "Secret key: no random bytes available";
        return std::nullopt;
    }
    // mkstemp replaces the six X characters with a unique suffix and creates the file exclusively.
    QByteArray temporary = path + ".XXXXXX";
    const Descriptor file(::mkstemp(temporary.data()));
    if (file.get() < 0 || ::fchmod(file.get(), S_IRUSR | S_IWUSR) != 0 || !writeAll(file.get(), key)) {
        logFailure("create", temporary);
        if (file.get() >= 0)
            ::unlink(temporary.constData());
        return std::nullopt;
    }
    return temporary;
}

bool createKeyFile(const QByteArray& path, SecretKey& key)
{
    const std::optional<QByteArray> temporary = writeNewKey(path, key);
    if (!temporary)
        return false;
    // link fails with EEXIST rather than replace a key another instance put there first.
    const int linked = ::link(temporary->constData(), path.constData());
    const int linkError = errno;
    ::unlink(temporary->constData());
    if (linked == 0) {
        syncFolder(path);
        return true;
    }
    // Another instance got there first: its key is read over the random bytes in key, so both use
    // one key.
    if (linkError == EEXIST)
        return readKeyFile(path, key) == KeyFile::Read;
    // A file system without hard links: create in place, still never replacing an existing file.
    const Descriptor file(::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (file.get() < 0 || !writeAll(file.get(), key)) {
        logFailure("create", path);
        return false;
    }
    syncFolder(path);
    return true;
}

// Renames the damaged file to damagedFileName's name, so its bytes are kept rather than
// overwritten.
bool keepAside(const QByteArray& path)
{
    const QString original = QFile::decodeName(path);
    const QString aside = damagedFileName(original);
    if (!QFile::rename(original, aside)) {
        qWarning().noquote() << "Secret key file" << original << "has the wrong size and could not be moved aside";
        return false;
    }
    qWarning().noquote() << "Secret key file" << original << "has the wrong size; kept it aside as" << aside
                         << "and made a new key (values protected under the old key cannot be opened)";
    return true;
}
} // namespace

bool loadOrCreateSecretKey(const QString& dataDir, SecretKey& key, QString* problem)
{
    const QByteArray path = QFile::encodeName(QDir(dataDir).filePath(QStringLiteral("secret.key")));
    QString reason;
    // e.g. a 31-byte file gives WrongSize: it is renamed aside and a fresh key is created.
    // *problem is written on every outcome but Read.
    switch (readKeyFile(path, key, &reason)) {
    case KeyFile::Read:
        return true;
    case KeyFile::Missing:
        if (createKeyFile(path, key))
            return true;
        *problem = QStringLiteral("secret.key could not be created");
        return false;
    // The problem text is set even when a new key then results, so the user learns the old one was
    // lost.
    case KeyFile::WrongSize:
        *problem = QStringLiteral("secret.key is damaged; kept aside");
        return keepAside(path) && createKeyFile(path, key);
    // The file stays in place and key is left unchanged.
    case KeyFile::Unusable:
        *problem = QStringLiteral("secret.key: ") + reason;
        break;
    }
    return false;
}

bool replaceSecretKey(const QString& dataDir, SecretKey& key)
{
    const QString keyPath = QDir(dataDir).filePath(QStringLiteral("secret.key"));
    const QByteArray path = QFile::encodeName(keyPath);
    // Kept for the end, so the new key is written even when a damaged copy could not be deleted.
    const bool copiesRemoved = removeDamagedCopies(keyPath);
    const std::optional<QByteArray> temporary = writeNewKey(path, key);
    if (!temporary)
        return false;
    // A rename replaces the old file in one step: a crash leaves either the old key or the new one.
    if (::rename(temporary->constData(), path.constData()) != 0) {
        logFailure("replace", path);
        ::unlink(temporary->constData());
        return false;
    }
    syncFolder(path);
    if (!copiesRemoved)
        qWarning().noquote() << "Some damaged copies of" << keyPath << "could not be deleted";
    return copiesRemoved;
}
