/*
 * Walks a remote folder tree, one listing per folder, and counts or removes what it finds without
 * waiting between folders. A shared Walk holds the first error, the count and the final callback.
 * Each folder gets a Children counter whose continuation runs once every subfolder and removal it
 * started has answered. Completion therefore flows back up to the root, where Walk::finish runs
 * once. Every request goes through the given SftpEngine's callbacks.
 */
#include "ssh/sftp_tree.h"

#include <functional>
#include <memory>

namespace {

QString childPath(const QString& folder, const QByteArray& name)
{
    // A trailing slash is not doubled: "/" with "a" gives "/a", and "/home" with "a" gives
    // "/home/a".
    return (folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/')) + QString::fromUtf8(name);
}

// One walk: its first failure and its count, shared by every request it has in flight.
struct Walk
{
    SftpEngine& engine;
    SftpEngine::Done done;
    QString error;
    quint64 count = 0;

    // The reason first: messages may be shown cut short.
    void fail(const QString& what, const QString& path, const QString& reason)
    {
        if (error.isEmpty())
            error = reason + QStringLiteral(": ") + what + path;
    }
    void finish()
    {
        SftpResult result;
        result.error = error;
        result.count = count;
        done(result);
    }
};

using WalkPtr = std::shared_ptr<Walk>;
using Next = std::function<void()>;

// Waits for a folder's children: next runs once the last one has answered.
struct Children
{
    qsizetype left = 0;
    Next next;
    void oneDone()
    {
        // Each child calls this once, and next runs when left reaches zero.
        if (--left == 0)
            next();
    }
};

// Lists path and hands its entries, without "." and "..", to use; a folder that cannot be listed fails the walk.
void withEntries(const WalkPtr& walk, const QString& path, const Next& next,
                 std::function<void(const QList<sftp::DirEntry>&)> use)
{
    walk->engine.list(path, [walk, path, next, use = std::move(use)](const SftpResult& listing) {
        if (!listing.error.isEmpty()) {
            walk->fail(QStringLiteral("cannot read "), path, listing.error);
            // A folder that cannot be listed still calls next, so its parent's counter reaches
            // zero and the walk completes with the error.
            next();
            return;
        }
        QList<sftp::DirEntry> entries;
        for (const sftp::DirEntry& entry : listing.entries) {
            // Listings can include these two names, and following them would walk the same folder
            // again.
            if (entry.name != "." && entry.name != "..")
                entries << entry;
        }
        use(entries);
    });
}

void countFolder(const WalkPtr& walk, const QString& path, const Next& next)
{
    withEntries(walk, path, next, [walk, path, next](const QList<sftp::DirEntry>& entries) {
        auto children = std::make_shared<Children>();
        children->next = next;
        children->left = 1; // held until every subfolder has been started
        for (const sftp::DirEntry& entry : entries) {
            // Every entry counts, whether file, link or folder; a folder adds its own contents
            // once its listing answers.
            ++walk->count;
            // After a failure no more folders are listed, but the entries of folders already
            // listed are still counted.
            if (entry.attributes.isDirectory() && walk->error.isEmpty()) {
                ++children->left;
                countFolder(walk, childPath(path, entry.name), [children] { children->oneDone(); });
            }
        }
        // This releases the hold set at 1. With no subfolders, next runs here at once; otherwise
        // the last subfolder to answer runs it.
        children->oneDone();
    });
}

void removeFolder(const WalkPtr& walk, const QString& path, const Next& next)
{
    withEntries(walk, path, next, [walk, path, next](const QList<sftp::DirEntry>& entries) {
        auto children = std::make_shared<Children>();
        // The folder itself goes once it is empty, unless something in it could not be removed.
        children->next = [walk, path, next] {
            // A child that failed leaves the folder non-empty, so rmdir is not tried.
            if (!walk->error.isEmpty()) {
                next();
                return;
            }
            walk->engine.rmdir(path, [walk, path, next](const SftpResult& result) {
                if (!result.error.isEmpty())
                    walk->fail(QStringLiteral("cannot remove the folder "), path, result.error);
                next();
            });
        };
        children->left = 1;
        for (const sftp::DirEntry& entry : entries) {
            // New removals stop once anything has failed. Requests already sent still answer and
            // reach oneDone.
            if (!walk->error.isEmpty())
                break;
            const QString child = childPath(path, entry.name);
            ++children->left;
            // An entry counts only if no failure has been seen by the time it answers, so count
            // stops growing at the first failure.
            const Next childDone = [walk, children] {
                if (walk->error.isEmpty())
                    ++walk->count;
                children->oneDone();
            };
            // Folders recurse; anything else, links included, gets a plain remove.
            if (entry.attributes.isDirectory()) {
                removeFolder(walk, child, childDone);
                continue;
            }
            walk->engine.remove(child, [walk, child, childDone](const SftpResult& result) {
                if (!result.error.isEmpty())
                    walk->fail(QStringLiteral("cannot remove "), child, result.error);
                childDone();
            });
        }
        children->oneDone();
    });
}

} // namespace

void countSftpTree(SftpEngine& engine, const QString& path, SftpEngine::Done done)
{
    // The Walk lives as long as any callback holds it, including the root continuation.
    auto walk = std::make_shared<Walk>(Walk{engine, std::move(done), {}, 0});
    countFolder(walk, path, [walk] { walk->finish(); });
}

void removeSftpTree(SftpEngine& engine, const QString& path, SftpEngine::Done done)
{
    auto walk = std::make_shared<Walk>(Walk{engine, std::move(done), {}, 0});
    removeFolder(walk, path, [walk] { walk->finish(); });
}
