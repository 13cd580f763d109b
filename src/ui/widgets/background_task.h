#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThreadPool>
#include <functional>

// Runs work on the shared thread pool, so a blocking step (a key derivation, a file rewrite) never holds the UI
// thread, and hands its result to done back on the UI thread, unless context is gone by then.
template <typename Result>
void runInBackground(QObject* context, std::function<Result()> work, std::function<void(const Result&)> done)
{
    QThreadPool::globalInstance()->start(
        [guard = QPointer<QObject>(context), work = std::move(work), done = std::move(done)] {
            const Result result = work();
            // Checked on the UI thread, where the context is deleted.
            QMetaObject::invokeMethod(QCoreApplication::instance(), [guard, done, result] {
                if (guard)
                    done(result);
            });
        });
}
