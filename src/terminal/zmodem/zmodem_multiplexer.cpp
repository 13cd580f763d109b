/*
 * Routes bytes between a shell and its terminal in one of three modes. In Terminal mode, shell
 * output is scanned for a hex ZRQINIT or ZRINIT header; a header cut at the end of a read is held
 * until the next read or a short timer. A found header starts Exchange mode with a receiver or
 * sender role, which gets the frames the decoder reads. Until the first valid frame arrives, the
 * bytes since the announcement are kept in m_stray so they can be shown if they turn out to be
 * ordinary output. A finish or a remote cancel returns to Terminal mode with bytes to swallow. A
 * local cancel sends CANs and enters Draining, which drops remote output until it goes quiet and
 * then shows its text tail.
 */
#include "terminal/zmodem/zmodem_multiplexer.h"

#include "terminal/zmodem/zmodem_receiver.h"
#include "terminal/zmodem/zmodem_sender.h"

#include <utility>

using namespace zmodem;

namespace {

constexpr char ctrlC = 0x03;
constexpr char backspace = 0x08;
// Ten CANs are sent by a local cancel. Twice this, 20, is the number of bytes swallowed after an
// exchange.
constexpr int cancelLength = 10;
// Bounds the bytes kept while draining.
constexpr qsizetype drainTailLimit = 4096;

// At least eight CAN stop any ZModem program; the backspaces erase them where a shell reads them instead.
QByteArray cancelSequence()
{
    return QByteArray(cancelLength, dle) + QByteArray(cancelLength, backspace);
}

// Length of the escape sequence at the start of bytes when it is a complete CSI or OSC (colours, titles of a
// prompt), else 0.
qsizetype escapeLength(QByteArrayView bytes)
{
    if (bytes.size() < 2)
        return 0;
    if (bytes[1] == '[') {
        for (qsizetype i = 2; i < bytes.size(); ++i) {
            const auto c = quint8(bytes[i]);
            // Parameter and intermediate bytes (0x20–0x3f) continue the sequence, and a final byte
            // (0x40–0x7e) ends it. A sequence cut off at the end of bytes falls through and
            // returns 0.
            if (c >= 0x40 && c <= 0x7e)
                return i + 1;
            if (c < 0x20 || c > 0x3f)
                return 0;
        }
    } else if (bytes[1] == ']') {
        for (qsizetype i = 2; i < bytes.size(); ++i) {
            // An OSC ends with BEL or with ESC '\'.
            if (bytes[i] == '\a')
                return i + 1;
            if (bytes[i] == '\x1b' && i + 1 < bytes.size() && bytes[i + 1] == '\\')
                return i + 2;
            if (quint8(bytes[i]) < 0x20)
                return 0;
        }
    }
    return 0;
}

// Whether bytes read as text a shell may print: valid UTF-8 without control characters other than line ends,
// tabs, backspaces and complete colour or title sequences.
bool looksLikeText(QByteArrayView bytes)
{
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto c = quint8(bytes[i]);
        if (c == 0x1b) {
            const qsizetype length = escapeLength(bytes.sliced(i));
            if (length == 0)
                return false;
            // Jumps past the whole sequence; the loop's ++i supplies the last step.
            i += length - 1;
        } else if ((c < 0x20 && c != '\r' && c != '\n' && c != '\t' && c != '\b') || c == 0x7f) {
            return false;
        }
    }
    // UTF-8 is checked over the whole slice, so a slice that starts in the middle of a character
    // fails and the next start is tried.
    return bytes.isValidUtf8();
}

// What the remote sent after the cancel that is its own words and the prompt: the longest end of the tail that
// reads as text. The last bits of the exchange before it are dropped, so they cannot upset the terminal.
QByteArray textAfterCancel(const QByteArray& tail)
{
    // Starts are tried from the front, so the first one that passes gives the longest text. For
    // example, "\x01ok\r\n$ " fails at 0 on 0x01 and returns "ok\r\n$ " from 1.
    for (qsizetype from = 0; from < tail.size(); ++from) {
        if (looksLikeText(QByteArrayView(tail).sliced(from)))
            return tail.sliced(from);
    }
    return {};
}

} // namespace

