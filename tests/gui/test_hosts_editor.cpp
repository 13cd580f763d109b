/*
 * Drives the hosts page's editor through HostsFixture and checks the results: stored hosts, opened
 * terminal tabs, toasts, pings and which editor controls are visible. Input goes through typing in
 * the fields, pressing Enter, or clicking the editor's buttons. Connections go to the port that
 * ItermFixture::refusedPort returns. Edit mode is entered with editModel(index), where the index
 * is a row of the shown list, and is left by saving, quitting or quitEditModel. Toasts are
 * observed with a QSignalSpy on ToastHost::toastShown; some tests shorten toast timings, and a
 * scope guard restores them.
 */
#include "hosts_fixture.h"
#include "session/my_term.h"
#include "ui/hosts/fill_button.h"
#include "ui/hosts/forward_rule_dialog.h"
#include "ui/hosts/forward_rules_dialog.h"
#include "ui/hosts/host_editor.h"
#include "ui/iterm/iterm_state.h"
#include "ui/widgets/overlay_service.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>

namespace {

// The latest toast's title, or "" when none was shown.
QString lastToastTitle(const QSignalSpy& toasts)
{
    // The title is the first argument of toastShown.
    return toasts.isEmpty() ? QString() : toasts.last().at(0).toString();
}

void typeInto(QLineEdit* field, const QString& text)
{
    // clear() does not emit textEdited, so it is emitted by hand; code that reacts to user edits
    // then sees the emptied field before the new keys arrive.
    field->clear();
    Q_EMIT field->textEdited(QString());
    QTest::keyClicks(field, text);
}

// Picks an item of a selector the way a user does.
void choose(QComboBox* selector, const QString& text)
{
    // findText matches exactly; QVERIFY2 reports the missing text and returns from this helper
    // only.
    const int index = selector->findText(text);
    QVERIFY2(index >= 0, qPrintable(text));
    // setCurrentIndex does not emit activated, which Qt emits only for user choices, so that
    // signal is emitted explicitly as a user pick would.
    selector->setCurrentIndex(index);
    Q_EMIT selector->activated(index);
}

} // namespace

