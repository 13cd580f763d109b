#pragma once

#include <QHeaderView>
#include <QRect>

// The header of the host table: bold column titles; the group column's title opens the group list and the add icon
// after it the panel for adding a group. A click on any other sortable title sorts by that column, ascending, then
// descending, then back to the list's own order; an arrow after the title shows the sort.
class HostsHeader final : public QHeaderView
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HostsHeader)

public:
    static constexpr int Height = 60;
    static constexpr int IconSize = 18;
    static constexpr int ArrowSize = 14;

    explicit HostsHeader(QWidget* parent = nullptr);

    // Where the group column's add icon is, in header coordinates.
    QRect addIconRect() const;
    // Where a column's title is, in header coordinates: what a click sorts by.
    QRect titleRect(int column) const;

    QSize sizeHint() const override;

Q_SIGNALS:
    void groupListRequested();
    void addGroupRequested();

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QFont titleFont() const;
    void cycleSort(int column);
};
