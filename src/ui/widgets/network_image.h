#pragma once

#include <QNetworkAccessManager>
#include <QString>
#include <QWidget>

class QLabel;
class QProgressBar;
class QStackedLayout;

// A picture from an http(s) address (kept in a disk cache, so it shows at once next time) or from a local file,
// scaled into a fixed box: a spinner while it loads, an error icon when it cannot be had.
class NetworkImage final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NetworkImage)

public:
    enum class State { Loading, Shown, Failed };
    // Larger answers are not pictures we want to show.
    static constexpr qint64 maxBytes = 8 * 1024 * 1024;

    NetworkImage(const QString& source, QSize size, QWidget* parent = nullptr);

    State state() const { return m_state; }

Q_SIGNALS:
    void stateChanged(NetworkImage::State state);

private:
    void show(const QByteArray& bytes);
    void fail(const QString& reason);
    void setState(State state);

    QString m_source;
    QSize m_size;
    State m_state = State::Loading;
    QStackedLayout* m_stack;
    QProgressBar* m_spinner;
    QLabel* m_picture;
    QLabel* m_error;
    QNetworkAccessManager m_network;
};
