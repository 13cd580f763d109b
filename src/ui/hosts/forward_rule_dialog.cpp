/*
 * Builds a form for one port-forwarding rule, filled from the given rule, and rebuilds the rule
 * from the fields in rule(). Every field edit reruns check. check greys out the target fields for
 * the dynamic kind and disables OK while the rule reports a problem. It also shows either that
 * problem or a warning when the rule listens beyond loopback. The helper port box limits ports to
 * 0 through 65535 and shows 0 as a dash.
 */
#include "ui/hosts/forward_rule_dialog.h"

#include "i18n/i18n.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

namespace {

QSpinBox* portBox(int value, QWidget* parent)
{
    auto* box = new QSpinBox(parent);
    // 65535 is the highest TCP port number. Value 0, the lowest, is displayed as the special-value
    // text below.
    box->setRange(0, 65535);
    box->setSpecialValueText(QStringLiteral("—"));
    box->setValue(value);
    return box;
}

} // namespace

ForwardRuleDialog::ForwardRuleDialog(const PortForwardRule& rule, QWidget* parent)
    : QDialog(parent), m_kind(new QComboBox(this)), m_listen(new QLineEdit(rule.listen, this)),
      m_listenPort(portBox(rule.listenPort, this)), m_target(new QLineEdit(rule.target, this)),
      m_targetPort(portBox(rule.targetPort, this)),
      m_autoStart(new QCheckBox(i18n(QStringLiteral("随会话启动")), this)), m_warning(new QLabel(this)),
      m_buttons(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this))
{
    setWindowTitle(i18n(QStringLiteral("端口转发规则")));
    m_kind->addItem(i18n(QStringLiteral("本地 (-L)")));
    m_kind->addItem(i18n(QStringLiteral("远程 (-R)")));
    m_kind->addItem(i18n(QStringLiteral("动态 SOCKS (-D)")));
    // The combo index is converted straight to and from Kind, here and in rule(), so the three
    // items must be added in the enum's order.
    m_kind->setCurrentIndex(int(rule.kind));
    m_autoStart->setChecked(rule.autoStart);
    // Plain text, because the warning can carry the rule's problem text.
    m_warning->setTextFormat(Qt::PlainText);
    m_warning->setWordWrap(true);
    m_warning->setStyleSheet(QStringLiteral("color: #F14C4C;"));

    auto* form = new QFormLayout(this);
    form->addRow(i18n(QStringLiteral("类型")), m_kind);
    form->addRow(i18n(QStringLiteral("监听地址")), m_listen);
    form->addRow(i18n(QStringLiteral("监听端口")), m_listenPort);
    form->addRow(i18n(QStringLiteral("目标主机")), m_target);
    form->addRow(i18n(QStringLiteral("目标端口")), m_targetPort);
    form->addRow(m_autoStart);
    form->addRow(m_warning);
    form->addRow(m_buttons);

    connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_kind, &QComboBox::currentIndexChanged, this, &ForwardRuleDialog::check);
    connect(m_listen, &QLineEdit::textChanged, this, &ForwardRuleDialog::check);
    connect(m_target, &QLineEdit::textChanged, this, &ForwardRuleDialog::check);
    connect(m_listenPort, &QSpinBox::valueChanged, this, &ForwardRuleDialog::check);
    connect(m_targetPort, &QSpinBox::valueChanged, this, &ForwardRuleDialog::check);
    // Running check once at the start shows the state of the starting rule before any edit.
    check();
}

PortForwardRule ForwardRuleDialog::rule() const
{
    PortForwardRule rule;
    rule.kind = PortForwardRule::Kind(m_kind->currentIndex());
    // Surrounding spaces are dropped, so an address typed with a stray space still gives a clean
    // value to check.
    rule.listen = m_listen->text().trimmed();
    rule.listenPort = m_listenPort->value();
    // For the dynamic kind, target and target port keep the values of a default rule, whatever the
    // disabled fields still show.
    if (rule.kind != PortForwardRule::Kind::Dynamic) {
        rule.target = m_target->text().trimmed();
        rule.targetPort = m_targetPort->value();
    }
    rule.autoStart = m_autoStart->isChecked();
    return rule;
}

void ForwardRuleDialog::check()
{
    const PortForwardRule current = rule();
    const bool dynamic = current.kind == PortForwardRule::Kind::Dynamic;
    m_target->setEnabled(!dynamic);
    m_targetPort->setEnabled(!dynamic);
    const QString problem = current.problem();
    // OK is enabled only when problem() returns an empty string.
    m_buttons->button(QDialogButtonBox::Ok)->setEnabled(problem.isEmpty());
    // A problem outranks the loopback warning, so only one message shows at a time. The problem
    // text is passed through the translator like the fixed warning.
    if (!problem.isEmpty())
        m_warning->setText(i18n(problem));
    else if (current.listensBeyondLoopback())
        m_warning->setText(i18n(QStringLiteral("监听地址不是本机回环地址：其他机器也能连到这个端口")));
    else
        m_warning->clear();
}
