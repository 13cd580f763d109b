#pragma once

#include <QWidget>

class LinkText;
class QLabel;

// The About panel, opened from the side menu in an overlay: what the product is, how to reach us, its version.
class About final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(About)

public:
    static constexpr int width = 300;
    static constexpr int height = 450;

    explicit About(QWidget* parent = nullptr);

    QLabel* emailLabel() const { return m_email; }
    LinkText* webLink() const { return m_web; }

private:
    QLabel* m_email;
    LinkText* m_web;
};
