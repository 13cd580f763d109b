#include "ssh/file_writer.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

FileWriter::FileWriter(std::function<void()> wake) : m_wake(std::move(wake)) {}

FileWriter::~FileWriter()
{
    abandon();
}

bool FileWriter::open(const QString& path)
{
    m_path = path;
    // Not emptied here, as QFile's WriteOnly would: emptying a large file whose pages are still cached can take a
    // hundred milliseconds and more, which the writer's thread does instead. Not opened for reading either, so that
    // a file its owner may write but not read is replaced as any other program would replace it.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        m_error = writeError(qt_error_string(errno));
        return false;
    }
    if (!m_file.open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        m_error = writeError(m_file.errorString());
        return false;
    }
    m_thread = std::thread([this] { run(); });
    return true;
}

void FileWriter::write(qint64 offset, QByteArray data)
{
    {
        const std::lock_guard lock(m_mutex);
        if (!m_error.isEmpty() || m_finishing || m_stopping)
            return;
        m_queued += data.size();
        m_queue.push_back(Piece{offset, std::move(data)});
    }
    m_changed.notify_one();
}

bool FileWriter::full()
{
    const std::lock_guard lock(m_mutex);
    m_waiting = m_queued >= limit;
    return m_waiting;
}

void FileWriter::finish()
{
    {
        const std::lock_guard lock(m_mutex);
        m_finishing = true;
    }
    m_changed.notify_one();
}

bool FileWriter::finished() const
{
    const std::lock_guard lock(m_mutex);
    return m_finished;
}

void FileWriter::abandon()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_queue.clear();
        m_queued = 0;
    }
    m_changed.notify_one();
    if (m_thread.joinable())
        m_thread.join();
}

QString FileWriter::error() const
{
    const std::lock_guard lock(m_mutex);
    return m_error;
}

void FileWriter::run()
{
    // What the file held before goes first (see open()).
    QString failure = m_file.resize(0) ? QString() : writeError(m_file.errorString());
    std::unique_lock lock(m_mutex);
    for (;;) {
        bool wake = false;
        if (!failure.isEmpty() && m_error.isEmpty()) {
            // Nothing after a failed write is worth writing: the download fails as a whole.
            m_error = failure;
            m_queue.clear();
            m_queued = 0;
            wake = true;
        }
        if (m_waiting && m_queued <= limit / 2) {
            m_waiting = false;
            wake = true;
        }
        if (wake) {
            lock.unlock();
            m_wake();
            lock.lock();
        }
        m_changed.wait(lock, [this] { return m_stopping || m_finishing || !m_queue.empty(); });
        if (m_stopping || m_queue.empty())
            break;
        const Piece piece = std::move(m_queue.front());
        m_queue.pop_front();
        lock.unlock();
        failure = put(piece);
        lock.lock();
        m_queued -= piece.data.size();
    }
    const bool finishing = m_finishing && !m_stopping;
    lock.unlock();
    // The unbuffered file holds nothing back: close() only gives the descriptor back.
    m_file.close();
    if (!finishing)
        return;
    lock.lock();
    m_finished = true;
    lock.unlock();
    m_wake();
}

QString FileWriter::put(const Piece& piece)
{
    if (!m_file.seek(piece.offset) || m_file.write(piece.data) != piece.data.size())
        return writeError(m_file.errorString());
    return {};
}

QString FileWriter::writeError(const QString& reason) const
{
    return QStringLiteral("Cannot write %1: %2").arg(m_path, reason);
}
