#pragma once

#include "model/secure_item.h"

#include <QWidget>

// One key in the key list: its name with "Type: " and its type below, then a select and a delete button.
class SecureRow final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SecureRow)

public:
    explicit SecureRow(SecureItemPtr secure, QWidget* parent = nullptr);

    const SecureItemPtr& secure() const { return m_secure; }

Q_SIGNALS:
    void selectRequested();
    void deleteRequested();

private:
    SecureItemPtr m_secure;
};
