#pragma once

#include <QWidget>

// The strip between the terminal and the side panel: a thin line at its right edge and the left-right resize
// pointer. Reports the pointer's horizontal movement while the left button drags it.
class DragHandle final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DragHandle)

public:
    static constexpr int Width = 15;

    explicit DragHandle(QWidget* parent = nullptr);

Q_SIGNALS:
    void dragged(qreal dx);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    // Screen coordinates: the handle itself moves while the panel resizes.
    qreal m_lastX = 0;
};
