#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <libssh/libssh.h>
#include <optional>

// A server that presented a host key other than the one recorded for it.
struct HostKeyMismatch
{
    QString hostName;                 // as the known_hosts file names it: host, or [host]:port
    QStringList recordedFingerprints; // SHA256 fingerprints of the recorded keys
    QString offeredFingerprint;       // SHA256 fingerprint of the key the server presented
    QByteArray offeredKey; // that key as a known_hosts line has it ("ssh-ed25519 AAAA..."); what trusting records
    QString jump;          // the jump host that presented it ("jump host bastion"); empty: the server itself
};

// The name of host and port in a known_hosts file ("[host]:port" for ports other than 22).
QString knownHostsName(const QString& host, quint16 port);

// Checks the server's host key against our own known_hosts file (OpenSSH format), trusting a host seen for the
// first time by recording its key. A changed key is accepted only when it is acceptedKey (a key the user chose
// to trust after seeing its fingerprint), which then replaces the recorded one. Returns an error text when the
// connection must not go on, with mismatch filled when the cause is a changed key, or an empty string when it
// may. Runs after the key exchange and before any credentials are sent.
QString verifyHostKey(ssh_session session, const QString& host, quint16 port, const QString& knownHostsFile,
                      const QByteArray& acceptedKey, HostKeyMismatch& mismatch);

// Removes every key recorded for host and port, so the next connection records the key it finds. Returns an
// error text, or an empty string when done (also when nothing was recorded).
QString forgetHostKey(const QString& knownHostsFile, const QString& host, quint16 port);

// One line of the known_hosts file: the host it trusts and its key.
struct TrustedHostKey
{
    QString hostField;   // the names as the line starts: "host" or "[host]:port"
    QString keyType;     // "ssh-ed25519", "ecdsa-sha2-nistp256", ...
    QString fingerprint; // SHA256 fingerprint, or "(unreadable key)"
};

// The host keys recorded so far, in file order; none when the file cannot be read (a missing file has none).
// Reads a file: off the UI thread.
std::optional<QList<TrustedHostKey>> readTrustedHostKeys(const QString& knownHostsFile);

// Removes the lines that start with exactly hostField, so the next connection to that host records the key it
// finds as for a host seen for the first time. Returns an error text, or an empty string when done.
QString forgetTrustedHostKey(const QString& knownHostsFile, const QString& hostField);
