/*
 * Shows a picture in a fixed box through a three-page stacked layout: the spinner page first, then
 * the picture or the error icon. A source without an http or https scheme is read as a local file
 * on the next event-loop turn; otherwise it is fetched through a disk-cached network manager. Both
 * paths end in show(), which decodes and scales, or fail(), which logs. Either one switches the
 * page and emits stateChanged exactly once.
 */
#include "ui/widgets/network_image.h"

#include "ui/widgets/material_icon.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QPixmap>
#include <QProgressBar>
#include <QStackedLayout>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

NetworkImage::NetworkImage(const QString& source, QSize size, QWidget* parent)
    : QWidget(parent), m_source(source), m_size(size)
{
    setFixedSize(size);
    m_stack = new QStackedLayout(this);
    m_spinner = new QProgressBar(this);
    m_spinner->setRange(0, 0); // busy: no known end
    m_spinner->setTextVisible(false);
    m_spinner->setMaximumHeight(6);
    m_picture = new QLabel(this);
    m_picture->setAlignment(Qt::AlignCenter);
    m_error = materialIconLabel(QStringLiteral("error_outline"), 36, Qt::lightGray, this);
    m_error->setAlignment(Qt::AlignCenter);
    auto* spinnerBox = new QWidget(this);
    auto* spinnerLayout = new QVBoxLayout(spinnerBox);
    spinnerLayout->addStretch(1);
    spinnerLayout->addWidget(m_spinner);
    spinnerLayout->addStretch(1);
    m_stack->addWidget(spinnerBox);
    m_stack->addWidget(m_picture);
    m_stack->addWidget(m_error);

    const QUrl url(source);
    if (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")) {
        // A picture shipped with the program: small, but read after the page is up all the same.
        QTimer::singleShot(0, this, [this] {
            QFile file(m_source);
            if (!file.open(QIODevice::ReadOnly) || file.size() > maxBytes)
                return fail(QStringLiteral("cannot read ") + m_source);
            show(file.readAll());
        });
        return;
    }
    auto* cache = new QNetworkDiskCache(&m_network);
    cache->setCacheDirectory(QStandardPaths::writableLocation(QStandardPaths::CacheLocation) +
                             QStringLiteral("/pictures"));
    m_network.setCache(cache);
    QNetworkRequest request(url);
    // PreferCache uses a cached copy even when it is stale, so a repeat visit needs no round trip;
    // only a cache miss goes to the network.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferCache);
    QNetworkReply* reply = m_network.get(request);
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        // This runs on every progress report, so the download stops as soon as it passes 8 MiB.
        // The abort ends the reply with an error, which then goes to fail().
        if (received > maxBytes)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        if (reply->error() != QNetworkReply::NoError)
            return fail(reply->errorString());
        show(reply->readAll());
    });
}

void NetworkImage::show(const QByteArray& bytes)
{
    const QImage image = QImage::fromData(bytes);
    if (image.isNull())
        return fail(m_source + QStringLiteral(" is not a picture"));
    // The aspect ratio is kept: a 400×200 image in a 100×100 box becomes 100×50 and is centred by
    // the label.
    m_picture->setPixmap(QPixmap::fromImage(image.scaled(m_size, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    m_stack->setCurrentWidget(m_picture);
    setState(State::Shown);
}

void NetworkImage::fail(const QString& reason)
{
    qInfo().noquote() << QStringLiteral("Picture not shown: ") + reason;
    m_stack->setCurrentWidget(m_error);
    setState(State::Failed);
}

void NetworkImage::setState(State state)
{
    m_state = state;
    Q_EMIT stateChanged(state);
}
