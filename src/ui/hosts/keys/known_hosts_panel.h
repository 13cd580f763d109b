#pragma once

#include "ssh/ssh_host_key.h"

#include <QList>
#include <QWidget>

class PanelRows;
class QLabel;

// The host keys the program trusts (its own known_hosts file): one row per recorded key with the host, the key's type
// and fingerprint, and a button that forgets it, so the next connection to that host takes the key it is shown as
// for a host seen for the first time. The file is read and rewritten off the UI thread.
class KnownHostsPanel final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(KnownHostsPanel)

public:
    explicit KnownHostsPanel(QString knownHostsFile, QWidget* parent = nullptr);

    const QList<TrustedHostKey>& keys() const { return m_keys; }
    // The file is being read; keys() still holds what was read before.
    bool isReading() const { return m_reading; }
    // The row of each key, in the same order.
    const QList<QWidget*>& rows() const { return m_rows; }

Q_SIGNALS:
    // The list was read (again): at start and after each forget.
    void keysShown();

private:
    void reload();
    void showKeys(const std::optional<QList<TrustedHostKey>>& keys);
    QWidget* buildRow(const TrustedHostKey& key);
    void forget(const QString& hostField);

    QString m_file;
    PanelRows* m_list;
    QLabel* m_status;
    QList<TrustedHostKey> m_keys;
    QList<QWidget*> m_rows;
    bool m_reading = false;
};
