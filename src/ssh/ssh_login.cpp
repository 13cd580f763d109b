/*
 * Drives SSH user authentication as a resumable state machine. Each step tries the current method
 * and returns Pending when libssh would block, NeedsPassword or NeedsAnswers when the user must
 * reply, or Succeeded or Failed. Denied and partial results call advance, which rereads the
 * methods the server offers and moves through the Method values in declaration order to the next
 * one both the server and SshLoginMethods allow. Replies come back through providePassword and
 * provideAnswers, which take effect only while step waits on that method, and wipe the secrets.
 * fail keeps the first failure text and leaves the state Exhausted.
 */
#include "ssh/ssh_login.h"

#include "ssh/ssh_agent.h"
#include "ssh/ssh_auth.h"

#include <QDebug>
#include <utility>

namespace {

QString libraryError(ssh_session session, const QString& fallback)
{
    const QString text = QString::fromUtf8(ssh_get_error(session)).trimmed();
    return text.isEmpty() ? fallback : text;
}

} // namespace

SshLogin::SshLogin(ssh_session session, SshLoginMethods methods) : m_session(session), m_methods(std::move(methods)) {}

SshLogin::Status SshLogin::step()
{
    // After advance the loop tries the next method in the same call, so it returns only with a
    // status.
    for (;;) {
        int rc = SSH_AUTH_DENIED;
        switch (m_method) {
        case Method::None:
            // Tells which methods the server offers; a server may also let the user in on the spot.
            rc = ssh_userauth_none(m_session, nullptr);
            break;
        case Method::Agent:
            rc = ssh_userauth_agent(m_session, nullptr);
            break;
        case Method::Certificate:
            rc = ssh_userauth_publickey(m_session, nullptr, m_methods.certifiedKey);
            break;
        case Method::Key:
            rc = ssh_userauth_publickey(m_session, nullptr, m_methods.key);
            break;
        case Method::KeyboardInteractive:
            // Until provideAnswers clears m_waiting, repeated steps keep returning NeedsAnswers
            // without calling libssh.
            if (m_waiting)
                return Status::NeedsAnswers;
            rc = ssh_userauth_kbdint(m_session, nullptr, nullptr);
            if (rc == SSH_AUTH_INFO) {
                // Every info round counts, empty ones included. Going past the limit fails without
                // marking the login as refused.
                if (++m_rounds > maxKbdIntRounds)
                    return fail(QStringLiteral("The server asked more than %1 rounds of questions; the login was "
                                               "stopped")
                                    .arg(maxKbdIntRounds),
                                false);
                const int count = ssh_userauth_kbdint_getnprompts(m_session);
                // A round without questions (often the last) is answered at once, without bothering the user.
                if (count <= 0)
                    continue;
                m_round = KbdIntRound{m_methods.host,
                                      QString::fromUtf8(ssh_userauth_kbdint_getname(m_session)),
                                      QString::fromUtf8(ssh_userauth_kbdint_getinstruction(m_session)),
                                      {}};
                for (int i = 0; i < count; ++i) {
                    char echo = 0;
                    const char* prompt = ssh_userauth_kbdint_getprompt(m_session, unsigned(i), &echo);
                    // A null prompt becomes an empty one. A nonzero echo marks an answer that may
                    // be shown while typed.
                    m_round.prompts.append({QString::fromUtf8(prompt ? prompt : ""), echo != 0});
                }
                m_waiting = true;
                return Status::NeedsAnswers;
            }
            break;
        case Method::Password:
            if (!m_passwordGiven) {
                m_waiting = true;
                return Status::NeedsPassword;
            }
            // An empty password means the user gave none, so the method is skipped instead of
            // sent.
            if (m_password.isEmpty()) {
                advance();
                continue;
            }
            // The endsWith check keeps "password" from being listed again when an SSH_AUTH_AGAIN
            // makes the next step send the same password once more.
            if (!m_tried.endsWith(QStringLiteral("password")))
                m_tried.append(QStringLiteral("password"));
            rc = ssh_userauth_password(m_session, nullptr, m_password.constData());
            // Kept while libssh returns SSH_AUTH_AGAIN, because the next step repeats the call
            // with the same password. Any other result wipes it.
            if (rc != SSH_AUTH_AGAIN)
                wipeSecret(m_password);
            break;
        case Method::Exhausted:
            // The failure is marked as refused. Example text: "server offers publickey, password;
            // tried key id, password".
            return fail(QStringLiteral("Authentication failed: server offers %1; tried %2")
                            .arg(offeredText(),
                                 m_tried.isEmpty() ? QStringLiteral("nothing") : m_tried.join(QStringLiteral(", "))),
                        true);
        }
        switch (rc) {
        case SSH_AUTH_AGAIN:
            return Status::Pending;
        case SSH_AUTH_SUCCESS:
            return Status::Succeeded;
        case SSH_AUTH_PARTIAL:
            // One method passed and the server wants another: its new list says which.
            qInfo().noquote() << "SSH login: partial success, the server wants more";
            advance();
            break;
        case SSH_AUTH_DENIED:
            advance();
            break;
        default:
            return fail(libraryError(m_session, QStringLiteral("Authentication could not be completed")), false);
        }
    }
}

