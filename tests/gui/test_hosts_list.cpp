/*
 * Drives the hosts page through its widgets as a user would, then checks what the table shows and
 * what the storage holds. Each test builds its own HostsFixture and adds hosts through it; each
 * new host goes on top of the stored list, so the table shows the newest host first. It then
 * reaches the page, the table, the header or the search box and clicks, types or calls the logic
 * directly. Answers to dialogs, chosen files and typed texts are queued on DialogTestHooks before
 * the action that asks for them. The pinger is a fake: the fixture exposes its answers and the
 * addresses it pinged.
 */
#include "hosts_fixture.h"
#include "model/clock.h"
#include "ssh/ssh_connection.h"
#include "ui/hosts/host_cells.h"
#include "ui/hosts/host_editor.h"
#include "ui/hosts/host_transfer_button.h"
#include "ui/hosts/hosts_header.h"
#include "ui/hosts/hosts_table.h"
#include "ui/hosts/hosts_table_model.h"
#include "ui/hosts/keys/secure_list_page.h"
#include "ui/widgets/full_screen_overlay_widget.h"
#include "ui/widgets/overlay_service.h"

#include <QContextMenuEvent>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>

namespace {

// Reads a cell's display text through the table's own model, which is sorted and filtered. Row
// numbers here are therefore shown rows, not positions in storage.
QString cell(HostsTable& table, int row, int column)
{
    return table.model()->index(row, column).data().toString();
}

QStringList shownNames(HostsTable& table)
{
    // The Name column of every shown row, from top to bottom. Tests compare the whole list, so
    // both the order and the membership count. A host with no name shows its address in this
    // column, which is why "Prod.example" appears in these lists.
    QStringList names;
    for (int row = 0; row < table.model()->rowCount(); ++row)
        names.append(cell(table, row, HostsTableModel::Name));
    return names;
}

// Gives the centre of one row's cell in viewport coordinates, the form that QTest mouse calls on
// table.viewport() expect. It uses the Address cell unless another column is given.
QPoint rowCentre(HostsTable& table, int row, int column = HostsTableModel::Address)
{
    return table.visualRect(table.model()->index(row, column)).center();
}

// Runs the "导入/导出" menu's entry of that text, as a click on it does, and waits for the transfer to end.
bool runTransferEntry(HostsPage& page, const QString& text)
{
    // Finds the button by object name. A missing or hidden button returns false, so the caller's
    // QVERIFY fails instead of the code dereferencing null.
    auto* button = page.findChild<HostTransferButton*>(QStringLiteral("hostsTransfer"));
    if (!button || !button->isVisible())
        return false;
    const QList<QAction*> actions = button->transferMenu()->actions();
    // Matches the exact entry text, so an entry whose text differs is reported as not found.
    const auto action =
        std::find_if(actions.cbegin(), actions.cend(), [&text](const QAction* entry) { return entry->text() == text; });
    if (action == actions.cend())
        return false;
    // The spy is set up before the trigger so that transferEnded is being watched while the
    // transfer runs. wait() returns true only if the signal arrives within 30 seconds, so a
    // transfer that never ends fails instead of hanging.
    QSignalSpy ended(button, &HostTransferButton::transferEnded);
    (*action)->trigger();
    return ended.wait(30000);
}

void closeOverlays()
{
    // OverlayService is reached through static calls, so its list of overlays is not tied to one
    // fixture. Removing the top overlay until the list is empty keeps one test's overlays out of
    // the next test's counts.
    while (!OverlayService::overlayEntries().isEmpty())
        OverlayService::removeTopOverlay();
}

} // namespace

