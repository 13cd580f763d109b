#pragma once

#include <QColor>
#include <QObject>

// The process-wide panel colour: the window background, the side menu and the pages' input boxes and panels.
// Fully transparent while a background picture is configured.
class PanelColor final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PanelColor)

public:
    static constexpr QRgb defaultColor = 0xFF141718;

    QColor value() const { return m_value; }
    void setValue(const QColor& color);

Q_SIGNALS:
    void changed(const QColor& color);

private:
    PanelColor() = default;
    friend PanelColor& panelColor();
    QColor m_value = QColor::fromRgba(defaultColor);
};

PanelColor& panelColor();

// Colours of a title-bar window button: a white icon on a transparent background that lights up under the
// mouse and darkens while pressed.
struct WindowButtonColors
{
    QColor icon;
    QColor mouseOver;
    QColor mouseDown;
};

// Minimise and maximise/restore.
const WindowButtonColors& buttonColors();
// Close.
const WindowButtonColors& closeButtonColors();
