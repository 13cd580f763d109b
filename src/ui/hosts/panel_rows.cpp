/*
 * A frameless, vertically scrolling column of rows with no horizontal scroll bar; setRows swaps
 * the whole set at once.
 */
#include "ui/hosts/panel_rows.h"

#include <QVBoxLayout>

PanelRows::PanelRows(QWidget* parent) : QScrollArea(parent)
{
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    m_layout = new QVBoxLayout(content);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(2);
    // The trailing stretch keeps rows at the top. setRows inserts new rows at indices 0 to n-1,
    // always ahead of it, so for three rows the stretch ends at index 3.
    m_layout->addStretch();
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    setWidget(content);
}

void PanelRows::setRows(const QList<QWidget*>& rows)
{
    for (QWidget* row : std::as_const(m_rows)) {
        row->hide();
        m_layout->removeWidget(row);
        row->deleteLater();
    }
    m_rows = rows;
    for (qsizetype i = 0; i < m_rows.size(); ++i)
        m_layout->insertWidget(int(i), m_rows[i]);
}
