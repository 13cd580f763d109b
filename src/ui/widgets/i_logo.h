#pragma once

#include <QWidget>

class QVariantAnimation;

// The side-menu logo: a 10 × 30 bar that turns a quarter turn clockwise over 3 seconds the first time it is
// shown, then stays lying. The widget is 30 × 30 so the bar fits in either position.
class ILogo final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ILogo)

public:
    static constexpr int canvasWidth = 10;
    static constexpr int canvasHeight = 30;

    explicit ILogo(QWidget* parent = nullptr);

    // Degrees clockwise: 0 before the first show, 90 once the turn is done.
    qreal angle() const { return m_angle; }

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    qreal m_angle = 0;
    QVariantAnimation* m_turn = nullptr;
};
