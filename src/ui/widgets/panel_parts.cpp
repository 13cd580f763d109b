/*
 * Factory functions for panel widgets. Each one creates a widget under the given parent and styles
 * it. For a widget that shows text, the source text goes to I18n's bind with a setter lambda, so
 * that binding sets the text and this code does not. Only the icon button sets its text directly,
 * because that text is an icon name.
 */
#include "ui/widgets/panel_parts.h"

#include "i18n/i18n.h"
#include "ui/widgets/material_icon.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

void setPanelBackground(QWidget* panel, const QColor& background)
{
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, background);
    palette.setColor(QPalette::WindowText, Qt::white);
    panel->setPalette(palette);
    // Without auto-fill, the palette's Window colour would not be painted behind the panel.
    panel->setAutoFillBackground(true);
}

QLabel* panelTitle(const QString& source, QWidget* parent)
{
    auto* title = new QLabel(parent);
    QFont font = title->font();
    font.setPixelSize(18);
    font.setBold(true);
    title->setFont(font);
    title->setAlignment(Qt::AlignCenter);
    I18n::instance().bind(title, source, [title](const QString& text) { title->setText(text); });
    return title;
}

QLineEdit* panelField(const QString& placeholderSource, QWidget* parent)
{
    auto* field = new QLineEdit(parent);
    field->setMinimumHeight(36);
    I18n::instance().bind(field, placeholderSource, [field](const QString& text) { field->setPlaceholderText(text); });
    return field;
}

QPushButton* panelButton(const QString& source, QWidget* parent)
{
    auto* button = new QPushButton(parent);
    button->setMinimumHeight(36);
    button->setCursor(Qt::PointingHandCursor);
    I18n::instance().bind(button, source, [button](const QString& text) { button->setText(text); });
    return button;
}

QToolButton* iconButton(const QString& iconName, int pixelSize, const QColor& color, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    // The icon name is the button's text; the icon font's ligatures turn it into the glyph,
    // coloured through ButtonText.
    button->setFont(materialIconFont(pixelSize));
    button->setText(iconName);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    QPalette palette = button->palette();
    palette.setColor(QPalette::ButtonText, color);
    button->setPalette(palette);
    return button;
}
