#pragma once

#include <QColor>
#include <QElapsedTimer>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QTimer>
#include <QWidget>
#include <optional>

// A small looping vector animation read from a JSON file: a canvas size, a loop duration in milliseconds and
// shapes ("rect" with x, y, w, h and an optional radius; "circle" with cx, cy, r), each filled ("fill") or
// outlined ("stroke", "lineWidth"), with optional opacity key frames [[t, opacity], ...] over the loop (t from
// 0 to 1). Plays only while visible. A file that is missing or does not read leaves the widget empty.
class LoopAnimation final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LoopAnimation)

public:
    struct Shape
    {
        bool circle = false;
        QRectF bounds;
        qreal radius = 0; // corner radius of a rect
        QColor fill;
        QColor stroke;
        qreal lineWidth = 1;
        QList<QPointF> opacity; // (t, opacity) key frames, t ascending
    };
    struct Scene
    {
        QSizeF size;
        int duration = 1000;
        QList<Shape> shapes;
    };

    static std::optional<Scene> load(const QString& path, QString* error = nullptr);
    // The opacity of a shape at loop phase t (0..1): linear between key frames, 1 without any.
    static qreal opacityAt(const Shape& shape, qreal t);

    explicit LoopAnimation(const QString& path, QWidget* parent = nullptr);

    bool isLoaded() const { return m_scene.has_value(); }
    bool isPlaying() const { return m_frames.isActive(); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    std::optional<Scene> m_scene;
    QTimer m_frames;
    QElapsedTimer m_clock;
};
