/*
 * Lays out the settings page as a scrolling column of cards and wires each control to SettingLogic
 * or to the page's own slots. The page keeps no state beyond its widgets. redraw copies the user
 * name, e-mail, login state and language from the logic after each textsChanged and each locale
 * change. paintEvent fills the background with the shared panel colour and repaints whenever that
 * colour changes. The download folder, terminal and backups cards are self-contained and take the
 * storage or the snapshots directly.
 */
#include "ui/setting/setting_page.h"

#include "i18n/i18n.h"
#include "platform/product_info.h"
#include "store/host_storage.h"
#include "ui/base/panel_colors.h"
#include "ui/setting/backups_card.h"
#include "ui/setting/download_folder_card.h"
#include "ui/setting/setting_card.h"
#include "ui/setting/setting_logic.h"
#include "ui/setting/setting_texts.h"
#include "ui/setting/terminal_card.h"
#include "ui/widgets/network_image.h"
#include "ui/widgets/toast.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

constexpr QSize groupPictureSize(180, 180);

// source is looked up in the UI translation, and again whenever the language changes; none: set by the page.
QPushButton* button(const QString& source, QWidget* parent)
{
    auto* button = new QPushButton(parent);
    button->setCursor(Qt::PointingHandCursor);
    // An empty source skips the binding and leaves the text to the page, as with the login button,
    // whose text redraw sets from the login state.
    if (!source.isEmpty())
        I18n::instance().bind(button, source, [button](const QString& text) { button->setText(text); });
    return button;
}

} // namespace

