/*
 * Lists store snapshots inside a setting card, one row each with date, reason, counts and a
 * restore button. redraw() tears down and rebuilds every row from StoreSnapshots::list() whenever
 * the snapshots or the locale change. A restore first asks for confirmation, then passes the path
 * to StoreSnapshots and reports the result in a toast.
 */
#include "ui/setting/backups_card.h"

#include "i18n/i18n.h"
#include "store/store_snapshots.h"
#include "ui/setting/setting_card.h"
#include "ui/setting/setting_texts.h"
#include "ui/widgets/dialogs.h"
#include "ui/widgets/toast.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Maps a snapshot's reason to its caption. Any reason other than the three named ones is shown as
// a daily backup.
QString reasonText(const QString& reason)
{
    if (reason == StoreSnapshots::beforeSync)
        return i18n(QStringLiteral("云同步前"));
    if (reason == StoreSnapshots::beforeImport)
        return i18n(QStringLiteral("导入前"));
    if (reason == StoreSnapshots::beforeRestore)
        return i18n(QStringLiteral("恢复前"));
    return i18n(QStringLiteral("每日备份"));
}
} // namespace

BackupsCard::BackupsCard(StoreSnapshots& snapshots, QWidget* parent) : QWidget(parent), m_snapshots(snapshots)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* card = new SettingCard(QStringLiteral("Backups"), false, this);
    auto* rows = new QWidget(card);
    m_rows = new QVBoxLayout(rows);
    m_rows->setContentsMargins(0, 0, 0, 0);
    card->addWidget(rows);
    layout->addWidget(card);

    // Both signals redraw, so new snapshots and a new language show at once.
    connect(&m_snapshots, &StoreSnapshots::changed, this, &BackupsCard::redraw);
    connect(&I18n::instance(), &I18n::localeChanged, this, &BackupsCard::redraw);
    redraw();
}

void BackupsCard::redraw()
{
    // Each snapshot row is a nested layout, so its widgets are deleted part by part before the row
    // item. The empty-list note is a plain widget item.
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        if (QLayout* row = item->layout()) {
            while (QLayoutItem* part = row->takeAt(0)) {
                delete part->widget();
                delete part;
            }
        }
        delete item->widget();
        delete item;
    }
    // The old buttons were deleted above. Clearing the list keeps it in step with the rows about
    // to be built.
    m_restoreButtons.clear();
    const QList<StoreSnapshot> snapshots = m_snapshots.list();
    // The empty note and the loop exclude each other, so a non-empty list shows no note.
    if (snapshots.isEmpty())
        m_rows->addWidget(plainText(i18n(QStringLiteral("还没有备份")), 12, Qt::gray, this));
    for (const StoreSnapshot& snapshot : snapshots) {
        // The timestamp is shown in local time. The same text names the backup in the confirm
        // dialog.
        const QString title = snapshot.takenAt.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        // For example, reason beforeImport with 3 hosts, 2 keys, 10 commands and 1 group gives the
        // import caption, a dot, then 3, 2, 10 and 1 filled into %1 to %4 in that order.
        const QString details = reasonText(snapshot.reason) + QStringLiteral(" · ") +
                                i18n(QStringLiteral("%1 台主机 · %2 个密钥 · %3 条命令 · %4 个分组"))
                                    .arg(snapshot.hosts)
                                    .arg(snapshot.keys)
                                    .arg(snapshot.commands)
                                    .arg(snapshot.groups);
        auto* row = new QHBoxLayout;
        row->addWidget(plainText(title, 13, Qt::white, this));
        row->addWidget(plainText(details, 12, Qt::lightGray, this), 1);
        auto* restoreButton = new QPushButton(i18n(QStringLiteral("恢复")), this);
        restoreButton->setCursor(Qt::PointingHandCursor);
        // Path and title are captured by value, so the lambda does not depend on the snapshot list
        // that the next redraw replaces.
        connect(restoreButton, &QPushButton::clicked, this,
                [this, path = snapshot.path, title] { restore(path, title); });
        row->addWidget(restoreButton);
        m_rows->addLayout(row);
        m_restoreButtons.append(restoreButton);
    }
}

void BackupsCard::restore(const QString& path, const QString& title)
{
    askConfirm(
        window(), i18n(QStringLiteral("恢复备份")),
        i18n(QStringLiteral("用 %1 的备份替换当前的本地数据？当前数据会先备份。")).arg(title),
        [self = QPointer<BackupsCard>(this), path](bool confirmed) {
            // The callback holds a QPointer, so nothing happens if the card was destroyed while
            // the dialog was open or the user cancelled.
            if (!self || !confirmed)
                return;
            // An empty error string means success, and any other string is shown as the failure
            // reason.
            self->m_snapshots.restore(path, [](const QString& error) {
                if (error.isEmpty())
                    showToastSuccess(i18n(QStringLiteral("恢复成功")),
                                     i18n(QStringLiteral("本地数据已恢复为所选备份")));
                else
                    showToastFail(i18n(QStringLiteral("恢复失败")), error);
            });
        },
        DialogButtons{i18n(QStringLiteral("恢复")), i18n(QStringLiteral("取消")), true, false});
}
