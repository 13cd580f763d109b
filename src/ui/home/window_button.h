#pragma once

#include "ui/base/panel_colors.h"

#include <QAbstractButton>

// A title-bar button: a white Material icon on a background that lights up under the mouse.
class WindowButton final : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WindowButton)

public:
    WindowButton(const QString& iconName, const WindowButtonColors& colors, QWidget* parent = nullptr);

    void setIconName(const QString& iconName);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_iconName;
    const WindowButtonColors& m_colors;
};