// QTEST_MAIN runs each private slot as a test. A slot named X_data supplies rows for slot X, which
// then runs once for each row.
class TestHostsList : public QObject
{
    Q_OBJECT

private:
    // Newest first: e, d, c, b, a.
    static void addSearchHosts(HostsFixture& f)
    {
        f.addHost(QStringLiteral("10.0.0.1"), QStringLiteral("a-web"), QStringLiteral("root"));
        // Matches "prod" through its name.
        f.addHost(QStringLiteral("10.0.0.2"), QStringLiteral("prod-db"), QStringLiteral("root"));
        // Its name lacks "prod"; it matches only through the user "produser".
        f.addHost(QStringLiteral("10.0.0.3"), QStringLiteral("c-cache"), QStringLiteral("produser"));
        // Has no name, so it is listed by its address, and that address is also its only match for
        // "prod".
        f.addHost(QStringLiteral("Prod.example"), QString(), QStringLiteral("admin"));
        // Matches "prod" only through its remark.
        f.addHost(QStringLiteral("10.0.0.5"), QStringLiteral("e-mail"), QStringLiteral("root"),
                  QStringLiteral("old PRODUCTION box"));
    }

private Q_SLOTS:
    void search_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("shown");
        // Names in shown order, newest first.
        const QStringList all{"e-mail", "Prod.example", "c-cache", "prod-db", "a-web"};
        // The capitals "PROD" still match four hosts. a-web is left out because none of its fields
        // contain the text. all.mid(0, 4) gives the first four names.
        QTest::newRow("name, user, host, remark") << "PROD" << all.mid(0, 4);
        QTest::newRow("user name only") << "produser" << QStringList{"c-cache"};
        QTest::newRow("address part") << "0.0.1" << QStringList{"a-web"};
        // The leading space is kept. Only the remark "old PRODUCTION box" has a space before its
        // "PROD", so only e-mail is shown.
        QTest::newRow("not trimmed") << " prod" << QStringList{"e-mail"};
        // A search that matches nothing leaves every host shown instead of an empty table.
        QTest::newRow("no match shows all") << "nothing-like-this" << all;
        // keyClicks types nothing for an empty text, so search() emits textEdited itself for this
        // row.
        QTest::newRow("empty shows all") << "" << all;
    }

    void search()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, shown);
        HostsFixture f;
        addSearchHosts(f);
        HostsPage& page = f.page();
        // Typing "zz" and then clearing puts the box through an earlier search first, so each row
        // checks a switch from one search to another. clear() is a programmatic change, and
        // QLineEdit sends no textEdited for it.
        QTest::keyClicks(page.searchField(), QStringLiteral("zz"));
        page.searchField()->clear();
        QTest::keyClicks(page.searchField(), text);
        if (text.isEmpty())
            Q_EMIT page.searchField()->textEdited(QString());
        QCOMPARE(shownNames(*page.hosts()), shown);
    }

    // A host added while a search is active stays hidden until the search text is edited again.
    void hostAddedDuringSearchWaitsForReapply()
    {
        HostsFixture f;
        addSearchHosts(f);
        HostsPage& page = f.page();
        QTest::keyClicks(page.searchField(), QStringLiteral("prod"));
        QCOMPARE(page.hosts()->model()->rowCount(), 4);
        // "prod-new" matches "prod", yet the count stays at 4: adding a host does not rerun the
        // filter.
        f.addHost(QStringLiteral("10.9.9.9"), QStringLiteral("prod-new"));
        QCOMPARE(page.hosts()->model()->rowCount(), 4);
        // A space followed by Backspace edits the text back to "prod", which applies the search
        // again. The new host is then shown first, as the newest.
        QTest::keyClick(page.searchField(), Qt::Key_Space);
        QTest::keyClick(page.searchField(), Qt::Key_Backspace);
        QCOMPARE(shownNames(*page.hosts()).first(), QStringLiteral("prod-new"));
        // Clearing the box shows every host again.
        page.searchField()->selectAll();
        QTest::keyClick(page.searchField(), Qt::Key_Delete);
        // Six hosts: the five search hosts plus "prod-new".
        QCOMPARE(page.hosts()->model()->rowCount(), 6);
    }

    // With a search active, the third row's cells, double click, edit and delete all mean the third host shown.
    void thirdRowActionsUnderSearch()
    {
        HostsFixture f;
        addSearchHosts(f);
        // Each stored host gets ItermFixture::refusedPort() before the page is built, so the
        // connection started by the double click goes to that port.
        for (const SSHAccountPtr& host : f.storage().hosts())
            host->port = ItermFixture::refusedPort();
        HostsPage& page = f.page();
        HostsTable& table = *page.hosts();
        QTest::keyClicks(page.searchField(), QStringLiteral("prod"));
        // With "prod" the shown list is e-mail, Prod.example, c-cache, prod-db, so the logic's
        // third shown host is c-cache. The table's row 2 must show the same host.
        const SSHAccountPtr third = f.logic().shownHost(2);
        QCOMPARE(third->name, QStringLiteral("c-cache"));
        QCOMPARE(cell(table, 2, HostsTableModel::Name), QStringLiteral("c-cache"));
        QCOMPARE(cell(table, 2, HostsTableModel::Address), QStringLiteral("10.0.0.3"));

        // A double click comes after the press and release of its first click.
        QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, rowCentre(table, 2));
        // The double click opens one terminal, titled with the host's name. It also sets lastTime
        // on that same host object.
        QTest::mouseDClick(table.viewport(), Qt::LeftButton, {}, rowCentre(table, 2));
        QCOMPARE(f.iterm().state().termTitles(), QStringList{QStringLiteral("c-cache")});
        QVERIFY(third->lastTime);

        QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, table.editIconRect(2).center());
        QCOMPARE(page.editor()->hostField()->text(), QStringLiteral("10.0.0.3"));
        f.logic().quitEditModel();

        // The "yes" answer is queued before the click that asks, so the confirmation is answered
        // as soon as it is shown.
        DialogTestHooks::queueConfirm(true);
        QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, table.deleteIconRect(2).center());
        // QTRY_VERIFY keeps processing events while it retries, so the check passes even if the
        // removal lands after the click returns.
        QTRY_VERIFY(!f.storage().hosts().contains(third));
        QCOMPARE(f.storage().hosts().size(), 4);
        // asked() keeps every dialog that was shown. The last one is the delete confirmation,
        // which names the host in square brackets.
        const AskedDialog asked = DialogTestHooks::asked().last();
        QCOMPARE(asked.title, QStringLiteral("删除主机"));
        QCOMPARE(asked.text, QStringLiteral("确定要删除主机吗 [c-cache] ？\n该操作无法恢复"));
        // The search is applied again after the delete.
        QCOMPARE(shownNames(table), (QStringList{"e-mail", "Prod.example", "prod-db"}));
    }

    // The row's menu forgets the host key of that host's address and port only.
    void forgetHostKeyOfARow()
    {
        HostsFixture f;
        f.addHost(QStringLiteral("10.0.0.1"), QStringLiteral("kept"));
        // This host's address has capitals and a port other than the default.
        f.addHost(QStringLiteral("Server.example"), QStringLiteral("moved"), {}, {}, 2222);
        const QString knownHosts = SshConnection::knownHostsFile();
        // One key text is reused for every entry; only the host field in front of it differs.
        const QByteArray key = " ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIGrl0bJ5lOMZyvn4M2SPHH1oNmD7L9Rgfc2CmEh4zKwn\n";
        {
            QFile file(knownHosts);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // The file gets three entries: the first host's address, the bracketed
            // "[server.example]:2222" form, and "server.example" without a port.
            file.write("10.0.0.1" + key + "[server.example]:2222" + key + "server.example" + key);
        }
        HostsTable& table = *f.page().hosts();
        // Row 0 is "moved", the newer of the two hosts.
        QMenu* menu = table.rowMenu(0);
        // The menu has two entries, and the second one forgets the key.
        QCOMPARE(menu->actions().size(), 2);
        QCOMPARE(menu->actions().at(1)->text(), QStringLiteral("忘记主机密钥"));
        QSignalSpy forgotten(&f.logic(), &HostsLogic::hostKeyForgotten);
        menu->actions().at(1)->trigger();
        delete menu;
        QTRY_COMPARE(forgotten.size(), 1);
        // For this forget, the signal's first argument is expected to be an empty string.
        QCOMPARE(forgotten.at(0).at(0).toString(), QString());
        QFile file(knownHosts);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Only the bracketed line is gone, so the lower-case entry matched the stored
        // "Server.example" on port 2222. The entry without a port and the first host's line stay.
        QCOMPARE(file.readAll(), "10.0.0.1" + key + "server.example" + key);
    }

    // The row's menu, opened by a right click, stores a copy of that host on top: a new record with the same
    // connection details, secrets and group, named as a copy.
    void duplicateFromTheRowMenu()
    {
        HostsFixture f;
        // The group's colour value 0xFF112233 is shown later as the colour 0x11, 0x22, 0x33; see
        // rowTexts.
        auto group = std::make_shared<Group>(QStringLiteral("ops"), 0xFF112233, 0);
        f.storage().storageGroup(group);
        const SSHAccountPtr web = f.addHost(QStringLiteral("10.0.0.7"), QStringLiteral("web"), QStringLiteral("deploy"),
                                            QStringLiteral("rack"), 2200);
        // These values are set after the host is added. The copy must keep the password, key path
        // and group, and must not carry over lastTime, syncStatus or version.
        web->password = QStringLiteral("pw");
        web->keyPath = QStringLiteral("key-uuid");
        web->group = group->uuid;
        web->lastTime = LocalDateTime(QDateTime(QDate(2024, 3, 5), QTime(7, 4)));
        web->syncStatus = 1;
        web->version = 3;
        f.addHost(QStringLiteral("10.0.0.8"), QStringLiteral("other"));
        HostsTable& table = *f.page().hosts();
        // "other" is newer, so "web" is in row 1.
        QCOMPARE(shownNames(table), (QStringList{"other", "web"}));

        // The event a right click on the row makes.
        QContextMenuEvent rightClick(QContextMenuEvent::Mouse, rowCentre(table, 1),
                                     table.viewport()->mapToGlobal(rowCentre(table, 1)));
        // The event is sent straight to the viewport. The table answers by opening its menu as a
        // child of itself.
        QApplication::sendEvent(table.viewport(), &rightClick);
        QMenu* menu = nullptr;
        // Retries while processing events until a visible QMenu child exists, so a menu that is
        // shown later through the event loop is still found.
        QTRY_VERIFY((menu = table.findChild<QMenu*>()) && menu->isVisible());
        QAction* duplicate = menu->actions().at(0);
        QCOMPARE(duplicate->text(), QStringLiteral("复制主机"));
        // Clicks the action's rectangle inside the menu instead of calling trigger(), which takes
        // the same path a user's click takes.
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(duplicate).center());

        QTRY_COMPARE(f.storage().hosts().size(), 3);
        // The copy is stored first, on top of the list.
        const SSHAccountPtr copy = f.storage().hosts().first();
        QVERIFY(copy != web);
        QVERIFY(copy->uuid != web->uuid);
        QCOMPARE(copy->name, QStringLiteral("web (副本)"));
        QCOMPARE(copy->host, web->host);
        QCOMPARE(copy->port, 2200);
        QCOMPARE(copy->username, web->username);
        QCOMPARE(copy->password, web->password);
        QCOMPARE(copy->keyPath, web->keyPath);
        QCOMPARE(copy->remark, web->remark);
        QCOMPARE(copy->group, std::optional(group->uuid));
        // lastTime, syncStatus and version start fresh on the copy.
        QVERIFY(!copy->lastTime);
        QCOMPARE(copy->syncStatus, 0);
        QCOMPARE(copy->version, 0);
        // The copy is shown on top; the others keep their order.
        QCOMPARE(shownNames(table), (QStringList{"web (副本)", "other", "web"}));
        QCOMPARE(cell(table, 0, HostsTableModel::Group), QStringLiteral("ops"));
    }

    void sortByColumn_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QStringList>("ascending");
        // Ascending by name gives A-db, b-web, c-mail.
        QTest::newRow("name, case aside") << int(HostsTableModel::Name) << QStringList{"A-db", "b-web", "c-mail"};
        QTest::newRow("address") << int(HostsTableModel::Address) << QStringList{"b-web", "A-db", "c-mail"};
        // The ports are 22 (A-db), 80 (c-mail) and 2222 (b-web). Compared as text, "2222" would
        // come before "80" and give A-db, b-web, c-mail. The expected A-db, c-mail, b-web is
        // therefore numeric order.
        QTest::newRow("port, as numbers") << int(HostsTableModel::Port) << QStringList{"A-db", "c-mail", "b-web"};
        // c-mail has no user and sorts first, then admin, then root.
        QTest::newRow("user") << int(HostsTableModel::User) << QStringList{"c-mail", "A-db", "b-web"};
        // A-db has never connected and comes first. c-mail on 1 January comes before b-web on 2
        // January.
        QTest::newRow("last connection, never first")
            << int(HostsTableModel::LastConnection) << QStringList{"A-db", "c-mail", "b-web"};
    }

    // A click on a title sorts by its column, a second reverses, a third goes back to the list's own order. The
    // rows' actions still act on the host each row shows.
    void sortByColumn()
    {
        QFETCH(int, column);
        QFETCH(QStringList, ascending);
        HostsFixture f;
        const SSHAccountPtr b =
            f.addHost(QStringLiteral("10.0.0.1"), QStringLiteral("b-web"), QStringLiteral("root"), {}, 2222);
        const SSHAccountPtr a =
            f.addHost(QStringLiteral("10.0.0.2"), QStringLiteral("A-db"), QStringLiteral("admin"), {}, 22);
        const SSHAccountPtr c = f.addHost(QStringLiteral("10.0.0.3"), QStringLiteral("c-mail"), QString(), {}, 80);
        b->lastTime = LocalDateTime(QDateTime(QDate(2024, 1, 2), QTime(9, 0)));
        c->lastTime = LocalDateTime(QDateTime(QDate(2024, 1, 1), QTime(9, 0)));
        HostsTable& table = *f.page().hosts();
        HostsHeader& header = *table.hostsHeader();
        const QStringList stored{"c-mail", "A-db", "b-web"};
        QCOMPARE(shownNames(table), stored);
        // In stored order A-db is in row 1, with port 22 and user admin. c-mail has no user and
        // shows "-".
        QCOMPARE(cell(table, 1, HostsTableModel::Port), QStringLiteral("22"));
        QCOMPARE(cell(table, 1, HostsTableModel::User), QStringLiteral("admin"));
        QCOMPARE(cell(table, 0, HostsTableModel::User), QStringLiteral("-"));

        // The title's centre comes from titleRect, so each click lands on that column's title.
        const QPoint title = header.titleRect(column).center();
        QTest::mouseClick(header.viewport(), Qt::LeftButton, {}, title);
        QCOMPARE(shownNames(table), ascending);
        QTest::mouseClick(header.viewport(), Qt::LeftButton, {}, title);
        // Each column has three distinct keys here, so the descending order is exactly the
        // ascending list reversed.
        QStringList descending = ascending;
        std::reverse(descending.begin(), descending.end());
        QCOMPARE(shownNames(table), descending);

        QTest::mouseClick(header.viewport(), Qt::LeftButton, {}, title);
        QCOMPARE(shownNames(table), stored);
    }

    // Sorted rows differ from the positions in the shown list: double click, edit and delete follow the row.
    void actionsFollowTheSortedRows()
    {
        HostsFixture f;
        // All three hosts share an address and the refused port, so only their names tell them
        // apart. In stored order they are a, c, b.
        for (const QString& name : {QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("a")})
            f.addHost(QStringLiteral("127.0.0.1"), name, {}, {}, ItermFixture::refusedPort());
        HostsTable& table = *f.page().hosts();
        HostsHeader& header = *table.hostsHeader();
        // The first click sorts ascending and the second sorts descending, giving c, b, a.
        QTest::mouseClick(header.viewport(), Qt::LeftButton, {}, header.titleRect(HostsTableModel::Name).center());
        QTest::mouseClick(header.viewport(), Qt::LeftButton, {}, header.titleRect(HostsTableModel::Name).center());
        QCOMPARE(shownNames(table), (QStringList{"c", "b", "a"}));
        // Sorted row 0 holds "c", while position 0 of the stored list holds "a". The checks below
        // show that the actions use "c".
        const SSHAccountPtr first = table.hostsModel()->host(0);

        QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, rowCentre(table, 0));
        QTest::mouseDClick(table.viewport(), Qt::LeftButton, {}, rowCentre(table, 0));
        QCOMPARE(f.iterm().state().termTitles(), QStringList{QStringLiteral("c")});
        QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, table.editIconRect(0).center());
        QCOMPARE(f.page().editor()->nameField()->text(), QStringLiteral("c"));
        f.logic().quitEditModel();
        DialogTestHooks::queueConfirm(true);
        QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, table.deleteIconRect(0).center());
        QTRY_VERIFY(!f.storage().hosts().contains(first));
        // After the delete the table stays sorted descending.
        QCOMPARE(shownNames(table), (QStringList{"b", "a"}));
    }

    void keysButtonOpensTheKeyStore()
    {
        HostsFixture f;
        // The keys button opens exactly one overlay, and that overlay holds the key store page.
        QTest::mouseClick(f.page().keysButton(), Qt::LeftButton);
        QCOMPARE(OverlayService::overlayEntries().size(), 1);
        QVERIFY(OverlayService::overlayEntries().last()->findChild<SecureListPage*>());
        closeOverlays();
    }

    void deleteCancelledKeepsHost()
    {
        HostsFixture f;
        f.addHost(QStringLiteral("10.0.0.1"));
        HostsTable& table = *f.page().hosts();
        // The queued "no" answers the confirmation.
        DialogTestHooks::queueConfirm(false);
        QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, table.deleteIconRect(0).center());
        // Waits until the answer has been taken. It then runs the event loop once more so that any
        // removal triggered by the answer would already have happened.
        QTRY_COMPARE(DialogTestHooks::pendingAnswers(), 0);
        QCoreApplication::processEvents();
        QCOMPARE(f.storage().hosts().size(), 1);
    }

    // The answer comes later: it deletes the host that was asked about, even if the rows moved meanwhile.
    void deleteAnswerFollowsTheHost()
    {
        HostsFixture f;
        const SSHAccountPtr asked = f.addHost(QStringLiteral("10.0.0.1"), QStringLiteral("asked"));
        HostsTable& table = *f.page().hosts();
        DialogTestHooks::queueConfirm(true);
        QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, table.deleteIconRect(0).center());
        // The host is added after the click, while the answer is still to come, so row 0 now shows
        // "newcomer". The delete must still remove "asked".
        f.addHost(QStringLiteral("10.0.0.2"), QStringLiteral("newcomer"));
        QTRY_COMPARE(f.storage().hosts().size(), 1);
        QCOMPARE(f.storage().hosts().first()->name, QStringLiteral("newcomer"));
    }

    void cells_data()
    {
        QTest::addColumn<int>("ping");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QColor>("colour");
        // The colours run grey for no answer or 0 ms, green from 1 to 49 ms, yellow from 50 to 149
        // ms, and red from 150 ms.
        const QColor grey(0x9E, 0x9E, 0x9E), green(0x4C, 0xAF, 0x50), yellow(0xFF, 0xC1, 0x07), red(0xF4, 0x43, 0x36);
        QTest::newRow("none") << -1 << "-" << grey;
        QTest::newRow("0") << 0 << "0 ms" << grey;
        QTest::newRow("1") << 1 << "1 ms" << green;
        QTest::newRow("49") << 49 << "49 ms" << green;
        QTest::newRow("50") << 50 << "50 ms" << yellow;
        QTest::newRow("149") << 149 << "149 ms" << yellow;
        QTest::newRow("150") << 150 << "150 ms" << red;
    }

    // Round trips come from the pinger in microseconds; hosts sharing an address show the same entry.
    void cells()
    {
        QFETCH(int, ping);
        QFETCH(QString, text);
        QFETCH(QColor, colour);
        HostsFixture f;
        f.addHost(QStringLiteral("127.0.0.1"), QStringLiteral("one"));
        f.addHost(QStringLiteral("127.0.0.1"), QStringLiteral("two"));
        // A row of -1 leaves the pinger with no answer. Other replies are given in microseconds:
        // 49 becomes 49 999 µs and shows as "49 ms", so the leftover 999 µs is dropped, not
        // rounded up.
        if (ping >= 0)
            f.pings.answers.insert(QStringLiteral("127.0.0.1"), PingResult::reply(qint64(ping) * 1000 + 999));
        HostsTable& table = *f.page().hosts();
        f.logic().getPing(QStringLiteral("127.0.0.1"));
        QTRY_COMPARE(f.pings.pinged.size(), 1);
        QTRY_COMPARE(cell(table, 0, HostsTableModel::Ping), text);
        // The second host shows the same text and colour from the same result.
        QCOMPARE(cell(table, 1, HostsTableModel::Ping), text);
        QCOMPARE(table.model()->index(1, HostsTableModel::Ping).data(Qt::ForegroundRole).value<QColor>(), colour);
    }

    void rowTexts()
    {
        HostsFixture f;
        auto group = std::make_shared<Group>(QStringLiteral("ops"), 0xFF112233, 0);
        f.storage().storageGroup(group);
        // Added first, so this host is in row 1. It has no name, remark or last connection.
        const SSHAccountPtr bare = f.addHost(QStringLiteral("10.0.0.1"));
        const SSHAccountPtr full =
            f.addHost(QStringLiteral("10.0.0.2"), QStringLiteral("web"), QString(), QStringLiteral("rack"));
        full->group = group->uuid;
        full->lastTime = LocalDateTime(QDateTime(QDate(2024, 3, 5), QTime(7, 4, 59)));
        // A group id with no stored group behind it.
        bare->group = QStringLiteral("no such group");
        HostsTable& table = *f.page().hosts();
        const QAbstractItemModel& model = *table.model();

        QCOMPARE(cell(table, 0, HostsTableModel::Name), QStringLiteral("web"));
        QCOMPARE(cell(table, 0, HostsTableModel::Remark), QStringLiteral("rack"));
        QCOMPARE(cell(table, 0, HostsTableModel::Group), QStringLiteral("ops"));
        // The group value 0xFF112233 gives the opaque colour 0x11, 0x22, 0x33.
        QCOMPARE(model.index(0, HostsTableModel::Group).data(HostsTableModel::GroupColorRole).value<QColor>(),
                 QColor(0x11, 0x22, 0x33));
        // Seconds are dropped: 07:04:59 is shown as 07:04.
        QCOMPARE(cell(table, 0, HostsTableModel::LastConnection), QStringLiteral("2024-03-05 07:04"));
        QCOMPARE(cell(table, 0, HostsTableModel::Ping), QStringLiteral("-"));

        // A host with no name shows its address as its name.
        QCOMPARE(cell(table, 1, HostsTableModel::Name), QStringLiteral("10.0.0.1"));
        QCOMPARE(cell(table, 1, HostsTableModel::Remark), QStringLiteral("-"));
        // The unknown group is shown with the fixed ungrouped text and a fully transparent colour.
        QCOMPARE(cell(table, 1, HostsTableModel::Group), QStringLiteral("未分组"));
        QCOMPARE(model.index(1, HostsTableModel::Group).data(HostsTableModel::GroupColorRole).value<QColor>().alpha(),
                 0);
        QCOMPARE(cell(table, 1, HostsTableModel::LastConnection), QStringLiteral("-"));
    }

    void startPingsFirst29()
    {
        HostsFixture f;
        // 40 hosts, more than the number pinged at start.
        for (int i = 0; i < 40; ++i)
            f.addHost(QStringLiteral("10.0.1.%1").arg(i));
        QStringList expected;
        // The expected addresses are the first HostsLogic::startPingCount hosts of the stored
        // list, which are the newest.
        for (const SSHAccountPtr& host : f.storage().hosts().first(HostsLogic::startPingCount))
            expected.append(host->host);
        // Called only for its effect: the start pings are awaited right after it.
        f.logic();
        QTRY_COMPARE(f.pings.pinged.size(), HostsLogic::startPingCount);
        // Waiting two more stagger intervals gives late pings time to arrive, so the equality
        // below also checks that no more are sent.
        QTest::qWait(HostsLogic::startPingStaggerMs * 2);
        QCOMPARE(f.pings.pinged, expected);
        // The oldest host was never pinged, and its result reads -1, the value the cells test
        // shows as "-".
        QCOMPARE(f.state().pingResults().value(f.storage().hosts().last()->host), -1);
    }

    // A list stored before the start arrives after the page is built: until then the page shows neither rows nor
    // the empty state, and a search typed meanwhile applies to the list when it comes.
    void storedListArrivesAfterThePage()
    {
        // The fixture is given stored addresses. The storage is still loading them when the page
        // is built.
        HostsFixture f({QStringLiteral("10.0.0.1"), QStringLiteral("10.0.0.2"), QStringLiteral("10.0.0.3")});
        HostsPage& page = f.page();
        HostsTable& table = *page.hosts();
        QVERIFY(f.storage().isLoadingHosts());
        QCOMPARE(table.model()->rowCount(), 0);
        // While loading, the table has no rows and also hides its empty state.
        QVERIFY(!table.emptyState()->isVisible());
        // A search typed during the load is kept and applied when the list arrives.
        QTest::keyClicks(page.searchField(), QStringLiteral("0.0.2"));

        QSignalSpy loaded(&f.storage(), &HostStorage::hostsLoaded);
        QVERIFY(loaded.wait(30000));
        QCOMPARE(shownNames(table), QStringList{QStringLiteral("10.0.0.2")});
        QVERIFY(!table.emptyState()->isVisible());
        // All three loaded hosts are pinged, not only the one the search shows.
        QTRY_COMPARE(f.pings.pinged, QStringList({"10.0.0.1", "10.0.0.2", "10.0.0.3"}));
    }

    void emptyStateAndHover()
    {
        HostsFixture f;
        HostsTable& table = *f.page().hosts();
        // With no hosts the empty state is visible, and adding hosts hides it.
        QVERIFY(table.emptyState()->isVisible());
        f.addHost(QStringLiteral("10.0.0.1"));
        f.addHost(QStringLiteral("10.0.0.2"));
        QVERIFY(!table.emptyState()->isVisible());
        // Rows use the fixed HostsTable::RowHeight.
        QCOMPARE(table.rowHeight(0), HostsTable::RowHeight);

        QTest::mouseMove(table.viewport(), rowCentre(table, 1));
        // QTRY_COMPARE keeps processing events, so a hover that is updated after the move returns
        // is still seen.
        QTRY_COMPARE(table.hoveredRow(), 1);
        QTest::mouseMove(table.viewport(), rowCentre(table, 0));
        QTRY_COMPARE(table.hoveredRow(), 0);
    }

    void spinnerOnlyWhileSyncing()
    {
        HostsFixture f;
        const SSHAccountPtr host = f.addHost(QStringLiteral("10.0.0.1"));
        HostsTable& table = *f.page().hosts();
        QVERIFY(!table.isSpinning());
        host->syncStatus = 2;
        f.storage().storageAccount(host);
        // Storing the host with syncStatus 2 makes the table spin.
        QVERIFY(table.isSpinning());
        table.hide();
        // A hidden table does not spin, even while such a host is stored.
        QVERIFY(!table.isSpinning());
        table.show();
        host->syncStatus = 1;
        f.storage().storageAccount(host);
        // After the host is stored with syncStatus 1, the table no longer spins.
        QVERIFY(!table.isSpinning());
    }

    void headerOpensGroupPanels()
    {
        HostsFixture f;
        HostsHeader& header = *f.page().hosts()->hostsHeader();
        const int groupLeft = header.sectionViewportPosition(HostsTableModel::Group);
        // The click lands 5 pixels inside the Group section and halfway down the header, and it
        // opens one overlay.
        QTest::mouseClick(header.viewport(), Qt::LeftButton, {}, QPoint(groupLeft + 5, HostsHeader::Height / 2));
        QCOMPARE(OverlayService::overlayEntries().size(), 1);
        closeOverlays();
        // The add icon in the header opens one overlay as well.
        QTest::mouseClick(header.viewport(), Qt::LeftButton, {}, header.addIconRect().center());
        QCOMPARE(OverlayService::overlayEntries().size(), 1);
        closeOverlays();
        // Other titles open nothing.
        QTest::mouseClick(header.viewport(), Qt::LeftButton, {}, QPoint(5, HostsHeader::Height / 2));
        QVERIFY(OverlayService::overlayEntries().isEmpty());
    }

    // A bundle written from the menu brings deleted hosts back with their passwords; a wrong passphrase changes
    // nothing.
    void bundleThroughTheMenu()
    {
        HostsFixture f;
        f.addHost(QStringLiteral("10.0.0.1"), QStringLiteral("keep"))->password = QStringLiteral("pw-one");
        f.addHost(QStringLiteral("10.0.0.2"), QStringLiteral("lost"))->password = QStringLiteral("pw-two");
        HostsPage& page = f.page();
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("hosts.ostrelbundle"));
        const QString passphrase = QStringLiteral("long enough");

        // The export takes two passphrase texts and then the file path, all queued before the menu
        // entry runs.
        DialogTestHooks::queueTexts(QStringList{passphrase, passphrase});
        DialogTestHooks::queueFiles(QStringList{path});
        QVERIFY(runTransferEntry(page, QStringLiteral("导出加密备份包（含密码和密钥）")));
        QVERIFY(QFile::exists(path));

        // hosts().first() is "lost", the newer host, so only "keep" remains.
        f.storage().removeAccount(f.storage().hosts().first());
        QCOMPARE(f.storage().hosts().size(), 1);
        DialogTestHooks::queueFiles(QStringList{path});
        // With a wrong passphrase the import still ends, but the host count is unchanged.
        DialogTestHooks::queueTexts(QStringList{QStringLiteral("not the passphrase")});
        QVERIFY(runTransferEntry(page, QStringLiteral("从加密备份包导入")));
        QCOMPARE(f.storage().hosts().size(), 1);

        DialogTestHooks::queueFiles(QStringList{path});
        DialogTestHooks::queueTexts(QStringList{passphrase});
        // The import asks for confirmation with a count summary, and it is answered "yes".
        DialogTestHooks::queueConfirm(true);
        QVERIFY(runTransferEntry(page, QStringLiteral("从加密备份包导入")));
        // "lost" comes back as new. "keep" matches the stored host and counts as unchanged.
        QCOMPARE(DialogTestHooks::asked().last().text, QStringLiteral("1 new, 0 updated, 1 unchanged, 0 skipped"));
        QCOMPARE(f.storage().hosts().size(), 2);
        // The restored host is stored first, with its password.
        const SSHAccountPtr back = f.storage().hosts().first();
        QCOMPARE(back->name, std::optional(QStringLiteral("lost")));
        QCOMPARE(back->password, std::optional(QStringLiteral("pw-two")));
    }

    void filterGroup()
    {
        HostsFixture f;
        auto group = std::make_shared<Group>(QStringLiteral("ops"), 0xFF112233, 0);
        f.storage().storageGroup(group);
        f.addHost(QStringLiteral("10.0.0.1"), QStringLiteral("in-1"))->group = group->uuid;
        f.addHost(QStringLiteral("10.0.0.2"), QStringLiteral("out"));
        f.addHost(QStringLiteral("10.0.0.3"), QStringLiteral("in-2"))->group = group->uuid;
        HostsTable& table = *f.page().hosts();
        f.logic().filterGroup(group->uuid);
        // Only the group's members are shown, newest first.
        QCOMPARE(shownNames(table), (QStringList{"in-2", "in-1"}));
        // An empty group id lifts the filter, and all three hosts are shown again.
        f.logic().filterGroup(QString());
        QCOMPARE(table.model()->rowCount(), 3);
    }
};

// QTEST_MAIN builds the application object the widgets need and runs every private slot of
// TestHostsList.
QTEST_MAIN(TestHostsList)
#include "test_hosts_list.moc"
