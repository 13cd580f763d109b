#pragma once

#include "model/secure_item.h"

#include <QWidget>

class QPlainTextEdit;
class QPushButton;

// Shows a key's public line ("ssh-ed25519 AAAA… name", to paste into a server's authorized_keys) and copies it to
// the clipboard. The line is worked out from the private key off the UI thread; a key that does not open with its
// stored passphrase shows why instead.
class PublicKeyPanel final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PublicKeyPanel)

public:
    explicit PublicKeyPanel(SecureItemPtr secure, QWidget* parent = nullptr);

    // Empty until the line is known, and when it cannot be.
    QString publicLine() const { return m_line; }

Q_SIGNALS:
    void publicLineReady(const QString& line);

private:
    void copyLine();

    SecureItemPtr m_secure;
    QPlainTextEdit* m_text;
    QPushButton* m_copy;
    QString m_line;
};
