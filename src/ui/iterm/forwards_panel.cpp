/*
 * Shows one row per SessionForwards entry: the rule line, a status line, an error line that
 * appears only when there is an error, and a start/stop button. rebuild deletes and recreates
 * every row widget from entries(), while showRow refreshes one row's texts in place. The changed
 * signal picks between them by whether its index names an existing row. A locale change rebuilds
 * every row so the texts are translated again. Rows match entries by position only.
 */
#include "ui/iterm/forwards_panel.h"

#include "i18n/i18n.h"
#include "session/session_forwards.h"
#include "ui/widgets/forward_rule_line.h"

#include <QGridLayout>
#include <QLabel>
#include <QLocale>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The return after the switch covers a value outside the enum.
QString stateText(PortForwardStatus::State state)
{
    switch (state) {
    case PortForwardStatus::State::Stopped:
        return i18n(QStringLiteral("已停止"));
    case PortForwardStatus::State::Starting:
        return i18n(QStringLiteral("启动中"));
    case PortForwardStatus::State::Listening:
        return i18n(QStringLiteral("运行中"));
    case PortForwardStatus::State::Failed:
        return i18n(QStringLiteral("失败"));
    }
    return {};
}

QString bytesText(qint64 bytes)
{
    // One decimal with 1024-based units, so 1536 bytes shows as 1.5 KB.
    return QLocale::system().formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat);
}

} // namespace

ForwardsPanel::ForwardsPanel(SessionForwards& forwards, QWidget* parent)
    : QWidget(parent), m_forwards(forwards), m_rowsLayout(new QVBoxLayout)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 6, 6, 6);
    column->setSpacing(4);
    auto* title = new QLabel(this);
    title->setStyleSheet(QStringLiteral("color: grey; font-size: 12px;"));
    I18n::instance().bind(title, QStringLiteral("端口转发"), [title](const QString& text) { title->setText(text); });
    column->addWidget(title);
    m_rowsLayout->setSpacing(4);
    column->addLayout(m_rowsLayout);
    connect(&m_forwards, &SessionForwards::changed, this, [this](int index) {
        // An index outside the current rows, such as -1 or a newly added entry, rebuilds every
        // row; otherwise only that row's texts change.
        if (index < 0 || index >= int(m_rows.size()))
            rebuild();
        else
            showRow(index);
    });
    connect(&I18n::instance(), &I18n::localeChanged, this, &ForwardsPanel::rebuild);
    rebuild();
}

QString ForwardsPanel::statusText(const PortForwardStatus& status)
{
    QString text = stateText(status.state);
    // Connections are shown while listening, and in any other state once there is at least one.
    // For example, 2048 bytes in and 0 out adds "↓2.0 KB ↑0 bytes".
    if (status.state == PortForwardStatus::State::Listening || status.connections > 0)
        text += QStringLiteral(" · ") + i18n(QStringLiteral("%1 个连接")).arg(status.connections);
    if (status.bytesIn > 0 || status.bytesOut > 0)
        text += QStringLiteral(" · ↓%1 ↑%2").arg(bytesText(status.bytesIn), bytesText(status.bytesOut));
    return text;
}

void ForwardsPanel::rebuild()
{
    // Deleting a box also deletes its labels and button and removes it from m_rowsLayout.
    for (const Row& row : m_rows)
        delete row.box;
    m_rows.clear();
    const auto& entries = m_forwards.entries();
    for (int i = 0; i < int(entries.size()); ++i) {
        Row row;
        row.box = new QWidget(this);
        auto* grid = new QGridLayout(row.box);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setHorizontalSpacing(4);
        grid->setVerticalSpacing(0);
        row.rule = new QLabel(forwardRuleLine(entries[size_t(i)].rule), row.box);
        row.status = new QLabel(row.box);
        row.status->setStyleSheet(QStringLiteral("color: grey; font-size: 11px;"));
        row.error = new QLabel(row.box);
        row.error->setWordWrap(true);
        row.error->setStyleSheet(QStringLiteral("color: #F14C4C; font-size: 11px;"));
        // All three labels are plain text, so a rule or server error that looks like markup is
        // shown exactly as written.
        for (QLabel* label : {row.rule, row.status, row.error})
            label->setTextFormat(Qt::PlainText);
        row.toggle = new QToolButton(row.box);
        row.toggle->setAutoRaise(true);
        row.toggle->setCursor(Qt::PointingHandCursor);
        // The lambda captures the row's position i. It checks i again because entries can shrink
        // before the next rebuild, and it toggles by the entry's wanted flag, not by the button
        // text.
        connect(row.toggle, &QToolButton::clicked, this, [this, i] {
            if (i >= int(m_forwards.entries().size()))
                return;
            if (m_forwards.entries()[size_t(i)].wanted)
                m_forwards.stop(i);
            else
                m_forwards.start(i);
        });
        grid->addWidget(row.rule, 0, 0);
        // The button spans the rule and status lines, and the error line runs under both columns.
        grid->addWidget(row.toggle, 0, 1, 2, 1);
        grid->addWidget(row.status, 1, 0);
        grid->addWidget(row.error, 2, 0, 1, 2);
        grid->setColumnStretch(0, 1);
        m_rowsLayout->addWidget(row.box);
        m_rows.push_back(row);
        // The row must already be pushed, because showRow indexes m_rows by i.
        showRow(i);
    }
    // With no rules, the whole panel is hidden.
    setVisible(!entries.empty());
}

void ForwardsPanel::showRow(int index)
{
    // index must be valid for both entries and m_rows; the changed handler and rebuild only call
    // it that way.
    const SessionForwards::Entry& entry = m_forwards.entries()[size_t(index)];
    const Row& row = m_rows[size_t(index)];
    row.status->setText(statusText(entry.status));
    row.error->setText(entry.status.error);
    row.error->setVisible(!entry.status.error.isEmpty());
    // The button names the action: stop while the rule is wanted, start otherwise, whatever state
    // the forward is in.
    row.toggle->setText(entry.wanted ? i18n(QStringLiteral("停止")) : i18n(QStringLiteral("启动")));
}
