/*
 * A button whose clicked signal runs launch. launch hands the address to launchUrl and only logs
 * when opening fails.
 */
#include "ui/widgets/link_text.h"

#include "ui/widgets/url_launcher.h"

#include <QDebug>
#include <QPainter>

LinkText::LinkText(const QString& text, const QString& address, QWidget* parent)
    : QAbstractButton(parent), m_address(address)
{
    setText(text);
    QFont bold = font();
    bold.setPixelSize(13);
    bold.setBold(true);
    setFont(bold);
    setCursor(Qt::PointingHandCursor);
    connect(this, &QAbstractButton::clicked, this, &LinkText::launch);
}

QSize LinkText::sizeHint() const
{
    // The size is the text's single-line size plus 4 pixels of padding on each side.
    return fontMetrics().size(Qt::TextSingleLine, text()) + QSize(8, 8);
}

void LinkText::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Tap feedback: the text dims while pressed.
    painter.setOpacity(isDown() ? 0.5 : 1.0);
    painter.setPen(QColor::fromRgba(0xFF2196F3));
    painter.drawText(rect(), Qt::AlignCenter, text());
}

void LinkText::launch()
{
    if (!launchUrl(QUrl(m_address)))
        qWarning().noquote() << "Could not launch " + m_address;
}
