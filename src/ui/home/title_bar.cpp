/*
 * Draws a custom title strip that drives the top-level window from mouse input and three buttons:
 * minimise, maximise or restore, and close. An event filter on the window keeps the maximise
 * button's icon and tooltip in step with the window state, whatever changed it. The filter is
 * installed in showEvent, where the top-level window is known. A left press records its position
 * in m_pressOffset. A move beyond the drag distance either hands the drag to the system or moves
 * the window itself, and a release clears the position.
 */
#include "ui/home/title_bar.h"

#include "i18n/i18n.h"
#include "ui/home/window_button.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QStyle>
#include <QWindow>

TitleBar::TitleBar(QWidget* parent)
    : QWidget(parent), m_minimize(new WindowButton(QStringLiteral("minimize"), buttonColors(), this)),
      m_maximize(new WindowButton(QStringLiteral("crop_square"), buttonColors(), this)),
      m_close(new WindowButton(QStringLiteral("close"), closeButtonColors(), this))
{
    // The height comes from the style's caption height, with 32 pixels as the floor.
    setFixedHeight(stripHeight());
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addStretch(1);
    // Each button takes the full strip height, while its width comes from the button's own size
    // hint.
    for (WindowButton* button : {m_minimize, m_maximize, m_close}) {
        button->setFixedHeight(stripHeight());
        row->addWidget(button);
    }

    connect(m_minimize, &WindowButton::clicked, this, [this] { window()->showMinimized(); });
    connect(m_maximize, &WindowButton::clicked, this, &TitleBar::toggleMaximized);
    connect(m_close, &WindowButton::clicked, this, [this] { window()->close(); });
    I18n::instance().bind(m_minimize, QStringLiteral("最小化"),
                          [this](const QString& text) { m_minimize->setToolTip(text); });
    I18n::instance().bind(m_close, QStringLiteral("关闭"), [this](const QString& text) { m_close->setToolTip(text); });
    // The maximise tooltip is not bound like the other two because its text depends on the window
    // state. On a locale change, followWindowState sets it again in the new language.
    connect(&I18n::instance(), &I18n::localeChanged, this, &TitleBar::followWindowState);
    // Sets the icon and tooltip for the window's state at construction.
    followWindowState();
}

int TitleBar::stripHeight()
{
    // The style's caption height is the platform's title bar height; never thinner than the buttons' icons want.
    return qMax(32, QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight));
}

void TitleBar::showEvent(QShowEvent* event)
{
    // When the top-level window differs from the one watched, the filter moves to the new window
    // and the button state is read from it.
    if (window() != m_watchedWindow) {
        if (m_watchedWindow)
            m_watchedWindow->removeEventFilter(this);
        m_watchedWindow = window();
        m_watchedWindow->installEventFilter(this);
        followWindowState();
    }
    QWidget::showEvent(event);
}

bool TitleBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_watchedWindow && event->type() == QEvent::WindowStateChange)
        followWindowState();
    // The filter only observes, so every event still reaches the window.
    return QWidget::eventFilter(watched, event);
}

void TitleBar::mousePressEvent(QMouseEvent* event)
{
    // scenePosition is relative to the window, so it is the press's offset from the window's
    // top-left corner, which the fallback move subtracts.
    if (event->button() == Qt::LeftButton)
        m_pressOffset = event->scenePosition().toPoint();
    QWidget::mousePressEvent(event);
}

// The move starts only once the pointer really travels, so a double-click still reaches us as one.
void TitleBar::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressOffset || !(event->buttons() & Qt::LeftButton))
        return;
    // With a drag distance of 10, a press at (100, 5) followed by a move to (104, 8) gives a
    // Manhattan length of 7, so no move starts.
    if ((event->scenePosition().toPoint() - *m_pressOffset).manhattanLength() < QApplication::startDragDistance())
        return;
    QWidget* top = window();
    // A maximised window is never dragged from the strip.
    if (top->isMaximized())
        return;
    QWindow* handle = top->windowHandle();
    if (handle && handle->startSystemMove()) {
        // Once the system runs the move, clearing the offset makes the rest of this press's moves
        // return early.
        m_pressOffset.reset();
        return;
    }
    // Platforms without a system move: follow the pointer ourselves.
    top->move(event->globalPosition().toPoint() - *m_pressOffset);
}

void TitleBar::mouseReleaseEvent(QMouseEvent* event)
{
    // Clearing the offset here means a later move without a new press cannot drag the window.
    m_pressOffset.reset();
    QWidget::mouseReleaseEvent(event);
}

void TitleBar::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Only a left double-click toggles the window, and other buttons are ignored.
    if (event->button() == Qt::LeftButton)
        toggleMaximized();
}

void TitleBar::toggleMaximized()
{
    QWidget* top = window();
    if (top->isMaximized())
        top->showNormal();
    else
        top->showMaximized();
}

void TitleBar::followWindowState()
{
    const bool maximized = window()->isMaximized();
    // The icon and tooltip describe what a click will do: restore when maximised, maximise
    // otherwise.
    m_maximize->setIconName(maximized ? QStringLiteral("filter_none") : QStringLiteral("crop_square"));
    m_maximize->setToolTip(i18n(maximized ? QStringLiteral("还原") : QStringLiteral("最大化")));
}
