#pragma once

#include "model/port_forward_rule.h"

#include <QDialog>
#include <functional>
#include <vector>

class QCheckBox;
class QListWidget;
class QPushButton;

// The port forwarding rules of one host, added, edited and removed in a list, and whether its sessions open a shell
// at all. Rules listening beyond this machine are marked in the list.
class ForwardRulesDialog final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ForwardRulesDialog)

public:
    ForwardRulesDialog(std::vector<PortForwardRule> rules, bool tunnelsOnly, QWidget* parent = nullptr);

    const std::vector<PortForwardRule>& rules() const { return m_rules; }
    bool tunnelsOnly() const;

    QListWidget* list() const { return m_list; }
    QPushButton* addButton() const { return m_add; }
    QPushButton* editButton() const { return m_edit; }
    QPushButton* removeButton() const { return m_remove; }
    QCheckBox* tunnelsOnlyBox() const { return m_tunnelsOnly; }

private:
    // Opens the rule editor on rule; done gets the edited rule when the user confirms.
    void editRule(const PortForwardRule& rule, std::function<void(const PortForwardRule&)> done);
    void showRules();

    std::vector<PortForwardRule> m_rules;
    QListWidget* m_list;
    QPushButton* m_add;
    QPushButton* m_edit;
    QPushButton* m_remove;
    QCheckBox* m_tunnelsOnly;
};
