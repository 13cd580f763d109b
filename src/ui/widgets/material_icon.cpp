/*
 * Renders icons from an icon font by name, relying on ligatures so the name string itself becomes
 * the glyph. The label and the painter path share one font setup, so an icon looks the same in
 * either.
 */
#include "ui/widgets/material_icon.h"

#include <QLabel>
#include <QPainter>

QFont materialIconFont(int pixelSize)
{
    QFont font(QStringLiteral("Material Icons"));
    font.setPixelSize(pixelSize);
    // Without this a missing glyph would be filled from another family and the icon name would show as text.
    font.setStyleStrategy(QFont::NoFontMerging);
    return font;
}

QLabel* materialIconLabel(const QString& name, int pixelSize, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(name, parent);
    label->setFont(materialIconFont(pixelSize));
    // The label is exactly one glyph square, e.g. 36 by 36 for a 36-pixel icon, and never grows
    // past it.
    label->setFixedSize(pixelSize, pixelSize);
    label->setAlignment(Qt::AlignCenter);
    label->setTextFormat(Qt::PlainText);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

void paintMaterialIcon(QPainter& painter, const QRectF& rect, const QString& name, int pixelSize, const QColor& color)
{
    // Saving and restoring leaves the caller's font and pen as they were after the icon is drawn.
    painter.save();
    painter.setFont(materialIconFont(pixelSize));
    painter.setPen(color);
    painter.drawText(rect, Qt::AlignCenter, name);
    painter.restore();
}
