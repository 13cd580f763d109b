#pragma once

#include "model/port_forward_rule.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QSpinBox;

// Edits one port forwarding rule: its kind, where it listens and where it leads. OK stays off while the rule could not
// run; a listen address beyond this machine is allowed only as an explicit choice and says so.
class ForwardRuleDialog final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ForwardRuleDialog)

public:
    explicit ForwardRuleDialog(const PortForwardRule& rule, QWidget* parent = nullptr);

    PortForwardRule rule() const;

    QComboBox* kindSelector() const { return m_kind; }
    QLineEdit* listenField() const { return m_listen; }
    QSpinBox* listenPortField() const { return m_listenPort; }
    QLineEdit* targetField() const { return m_target; }
    QSpinBox* targetPortField() const { return m_targetPort; }
    QLabel* warning() const { return m_warning; }
    QDialogButtonBox* buttons() const { return m_buttons; }

private:
    void check();

    QComboBox* m_kind;
    QLineEdit* m_listen;
    QSpinBox* m_listenPort;
    QLineEdit* m_target;
    QSpinBox* m_targetPort;
    QCheckBox* m_autoStart;
    QLabel* m_warning;
    QDialogButtonBox* m_buttons;
};
