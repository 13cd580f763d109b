#pragma once

#include "ui/widgets/pan_info_model.h"

#include <QList>
#include <QWidget>

class QLabel;

// A row of equal-width information cells, one per model: the value large and bold above its label.
class PanelInfo final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PanelInfo)

public:
    explicit PanelInfo(const QList<PanInfoModel>& models, QWidget* parent = nullptr);

    // Shows new figures; the cells are reused while their number stays the same (the monitor refreshes often).
    void setModels(const QList<PanInfoModel>& models);

private:
    struct Cell
    {
        QWidget* widget;
        QLabel* value;
        QLabel* label;
    };

    Cell addCell();

    QList<Cell> m_cells;
};
