#pragma once

#include <QWidget>

class HostEditor;
class HostTransferButton;
class HostsLogic;
class HostsTable;
class QLineEdit;
class QPushButton;

// The hosts page (route "hosts"): the search row with the button that opens the key store, then a panel with the host
// editor and the host table.
class HostsPage final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HostsPage)

public:
    static constexpr int SearchRowHeight = 60;

    explicit HostsPage(HostsLogic& logic, QWidget* parent = nullptr);

    QLineEdit* searchField() const { return m_search; }
    QPushButton* keysButton() const { return m_keys; }
    HostTransferButton* transferButton() const { return m_transfer; }
    HostEditor* editor() const { return m_editor; }
    HostsTable* hosts() const { return m_hosts; }

private:
    QWidget* buildSearchRow();
    QWidget* buildPanel();
    // Asks first; a yes deletes the host that was asked about, wherever the list has moved it meanwhile.
    void confirmRemove(int row);

    HostsLogic& m_logic;
    QLineEdit* m_search = nullptr;
    QPushButton* m_keys = nullptr;
    HostTransferButton* m_transfer = nullptr;
    HostEditor* m_editor = nullptr;
    HostsTable* m_hosts = nullptr;
};
