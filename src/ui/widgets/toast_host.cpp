/*
 * Shows toasts one at a time over a window. show() queues each request, and showNext() creates a
 * ToastBox, places it at the window's bottom and starts the display timer. The timer or a click
 * calls slideAway, which animates the box below the window. When that animation ends, the box is
 * deleted and the next queued toast is shown. An installed host held by QPointer takes precedence
 * in current(); otherwise the active window's host is used. Timings are shared by the whole
 * process.
 */
#include "ui/widgets/toast_host.h"

#include "ui/widgets/material_icon.h"
#include "ui/widgets/truncate_string.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPropertyAnimation>
#include <QVBoxLayout>
#include <functional>

namespace {
constexpr std::chrono::milliseconds defaultDisplay{2000};
constexpr std::chrono::milliseconds defaultSlide{300};
constexpr int sideMargin = 20;
constexpr int bottomMargin = 30;
constexpr int padding = 16;
constexpr int iconSize = 24;
// The message wraps onto more lines: only a runaway text (a server's whole error page) is cut. Fifty characters cut
// the end off ordinary messages that hold a name, such as the one for an added key.
constexpr int maxMessageCharacters = 200;

QString shortened(const QString& message)
{
    const QString kept = truncateString(message, maxMessageCharacters);
    // Only a message that truncateString shortened gets an ellipsis; one within the limit is
    // returned unchanged.
    return kept.size() < message.size() ? kept + QChar(0x2026) : kept;
}

struct Timings
{
    std::chrono::milliseconds display = defaultDisplay;
    std::chrono::milliseconds slide = defaultSlide;
};

Timings& timings()
{
    static Timings value;
    return value;
}

QPointer<ToastHost>& installedHost()
{
    // The QPointer becomes null when the installed host dies with its window, and current() then
    // falls back to the active window.
    static QPointer<ToastHost> host;
    return host;
}

// The floating box itself: translucent black with rounded corners; a click anywhere on it dismisses it.
class ToastBox final : public QWidget
{
public:
    ToastBox(ToastKind kind, const QString& title, const QString& message, QWidget* parent,
             std::function<void()> onClick)
        : QWidget(parent), m_onClick(std::move(onClick))
    {
        setObjectName(QStringLiteral("toast"));
        setCursor(Qt::PointingHandCursor);

        const bool success = kind == ToastKind::Success;
        auto* icon = materialIconLabel(success ? QStringLiteral("check_circle") : QStringLiteral("info_outline"),
                                       iconSize, QColor::fromRgba(success ? 0xFF4CAF50 : 0xFFF44336));

        auto* titleLabel = textLabel(title, QStringLiteral("toastTitle"));
        QFont bold = titleLabel->font();
        bold.setBold(true);
        titleLabel->setFont(bold);
        auto* messageLabel = textLabel(message, QStringLiteral("toastMessage"));

        auto* texts = new QVBoxLayout;
        texts->setSpacing(4);
        texts->addWidget(titleLabel);
        texts->addWidget(messageLabel);

        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(padding, padding, padding, padding);
        row->setSpacing(12);
        row->addWidget(icon, 0, Qt::AlignVCenter);
        row->addLayout(texts, 1);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 77));
        painter.drawRoundedRect(rect(), 15, 15);
    }

    // Any press runs the host's callback, which dismisses the toast.
    void mousePressEvent(QMouseEvent*) override { m_onClick(); }

private:
    QLabel* textLabel(const QString& text, const QString& name)
    {
        // Plain text: a server's message must not be read as markup.
        auto* label = new QLabel(text, this);
        label->setObjectName(name);
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, Qt::white);
        label->setPalette(palette);
        return label;
    }

    std::function<void()> m_onClick;
};
} // namespace