ZmodemMultiplexer::ZmodemMultiplexer(Sink toShell, Sink toTerminal, QObject* parent)
    : QObject(parent), m_toShell(std::move(toShell)), m_toTerminal(std::move(toTerminal))
{
    // Every timer fires once per start.
    for (QTimer* timer : {&m_heldTimer, &m_remoteTimer, &m_drainQuiet, &m_drainLimit})
        timer->setSingleShot(true);
    connect(&m_heldTimer, &QTimer::timeout, this, &ZmodemMultiplexer::flushHeld);
    connect(&m_remoteTimer, &QTimer::timeout, this, &ZmodemMultiplexer::onRemoteTimeout);
    connect(&m_drainQuiet, &QTimer::timeout, this, &ZmodemMultiplexer::endDrain);
    connect(&m_drainLimit, &QTimer::timeout, this, &ZmodemMultiplexer::endDrain);
}

ZmodemMultiplexer::~ZmodemMultiplexer()
{
    if (m_role)
        m_role->abort();
}

void ZmodemMultiplexer::fromShell(const QByteArray& bytes)
{
    // Every outside entry point drops the retired role. By then, none of its own calls can still
    // be running.
    m_retired.reset();
    switch (m_mode) {
    case Mode::Terminal:
        terminalInput(bytes);
        break;
    case Mode::Exchange:
        exchangeInput(bytes);
        break;
    case Mode::Draining:
        drainInput(bytes);
        break;
    }
}

void ZmodemMultiplexer::fromTerminal(const QByteArray& bytes)
{
    m_retired.reset();
    if (m_mode == Mode::Terminal)
        m_toShell(bytes);
    else if (m_mode == Mode::Exchange && bytes.contains(ctrlC))
        cancel();
}

void ZmodemMultiplexer::shellDrained()
{
    m_retired.reset();
    if (m_mode == Mode::Exchange && m_role)
        m_role->shellDrained();
}

void ZmodemMultiplexer::terminalInput(QByteArray bytes)
{
    if (m_swallowLeft > 0) {
        qsizetype skip = 0;
        // Leading bytes found in m_swallow are dropped, up to m_swallowLeft of them. For example,
        // after a remote cancel the rest of its CANs and backspaces vanish.
        while (skip < bytes.size() && m_swallowLeft > 0 && m_swallow.contains(bytes[skip])) {
            ++skip;
            --m_swallowLeft;
        }
        // The first byte outside the set ends swallowing for good, even if the budget is not used
        // up.
        if (skip < bytes.size())
            m_swallowLeft = 0;
        bytes.remove(0, skip);
    }
    if (!m_held.isEmpty()) {
        m_heldTimer.stop();
        // Held bytes go in front, so a header cut between two reads is matched whole.
        bytes.prepend(std::exchange(m_held, QByteArray()));
    }
    // Invalid headers and valid hex headers of other types are passed over, so text holding '*'
    // goes to the terminal.
    for (qsizetype at = bytes.indexOf(pad); at >= 0; at = bytes.indexOf(pad, at + 1)) {
        Header header;
        qsizetype length = 0;
        const Decoder::HexMatch match = Decoder::matchHexHeader(QByteArrayView(bytes).sliced(at), &header, &length);
        if (match == Decoder::HexMatch::Invalid ||
            (match == Decoder::HexMatch::Valid && header.type != ZRQINIT && header.type != ZRINIT))
            continue;
        if (at > 0)
            m_toTerminal(bytes.first(at));
        if (match == Decoder::HexMatch::Incomplete) {
            // Kept from the '*' onward. If the header is not completed before the timer fires,
            // flushHeld shows it.
            m_held = bytes.sliced(at);
            m_heldTimer.start(m_timing.partialHeaderMs);
            return;
        }
        const QByteArray rest = bytes.sliced(at + length);
        // The mode is now Exchange, so fromShell hands the rest to exchangeInput.
        startExchange(header, bytes.sliced(at, length));
        if (!rest.isEmpty())
            fromShell(rest);
        return;
    }
    if (!bytes.isEmpty())
        m_toTerminal(bytes);
}

