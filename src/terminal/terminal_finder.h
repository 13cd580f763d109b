#pragma once

#include "terminal/terminal_search.h"

#include <QFutureWatcher>
#include <QObject>

#include <atomic>
#include <memory>

// Runs searches of a terminal's text on the thread pool, one at a time: a newer search cancels the older one, whose
// result is never delivered. The snapshot is taken on the caller's thread, which then goes on at once.
class TerminalFinder final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TerminalFinder)

public:
    explicit TerminalFinder(QObject* parent = nullptr);
    ~TerminalFinder() override;

    void find(TerminalTextSnapshot snapshot, TerminalSearchQuery query);
    void cancel();
    bool busy() const { return m_watcher != nullptr; }

Q_SIGNALS:
    void finished(std::shared_ptr<const TerminalSearchResult> result);

private:
    QFutureWatcher<std::shared_ptr<const TerminalSearchResult>>* m_watcher = nullptr;
    std::shared_ptr<std::atomic_bool> m_cancelled;
};
