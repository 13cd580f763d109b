/*
 * Drives the host group panels through the fixture's window and store, and checks both what the
 * user sees and what lands in the store. The flows covered are adding a group, listing groups with
 * their host counts, choosing an entry as a filter, renaming, recolouring and deleting. Each test
 * builds its own HostPanelsFixture, seeds groups and hosts through the storage calls, and opens a
 * panel with showAddGroup or showGroupList. It then acts with real mouse and key events. Dialog
 * answers are queued beforehand through DialogTestHooks, and toasts are read back through the
 * fixture.
 */
#include "host_panels_fixture.h"
#include "i18n/i18n.h"
#include "ui/hosts/groups/add_group_widget.h"
#include "ui/hosts/groups/group_color_dialog.h"
#include "ui/hosts/groups/group_item_widget.h"
#include "ui/hosts/groups/group_list_panel.h"
#include "ui/hosts/groups/group_panels.h"
#include "ui/widgets/color_picker_widget.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

// Registers std::optional<QStringList> with the meta-type system so a QTest data column in
// rename_data can carry it; an empty optional stands for a cancelled dialog.
Q_DECLARE_METATYPE(std::optional<QStringList>)

namespace {

using Toast = HostPanelsFixture::Toast;

// Every seeded group gets blue, and the add panel is expected to start on it; green is the one
// picked in the colour test, so the two must differ for a change to show.
constexpr QRgb blue = 0xFF2196F3;
constexpr QRgb green = 0xFF4CAF50;

// All seeded groups share the blue colour, so the recolour tests have a known starting value to
// compare against.
GroupPtr makeGroup(const QString& name)
{
    return std::make_shared<Group>(name, blue, 0);
}

// Every host is on port 22 as root; the group is optional so callers can store both a missing
// group (nullopt) and an empty group string.
SSHAccountPtr makeHost(const QString& address, const std::optional<QString>& group)
{
    auto host = std::make_shared<SSHAccount>(address, 22, QStringLiteral("root"));
    host->group = group;
    return host;
}

// The group list's entries as shown: name and the host count text.
QStringList shownEntries(const GroupListPanel& panel)
{
    // Joins each entry's name label and count label with " | ", so one list compare checks both
    // texts and the entry order at once.
    QStringList shown;
    for (const GroupItemWidget* item : panel.items())
        shown << HostPanelsFixture::child<QLabel>(item, "groupName")->text() + QStringLiteral(" | ") +
                     HostPanelsFixture::child<QLabel>(item, "groupHostCount")->text();
    return shown;
}

// Matches on the entry's group name, not its label text; returns nullptr when nothing matches, so
// callers that dereference it must pass a name that is in the list.
GroupItemWidget* entryNamed(const GroupListPanel& panel, const QString& name)
{
    for (GroupItemWidget* item : panel.items())
        if (item->group()->name == name)
            return item;
    return nullptr;
}

} // namespace

class TestHostGroups : public QObject
{
    Q_OBJECT

    // Stores prod (3 hosts) and dev (1 host) and two ungrouped hosts, then opens the group list.
    static GroupListPanel* openListWithHosts(HostPanelsFixture& f, QStringList* filtered = nullptr)
    {
        // dev is stored before prod; the store lists the newest group first, which is why the
        // entries read prod, then dev.
        f.storage.storageGroup(makeGroup(QStringLiteral("dev")));
        f.storage.storageGroup(makeGroup(QStringLiteral("prod")));
        // Hosts are tied to groups by uuid, so the uuids are read back from the store after the
        // groups are stored.
        const QString prod = f.storage.getGroupOne(QStringLiteral("prod"))->uuid;
        const QString dev = f.storage.getGroupOne(QStringLiteral("dev"))->uuid;
        for (const char* address : {"a", "b", "c"})
            f.storage.storageAccount(makeHost(QString::fromLatin1(address), prod));
        f.storage.storageAccount(makeHost(QStringLiteral("d"), dev));
        // e has no group and f has an empty group string; both count only toward the all-hosts
        // total, which is 3 + 1 + 2 = 6, while prod shows 3 and dev shows 1.
        f.storage.storageAccount(makeHost(QStringLiteral("e"), std::nullopt));
        f.storage.storageAccount(makeHost(QStringLiteral("f"), QString()));
        // When a list is given, every uuid the list reports as chosen is appended to it; with
        // nullptr the choices are dropped.
        showGroupList(&f.window, f.storage, [filtered](const QString& uuid) {
            if (filtered)
                filtered->append(uuid);
        });
        // May return null if no group list is on top, which is why callers QVERIFY the result.
        return f.topPanel<GroupListPanel>();
    }

