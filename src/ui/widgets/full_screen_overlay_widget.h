#pragma once

#include <QWidget>

class QAbstractButton;

// A panel over a whole window: the window is dimmed with black at 60 %, and the content sits in a centred box
// with rounded corners. A click on the dimmed area or on the close button asks to close; clicks inside the box
// never do. It follows the window's size and fades in when shown.
class FullScreenOverlayWidget final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FullScreenOverlayWidget)

public:
    FullScreenOverlayWidget(QWidget* window, QWidget* content, QSize boxSize, bool showClose);

    QWidget* box() const { return m_box; }
    QAbstractButton* closeButton() const { return m_close; }

Q_SIGNALS:
    void closeRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void fadeIn();

    QWidget* m_window;
    QWidget* m_box;
    QAbstractButton* m_close = nullptr;
};
