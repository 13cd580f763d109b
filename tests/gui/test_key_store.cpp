#include "host_panels_fixture.h"
#include "i18n/i18n.h"
#include "ssh/ssh_connection.h"
#include "ssh/ssh_private_key.h"
#include "ui/hosts/keys/add_secure_widget.h"
#include "ui/hosts/keys/generate_key_widget.h"
#include "ui/hosts/keys/key_panels.h"
#include "ui/hosts/keys/known_hosts_panel.h"
#include "ui/hosts/keys/public_key_panel.h"
#include "ui/hosts/keys/secure_list_page.h"
#include "ui/hosts/keys/secure_row.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>

namespace {

using Toast = HostPanelsFixture::Toast;

constexpr qint64 oneMiB = 1024 * 1024;

// Stands in for a stored key where nothing reads it.
const QByteArray fakeKey = "-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXktdjEAAAAA\n"
                           "-----END OPENSSH PRIVATE KEY-----\n";
const QString passphrase = QStringLiteral("s3cret pass");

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
    return std::make_shared<SecureItem>(name, QStringLiteral("pem"), int(fakeKey.size()), QString::fromUtf8(fakeKey),
                                        QString());
}

} // namespace

class TestKeyStore : public QObject
{
    Q_OBJECT

    QTemporaryDir m_files;
    // Private keys made by OpenSSH's ssh-keygen.
    QByteArray m_plainKey;
    QByteArray m_otherPlainKey;
    QByteArray m_encryptedKey; // ed25519, OpenSSH format, with passphrase
    QByteArray m_cyrillicKey;  // ed25519 with the passphrase "пароль"
    QByteArray m_rsaPemKey;    // RSA, PEM format, with passphrase

    QString keygen(const QString& name, const QStringList& type, const QString& secret, QByteArray* key)
    {
        const QString path = m_files.filePath(name);
        QFile::remove(path);
        QFile::remove(path + QStringLiteral(".pub"));
        QProcess process;
        process.start(QStringLiteral("ssh-keygen"),
                      QStringList{QStringLiteral("-q"), QStringLiteral("-f"), path, QStringLiteral("-N"), secret,
                                  QStringLiteral("-C"), QStringLiteral("made by ssh-keygen")} +
                          type);
        if (!process.waitForFinished(60000) || process.exitCode() != 0)
            return QStringLiteral("ssh-keygen failed: ") + QString::fromLocal8Bit(process.readAllStandardError());
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return QStringLiteral("no key made");
        *key = file.readAll();
        return {};
    }

    // The public line ssh-keygen derives from the private key at path: "type base64", comment left out.
    static QByteArray keygenPublicLine(const QString& path, const QString& secret)
    {
        QProcess process;
        process.start(QStringLiteral("ssh-keygen"),
                      {QStringLiteral("-y"), QStringLiteral("-P"), secret, QStringLiteral("-f"), path});
        if (!process.waitForFinished(60000) || process.exitCode() != 0)
            return {};
        return process.readAllStandardOutput().split(' ').mid(0, 2).join(' ').trimmed();
    }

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
    void initTestCase()
    {
        QVERIFY(m_files.isValid());
        const QStringList ed25519{QStringLiteral("-t"), QStringLiteral("ed25519")};
        for (const auto& [name, type, secret, key] :
             {std::tuple{QStringLiteral("plain"), ed25519, QString(), &m_plainKey},
              std::tuple{QStringLiteral("other"), ed25519, QString(), &m_otherPlainKey},
              std::tuple{QStringLiteral("encrypted"), ed25519, passphrase, &m_encryptedKey},
              std::tuple{QStringLiteral("cyrillic"), ed25519, QStringLiteral("пароль"), &m_cyrillicKey},
              std::tuple{QStringLiteral("rsa"),
                         QStringList{QStringLiteral("-t"), QStringLiteral("rsa"), QStringLiteral("-b"),
                                     QStringLiteral("2048"), QStringLiteral("-m"), QStringLiteral("PEM")},
                         passphrase, &m_rsaPemKey}}) {
            const QString error = keygen(name, type, secret, key);
            QVERIFY2(error.isEmpty(), qPrintable(error));
        }
    }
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
        QTest::newRow("no dot: the whole name is the type") << "id_rsa" << m_encryptedKey << " my key "
                                                            << "  s3cret pass "
                                                            << "my key"
                                                            << "id_rsa"
                                                            << "s3cret pass";
        QTest::newRow("last piece after the dot") << "server.key.pem" << m_plainKey << "web"
                                                  << "   "
                                                  << "web"
                                                  << "pem"
                                                  << "";
        QTest::newRow("Windows line ends kept") << "win.ppk" << QByteArray(m_plainKey).replace("\n", "\r\n") << "win"
                                                << ""
                                                << "win"
                                                << "ppk"
                                                << "";
        QTest::newRow("non-ASCII names and passphrase") << "ключ.key" << m_cyrillicKey << "ru"
                                                        << "пароль"
                                                        << "ru"
                                                        << "key"
                                                        << "пароль";
        QTest::newRow("PEM with passphrase") << "legacy.pem" << m_rsaPemKey << "legacy" << passphrase << "legacy"
                                             << "pem" << passphrase;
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

