/*
 * Makes the settings labels. plainText sets the size and colour and uses the plain-text format, so
 * any markup in the text shows literally. translatedText starts empty and lets the I18n binding
 * fill in the translated text and refresh it on each language change.
 */
#include "ui/setting/setting_texts.h"

#include "i18n/i18n.h"

#include <QLabel>

QLabel* plainText(const QString& text, int pixelSize, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    label->setFont(font);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(color.name()));
    return label;
}

QLabel* translatedText(const QString& source, int pixelSize, const QColor& color, QWidget* parent)
{
    QLabel* label = plainText(QString(), pixelSize, color, parent);
    I18n::instance().bind(label, source, [label](const QString& text) { label->setText(text); });
    return label;
}
