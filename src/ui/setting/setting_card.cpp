/*
 * Builds a framed card with a bold translated heading over a column of rows. The card is styled
 * through its object name, so the rounded tinted background applies to the card itself and not to
 * its child widgets.
 */
#include "ui/setting/setting_card.h"

#include "ui/setting/setting_texts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

SettingCard::SettingCard(const QString& title, bool warning, QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("settingCard"));
    // A warning card gets a translucent red background; any other card gets a faint translucent
    // white.
    setStyleSheet(
        QStringLiteral("#settingCard { background: %1; border-radius: 10px; }")
            .arg(warning ? QStringLiteral("rgba(229, 57, 53, 40)") : QStringLiteral("rgba(255, 255, 255, 14)")));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(10);
    QLabel* heading = translatedText(title, 18, Qt::white, this);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    column->addWidget(heading);
    // Rows go into this inner layout, so addRow and addWidget always land below the heading, in
    // the order they are called.
    m_rows = new QVBoxLayout;
    m_rows->setSpacing(10);
    column->addLayout(m_rows);
}

void SettingCard::addRow(const QString& title, const QString& subtitle, const QList<QWidget*>& widgets)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    names->addWidget(translatedText(title, 14, Qt::white, this));
    if (!subtitle.isEmpty())
        names->addWidget(translatedText(subtitle, 12, Qt::gray, this));
    // Stretch 1 gives the names column the spare width, which pushes the row's widgets to the
    // right edge.
    row->addLayout(names, 1);
    for (QWidget* widget : widgets)
        row->addWidget(widget);
    m_rows->addLayout(row);
}

void SettingCard::addWidget(QWidget* widget)
{
    m_rows->addWidget(widget);
}
