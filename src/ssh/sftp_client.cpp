/*
 * Forwards file operations from the caller's thread to the connection's worker and routes the
 * answers back. Each request gets an id and a Pending entry holding its context, done and
 * progress. The operation is posted to the worker as a closure that runs it on the SftpEngine or
 * starts a transfer there. onFinished and onProgress, private and open to the SshConnection
 * friend, look the id up and call back only while the context lives. When posting fails, the
 * answer "Not connected" still comes later from the event loop, and abandon answers everything
 * left with an error.
 */
#include "ssh/sftp_client.h"

#include "ssh/sftp_tree.h"
#include "ssh/ssh_connection.h"
#include "ssh/ssh_worker.h"

SftpClient::SftpClient(SshConnection* connection) : QObject(connection), m_connection(connection) {}

quint64 SftpClient::request(std::function<void(SftpEngine&, SftpEngine::Done)> operation, QObject* context, Done done,
                            Progress progress)
{
    // The context is held by a QPointer: once it is destroyed, the entry stays until answered but
    // its callbacks are skipped.
    Q_ASSERT(context);
    // Ids start at 1 and are shared by plain requests and transfers, so cancel and onFinished find
    // either in the one map.
    const quint64 id = m_nextId++;
    m_pending.emplace(id, Pending{context, std::move(done), std::move(progress)});
    if (!m_connection->post(
            [id, operation = std::move(operation)](SshWorker* worker) { worker->sftpRequest(id, operation); })) {
        SftpResult result;
        result.error = QStringLiteral("Not connected");
        // Queued, so done runs after request has returned the id, never inside the caller's own
        // call.
        QMetaObject::invokeMethod(
            this, [this, id, result] { onFinished(id, result); }, Qt::QueuedConnection);
    }
    return id;
}

void SftpClient::list(const QString& path, QObject* context, Done done)
{
    // The path is captured by value because the closure runs later on the worker's thread.
    request([path](SftpEngine& engine, SftpEngine::Done reply) { engine.list(path, std::move(reply)); }, context,
            std::move(done));
}

void SftpClient::stat(const QString& path, QObject* context, Done done)
{
    request([path](SftpEngine& engine, SftpEngine::Done reply) { engine.stat(path, std::move(reply)); }, context,
            std::move(done));
}

void SftpClient::realpath(const QString& path, QObject* context, Done done)
{
    request([path](SftpEngine& engine, SftpEngine::Done reply) { engine.realpath(path, std::move(reply)); }, context,
            std::move(done));
}

void SftpClient::mkdir(const QString& path, QObject* context, Done done)
{
    request([path](SftpEngine& engine, SftpEngine::Done reply) { engine.mkdir(path, std::move(reply)); }, context,
            std::move(done));
}

void SftpClient::rmdir(const QString& path, QObject* context, Done done)
{
    request([path](SftpEngine& engine, SftpEngine::Done reply) { engine.rmdir(path, std::move(reply)); }, context,
            std::move(done));
}

void SftpClient::remove(const QString& path, QObject* context, Done done)
{
    request([path](SftpEngine& engine, SftpEngine::Done reply) { engine.remove(path, std::move(reply)); }, context,
            std::move(done));
}

void SftpClient::rename(const QString& from, const QString& to, QObject* context, Done done)
{
    request([from, to](SftpEngine& engine, SftpEngine::Done reply) { engine.rename(from, to, std::move(reply)); },
            context, std::move(done));
}

void SftpClient::countTree(const QString& path, QObject* context, Done done)
{
    request([path](SftpEngine& engine, SftpEngine::Done reply) { countSftpTree(engine, path, std::move(reply)); },
            context, std::move(done));
}

void SftpClient::removeTree(const QString& path, QObject* context, Done done)
{
    request([path](SftpEngine& engine, SftpEngine::Done reply) { removeSftpTree(engine, path, std::move(reply)); },
            context, std::move(done));
}

quint64 SftpClient::download(const QString& remote, const QString& local, QObject* context, Progress progress,
                             Done done)
{
    return transfer(SftpEngine::Direction::Download, remote, local, context, std::move(progress), std::move(done));
}

quint64 SftpClient::upload(const QString& local, const QString& remote, QObject* context, Progress progress, Done done)
{
    // transfer takes remote before local, the reverse of upload's own parameter order.
    return transfer(SftpEngine::Direction::Upload, remote, local, context, std::move(progress), std::move(done));
}

quint64 SftpClient::transfer(SftpEngine::Direction direction, const QString& remote, const QString& local,
                             QObject* context, Progress progress, Done done)
{
    Q_ASSERT(context);
    const quint64 id = m_nextId++;
    m_pending.emplace(id, Pending{context, std::move(done), std::move(progress)});
    if (!m_connection->post([id, direction, remote, local](SshWorker* worker) {
            worker->sftpTransfer(id, direction, remote, local);
        })) {
        SftpResult result;
        result.error = QStringLiteral("Not connected");
        QMetaObject::invokeMethod(
            this, [this, id, result] { onFinished(id, result); }, Qt::QueuedConnection);
    }
    return id;
}

void SftpClient::cancel(quint64 id)
{
    // Only an id still waiting is posted; a finished or unknown one is ignored here.
    if (m_pending.count(id))
        m_connection->post([id](SshWorker* worker) { worker->sftpCancel(id); });
}

void SftpClient::onFinished(quint64 id, const SftpResult& result)
{
    const auto it = m_pending.find(id);
    if (it == m_pending.end())
        return;
    // Moved out and erased before done runs, so done may issue new requests without disturbing
    // this entry.
    const Pending pending = std::move(it->second);
    m_pending.erase(it);
    if (pending.context && pending.done)
        pending.done(result);
}

void SftpClient::onProgress(quint64 id, qint64 bytes, qint64 total)
{
    const auto it = m_pending.find(id);
    if (it != m_pending.end() && it->second.context && it->second.progress)
        it->second.progress(bytes, total);
}

void SftpClient::abandon()
{
    SftpResult result;
    result.error = QStringLiteral("The connection was closed");
    for (auto& [id, pending] : m_pending) {
        if (pending.context && pending.done)
            QMetaObject::invokeMethod(
                pending.context, [done = std::move(pending.done), result] { done(result); }, Qt::QueuedConnection);
    }
    // Cleared so that a result arriving later for one of these ids finds nothing and is dropped.
    m_pending.clear();
}
