#pragma once

#include <QTableView>
#include <QTimer>

class HostItemDelegate;
class HostsHeader;
class HostsLogic;
class HostsTableModel;
class QMenu;

// The host list: one 50-high row per shown host, sorted by the column whose title was clicked, the empty state while
// the store holds no host, a darkened row under the mouse, and the row actions reported as signals with the host's
// index in the shown list (which the sort does not change).
class HostsTable final : public QTableView
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HostsTable)

public:
    static constexpr int RowHeight = 50;
    static constexpr int SpinnerIntervalMs = 40;

    explicit HostsTable(HostsLogic& logic, QWidget* parent = nullptr);

    HostsTableModel* hostsModel() const { return m_model; }
    HostsHeader* hostsHeader() const { return m_header; }
    QWidget* emptyState() const { return m_emptyState; }
    int hoveredRow() const;
    bool isSpinning() const { return m_spinner.isActive(); }
    // Where the edit and delete icons of a row are, in viewport coordinates.
    QRect editIconRect(int row) const;
    QRect deleteIconRect(int row) const;
    // The actions of a row beyond its icons, shown on a right click.
    QMenu* rowMenu(int row);
    // The position in the shown list of the host on row.
    int shownIndex(int row) const;

Q_SIGNALS:
    void openRequested(int index);
    void editRequested(int index);
    void deleteRequested(int index);
    void duplicateRequested(int index);
    void forgetHostKeyRequested(int index);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* buildEmptyState();
    void layOutColumns();
    void setHoveredRow(int row);
    void updateEmptyState();
    // The ring turns only while it is on screen and some shown host is being synchronised.
    void updateSpinner();
    void spin();

    HostsLogic& m_logic;
    HostsTableModel* m_model;
    HostItemDelegate* m_delegate;
    HostsHeader* m_header;
    QWidget* m_emptyState;
    QTimer m_spinner;
    int m_spinnerAngle = 0;
};