    void aKeyThatDoesNotOpenIsRefused_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("typedPassword");
        QTest::addColumn<QString>("reason");
        QTest::newRow("encrypted, no passphrase") << m_encryptedKey << "  "
                                                  << "该证书已加密，请输入证书密码";
        QTest::newRow("encrypted, wrong passphrase") << m_encryptedKey << "s3cret"
                                                     << "证书密码错误";
        QTest::newRow("PEM, wrong passphrase") << m_rsaPemKey << "s3cret pass!"
                                               << "证书密码错误";
        QTest::newRow("not a key") << QByteArray("ssh-ed25519 AAAAC3NzaC1lZDI1NTE5 a public key\n") << ""
                                   << "无法读取该证书：不是私钥，或格式不受支持";
    }

    // The key is read at "新增" as a login would read it: one that does not open is not stored, and the panel stays
    // for another passphrase.
    void aKeyThatDoesNotOpenIsRefused()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, typedPassword);
        QFETCH(QString, reason);
        HostPanelsFixture f;
        AddSecureWidget* panel = openImportPanel(f);
        importFile(panel, writeFile(QStringLiteral("id_ed25519"), content));
        fillAndAdd(panel, QStringLiteral("deploy"), typedPassword);

        QCOMPARE(f.lastToast(1), Toast(QStringLiteral("证书导入失败"), reason));
        QVERIFY(f.storage.secures().isEmpty());
        QCOMPARE(OverlayService::overlayEntries().size(), 2);
        auto* add = HostPanelsFixture::child<QPushButton>(panel, "secureAdd");
        QVERIFY(add->isEnabled());

        // The right passphrase, typed over the wrong one, lets an encrypted key in.
        if (!isEncryptedPrivateKey(content))
            return;
        auto* password = HostPanelsFixture::child<QLineEdit>(panel, "securePassword");
        password->clear();
        HostPanelsFixture::typeText(password, passphrase);
        QTest::mouseClick(add, Qt::LeftButton);
        QCOMPARE(f.lastToast(2).first, QStringLiteral("添加成功"));
        QCOMPARE(f.storage.getSecureOne(QStringLiteral("deploy"))->privateKeyPassword, passphrase);
    }

    void aKeyFileOfExactly1MiBIsRead()
    {
        QString error;
        const std::optional<KeyFile> file =
            readKeyFile(writeFile(QStringLiteral("big.pem"), QByteArray(oneMiB, 'k')), &error);
        QVERIFY2(file, qPrintable(error));
        QCOMPARE(qint64(file->text.size()), oneMiB);
    }

    // Opened from the hosts page, the list manages keys: no select buttons, but a new ed25519 key can be made there;
    // its public line follows, equal to what OpenSSH derives from the stored private key, and is copied on a click.
    void generateAKey()
    {
        HostPanelsFixture f;
        f.storage.storageSecure(makeKey(QStringLiteral("old")));
        showSecureList(&f.window, f.storage, nullptr);
        SecureListPage* list = f.topPanel<SecureListPage>();
        QVERIFY(HostPanelsFixture::child<QAbstractButton>(list->rows().first(), "secureSelect")->isHidden());
        QTest::mouseClick(HostPanelsFixture::child<QPushButton>(list, "secureListGenerate"), Qt::LeftButton);
        auto* panel = f.topPanel<GenerateKeyWidget>();
        QVERIFY(panel);

        // A taken name is refused before anything is made.
        HostPanelsFixture::typeText(HostPanelsFixture::child<QLineEdit>(panel, "generateName"), QStringLiteral("old"));
        QTest::mouseClick(HostPanelsFixture::child<QPushButton>(panel, "generateKey"), Qt::LeftButton);
        QCOMPARE(f.lastToast(1).first, QStringLiteral("该名称已被占用"));

        auto* name = HostPanelsFixture::child<QLineEdit>(panel, "generateName");
        name->clear();
        HostPanelsFixture::typeText(name, QStringLiteral(" laptop key "));
        HostPanelsFixture::typeText(HostPanelsFixture::child<QLineEdit>(panel, "generatePassword"), passphrase);
        QTest::mouseClick(HostPanelsFixture::child<QPushButton>(panel, "generateKey"), Qt::LeftButton);

        QTRY_VERIFY_WITH_TIMEOUT(f.topPanel<PublicKeyPanel>(), 10000);
        QCOMPARE(f.lastToast(2).first, QStringLiteral("生成成功"));
        QCOMPARE(OverlayService::overlayEntries().size(), 2);
        const SecureItemPtr key = f.storage.getSecureOne(QStringLiteral("laptop key"));
        QVERIFY(key);
        QCOMPARE(key->type, QStringLiteral("ed25519"));
        QCOMPARE(key->privateKeyPassword, passphrase);
        QCOMPARE(key->length, int(key->privateKey.size()));
        QVERIFY(key->privateKey.startsWith(QStringLiteral("-----BEGIN OPENSSH PRIVATE KEY-----")));
        QVERIFY(isEncryptedPrivateKey(key->privateKey.toUtf8()));
        QCOMPARE(list->rows().size(), 2);

        PublicKeyPanel* shown = f.topPanel<PublicKeyPanel>();
        QTRY_VERIFY(!shown->publicLine().isEmpty());
        const QString path = writeFile(QStringLiteral("generated"), key->privateKey.toUtf8());
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        const QByteArray expected = keygenPublicLine(path, passphrase);
        QVERIFY(expected.startsWith("ssh-ed25519 AAAA"));
        QCOMPARE(shown->publicLine(), QString::fromUtf8(expected) + QStringLiteral(" laptop key"));
        QCOMPARE(HostPanelsFixture::child<QPlainTextEdit>(shown, "publicKeyText")->toPlainText(), shown->publicLine());

        QGuiApplication::clipboard()->clear();
        QTest::mouseClick(HostPanelsFixture::child<QPushButton>(shown, "publicKeyCopy"), Qt::LeftButton);
        QCOMPARE(QGuiApplication::clipboard()->text(), shown->publicLine());
    }

    void publicLineOfAnImportedKey_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("secret");
        QTest::newRow("PEM RSA with passphrase") << "rsa" << passphrase;
        QTest::newRow("OpenSSH ed25519 without") << "plain"
                                                 << "";
    }

    void publicLineOfAnImportedKey()
    {
        QFETCH(QString, file);
        QFETCH(QString, secret);
        HostPanelsFixture f;
        QFile keyFile(m_files.filePath(file));
        QVERIFY(keyFile.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(keyFile.readAll());
        f.storage.storageSecure(std::make_shared<SecureItem>(QStringLiteral("server"), QStringLiteral("pem"),
                                                             int(text.size()), text, secret));
        showSecureList(&f.window, f.storage, [](const QString&) {});
        QTest::mouseClick(
            HostPanelsFixture::child<QAbstractButton>(f.topPanel<SecureListPage>()->rows().first(), "securePublicKey"),
            Qt::LeftButton);
        PublicKeyPanel* shown = f.topPanel<PublicKeyPanel>();
        QVERIFY(shown);
        QTRY_VERIFY_WITH_TIMEOUT(!shown->publicLine().isEmpty(), 10000);
        QCOMPARE(shown->publicLine(),
                 QString::fromUtf8(keygenPublicLine(keyFile.fileName(), secret)) + QStringLiteral(" server"));
    }

    // The trusted host keys are the lines of the program's own known_hosts file; forgetting one removes that host's
    // line only, and the list shows what is left.
    void trustedHostKeysAndForget()
    {
        HostPanelsFixture f;
        const QString knownHosts = SshConnection::knownHostsFile();
        const QByteArray key = " ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIGrl0bJ5lOMZyvn4M2SPHH1oNmD7L9Rgfc2CmEh4zKwn\n";
        const QByteArray kept = "10.0.0.1" + key + "# a comment\n" + "server.example" + key;
        {
            QFile file(knownHosts);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("10.0.0.1" + key + "# a comment\n[server.example]:2222" + key + "server.example" + key);
        }
        QProcess keygen;
        keygen.start(QStringLiteral("ssh-keygen"), {QStringLiteral("-l"), QStringLiteral("-f"), knownHosts});
        QVERIFY(keygen.waitForFinished(30000));
        const QByteArray fingerprint = keygen.readAllStandardOutput().split(' ').value(1);
        QVERIFY(fingerprint.startsWith("SHA256:"));

        showSecureList(&f.window, f.storage, nullptr);
        QTest::mouseClick(HostPanelsFixture::child<QPushButton>(f.topPanel<SecureListPage>(), "secureListKnownHosts"),
                          Qt::LeftButton);
        KnownHostsPanel* panel = f.topPanel<KnownHostsPanel>();
        QVERIFY(panel);
        const auto shown = [panel] {
            QStringList rows;
            for (const QWidget* row : panel->rows())
                rows << HostPanelsFixture::child<QLabel>(row, "knownHostName")->text() + QStringLiteral(" / ") +
                            HostPanelsFixture::child<QLabel>(row, "knownHostKey")->text();
            return rows;
        };
        const QString detail = QStringLiteral(" / ssh-ed25519 ") + QString::fromLatin1(fingerprint);
        QTRY_COMPARE(shown(),
                     (QStringList{"10.0.0.1" + detail, "[server.example]:2222" + detail, "server.example" + detail}));

        QTest::mouseClick(HostPanelsFixture::child<QAbstractButton>(panel->rows().at(1), "knownHostForget"),
                          Qt::LeftButton);
        QTRY_COMPARE(shown(), (QStringList{"10.0.0.1" + detail, "server.example" + detail}));
        QCOMPARE(f.lastToast(1).first, QStringLiteral("忘记主机密钥"));
        QFile file(knownHosts);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), kept);
        file.close();

        // Nothing trusted yet: the list says so.
        QVERIFY(QFile::remove(knownHosts));
        OverlayService::removeTopOverlay();
        QTest::mouseClick(HostPanelsFixture::child<QPushButton>(f.topPanel<SecureListPage>(), "secureListKnownHosts"),
                          Qt::LeftButton);
        auto* status = HostPanelsFixture::child<QLabel>(f.topPanel<KnownHostsPanel>(), "knownHostsStatus");
        QTRY_COMPARE(status->text(), QStringLiteral("还没有已信任的主机密钥"));
        QVERIFY(f.topPanel<KnownHostsPanel>()->rows().isEmpty());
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
        const QString good = writeFile(QStringLiteral("good.pem"), m_plainKey);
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
        QTRY_VERIFY(f.storage.getSecureOne(QStringLiteral("kept")));
        QCOMPARE(f.storage.getSecureOne(QStringLiteral("kept"))->privateKey, QString::fromUtf8(m_plainKey));
    }

    void aSecondImportReplacesTheFirst()
    {
        HostPanelsFixture f;
        AddSecureWidget* panel = openImportPanel(f);
        importFile(panel, writeFile(QStringLiteral("first.pem"), m_plainKey));
        importFile(panel, writeFile(QStringLiteral("second.key"), m_otherPlainKey));
        QCOMPARE(HostPanelsFixture::child<QLineEdit>(panel, "secureFile")->text(), QStringLiteral("second.key"));
        fillAndAdd(panel, QStringLiteral("k"));
        QTRY_VERIFY(f.storage.getSecureOne(QStringLiteral("k")));
        const SecureItemPtr key = f.storage.getSecureOne(QStringLiteral("k"));
        QCOMPARE(key->privateKey, QString::fromUtf8(m_otherPlainKey));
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
        QCOMPARE(existing->privateKey, QString::fromUtf8(fakeKey));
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
        importFile(panel, writeFile(QStringLiteral("id_ed25519"), m_plainKey));
        fillAndAdd(panel, QStringLiteral("fresh"));
        QTRY_COMPARE(shown().size(), 3);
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
