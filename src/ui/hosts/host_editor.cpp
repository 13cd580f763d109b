/*
 * Builds the host form as a flow of fixed-size boxes bound both ways to the TextControllers and
 * flags in HostsLogic's state, plus action buttons that call into HostsLogic. Each field, combo
 * and button is appended to m_boxes when created, so the flow order is the creation order; the
 * forward-agent warning is added last at double width. After wiring, the constructor fills the
 * combos and runs applyRules. applyRules reruns on expand, edit-mode, auth-type, host-text and
 * group changes to decide which boxes show.
 */
#include "ui/hosts/host_editor.h"

#include "i18n/i18n.h"
#include "model/jump_route.h"
#include "store/host_storage.h"
#include "ui/base/panel_colors.h"
#include "ui/hosts/fill_button.h"
#include "ui/hosts/forward_rules_dialog.h"
#include "ui/hosts/hosts_logic.h"
#include "ui/hosts/keys/key_panels.h"
#include "ui/widgets/flow_layout.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

const QColor green(0x4C, 0xAF, 0x50);
const QColor blue(0x21, 0x96, 0xF3);
const QColor red(0xF4, 0x43, 0x36);
constexpr int spacing = 10;

} // namespace

// Left untranslated because each text's index is the combo index and the text is written to the
// auth-type controller. The same strings serve as the I18n keys for the displayed item texts.
QStringList HostEditor::authItems()
{
    return {QStringLiteral("Password"), QStringLiteral("Public Key"), QStringLiteral("Keyboard interactive")};
}

