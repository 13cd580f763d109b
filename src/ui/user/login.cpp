#include "ui/user/login.h"

Login::Login(QWidget* parent) : QWidget(parent) {}