SettingPage::SettingPage(SettingLogic& logic, QWidget* parent) : QWidget(parent), m_logic(logic)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 16, 16, 16);
    auto* scroll = new QScrollArea(this);
    // A resizable content widget keeps the cards as wide as the viewport, so only vertical
    // overflow scrolls.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Both the scroll area and the content widget inside its viewport are made transparent, so the
    // panel colour painted by paintEvent shows behind the cards.
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    outer->addWidget(scroll);
    auto* content = new QWidget(scroll);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 10, 0, 0);
    column->setSpacing(10);
    scroll->setWidget(content);

    auto* user = new SettingCard(QStringLiteral("用户信息"), false, content);
    m_userName = plainText(QString(), 14, Qt::lightGray, user);
    m_login = button(QString(), user);
    user->addRow(QStringLiteral("用户名"), {}, {m_userName, m_login});
    m_email = plainText(QString(), 14, Qt::lightGray, user);
    m_rebind = button(QStringLiteral("换绑"), user);
    user->addRow(QStringLiteral("邮箱"), {}, {m_email, m_rebind});
    // The field starts with the stored address, which is empty while the default is in use; the
    // placeholder then shows that default.
    m_server = new QLineEdit(logic.serverUrl(), user);
    m_server->setPlaceholderText(logic.defaultServerUrl());
    m_server->setMinimumWidth(260);
    m_serverSave = button(QStringLiteral("保存"), user);
    user->addRow(QStringLiteral("服务器地址"), QStringLiteral("自建服务器的API/AI地址，留空使用默认地址"),
                 {m_server, m_serverSave});
    column->addWidget(user);

    auto* language = new SettingCard(QStringLiteral("语言设置"), false, content);
    m_language = new QComboBox(language);
    // These items are the same strings setLanguage compares against: picking the first gives
    // zh_CN, and picking the second gives en_US.
    m_language->addItems({SettingLogic::chinese, SettingLogic::english});
    language->addRow(QStringLiteral("Language"), {}, {m_language});
    column->addWidget(language);

    auto* background = new SettingCard(QStringLiteral("自定义背景"), false, content);
    m_chooseBackground = button(QStringLiteral("选择"), background);
    m_removeBackground = button(QStringLiteral("移除"), background);
    background->addRow(QStringLiteral("选择一张背景图片"), {}, {m_chooseBackground, m_removeBackground});
    column->addWidget(background);

    column->addWidget(new DownloadFolderCard(logic.storage(), content));
    column->addWidget(new TerminalCard(logic.storage(), content));

    // The backups card is made only if snapshots were set on the logic before the page was built;
    // setting them later adds no card.
    if (StoreSnapshots* snapshots = logic.snapshots())
        column->addWidget(new BackupsCard(*snapshots, content));

    auto* clearing = new SettingCard(QStringLiteral("清除数据"), true, content);
    m_clearLocal = button(QStringLiteral("清除"), clearing);
    clearing->addRow(QStringLiteral("清除本地数据"),
                     QStringLiteral("该操作将清除所有本地数据，包括主机、命令等所有内容，且该操作不可逆"),
                     {m_clearLocal});
    m_clearRemote = button(QStringLiteral("清除"), clearing);
    clearing->addRow(QStringLiteral("清除远端数据"),
                     QStringLiteral("该操作将清除所有云端数据，包括主机、命令等所有内容，且该操作不可逆"),
                     {m_clearRemote});
    column->addWidget(clearing);

    auto* version = new SettingCard(QStringLiteral("软件版本"), false, content);
    m_version = plainText(logic.version(), 14, Qt::lightGray, version);
    m_checkUpdate = button(QStringLiteral("检查更新"), version);
    version->addRow(QStringLiteral("Software Version"), {}, {m_version, m_checkUpdate});
    column->addWidget(version);

    auto* group = new SettingCard(QStringLiteral("用户交流群(极速反馈，极速迭代)"), false, content);
    m_groupPicture = new NetworkImage(groupPictureSource(), groupPictureSize, group);
    group->addWidget(m_groupPicture);
    column->addWidget(group);
    column->addStretch(1);

    connect(m_login, &QPushButton::clicked, &logic, &SettingLogic::loginOrLogout);
    connect(m_rebind, &QPushButton::clicked, &logic, &SettingLogic::rebindEmail);
    // Clicking Save and pressing Enter in the field both go through saveServer.
    connect(m_serverSave, &QPushButton::clicked, this, &SettingPage::saveServer);
    connect(m_server, &QLineEdit::returnPressed, this, &SettingPage::saveServer);
    // textActivated fires only on a pick by the user, so redraw's setCurrentText does not loop
    // back into setLanguage.
    connect(m_language, &QComboBox::textActivated, &logic, &SettingLogic::setLanguage);
    // These lambdas pass the page as the dialog parent, which the logic's methods take as an
    // argument.
    connect(m_chooseBackground, &QPushButton::clicked, this, [this] { m_logic.chooseBackgroundImage(this); });
    connect(m_removeBackground, &QPushButton::clicked, &logic, &SettingLogic::removeBackgroundImage);
    connect(m_clearLocal, &QPushButton::clicked, this, [this] { m_logic.clearLocalHostData(this); });
    connect(m_clearRemote, &QPushButton::clicked, &logic, &SettingLogic::clearRemoteHostData);
    connect(m_checkUpdate, &QPushButton::clicked, &logic, &SettingLogic::checkForUpdates);

    connect(&logic, &SettingLogic::textsChanged, this, &SettingPage::redraw);
    connect(&I18n::instance(), &I18n::localeChanged, this, &SettingPage::redraw);
    // Any panel colour change, such as choosing or removing a background, schedules a repaint.
    connect(&panelColor(), &PanelColor::changed, this, qOverload<>(&QWidget::update));
    // Fills the texts once before any signal arrives.
    redraw();
}

void SettingPage::redraw()
{
    m_userName->setText(m_logic.userName());
    m_email->setText(m_logic.email());
    // The login text is looked up on every redraw rather than bound, because which text shows
    // depends on the login state.
    m_login->setText(i18n(m_logic.isLogin() ? QStringLiteral("退出登录") : QStringLiteral("登录")));
    m_language->setCurrentText(m_logic.language());
}

void SettingPage::saveServer()
{
    // A returned reason means the address was rejected: the reason is shown and no success toast
    // follows.
    if (const std::optional<QString> problem = m_logic.setServerUrl(m_server->text())) {
        showToastFail(i18n(QStringLiteral("地址无效")), *problem);
        return;
    }
    showToastSuccess(i18n(QStringLiteral("保存成功")), i18n(QStringLiteral("服务器地址已更新")));
}

void SettingPage::paintEvent(QPaintEvent*)
{
    // Fills the whole page with the panel colour, which is transparent once a background picture
    // has been chosen.
    QPainter(this).fillRect(rect(), panelColor().value());
}
