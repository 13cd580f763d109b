#pragma once

// The whole window over a fresh profile, shown and active, with helpers that drive it as a user does: real mouse
// and key events delivered to the top-level window, which finds the widget under the pointer or with the focus
// itself. Header only: it needs the widgets, which the support library does not link.

#include "app/initial_binding.h"
#include "app/ostrel.h"
#include "platform/secret_protector.h"
#include "store/key_value_store.h"
#include "temp_data_dir.h"
#include "test_sessions.h"
#include "ui/iterm/iterm_logic.h"
#include "ui/widgets/dialog_test_hooks.h"

#include <QTest>
#include <QWindow>
#include <memory>
#include <optional>

struct WindowFixture
{
    WindowFixture()
        : store(data.path() + QStringLiteral("/ostrel.db")), secrets(SecretProtector::create(data.path())),
          binding(store, *secrets)
    {
        DialogTestHooks::enable();
        binding.dependencies();
        root = std::make_unique<Ostrel>(binding);
        root->show();
        root->activateWindow();
        [[maybe_unused]] const bool active = QTest::qWaitForWindowActive(root.get());
    }
    ~WindowFixture() { DialogTestHooks::disable(); }
    WindowFixture(const WindowFixture&) = delete;
    WindowFixture& operator=(const WindowFixture&) = delete;

    ItermLogic& tabs() { return binding.find<ItermLogic>(); }

    // Opens a session as the host pages do; by default to a port that refuses.
    QString open(const QString& name, quint16 port = 0, const QString& user = QStringLiteral("root"),
                 const QString& password = QString())
    {
        return openTestSession(tabs(), name, port, user, password);
    }

    QWindow* handle() { return root->windowHandle(); }
    // Where a point of target lies in the window.
    QPoint at(const QWidget* target, std::optional<QPoint> local = std::nullopt)
    {
        return target->mapTo(root.get(), local.value_or(target->rect().center()));
    }
    // The pointer moves onto the point first, as a real pointer does (hovering happens on the way).
    void click(const QWidget* target, Qt::MouseButton button = Qt::LeftButton,
               std::optional<QPoint> local = std::nullopt)
    {
        const QPoint point = at(target, local);
        QTest::mouseMove(handle(), point);
        QTest::mouseClick(handle(), button, Qt::NoModifier, point);
    }
    void doubleClick(const QWidget* target)
    {
        const QPoint point = at(target);
        QTest::mouseMove(handle(), point);
        QTest::mouseDClick(handle(), Qt::LeftButton, Qt::NoModifier, point);
    }
    // To the widget with the keyboard focus, through the window's shortcuts.
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(handle(), key, modifiers);
    }

    TempDataDir data;
    KeyValueStore store;
    std::unique_ptr<SecretProtector> secrets;
    InitialBinding binding;
    std::unique_ptr<Ostrel> root;
};
