#pragma once

#include <QPoint>
#include <QWidget>
#include <optional>

class WindowButton;

// The strip over the top of the page area: dragging it moves the window, a double-click maximises or
// restores it, and the minimise, maximise/restore and close buttons sit at its right end.
class TitleBar final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TitleBar)

public:
    explicit TitleBar(QWidget* parent = nullptr);

    static int stripHeight();

    WindowButton* minimizeButton() const { return m_minimize; }
    WindowButton* maximizeButton() const { return m_maximize; }
    WindowButton* closeButton() const { return m_close; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void toggleMaximized();
    void followWindowState();

    WindowButton* m_minimize;
    WindowButton* m_maximize;
    WindowButton* m_close;
    QWidget* m_watchedWindow = nullptr;
    // Where the press was, in window coordinates, while a drag may start; none otherwise.
    std::optional<QPoint> m_pressOffset;
};
