/*
 * Loads a small JSON scene of circles and rounded rectangles, each with keyframed opacity, and
 * draws it in a loop. The constructor loads the scene once and logs any failure. Showing starts an
 * elapsed clock and a 33 ms repaint timer, and hiding stops the timer. Each paint maps the elapsed
 * time to a phase from 0 up to 1 within the scene's duration, then draws every shape at the
 * opacity interpolated for that phase. A scene that failed to load paints nothing and gives a zero
 * size hint.
 */
#include "ui/widgets/loop_animation.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>

namespace {

// Our animation files are a few kilobytes; anything far larger is not one of them.
constexpr qint64 maxFileSize = 256 * 1024;
constexpr int frameIntervalMs = 33;

QColor colourOf(const QJsonValue& value)
{
    // A missing or unparsable colour yields an invalid QColor, which paint treats as no fill or no
    // stroke.
    const QColor colour = QColor::fromString(value.toString());
    return colour.isValid() ? colour : QColor();
}

std::optional<LoopAnimation::Shape> shapeOf(const QJsonObject& object)
{
    LoopAnimation::Shape shape;
    const QString type = object.value(QLatin1String("type")).toString();
    // A circle is stored as its bounding box: cx 10, cy 10, r 5 gives the rect (5, 5, 10, 10).
    if (type == QLatin1String("circle")) {
        const qreal r = object.value(QLatin1String("r")).toDouble();
        const QPointF centre(object.value(QLatin1String("cx")).toDouble(),
                             object.value(QLatin1String("cy")).toDouble());
        shape.circle = true;
        shape.bounds = QRectF(centre - QPointF(r, r), QSizeF(2 * r, 2 * r));
    } else if (type == QLatin1String("rect")) {
        shape.bounds = QRectF(object.value(QLatin1String("x")).toDouble(), object.value(QLatin1String("y")).toDouble(),
                              object.value(QLatin1String("w")).toDouble(), object.value(QLatin1String("h")).toDouble());
        shape.radius = object.value(QLatin1String("radius")).toDouble();
    } else {
        // An unknown type drops only this shape, not the whole scene.
        return std::nullopt;
    }
    shape.fill = colourOf(object.value(QLatin1String("fill")));
    shape.stroke = colourOf(object.value(QLatin1String("stroke")));
    // lineWidth defaults to 1 when it is absent or not a number.
    shape.lineWidth = object.value(QLatin1String("lineWidth")).toDouble(1);
    for (const QJsonValue& frame : object.value(QLatin1String("opacity")).toArray()) {
        const QJsonArray pair = frame.toArray();
        // Each opacity key is a [time, opacity] pair of numbers; any malformed key is skipped.
        if (pair.size() == 2 && pair[0].isDouble() && pair[1].isDouble())
            shape.opacity.append({pair[0].toDouble(), pair[1].toDouble()});
    }
    // Keys are sorted by time so that opacityAt can walk them in order.
    std::sort(shape.opacity.begin(), shape.opacity.end(),
              [](const QPointF& a, const QPointF& b) { return a.x() < b.x(); });
    return shape;
}

} // namespace

std::optional<LoopAnimation::Scene> LoopAnimation::load(const QString& path, QString* error)
{
    const auto failed = [error](const QString& why) {
        if (error)
            *error = why;
        return std::nullopt;
    };
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return failed(file.errorString());
    // The size is checked before anything is read, so an oversized file is never loaded into
    // memory.
    if (file.size() > maxFileSize)
        return failed(QStringLiteral("file too large"));
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    // Both a parse error and a root that is not an object end here.
    if (!document.isObject())
        return failed(parseError.errorString());

    const QJsonObject root = document.object();
    Scene scene;
    scene.size = QSizeF(root.value(QLatin1String("width")).toDouble(), root.value(QLatin1String("height")).toDouble());
    // The duration defaults to 1000 ms. Missing width or height read as 0 and fail the check
    // below.
    scene.duration = root.value(QLatin1String("duration")).toInt(1000);
    if (scene.size.isEmpty() || scene.duration <= 0)
        return failed(QStringLiteral("no canvas size or duration"));
    for (const QJsonValue& value : root.value(QLatin1String("shapes")).toArray()) {
        if (const std::optional<Shape> shape = shapeOf(value.toObject()))
            scene.shapes.append(*shape);
    }
    return scene;
}

qreal LoopAnimation::opacityAt(const Shape& shape, qreal t)
{
    // Opacity holds at the first key before it and at the last key after it, and is linear in
    // between. With keys (0, 0) and (0.5, 1), t = 0.25 gives 0.5.
    const QList<QPointF>& frames = shape.opacity;
    if (frames.isEmpty())
        return 1;
    if (t <= frames.first().x())
        return frames.first().y();
    for (qsizetype i = 1; i < frames.size(); ++i) {
        const QPointF& a = frames[i - 1];
        const QPointF& b = frames[i];
        if (t <= b.x())
            return b.x() > a.x() ? a.y() + (b.y() - a.y()) * (t - a.x()) / (b.x() - a.x()) : b.y();
    }
    return frames.last().y();
}

LoopAnimation::LoopAnimation(const QString& path, QWidget* parent) : QWidget(parent)
{
    QString error;
    m_scene = load(path, &error);
    if (!m_scene)
        qWarning().noquote() << "Animation not loaded:" << path << error;
    m_frames.setInterval(frameIntervalMs);
    connect(&m_frames, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    // Clicks pass through to the widgets beneath the animation.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QSize LoopAnimation::sizeHint() const
{
    return m_scene ? m_scene->size.toSize() : QSize(0, 0);
}

void LoopAnimation::showEvent(QShowEvent*)
{
    if (!m_scene)
        return;
    // The clock restarts on each show, so the loop begins again at phase 0.
    m_clock.start();
    m_frames.start();
}

void LoopAnimation::hideEvent(QHideEvent*)
{
    m_frames.stop();
}

void LoopAnimation::paintEvent(QPaintEvent*)
{
    if (!m_scene)
        return;
    // With a duration of 1000 and 2250 ms elapsed, the phase is 250 / 1000 = 0.25. Before the
    // first show the clock is invalid and the phase is 0.
    const qreal t = m_clock.isValid() ? qreal(m_clock.elapsed() % m_scene->duration) / m_scene->duration : 0;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Centred and scaled down (never up) to fit.
    const qreal scale = qMin(1.0, qMin(width() / m_scene->size.width(), height() / m_scene->size.height()));
    // A 200 × 100 widget showing a 100 × 100 scene keeps scale 1 and is offset by (50, 0).
    painter.translate((width() - m_scene->size.width() * scale) / 2, (height() - m_scene->size.height() * scale) / 2);
    painter.scale(scale, scale);
    for (const Shape& shape : std::as_const(m_scene->shapes)) {
        // Clamping keeps keyframe values outside 0 to 1 from reaching the painter.
        painter.setOpacity(qBound(0.0, opacityAt(shape, t), 1.0));
        painter.setBrush(shape.fill.isValid() ? QBrush(shape.fill) : Qt::NoBrush);
        painter.setPen(shape.stroke.isValid() ? QPen(shape.stroke, shape.lineWidth) : Qt::NoPen);
        if (shape.circle)
            painter.drawEllipse(shape.bounds);
        else
            painter.drawRoundedRect(shape.bounds, shape.radius, shape.radius);
    }
}
