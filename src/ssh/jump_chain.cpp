/*
 * Chains SSH sessions through jump hosts. Each hop's session opens a forwarding channel to the
 * next target, and a ChannelPump carries that channel to one end of a local socket pair whose
 * other end the next session takes as its connection. Every hop has its own ssh_event and Qt
 * notifiers that call wake. step polls the hops in order, pumps each channel and resets which
 * notifiers are on. Each new hop needs add, then stepOpen until Ready, then takeSocket, and only
 * the last hop is opened or handed over.
 */
#include "ssh/jump_chain.h"

#include "ssh/channel_pump.h"

#include <QObject>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <sys/socket.h>
#include <unistd.h>

namespace {

QString sessionText(ssh_session session)
{
    return QString::fromUtf8(ssh_get_error(session)).trimmed();
}

// libssh words a refused channel as "Channel opening failure: channel 3 error (1) administratively prohibited: open
// failed"; the code says whose doing it was.
QString refusalText(ssh_session session, const QString& target)
{
    const QString text = sessionText(session);
    // Whatever follows the numbered code becomes the parenthesised detail, e.g. "administratively
    // prohibited: open failed" from the example above.
    const QRegularExpressionMatch code = QRegularExpression(QStringLiteral("error \\((\\d+)\\)")).match(text);
    const QString reason = text.mid(code.capturedEnd()).trimmed();
    const QString detail = reason.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(reason);
    if (code.hasMatch() && code.captured(1) == QLatin1String("1"))
        return QStringLiteral("server refused port forwarding") + detail;
    if (code.hasMatch() && code.captured(1) == QLatin1String("2"))
        return QStringLiteral("could not reach %1").arg(target) + detail;
    // Any other code, or none at all, keeps libssh's full message; an empty message is reported as
    // a lost connection.
    return QStringLiteral("the channel to %1 could not be opened: %2")
        .arg(target, text.isEmpty() ? QStringLiteral("the connection was lost") : text);
}

void dropNotifier(QSocketNotifier*& notifier)
{
    if (!notifier)
        return;
    // Disabled at once, since deleteLater leaves it alive until the event loop runs again; the
    // reference is nulled so a second drop does nothing.
    notifier->setEnabled(false);
    notifier->deleteLater();
    notifier = nullptr;
}

} // namespace

struct JumpChain::Hop
{
    ssh_session session = nullptr;
    ssh_event event = nullptr;
    QString label;
    QByteArray host;
    quint16 port = 0;
    ssh_channel channel = nullptr;
    std::unique_ptr<ChannelPump> pump;
    int nextSocket = -1; // the next session's end of the pair, until it takes it
    QSocketNotifier* sessionRead = nullptr;
    QSocketNotifier* sessionWrite = nullptr;
    QSocketNotifier* pumpRead = nullptr;
    QSocketNotifier* pumpWrite = nullptr;

    QString target() const { return QStringLiteral("%1:%2").arg(QString::fromUtf8(host)).arg(port); }

    void dropPump()
    {
        dropNotifier(pumpRead);
        dropNotifier(pumpWrite);
        pump.reset();
    }

    ~Hop()
    {
        // The notifiers go before the sockets they watch.
        dropNotifier(sessionRead);
        dropNotifier(sessionWrite);
        dropPump();
        if (nextSocket >= 0)
            ::close(nextSocket);
        if (channel)
            ssh_channel_free(channel);
        if (event) {
            // The session leaves its event before the event is freed, and is disconnected only
            // after its channel and event are gone.
            ssh_event_remove_session(event, session);
            ssh_event_free(event);
        }
        ssh_disconnect(session);
        ssh_free(session);
    }
};

JumpChain::JumpChain() = default;

JumpChain::~JumpChain()
{
    release();
}

void JumpChain::setWake(QObject* notifierParent, std::function<void()> wake)
{
    m_notifierParent = notifierParent;
    m_wake = std::move(wake);
}

void JumpChain::add(ssh_session session, const QString& label, const QString& host, quint16 port)
{
    auto hop = std::make_unique<Hop>();
    hop->session = session;
    hop->label = label;
    hop->host = host.toUtf8();
    hop->port = port;
    hop->event = ssh_event_new();
    ssh_event_add_session(hop->event, session);
    hop->channel = ssh_channel_new(session);
    watch(*hop);
    m_hops.push_back(std::move(hop));
}

