#pragma once

#include <QHeaderView>
#include <QRect>

// The header of the host table: bold column titles; the group column's title opens the group list and the add icon
// after it the panel for adding a group.
class HostsHeader final : public QHeaderView
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HostsHeader)

public:
    static constexpr int Height = 60;
    static constexpr int IconSize = 18;

    explicit HostsHeader(QWidget* parent = nullptr);

    // Where the group column's add icon is, in header coordinates.
    QRect addIconRect() const;

    QSize sizeHint() const override;

Q_SIGNALS:
    void groupListRequested();
    void addGroupRequested();

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QFont titleFont() const;
};
