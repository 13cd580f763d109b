#pragma once

#include <QPointer>
#include <QWidget>

// A monitor panel over the whole window: the window dimmed with black at 87 %, the panel 70 from the left edge
// and 50 from the bottom. It fades in 10 ms after it is shown, over 100 ms. A click on the dimmed area closes it,
// and so does the keyboard focus leaving the panel once it was inside; clicks inside the panel never do.
class MonitorPopup final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MonitorPopup)

public:
    static constexpr int left = 70;
    static constexpr int bottom = 50;
    static constexpr int fadeDelayMs = 10;
    static constexpr int fadeMs = 100;

    // Takes over panel; with takeFocus the panel gets the keyboard focus (away from the terminal).
    MonitorPopup(QWidget* window, QWidget* panel, bool takeFocus);

    QWidget* panel() const { return m_panel; }
    // Releases the focus and removes the popup.
    void dismiss();

Q_SIGNALS:
    void closed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void place();
    void onFocusChanged(QWidget* old, QWidget* now);
    bool holds(const QWidget* widget) const;

    QWidget* m_window;
    QWidget* m_panel;
    bool m_focusInside = false;
    bool m_closing = false;
};
