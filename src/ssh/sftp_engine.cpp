/*
 * Turns file operations into SFTP requests on one SftpChannel and keeps the running transfers.
 * mkdir, rmdir, remove and rename expect a bare status and share simple; stat, realpath and list
 * read their own answer types and fall back to statusError. A listing opens the directory, repeats
 * READDIR until a status EOF, then closes the handle. Transfers live in m_transfers under the
 * caller's id; step advances the channel, pumps each transfer, drops the finished ones and flushes
 * what they queued. Failing or destroying the engine runs every reply still owed with no reader.
 */
#include "ssh/sftp_engine.h"

#include "ssh/sftp_download.h"
#include "ssh/sftp_upload.h"

namespace {

// The error of an answer that should have been a plain status; empty for "OK".
QString statusError(uint8_t type, sftp::Reader* body, const QString& channelError)
{
    // No reader means the channel failed or closed before the answer came, so the channel's own
    // error is the reason.
    if (!body)
        return channelError;
    if (type != sftp::Status)
        return QStringLiteral("The SFTP server sent an unexpected answer");
    const std::optional<uint32_t> code = body->u32();
    if (code == sftp::Ok)
        return {};
    // A status without a code reads as Failure; any message string the server added goes to
    // statusText.
    return sftp::statusText(code.value_or(sftp::Failure), body->string().value_or(QByteArray()));
}

} // namespace

SftpEngine::SftpEngine(ssh_session session, std::function<void()> wake) : m_channel(session), m_wake(std::move(wake)) {}

SftpEngine::~SftpEngine()
{
    // Answers still owed refer to the transfers: end them while the transfers exist.
    m_channel.fail(QStringLiteral("The connection was closed"));
}

void SftpEngine::simple(QByteArray packet, uint32_t id, Done done)
{
    m_channel.send(id, std::move(packet), [this, done = std::move(done)](uint8_t type, sftp::Reader* body) {
        SftpResult result;
        // The channel's error is read when the answer arrives, so a failure set meanwhile is what
        // done sees.
        result.error = statusError(type, body, m_channel.error());
        done(result);
    });
}

void SftpEngine::mkdir(const QString& path, Done done)
{
    const uint32_t id = m_channel.nextId();
    simple(sftp::Writer(sftp::Mkdir, id).string(path.toUtf8()).noAttributes().take(), id, std::move(done));
}

void SftpEngine::rmdir(const QString& path, Done done)
{
    const uint32_t id = m_channel.nextId();
    simple(sftp::Writer(sftp::Rmdir, id).string(path.toUtf8()).take(), id, std::move(done));
}

void SftpEngine::remove(const QString& path, Done done)
{
    const uint32_t id = m_channel.nextId();
    simple(sftp::Writer(sftp::Remove, id).string(path.toUtf8()).take(), id, std::move(done));
}

void SftpEngine::rename(const QString& from, const QString& to, Done done)
{
    const uint32_t id = m_channel.nextId();
    simple(sftp::Writer(sftp::Rename, id).string(from.toUtf8()).string(to.toUtf8()).take(), id, std::move(done));
}

void SftpEngine::stat(const QString& path, Done done)
{
    const uint32_t id = m_channel.nextId();
    m_channel.send(id, sftp::Writer(sftp::Stat, id).string(path.toUtf8()).take(),
                   [this, done = std::move(done)](uint8_t type, sftp::Reader* body) {
                       SftpResult result;
                       std::optional<sftp::FileAttributes> attributes;
                       if (body && type == sftp::Attrs)
                           attributes = body->attributes();
                       if (attributes)
                           result.attributes = *attributes;
                       else
                           result.error = statusError(type, body, m_channel.error());
                       // A status OK answer to STAT gives no attributes and no error from
                       // statusError; this keeps the result from coming back with neither.
                       if (!attributes && result.error.isEmpty())
                           result.error = QStringLiteral("The SFTP server sent an unexpected answer");
                       done(result);
                   });
}

void SftpEngine::realpath(const QString& path, Done done)
{
    const uint32_t id = m_channel.nextId();
    m_channel.send(id, sftp::Writer(sftp::Realpath, id).string(path.toUtf8()).take(),
                   [this, done = std::move(done)](uint8_t type, sftp::Reader* body) {
                       SftpResult result;
                       std::optional<QByteArray> name;
                       // A Name answer counts its entries first; a count that is missing or zero
                       // fails the comparison, so such an answer falls through to the
                       // unexpected-answer error. Only the first name is used.
                       if (body && type == sftp::Name && body->u32() >= 1)
                           name = body->string();
                       if (name)
                           result.path = QString::fromUtf8(*name);
                       else
                           result.error = statusError(type, body, m_channel.error());
                       if (!name && result.error.isEmpty())
                           result.error = QStringLiteral("The SFTP server sent an unexpected answer");
                       done(result);
                   });
}