void JumpChain::watch(Hop& hop)
{
    const auto notifier = [this](int fd, QSocketNotifier::Type type) {
        auto* notifier = new QSocketNotifier(static_cast<qintptr>(fd), type, m_notifierParent);
        // The lambda copies m_wake, so a later setWake does not reach notifiers already made;
        // setWake must come before add.
        QObject::connect(notifier, &QSocketNotifier::activated, notifier, [wake = m_wake] { wake(); });
        return notifier;
    };
    // Session notifiers are made once per hop and pump notifiers once the pump exists, so watch
    // can run again after stepOpen.
    if (!hop.sessionRead) {
        const socket_t fd = ssh_get_fd(hop.session);
        hop.sessionRead = notifier(fd, QSocketNotifier::Read);
        hop.sessionWrite = notifier(fd, QSocketNotifier::Write);
    }
    if (hop.pump && !hop.pumpRead) {
        hop.pumpRead = notifier(hop.pump->socket(), QSocketNotifier::Read);
        hop.pumpWrite = notifier(hop.pump->socket(), QSocketNotifier::Write);
    }
    updateInterest(hop);
}

void JumpChain::updateInterest(Hop& hop)
{
    // Level-triggered: a notifier stays on only while its event would find work, or the thread would spin.
    hop.sessionWrite->setEnabled((ssh_get_poll_flags(hop.session) & SSH_WRITE_PENDING) != 0);
    if (hop.pump) {
        hop.pumpRead->setEnabled(hop.pump->wantsSocketRead());
        hop.pumpWrite->setEnabled(hop.pump->wantsSocketWrite());
    }
}

JumpChain::Open JumpChain::stepOpen()
{
    // Works only on the newest hop; once its pump exists, repeated calls just answer Ready.
    Hop& hop = *m_hops.back();
    if (hop.pump)
        return Open::Ready;
    // A hop whose ssh_channel_new gave null fails as a refused open would.
    const int rc =
        hop.channel ? ssh_channel_open_forward(hop.channel, hop.host.constData(), hop.port, "127.0.0.1", 0) : SSH_ERROR;
    // The non-blocking open awaits the server's answer, which the session notifiers bring back to
    // another stepOpen.
    if (rc == SSH_AGAIN) {
        updateInterest(hop);
        return Open::Pending;
    }
    if (rc != SSH_OK) {
        m_error = hop.label + QStringLiteral(": ") + refusalText(hop.session, hop.target());
        return Open::Failed;
    }
    // The pump owns pair[0]; pair[1] waits in nextSocket for the next session.
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, pair) != 0) {
        m_error = hop.label + QStringLiteral(": no local socket pair for the channel to ") + hop.target();
        return Open::Failed;
    }
    hop.pump = std::make_unique<ChannelPump>(hop.channel, pair[0]);
    hop.nextSocket = pair[1];
    watch(hop);
    return Open::Ready;
}

int JumpChain::takeSocket()
{
    // Hands over ownership and leaves -1, so a second call returns -1 and the destructor will not
    // close the taken end.
    return std::exchange(m_hops.back()->nextSocket, -1);
}

bool JumpChain::step(bool& more)
{
    for (const std::unique_ptr<Hop>& hop : m_hops) {
        // A zero timeout only handles what has already arrived; any hop dropping fails the whole
        // chain, since every later hop runs through it.
        if (ssh_event_dopoll(hop->event, 0) == SSH_ERROR || lost(*hop)) {
            m_error = lostText(*hop);
            return false;
        }
        if (hop->pump) {
            bool left = false;
            switch (hop->pump->step(left)) {
            case ChannelPump::Status::Running:
                break;
            case ChannelPump::Status::Ended:
                // The host beyond ended the link; its session hears of it as the socket closes.
                hop->dropPump();
                break;
            case ChannelPump::Status::Failed:
                // The channel's read may be what found the connection gone.
                m_error = lost(*hop) ? lostText(*hop) : hop->label + QStringLiteral(": ") + hop->pump->error();
                return false;
            }
            // more accumulates across hops and is never reset here, so the caller starts it false.
            more = more || left;
        }
        // Runs after the pump step so the notifiers match the buffers as they now stand.
        updateInterest(*hop);
    }
    return true;
}

bool JumpChain::lost(const Hop& hop)
{
    return (ssh_get_status(hop.session) & (SSH_CLOSED | SSH_CLOSED_ERROR)) || !ssh_is_connected(hop.session);
}

QString JumpChain::lostText(const Hop& hop)
{
    const QString text = sessionText(hop.session);
    return hop.label + QStringLiteral(": the connection was lost") +
           (text.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(text));
}

void JumpChain::release()
{
    // Hops go from last to first, so each session is disconnected while the hops it travels
    // through still stand.
    while (!m_hops.empty())
        m_hops.pop_back();
    m_error.clear();
}
