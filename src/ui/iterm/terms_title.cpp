/*
 * Draws one chip of the tab strip as a dark rounded rectangle holding the tab's label and a close
 * icon, and turns pointer actions on it into tab logic calls or signals. The chip keeps its index
 * and the title found at that index in the shared state. Label text and colour are read again
 * whenever the selected title changes or this title's label changes. A left press records the
 * title and the press position, and moves beyond the start-drag distance then report dragMoved
 * until release.
 */
#include "ui/iterm/terms_title.h"

#include "ui/iterm/iterm_logic.h"
#include "ui/widgets/material_icon.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

namespace {

constexpr int titleSize = 14;
constexpr int closeSize = 14;
const QColor shownColour(0x4C, 0xAF, 0x50);
const QColor idleColour(Qt::gray);

} // namespace

TermsTitle::TermsTitle(ItermLogic& logic, int index, QWidget* parent)
    : QWidget(parent), m_logic(logic), m_index(index), m_title(logic.state().termTitles().value(index)),
      m_label(new QLabel(this)), m_close(materialIconLabel(QStringLiteral("close"), closeSize, idleColour, this))
{
    // Plain text keeps a label that contains markup characters from being rendered as rich text.
    m_label->setTextFormat(Qt::PlainText);
    QFont font = m_label->font();
    font.setPixelSize(titleSize);
    m_label->setFont(font);
    m_close->setCursor(Qt::PointingHandCursor);
    // Routes the close icon's mouse events through eventFilter below before the label itself
    // handles them.
    m_close->installEventFilter(this);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 5, 6, 5);
    row->setSpacing(6);
    row->addWidget(m_label);
    row->addWidget(m_close);

    connect(&m_logic.state(), &ItermState::selectedTitleChanged, this, &TermsTitle::showTitleColour);
    connect(&m_logic.state(), &ItermState::tabLabelChanged, this, [this](const QString& title) {
        if (title == m_title)
            showLabel();
    });
    showLabel();
    showTitleColour();
}

void TermsTitle::setIndex(int index)
{
    m_index = index;
    // The title is looked up again because after a reorder a different tab sits at this position.
    m_title = m_logic.state().termTitles().value(index);
    showLabel();
    showTitleColour();
}

QString TermsTitle::label() const
{
    return m_logic.state().tabLabel(m_title);
}

bool TermsTitle::isShown() const
{
    return m_logic.state().selectedTitle() == m_title;
}

void TermsTitle::showLabel()
{
    m_label->setText(label());
}

void TermsTitle::showTitleColour()
{
    QPalette palette = m_label->palette();
    palette.setColor(QPalette::WindowText, isShown() ? shownColour : idleColour);
    m_label->setPalette(palette);
}

void TermsTitle::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x25, 0x28, 0x29));
    // The half-pixel inset keeps the antialiased edge inside the widget's rectangle.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
}

// Entering and leaving both show the tab: whichever chip the pointer last crossed wins.
void TermsTitle::enterEvent(QEnterEvent*)
{
    showTab();
}

void TermsTitle::leaveEvent(QEvent*)
{
    // While a drag is under way, the pointer leaving the chip must not switch the shown tab.
    if (!m_dragging)
        showTab();
}

void TermsTitle::showTab()
{
    // A chip on its way out (its tab just closed) must not bring the tab back.
    if (m_logic.state().termTitles().contains(m_title))
        m_logic.addTermsTitle(m_title);
}

void TermsTitle::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_dragTitle = m_title;
    m_pressPosition = event->globalPosition().toPoint();
    m_dragging = false;
    showTab();
}

void TermsTitle::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragTitle.isEmpty() || !(event->buttons() & Qt::LeftButton))
        return;
    const QPoint position = event->globalPosition().toPoint();
    // Before a drag starts, moves shorter than the start-drag distance are ignored; distance is
    // the Manhattan length, so 3 right and 2 down counts as 5. Once dragging, every move is
    // reported.
    if (!m_dragging && (position - m_pressPosition).manhattanLength() < QApplication::startDragDistance())
        return;
    m_dragging = true;
    Q_EMIT dragMoved(m_dragTitle, position);
}

void TermsTitle::mouseReleaseEvent(QMouseEvent* event)
{
    m_dragTitle.clear();
    m_dragging = false;
    QWidget::mouseReleaseEvent(event);
}

void TermsTitle::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        Q_EMIT renameRequested(m_title);
}

void TermsTitle::contextMenuEvent(QContextMenuEvent* event)
{
    Q_EMIT menuRequested(m_title, event->globalPos());
}

bool TermsTitle::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_close && event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // The release counts as a close only inside the icon, so pressing the icon and sliding off
        // cancels it.
        if (mouse->button() == Qt::LeftButton && m_close->rect().contains(mouse->position().toPoint())) {
            Q_EMIT closeRequested(m_title);
            return true;
        }
    }
    // The close icon's press is its own: it neither shows the tab nor starts a drag.
    if (watched == m_close && event->type() == QEvent::MouseButtonPress)
        return true;
    return QWidget::eventFilter(watched, event);
}
