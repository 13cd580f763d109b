#pragma once

#include "ssh/ssh_channel.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <libssh/libssh.h>
#include <map>
#include <memory>

class ByteQueue;

// The exec channels of one connection, owned and stepped by its worker: commands whose output is collected whole
// (up to a limit), and streamed commands whose standard output goes into a queue while the queue has room. Every
// command ends once through the finished callback.
class SshExecChannels
{
public:
    // exitStatus is -1 when none came (also on errors); error is empty on success.
    using Finished = std::function<void(quint64 id, const QByteArray& output, int exitStatus, const QString& error)>;
    // The session's own error text, or fallback when it has none.
    using SessionError = std::function<QString(const QString& fallback)>;

    SshExecChannels(Finished finished, SessionError sessionError);

    // maxOutput < 0: no limit.
    void run(ssh_session session, quint64 id, const QByteArray& command, qsizetype maxOutput);
    // The command's standard output goes into sink; its standard error (the first bytes) is the finished output.
    void stream(ssh_session session, quint64 id, const QByteArray& command, std::shared_ptr<ByteQueue> sink);
    // Advances every command; true when one has more to read right away.
    bool step();
    bool empty() const { return m_commands.empty(); }
    // At the last step a streamed command's consumer was behind: nothing on the socket announces that it caught up.
    bool streamWaiting() const { return m_streamWaiting; }
    // Ends every command with this error.
    void failAll(const QString& error);
    // Drops every command unreported (the worker is going away); a streamed command's consumer still hears error.
    void release(const QString& error);

private:
    struct Command
    {
        std::unique_ptr<SshChannel> channel;
        QByteArray output;
        qsizetype maxOutput = -1;
        std::shared_ptr<ByteQueue> sink; // a streamed command's standard output goes here
    };

    // False when the command has ended (and was reported).
    bool stepCollected(quint64 id, Command& command, bool& moreWork);
    bool stepStream(quint64 id, Command& command, bool& moreWork);

    Finished m_finished;
    SessionError m_sessionError;
    std::map<quint64, Command> m_commands;
    bool m_streamWaiting = false;
};
