#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

class QLabel;
class QPainter;
class QWidget;

// Material icons come from the "Material Icons" font, whose ligatures turn an icon's name ("close",
// "info_outline", "space_dashboard") into its glyph. A text drawn in this font is the icon.
QFont materialIconFont(int pixelSize);

// A label showing one icon, sized to exactly the icon's square.
QLabel* materialIconLabel(const QString& name, int pixelSize, const QColor& color, QWidget* parent = nullptr);

// Draws one icon centred in rect.
void paintMaterialIcon(QPainter& painter, const QRectF& rect, const QString& name, int pixelSize, const QColor& color);
