#pragma once

#include <QObject>
#include <QPointer>
#include <QQueue>
#include <QTimer>
#include <chrono>

class QWidget;

enum class ToastKind { Success, Fail };

// Shows toasts near the bottom of one window, one at a time: each stays for the display time, then slides
// away (or goes at once when clicked), and the next queued one follows. Texts are shown as given.
class ToastHost final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ToastHost)

public:
    // Makes window the place where showToastSuccess/showToastFail appear. Installing twice keeps one host.
    static ToastHost* install(QWidget* window);
    // The host of the installed window, or else of the active window (created on demand); null without windows.
    static ToastHost* current();
    // Tests shorten the 2-second display time and the slide; the defaults come back with resetTimings().
    static void setTimings(std::chrono::milliseconds display, std::chrono::milliseconds slide);
    static void resetTimings();

    void show(ToastKind kind, const QString& title, const QString& message);
    void dismiss();

    bool isShowing() const { return !m_toast.isNull(); }
    QString currentTitle() const { return m_title; }
    QString currentMessage() const { return m_message; }
    qsizetype pendingCount() const { return m_pending.size(); }
    QWidget* currentToast() const;

Q_SIGNALS:
    void toastShown(const QString& title, const QString& message);
    void toastGone();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Pending
    {
        ToastKind kind;
        QString title;
        QString message;
    };

    explicit ToastHost(QWidget* window);
    static ToastHost* hostOf(QWidget* window);
    void showNext();
    void place();
    void slideAway();

    QWidget* m_window;
    QQueue<Pending> m_pending;
    QPointer<QWidget> m_toast;
    QTimer m_displayTimer;
    bool m_leaving = false;
    QString m_title;
    QString m_message;
};