class TestHostsEditor : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void enterConnectsAndSaves()
    {
        HostsFixture f;
        // One host already exists, so a saved host makes the count two.
        f.addHost(QStringLiteral("127.0.0.9"));
        HostEditor& editor = *f.page().editor();
        const QString port = QString::number(ItermFixture::refusedPort());
        QTest::keyClicks(editor.hostField(), QStringLiteral(" 127.0.0.1 "));
        typeInto(editor.portField(), port);
        // Enter in the address field both saves and connects.
        QTest::keyClick(editor.hostField(), Qt::Key_Return);

        QCOMPARE(f.storage().hosts().size(), 2);
        // The store lists the newest host first.
        const SSHAccountPtr stored = f.storage().hosts().first();
        QCOMPARE(stored->host, QStringLiteral("127.0.0.1"));
        QCOMPARE(stored->name, QStringLiteral("127.0.0.1"));
        QCOMPARE(stored->port, port.toInt());
        // With nothing typed, the username and group are empty strings, there is no key path, and
        // the sync status and version start at 0.
        QCOMPARE(stored->username, QString());
        QCOMPARE(stored->group, QString());
        QVERIFY(!stored->keyPath);
        QCOMPARE(stored->syncStatus, 0);
        QCOMPARE(stored->version, 0);
        QVERIFY(stored->lastTime);

        // A tab opens titled with the host's name, and the app switches to the terminal route.
        QCOMPARE(f.iterm().state().termTitles(), QStringList{QStringLiteral("127.0.0.1")});
        QCOMPARE(f.binding.find<HomeLogic>().state().currentRoute(), Routes::iterm());
        // The editor starts over, collapsed.
        QCOMPARE(editor.hostField()->text(), QString());
        // After the save the port field goes back to 22.
        QCOMPARE(editor.portField()->text(), QStringLiteral("22"));
        QVERIFY(!f.state().isExpanded());
        QVERIFY(editor.usernameField()->isHidden());
        // Pinged half a second later.
        QTRY_VERIFY(f.pings.pinged.contains(QStringLiteral("127.0.0.1")));

        // The same address again is a second host, with its own uuid and its own tab.
        QTest::keyClicks(editor.hostField(), QStringLiteral("127.0.0.1"));
        // The same port as before, so the second connection also targets the refused port.
        typeInto(editor.portField(), port);
        QTest::mouseClick(editor.connectSaveButton(), Qt::LeftButton);
        QCOMPARE(f.storage().hosts().size(), 3);
        QVERIFY(f.storage().hosts().at(0)->uuid != f.storage().hosts().at(1)->uuid);
        // A second tab with a title already in use gets "(1)" appended and is listed first.
        QCOMPARE(f.iterm().state().termTitles().first(), QStringLiteral("127.0.0.1(1)"));
    }

    void connectDoesNotSave()
    {
        HostsFixture f;
        HostEditor& editor = *f.page().editor();
        QTest::keyClicks(editor.hostField(), QStringLiteral("127.0.0.1"));
        typeInto(editor.portField(), QString::number(ItermFixture::refusedPort()));
        typeInto(editor.nameField(), QStringLiteral("scratch"));
        // The plain connect button opens a tab but stores nothing.
        QTest::mouseClick(editor.connectButton(), Qt::LeftButton);
        QVERIFY(f.storage().hosts().isEmpty());
        // The tab's title and its account's name both come from the name field.
        QCOMPARE(f.iterm().state().termTitles(), QStringList{QStringLiteral("scratch")});
        QCOMPARE(f.iterm().termView(QStringLiteral("scratch"))->term()->account()->name, QStringLiteral("scratch"));
    }

    void quickConnectReadsTheAddress_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("userField");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("user");
        QTest::addColumn<int>("port");
        // In the port column, 0 means the port is written in the address and 1 means it comes from
        // the port field; a user in the address wins over the user field, as the "ignored" row
        // shows.
        QTest::newRow("user@host:port") << "deploy@127.0.0.1:%1"
                                        << ""
                                        << "127.0.0.1"
                                        << "deploy" << 0;
        QTest::newRow("user@host, port from its field") << "root@127.0.0.1"
                                                        << "ignored"
                                                        << "127.0.0.1"
                                                        << "root" << 1;
        QTest::newRow("host:port, user from its field") << "127.0.0.1:%1"
                                                        << "admin"
                                                        << "127.0.0.1"
                                                        << "admin" << 0;
        // The brackets around an IPv6 address are removed from the stored host.
        QTest::newRow("[ipv6]:port") << "[::1]:%1"
                                     << ""
                                     << "::1"
                                     << "" << 0;
    }

    // The address field is read, not stored as a host name: user and port in it go to their own fields of the host.
    void quickConnectReadsTheAddress()
    {
        QFETCH(QString, typed);
        QFETCH(QString, userField);
        QFETCH(QString, host);
        QFETCH(QString, user);
        QFETCH(int, port);
        HostsFixture f;
        HostEditor& editor = *f.page().editor();
        // 0: the port written into the address; 1: the one in the port field.
        const int refused = ItermFixture::refusedPort();
        // %1 is replaced by the refused port, so the typed address carries a real port.
        QTest::keyClicks(editor.hostField(), typed.contains(QLatin1String("%1")) ? typed.arg(refused) : typed);
        // When the address carries the port, the field gets 2222 instead, so a stored refused port
        // proves that the address wins; otherwise the field carries the refused port.
        typeInto(editor.portField(), QString::number(port == 0 ? 2222 : refused));
        typeInto(editor.usernameField(), userField);
        QTest::keyClick(editor.hostField(), Qt::Key_Return);

        QCOMPARE(f.storage().hosts().size(), 1);
        const SSHAccountPtr stored = f.storage().hosts().first();
        QCOMPARE(stored->host, host);
        QCOMPARE(stored->port, refused);
        QCOMPARE(stored->username, user);
        // The name is the bare host, not the full typed text with its user and port.
        QCOMPARE(stored->name, host);
        QCOMPARE(f.iterm().state().termTitles(), QStringList{host});
        QTRY_VERIFY(f.pings.pinged.contains(host));
    }

    void refusedInput_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("toast");
        const QString empty = QStringLiteral("输入不能为空");
        const QString invalid = QStringLiteral("端口无效");
        // A blank address or port gives the empty-input toast. A port must be plain digits from 1
        // to 65535, so a sign, a suffix, 0 and 65536 are refused. The huge value checks that an
        // overflow does not wrap back into range.
        QTest::newRow("no address") << QStringLiteral("   ") << QStringLiteral("22") << empty;
        QTest::newRow("no port") << QStringLiteral("127.0.0.1") << QStringLiteral(" ") << empty;
        QTest::newRow("letters") << QStringLiteral("127.0.0.1") << QStringLiteral("ssh") << invalid;
        QTest::newRow("suffix") << QStringLiteral("127.0.0.1") << QStringLiteral("22x") << invalid;
        QTest::newRow("sign") << QStringLiteral("127.0.0.1") << QStringLiteral("+22") << invalid;
        QTest::newRow("zero") << QStringLiteral("127.0.0.1") << QStringLiteral("0") << invalid;
        QTest::newRow("too large") << QStringLiteral("127.0.0.1") << QStringLiteral("65536") << invalid;
        QTest::newRow("huge") << QStringLiteral("127.0.0.1") << QStringLiteral("99999999999") << invalid;
        const QString badAddress = QStringLiteral("地址无效");
        // A non-numeric port after the colon, a user with no host, and an unclosed bracket all
        // give the bad-address toast.
        QTest::newRow("port in the address") << QStringLiteral("127.0.0.1:ssh") << QStringLiteral("22") << badAddress;
        QTest::newRow("no host after the user") << QStringLiteral("root@") << QStringLiteral("22") << badAddress;
        QTest::newRow("unclosed bracket") << QStringLiteral("[::1:22") << QStringLiteral("22") << badAddress;
    }

    // Nothing is stored, connected, pinged or changed; only the toast says why.
    void refusedInput()
    {
        QFETCH(QString, address);
        QFETCH(QString, port);
        QFETCH(QString, toast);
        HostsFixture f;
        // An existing host named keep is used later to check that a refused edit leaves it
        // unchanged.
        const SSHAccountPtr stored = f.addHost(QStringLiteral("127.0.0.2"), QStringLiteral("keep"));
        HostEditor& editor = *f.page().editor();
        // Each toast makes way for the next at once.
        ToastHost::setTimings(std::chrono::milliseconds(1), std::chrono::milliseconds(1));
        // The scope guard restores the timings even when a failed comparison returns early.
        const auto restoreTimings = qScopeGuard([] { ToastHost::resetTimings(); });
        QSignalSpy toasts(ToastHost::current(), &ToastHost::toastShown);

        // Tries plain connect and then connect-and-save; the spy counts cumulatively, so the
        // totals are 1 and then 2.
        for (const bool save : {false, true}) {
            typeInto(editor.hostField(), address);
            typeInto(editor.portField(), port);
            f.logic().addTerm(save);
            QTRY_COMPARE(toasts.size(), save ? 2 : 1);
            QCOMPARE(lastToastTitle(toasts), toast);
            // The refused text stays in the field so the user can correct it.
            QCOMPARE(editor.hostField()->text(), address);
        }
        QCOMPARE(f.storage().hosts().size(), 1);
        QVERIFY(f.iterm().state().termTitles().isEmpty());

        // Edit mode's save path is refused the same way: a third toast appears, the editor stays
        // in edit mode, and the host keeps its name and version 0.
        f.logic().editModel(0);
        typeInto(editor.hostField(), address);
        typeInto(editor.portField(), port);
        typeInto(editor.nameField(), QStringLiteral("changed"));
        QTest::mouseClick(editor.saveButton(), Qt::LeftButton);
        QTRY_COMPARE(toasts.size(), 3);
        QCOMPARE(lastToastTitle(toasts), toast);
        QVERIFY(f.state().isEditing());
        QCOMPARE(stored->name, QStringLiteral("keep"));
        QCOMPARE(stored->version, 0);

        // Waiting past the ping delay plus 100 ms shows that no ping was scheduled for the refused
        // input.
        QTest::qWait(HostsLogic::connectPingDelayMs + 100);
        QVERIFY(!f.pings.pinged.contains(QStringLiteral("127.0.0.1")));
    }

    void controlsFollowTheRules()
    {
        HostsFixture f;
        HostEditor& editor = *f.page().editor();
        // Lists the visible controls in a fixed order, so one string compare checks the whole
        // layout.
        const auto shown = [&] {
            QStringList names;
            const QList<std::pair<QString, QWidget*>> controls{
                {"user", editor.usernameField()},    {"password", editor.passwordField()},
                {"key", editor.keyButton()},         {"name", editor.nameField()},
                {"auth", editor.authSelector()},     {"group", editor.groupSelector()},
                {"port", editor.portField()},        {"remark", editor.remarkField()},
                {"connect", editor.connectButton()}, {"connectSave", editor.connectSaveButton()},
                {"sync", editor.syncButton()},       {"save", editor.saveButton()},
                {"quit", editor.quitButton()}};
            for (const auto& [name, control] : controls) {
                if (control->isVisible())
                    names.append(name);
            }
            return names.join(u' ');
        };
        QVERIFY(editor.hostField()->isVisible());
        // Collapsed, the editor shows only the connect, connect-and-save and sync buttons.
        QCOMPARE(shown(), QStringLiteral("connect connectSave sync"));

        // Typing one character expands the editor.
        QTest::keyClicks(editor.hostField(), QStringLiteral("h"));
        QCOMPARE(shown(), QStringLiteral("user password name auth port remark connect connectSave sync"));
        choose(editor.authSelector(), QStringLiteral("Public Key"));
        // Public Key is auth type 1, and the key button takes the password field's place.
        QCOMPARE(f.state().authType(), 1);
        QCOMPARE(shown(), QStringLiteral("user key name auth port remark connect connectSave sync"));
        QCOMPARE(editor.keyButton()->text(), QStringLiteral("选择密钥"));
        // Keyboard interactive is also stored as auth type 0 and shows the password layout.
        choose(editor.authSelector(), QStringLiteral("Keyboard interactive"));
        QCOMPARE(f.state().authType(), 0);
        QCOMPARE(shown(), QStringLiteral("user password name auth port remark connect connectSave sync"));

        // The group selector appears with the first group.
        f.storage().storageGroup(std::make_shared<Group>(QStringLiteral("ops"), 0xFF2196F3, 0));
        QVERIFY(shown().contains(QLatin1String("group")));

        // Hidden boxes keep their content; the key button also shows while collapsed when a key is wanted.
        typeInto(editor.usernameField(), QStringLiteral("alice"));
        // Public Key is chosen again before collapsing, so the layout below is checked with a key
        // wanted.
        choose(editor.authSelector(), QStringLiteral("Public Key"));
        // Backspace removes the only character, emptying the address field, which collapses the
        // editor.
        QTest::keyClick(editor.hostField(), Qt::Key_Backspace);
        QCOMPARE(shown(), QStringLiteral("connect connectSave sync"));
        QCOMPARE(editor.usernameField()->text(), QStringLiteral("alice"));
        // Typing again expands the editor, and the key button comes back because Public Key is
        // still chosen.
        QTest::keyClicks(editor.hostField(), QStringLiteral("x"));
        QVERIFY(shown().contains(QLatin1String("key")));
    }

    void keyButtonPicksAKey()
    {
        HostsFixture f;
        auto key = std::make_shared<SecureItem>(QStringLiteral("deploy"), QStringLiteral("pem"), 3,
                                                QStringLiteral("key"), QString());
        f.storage().storageSecure(key);
        HostEditor& editor = *f.page().editor();
        QTest::keyClicks(editor.hostField(), QStringLiteral("h"));
        choose(editor.authSelector(), QStringLiteral("Public Key"));
        // The key button opens one overlay, which is then removed directly.
        QTest::mouseClick(editor.keyButton(), Qt::LeftButton);
        QCOMPARE(OverlayService::overlayEntries().size(), 1);
        OverlayService::removeTopOverlay();

        // Setting the key uuid makes the button show that key's name.
        f.state().setKeyUuid(key->uuid);
        QCOMPARE(editor.keyButton()->text(), QStringLiteral("deploy"));
        // A name that names no stored key falls back to the hint.
        f.storage().removeSecure(key);
        // Once the key is removed from the store, the button shows the hint again.
        QCOMPARE(editor.keyButton()->text(), QStringLiteral("选择密钥"));
    }

    void editModelLoadsAuthentication_data()
    {
        QTest::addColumn<QString>("keyPath");
        QTest::addColumn<int>("authType");
        QTest::addColumn<QString>("authText");
        QTest::addColumn<bool>("keyKept");
        // An empty key path or the uuid of no stored key loads as password auth and clears the key
        // uuid; the uuid of a stored key loads as Public Key and keeps it.
        QTest::newRow("no key") << QString() << 0 << QStringLiteral("Password") << false;
        QTest::newRow("deleted key") << QStringLiteral("gone") << 0 << QStringLiteral("Password") << false;
        QTest::newRow("stored key") << QStringLiteral("stored") << 1 << QStringLiteral("Public Key") << true;
    }

    void editModelLoadsAuthentication()
    {
        QFETCH(QString, keyPath);
        QFETCH(int, authType);
        QFETCH(QString, authText);
        QFETCH(bool, keyKept);
        HostsFixture f;
        auto key = std::make_shared<SecureItem>(QStringLiteral("deploy"), QStringLiteral("pem"), 3,
                                                QStringLiteral("key"), QString());
        f.storage().storageSecure(key);
        const SSHAccountPtr host = f.addHost(QStringLiteral("10.1.1.1"), QString(), QStringLiteral("root"));
        host->port = 2222;
        host->password = QStringLiteral("pw");
        // The stored row uses the real key's uuid.
        host->keyPath = keyPath == QLatin1String("stored") ? key->uuid : keyPath;
        HostEditor& editor = *f.page().editor();
        // A stale key uuid is set first, to show that editModel replaces it.
        f.state().setKeyUuid(QStringLiteral("left over"));

        f.logic().editModel(0);
        QVERIFY(f.state().isEditing());
        QVERIFY(f.state().isExpanded());
        QCOMPARE(f.state().editIndex(), 0);
        QCOMPARE(editor.hostField()->text(), QStringLiteral("10.1.1.1"));
        QCOMPARE(editor.portField()->text(), QStringLiteral("2222"));
        QCOMPARE(editor.usernameField()->text(), QStringLiteral("root"));
        QCOMPARE(editor.passwordField()->text(), QStringLiteral("pw"));
        // The host was added with an empty name, so the name field stays empty rather than showing
        // the address.
        QCOMPARE(editor.nameField()->text(), QString());
        QCOMPARE(f.state().authType(), authType);
        QCOMPARE(f.state().authTypeController().text(), authText);
        QCOMPARE(editor.authSelector()->currentIndex(), authType);
        QCOMPARE(f.state().keyUuid(), keyKept ? key->uuid : QString());
        // Typing in edit mode never collapses the editor.
        typeInto(editor.hostField(), QString());
        QVERIFY(f.state().isExpanded());
    }

    void saveEditChangesTheLoadedHost()
    {
        HostsFixture f;
        auto group = std::make_shared<Group>(QStringLiteral("ops"), 0xFF2196F3, 0);
        f.storage().storageGroup(group);
        // alpha, beta and gamma are added in that order; the newest comes first, so index 2 below
        // is alpha.
        const SSHAccountPtr edited = f.addHost(QStringLiteral("10.0.0.1"), QStringLiteral("alpha"));
        edited->group = group->uuid;
        edited->syncStatus = 1;
        f.addHost(QStringLiteral("10.0.0.2"), QStringLiteral("beta"));
        f.addHost(QStringLiteral("10.0.0.3"), QStringLiteral("gamma"));
        HostEditor& editor = *f.page().editor();
        QSignalSpy toasts(ToastHost::current(), &ToastHost::toastShown);

        f.logic().editModel(2);
        // The shown list moves under the editor: a search, and a host arriving on top.
        QTest::keyClicks(f.page().searchField(), QStringLiteral("10.0"));
        // delta arrives on top and moves alpha to index 3, so shownHost(2) is now beta; the save
        // must still change alpha.
        f.addHost(QStringLiteral("10.0.0.4"), QStringLiteral("delta"));
        f.logic().onSearchChanged();
        QCOMPARE(f.logic().shownHost(2), f.storage().hosts().at(2));

        // An emptied name falls back to the host address.
        typeInto(editor.nameField(), QString());
        // The remark is trimmed.
        typeInto(editor.remarkField(), QStringLiteral(" rack 4 "));
        typeInto(editor.portField(), QStringLiteral("2200"));
        QTest::mouseClick(editor.saveButton(), Qt::LeftButton);

        QCOMPARE(edited->name, QStringLiteral("10.0.0.1"));
        QCOMPARE(edited->remark, QStringLiteral("rack 4"));
        QCOMPARE(edited->port, 2200);
        QCOMPARE(edited->group, group->uuid);
        // The key path is saved as an empty string.
        QCOMPARE(edited->keyPath, QString());
        // Saving bumps the version to 1 and resets the sync status from 1 to 0.
        QCOMPARE(edited->version, 1);
        QCOMPARE(edited->syncStatus, 0);
        QCOMPARE(f.storage().hosts().size(), 4);
        // alpha stays last: saving an edit does not move the host in the store.
        QCOMPARE(f.storage().hosts().last(), edited);
        QCOMPARE(lastToastTitle(toasts), QStringLiteral("修改成功"));
        QVERIFY(!f.state().isEditing());
        // Leaving edit mode resets the edit index to -1.
        QCOMPARE(f.state().editIndex(), -1);
        QCOMPARE(editor.hostField()->text(), QString());
        // The search is applied again.
        QCOMPARE(f.state().filteredHosts().size(), 4);
    }

    // Off by default, shown with its warning once the editor opens, loaded and saved with the host.
    void forwardAgentOption()
    {
        HostsFixture f;
        const SSHAccountPtr host = f.addHost(QStringLiteral("10.0.0.1"), QStringLiteral("alpha"));
        HostEditor& editor = *f.page().editor();
        f.page().show();
        // The option stays hidden until the editor expands.
        QVERIFY(!editor.forwardAgentBox()->isVisible());
        QTest::keyClicks(editor.hostField(), QStringLiteral("h"));
        QVERIFY(editor.forwardAgentBox()->isVisible());
        QVERIFY(editor.forwardAgentWarning()->isVisible());
        QVERIFY(!editor.forwardAgentBox()->isChecked());
        typeInto(editor.hostField(), QString());

        f.logic().editModel(0);
        QVERIFY(!editor.forwardAgentBox()->isChecked());
        // Clicks at x = 8, halfway down, on the check box's indicator.
        QTest::mouseClick(editor.forwardAgentBox(), Qt::LeftButton, {},
                          QPoint(8, editor.forwardAgentBox()->height() / 2));
        QTest::mouseClick(editor.saveButton(), Qt::LeftButton);
        QVERIFY(host->forwardAgent);
        // After saving, the box is cleared for the next host.
        QVERIFY(!editor.forwardAgentBox()->isChecked());

        f.logic().editModel(0);
        QVERIFY(editor.forwardAgentBox()->isChecked());
        f.logic().quitEditModel();
        // Quitting edit mode clears the box without saving.
        QVERIFY(!editor.forwardAgentBox()->isChecked());
    }

    // A rule added through the editor's dialogs is saved with the host; OK stays off until the rule could run, and a
    // listen address beyond this machine is marked.
    void forwardingRulesEdited()
    {
        HostsFixture f;
        const SSHAccountPtr host = f.addHost(QStringLiteral("10.0.0.1"), QStringLiteral("alpha"));
        HostEditor& editor = *f.page().editor();
        f.page().show();
        f.logic().editModel(0);
        // The forwarding button is visible in edit mode.
        QVERIFY(editor.forwardsButton()->isVisible());
        QTest::mouseClick(editor.forwardsButton(), Qt::LeftButton);
        // The rules dialog is created as a child of the editor.
        auto* rules = editor.findChild<ForwardRulesDialog*>();
        QVERIFY(rules);
        QTRY_VERIFY(rules->isVisible());
        QTest::mouseClick(rules->addButton(), Qt::LeftButton);
        auto* rule = rules->findChild<ForwardRuleDialog*>();
        QVERIFY(rule);
        QTRY_VERIFY(rule->isVisible());
        QPushButton* ok = rule->buttons()->button(QDialogButtonBox::Ok);
        // OK stays disabled until the listen port, target and target port are all filled in.
        QVERIFY(!ok->isEnabled());
        // selectAll makes the typed text replace the field's preset value.
        rule->listenPortField()->selectAll();
        QTest::keyClicks(rule->listenPortField(), QStringLiteral("15432"));
        QTest::keyClicks(rule->targetField(), QStringLiteral("db.internal"));
        QVERIFY(!ok->isEnabled());
        rule->targetPortField()->selectAll();
        QTest::keyClicks(rule->targetPortField(), QStringLiteral("5432"));
        QVERIFY(ok->isEnabled());
        QVERIFY(rule->warning()->text().isEmpty());
        rule->listenField()->selectAll();
        QTest::keyClicks(rule->listenField(), QStringLiteral("0.0.0.0"));
        QVERIFY(!rule->warning()->text().isEmpty());
        QTest::mouseClick(ok, Qt::LeftButton);
        QTRY_COMPARE(rules->list()->count(), 1);
        // Each rule is listed as "L listen:port → target:port", with a warning mark for an exposed
        // listen address.
        QVERIFY(rules->list()->item(0)->text().startsWith(QStringLiteral("L 0.0.0.0:15432 → db.internal:5432  ⚠")));
        QTest::mouseClick(rules->tunnelsOnlyBox(), Qt::LeftButton, {},
                          QPoint(8, rules->tunnelsOnlyBox()->height() / 2));
        // The rules dialog's own button box is found among its direct children, so the nested rule
        // dialog's box cannot be picked.
        QTest::mouseClick(
            rules->findChild<QDialogButtonBox*>(QString(), Qt::FindDirectChildrenOnly)->button(QDialogButtonBox::Ok),
            Qt::LeftButton);
        // The rules and the tunnels-only flag reach the host only through the editor's save.
        QTest::mouseClick(editor.saveButton(), Qt::LeftButton);
        QCOMPARE(host->forwards.size(), size_t(1));
        QCOMPARE(host->forwards[0].listen, QStringLiteral("0.0.0.0"));
        QCOMPARE(host->forwards[0].targetPort, 5432);
        QVERIFY(host->tunnelsOnly);
        // Opened again, the editor shows the saved rule; leaving it empties the list.
        f.logic().editModel(0);
        QVERIFY(editor.forwardsButton()->text().contains(QStringLiteral("(1)")));
        f.logic().quitEditModel();
        QVERIFY(editor.forwardsButton()->text().contains(QStringLiteral("(0)")));
    }

    // The jump host is picked from the saved hosts; none that would lead back to the edited host is offered, and a
    // loop that a change elsewhere made meanwhile is refused at save.
    void jumpHostChoice()
    {
        // gamma, alpha and beta are added in that order, so the shown list is beta (0), alpha (1),
        // gamma (2); beta already jumps through alpha.
        HostsFixture f;
        const SSHAccountPtr gamma = f.addHost(QStringLiteral("10.0.0.3"), QStringLiteral("gamma"));
        const SSHAccountPtr alpha = f.addHost(QStringLiteral("10.0.0.1"), QStringLiteral("alpha"));
        const SSHAccountPtr beta = f.addHost(QStringLiteral("10.0.0.2"), QStringLiteral("beta"));
        beta->jumpHost = alpha->uuid;
        HostEditor& editor = *f.page().editor();
        QComboBox* jump = editor.jumpSelector();
        f.page().show();
        // Each toast makes way for the next at once.
        ToastHost::setTimings(std::chrono::milliseconds(1), std::chrono::milliseconds(1));
        const auto restoreTimings = qScopeGuard([] { ToastHost::resetTimings(); });
        QSignalSpy toasts(ToastHost::current(), &ToastHost::toastShown);

        f.logic().editModel(1); // alpha
        QVERIFY(jump->isVisible());
        QCOMPARE(jump->currentText(), QStringLiteral("无跳板机"));
        QStringList offered;
        for (int i = 0; i < jump->count(); ++i)
            offered << jump->itemText(i);
        // Only "none" and gamma are offered, because beta leads back to alpha.
        QCOMPARE(offered, (QStringList{QStringLiteral("无跳板机"), QStringLiteral("gamma")}));
        jump->setFocus();
        // The Down key moves from "none" to gamma.
        QTest::keyClick(jump, Qt::Key_Down);
        QCOMPARE(f.state().jumpHost(), gamma->uuid);
        QTest::mouseClick(editor.saveButton(), Qt::LeftButton);
        QCOMPARE(alpha->jumpHost, gamma->uuid);
        // After the save the selector goes back to "none".
        QCOMPARE(jump->currentText(), QStringLiteral("无跳板机"));

        f.logic().editModel(2); // gamma, whose choice now excludes alpha and beta
        // gamma's only offer is "none": alpha goes through gamma, and beta goes through alpha.
        QCOMPARE(jump->count(), 1);
        f.logic().quitEditModel();

        f.logic().editModel(1);
        QCOMPARE(jump->currentText(), QStringLiteral("gamma"));
        gamma->jumpHost = beta->uuid; // a sync made gamma go through beta, which goes through alpha
        // The save is refused with the loop toast, the editor stays in edit mode, and alpha keeps
        // version 1 from its first save.
        QTest::mouseClick(editor.saveButton(), Qt::LeftButton);
        QTRY_COMPARE(lastToastTitle(toasts), QStringLiteral("跳板机形成循环"));
        QVERIFY(f.state().isEditing());
        QCOMPARE(alpha->version, 1);

        // A jump host deleted meanwhile stays named until another is chosen.
        gamma->jumpHost.reset();
        // Leaving edit mode before removing gamma, so the next editModel reloads alpha from the
        // store.
        f.logic().quitEditModel();
        // With gamma gone, the shown list is beta (0), alpha (1).
        f.storage().removeAccount(gamma);
        f.logic().editModel(1); // alpha, after beta
        // A removed jump host is shown as a deleted host, and saving keeps its uuid.
        QCOMPARE(jump->currentText(), QStringLiteral("已删除的主机"));
        QTest::mouseClick(editor.saveButton(), Qt::LeftButton);
        QCOMPARE(alpha->jumpHost, gamma->uuid);
    }

    void saveEditOfADeletedHostDoesNotBringItBack()
    {
        HostsFixture f;
        const SSHAccountPtr host = f.addHost(QStringLiteral("10.0.0.1"));
        HostEditor& editor = *f.page().editor();
        QSignalSpy toasts(ToastHost::current(), &ToastHost::toastShown);
        f.logic().editModel(0);
        // The host is removed while it is being edited.
        f.storage().removeAccount(host);
        // The save stores nothing, shows the save-failed toast and leaves edit mode.
        QTest::mouseClick(editor.saveButton(), Qt::LeftButton);
        QVERIFY(f.storage().hosts().isEmpty());
        QCOMPARE(lastToastTitle(toasts), QStringLiteral("保存失败"));
        QVERIFY(!f.state().isEditing());
    }

    void quitEditLeavesTheHostAlone()
    {
        HostsFixture f;
        const SSHAccountPtr host = f.addHost(QStringLiteral("10.0.0.1"), QStringLiteral("alpha"));
        // A JSON snapshot taken before editing, so it can be compared byte for byte afterwards.
        const QByteArray before = QByteArray::fromStdString(host->toJson().dump());
        HostEditor& editor = *f.page().editor();
        f.logic().editModel(0);
        QCOMPARE(shownButtons(editor), QStringLiteral("save quit"));
        typeInto(editor.nameField(), QStringLiteral("renamed"));
        choose(editor.authSelector(), QStringLiteral("Public Key"));
        QTest::mouseClick(editor.quitButton(), Qt::LeftButton);

        QCOMPARE(QByteArray::fromStdString(host->toJson().dump()), before);
        QVERIFY(!f.state().isEditing());
        QVERIFY(!f.state().isExpanded());
        // Quitting resets the auth type to 0 and leaves the selector with no item selected.
        QCOMPARE(f.state().authType(), 0);
        QCOMPARE(editor.authSelector()->currentIndex(), -1);
        QCOMPARE(editor.nameField()->text(), QString());
        QCOMPARE(editor.portField()->text(), QStringLiteral("22"));
        QCOMPARE(shownButtons(editor), QStringLiteral("connect connectSave sync"));
    }

    // Enter in edit mode stores a new host and stays on the host being edited.
    void enterWhileEditingAddsANewHost()
    {
        HostsFixture f;
        const SSHAccountPtr edited = f.addHost(QStringLiteral("127.0.0.1"), QStringLiteral("alpha"));
        // The port is set so that Enter's connection targets the refused port.
        edited->port = ItermFixture::refusedPort();
        HostEditor& editor = *f.page().editor();
        f.logic().editModel(0);
        // The new host is built from the loaded fields and placed first; the address field is
        // cleared, but the edit of alpha continues.
        QTest::keyClick(editor.hostField(), Qt::Key_Return);
        QCOMPARE(f.storage().hosts().size(), 2);
        QVERIFY(f.storage().hosts().first()->uuid != edited->uuid);
        QVERIFY(f.state().isEditing());
        QCOMPARE(editor.hostField()->text(), QString());
        QCOMPARE(f.logic().editedHost(), edited);
    }

    void syncButtonAsksForSync()
    {
        HostsFixture f;
        HostEditor& editor = *f.page().editor();
        // Counts the logic's sync requests, which the button must raise exactly once.
        QSignalSpy sync(&f.logic(), &HostsLogic::syncRequested);
        QCOMPARE(editor.syncButton()->text(), QStringLiteral("云同步"));
        QTest::mouseClick(editor.syncButton(), Qt::LeftButton);
        QCOMPARE(sync.size(), 1);
    }

private:
    // Lists the visible buttons in a fixed order, like the layout check above but for the buttons
    // only.
    static QString shownButtons(HostEditor& editor)
    {
        QStringList names;
        const QList<std::pair<QString, QWidget*>> buttons{{"connect", editor.connectButton()},
                                                          {"connectSave", editor.connectSaveButton()},
                                                          {"sync", editor.syncButton()},
                                                          {"save", editor.saveButton()},
                                                          {"quit", editor.quitButton()}};
        for (const auto& [name, button] : buttons) {
            if (button->isVisible())
                names.append(name);
        }
        return names.join(u' ');
    }
};

// Generates main, which creates the application object and runs every private slot as a test.
QTEST_MAIN(TestHostsEditor)
#include "test_hosts_editor.moc"
