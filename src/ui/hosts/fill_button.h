#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QVariantAnimation>

// An editor button: a rounded box in a base colour that fills from the bottom up with the fill colour while the
// mouse is over it (and empties again when it leaves), in 500 ms. Without a fill colour it stays plain.
class FillButton final : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FillButton)

public:
    static constexpr int FillDurationMs = 500;

    FillButton(const QColor& base, const QColor& fill, QWidget* parent = nullptr);

    void setBaseColor(const QColor& base);
    // 0 (empty) to 1 (full).
    qreal fillLevel() const { return m_level; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void animateTo(qreal level);

    QColor m_base;
    QColor m_fill;
    qreal m_level = 0;
    QVariantAnimation m_animation;
};
