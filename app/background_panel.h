#pragma once

#include <QImage>
#include <QPixmap>
#include <QWidget>

class HostStorage;

// The window's one panel. While the config map names a background picture ("bg") it shows that picture
// scaled to cover the whole panel (cropped as needed); otherwise it is filled with the panel colour.
// A picture that is missing or unreadable shows nothing. The file is read off the UI thread.
class BackgroundPanel final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BackgroundPanel)

public:
    explicit BackgroundPanel(HostStorage& storage, QWidget* parent = nullptr);

    QString picturePath() const { return m_path; }
    bool hasPicture() const { return !m_picture.isNull(); }

Q_SIGNALS:
    // The picture of the current path was read (or could not be).
    void pictureLoaded();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void followConfigs();

    HostStorage& m_storage;
    QString m_path;
    QImage m_picture;
    // m_picture scaled to cover the panel's current size.
    QPixmap m_cover;
    QSize m_coverSize;
};
