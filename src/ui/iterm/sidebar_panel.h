#pragma once

#include <QWidget>

// A plain area filled with the panel colour, following it when it changes.
class SidebarPanel final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SidebarPanel)

public:
    explicit SidebarPanel(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
