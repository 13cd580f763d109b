#pragma once

#include <QSizeF>

class QPainter;

// The logo's picture: a white bar cut diagonally in two by a 3-wide line in the current panel colour.
class SplitRectanglePainter
{
public:
    void paint(QPainter& painter, const QSizeF& size) const;
};
