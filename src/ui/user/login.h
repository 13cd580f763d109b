#pragma once

#include <QWidget>

// The login page (route "login").
class Login final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Login)

public:
    explicit Login(QWidget* parent = nullptr);
};