ToastHost::ToastHost(QWidget* window) : QObject(window), m_window(window)
{
    setObjectName(QStringLiteral("toastHost"));
    m_displayTimer.setSingleShot(true);
    connect(&m_displayTimer, &QTimer::timeout, this, &ToastHost::slideAway);
    // Watching the window's resizes keeps the toast's width and position in step with it.
    window->installEventFilter(this);
}

ToastHost* ToastHost::hostOf(QWidget* window)
{
    // A host already attached to the window as a direct child is reused, so repeated calls return
    // the same host. A new host is parented to the window and dies with it.
    if (auto* existing = window->findChild<ToastHost*>(QStringLiteral("toastHost"), Qt::FindDirectChildrenOnly))
        return existing;
    return new ToastHost(window);
}

ToastHost* ToastHost::install(QWidget* window)
{
    installedHost() = hostOf(window);
    return installedHost();
}

ToastHost* ToastHost::current()
{
    if (installedHost())
        return installedHost();
    QWidget* active = QApplication::activeWindow();
    // With no installed host and no active window the result is null, and showToast logs the
    // message instead.
    return active ? hostOf(active) : nullptr;
}

void ToastHost::setTimings(std::chrono::milliseconds display, std::chrono::milliseconds slide)
{
    timings() = {display, slide};
}

void ToastHost::resetTimings()
{
    timings() = {};
}

void ToastHost::show(ToastKind kind, const QString& title, const QString& message)
{
    // The message is shortened once, when it is queued; the title is kept whole.
    m_pending.enqueue({kind, title, shortened(message)});
    if (!isShowing())
        showNext();
}

void ToastHost::dismiss()
{
    // Stopping the timer keeps a later timeout from firing; slideAway would ignore it anyway once
    // m_leaving is set.
    m_displayTimer.stop();
    slideAway();
}

void ToastHost::showNext()
{
    if (m_pending.isEmpty())
        return;
    const Pending next = m_pending.dequeue();
    m_title = next.title;
    m_message = next.message;
    m_leaving = false;
    m_toast = new ToastBox(next.kind, next.title, next.message, m_window, [this] { dismiss(); });
    place();
    m_toast->raise();
    m_toast->show();
    m_displayTimer.start(timings().display);
    Q_EMIT toastShown(m_title, m_message);
}

void ToastHost::place()
{
    // A leaving toast is not placed again, so a resize during the slide does not pull it back up.
    if (!m_toast || m_leaving)
        return;
    const int width = qMax(0, m_window->width() - 2 * sideMargin);
    // The word-wrapped labels make height depend on width: in an 800-wide window the box is 760
    // wide, and its height is asked for at that width.
    const int height = m_toast->hasHeightForWidth() ? m_toast->heightForWidth(width) : m_toast->sizeHint().height();
    // In a 600-high window a toast 80 high gets its top at 600 − 30 − 80 = 490. A tall toast's top
    // never goes above 20.
    const int top = qMax(sideMargin, m_window->height() - bottomMargin - height);
    m_toast->setGeometry(sideMargin, top, width, height);
}

void ToastHost::slideAway()
{
    if (!m_toast || m_leaving)
        return;
    m_leaving = true;
    auto* slide = new QPropertyAnimation(m_toast, "pos", m_toast);
    slide->setDuration(int(timings().slide.count()));
    // Only y changes: the box slides straight down until its top reaches the window's bottom edge.
    slide->setEndValue(QPoint(m_toast->x(), m_window->height()));
    connect(slide, &QPropertyAnimation::finished, this, [this] {
        // The click that dismissed the toast may still be on the stack: delete it later.
        m_toast->deleteLater();
        m_toast.clear();
        m_title.clear();
        m_message.clear();
        Q_EMIT toastGone();
        // The next toast is started only after the old one is cleared, so at most one box is on
        // screen.
        showNext();
    });
    slide->start();
}

bool ToastHost::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window && event->type() == QEvent::Resize)
        place();
    return QObject::eventFilter(watched, event);
}

QWidget* ToastHost::currentToast() const
{
    return m_toast;
}