void SshLogin::providePassword(QByteArray password)
{
    // A password that arrives when none was asked for is wiped and ignored.
    if (m_method != Method::Password || !m_waiting) {
        wipeSecret(password);
        return;
    }
    m_waiting = false;
    m_passwordGiven = true;
    m_password = std::move(password);
}

void SshLogin::provideAnswers(QList<QByteArray> answers)
{
    if (m_method == Method::KeyboardInteractive && m_waiting) {
        m_waiting = false;
        // Answers beyond the prompts are ignored, and missing ones are sent as empty strings
        // through value(i).
        for (int i = 0; i < int(m_round.prompts.size()); ++i) {
            const QByteArray answer = answers.value(i);
            ssh_userauth_kbdint_setanswer(m_session, unsigned(i), answer.constData());
        }
    }
    for (QByteArray& answer : answers)
        wipeSecret(answer);
}

void SshLogin::cancel()
{
    m_cancelled = true;
    m_waiting = false;
    wipeSecret(m_password);
    fail(QStringLiteral("Login cancelled"), false);
}

void SshLogin::advance()
{
    // Reread on every advance, so after a partial success the server's new list decides what comes
    // next.
    m_offered = ssh_userauth_list(m_session, nullptr);
    while (m_method != Method::Exhausted) {
        // Exhausted always counts as available, so the loop ends there at the latest.
        m_method = Method(int(m_method) + 1);
        if (available(m_method))
            return;
    }
}

bool SshLogin::available(Method method)
{
    const bool publicKey = (m_offered & SSH_AUTH_METHOD_PUBLICKEY) != 0;
    switch (method) {
    case Method::Agent: {
        if (!publicKey || m_methods.agentSocket.isEmpty())
            return false;
        // The agent is probed on each advance that reaches it. An unreachable agent is noted and
        // listed as tried. A reachable agent with zero keys is listed but skipped.
        const AgentProbe agent = probeAgent(m_methods.agentSocket);
        if (!agent.reachable) {
            m_notes.append(QStringLiteral("The ssh-agent at %1 is not reachable (%2); trying the other ways to log in")
                               .arg(m_methods.agentSocket, agent.error));
            m_tried.append(QStringLiteral("agent (not reachable)"));
            return false;
        }
        m_tried.append(agent.keyCount == 1 ? QStringLiteral("agent (1 key)")
                                           : QStringLiteral("agent (%1 keys)").arg(agent.keyCount));
        return agent.keyCount > 0;
    }
    case Method::Certificate:
        if (!publicKey || !m_methods.certifiedKey)
            return false;
        m_tried.append(QStringLiteral("certificate of key %1").arg(m_methods.keyName));
        return true;
    case Method::Key:
        if (!publicKey || !m_methods.key)
            return false;
        m_tried.append(QStringLiteral("key %1").arg(m_methods.keyName));
        return true;
    case Method::KeyboardInteractive:
        if (!(m_offered & SSH_AUTH_METHOD_INTERACTIVE) || !(m_methods.keyboardInteractive || m_methods.password))
            return false;
        m_tried.append(QStringLiteral("keyboard-interactive"));
        return true;
    case Method::Password:
        // Asked for once: an empty answer leaves the method out.
        return (m_offered & SSH_AUTH_METHOD_PASSWORD) && m_methods.password;
    case Method::None:
    case Method::Exhausted:
        break;
    }
    return method == Method::Exhausted;
}

SshLogin::Status SshLogin::fail(const QString& text, bool refused)
{
    // The first failure wins. Example: cancel after a libssh error keeps that error text and its
    // refused flag.
    if (m_failure.isEmpty()) {
        m_failure = text;
        m_refused = refused;
    }
    m_method = Method::Exhausted;
    return Status::Failed;
}

QString SshLogin::offeredText() const
{
    // The names appear in the message in this fixed order, whatever the bit values.
    static const std::pair<int, const char*> names[] = {{SSH_AUTH_METHOD_PUBLICKEY, "publickey"},
                                                        {SSH_AUTH_METHOD_GSSAPI_MIC, "gssapi-with-mic"},
                                                        {SSH_AUTH_METHOD_HOSTBASED, "hostbased"},
                                                        {SSH_AUTH_METHOD_INTERACTIVE, "keyboard-interactive"},
                                                        {SSH_AUTH_METHOD_PASSWORD, "password"}};
    QStringList offered;
    for (const auto& [bit, name] : names) {
        if (m_offered & bit)
            offered.append(QLatin1String(name));
    }
    return offered.isEmpty() ? QStringLiteral("nothing") : offered.join(QStringLiteral(", "));
}