    static void typeAndAdd(AddGroupWidget* panel, const QString& name)
    {
        // Clears the field first so a second call on the same panel does not append to the earlier
        // name.
        auto* field = HostPanelsFixture::child<QLineEdit>(panel, "groupName");
        field->clear();
        HostPanelsFixture::typeText(field, name);
        QTest::mouseClick(HostPanelsFixture::child<QPushButton>(panel, "addGroup"), Qt::LeftButton);
    }

private Q_SLOTS:
    // Each test starts in zh_CN because the expected toasts and labels are the Chinese texts; a
    // test that switches locale is reset by the next init.
    void init() { I18n::instance().setLocale(QStringLiteral("zh_CN")); }

    void addGroup_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("groupsAfter");
        QTest::addColumn<QString>("toastTitle");
        QTest::addColumn<QString>("toastMessage");
        const QString duplicate = QStringLiteral("名称重复");
        const QString duplicateMessage = QStringLiteral("该分组名称已存在，请更换");
        // Each row seeds the single group prod; groupsAfter lists names as the store returns them,
        // newest first, so an accepted name comes before prod. Blanks around a name are trimmed
        // before the duplicate check, but case is kept, so Prod is a separate group.
        QTest::newRow("blanks around are dropped") << "  web  " << QStringList{"web", "prod"} << "添加成功"
                                                   << "新的分组:web已被添加";
        QTest::newRow("same name") << "prod" << QStringList{"prod"} << duplicate << duplicateMessage;
        QTest::newRow("same name with blanks") << " prod " << QStringList{"prod"} << duplicate << duplicateMessage;
        QTest::newRow("other case is another name") << "Prod" << QStringList{"Prod", "prod"} << "添加成功"
                                                    << "新的分组:Prod已被添加";
        // Only blanks trim down to an empty name, which gets the empty-input toast instead of the
        // duplicate one.
        QTest::newRow("blank") << "   " << QStringList{"prod"} << "输入不能为空"
                               << "请检查您分组名称是否输入";
    }

    void addGroup()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, groupsAfter);
        QFETCH(QString, toastTitle);
        QFETCH(QString, toastMessage);
        HostPanelsFixture f;
        f.storage.storageGroup(makeGroup(QStringLiteral("prod")));
        showAddGroup(&f.window, f.storage);
        auto* panel = f.topPanel<AddGroupWidget>();
        QVERIFY(panel);
        // The add panel opens in a 300 by 400 box with a close button.
        QCOMPARE(OverlayService::overlayEntries().last()->box()->size(), QSize(300, 400));
        QVERIFY(OverlayService::overlayEntries().last()->closeButton());

        typeAndAdd(panel, typed);

        // Both the title and the message of the latest toast must match the row.
        QCOMPARE(f.lastToast(1), Toast(toastTitle, toastMessage));
        QStringList names;
        for (const GroupPtr& group : f.storage.groups())
            names << group->name;
        QCOMPARE(names, groupsAfter);
        QCOMPARE(f.storage.groups().size(), groupsAfter.size());
    }

    void addedGroupTakesTheChosenColourAndThePanelClosesLater()
    {
        HostPanelsFixture f;
        showAddGroup(&f.window, f.storage);
        auto* panel = f.topPanel<AddGroupWidget>();
        // A fresh add panel starts on blue before any circle is clicked.
        QCOMPARE(panel->chosenColor().rgba(), blue);

        // A refused name keeps the panel open for another try.
        typeAndAdd(panel, QString());
        // An empty name is refused with the empty-input toast.
        QCOMPARE(f.lastToast(1).first, QStringLiteral("输入不能为空"));
        // Waiting past two seconds shows that no delayed close follows a refused name; after an
        // accepted name the panel does close, within three seconds.
        QTest::qWait(2200);
        QCOMPARE(OverlayService::overlayEntries().size(), 1);

        // Colour circles are found by the object name color_ followed by the decimal QRgb value,
        // since arg formats the unsigned integer in base ten.
        auto* circle = panel->findChild<QAbstractButton*>(QStringLiteral("color_%1").arg(green));
        QVERIFY(circle);
        QTest::mouseClick(circle, Qt::LeftButton);
        typeAndAdd(panel, QStringLiteral("db"));

        // The store was empty, so db is its only group and carries the circle's colour rather than
        // the starting blue.
        QCOMPARE(f.storage.groups().size(), 1);
        const GroupPtr group = f.storage.groups().first();
        QCOMPARE(group->name, QStringLiteral("db"));
        QCOMPARE(group->color, green);
        QCOMPARE(group->hostCount, 0);
        QCOMPARE(group->version, 0);
        // The timestamp must equal the fixture's clock in milliseconds exactly, so the stamp comes
        // from that clock.
        QCOMPARE(group->timestamp, HostPanelsFixture::now().toMSecsSinceEpoch());
        // 36 characters is the hyphenated UUID text form without braces.
        QCOMPARE(group->uuid.size(), 36);
        // Right after success the panel is still open; the timed check below sees it close.
        QCOMPARE(OverlayService::overlayEntries().size(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(OverlayService::overlayEntries().isEmpty(), 3000);
    }

    void addAndRenameTranslateTheDuplicateToastDifferently()
    {
        HostPanelsFixture f;
        // Switched to en_US after the fixture is built, so the rename path's translated texts
        // differ from the zh_CN ones.
        I18n::instance().setLocale(QStringLiteral("en_US"));
        f.storage.storageGroup(makeGroup(QStringLiteral("prod")));
        showAddGroup(&f.window, f.storage);
        typeAndAdd(f.topPanel<AddGroupWidget>(), QStringLiteral("prod"));
        // The add panel shows this one as written.
        QCOMPARE(f.lastToast(1), Toast(QStringLiteral("名称重复"), QStringLiteral("该分组名称已存在，请更换")));

        // Built directly rather than shown, so its rename dialog runs with no list overlay open.
        auto list = std::make_unique<GroupListPanel>(f.storage, [](const QString&) {});
        // Queues the group's own name as the rename answer, which is refused as a duplicate.
        DialogTestHooks::queueTexts(QStringList{QStringLiteral("prod")});
        entryNamed(*list, QStringLiteral("prod"))->groupNameDialog();
        // The rename path passes its toast texts through i18n, so in en_US they differ from the
        // add panel's, as the next check confirms.
        QCOMPARE(f.lastToast(2),
                 Toast(i18n(QStringLiteral("名称重复")), i18n(QStringLiteral("该分组名称已存在，请更换"))));
        QVERIFY(f.toasts.at(1) != f.toasts.at(0));
        // The rename dialog's title is translated as well.
        QCOMPARE(DialogTestHooks::asked().last().title, QStringLiteral("Rename group"));
    }

    void entriesShowAllHostsThenEachGroupWithItsCount()
    {
        HostPanelsFixture f;
        GroupListPanel* panel = openListWithHosts(f);
        QVERIFY(panel);
        // The list opens in a 500 by 400 box with a close button.
        QCOMPARE(OverlayService::overlayEntries().last()->box()->size(), QSize(500, 400));
        QVERIFY(OverlayService::overlayEntries().last()->closeButton());
        QCOMPARE(shownEntries(*panel),
                 (QStringList{"全部 | 主机数量: <b>6</b>", "prod | 主机数量: <b>3</b>", "dev | 主机数量: <b>1</b>"}));
        const GroupItemWidget* all = panel->items().first();
        // The all-hosts entry has an empty uuid, cannot be edited and has no delete button, unlike
        // a group entry.
        QVERIFY(all->group()->uuid.isEmpty());
        QVERIFY(!all->editable());
        QVERIFY(!all->findChild<QAbstractButton*>(QStringLiteral("groupDelete")));
        QVERIFY(panel->items().at(1)->findChild<QAbstractButton*>(QStringLiteral("groupDelete")));

        // The counts follow the store while the list is open.
        const QString dev = f.storage.getGroupOne(QStringLiteral("dev"))->uuid;
        // Adding host g to dev while the list is open updates two entries at once: all hosts goes
        // from 6 to 7 and dev from 1 to 2.
        f.storage.storageAccount(makeHost(QStringLiteral("g"), dev));
        QCOMPARE(shownEntries(*panel),
                 (QStringList{"全部 | 主机数量: <b>7</b>", "prod | 主机数量: <b>3</b>", "dev | 主机数量: <b>2</b>"}));
    }

    void choosingAnEntryFiltersAndClosesTheList_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<bool>("onName");
        // onName picks whether the click lands on the name label or on the entry itself.
        QTest::newRow("all hosts clears the filter") << "全部" << false;
        QTest::newRow("all hosts, on its name") << "全部" << true;
        QTest::newRow("a group") << "prod" << false;
        // A single click on an editable name waits out the double-click time first.
        QTest::newRow("a group, on its name") << "prod" << true;
    }

    void choosingAnEntryFiltersAndClosesTheList()
    {
        QFETCH(QString, entry);
        QFETCH(bool, onName);
        HostPanelsFixture f;
        QStringList filtered;
        GroupListPanel* panel = openListWithHosts(f, &filtered);
        GroupItemWidget* item = entryNamed(*panel, entry);
        // The label is cast to QWidget so that both branches of the conditional have the same
        // type.
        QWidget* target = onName ? static_cast<QWidget*>(HostPanelsFixture::child<QLabel>(item, "groupName")) : item;

        // Clicks at (2, 2), inside the target's top-left corner.
        QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(2, 2));

        // QTRY_COMPARE is needed because a click on an editable name is only reported once the
        // double-click interval has passed.
        QTRY_COMPARE(filtered.size(), 1);
        QCOMPARE(filtered.first(), item->group()->uuid);
        // Choosing all hosts reports an empty uuid, which clears the filter; a group reports its
        // own uuid.
        QCOMPARE(filtered.first().isEmpty(), entry == QStringLiteral("全部"));
        QVERIFY(OverlayService::overlayEntries().isEmpty());
        // A single click never opens the rename dialog.
        QVERIFY(DialogTestHooks::asked().isEmpty());
    }

    void rename_data()
    {
        QTest::addColumn<std::optional<QStringList>>("answer");
        QTest::addColumn<QString>("nameAfter");
        QTest::addColumn<Toast>("toast");
        const Toast duplicate{QStringLiteral("名称重复"), QStringLiteral("该分组名称已存在，请更换")};
        // Rename refuses the group's own name as a duplicate, just as it refuses another group's
        // name.
        QTest::newRow("own name") << std::optional(QStringList{"prod"}) << "prod" << duplicate;
        QTest::newRow("another group's name") << std::optional(QStringList{"dev"}) << "prod" << duplicate;
        QTest::newRow("empty") << std::optional(QStringList{""}) << "prod"
                               << Toast{"输入不能为空", "请检查您分组名称是否输入"};
        // Not trimmed: a trailing blank makes a new name.
        QTest::newRow("own name and a blank")
            << std::optional(QStringList{"prod "}) << "prod " << Toast{"修改成功", "分组: prod 已被更名为: prod "};
        QTest::newRow("new name") << std::optional(QStringList{"live"}) << "live"
                                  << Toast{"修改成功", "分组: prod 已被更名为: live"};
        // An empty optional cancels the dialog: there is no toast and the name stays unchanged.
        QTest::newRow("cancelled") << std::optional<QStringList>() << "prod" << Toast();
    }

    void rename()
    {
        QFETCH(std::optional<QStringList>, answer);
        QFETCH(QString, nameAfter);
        QFETCH(Toast, toast);
        HostPanelsFixture f;
        QStringList filtered;
        GroupListPanel* panel = openListWithHosts(f, &filtered);
        const GroupPtr group = f.storage.getGroupOne(QStringLiteral("prod"));
        // The store's sync counter is read before the rename so that its growth can be checked.
        const qint64 counter = f.storage.getSynVersion();
        DialogTestHooks::queueTexts(answer);

        // A real double click: a click, then the double click and its release.
        QLabel* name = HostPanelsFixture::child<QLabel>(entryNamed(*panel, QStringLiteral("prod")), "groupName");
        QTest::mouseClick(name, Qt::LeftButton);
        QTest::mouseDClick(name, Qt::LeftButton);
        QTest::mouseRelease(name, Qt::LeftButton);

        // The list closes as the dialog opens.
        QVERIFY(OverlayService::overlayEntries().isEmpty());
        // Exactly one dialog is expected to have been asked.
        const AskedDialog asked = HostPanelsFixture::onlyDialogAsked();
        QCOMPARE(asked.title, QStringLiteral("分组修改"));
        QCOMPARE(asked.text, QStringLiteral("请输入新的分组名称"));
        QCOMPARE(asked.fieldLabels, QStringList{QStringLiteral("新的分组名称")});

        // Only the rows answering "prod " or "live" end with a changed name.
        const bool renamed = nameAfter != QStringLiteral("prod");
        if (toast != Toast())
            QCOMPARE(f.lastToast(1), toast);
        // A short wait lets any further toast arrive before the count is checked.
        QTest::qWait(20);
        QCOMPARE(f.toasts.size(), toast == Toast() ? 0 : 1);
        QCOMPARE(group->name, nameAfter);
        // The store finds the same group object under its new name.
        QCOMPARE(f.storage.getGroupOne(nameAfter), group);
        QCOMPARE(f.storage.groups().size(), 2);
        // An accepted rename bumps the group's version once and the store's sync counter by one;
        // for example, "live" gives version 1 and counter + 1, while a refused or cancelled rename
        // leaves both as they were.
        QCOMPARE(group->version, renamed ? 1 : 0);
        QCOMPARE(f.storage.getSynVersion(), counter + (renamed ? 1 : 0));
        // Hosts follow the group by uuid.
        QCOMPARE(f.storage.getGroupsHostCount(group->uuid), 3);
        // The clicks of a double click never choose the group.
        QTest::qWait(QApplication::doubleClickInterval() + 50);
        // After waiting out the double-click interval plus 50 ms, no filter choice has been
        // reported.
        QVERIFY(filtered.isEmpty());
    }

    void recolour_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::newRow("OK") << true;
        QTest::newRow("cancel") << false;
    }

    void recolour()
    {
        QFETCH(bool, accept);
        HostPanelsFixture f;
        GroupListPanel* panel = openListWithHosts(f);
        const GroupPtr group = f.storage.getGroupOne(QStringLiteral("prod"));
        QTest::mouseClick(
            HostPanelsFixture::child<QAbstractButton>(entryNamed(*panel, QStringLiteral("prod")), "groupColor"),
            Qt::LeftButton);

        // The dialog opens on top; the list stays beneath it.
        QCOMPARE(OverlayService::overlayEntries().size(), 2);
        // The top overlay is the colour dialog, not the list.
        auto* dialog = f.topPanel<GroupColorDialog>();
        QVERIFY(dialog);
        // The dialog opens on the group's current colour, blue.
        QCOMPARE(dialog->currentColor().rgba(), blue);
        // 0x12, 0x34, 0x56 reads as RGB 18, 52, 86. HSV saturation is (86 - 18) / 86 ≈ 79% and
        // value 86 / 255 ≈ 34%. HSL lightness is (18 + 86) / 2 / 255 ≈ 20% and saturation 68 / 104
        // ≈ 65%. The hues are taken from QColor rather than written out.
        const QColor picked = QColor::fromRgb(0x12, 0x34, 0x56);
        dialog->setCurrentColor(picked);
        QCOMPARE(dialog->readouts(), QStringLiteral("RGB 18, 52, 86\nHSV %1°, 79%, 34%\nHSL %2°, 65%, 20%")
                                         .arg(picked.hsvHue())
                                         .arg(picked.hslHue()));

        QTest::mouseClick(HostPanelsFixture::child<QPushButton>(dialog, accept ? "colorAccept" : "colorCancel"),
                          Qt::LeftButton);

        // Either button closes only the dialog and leaves the list open.
        QCOMPARE(OverlayService::overlayEntries().size(), 1);
        // Only OK changes the colour, bumps the version and stamps the time; after cancel the
        // group keeps blue, version 0 and timestamp 0.
        QCOMPARE(group->color, accept ? picked.rgba() : blue);
        QCOMPARE(group->version, accept ? 1 : 0);
        QCOMPARE(group->timestamp, accept ? HostPanelsFixture::now().toMSecsSinceEpoch() : 0);
        QCOMPARE(f.storage.groups().size(), 2);
        // The list redraws the entry from the store.
        QTRY_COMPARE(entryNamed(*f.topPanel<GroupListPanel>(), QStringLiteral("prod"))->group()->color, group->color);
    }

    void theAllHostsEntryIsNeitherRecolouredNorRenamed()
    {
        HostPanelsFixture f;
        QStringList filtered;
        GroupListPanel* panel = openListWithHosts(f, &filtered);
        GroupItemWidget* all = panel->items().first();
        // A double click on the all-hosts name opens nothing, and the list stays the only overlay.
        QTest::mouseDClick(HostPanelsFixture::child<QLabel>(all, "groupName"), Qt::LeftButton);
        QCOMPARE(OverlayService::overlayEntries().size(), 1);

        // Where the user clicks the dot, the line takes the click.
        const QWidget* dot = HostPanelsFixture::child<QAbstractButton>(all, "groupColor");
        // childAt finds no child at the dot's centre, so a click there is taken by the entry
        // itself.
        QCOMPARE(all->childAt(dot->geometry().center()), nullptr);
        QTest::mouseClick(all, Qt::LeftButton, {}, dot->geometry().center());
        // That click chooses all hosts, reported as an empty uuid, and closes the list.
        QCOMPARE(filtered, QStringList{QString()});
        QVERIFY(OverlayService::overlayEntries().isEmpty());
        QCOMPARE(f.storage.groups().size(), 2);
        QVERIFY(DialogTestHooks::asked().isEmpty());
    }

    void deleteGroup_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::newRow("confirmed") << true;
        QTest::newRow("declined") << false;
    }

    void deleteGroup()
    {
        QFETCH(bool, accept);
        HostPanelsFixture f;
        GroupListPanel* panel = openListWithHosts(f);
        const GroupPtr group = f.storage.getGroupOne(QStringLiteral("prod"));
        // Queues the answer that the confirm dialog will return.
        DialogTestHooks::queueConfirm(accept);

        QTest::mouseClick(
            HostPanelsFixture::child<QAbstractButton>(entryNamed(*panel, QStringLiteral("prod")), "groupDelete"),
            Qt::LeftButton);

        // The list closes once the confirm dialog is asked, whichever answer follows.
        QVERIFY(OverlayService::overlayEntries().isEmpty());
        // Stamped in memory whatever the answer.
        QCOMPARE(group->timestamp, HostPanelsFixture::now().toMSecsSinceEpoch());
        // Exactly one dialog is expected to have been asked, and it is a confirm.
        const AskedDialog asked = HostPanelsFixture::onlyDialogAsked();
        QCOMPARE(asked.kind, DialogKind::Confirm);
        QCOMPARE(asked.title, QStringLiteral("删除分组"));
        QCOMPARE(asked.text,
                 QStringLiteral("确定要删除分组吗 [prod] ？删除后该分组下主机将移至默认分组\n该操作无法恢复！"));

        // Deleting a group never deletes hosts; all six remain.
        QCOMPARE(f.storage.hosts().size(), 6);
        QCOMPARE(bool(f.storage.getGroupOne(QStringLiteral("prod"))), !accept);
        // After deletion no host points at prod's uuid any more.
        QCOMPARE(f.storage.getGroupsHostCount(group->uuid), accept ? 0 : 3);
        int ungrouped = 0;
        for (const SSHAccountPtr& host : f.storage.hosts())
            ungrouped += host->group.value_or(QString()).isEmpty() ? 1 : 0;
        // Before deletion e and f are the only ungrouped hosts, which makes 2; deleting prod moves
        // its 3 hosts out, so the count becomes 5.
        QCOMPARE(ungrouped, accept ? 5 : 2);

        // Opened again, the list shows what is left.
        showGroupList(&f.window, f.storage, [](const QString&) {});
        // Reopened, the list shows all hosts plus dev after a deletion, and all hosts, prod and
        // dev otherwise.
        QCOMPARE(f.topPanel<GroupListPanel>()->items().size(), accept ? 2 : 3);
    }
};

// Generates main, which creates the application object and runs every private slot as a test,
// calling init before each.
QTEST_MAIN(TestHostGroups)
#include "test_host_groups.moc"
