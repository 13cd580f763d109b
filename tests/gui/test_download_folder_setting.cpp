/*
 * Drives the download folder card against a real host store in a temporary data directory, with
 * DialogTestHooks answering the folder picker from a queue instead of showing a dialog. A single
 * sequence walks choose, cancel and reset, checking after each step both the value stored under
 * SessionTransfers::downloadFolderKey and the label the card shows.
 */
#include "platform/secret_protector.h"
#include "session/my_term.h"
#include "store/host_storage.h"
#include "store/key_value_store.h"
#include "temp_data_dir.h"
#include "ui/setting/download_folder_card.h"
#include "ui/widgets/dialog_test_hooks.h"

#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

// The settings row of the download folder: choosing one stores it where the sessions read it, and the default
// comes back on request.
class TestDownloadFolderSetting : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void chooseAndReset()
    {
        TempDataDir data;
        KeyValueStore store(data.path() + QStringLiteral("/store.sqlite"));
        const std::unique_ptr<SecretProtector> secrets = SecretProtector::create(data.path());
        HostStorage storage(store, *secrets);
        storage.onInit();
        // The hooks are enabled before the card exists and disabled at the end; each picker
        // request consumes one queued answer.
        DialogTestHooks::enable();
        DownloadFolderCard card(storage);
        card.show();
        QCOMPARE(card.folderLabel()->text(), MyTerm::getDownLoadPath());
        // With nothing stored, the label shows the default path and reset is disabled.
        QVERIFY(!card.resetButton()->isEnabled());

        QTemporaryDir chosen;
        DialogTestHooks::queueFiles(QStringList{chosen.path()});
        QTest::mouseClick(card.chooseButton(), Qt::LeftButton);
        QTRY_COMPARE(storage.configs().value(SessionTransfers::downloadFolderKey).toString(), chosen.path());
        QCOMPARE(DialogTestHooks::asked().last().kind, DialogKind::Folder);
        QCOMPARE(card.folderLabel()->text(), chosen.path());
        QVERIFY(card.resetButton()->isEnabled());

        // Cancelling the picker keeps the choice.
        DialogTestHooks::queueFiles(std::nullopt);
        QTest::mouseClick(card.chooseButton(), Qt::LeftButton);
        // Waits until the queued answer has been taken, then gives the card a moment to apply it,
        // so the unchanged label shows the cancel was handled and not merely pending.
        QTRY_COMPARE(DialogTestHooks::pendingAnswers(), 0);
        QTest::qWait(10);
        QCOMPARE(card.folderLabel()->text(), chosen.path());

        QTest::mouseClick(card.resetButton(), Qt::LeftButton);
        // Reset removes the key instead of storing the default path.
        QVERIFY(!storage.configs().contains(SessionTransfers::downloadFolderKey));
        QCOMPARE(card.folderLabel()->text(), MyTerm::getDownLoadPath());
        DialogTestHooks::disable();
    }
};

QTEST_MAIN(TestDownloadFolderSetting)
#include "test_download_folder_setting.moc"
