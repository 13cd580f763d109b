/*
 * Drives the reconnect countdown with a one-second QTimer. start sets the deadline and begins at
 * firstWait. Each tick lowers m_left and rewrites the line; at zero, tryNow calls the attempt. The
 * session then reports through attemptFailed, which doubles the wait or gives up, or through reset
 * after a success.
 */
#include "session/auto_reconnect.h"

#include "terminal/terminal_emulator.h"

#include <QTimer>
#include <algorithm>

namespace {

// A carriage return, then the ANSI erase-to-end-of-line sequence, so the next write replaces the
// current line.
const QByteArray eraseLine = QByteArrayLiteral("\r\x1b[K");

} // namespace

AutoReconnect::AutoReconnect(TerminalEmulator& terminal, std::function<void()> attempt, QObject* parent)
    : QObject(parent), m_terminal(terminal), m_connect(std::move(attempt)), m_tick(new QTimer(this))
{
    m_tick->setInterval(1000);
    // With a wait of 2 s, the first tick shows 1 and the second reaches 0 and tries.
    connect(m_tick, &QTimer::timeout, this, [this] {
        m_left -= std::chrono::seconds(1);
        if (m_left.count() > 0) {
            showCountdown();
            return;
        }
        tryNow();
    });
}

bool AutoReconnect::counting() const
{
    return m_tick->isActive();
}

void AutoReconnect::start(const QString& reason, std::chrono::seconds limit)
{
    const QString lead = QStringLiteral("Connection lost (%1)").arg(reason);
    // With no limit, m_active stays false, so attemptFailed and stop ignore the session.
    if (limit.count() <= 0) {
        m_terminal.write("\r\n" + lead.toUtf8() + ". Press Enter to reconnect.");
        return;
    }
    m_active = true;
    m_deadline = std::chrono::steady_clock::now() + limit;
    countDown(firstWait, lead);
}

void AutoReconnect::attemptFailed(bool networkFailure, const QString& refusal)
{
    if (!m_active)
        return;
    if (!networkFailure) {
        giveUp(QStringLiteral("Reconnect stopped: %1. Press Enter to reconnect.").arg(refusal));
        return;
    }
    // The waits go 1, 2, 4, 8, 16, then 30, because 32 is capped. The run gives up once the next
    // wait would pass the deadline.
    const std::chrono::seconds next = std::min(m_wait * 2, longestWait);
    if (std::chrono::steady_clock::now() + next > m_deadline) {
        giveUp(QStringLiteral("Gave up reconnecting: the server did not come back in time. Press Enter to reconnect."));
        return;
    }
    countDown(next, QStringLiteral("Still no connection"));
}

void AutoReconnect::reset()
{
    m_tick->stop();
    m_active = false;
    m_wait = std::chrono::seconds(0);
}

void AutoReconnect::tryNow()
{
    // The timer is stopped first so a pending tick cannot start a second attempt. m_active stays
    // true, so attemptFailed still applies.
    m_tick->stop();
    m_terminal.write(eraseLine);
    m_connect();
}

void AutoReconnect::stop()
{
    if (!m_active)
        return;
    giveUp(QStringLiteral("Reconnect stopped. Press Enter to reconnect."));
}

void AutoReconnect::countDown(std::chrono::seconds wait, const QString& lead)
{
    m_wait = wait;
    m_left = wait;
    m_lead = lead;
    // On a line of its own, after whatever the failure left on the last one.
    if (m_terminal.cursorColumn() != 0)
        m_terminal.write("\r\n");
    showCountdown();
    m_tick->start();
}

void AutoReconnect::showCountdown()
{
    const QString text = QStringLiteral("%1 — reconnecting in %2 s. Press Enter to reconnect now, Esc to stop.")
                             .arg(m_lead)
                             .arg(m_left.count());
    m_terminal.write(eraseLine + text.toUtf8());
}

// Stops the timer before writing, so no later tick overwrites the final message.
void AutoReconnect::giveUp(const QString& text)
{
    m_tick->stop();
    m_active = false;
    if (m_terminal.cursorColumn() != 0)
        m_terminal.write("\r\n");
    m_terminal.write(eraseLine + text.toUtf8());
}
