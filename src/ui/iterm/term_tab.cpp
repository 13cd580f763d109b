/*
 * Builds a row of three equal-width chips and marks one of them as shown through a dynamic "shown"
 * property that the style sheet matches. A click only reports the chip's index through the
 * callback; setIndex is what changes the marking.
 */
#include "ui/iterm/term_tab.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QStyle>
#include <utility>

namespace {

const QString chipStyle = QStringLiteral("QPushButton { border: none; border-radius: 6px; padding: 6px 0;"
                                         " background: transparent; color: rgba(255, 255, 255, 110); }"
                                         "QPushButton[shown=\"true\"] { background: #2A2D2E; color: #E6E6E6; }");

} // namespace

TermTab::TermTab(QString sessionKey, Tap onTap, QWidget* parent)
    : QWidget(parent), m_sessionKey(std::move(sessionKey)), m_onTap(std::move(onTap))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(4);
    // Shown as written: these names are not translated.
    const QStringList names = {QStringLiteral("文件"), QStringLiteral("AI"), QStringLiteral("命令")};
    for (int i = 0; i < names.size(); ++i) {
        auto* chip = new QPushButton(names[i], this);
        chip->setFocusPolicy(Qt::NoFocus);
        chip->setCursor(Qt::PointingHandCursor);
        chip->setStyleSheet(chipStyle);
        // Each chip captures its own i, so the callback gets 0, 1 or 2 for the first, second or
        // third chip; an empty callback is skipped.
        connect(chip, &QPushButton::clicked, this, [this, i] {
            if (m_onTap)
                m_onTap(i);
        });
        row->addWidget(chip, 1);
        m_chips.append(chip);
    }
    setIndex(0);
}

void TermTab::setIndex(int index)
{
    m_index = index;
    for (int i = 0; i < m_chips.size(); ++i) {
        QPushButton* chip = m_chips[i];
        chip->setProperty("shown", i == index);
        // The style sheet's property selector is only evaluated again after unpolish and polish;
        // without these two calls the colours would stay as they were.
        chip->style()->unpolish(chip);
        chip->style()->polish(chip);
    }
}
