#pragma once

#include <QColor>
#include <QString>

class QLabel;
class QWidget;

// Left-aligned, word-wrapped texts of the settings page, the About panel and the Update dialog.

// Shown as written.
QLabel* plainText(const QString& text, int pixelSize, const QColor& color, QWidget* parent);
// Looked up in the UI translation, and again whenever the language changes.
QLabel* translatedText(const QString& source, int pixelSize, const QColor& color, QWidget* parent);
