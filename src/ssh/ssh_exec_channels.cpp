/*
 * Runs remote commands on exec channels of one SSH session, keyed by the caller's id in a
 * std::map. run and stream only queue a Command. Each step opens the pending channels and then
 * reads them, either into a buffer bounded by maxOutput or piece by piece into a ByteQueue. A
 * command leaves the map when it ends, right after one finished callback. failAll reports every
 * remaining command, while release drops them and tells only their sinks.
 */
#include "ssh/ssh_exec_channels.h"

#include "ssh/byte_queue.h"

#include <optional>
#include <utility>
#include <vector>

namespace {

// Each collected read may raise the buffer to at most its current size plus this much, so one step
// reads a bounded amount of a large output.
constexpr qsizetype commandReadStep = 4 * 1024 * 1024;
constexpr qsizetype streamReadStep = 1024 * 1024;
constexpr qsizetype streamErrorLimit = 4 * 1024;

std::unique_ptr<SshChannel> execChannel(ssh_session session, const QByteArray& command)
{
    // The lambda copies the command text, so the request never refers to the caller's argument
    // after execChannel returns.
    auto exec = [command](ssh_channel channel) { return ssh_channel_request_exec(channel, command.constData()); };
    return std::make_unique<SshChannel>(session, std::vector<SshChannel::Request>{exec});
}

// A command whose output ended is finished once its exit status is known or its channel closed (the status
// usually follows the end of the output). Its status then, -1 when the channel closed without one.
std::optional<int> finishedStatus(const SshChannel& channel, SshChannel::Read result)
{
    if (result != SshChannel::Read::Ended)
        return std::nullopt;
    // libssh gives -1 while no status has arrived. Example: Ended with status 0 returns 0, while
    // Ended with -1 on a still open channel returns nullopt, and the next step asks again.
    const int status = ssh_channel_get_exit_status(channel.handle());
    if (status != -1 || ssh_channel_is_closed(channel.handle()))
        return status;
    return std::nullopt;
}

} // namespace

SshExecChannels::SshExecChannels(Finished finished, SessionError sessionError)
    : m_finished(std::move(finished)), m_sessionError(std::move(sessionError))
{}

void SshExecChannels::run(ssh_session session, quint64 id, const QByteArray& command, qsizetype maxOutput)
{
    // If the id is already in the map, emplace keeps the existing command and the new one is
    // destroyed unreported. Without a sink, step routes this command to stepCollected.
    m_commands.emplace(id, Command{execChannel(session, command), {}, maxOutput, {}});
}

void SshExecChannels::stream(ssh_session session, quint64 id, const QByteArray& command,
                             std::shared_ptr<ByteQueue> sink)
{
    Command entry{execChannel(session, command), {}, -1, std::move(sink)};
    entry.channel->setReadPiece(streamReadStep);
    entry.channel->keepStandardError(streamErrorLimit);
    m_commands.emplace(id, std::move(entry));
}

bool SshExecChannels::step()
{
    bool moreWork = false;
    m_streamWaiting = false;
    for (auto it = m_commands.begin(); it != m_commands.end();) {
        SshChannel& channel = *it->second.channel;
        const SshChannel::Open open = channel.isOpen() ? SshChannel::Open::Ready : channel.advanceOpen();
        if (open == SshChannel::Open::Pending) {
            ++it;
            continue;
        }
        if (open == SshChannel::Open::Failed) {
            m_finished(it->first, {}, -1, m_sessionError(QStringLiteral("The command could not be started")));
            it = m_commands.erase(it);
            continue;
        }
        const bool going = it->second.sink ? stepStream(it->first, it->second, moreWork)
                                           : stepCollected(it->first, it->second, moreWork);
        it = going ? std::next(it) : m_commands.erase(it);
    }
    return moreWork;
}

bool SshExecChannels::stepCollected(quint64 id, Command& command, bool& moreWork)
{
    QByteArray& output = command.output;
    const qsizetype maxOutput = command.maxOutput;
    // Example: maxOutput 10 MiB with 8 MiB held gives min(12 MiB, 10 MiB) = 10 MiB. With maxOutput
    // -1 and 8 MiB held, the limit is 12 MiB.
    const qsizetype limit =
        maxOutput < 0 ? output.size() + commandReadStep : qMin(output.size() + commandReadStep, maxOutput);
    const SshChannel::Read result = command.channel->read(output, limit);
    // This is checked before the read result, so reaching the limit ends the command with status
    // -1 even when the same read failed or ended.
    if (maxOutput >= 0 && output.size() >= maxOutput) {
        // Enough: erasing the command closes its channel, which ends the remote command.
        output.truncate(maxOutput);
        m_finished(id, std::exchange(output, QByteArray()), -1, {});
        return false;
    }
    if (result == SshChannel::Read::Failed) {
        m_finished(id, {}, -1, m_sessionError(QStringLiteral("The command failed")));
        return false;
    }
    if (const std::optional<int> status = finishedStatus(*command.channel, result)) {
        m_finished(id, std::exchange(output, QByteArray()), *status, {});
        return false;
    }
    // Only More asks the worker to step again at once. moreWork is never reset here, so one busy
    // command is enough.
    moreWork = moreWork || result == SshChannel::Read::More;
    return true;
}

bool SshExecChannels::stepStream(quint64 id, Command& command, bool& moreWork)
{
    ByteQueue& sink = *command.sink;
    if (sink.cancelled()) {
        m_finished(id, {}, -1, QStringLiteral("Cancelled"));
        return false; // closing the channel ends the remote command
    }
    // While the consumer is behind, the data waits in the channel and the server in its window.
    if (sink.full()) {
        m_streamWaiting = true;
        return true;
    }
    QByteArray chunk;
    const SshChannel::Read result = command.channel->read(chunk, streamReadStep);
    // The chunk is pushed before the result is examined, so bytes read in the same call as a
    // failure or the end still reach the consumer before finish.
    if (!chunk.isEmpty())
        sink.push(std::move(chunk));
    if (result == SshChannel::Read::Failed) {
        const QString error = m_sessionError(QStringLiteral("The command failed"));
        sink.finish(error);
        m_finished(id, {}, -1, error);
        return false;
    }
    if (const std::optional<int> status = finishedStatus(*command.channel, result)) {
        sink.finish();
        m_finished(id, command.channel->standardError(), *status, {});
        return false;
    }
    moreWork = moreWork || result == SshChannel::Read::More;
    return true;
}

void SshExecChannels::failAll(const QString& error)
{
    for (auto& [id, command] : m_commands) {
        if (command.sink)
            command.sink->finish(error);
        // Each command is reported with empty output and status -1. Clearing after the loop then
        // closes every channel.
        m_finished(id, {}, -1, error);
    }
    m_commands.clear();
}

void SshExecChannels::release(const QString& error)
{
    for (auto& [id, command] : m_commands) {
        if (command.sink)
            command.sink->finish(error);
    }
    m_commands.clear();
}
