/*
 * Integration tests for connecting from the hosts page to the loopback sshd: a host typed into the
 * editor and stored with Enter, a connection without storing, stored hosts that log in with an
 * encrypted or freshly generated key, and a trusted host key that is forgotten. Panels opened from
 * the page are reached through the topmost overlay, by type and by object name. Each connection is
 * judged by verifyLoggedIn, which waits for the tab's session to be connected and to show a shell
 * prompt.
 */
#include "hosts_fixture.h"
#include "session/my_term.h"
#include "sshd_fixture.h"
#include "ui/hosts/fill_button.h"
#include "ui/hosts/host_editor.h"
#include "ui/hosts/hosts_page.h"
#include "ui/hosts/hosts_table.h"
#include "ui/hosts/keys/generate_key_widget.h"
#include "ui/hosts/keys/known_hosts_panel.h"
#include "ui/hosts/keys/public_key_panel.h"
#include "ui/hosts/keys/secure_list_page.h"
#include "ui/iterm/my_term_view.h"
#include "ui/widgets/full_screen_overlay_widget.h"
#include "ui/widgets/overlay_service.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>

namespace {

constexpr int connectWait = 15000;

// Cleared first, so the typed text replaces whatever the field already holds.
void typeInto(QLineEdit* field, const QString& text)
{
    field->clear();
    QTest::keyClicks(field, text);
}

// The widget of type Panel in the topmost overlay.
template <typename Panel> Panel* topPanel()
{
    const QList<OverlayService::Entry> entries = OverlayService::overlayEntries();
    // The last overlay entry is the topmost; with no overlay, or no such panel in it, the result
    // is null.
    return entries.isEmpty() ? nullptr : entries.last()->findChild<Panel*>();
}

template <typename Widget> Widget* child(const QWidget* parent, const char* name)
{
    // A null parent gives null, so a lookup on a panel that never opened does not dereference it.
    return parent ? parent->findChild<Widget*>(QString::fromLatin1(name)) : nullptr;
}

void closeOverlays()
{
    while (!OverlayService::overlayEntries().isEmpty())
        OverlayService::removeTopOverlay();
}

// Double-clicks the host's row as a user does.
void openRow(HostsFixture& f, int row)
{
    HostsTable& table = *f.page().hosts();
    // Column 1 of the row; the single click selects it before the double click opens it.
    const QPoint at = table.visualRect(table.model()->index(row, 1)).center();
    QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(table.viewport(), Qt::LeftButton, {}, at);
}

// Opens the trusted host keys from the hosts page and gives the fingerprint shown for hostField ("" when none).
QString shownHostKey(HostsFixture& f, const QString& hostField)
{
    // Closes what is open first, so the keys page opened next is the topmost overlay that topPanel
    // looks in.
    closeOverlays();
    QTest::mouseClick(f.page().keysButton(), Qt::LeftButton);
    QTest::mouseClick(child<QPushButton>(topPanel<SecureListPage>(), "secureListKnownHosts"), Qt::LeftButton);
    KnownHostsPanel* panel = topPanel<KnownHostsPanel>();
    // "(not shown)" differs from the empty result for a missing entry, so a failed check prints
    // which case happened.
    if (!panel || !QTest::qWaitFor([panel] { return !panel->isReading(); }, 10000))
        return QStringLiteral("(not shown)");
    for (const TrustedHostKey& key : panel->keys()) {
        if (key.hostField == hostField)
            return key.fingerprint;
    }
    return {};
}

} // namespace

// Hosts connect from the hosts page with their own credentials, against a real sshd.
class TestHostsConnect : public QObject
{
    Q_OBJECT

private:
    void fillEditor(HostEditor& editor)
    {
        // The host field is typed without clearing; the other fields go through typeInto and
        // replace any existing text.
        QTest::keyClicks(editor.hostField(), QStringLiteral("127.0.0.1"));
        typeInto(editor.portField(), QString::number(m_sshd.port()));
        typeInto(editor.usernameField(), SshdFixture::user());
        typeInto(editor.passwordField(), SshdFixture::password());
    }

