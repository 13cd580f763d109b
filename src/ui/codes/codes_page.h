#pragma once

#include <QWidget>

// The command library page (route "codes").
class CodesPage final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CodesPage)

public:
    explicit CodesPage(QWidget* parent = nullptr);
};
