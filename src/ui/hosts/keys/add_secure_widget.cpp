/*
 * Builds the panel that imports a private key. importSecureFile reads a picked file through
 * readKeyFile into m_imported. addSecure checks the name, then tries to open the key with the
 * passphrase in a background task. The result callback restores the button, refuses a key that
 * does not open with a toast from keyProblemText, checks the name again and passes on to storeKey,
 * which saves a SecureItem and schedules the close. m_checking and the disabled button stop a
 * second press from starting another check.
 */
#include "ui/hosts/keys/add_secure_widget.h"

#include "i18n/i18n.h"
#include "model/clock.h"
#include "store/host_storage.h"
#include "ui/hosts/keys/key_name_check.h"
#include "ui/widgets/background_task.h"
#include "ui/widgets/dialogs.h"
#include "ui/widgets/overlay_service.h"
#include "ui/widgets/panel_parts.h"
#include "ui/widgets/toast.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// Long enough for the success toast to be read before the panel goes.
constexpr int closeDelayMs = 2000;
}

AddSecureWidget::AddSecureWidget(HostStorage& storage, const QColor& background, QWidget* parent)
    : QWidget(parent), m_storage(storage), m_name(panelField(QStringLiteral("证书备注"), this)),
      m_file(panelField(QStringLiteral("证书文件"), this)),
      m_password(panelField(QStringLiteral("证书密码(可选)"), this))
{
    setPanelBackground(this, background);
    m_name->setObjectName(QStringLiteral("secureName"));
    m_file->setObjectName(QStringLiteral("secureFile"));
    // Filled only by importSecureFile, with the picked file's name.
    m_file->setReadOnly(true);
    m_password->setObjectName(QStringLiteral("securePassword"));
    m_password->setEchoMode(QLineEdit::Password);

    auto* import = new QPushButton(QStringLiteral("导入"), this);
    import->setObjectName(QStringLiteral("secureImport"));
    import->setMinimumHeight(36);
    import->setCursor(Qt::PointingHandCursor);
    connect(import, &QPushButton::clicked, this, &AddSecureWidget::importSecureFile);
    m_add = panelButton(QStringLiteral("新增"), this);
    m_add->setObjectName(QStringLiteral("secureAdd"));
    connect(m_add, &QPushButton::clicked, this, &AddSecureWidget::addSecure);

    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(m_file, 1);
    fileRow->addWidget(import);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 40, 20, 20);
    column->setSpacing(16);
    column->addWidget(panelTitle(QStringLiteral("新增证书"), this));
    column->addWidget(m_name);
    column->addLayout(fileRow);
    column->addWidget(m_password);
    column->addStretch();
    column->addWidget(m_add);
}

void AddSecureWidget::importSecureFile()
{
    pickOpenFile(this, i18n(QStringLiteral("证书文件")), QString(), [this](const std::optional<QString>& path) {
        // A cancelled picker gives no path or an empty one and changes nothing.
        if (!path || path->isEmpty())
            return;
        QString error;
        std::optional<KeyFile> file = readKeyFile(*path, &error);
        // A refused file leaves m_imported and the shown name as they were.
        if (!file) {
            showToastFail(i18n(QStringLiteral("证书导入失败")), error);
            return;
        }
        // Only the name is shown; m_imported keeps the text and any certificate for addSecure.
        m_imported = std::move(file);
        m_file->setText(m_imported->name);
    });
}

void AddSecureWidget::addSecure()
{
    const QString name = m_name->text().trimmed();
    // Nothing happens without an imported file, while a check is running, or when acceptKeyName
    // refuses the name.
    if (!acceptKeyName(m_storage, name) || !m_imported || m_checking)
        return;
    // The key is read here as a login would read it, so a wrong passphrase is caught now and not at connect.
    m_checking = true;
    m_add->setEnabled(false);
    // A copy, so a file imported while the check runs does not change the key that gets stored.
    const KeyFile file = *m_imported;
    // The same trimmed passphrase is checked now and stored later.
    const QString passphrase = m_password->text().trimmed();
    runInBackground<PrivateKeyProblem>(
        this,
        [text = privateKeyText(file.text), passphrase = passphrase.toUtf8()] {
            return checkPrivateKey(text, passphrase);
        },
        [this, name, file, passphrase](PrivateKeyProblem problem) {
            // The button comes back in every outcome, before the result is looked at.
            m_checking = false;
            m_add->setEnabled(true);
            if (problem != PrivateKeyProblem::None) {
                showToastFail(i18n(QStringLiteral("证书导入失败")), keyProblemText(problem));
                return;
            }
            // Taken while the key was being read.
            if (!acceptKeyName(m_storage, name))
                return;
            storeKey(name, file, passphrase);
        });
}

void AddSecureWidget::storeKey(const QString& name, const KeyFile& file, const QString& passphrase)
{
    // The recorded size is the decoded text's length, not the file's size on disk.
    auto key = std::make_shared<SecureItem>(name, file.type, int(file.text.size()), file.text, passphrase,
                                            SyncFields{.uuid = std::nullopt, .timestamp = Clock::nowMs()});
    // A certificate is attached only when readKeyFile found one beside the key.
    if (!file.certificate.isEmpty())
        key->certificate = file.certificate;
    m_storage.storageSecure(key);
    showToastSuccess(QStringLiteral("添加成功"), i18n(QStringLiteral("新的证书文件")) + QStringLiteral(":") + name +
                                                     QStringLiteral(".+ ") + file.type +
                                                     i18n(QStringLiteral("已被添加")));
    // Tied to this panel: if the user closed it already, the timer must not close whatever is on top now.
    QTimer::singleShot(closeDelayMs, this, &OverlayService::removeTopOverlay);
}

QString keyProblemText(PrivateKeyProblem problem)
{
    // None maps to an empty text; the only caller shown asks only for the other values.
    switch (problem) {
    case PrivateKeyProblem::PassphraseNeeded:
        return i18n(QStringLiteral("该证书已加密，请输入证书密码"));
    case PrivateKeyProblem::WrongPassphrase:
        return i18n(QStringLiteral("证书密码错误"));
    case PrivateKeyProblem::Unreadable:
        return i18n(QStringLiteral("无法读取该证书：不是私钥，或格式不受支持"));
    case PrivateKeyProblem::None:
        break;
    }
    return {};
}
