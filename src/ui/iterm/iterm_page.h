#pragma once

#include <QWidget>

// The terminal tabs page (route "iterm").
class ItermPage final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ItermPage)

public:
    explicit ItermPage(QWidget* parent = nullptr);
};
