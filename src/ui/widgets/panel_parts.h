#pragma once

#include <QColor>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QWidget;

// Building blocks of the panels that open in overlays: the hosts page's group and key panels, About and Update.

// Paints panel with a solid background and white text.
void setPanelBackground(QWidget* panel, const QColor& background);
// A bold title whose text follows the UI language.
QLabel* panelTitle(const QString& source, QWidget* parent);
// A line field whose placeholder follows the UI language.
QLineEdit* panelField(const QString& placeholderSource, QWidget* parent);
// A push button whose text follows the UI language.
QPushButton* panelButton(const QString& source, QWidget* parent);
// A flat button showing one Material icon.
QToolButton* iconButton(const QString& iconName, int pixelSize, const QColor& color, QWidget* parent);
