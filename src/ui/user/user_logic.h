#pragma once

#include <QObject>
#include <QString>
#include <functional>

class HostStorage;
class HttpService;

// The account: logging in from the login page, whether someone is logged in, and logging out.
class UserLogic final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UserLogic)

public:
    static constexpr int exitDelayMs = 2000;

    // showHosts switches to the hosts page after a successful login.
    UserLogic(HostStorage& storage, HttpService& http, std::function<void()> showHosts, QObject* parent = nullptr);

    // Sends the trimmed name and password. Success: token saved, user info stored without it, welcome toast,
    // hosts page. Refusal: failure toast with the server's message. No answer: only logged.
    void login(const QString& name, const QString& password);
    // True when the config map holds the user info.
    bool isLogin() const;
    // Asks the server to forget the token, forgets the user info and the token here, says so, and ends the program
    // two seconds later.
    void logout();
    // Replaces what ends the program after a logout (tests); the default closes the main window.
    void setExitAction(std::function<void()> exit);
    // The sign-up page of the account server.
    QString registerUrl() const;

private:
    HostStorage& m_storage;
    HttpService& m_http;
    std::function<void()> m_showHosts;
    std::function<void()> m_exit;
};
