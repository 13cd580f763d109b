/*
 * Lets the user list, add, edit and remove port-forwarding rules held in the dialog's own vector,
 * shown one line per rule, and set a tunnels-only switch. Add and edit open a ForwardRuleDialog
 * with open() and apply its rule through a callback only when that editor is accepted. After each
 * change, showRules rebuilds the list from m_rules and turns edit and remove off until a row is
 * selected.
 */
#include "ui/hosts/forward_rules_dialog.h"

#include "i18n/i18n.h"
#include "ui/hosts/forward_rule_dialog.h"
#include "ui/widgets/forward_rule_line.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

ForwardRulesDialog::ForwardRulesDialog(std::vector<PortForwardRule> rules, bool tunnelsOnly, QWidget* parent)
    : QDialog(parent), m_rules(std::move(rules)), m_list(new QListWidget(this)),
      m_add(new QPushButton(i18n(QStringLiteral("添加")), this)),
      m_edit(new QPushButton(i18n(QStringLiteral("编辑")), this)),
      m_remove(new QPushButton(i18n(QStringLiteral("删除")), this)),
      m_tunnelsOnly(new QCheckBox(i18n(QStringLiteral("仅隧道（不打开终端）")), this))
{
    setWindowTitle(i18n(QStringLiteral("端口转发")));
    m_tunnelsOnly->setChecked(tunnelsOnly);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto* column = new QVBoxLayout(this);
    column->addWidget(m_list, 1);
    auto* row = new QHBoxLayout;
    for (QPushButton* button : {m_add, m_edit, m_remove})
        row->addWidget(button);
    row->addStretch(1);
    column->addLayout(row);
    column->addWidget(m_tunnelsOnly);
    column->addWidget(buttons);

    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_add, &QPushButton::clicked, this, [this] {
        editRule(PortForwardRule{}, [this](const PortForwardRule& rule) {
            m_rules.push_back(rule);
            showRules();
            // The new rule is the last entry, so its row is size minus one and is selected after
            // the rebuild.
            m_list->setCurrentRow(int(m_rules.size()) - 1);
        });
    });
    // Editing needs a selected row that exists in m_rules, and otherwise does nothing.
    auto edit = [this] {
        const int row = m_list->currentRow();
        if (row < 0 || row >= int(m_rules.size()))
            return;
        editRule(m_rules[size_t(row)], [this, row](const PortForwardRule& rule) {
            // The row captured when the editor opened is checked against the current size again
            // before the rule is written.
            if (row >= int(m_rules.size()))
                return;
            m_rules[size_t(row)] = rule;
            showRules();
            // Selecting the row again after the rebuild enables edit and remove through
            // currentRowChanged.
            m_list->setCurrentRow(row);
        });
    };
    connect(m_edit, &QPushButton::clicked, this, edit);
    // A double-click on an item edits the current row, just like the edit button.
    connect(m_list, &QListWidget::itemDoubleClicked, this, edit);
    connect(m_remove, &QPushButton::clicked, this, [this] {
        const int row = m_list->currentRow();
        if (row < 0 || row >= int(m_rules.size()))
            return;
        // After removal the rebuild leaves no row selected, so edit and remove stay off.
        m_rules.erase(m_rules.begin() + row);
        showRules();
    });
    connect(m_list, &QListWidget::currentRowChanged, this, [this](int row) {
        // A row of -1 means no selection, so both buttons turn off.
        m_edit->setEnabled(row >= 0);
        m_remove->setEnabled(row >= 0);
    });
    showRules();
}

bool ForwardRulesDialog::tunnelsOnly() const
{
    return m_tunnelsOnly->isChecked();
}

void ForwardRulesDialog::editRule(const PortForwardRule& rule, std::function<void(const PortForwardRule&)> done)
{
    auto* editor = new ForwardRuleDialog(rule, this);
    // The editor deletes itself when closed, and the callback is moved into the accepted handler
    // so it stays with that editor.
    editor->setAttribute(Qt::WA_DeleteOnClose);
    connect(editor, &QDialog::accepted, this, [editor, done = std::move(done)] { done(editor->rule()); });
    // open() shows the editor window-modally and returns at once. The edited rule arrives later
    // through the accepted connection, and cancelling drops it.
    editor->open();
}

void ForwardRulesDialog::showRules()
{
    m_list->clear();
    for (const PortForwardRule& rule : m_rules)
        m_list->addItem(forwardRuleLine(rule));
    // Both buttons start disabled after each rebuild, until currentRowChanged reports a selected
    // row.
    m_edit->setEnabled(false);
    m_remove->setEnabled(false);
}
