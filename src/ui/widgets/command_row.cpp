/*
 * Paints one saved command as a row: its name on one line, then a preview of its statement on up
 * to two lines, the second cut short with an ellipsis. The owning list sets the hover state, which
 * draws a rounded background. The row reports entering and leaving and emits clicked on a
 * left-button release inside it. The size hint always reserves room for both preview lines, so
 * every row is the same height.
 */
#include "ui/widgets/command_row.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>
#include <utility>

namespace {

constexpr QMargins padding{10, 6, 10, 6};
constexpr int lineGap = 4;

QFont sizedFont(int pixelSize)
{
    QFont font;
    font.setPixelSize(pixelSize);
    return font;
}

} // namespace

CommandRow::CommandRow(CommandPtr command, QWidget* parent)
    : QWidget(parent), m_command(std::move(command)), m_nameFont(sizedFont(NameSize)),
      m_statementFont(sizedFont(StatementSize))
{
    setCursor(Qt::PointingHandCursor);
}

void CommandRow::setHovered(bool hovered)
{
    // No repaint when the state is unchanged.
    if (hovered == m_hovered)
        return;
    m_hovered = hovered;
    update();
}

QStringList CommandRow::statementLines(int width) const
{
    // Statements may hold newlines; in a two-line preview they read as spaces.
    const QString text = QString(m_command->statement).replace(QLatin1Char('\n'), QLatin1Char(' '));
    QTextLayout layout(text, m_statementFont);
    layout.beginLayout();
    QStringList lines;
    // Stops after two lines, or earlier when the text has no more lines.
    while (lines.size() < 2) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The width decides where this line breaks and where the next one starts.
        line.setLineWidth(width);
        if (lines.size() == 1) {
            // The second line takes the rest, cut to fit.
            lines << QFontMetrics(m_statementFont).elidedText(text.mid(line.textStart()), Qt::ElideRight, width);
            break;
        }
        // trimmed() drops the space left at the break.
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

QSize CommandRow::sizeHint() const
{
    // Two statement lines are always counted, even when the preview needs fewer.
    const int height = padding.top() + QFontMetrics(m_nameFont).height() + lineGap +
                       2 * QFontMetrics(m_statementFont).height() + padding.bottom();
    return {200, height};
}

QRect CommandRow::textRect() const
{
    return rect().marginsRemoved(padding);
}

void CommandRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_hovered) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0x2A, 0x2D, 0x2E));
        // Inset by 2 and 1 pixels so that the hover box does not touch the neighbouring rows.
        painter.drawRoundedRect(rect().adjusted(2, 1, -2, -1), 8, 8);
    }
    const QRect area = textRect();
    const QFontMetrics nameMetrics(m_nameFont);
    painter.setFont(m_nameFont);
    painter.setPen(QColor(0xE6, 0xE6, 0xE6));
    painter.drawText(QRect(area.left(), area.top(), area.width(), nameMetrics.height()), Qt::AlignLeft,
                     nameMetrics.elidedText(m_command->name, Qt::ElideRight, area.width()));

    const QFontMetrics statementMetrics(m_statementFont);
    painter.setFont(m_statementFont);
    // Half-transparent white, so the statement reads dimmer than the name.
    painter.setPen(QColor(0xFF, 0xFF, 0xFF, 0x80));
    int y = area.top() + nameMetrics.height() + lineGap;
    for (const QString& line : statementLines(area.width())) {
        painter.drawText(QRect(area.left(), y, area.width(), statementMetrics.height()), Qt::AlignLeft, line);
        y += statementMetrics.height();
    }
}

void CommandRow::enterEvent(QEnterEvent*)
{
    Q_EMIT hoverChanged(true);
}

void CommandRow::leaveEvent(QEvent*)
{
    Q_EMIT hoverChanged(false);
}

void CommandRow::mouseReleaseEvent(QMouseEvent* event)
{
    // A press that is dragged outside before release is not a click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT clicked();
}
