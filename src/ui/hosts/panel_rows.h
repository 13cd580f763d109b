#pragma once

#include <QList>
#include <QScrollArea>

class QVBoxLayout;

// The scrolling list of rows in a panel, top-aligned. Panels rebuild their rows whenever the store changes.
class PanelRows final : public QScrollArea
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PanelRows)

public:
    explicit PanelRows(QWidget* parent = nullptr);

    // Takes rows over in place of the current ones. A rebuild may come from inside a row's own handler, so
    // the old rows are hidden at once and deleted once the event loop is back.
    void setRows(const QList<QWidget*>& rows);

private:
    QVBoxLayout* m_layout;
    QList<QWidget*> m_rows;
};
