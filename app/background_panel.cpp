/*
 * Shows the configured background picture behind the window's contents, or fills the panel with
 * the panel colour when no picture is set. A config change resets the panel, reads the new file on
 * a pool thread and hands the image back to the UI thread. Painting then scales it once per panel
 * size into a cached pixmap, which is centred and cropped.
 */
#include "app/background_panel.h"

#include "app/background_rule.h"
#include "store/host_storage.h"
#include "ui/base/panel_colors.h"

#include <QFuture>
#include <QImageReader>
#include <QPainter>
#include <QPromise>
#include <QThreadPool>

namespace {

// Pictures beyond a large screen are shrunk once when read, so painting never scales a huge image.
const QSize largestUsefulSize(3840, 2160);

// Returns a null image after logging why the file could not be read; otherwise returns the picture
// upright, shrunk when both sides exceed the limit.
QImage readPicture(const QString& path)
{
    QImageReader reader(path);
    // Applies the orientation stored in the file, so a rotated photo shows upright.
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull()) {
        qInfo().noquote() << "Background picture not shown:" << path << reader.errorString();
        return {};
    }
    // Only shrinks when both sides are larger than the limit, and expanding keeps the smaller side
    // at the limit: 7680×4320 becomes 3840×2160 and 8000×3000 becomes 5760×2160, while 5000×1000
    // is kept as read.
    if (image.width() > largestUsefulSize.width() && image.height() > largestUsefulSize.height())
        image = image.scaled(largestUsefulSize, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    return image;
}

} // namespace

BackgroundPanel::BackgroundPanel(HostStorage& storage, QWidget* parent) : QWidget(parent), m_storage(storage)
{
    connect(&storage, &HostStorage::configsChanged, this, &BackgroundPanel::followConfigs);
    // The empty-path case paints the shared colour, so a change to that colour needs a repaint.
    connect(&panelColor(), &PanelColor::changed, this, qOverload<>(&QWidget::update));
    followConfigs();
}

void BackgroundPanel::followConfigs()
{
    const QString path = backgroundPicturePath(m_storage.configs());
    // An unchanged path keeps the picture already read, so other config edits do no work.
    if (path == m_path)
        return;
    m_path = path;
    // Until the new file arrives, a set path paints nothing.
    m_picture = {};
    m_cover = {};
    update();
    // With no picture there is nothing to read, so listeners are told at once.
    if (path.isEmpty()) {
        Q_EMIT pictureLoaded();
        return;
    }

    // The pool task holds the promise through the shared pointer, because this function returns
    // before the read ends.
    auto promise = std::make_shared<QPromise<QImage>>();
    QFuture<QImage> future = promise->future();
    QThreadPool::globalInstance()->start([promise, path] {
        promise->start();
        promise->addResult(readPicture(path));
        promise->finish();
    });
    // Runs on the UI thread, and not at all once the panel is gone.
    future.then(this, [this, path](const QImage& image) {
        // A result for a path replaced during the read is dropped: after bg goes from A to B, A's
        // result finds m_path equal to B and returns, so only B's read emits pictureLoaded.
        if (path != m_path)
            return;
        m_picture = image;
        m_cover = {};
        update();
        Q_EMIT pictureLoaded();
    });
}

void BackgroundPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (m_path.isEmpty()) {
        painter.fillRect(rect(), panelColor().value());
        return;
    }
    // A set path with no picture yet, or an unreadable one, paints nothing.
    if (m_picture.isNull())
        return;
    // Rescales only on a new picture or a new size: a 3840×2160 picture on a 1200×750 panel
    // becomes 1333×750 and is drawn at x = -66.
    if (m_cover.isNull() || m_coverSize != size()) {
        m_coverSize = size();
        m_cover =
            QPixmap::fromImage(m_picture.scaled(size(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation));
    }
    // Centred: the overflow on one axis is cropped equally on both sides.
    painter.drawPixmap((width() - m_cover.width()) / 2, (height() - m_cover.height()) / 2, m_cover);
}