void ZmodemMultiplexer::flushHeld()
{
    if (m_held.isEmpty())
        return;
    // Not a header after all: show it. Its first byte cannot start one; the rest is looked at again.
    const QByteArray held = std::exchange(m_held, QByteArray());
    // The first byte is the '*' that started the held bytes. The rest is scanned again so a later
    // '*' can still begin a header.
    m_toTerminal(held.left(1));
    terminalInput(held.mid(1));
}

void ZmodemMultiplexer::startExchange(const Header& header, const QByteArray& announcement)
{
    m_mode = Mode::Exchange;
    m_decoder.reset();
    // The announcement starts m_stray so giveUpStray can show it along with what followed.
    m_stray = announcement;
    m_confirmed = false;
    m_swallowLeft = 0;
    ZmodemLink& link = *this;
    if (header.type == ZRQINIT) {
        // Without a callback, each offer is skipped and each request gets an empty answer, which
        // ends the exchange.
        m_role = std::make_shared<ZmodemReceiver>(link, [this](const ZmodemIncomingFile& offer) {
            if (m_onOffer)
                m_onOffer(offer);
            else
                offer.skip();
        });
    } else {
        m_role = std::make_shared<ZmodemSender>(link, header, [this](ZmodemRequestAnswer answer) {
            if (m_onRequest)
                m_onRequest(std::move(answer));
            else
                answer({});
        });
    }
    // start may end the exchange and retire the role; the local copy keeps the role alive until
    // start returns.
    const std::shared_ptr<ZmodemRole> role = m_role;
    role->start();
}

void ZmodemMultiplexer::exchangeInput(const QByteArray& bytes)
{
    if (!m_confirmed) {
        m_stray += bytes;
        // More than 64 KiB without a valid frame is taken as ordinary output.
        if (m_stray.size() > strayLimit) {
            giveUpStray();
            return;
        }
    }
    const std::shared_ptr<ZmodemRole> role = m_role;
    qsizetype at = 0;
    // The loop stops once the role ended or was replaced during handle. The unread bytes then go
    // through fromShell to whatever mode is current.
    while (at < bytes.size() && m_mode == Mode::Exchange && m_role == role) {
        qsizetype used = 0;
        std::optional<Frame> frame = m_decoder.next(QByteArrayView(bytes).sliced(at), &used);
        at += used;
        // No frame means the decoder consumed input into a frame it has not finished. Reading goes
        // on from `at`.
        if (!frame)
            continue;
        if (frame->kind == Frame::Kind::Cancel) {
            // The remote gave up; its own cancel sequence may still be coming.
            role->abort();
            // Swallowing CAN and backspace drops the rest of the remote's cancel sequence and the
            // backspaces that follow it.
            endExchange(QByteArray(1, dle) + backspace);
            break;
        }
        if (frame->kind == Frame::Kind::Header) {
            // Any valid header confirms the exchange. While the role waits for the remote, the
            // timer restarts with the longer limit.
            m_confirmed = true;
            m_stray.clear();
            if (m_waitingForRemote)
                m_remoteTimer.start(m_timing.remoteMs);
        }
        role->handle(*frame);
    }
    // Called once per read, after all of its frames; the receiver passes its gathered data on
    // here.
    if (m_mode == Mode::Exchange && m_role == role)
        role->inputHandled();
    if (at < bytes.size())
        fromShell(bytes.sliced(at));
}

void ZmodemMultiplexer::giveUpStray()
{
    const QByteArray held = std::exchange(m_stray, QByteArray());
    if (m_role)
        m_role->abort();
    endExchange({});
    // As in flushHeld, the announcement's '*' is shown, and the rest is scanned again for a real
    // header.
    m_toTerminal(held.left(1));
    terminalInput(held.mid(1));
}

