/*
 * Backs the settings page by reading the user's name and e-mail from the config map and switching
 * the UI language. It also stores or clears the background picture and sets the panel colour to
 * match, erases the local data after a confirmation and then ends the program, and hands the
 * server address to the HTTP service. textsChanged asks the page to refresh after onInit, after
 * each config change and after each language switch. The login and update actions are optional
 * callbacks, and each is checked before it is called.
 */
#include "ui/setting/setting_logic.h"

#include "i18n/i18n.h"
#include "platform/product_info.h"
#include "service/http_service.h"
#include "service/service_urls.h"
#include "store/host_storage.h"
#include "ui/base/panel_colors.h"
#include "ui/user/user_logic.h"
#include "ui/widgets/dialogs.h"
#include "ui/widgets/main_window.h"
#include "ui/widgets/toast.h"

#include <QDebug>
#include <QDir>
#include <QJsonObject>
#include <QTimer>
#include <utility>

namespace {
const QString userInfoKey = QStringLiteral("user_info");
const QString backgroundKey = QStringLiteral("bg");
} // namespace

// m_exit starts as closeMainWindow; setExitAction can replace it before an erase.
SettingLogic::SettingLogic(HostStorage& storage, UserLogic& user, HttpService& http, Actions actions, QObject* parent)
    : QObject(parent), m_storage(storage), m_user(user), m_http(http), m_actions(std::move(actions)),
      m_exit(closeMainWindow)
{}

void SettingLogic::onInit()
{
    // Reading once before connecting covers what the config map already holds; later changes
    // arrive through configsChanged.
    takeUserInfo();
    connect(&m_storage, &HostStorage::configsChanged, this, &SettingLogic::takeUserInfo);
}

void SettingLogic::takeUserInfo()
{
    // Without user info the texts stay as they are; the login state may have changed all the same.
    if (m_storage.configs().contains(userInfoKey)) {
        const QJsonObject info = m_storage.configs().value(userInfoKey).toObject();
        m_userName = info.value(QStringLiteral("name")).toString();
        m_email = info.value(QStringLiteral("email")).toString();
    }
    Q_EMIT textsChanged();
}

QString SettingLogic::version() const
{
    return versionText();
}

bool SettingLogic::isLogin() const
{
    return m_user.isLogin();
}

void SettingLogic::loginOrLogout()
{
    if (isLogin())
        m_user.logout();
    else if (m_actions.showLogin)
        m_actions.showLogin();
}

void SettingLogic::rebindEmail()
{
    showToastSuccess(i18n(QStringLiteral("请前往官网换绑")), webSite());
}

void SettingLogic::setLanguage(const QString& entry)
{
    qInfo().noquote() << entry;
    m_language = entry;
    // Any entry other than chinese, english included, selects en_US. m_language keeps the entry as
    // given, and the page's combo box shows it.
    I18n::instance().setLocale(entry == chinese ? QStringLiteral("zh_CN") : QStringLiteral("en_US"));
    Q_EMIT textsChanged();
}

void SettingLogic::chooseBackgroundImage(QWidget* parent)
{
    pickOpenFile(
        parent, i18n(QStringLiteral("选择一张背景图片")), QDir::homePath(),
        [this](const std::optional<QString>& path) {
            if (!path)
                return;
            // The path is stored first. The panel colour then becomes transparent, so the page's
            // paintEvent fills with nothing over the background.
            m_storage.setConfig(backgroundKey, *path);
            panelColor().setValue(Qt::transparent);
            qInfo().noquote() << *path;
        },
        QStringLiteral("Images (*.jpg *.jpeg *.png *.gif)"));
}

void SettingLogic::removeBackgroundImage()
{
    // The entry stays, empty: "no picture" rather than "never chosen".
    m_storage.setConfig(backgroundKey, QString());
    // Resetting to PanelColor::defaultColor emits PanelColor::changed, which repaints the settings
    // page.
    panelColor().setValue(QColor::fromRgba(PanelColor::defaultColor));
}

void SettingLogic::clearLocalHostData(QWidget* parent)
{
    askConfirm(
        parent, i18n(QStringLiteral("确认清除")),
        i18n(QStringLiteral("您确定要清除所有本地主机数据和所有备份吗？此操作无法撤销，且需要重启Ostrel")),
        [this](bool confirmed) {
            if (!confirmed)
                return;
            // A partial failure is only logged; the toast and the exit exitDelayMs later follow
            // either way.
            if (!m_storage.deleteAllLocalData())
                qWarning() << "Some local data could not be erased; see the lines above";
            showToastFail(i18n(QStringLiteral("所有数据已被删除")), i18n(QStringLiteral("所有本地数据已被删除")));
            // The timer's context is this object, so the exit is dropped if the logic is destroyed
            // before the 3000 ms pass.
            QTimer::singleShot(exitDelayMs, this, [this] { m_exit(); });
        },
        DialogButtons{i18n(QStringLiteral("确认")), i18n(QStringLiteral("取消")), true, true});
}

void SettingLogic::clearRemoteHostData()
{
    showToastFail(i18n(QStringLiteral("该功能将在下个版本迭代")), i18n(QStringLiteral("如需现在清除，请联系客服")));
}

void SettingLogic::checkForUpdates()
{
    if (m_actions.checkUpdate)
        m_actions.checkUpdate();
}

QString SettingLogic::serverUrl() const
{
    return m_storage.configs().value(ServiceUrls::apiConfigKey).toString();
}

QString SettingLogic::defaultServerUrl() const
{
    return ServiceUrls::defaultApiBase().toString();
}

std::optional<QString> SettingLogic::setServerUrl(const QString& url)
{
    // The same address goes to both the API server and the AI server. The service's answer,
    // nullopt on success or else a reason, is returned unchanged.
    return m_http.setServerUrls(url, url);
}

void SettingLogic::setExitAction(std::function<void()> exit)
{
    m_exit = std::move(exit);
}
