#pragma once

#include "model/command_params.h"

#include <QList>
#include <QScrollArea>

class QLabel;

// A row of light chips, one per parameter mark, each showing the mark's name; scrolls sideways when long.
class ParamStrip final : public QScrollArea
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ParamStrip)

public:
    static constexpr int StripHeight = 50;

    explicit ParamStrip(QWidget* parent = nullptr);

    void setParams(const QList<SpecialParam>& params);
    // The chips' texts, in order.
    QStringList chipTexts() const;

private:
    QList<QLabel*> m_chips;
};
