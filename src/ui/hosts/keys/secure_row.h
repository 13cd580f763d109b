#pragma once

#include "model/secure_item.h"

#include <QWidget>

// One key in the key list: its name with "Type: " and its type below, then buttons that show its public line,
// select it (only where the list picks a key for a host) and delete it.
class SecureRow final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SecureRow)

public:
    SecureRow(SecureItemPtr secure, bool selectable, QWidget* parent = nullptr);

    const SecureItemPtr& secure() const { return m_secure; }

Q_SIGNALS:
    void publicKeyRequested();
    void selectRequested();
    void deleteRequested();

private:
    SecureItemPtr m_secure;
};