HostEditor::HostEditor(HostsLogic& logic, QWidget* parent) : QWidget(parent), m_logic(logic)
{
    HostsState& state = logic.state();
    auto* flow = new FlowLayout(spacing, spacing, this);
    flow->setContentsMargins(0, 0, 0, 0);

    m_host = addField(QStringLiteral("输入IP，快速创建连接"), state.hostController());
    // Enter in the address field connects and saves, just like the connect-and-save button.
    connect(m_host, &QLineEdit::returnPressed, this, [this] { m_logic.addTerm(true); });
    m_username = addField(QStringLiteral("用户名"), state.usernameController());
    m_password = addField(QStringLiteral("密码"), state.passwordController());
    m_password->setEchoMode(QLineEdit::Password);

    m_key = new QPushButton(this);
    m_key->setCursor(Qt::PointingHandCursor);
    m_boxes.append(m_key);
    connect(m_key, &QPushButton::clicked, this, [this] {
        showSecureList(this, m_logic.storage(), [this](const QString& uuid) { m_logic.state().setKeyUuid(uuid); });
    });

    m_name = addField(QStringLiteral("名称(可选)"), state.nameController());

    m_auth = new QComboBox(this);
    // Filled with empty items only to fix the count; their texts come from the I18n bindings
    // below.
    m_auth->addItems(QStringList(authItems().size(), QString()));
    m_boxes.append(m_auth);
    connect(m_auth, &QComboBox::activated, this, [this](int index) {
        m_logic.state().authTypeController().setText(authItems().value(index));
        // The second item, public key, sets auth type 1. Every other choice sets 0, which is the
        // type that shows the password box.
        m_logic.state().setAuthType(index == 1 ? 1 : 0);
    });

    m_group = new QComboBox(this);
    m_boxes.append(m_group);
    connect(m_group, &QComboBox::activated, this,
            [this](int index) { m_logic.state().groupController().setText(m_group->itemText(index)); });

    m_port = addField(QStringLiteral("端口"), state.portController());
    m_remark = addField(QStringLiteral("主机备注(可选)"), state.remarkController());

    m_jump = new QComboBox(this);
    m_boxes.append(m_jump);
    connect(m_jump, &QComboBox::activated, this,
            [this](int index) { m_logic.state().setJumpHost(m_jump->itemData(index).toString()); });

    m_forwardAgent = new QCheckBox(this);
    m_forwardAgent->setChecked(state.forwardAgent());
    m_boxes.append(m_forwardAgent);
    // Bound both ways: the box sets the state flag, and the state's change signal sets the box.
    // setChecked does not emit toggled when the value is unchanged, so the round trip stops.
    connect(m_forwardAgent, &QCheckBox::toggled, &state, &HostsState::setForwardAgent);
    connect(&state, &HostsState::forwardAgentChanged, m_forwardAgent, &QCheckBox::setChecked);
    m_forwardAgentWarning = new QLabel(this);
    m_forwardAgentWarning->setTextFormat(Qt::PlainText);
    m_forwardAgentWarning->setStyleSheet(QStringLiteral("color: #F14C4C;"));

    m_forwards = new QPushButton(this);
    m_forwards->setCursor(Qt::PointingHandCursor);
    m_boxes.append(m_forwards);
    connect(m_forwards, &QPushButton::clicked, this, &HostEditor::editForwards);
    connect(&state, &HostsState::forwardsChanged, this, &HostEditor::showForwardCount);

    const QColor panel = panelColor().value();
    m_connect = addButton(QStringLiteral("连接"), panel, green);
    connect(m_connect, &FillButton::clicked, this, [this] { m_logic.addTerm(false); });
    m_connectSave = addButton(QStringLiteral("连接并保存"), panel, green);
    connect(m_connectSave, &FillButton::clicked, this, [this] { m_logic.addTerm(true); });
    // No label is bound here; the text follows the state's sync label and is translated on each
    // change.
    m_sync = addButton(QString(), panel, blue);
    connect(m_sync, &FillButton::clicked, &m_logic, &HostsLogic::requestSync);
    // Save and quit pass an invalid QColor as fill, unlike the connect and sync buttons, which
    // fill over the panel colour.
    m_save = addButton(QStringLiteral("保存"), green, QColor());
    connect(m_save, &FillButton::clicked, this, [this] { m_logic.saveEdit(); });
    m_quit = addButton(QStringLiteral("退出编辑"), red, QColor());
    connect(m_quit, &FillButton::clicked, this, [this] { m_logic.quitEditModel(); });

    // Every box gets the same fixed size, so the flow layout wraps them in a regular grid.
    for (QWidget* box : std::as_const(m_boxes)) {
        box->setFixedSize(BoxWidth, BoxHeight);
        flow->addWidget(box);
    }
    // One line beside the option, as wide as two boxes.
    m_forwardAgentWarning->setFixedSize(2 * BoxWidth + spacing, BoxHeight);
    flow->addWidget(m_forwardAgentWarning);

    I18n& i18n = I18n::instance();
    i18n.bind(m_forwardAgent, QStringLiteral("Forward agent"),
              [this](const QString& text) { m_forwardAgent->setText(text); });
    i18n.bind(m_forwardAgentWarning, QStringLiteral("只对可信的服务器开启：服务器的管理员能在连接期间使用你的密钥"),
              [this](const QString& text) { m_forwardAgentWarning->setText(text); });
    i18n.bind(m_auth, QStringLiteral("认证方式"), [this](const QString& text) { m_auth->setPlaceholderText(text); });
    i18n.bind(m_group, QStringLiteral("所属分组"), [this](const QString& text) { m_group->setPlaceholderText(text); });
    i18n.bind(m_jump, QStringLiteral("跳板机"), [this](const QString& text) { m_jump->setToolTip(text); });
    // Each auth item is bound by index, so a locale change rewrites item i in place without
    // touching the selection.
    for (int i = 0; i < authItems().size(); ++i)
        i18n.bind(m_auth, authItems().at(i), [this, i](const QString& text) { m_auth->setItemText(i, text); });
    // Texts built from i18n() calls rather than bindings are rebuilt here by hand on every locale
    // change.
    connect(&i18n, &I18n::localeChanged, this, [this] {
        m_sync->setText(::i18n(m_logic.state().syncLabel()));
        showKeyName();
        showForwardCount();
        fillJumpHosts();
    });

    connect(&state.authTypeController(), &TextController::textChanged, this, &HostEditor::showAuthText);
    connect(&state.groupController(), &TextController::textChanged, this, &HostEditor::showGroupText);
    connect(&state, &HostsState::keyUuidChanged, this, &HostEditor::showKeyName);
    connect(&state, &HostsState::jumpHostChanged, this, &HostEditor::fillJumpHosts);
    connect(&state, &HostsState::isEditingChanged, this, &HostEditor::fillJumpHosts);
    connect(&logic.storage(), &HostStorage::hostsChanged, this, &HostEditor::fillJumpHosts);
    connect(&state, &HostsState::syncLabelChanged, this,
            [this](const QString& label) { m_sync->setText(::i18n(label)); });
    connect(&state, &HostsState::isExpandedChanged, this, &HostEditor::applyRules);
    connect(&state, &HostsState::isEditingChanged, this, &HostEditor::applyRules);
    connect(&state, &HostsState::authTypeChanged, this, &HostEditor::applyRules);
    connect(&state.hostController(), &TextController::textChanged, this, &HostEditor::applyRules);
    // Groups are refilled before applyRules because the group box shows only when it has items.
    connect(&logic.storage(), &HostStorage::groupsChanged, this, [this] {
        fillGroups();
        applyRules();
    });
    connect(&logic.storage(), &HostStorage::securesChanged, this, &HostEditor::showKeyName);
    connect(&panelColor(), &PanelColor::changed, this, &HostEditor::applyBoxColour);

    m_sync->setText(::i18n(state.syncLabel()));
    fillGroups();
    showAuthText();
    showKeyName();
    showForwardCount();
    fillJumpHosts();
    applyBoxColour();
    applyRules();
}

