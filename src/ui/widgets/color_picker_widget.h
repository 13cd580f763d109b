#pragma once

#include <QColor>
#include <QList>
#include <QScrollArea>
#include <functional>

class QButtonGroup;

// The group colour picker: a centred, horizontally scrollable row of the palette's colours as circles; the
// selected one wears a white ring. A click selects a colour and reports it through the callback.
class ColorPickerWidget final : public QScrollArea
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ColorPickerWidget)

public:
    using ChangeCallback = std::function<void(const QColor& color)>;

    // Blue, red, green, yellow, orange: the display order.
    static const QList<QColor>& colors();

    ColorPickerWidget(const QColor& initial, ChangeCallback onChange, QWidget* parent = nullptr);

    // Invalid when the initial colour is not in the palette and nothing was clicked yet.
    QColor selectedColor() const;

private:
    QButtonGroup* m_group;
    ChangeCallback m_onChange;
};
