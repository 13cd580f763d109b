#pragma once

#include "terminal/zmodem/zmodem_decoder.h"

#include <QByteArray>

// What a side of an exchange may ask of the multiplexer that runs it.
class ZmodemLink
{
public:
    virtual ~ZmodemLink() = default;
    virtual void send(const QByteArray& bytes) = 0;
    // Whether more may be queued towards the shell now; shellDrained() on the role says when to ask again.
    virtual bool hasRoom() const = 0;
    // The exchange ended as agreed; what the remote still sends of it (CR LF, "OO") is dropped.
    virtual void finish() = 0;
    // The exchange cannot go on: the remote is told to stop and the terminal comes back.
    virtual void cancel() = 0;
    // The next step is the remote's: it must answer in time.
    virtual void expectRemote() = 0;
    // The next step is the user's, who may take as long as they like.
    virtual void waitForUser() = 0;
};

// One side of an exchange: receives files from a remote sender or sends files to a remote receiver.
class ZmodemRole
{
public:
    virtual ~ZmodemRole() = default;
    virtual void start() = 0;
    virtual void handle(const zmodem::Frame& frame) = 0;
    // Called after each run of input from the shell has been handled.
    virtual void inputHandled() {}
    virtual void shellDrained() {}
    // The exchange is over without finishing: let go of the files, never touch the link again.
    virtual void abort() = 0;
};
