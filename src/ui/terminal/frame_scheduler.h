#pragma once

#include <QObject>
#include <QTimer>

// Turns a stream of change notices into frames. A frame follows 10 ms after the last change, or 40 ms after the
// first change not yet shown, whichever comes first: a lone keystroke echoes at once, a flood still shows
// 25 frames a second, and any amount of input between two frames costs one frame.
class FrameScheduler final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FrameScheduler)

public:
    static constexpr int QuietMs = 10;
    static constexpr int CapMs = 40;

    explicit FrameScheduler(QObject* parent = nullptr);

    void noteChange();

Q_SIGNALS:
    void frameDue();

private:
    void fire();

    QTimer m_quiet;
    QTimer m_cap;
};