    // The session of the tab reaches the shell prompt.
    static void verifyLoggedIn(HostsFixture& f, const QString& title)
    {
        MyTermView* view = f.iterm().termView(title);
        QVERIFY(view);
        QTRY_VERIFY_WITH_TIMEOUT(
            view->term()->connected() && view->term()->terminal().bufferText().contains(QLatin1Char('$')), connectWait);
    }

    SshdFixture m_sshd;

private Q_SLOTS:
    void initTestCase() { SSHD_FIXTURE_START(m_sshd); }

    void enterStoresOnTopAndLogsIn()
    {
        HostsFixture f;
        // An existing host first, so the check that the new one is hosts().first() shows it was
        // stored on top.
        f.addHost(QStringLiteral("127.0.0.1"), QStringLiteral("older"));
        HostEditor& editor = *f.page().editor();
        fillEditor(editor);
        QTest::keyClick(editor.hostField(), Qt::Key_Return);

        QCOMPARE(f.storage().hosts().size(), 2);
        const SSHAccountPtr stored = f.storage().hosts().first();
        QCOMPARE(stored->host, QStringLiteral("127.0.0.1"));
        QCOMPARE(stored->username, SshdFixture::user());
        // The tab is titled by the host, and its session uses the very account object that was
        // stored.
        QCOMPARE(f.iterm().state().selectedTitle(), QStringLiteral("127.0.0.1"));
        QCOMPARE(f.iterm().termView(QStringLiteral("127.0.0.1"))->term()->account(), stored);
        verifyLoggedIn(f, QStringLiteral("127.0.0.1"));
    }

    void connectWithoutSaving()
    {
        HostsFixture f;
        HostEditor& editor = *f.page().editor();
        fillEditor(editor);
        QTest::mouseClick(editor.connectButton(), Qt::LeftButton);
        verifyLoggedIn(f, QStringLiteral("127.0.0.1"));
        QVERIFY(f.storage().hosts().isEmpty());
    }

