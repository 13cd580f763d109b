#include "hosts_fixture.h"
#include "session/my_term.h"
#include "sshd_fixture.h"
#include "ui/hosts/fill_button.h"
#include "ui/hosts/host_editor.h"
#include "ui/hosts/hosts_table.h"
#include "ui/iterm/my_term_view.h"

#include <QLineEdit>
#include <QTest>

namespace {

constexpr int connectWait = 15000;

void typeInto(QLineEdit* field, const QString& text)
{
    field->clear();
    QTest::keyClicks(field, text);
}

} // namespace

// Hosts connect from the hosts page with their own credentials, against a real sshd.
class TestHostsConnect : public QObject
{
    Q_OBJECT

private:
    void fillEditor(HostEditor& editor)
    {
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
        f.addHost(QStringLiteral("127.0.0.1"), QStringLiteral("older"));
        HostEditor& editor = *f.page().editor();
        fillEditor(editor);
        QTest::keyClick(editor.hostField(), Qt::Key_Return);

        QCOMPARE(f.storage().hosts().size(), 2);
        const SSHAccountPtr stored = f.storage().hosts().first();
        QCOMPARE(stored->host, QStringLiteral("127.0.0.1"));
        QCOMPARE(stored->username, SshdFixture::user());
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
        QVERIFY(host->lastTime);
    }
};

QTEST_MAIN(TestHostsConnect)
#include "test_hosts_connect.moc"
