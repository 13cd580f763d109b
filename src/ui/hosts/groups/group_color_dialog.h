#pragma once

#include <QColor>
#include <QWidget>
#include <functional>

class QColorDialog;
class QLabel;

// The recolour dialog of a group, for an overlay: a full hue/saturation/value picker starting at the group's
// colour, read-outs of the picked colour in RGB, HSV and HSL, and "取消" / "确定". Cancel closes the topmost
// overlay; OK hands the picked colour to the callback, which decides what happens next.
class GroupColorDialog final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(GroupColorDialog)

public:
    GroupColorDialog(const QColor& initial, std::function<void(const QColor&)> onAccept, QWidget* parent = nullptr);

    QColor currentColor() const;
    void setCurrentColor(const QColor& color);
    // "RGB …", "HSV …" and "HSL …" of the picked colour, one line each.
    QString readouts() const;

private:
    void showReadouts(const QColor& color);

    QColorDialog* m_picker;
    QLabel* m_readouts;
};
