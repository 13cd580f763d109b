#pragma once

#include <QWidget>

class QLineEdit;
class QPushButton;
class LinkText;
class UserLogic;

// The login page (route "login"): logo, title, user name and password, the login button and the sign-up link.
class Login final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Login)

public:
    explicit Login(UserLogic& logic, QWidget* parent = nullptr);

    QLineEdit* nameField() const { return m_name; }
    QLineEdit* passwordField() const { return m_password; }
    QPushButton* loginButton() const { return m_login; }
    LinkText* registerLink() const { return m_register; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLineEdit* addField(const QString& hint);

    QLineEdit* m_name = nullptr;
    QLineEdit* m_password = nullptr;
    QPushButton* m_login = nullptr;
    LinkText* m_register = nullptr;
};