    void storedHostLogsInWithItsEncryptedKey()
    {
        HostsFixture f;
        const QString keyText = QString::fromUtf8(m_sshd.ed25519Key());
        // The private key text from the sshd fixture, stored in the key store with its passphrase;
        // the host refers to it by uuid through keyPath.
        auto key = std::make_shared<SecureItem>(QStringLiteral("deploy"), QStringLiteral("key"), int(keyText.size()),
                                                keyText, QString::fromUtf8(SshdFixture::keyPassphrase()));
        f.storage().storageSecure(key);
        const SSHAccountPtr host =
            f.addHost(QStringLiteral("127.0.0.1"), QStringLiteral("keyed"), SshdFixture::user(), {}, m_sshd.port());
        host->keyPath = key->uuid;
        f.storage().storageAccount(host);

        HostsTable& table = *f.page().hosts();
        const QPoint row = table.visualRect(table.model()->index(0, 1)).center();
        QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, row);
        QTest::mouseDClick(table.viewport(), Qt::LeftButton, {}, row);
        QCOMPARE(f.iterm().state().selectedTitle(), QStringLiteral("keyed"));
        verifyLoggedIn(f, QStringLiteral("keyed"));
        // The stored host gets a last-used time once the connection has been made.
        QVERIFY(host->lastTime);
    }

    // A key made in the key store logs in once its public line is in the server's authorized_keys.
    void generatedKeyLogsIn()
    {
        HostsFixture f;
        QTest::mouseClick(f.page().keysButton(), Qt::LeftButton);
        QTest::mouseClick(child<QPushButton>(topPanel<SecureListPage>(), "secureListGenerate"), Qt::LeftButton);
        auto* panel = topPanel<GenerateKeyWidget>();
        QVERIFY(panel);
        QTest::keyClicks(child<QLineEdit>(panel, "generateName"), QStringLiteral("made here"));
        QTest::keyClicks(child<QLineEdit>(panel, "generatePassword"), QStringLiteral("pass phrase"));
        QTest::mouseClick(child<QPushButton>(panel, "generateKey"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(topPanel<PublicKeyPanel>() && !topPanel<PublicKeyPanel>()->publicLine().isEmpty(),
                                 connectWait);
        const QString line = topPanel<PublicKeyPanel>()->publicLine();
        QVERIFY(line.startsWith(QStringLiteral("ssh-ed25519 AAAA")));
        // Adds the public line to the server's authorized keys; an empty result means it worked.
        const QString error = m_sshd.authorizeKey(line.toUtf8());
        QVERIFY2(error.isEmpty(), qPrintable(error));
        closeOverlays();

        // The generated key is found in the store by the name typed into the form.
        const SecureItemPtr key = f.storage().getSecureOne(QStringLiteral("made here"));
        QVERIFY(key);
        const SSHAccountPtr host =
            f.addHost(QStringLiteral("127.0.0.1"), QStringLiteral("generated"), SshdFixture::user(), {}, m_sshd.port());
        host->keyPath = key->uuid;
        f.storage().storageAccount(host);
        openRow(f, 0);
        verifyLoggedIn(f, QStringLiteral("generated"));
    }

    // Forgetting a trusted host key makes the next connection take the server's key as for a host seen for the
    // first time, even when the server has a new key meanwhile (without the forget, that is a key mismatch).
    void forgottenHostKeyIsTakenAsUnknown()
    {
        HostsFixture f;
        const SSHAccountPtr host = f.addHost(QStringLiteral("127.0.0.1"), QStringLiteral("reinstalled"),
                                             SshdFixture::user(), {}, m_sshd.port());
        host->password = SshdFixture::password();
        const QString hostField = QStringLiteral("[127.0.0.1]:%1").arg(m_sshd.port());
        openRow(f, 0);
        verifyLoggedIn(f, QStringLiteral("reinstalled"));
        const QString before = shownHostKey(f, hostField);
        QVERIFY2(before.startsWith(QStringLiteral("SHA256:")), qPrintable(before));

        // shownHostKey left the known hosts panel open; the row to forget is the index of the
        // entry for this host.
        KnownHostsPanel* panel = topPanel<KnownHostsPanel>();
        const qsizetype row = std::find_if(panel->keys().cbegin(), panel->keys().cend(),
                                           [&](const TrustedHostKey& key) { return key.hostField == hostField; }) -
                              panel->keys().cbegin();
        // The spy is set before the click, so the relist after forgetting cannot be missed.
        QSignalSpy shown(panel, &KnownHostsPanel::keysShown);
        QTest::mouseClick(child<QAbstractButton>(panel->rows().at(row), "knownHostForget"), Qt::LeftButton);
        QVERIFY(shown.wait(10000));
        QVERIFY(std::none_of(panel->keys().cbegin(), panel->keys().cend(),
                             [&](const TrustedHostKey& key) { return key.hostField == hostField; }));
        closeOverlays();

        const QString restarted = m_sshd.restartWithNewHostKey();
        QVERIFY2(restarted.isEmpty(), qPrintable(restarted));
        openRow(f, 0);
        // A second tab from the same stored host is titled with a (1) suffix.
        verifyLoggedIn(f, QStringLiteral("reinstalled(1)"));
        const QString after = shownHostKey(f, hostField);
        QVERIFY2(after.startsWith(QStringLiteral("SHA256:")), qPrintable(after));
        // A different fingerprint shows that the new server key was taken and stored after the
        // forget.
        QVERIFY(after != before);
        closeOverlays();
    }
};

QTEST_MAIN(TestHostsConnect)
#include "test_hosts_connect.moc"
