#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class HostStorage;
class HttpService;
class StoreSnapshots;
class QWidget;
class UserLogic;

// The controller of the settings page: the user's name and e-mail as the config map holds them, the language of
// this run, the background picture, erasing the local data, the update check and the server address.
class SettingLogic final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SettingLogic)

public:
    // After the local data is erased the program ends this much later.
    static constexpr int exitDelayMs = 3000;
    static inline const QString chinese = QStringLiteral("中文");
    static inline const QString english = QStringLiteral("English");

    // Looked up when used, so building the page never needs the menu or the update check to be built yet.
    struct Actions
    {
        std::function<void()> showLogin;
        std::function<void()> checkUpdate;
    };

    SettingLogic(HostStorage& storage, UserLogic& user, HttpService& http, Actions actions, QObject* parent = nullptr);

    // Takes the user's name and e-mail from the config map now and after each of its changes.
    void onInit();

    HostStorage& storage() { return m_storage; }
    // The backups the settings page lists; none leaves the "Backups" card out.
    StoreSnapshots* snapshots() const { return m_snapshots; }
    void setSnapshots(StoreSnapshots* snapshots) { m_snapshots = snapshots; }
    QString userName() const { return m_userName; }
    QString email() const { return m_email; }
    QString language() const { return m_language; }
    QString version() const;

    bool isLogin() const;
    // The user block's button: logs out when logged in, else opens the login page.
    void loginOrLogout();
    // The "换绑" button: says where the e-mail address is changed.
    void rebindEmail();
    // "中文" switches the UI to zh_CN, anything else to en_US; not stored.
    void setLanguage(const QString& entry);
    void chooseBackgroundImage(QWidget* parent);
    void removeBackgroundImage();
    // Asks first, naming the backups among what goes; on "确认" erases the local data and the backups and ends the
    // program exitDelayMs later.
    void clearLocalHostData(QWidget* parent);
    void clearRemoteHostData();
    void checkForUpdates();

    // The address of the user's own API and AI server as stored ("" while the default is used), and the default.
    QString serverUrl() const;
    QString defaultServerUrl() const;
    // Stores the address for both servers ("" returns to the default), or says why it cannot be used.
    std::optional<QString> setServerUrl(const QString& url);

    // Replaces what ends the program after the erase (tests); the default closes the main window.
    void setExitAction(std::function<void()> exit);

Q_SIGNALS:
    // The user name, e-mail, login state or language text may have changed.
    void textsChanged();

private:
    void takeUserInfo();

    HostStorage& m_storage;
    UserLogic& m_user;
    HttpService& m_http;
    Actions m_actions;
    StoreSnapshots* m_snapshots = nullptr;
    std::function<void()> m_exit;
    QString m_userName = QStringLiteral("-");
    QString m_email = QStringLiteral("-");
    QString m_language = english;
};
