#include "ui/setting/setting_page.h"

SettingPage::SettingPage(QWidget* parent) : QWidget(parent) {}
