/*
 * Lays a dimmed backdrop over the whole window with one panel on it. The popup fades in, follows
 * window resizes, and closes on an outside click or when focus leaves the panel. The constructor
 * reparents the panel, filters the window's resize events and listens to application focus
 * changes. dismiss() is the one way out: it guards against running twice, clears focus inside the
 * panel, emits closed and defers deletion.
 */
#include "ui/monitor/monitor_popup.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QTimer>

namespace {
constexpr int backdropAlpha = 222; // 87 % of 255
} // namespace

MonitorPopup::MonitorPopup(QWidget* window, QWidget* panel, bool takeFocus)
    : QWidget(window), m_window(window), m_panel(panel)
{
    setObjectName(QStringLiteral("monitorPopup"));
    // The popup now owns the panel, so deleting the popup deletes the panel too.
    m_panel->setParent(this);
    window->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, &MonitorPopup::onFocusChanged);

    // Starting at opacity 0 keeps the popup invisible during the delay before the fade.
    auto* effect = new QGraphicsOpacityEffect(this);
    effect->setOpacity(0);
    setGraphicsEffect(effect);
    place();
    show();
    raise();
    QTimer::singleShot(fadeDelayMs, this, [this, effect] {
        auto* fade = new QPropertyAnimation(effect, "opacity", this);
        fade->setDuration(fadeMs);
        fade->setEndValue(1.0);
        // Once opaque the effect only costs paint time.
        connect(fade, &QPropertyAnimation::finished, this, [this] { setGraphicsEffect(nullptr); });
        fade->start(QAbstractAnimation::DeleteWhenStopped);
    });
    if (takeFocus) {
        m_panel->setFocusPolicy(Qt::StrongFocus);
        m_panel->setFocus(Qt::PopupFocusReason);
    }
}

void MonitorPopup::dismiss()
{
    // dismiss can be reached from a click and also from the focus change its own clearFocus
    // triggers. The flag stops a second hide, a second closed signal and a second deleteLater.
    if (m_closing)
        return;
    m_closing = true;
    // Clears focus first so it does not stay on a widget that is about to be deleted.
    if (holds(QApplication::focusWidget()))
        QApplication::focusWidget()->clearFocus();
    hide();
    Q_EMIT closed();
    deleteLater();
}

bool MonitorPopup::eventFilter(QObject* watched, QEvent* event)
{
    // Follows window resizes so the backdrop keeps covering the window and the panel stays
    // anchored near the bottom left.
    if (watched == m_window && event->type() == QEvent::Resize)
        place();
    return QWidget::eventFilter(watched, event);
}

void MonitorPopup::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), QColor(0, 0, 0, backdropAlpha));
}

void MonitorPopup::mousePressEvent(QMouseEvent* event)
{
    // Accepting the press stops it from propagating past the overlay.
    event->accept();
    // The panel's bare areas pass their clicks up to here; only the dimmed area closes.
    if (!m_panel->geometry().contains(event->position().toPoint()))
        dismiss();
}

void MonitorPopup::place()
{
    setGeometry(m_window->rect());
    // y counts from the top. For an 800-high popup and a 300-high panel, it is 800 - 50 - 300 =
    // 450.
    m_panel->move(left, height() - bottom - m_panel->height());
}

void MonitorPopup::onFocusChanged(QWidget* old, QWidget* now)
{
    // Focus must first have entered the panel before leaving it can close the popup, so a panel
    // that never takes focus is not closed by focus moves elsewhere.
    if (holds(now)) {
        m_focusInside = true;
        return;
    }
    if (m_focusInside && holds(old))
        dismiss();
}

bool MonitorPopup::holds(const QWidget* widget) const
{
    // Null is never inside. The panel itself and any of its descendants are.
    return widget && (widget == m_panel || m_panel->isAncestorOf(widget));
}
