#pragma once

#include <QFrame>
#include <QList>
#include <QString>

class QVBoxLayout;

// One card of the settings page: a bold white title over rows; a warning card is tinted red. The titles are looked
// up in the UI translation.
class SettingCard final : public QFrame
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SettingCard)

public:
    SettingCard(const QString& title, bool warning, QWidget* parent = nullptr);

    // A row: the title (with a grey subtitle below it when given), then what it shows and its buttons.
    void addRow(const QString& title, const QString& subtitle, const QList<QWidget*>& widgets);
    // Any widget under the title.
    void addWidget(QWidget* widget);

private:
    QVBoxLayout* m_rows;
};
