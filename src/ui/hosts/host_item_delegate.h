#pragma once

#include <QRect>
#include <QStyledItemDelegate>
#include <utility>

// Paints the cells of a host row: plain texts, the group name with its colour mark, the coloured ping, the sync
// mark and the action icons, and the darkening of the row under the mouse.
class HostItemDelegate final : public QStyledItemDelegate
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HostItemDelegate)

public:
    static constexpr int IconSize = 20;
    static constexpr int ActionGap = 20;

    explicit HostItemDelegate(QObject* parent = nullptr);

    // Where the edit and the delete icon of an actions cell are.
    static std::pair<QRect, QRect> actionRects(const QRect& cell);

    void setHoveredRow(int row) { m_hoveredRow = row; }
    int hoveredRow() const { return m_hoveredRow; }
    // Turn of the spinning ring, in degrees.
    void setSpinnerAngle(int degrees) { m_spinnerAngle = degrees; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    void paintGroup(QPainter& painter, const QRect& rect, const QModelIndex& index, const QColor& text) const;
    void paintSync(QPainter& painter, const QRect& rect, int status) const;

    int m_hoveredRow = -1;
    int m_spinnerAngle = 0;
};