QLineEdit* HostEditor::addField(const QString& hint, TextController& controller)
{
    auto* field = new QLineEdit(controller.text(), this);
    I18n::instance().bind(field, hint, [field](const QString& text) { field->setPlaceholderText(text); });
    // textEdited fires on user typing but not on setText, so controller text pushed into the field
    // does not echo back. The inequality check also leaves the cursor alone when the text already
    // matches.
    connect(field, &QLineEdit::textEdited, &controller, &TextController::setText);
    connect(&controller, &TextController::textChanged, field, [field](const QString& text) {
        if (field->text() != text)
            field->setText(text);
    });
    m_boxes.append(field);
    return field;
}

FillButton* HostEditor::addButton(const QString& label, const QColor& base, const QColor& fill)
{
    auto* button = new FillButton(base, fill, this);
    // An empty label is left unbound, so the button's text must be set elsewhere.
    if (!label.isEmpty())
        I18n::instance().bind(button, label, [button](const QString& text) { button->setText(text); });
    m_boxes.append(button);
    return button;
}

void HostEditor::fillGroups()
{
    m_group->clear();
    const QList<GroupPtr> groups = m_logic.storage().allGroups();
    for (const GroupPtr& group : groups)
        m_group->addItem(group->name);
    // Reselects the controller's group among the new items, or selects none if it is gone.
    showGroupText();
}

void HostEditor::showAuthText()
{
    // The controller text should be one of the untranslated authItems; an unknown text gives index
    // -1, which clears the selection.
    m_auth->setCurrentIndex(int(authItems().indexOf(m_logic.state().authTypeController().text())));
}

void HostEditor::showGroupText()
{
    const QString name = m_logic.state().groupController().text();
    // An empty text and a name not found both give -1, an empty selection that shows the
    // placeholder.
    m_group->setCurrentIndex(name.isEmpty() ? -1 : m_group->findText(name, Qt::MatchExactly));
}

void HostEditor::showKeyName()
{
    const QString uuid = m_logic.state().keyUuid();
    // An empty uuid and a uuid missing from storage both show the translated choose-key prompt.
    const SecureItemPtr key = uuid.isEmpty() ? nullptr : m_logic.storage().getSecureOneByUID(uuid);
    m_key->setText(key ? key->name : i18n(QStringLiteral("选择密钥")));
}

