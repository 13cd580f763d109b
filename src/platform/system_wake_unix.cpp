/*
 * Subscribes to logind's PrepareForSleep on the system bus through a QObject child of owner, whose
 * slot calls woke only when the signal's argument is false, which means the machine has resumed.
 * As a child, the watch is deleted together with owner.
 */
#include "platform/system_wake.h"

#include <QDBusConnection>

namespace {

// The bus delivers a signal only to a named slot of a QObject.
class LogindSleepWatch final : public QObject
{
    Q_OBJECT

public:
    LogindSleepWatch(QObject* owner, std::function<void()> woke) : QObject(owner), m_woke(std::move(woke)) {}

public Q_SLOTS:
    void onPrepareForSleep(bool sleeping)
    {
        if (!sleeping)
            m_woke();
    }

private:
    std::function<void()> m_woke;
};

} // namespace

void watchSystemWake(QObject* owner, std::function<void()> woke)
{
    QDBusConnection bus = QDBusConnection::systemBus();
    // Without a system bus, no watch is made and woke is never called.
    if (!bus.isConnected())
        return;
    auto* watch = new LogindSleepWatch(owner, std::move(woke));
    bus.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), watch,
                SLOT(onPrepareForSleep(bool)));
}

#include "system_wake_unix.moc"
