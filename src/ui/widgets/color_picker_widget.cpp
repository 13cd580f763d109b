/*
 * Shows the palette as a row of checkable circle buttons in a scroll area, with stretches on both
 * sides. The buttons sit in one QButtonGroup, which is exclusive by default, so checking one
 * unchecks the rest. Each button's group id is its palette index, and that index maps a click and
 * the checked button back to a colour. The constructor only sets the initial check; the callback
 * runs on user clicks alone.
 */
#include "ui/widgets/color_picker_widget.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPainter>

namespace {
// Circle radius 20 and margin 4 give each button a 48 × 48 square (2 × (20 + 4)).
constexpr int radius = 20;
constexpr int gap = 4;
constexpr int ringWidth = 2;

class ColorCircle final : public QAbstractButton
{
public:
    ColorCircle(const QColor& color, QWidget* parent) : QAbstractButton(parent), m_color(color)
    {
        setCheckable(true);
        setFixedSize(2 * (radius + gap), 2 * (radius + gap));
        setCursor(Qt::PointingHandCursor);
        // Each circle is named after the numeric rgba value of its colour, so it can be found by
        // colour.
        setObjectName(QStringLiteral("color_%1").arg(color.rgba()));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // A QRectF centre keeps the fraction: (24, 24) for the 48-pixel square.
        const QPointF centre = QRectF(rect()).center();
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_color);
        painter.drawEllipse(centre, radius, radius);
        if (isChecked()) {
            // The ring lies inside the circle's edge, like a border.
            painter.setPen(QPen(Qt::white, ringWidth));
            painter.setBrush(Qt::NoBrush);
            // A pen is centred on its path: at radius 20 − 1 = 19 with width 2, the ring covers 18
            // to 20 and ends at the fill's edge.
            painter.drawEllipse(centre, radius - ringWidth / 2.0, radius - ringWidth / 2.0);
        }
    }

private:
    QColor m_color;
};
} // namespace

const QList<QColor>& ColorPickerWidget::colors()
{
    // A function-local static, built on the first call and shared afterwards.
    static const QList<QColor> colors{QColor::fromRgba(0xFF2196F3), QColor::fromRgba(0xFFF44336),
                                      QColor::fromRgba(0xFF4CAF50), QColor::fromRgba(0xFFFFEB3B),
                                      QColor::fromRgba(0xFFFF9800)};
    return colors;
}

ColorPickerWidget::ColorPickerWidget(const QColor& initial, ChangeCallback onChange, QWidget* parent)
    : QScrollArea(parent), m_group(new QButtonGroup(this)), m_onChange(std::move(onChange))
{
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setWidgetResizable(true);
    viewport()->setAutoFillBackground(false);

    auto* row = new QWidget;
    row->setAutoFillBackground(false);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addStretch();
    for (qsizetype i = 0; i < colors().size(); ++i) {
        auto* circle = new ColorCircle(colors()[i], row);
        // Compared by rgba, so alpha counts too. A colour outside the palette leaves every circle
        // unchecked.
        circle->setChecked(colors()[i].rgba() == initial.rgba());
        // The id is the palette index that the click handler and selectedColor use to look up the
        // colour.
        m_group->addButton(circle, int(i));
        layout->addWidget(circle);
    }
    layout->addStretch();
    setWidget(row);
    // The vertical scroll bar is off, so the height must fit a whole circle: 48 pixels.
    setMinimumHeight(2 * (radius + gap));

    // setChecked in the loop does not emit idClicked. A click on the circle that is already
    // checked does emit it, so the callback can get the same colour again.
    connect(m_group, &QButtonGroup::idClicked, this, [this](int id) {
        if (m_onChange)
            m_onChange(colors()[id]);
    });
}

QColor ColorPickerWidget::selectedColor() const
{
    const int id = m_group->checkedId();
    // checkedId is −1 when no button is checked.
    return id < 0 ? QColor() : colors()[id];
}