void ZmodemMultiplexer::onRemoteTimeout()
{
    m_retired.reset();
    if (m_mode != Mode::Exchange)
        return;
    // Before any valid frame, a timeout means the announcement was stray. After one, a stalled
    // exchange is cancelled.
    if (!m_confirmed)
        giveUpStray();
    else
        cancel();
}

void ZmodemMultiplexer::endExchange(QByteArray swallow)
{
    retireRole();
    m_remoteTimer.stop();
    m_waitingForRemote = false;
    m_stray.clear();
    m_decoder.reset();
    m_mode = Mode::Terminal;
    m_swallow = std::move(swallow);
    m_swallowLeft = m_swallow.isEmpty() ? 0 : 2 * cancelLength;
    Q_EMIT exchangeEnded();
}

void ZmodemMultiplexer::retireRole()
{
    if (m_role)
        m_retired = std::move(m_role);
}

void ZmodemMultiplexer::send(const QByteArray& bytes)
{
    m_toShell(bytes);
}

bool ZmodemMultiplexer::hasRoom() const
{
    // Without a callback, there is always room.
    return !m_hasRoom || m_hasRoom();
}

void ZmodemMultiplexer::finish()
{
    // What may still come of the exchange: the rest of the remote's hex header and the sender's "OO".
    endExchange(QByteArrayLiteral("\r\n\x8a\x11OO"));
    // Overrides the 20 set by endExchange: at most these six bytes, in any order, are dropped.
    m_swallowLeft = 6;
}

void ZmodemMultiplexer::cancel()
{
    if (m_mode != Mode::Exchange)
        return;
    if (m_role)
        m_role->abort();
    retireRole();
    m_remoteTimer.stop();
    m_waitingForRemote = false;
    m_decoder.reset();
    // The role was aborted and retired first, so it sends nothing after the cancel sequence.
    m_toShell(cancelSequence());
    m_mode = Mode::Draining;
    m_drainTail.clear();
    // Each read restarts the quiet timer; the limit timer is not restarted, so draining lasts at
    // most drainMaxMs.
    m_drainQuiet.start(m_timing.drainQuietMs);
    m_drainLimit.start(m_timing.drainMaxMs);
}

void ZmodemMultiplexer::drainInput(const QByteArray& bytes)
{
    m_drainQuiet.start(m_timing.drainQuietMs);
    // Only what follows the remote's last CAN can be its own words and the prompt after it.
    if (const qsizetype lastCancel = bytes.lastIndexOf(dle); lastCancel >= 0)
        m_drainTail = bytes.mid(lastCancel + 1);
    else
        m_drainTail += bytes;
    // Past the limit the tail is dropped, and later bytes start a new one.
    if (m_drainTail.size() > drainTailLimit)
        m_drainTail.clear();
}

void ZmodemMultiplexer::endDrain()
{
    m_retired.reset();
    if (m_mode != Mode::Draining)
        return;
    m_drainQuiet.stop();
    m_drainLimit.stop();
    QByteArray tail = std::exchange(m_drainTail, QByteArray());
    m_mode = Mode::Terminal;
    // Up to 20 leading backspaces are dropped from what comes next.
    m_swallow = QByteArray(1, backspace);
    m_swallowLeft = 2 * cancelLength;
    Q_EMIT exchangeEnded();
    // The text goes through terminalInput, so swallowing and header scanning apply to it, and a
    // new announcement in it starts another exchange.
    if (const QByteArray text = textAfterCancel(tail); !text.isEmpty())
        terminalInput(text);
}

void ZmodemMultiplexer::expectRemote()
{
    m_waitingForRemote = true;
    // Before the first valid frame, the shorter stray limit applies.
    m_remoteTimer.start(m_confirmed ? m_timing.remoteMs : m_timing.strayMs);
}

void ZmodemMultiplexer::waitForUser()
{
    // No timeout runs while the user decides on an offer or request.
    m_waitingForRemote = false;
    m_remoteTimer.stop();
}
