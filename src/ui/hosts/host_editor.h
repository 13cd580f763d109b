#pragma once

#include <QList>
#include <QWidget>

class FillButton;
class HostsLogic;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The host editor under the title "创建连接": a wrapping row of 200 × 35 boxes bound to HostsState. Collapsed it is
// the address field alone; expanded it shows every host field; in edit mode "保存" and "退出编辑" replace the
// connect and sync buttons.
class HostEditor final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HostEditor)

public:
    static constexpr int BoxWidth = 200;
    static constexpr int BoxHeight = 35;

    explicit HostEditor(HostsLogic& logic, QWidget* parent = nullptr);

    QLineEdit* hostField() const { return m_host; }
    QLineEdit* usernameField() const { return m_username; }
    QLineEdit* passwordField() const { return m_password; }
    QPushButton* keyButton() const { return m_key; }
    QLineEdit* nameField() const { return m_name; }
    QComboBox* authSelector() const { return m_auth; }
    QComboBox* groupSelector() const { return m_group; }
    QLineEdit* portField() const { return m_port; }
    QLineEdit* remarkField() const { return m_remark; }
    // The saved host this one is reached through: "无跳板机" first, then every saved host that would not lead back.
    QComboBox* jumpSelector() const { return m_jump; }
    QCheckBox* forwardAgentBox() const { return m_forwardAgent; }
    QLabel* forwardAgentWarning() const { return m_forwardAgentWarning; }
    QPushButton* forwardsButton() const { return m_forwards; }
    FillButton* connectButton() const { return m_connect; }
    FillButton* connectSaveButton() const { return m_connectSave; }
    FillButton* syncButton() const { return m_sync; }
    FillButton* saveButton() const { return m_save; }
    FillButton* quitButton() const { return m_quit; }

    // The items of the authentication selector, as written (they are shown translated).
    static QStringList authItems();

private:
    QLineEdit* addField(const QString& hint, class TextController& controller);
    FillButton* addButton(const QString& label, const QColor& base, const QColor& fill);
    void fillGroups();
    void showAuthText();
    void showGroupText();
    void showKeyName();
    void showForwardCount();
    void editForwards();
    void fillJumpHosts();
    void applyRules();
    void applyBoxColour();

    HostsLogic& m_logic;
    QList<QWidget*> m_boxes;
    QLineEdit* m_host;
    QLineEdit* m_username;
    QLineEdit* m_password;
    QPushButton* m_key;
    QLineEdit* m_name;
    QComboBox* m_auth;
    QComboBox* m_group;
    QLineEdit* m_port;
    QLineEdit* m_remark;
    QComboBox* m_jump;
    QCheckBox* m_forwardAgent;
    QLabel* m_forwardAgentWarning;
    QPushButton* m_forwards;
    FillButton* m_connect;
    FillButton* m_connectSave;
    FillButton* m_sync;
    FillButton* m_save;
    FillButton* m_quit;
};
