/*
 * Runs one text search at a time on the global thread pool and reports its result through the
 * finished signal on this object's thread. find() first cancels any earlier search. It then pairs
 * a fresh shared cancel flag with a QPromise whose future a new QFutureWatcher watches, and the
 * pool task fills that promise. cancel() raises the flag and detaches the current watcher, so a
 * stale task may still run to its end but can no longer reach this object.
 */
#include "terminal/terminal_finder.h"

#include <QPromise>
#include <QThreadPool>

using ResultPtr = std::shared_ptr<const TerminalSearchResult>;

TerminalFinder::TerminalFinder(QObject* parent) : QObject(parent) {}

TerminalFinder::~TerminalFinder()
{
    cancel();
}

void TerminalFinder::find(TerminalTextSnapshot snapshot, TerminalSearchQuery query)
{
    cancel();
    auto cancelled = std::make_shared<std::atomic_bool>(false);
    auto promise = std::make_shared<QPromise<ResultPtr>>();
    m_cancelled = cancelled;
    m_watcher = new QFutureWatcher<ResultPtr>(this);
    QFutureWatcher<ResultPtr>* watcher = m_watcher;
    connect(watcher, &QFutureWatcher<ResultPtr>::finished, this, [this, watcher] {
        // Ignores a watcher that a later find() or cancel() has already replaced.
        if (watcher != m_watcher)
            return;
        m_watcher = nullptr;
        watcher->deleteLater();
        if (watcher->future().resultCount() > 0)
            Q_EMIT finished(watcher->future().result());
    });
    watcher->setFuture(promise->future());
    promise->start();
    // std::function needs a copyable callable: the snapshot travels in a shared pointer.
    auto work = std::make_shared<TerminalTextSnapshot>(std::move(snapshot));
    QThreadPool::globalInstance()->start([promise, cancelled, work, query = std::move(query)] {
        auto result = std::make_shared<const TerminalSearchResult>(searchTerminalText(*work, query, cancelled.get()));
        // A cancelled search adds no result, so the watcher's resultCount stays 0 and nothing is
        // emitted.
        if (!cancelled->load())
            promise->addResult(std::move(result));
        promise->finish();
    });
}

void TerminalFinder::cancel()
{
    if (m_cancelled)
        m_cancelled->store(true);
    m_cancelled.reset();
    if (m_watcher) {
        m_watcher->disconnect(this);
        m_watcher->deleteLater();
        m_watcher = nullptr;
    }
}
