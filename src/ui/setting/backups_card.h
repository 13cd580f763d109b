#pragma once

#include <QList>
#include <QWidget>

class QPushButton;
class QVBoxLayout;
class StoreSnapshots;

// The settings card "Backups": every kept copy of the local data (when, why, how many hosts, keys, commands and
// groups it holds), newest first, each with a button that restores it after the user confirms.
class BackupsCard final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BackupsCard)

public:
    BackupsCard(StoreSnapshots& snapshots, QWidget* parent = nullptr);

    // One per listed copy, in the listed order.
    const QList<QPushButton*>& restoreButtons() const { return m_restoreButtons; }

private:
    void redraw();
    void restore(const QString& path, const QString& title);

    StoreSnapshots& m_snapshots;
    QVBoxLayout* m_rows;
    QList<QPushButton*> m_restoreButtons;
};
