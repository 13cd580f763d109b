#pragma once

#include "ssh/keyboard_interactive.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <libssh/libssh.h>

// The credentials a login may use; the keys stay owned by the caller and must outlive the login.
struct SshLoginMethods
{
    QString agentSocket;            // empty: no agent
    ssh_key key = nullptr;          // none: no key of the host's own
    ssh_key certifiedKey = nullptr; // the same key carrying its certificate; tried before the key alone
    QString keyName;
    bool password = false;           // a saved password may be asked for
    bool keyboardInteractive = true; // someone can answer the server's questions
    QString host;                    // as the questions name the server
};

// Authentication of one session in OpenSSH's order, non-blocking: the agent's keys, the host's key (certificate
// first), keyboard-interactive, password. Each method is tried once, and only when the server offers it; after a
// partial success the server's new list decides what follows. Runs on the connection's thread.
class SshLogin
{
public:
    enum class Status {
        Pending,       // waiting for the server: call step() again when the socket has news
        NeedsPassword, // call providePassword(), then step()
        NeedsAnswers,  // round() asks the user; call provideAnswers() or cancel(), then step()
        Succeeded,
        Failed // failureText(), and failedByCredentials() says whether every method was simply refused
    };

    SshLogin(ssh_session session, SshLoginMethods methods);

    Status step();
    // An empty password skips the password method: the user is asked through keyboard-interactive instead.
    void providePassword(QByteArray password);
    // One answer per prompt of round(); they are wiped once handed to the library.
    void provideAnswers(QList<QByteArray> answers);
    void cancel();

    const KbdIntRound& round() const { return m_round; }
    QString failureText() const { return m_failure; }
    bool failedByCredentials() const { return m_refused; }
    bool cancelled() const { return m_cancelled; }
    // Things the user should hear of even when the login succeeds (an agent that did not answer).
    QStringList notes() const { return m_notes; }

private:
    enum class Method { None, Agent, Certificate, Key, KeyboardInteractive, Password, Exhausted };

    // Moves to the next method that both sides have.
    void advance();
    bool available(Method method);
    Status result(int rc);
    Status fail(const QString& text, bool refused);
    Status stepKeyboardInteractive();
    QString offeredText() const;

    ssh_session m_session;
    SshLoginMethods m_methods;
    Method m_method = Method::None;
    int m_offered = 0; // SSH_AUTH_METHOD_* bits of the server's latest list
    QStringList m_tried;
    QStringList m_notes;
    QString m_failure;
    bool m_refused = false;
    bool m_cancelled = false;
    bool m_waiting = false; // for providePassword() or provideAnswers()
    QByteArray m_password;
    bool m_passwordGiven = false;
    KbdIntRound m_round;
    int m_rounds = 0;
};