void SftpEngine::list(const QString& path, Done done)
{
    const uint32_t id = m_channel.nextId();
    m_channel.send(id, sftp::Writer(sftp::Opendir, id).string(path.toUtf8()).take(),
                   [this, done = std::move(done)](uint8_t type, sftp::Reader* body) {
                       std::optional<QByteArray> handle;
                       if (body && type == sftp::Handle)
                           handle = body->string();
                       if (!handle) {
                           SftpResult result;
                           result.error = statusError(type, body, m_channel.error());
                           if (result.error.isEmpty())
                               result.error = QStringLiteral("The SFTP server sent an unexpected answer");
                           done(result);
                           return;
                       }
                       // One shared result collects the entries of every READDIR round for this
                       // handle.
                       readDirectory(*handle, std::make_shared<SftpResult>(), done);
                   });
}

void SftpEngine::readDirectory(const QByteArray& handle, std::shared_ptr<SftpResult> result, Done done)
{
    const uint32_t id = m_channel.nextId();
    m_channel.send(id, sftp::Writer(sftp::Readdir, id).string(handle).take(),
                   [this, handle, result, done = std::move(done)](uint8_t type, sftp::Reader* body) {
                       if (body && type == sftp::Name) {
                           const uint32_t count = body->u32().value_or(0);
                           for (uint32_t i = 0; i < count; ++i) {
                               const std::optional<QByteArray> name = body->string();
                               const std::optional<QByteArray> longName = body->string();
                               const std::optional<sftp::FileAttributes> attributes =
                                   longName ? body->attributes() : std::nullopt;
                               if (!name || !attributes) {
                                   // A malformed entry ends the listing: the handle is closed and
                                   // the entries gathered so far are dropped, so done sees only
                                   // the error.
                                   closeHandle(handle);
                                   result->entries.clear();
                                   result->error = QStringLiteral("The SFTP server sent a malformed listing");
                                   done(*result);
                                   return;
                               }
                               result->entries.append(sftp::DirEntry{*name, *attributes});
                           }
                           // A Name answer always asks for the next batch; the listing ends only
                           // on a status, with EOF giving success.
                           readDirectory(handle, result, done);
                           return;
                       }
                       const std::optional<uint32_t> code = body && type == sftp::Status ? body->u32() : std::nullopt;
                       if (code == sftp::Eof) {
                           closeHandle(handle);
                           done(*result);
                           return;
                       }
                       // Without a reader the channel has failed, and a Close would only be
                       // answered at once by send, so none is sent.
                       if (body)
                           closeHandle(handle);
                       result->entries.clear();
                       // A status other than EOF gives its own text; other answers go through
                       // statusError, which yields the channel's error or the unexpected-answer
                       // message.
                       result->error = code ? sftp::statusText(*code, body->string().value_or(QByteArray()))
                                            : statusError(type, body, m_channel.error());
                       done(*result);
                   });
}

void SftpEngine::closeHandle(const QByteArray& handle)
{
    const uint32_t id = m_channel.nextId();
    m_channel.send(id, sftp::Writer(sftp::Close, id).string(handle).take(), [](uint8_t, sftp::Reader*) {});
}

void SftpEngine::transfer(quint64 id, Direction direction, const QString& remote, const QString& local,
                          Progress progress, Done done)
{
    std::unique_ptr<SftpTransfer> transfer;
    if (direction == Direction::Download)
        transfer =
            std::make_unique<SftpDownload>(m_channel, remote, local, std::move(progress), std::move(done), m_wake);
    else
        transfer = std::make_unique<SftpUpload>(m_channel, remote, local, std::move(progress), std::move(done));
    // The reference is taken before ownership moves into the map, and start runs only after
    // insertion, so whatever start triggers happens with the transfer already where step pumps and
    // erases it.
    SftpTransfer& started = *transfer;
    m_transfers.emplace(id, std::move(transfer));
    started.start();
}

void SftpEngine::cancel(quint64 id)
{
    if (const auto it = m_transfers.find(id); it != m_transfers.end())
        it->second->cancel();
}

bool SftpEngine::step()
{
    const bool more = m_channel.step();
    // erase returns the next iterator, so a finished transfer is removed right after its pump.
    for (auto it = m_transfers.begin(); it != m_transfers.end();) {
        it->second->pump();
        it = it->second->finished() ? m_transfers.erase(it) : std::next(it);
    }
    // pump() may have queued requests: send them now rather than on the next wake-up.
    m_channel.flush();
    return more;
}

void SftpEngine::fail(const QString& error)
{
    // The replies have already run with no reader inside the channel's fail; this step pumps each
    // transfer so it can finish and be erased.
    m_channel.fail(error);
    step();
}
