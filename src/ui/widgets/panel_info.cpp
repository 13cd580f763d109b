/*
 * Keeps a row of cells in step with a model list. setModels trims or adds cells until the counts
 * match, then writes each model's value and label into the cell at the same index. addCell builds
 * each cell and adds it to the row with equal stretch.
 */
#include "ui/widgets/panel_info.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {
QLabel* cellText(QWidget* parent, const QString& name, int pixelSize, bool bold, const QColor& color)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    // Long texts must not widen their cell: the cells share the row equally.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return label;
}
} // namespace

PanelInfo::PanelInfo(const QList<PanInfoModel>& models, QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    setModels(models);
}

PanelInfo::Cell PanelInfo::addCell()
{
    auto* widget = new QWidget(this);
    // The cell widget also ignores its size hint, so with stretch 1 each of four cells gets a
    // quarter of the row.
    widget->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* column = new QVBoxLayout(widget);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(0);
    Cell cell{widget, cellText(widget, QStringLiteral("panelValue"), 20, true, Qt::white),
              cellText(widget, QStringLiteral("panelLabel"), 12, false, QColor(255, 255, 255, 138))};
    column->addWidget(cell.value);
    column->addWidget(cell.label);
    static_cast<QHBoxLayout*>(layout())->addWidget(widget, 1);
    return cell;
}

void PanelInfo::setModels(const QList<PanInfoModel>& models)
{
    // Deleting a cell's widget also deletes its two labels, which are its children. Cells go from
    // the end, so earlier cells are kept as they are.
    while (m_cells.size() > models.size())
        delete m_cells.takeLast().widget;
    while (m_cells.size() < models.size())
        m_cells.append(addCell());
    for (qsizetype i = 0; i < models.size(); ++i) {
        // An absent value clears the figure instead of leaving the previous one on screen.
        m_cells[i].value->setText(models[i].value.value_or(QString()));
        m_cells[i].label->setText(models[i].label);
    }
}
