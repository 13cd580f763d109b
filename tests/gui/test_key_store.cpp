#include "app/i18n.h"
#include "host_panels_fixture.h"
#include "ui/hosts/keys/add_secure_widget.h"
#include "ui/hosts/keys/key_panels.h"
#include "ui/hosts/keys/secure_list_page.h"
#include "ui/hosts/keys/secure_row.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

namespace {

using Toast = HostPanelsFixture::Toast;

constexpr qint64 oneMiB = 1024 * 1024;

const QByteArray pemKey = "-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXktdjEAAAAA\n"
                          "-----END OPENSSH PRIVATE KEY-----\n";

// Everything logged while it lives, passed on to the handler before it.
class LogCapture
{
public:
    LogCapture() { s_previous = qInstallMessageHandler(&LogCapture::handle); }
    ~LogCapture() { qInstallMessageHandler(s_previous); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    static QStringList& lines()
    {
        static QStringList captured;
        return captured;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        lines().append(message);
        s_previous(type, context, message);
    }
    static inline QtMessageHandler s_previous = nullptr;
};

SecureItemPtr makeKey(const QString& name)
{
    return std::make_shared<SecureItem>(name, QStringLiteral("pem"), int(pemKey.size()), QString::fromUtf8(pemKey),
                                        QString());
}

} // namespace

class TestKeyStore : public QObject
{
    Q_OBJECT

    QTemporaryDir m_files;

    QString writeFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = m_files.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
            qFatal("Cannot write %s", qPrintable(path));
        return path;
    }

    // Opens the key list and, from it, the import panel.
    static AddSecureWidget* openImportPanel(HostPanelsFixture& f, QStringList* selected = nullptr)
    {
        showSecureList(&f.window, f.storage, [selected](const QString& uuid) {
            if (selected)
                selected->append(uuid);
        });
        QTest::mouseClick(HostPanelsFixture::child<QPushButton>(f.topPanel<SecureListPage>(), "secureListImport"),
                          Qt::LeftButton);
        return f.topPanel<AddSecureWidget>();
    }

    // Picks path in the import panel's file picker and waits for the answer to arrive.
    static void importFile(AddSecureWidget* panel, const std::optional<QString>& path)
    {
        DialogTestHooks::queueFiles(path ? std::optional(QStringList{*path}) : std::nullopt);
        QTest::mouseClick(HostPanelsFixture::child<QPushButton>(panel, "secureImport"), Qt::LeftButton);
        QTRY_COMPARE(DialogTestHooks::pendingAnswers(), 0);
        QCoreApplication::processEvents();
    }

