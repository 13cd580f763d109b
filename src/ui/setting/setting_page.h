#pragma once

#include <QWidget>

// The settings page (route "setting").
class SettingPage final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SettingPage)

public:
    explicit SettingPage(QWidget* parent = nullptr);
};
