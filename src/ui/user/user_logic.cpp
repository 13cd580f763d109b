/*
 * Runs the account's actions through HttpService and keeps their results in HostStorage. A
 * successful login stores the token through saveLoginToken and the rest of the user object,
 * without the token, under the "user_info" config key. isLogin looks only at that key. logout
 * sends a request it does not wait for, clears both values here, and calls the replaceable exit
 * action after exitDelayMs.
 */
#include "ui/user/user_logic.h"

#include "service/endpoints.h"
#include "service/http_service.h"
#include "service/service_urls.h"
#include "store/host_storage.h"
#include "ui/widgets/main_window.h"
#include "ui/widgets/toast.h"

#include <QJsonObject>
#include <QTimer>
#include <utility>

namespace {

const QString userInfoKey = QStringLiteral("user_info");

} // namespace

// Exiting defaults to closeMainWindow until setExitAction replaces it.
UserLogic::UserLogic(HostStorage& storage, HttpService& http, std::function<void()> showHosts, QObject* parent)
    : QObject(parent), m_storage(storage), m_http(http), m_showHosts(std::move(showHosts)), m_exit(closeMainWindow)
{}

void UserLogic::login(const QString& name, const QString& password)
{
    // Both values are trimmed, so a password with leading or trailing spaces is sent without them.
    m_http.postForm(
        {{QStringLiteral("name"), name.trimmed()}, {QStringLiteral("pwd"), password.trimmed()}}, {},
        Http::logFailure(QStringLiteral("POST Form error: ")),
        [this](const QJsonValue& answer) {
            // The answer is logged through withoutToken, so the raw answer is not the one written
            // to the log.
            qInfo().noquote() << QStringLiteral("POST Form: ") + Http::jsonText(Http::withoutToken(answer));
            const QJsonObject object = answer.toObject();
            // A missing or non-boolean "success" reads as false and takes the failure path.
            if (!object.value(QStringLiteral("success")).toBool()) {
                // Shown as the server wrote it.
                showToastFail(QStringLiteral("登录失败"), object.value(QStringLiteral("message")).toString());
                return;
            }
            QJsonObject user = object.value(QStringLiteral("data")).toObject();
            m_storage.saveLoginToken(user.value(QStringLiteral("token")).toString());
            // The token is taken out before the object is stored, so it is kept only through
            // saveLoginToken.
            user.remove(QStringLiteral("token"));
            m_storage.setConfig(userInfoKey, user);
            showToastSuccess(QStringLiteral("登录成功"),
                             user.value(QStringLiteral("name")).toString() + QStringLiteral(" 欢迎回来！"));
            // showHosts may be empty; then the page stays where it is.
            if (m_showHosts)
                m_showHosts();
        },
        this);
}

bool UserLogic::isLogin() const
{
    // Only the config key counts; whether a token is stored is not checked.
    return m_storage.configs().contains(userInfoKey);
}

void UserLogic::logout()
{
    // The server forgets the token too, so a copy of it opens nothing. The request carries the token as it is now
    // and is not waited for: the local logout happens whatever the answer.
    if (!m_storage.loginToken().isEmpty())
        m_http.postJson(Endpoints::logout(), {}, Http::logFailure(QStringLiteral("Logout request failed: ")), {},
                        QJsonObject());
    m_storage.removeConfig(userInfoKey);
    m_storage.saveLoginToken(QString());
    showToastSuccess(QStringLiteral("退出成功"), QStringLiteral("重启Ostrel后生效"));
    // With this as context, the timer is dropped if the UserLogic is destroyed first. m_exit is
    // read when the timer fires, so an action set during the delay is the one that runs.
    QTimer::singleShot(exitDelayMs, this, [this] { m_exit(); });
}

void UserLogic::setExitAction(std::function<void()> exit)
{
    m_exit = std::move(exit);
}

QString UserLogic::registerUrl() const
{
    // Rebuilt from the API base URL on each call.
    return ServiceUrls::resolve(m_http.apiBaseUrl(), QStringLiteral("/register")).toString();
}