void HostEditor::showForwardCount()
{
    const HostsState& state = m_logic.state();
    // For example, three rules with tunnels-only set read "端口转发 (3) · 仅隧道" in the source language.
    QString text = i18n(QStringLiteral("端口转发")) + QStringLiteral(" (%1)").arg(state.forwards().size());
    if (state.tunnelsOnly())
        text += QStringLiteral(" · ") + i18n(QStringLiteral("仅隧道"));
    m_forwards->setText(text);
}

void HostEditor::editForwards()
{
    auto* dialog = new ForwardRulesDialog(m_logic.state().forwards(), m_logic.state().tunnelsOnly(), this);
    // Opened window-modal with open() and deleted when closed. Only accept copies the rules and
    // flag back into the state, so cancel discards the edits.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this,
            [this, dialog] { m_logic.state().setForwards(dialog->rules(), dialog->tunnelsOnly()); });
    dialog->open();
}

void HostEditor::fillJumpHosts()
{
    const QString chosen = m_logic.state().jumpHost();
    const SSHAccountPtr edited = m_logic.editedHost();
    const FindHost find = [this](const QString& uuid) { return m_logic.storage().getSSHOne(uuid); };
    m_jump->clear();
    m_jump->addItem(i18n(QStringLiteral("无跳板机")), QString());
    // A host being edited cannot be reached through itself, nor through a host that is reached through it.
    for (const SSHAccountPtr& host : m_logic.storage().hosts()) {
        // When no host is being edited, every stored host is offered.
        if (!edited || !jumpLoops(edited->uuid, host->uuid, find))
            m_jump->addItem(hostLabel(*host), host->uuid);
    }
    // The no-jump item carries an empty string, so an empty choice selects it.
    int index = m_jump->findData(chosen);
    if (index < 0) {
        // Kept as it is until the user picks another: connecting says what is wrong with it.
        m_jump->addItem(i18n(QStringLiteral("已删除的主机")), chosen);
        index = m_jump->count() - 1;
    }
    m_jump->setCurrentIndex(index);
}

void HostEditor::applyRules()
{
    const HostsState& state = m_logic.state();
    const bool expanded = state.isExpanded();
    const bool editing = state.isEditing();
    // Hidden boxes keep their content.
    for (QWidget* field :
         {static_cast<QWidget*>(m_username), static_cast<QWidget*>(m_name), static_cast<QWidget*>(m_auth),
          static_cast<QWidget*>(m_port), static_cast<QWidget*>(m_remark), static_cast<QWidget*>(m_jump),
          static_cast<QWidget*>(m_forwardAgent), static_cast<QWidget*>(m_forwardAgentWarning),
          static_cast<QWidget*>(m_forwards)})
        field->setVisible(expanded);
    // The password box needs expansion and auth type 0. The key box ignores expansion and shows
    // for auth type 1 once an address is typed.
    m_password->setVisible(expanded && state.authType() == 0);
    m_key->setVisible(state.authType() == 1 && !m_logic.state().hostController().text().isEmpty());
    m_group->setVisible(expanded && m_group->count() > 0);
    for (QWidget* button : {m_connect, m_connectSave, m_sync})
        button->setVisible(!editing);
    m_save->setVisible(editing);
    m_quit->setVisible(editing);
}

void HostEditor::applyBoxColour()
{
    const QColor panel = panelColor().value();
    const QString fill = panel.name(QColor::HexArgb);
    // One box style in the panel colour is shared by line edits, combos and buttons, with button
    // text aligned left.
    const QString box = QStringLiteral("background: %1; border: none; border-radius: 6px; padding: 0 8px;").arg(fill);
    setStyleSheet(QStringLiteral("QLineEdit { %1 lineedit-password-character: 8226; }"
                                 "QComboBox { %1 } QPushButton { %1 text-align: left; }")
                      .arg(box));
    // Only the three buttons whose base is the panel colour follow it; save and quit keep their
    // own base colours.
    for (FillButton* button : {m_connect, m_connectSave, m_sync})
        button->setBaseColor(panel);
}
