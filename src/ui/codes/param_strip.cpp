/*
 * Shows parameter marks as a row of label chips that scrolls sideways. Each setParams call throws
 * the old row away and builds a new one, and chipTexts reads the current chips back in order.
 */
#include "ui/codes/param_strip.h"

#include <QHBoxLayout>
#include <QLabel>

ParamStrip::ParamStrip(QWidget* parent) : QScrollArea(parent)
{
    setFixedHeight(StripHeight);
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"
                                 "QLabel { background: #E6E6E6; color: #202020; border-radius: 12px;"
                                 " padding: 3px 12px; font-size: 13px; }"));
    // Starting with an empty row means a content widget exists from the start.
    setParams({});
}

void ParamStrip::setParams(const QList<SpecialParam>& params)
{
    // The old labels go away with the old content widget in setWidget below, so the list is
    // emptied first to drop its pointers to them.
    m_chips.clear();
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    for (const SpecialParam& param : params) {
        auto* chip = new QLabel(param.paramName, content);
        // Plain text, so a mark name that contains markup is shown as written.
        chip->setTextFormat(Qt::PlainText);
        row->addWidget(chip);
        m_chips.append(chip);
    }
    // The stretch keeps the chips packed at the left when they take less than the full width.
    row->addStretch(1);
    setWidget(content); // deletes the previous chips
}

QStringList ParamStrip::chipTexts() const
{
    QStringList texts;
    for (const QLabel* chip : m_chips)
        texts.append(chip->text());
    return texts;
}
