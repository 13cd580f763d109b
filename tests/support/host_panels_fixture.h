#pragma once

// A host store over a fresh profile, a shown window with its toast host, dialogs answered by the test and a
// pinned clock: what the group and key panel tests drive. Header only: the support library links the core alone.

#include "local_profile.h"
#include "model/clock.h"
#include "ui/widgets/dialog_test_hooks.h"
#include "ui/widgets/full_screen_overlay_widget.h"
#include "ui/widgets/overlay_service.h"
#include "ui/widgets/toast_host.h"

#include <QPair>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>
#include <chrono>
#include <memory>

struct HostPanelsFixture
{
    using Toast = QPair<QString, QString>; // title, message

    HostPanelsFixture() : storage(profile.openStorage())
    {
        using namespace std::chrono_literals;
        Clock::setFixedNow(now());
        DialogTestHooks::enable();
        window.resize(1200, 750);
        window.show();
        ToastHost::setTimings(1ms, 1ms);
        toastHost = ToastHost::install(&window);
        QObject::connect(toastHost, &ToastHost::toastShown, &window,
                         [this](const QString& title, const QString& message) {
                             toasts.append({title, message});
                         });
    }
    ~HostPanelsFixture()
    {
        for (OverlayService::Entry entry : OverlayService::overlayEntries())
            OverlayService::removeOverlay(entry);
        ToastHost::resetTimings();
        DialogTestHooks::disable();
        Clock::setFixedNow(std::nullopt);
    }
    HostPanelsFixture(const HostPanelsFixture&) = delete;
    HostPanelsFixture& operator=(const HostPanelsFixture&) = delete;

    static QDateTime now() { return QDateTime(QDate(2024, 5, 1), QTime(12, 0), Qt::UTC); }

    // The widget of type Panel in the topmost overlay.
    template <typename Panel> Panel* topPanel() const
    {
        const QList<OverlayService::Entry> entries = OverlayService::overlayEntries();
        return entries.isEmpty() ? nullptr : entries.last()->findChild<Panel*>();
    }

    template <typename Widget> static Widget* child(const QWidget* parent, const char* name)
    {
        auto* found = parent->findChild<Widget*>(QString::fromLatin1(name));
        if (!found)
            qWarning("No child named %s", name);
        return found;
    }

    // Types text key by key; unlike QTest::keyClicks, any character.
    static void typeText(QWidget* field, const QString& text)
    {
        for (const QChar ch : text)
            QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }

    // Lets the answer to the dialog just asked arrive, then gives that dialog, which must be the only one.
    static AskedDialog onlyDialogAsked()
    {
        QCoreApplication::processEvents();
        const QList<AskedDialog> asked = DialogTestHooks::asked();
        if (asked.size() != 1)
            QTest::qFail(qPrintable(QStringLiteral("%1 dialogs were asked, not one").arg(asked.size())), __FILE__,
                         __LINE__);
        return asked.value(0, AskedDialog{DialogKind::Alert, {}, {}, {}, {}});
    }

    // Waits until the toasts shown so far number count, then gives the last.
    Toast lastToast(qsizetype count)
    {
        if (!QTest::qWaitFor([&] { return toasts.size() >= count; }))
            return {};
        return toasts.at(count - 1);
    }

    LocalProfile profile;
    HostStorage& storage;
    QWidget window;
    ToastHost* toastHost = nullptr;
    QList<Toast> toasts;
};