    static void fillAndAdd(AddSecureWidget* panel, const QString& name, const QString& password = QString())
    {
        HostPanelsFixture::typeText(HostPanelsFixture::child<QLineEdit>(panel, "secureName"), name);
        HostPanelsFixture::typeText(HostPanelsFixture::child<QLineEdit>(panel, "securePassword"), password);
        QTest::mouseClick(HostPanelsFixture::child<QPushButton>(panel, "secureAdd"), Qt::LeftButton);
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_files.isValid()); }
    void init() { I18n::instance().setLocale(QStringLiteral("zh_CN")); }

    void importAndAdd_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("typedName");
        QTest::addColumn<QString>("typedPassword");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("password");
        QTest::newRow("no dot: the whole name is the type") << "id_rsa" << pemKey << " my key "
                                                            << "  s3cret pass "
                                                            << "my key"
                                                            << "id_rsa"
                                                            << "s3cret pass";
        QTest::newRow("last piece after the dot") << "server.key.pem" << pemKey << "web"
                                                  << "   "
                                                  << "web"
                                                  << "pem"
                                                  << "";
        QTest::newRow("Windows line ends kept") << "win.ppk" << QByteArray(pemKey).replace("\n", "\r\n") << "win"
                                                << ""
                                                << "win"
                                                << "ppk"
                                                << "";
        QTest::newRow("non-ASCII text counts characters") << "ключ.key" << QByteArray("é—ключ\n") << "ru"
                                                          << "пароль"
                                                          << "ru"
                                                          << "key"
                                                          << "пароль";
        QTest::newRow("exactly 1 MiB") << "big.pem" << QByteArray(oneMiB, 'k') << "big"
                                       << ""
                                       << "big"
                                       << "pem"
                                       << "";
    }

    void importAndAdd()
    {
        QFETCH(QString, fileName);
        QFETCH(QByteArray, content);
        QFETCH(QString, typedName);
        QFETCH(QString, typedPassword);
        QFETCH(QString, name);
        QFETCH(QString, type);
        QFETCH(QString, password);
        HostPanelsFixture f;
        const QString path = writeFile(fileName, content);
        const QString text = QString::fromUtf8(content);
        LogCapture log;

        AddSecureWidget* panel = openImportPanel(f);
        QVERIFY(panel);
        importFile(panel, path);
        QCOMPARE(HostPanelsFixture::child<QLineEdit>(panel, "secureFile")->text(), fileName);
        fillAndAdd(panel, typedName, typedPassword);

        QCOMPARE(f.lastToast(1),
                 Toast(QStringLiteral("添加成功"), QStringLiteral("新的证书文件:%1.+ %2已被添加").arg(name, type)));
        QCOMPARE(f.storage.secures().size(), 1);
        const SecureItemPtr key = f.storage.getSecureOne(name);
        QVERIFY(key);
        QCOMPARE(key->type, type);
        QCOMPARE(key->privateKey, text);
        QCOMPARE(key->length, int(text.size()));
        QCOMPARE(key->privateKeyPassword, password);
        QCOMPARE(key->timestamp, HostPanelsFixture::now().toMSecsSinceEpoch());
        QCOMPARE(key->version, 0);
        QVERIFY(!key->isSyn);
        QCOMPARE(key->uuid.size(), 36);

        // The file is described in the log; its text and the passphrase never are.
        const QStringList lines = LogCapture::lines();
        QVERIFY(!lines.filter(path).isEmpty());
        for (const QString& line : lines) {
            QVERIFY2(!line.contains(text.trimmed().left(20)), qPrintable(line));
            if (!password.isEmpty())
                QVERIFY2(!line.contains(password), qPrintable(line));
        }
    }

    void aRefusedFileKeepsTheOneImportedBefore_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("reason");
        QTest::newRow("over 1 MiB") << "huge.pem" << QByteArray(oneMiB + 1, 'k') << "证书文件不能大于 1 MiB";
        QTest::newRow("not UTF-8") << "bin.der" << QByteArray("\x30\x82\xff\xfe\x80key", 8)
                                   << "证书文件不是有效的 UTF-8 文本";
        QTest::newRow("a folder") << "folder" << QByteArray() << "证书文件不是普通文件";
    }

    void aRefusedFileKeepsTheOneImportedBefore()
    {
        QFETCH(QString, fileName);
        QFETCH(QByteArray, content);
        QFETCH(QString, reason);
        HostPanelsFixture f;
        const QString good = writeFile(QStringLiteral("good.pem"), pemKey);
        QString refused = m_files.filePath(fileName);
        if (content.isEmpty())
            QVERIFY(QDir(m_files.path()).mkpath(fileName));
        else
            refused = writeFile(fileName, content);

        AddSecureWidget* panel = openImportPanel(f);
        importFile(panel, good);
        importFile(panel, refused);
        QCOMPARE(f.lastToast(1), Toast(QStringLiteral("证书导入失败"), reason));
        QCOMPARE(HostPanelsFixture::child<QLineEdit>(panel, "secureFile")->text(), QStringLiteral("good.pem"));

        // A cancelled picker changes nothing either.
        importFile(panel, std::nullopt);
        fillAndAdd(panel, QStringLiteral("kept"));
        QCOMPARE(f.lastToast(2).first, QStringLiteral("添加成功"));
        QCOMPARE(f.storage.getSecureOne(QStringLiteral("kept"))->privateKey, QString::fromUtf8(pemKey));
    }

    void aSecondImportReplacesTheFirst()
    {
        HostPanelsFixture f;
        AddSecureWidget* panel = openImportPanel(f);
        importFile(panel, writeFile(QStringLiteral("first.pem"), pemKey));
        importFile(panel, writeFile(QStringLiteral("second.key"), "second key\n"));
        QCOMPARE(HostPanelsFixture::child<QLineEdit>(panel, "secureFile")->text(), QStringLiteral("second.key"));
        fillAndAdd(panel, QStringLiteral("k"));
        const SecureItemPtr key = f.storage.getSecureOne(QStringLiteral("k"));
        QVERIFY(key);
        QCOMPARE(key->privateKey, QStringLiteral("second key\n"));
        QCOMPARE(key->type, QStringLiteral("key"));
    }

    void addIsRefused_data()
    {
        QTest::addColumn<bool>("withFile");
        QTest::addColumn<QString>("typedName");
        QTest::addColumn<Toast>("toast");
        QTest::newRow("blank name") << true << "   " << Toast{"输入不能为空", "请检查您的证书名称是否输入"};
        QTest::newRow("taken name") << true << " prod "
                                    << Toast{"该名称已被占用", "该证书名称已被占用，为防止混淆，请更改名称"};
        QTest::newRow("no file yet") << false << "new" << Toast();
    }

    void addIsRefused()
    {
        QFETCH(bool, withFile);
        QFETCH(QString, typedName);
        QFETCH(Toast, toast);
        HostPanelsFixture f;
        const SecureItemPtr existing = makeKey(QStringLiteral("prod"));
        f.storage.storageSecure(existing);
        const qint64 counter = f.storage.getSynVersion();
        AddSecureWidget* panel = openImportPanel(f);
        if (withFile)
            importFile(panel, writeFile(QStringLiteral("other.pem"), "other\n"));

        fillAndAdd(panel, typedName);

        if (toast != Toast())
            QCOMPARE(f.lastToast(1), toast);
        QTest::qWait(20);
        QCOMPARE(f.toasts.size(), toast == Toast() ? 0 : 1);
        QCOMPARE(f.storage.secures(), QList<SecureItemPtr>{existing});
        QCOMPARE(existing->privateKey, QString::fromUtf8(pemKey));
        QCOMPARE(f.storage.getSynVersion(), counter);
        QCOMPARE(OverlayService::overlayEntries().size(), 2);
    }

    void theListFollowsTheStoreAndTheImportPanelClosesAlone()
    {
        HostPanelsFixture f;
        f.storage.storageSecure(makeKey(QStringLiteral("old")));
        f.storage.storageSecure(makeKey(QStringLiteral("new")));
        showSecureList(&f.window, f.storage, [](const QString&) {});
        QCOMPARE(OverlayService::overlayEntries().last()->box()->size(), QSize(350, 400));
        QVERIFY(OverlayService::overlayEntries().last()->closeButton());
        SecureListPage* list = f.topPanel<SecureListPage>();
        const auto shown = [list] {
            QStringList rows;
            for (const SecureRow* row : list->rows())
                rows << HostPanelsFixture::child<QLabel>(row, "secureName")->text() + QStringLiteral(" / ") +
                            HostPanelsFixture::child<QLabel>(row, "secureType")->text();
            return rows;
        };
        QCOMPARE(shown(), (QStringList{"new / Type: pem", "old / Type: pem"}));

        QTest::mouseClick(HostPanelsFixture::child<QPushButton>(list, "secureListImport"), Qt::LeftButton);
        QCOMPARE(OverlayService::overlayEntries().size(), 2);
        AddSecureWidget* panel = f.topPanel<AddSecureWidget>();
        importFile(panel, writeFile(QStringLiteral("id_ed25519"), pemKey));
        fillAndAdd(panel, QStringLiteral("fresh"));
        QCOMPARE(shown(), (QStringList{"fresh / Type: id_ed25519", "new / Type: pem", "old / Type: pem"}));

        QTRY_COMPARE_WITH_TIMEOUT(OverlayService::overlayEntries().size(), 1, 3000);
        QCOMPARE(f.topPanel<SecureListPage>(), list);
    }

    void selectingAKeyHandsOverItsUuidAndClosesTheList()
    {
        HostPanelsFixture f;
        const SecureItemPtr wanted = makeKey(QStringLiteral("wanted"));
        f.storage.storageSecure(wanted);
        f.storage.storageSecure(makeKey(QStringLiteral("other")));
        QStringList selected;
        showSecureList(&f.window, f.storage, [&selected](const QString& uuid) { selected << uuid; });
        const SecureRow* row = f.topPanel<SecureListPage>()->rows().at(1);
        QCOMPARE(row->secure(), wanted);

        QTest::mouseClick(HostPanelsFixture::child<QAbstractButton>(row, "secureSelect"), Qt::LeftButton);

        QCOMPARE(selected, QStringList{wanted->uuid});
        QVERIFY(OverlayService::overlayEntries().isEmpty());
    }

    void deleteKey_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::newRow("confirmed") << true;
        QTest::newRow("declined") << false;
    }

    void deleteKey()
    {
        QFETCH(bool, accept);
        HostPanelsFixture f;
        const SecureItemPtr key = makeKey(QStringLiteral("prod"));
        f.storage.storageSecure(key);
        auto host = std::make_shared<SSHAccount>(QStringLiteral("10.0.0.5"), 22, QStringLiteral("root"));
        host->keyPath = key->uuid;
        f.storage.storageAccount(host);
        showSecureList(&f.window, f.storage, [](const QString&) {});
        DialogTestHooks::queueConfirm(accept);

        QTest::mouseClick(
            HostPanelsFixture::child<QAbstractButton>(f.topPanel<SecureListPage>()->rows().first(), "secureDelete"),
            Qt::LeftButton);

        QVERIFY(OverlayService::overlayEntries().isEmpty());
        QCOMPARE(key->timestamp, HostPanelsFixture::now().toMSecsSinceEpoch());
        const AskedDialog asked = HostPanelsFixture::onlyDialogAsked();
        QCOMPARE(asked.kind, DialogKind::Confirm);
        QCOMPARE(asked.title, QStringLiteral("删除证书"));
        QCOMPARE(asked.text,
                 QStringLiteral("确定要删除证书吗 [prod] ？删除后将影响到使用该证书登录的主机，此操作无法恢复！"));

        QCOMPARE(f.storage.secures().isEmpty(), accept);
        // The host keeps its reference, which no longer resolves once the key is gone.
        QCOMPARE(host->keyPath, std::optional(key->uuid));
        QCOMPARE(bool(f.storage.getSecureOneByUID(*host->keyPath)), !accept);
    }
};

QTEST_MAIN(TestKeyStore)
#include "test_key_store.moc"
