/*
 * Places a dimming child over a window. It tracks the window's resize events through an event
 * filter and recentres its fixed-size box in its own resizeEvent. The box paints the rounded
 * background and masks its children to that outline. It accepts presses so they never reach the
 * overlay, whose own press handler asks to close on a left click. The optional close button sits
 * near the box's top-right corner and emits the same signal. The constructor shows the overlay at
 * once and starts the fade.
 */
#include "ui/widgets/full_screen_overlay_widget.h"

#include "ui/widgets/material_icon.h"

#include <QAbstractButton>
#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QVBoxLayout>

namespace {
constexpr int boxRadius = 10;
constexpr int closeSize = 24;
constexpr int closeInset = 10;
constexpr int fadeMs = 200;

// The content's box: rounded, and it swallows clicks so that they never reach the dimmed layer behind it.
class OverlayBox final : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(palette().color(QPalette::Window));
        painter.drawRoundedRect(rect(), boxRadius, boxRadius);
    }

    // Accepting the press stops it from reaching the overlay behind the box, whose press handler
    // would ask to close.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }

    void resizeEvent(QResizeEvent*) override
    {
        // Keeps the content's own corners inside the rounded outline.
        QPainterPath outline;
        outline.addRoundedRect(rect(), boxRadius, boxRadius);
        // The outline is converted to a polygon for the mask, so its curves are approximated by
        // straight segments.
        setMask(QRegion(outline.toFillPolygon().toPolygon()));
    }
};

class CloseButton final : public QAbstractButton
{
public:
    explicit CloseButton(QWidget* parent) : QAbstractButton(parent)
    {
        setObjectName(QStringLiteral("overlayClose"));
        setFixedSize(closeSize, closeSize);
        setCursor(Qt::PointingHandCursor);
        // Hover events make the button repaint when the mouse enters or leaves, so the brighter
        // fill follows the pointer.
        setAttribute(Qt::WA_Hover);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 255, 255, underMouse() ? 60 : 30));
        painter.drawEllipse(rect());
        paintMaterialIcon(painter, rect(), QStringLiteral("close"), 16, Qt::white);
    }
};
} // namespace

FullScreenOverlayWidget::FullScreenOverlayWidget(QWidget* window, QWidget* content, QSize boxSize, bool showClose)
    : QWidget(window), m_window(window), m_box(new OverlayBox(this))
{
    setObjectName(QStringLiteral("overlay"));
    m_box->setObjectName(QStringLiteral("overlayBox"));
    m_box->setFixedSize(boxSize);
    auto* layout = new QVBoxLayout(m_box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);

    if (showClose) {
        m_close = new CloseButton(m_box);
        // For a box 400 wide the button lands at x = 400 − 10 − 24 = 366 and y = 10.
        m_close->move(boxSize.width() - closeInset - closeSize, closeInset);
        // The content was added to the layout first, so raising keeps the button above it.
        m_close->raise();
        connect(m_close, &QAbstractButton::clicked, this, &FullScreenOverlayWidget::closeRequested);
    }

    window->installEventFilter(this);
    // The first geometry is copied from the window's rect; the event filter keeps it in step from
    // then on.
    setGeometry(window->rect());
    // Raised above siblings created earlier, so the overlay covers them and receives their clicks.
    raise();
    show();
    fadeIn();
}

void FullScreenOverlayWidget::fadeIn()
{
    // The overlay starts fully transparent, and the animation runs from that current 0 up to 1.
    auto* effect = new QGraphicsOpacityEffect(this);
    effect->setOpacity(0);
    setGraphicsEffect(effect);
    auto* fade = new QPropertyAnimation(effect, "opacity", this);
    fade->setDuration(fadeMs);
    fade->setEndValue(1.0);
    // The effect renders the whole panel off-screen; once opaque it is only a cost.
    connect(fade, &QPropertyAnimation::finished, this, [this] { setGraphicsEffect(nullptr); });
    // The animation deletes itself once it has finished.
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

bool FullScreenOverlayWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window && event->type() == QEvent::Resize)
        setGeometry(m_window->rect());
    // The filter only observes: it never consumes the window's events.
    return QWidget::eventFilter(watched, event);
}

void FullScreenOverlayWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // An alpha of 153 out of 255 is the 60 % dimming.
    painter.fillRect(rect(), QColor(0, 0, 0, 153));
}

void FullScreenOverlayWidget::mousePressEvent(QMouseEvent* event)
{
    // Any button press is consumed here, but only the left button asks to close.
    event->accept();
    if (event->button() == Qt::LeftButton)
        Q_EMIT closeRequested();
}

void FullScreenOverlayWidget::resizeEvent(QResizeEvent*)
{
    // For an overlay of 1000 × 800 and a box of 400 × 300, the box is placed at (300, 250).
    m_box->move((width() - m_box->width()) / 2, (height() - m_box->height()) / 2);
}
