/*
 * Builds the panel that makes a new ed25519 key. generate checks the name, then calls
 * generateEd25519Key with the optional passphrase in a background task. The callback restores the
 * button, reports an empty result as a failure, checks the name again and stores a SecureItem of
 * type ed25519. It then removes the nearest enclosing overlay and opens showPublicKey in the same
 * window. The disabled button is the only in-flight flag.
 */
#include "ui/hosts/keys/generate_key_widget.h"

#include "i18n/i18n.h"
#include "model/clock.h"
#include "ssh/ssh_public_key.h"
#include "store/host_storage.h"
#include "ui/hosts/keys/key_name_check.h"
#include "ui/hosts/keys/key_panels.h"
#include "ui/widgets/background_task.h"
#include "ui/widgets/full_screen_overlay_widget.h"
#include "ui/widgets/overlay_service.h"
#include "ui/widgets/panel_parts.h"
#include "ui/widgets/toast.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
const QString keyType = QStringLiteral("ed25519");
}

GenerateKeyWidget::GenerateKeyWidget(HostStorage& storage, const QColor& background, QWidget* parent)
    : QWidget(parent), m_storage(storage), m_name(panelField(QStringLiteral("证书备注"), this)),
      m_password(panelField(QStringLiteral("证书密码(可选)"), this)),
      m_generate(panelButton(QStringLiteral("生成"), this))
{
    setPanelBackground(this, background);
    m_name->setObjectName(QStringLiteral("generateName"));
    m_password->setObjectName(QStringLiteral("generatePassword"));
    m_password->setEchoMode(QLineEdit::Password);
    m_generate->setObjectName(QStringLiteral("generateKey"));
    connect(m_generate, &QPushButton::clicked, this, &GenerateKeyWidget::generate);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 40, 20, 20);
    column->setSpacing(16);
    column->addWidget(panelTitle(QStringLiteral("生成密钥"), this));
    column->addWidget(m_name);
    column->addWidget(m_password);
    column->addStretch();
    column->addWidget(m_generate);
}

void GenerateKeyWidget::generate()
{
    const QString name = m_name->text().trimmed();
    // A disabled button means a key is still being made, so a second click is ignored.
    if (!m_generate->isEnabled() || !acceptKeyName(m_storage, name))
        return;
    m_generate->setEnabled(false);
    const QString passphrase = m_password->text().trimmed();
    runInBackground<QByteArray>(
        this, [passphrase = passphrase.toUtf8()] { return generateEd25519Key(passphrase); },
        [this, name, passphrase](const QByteArray& keyText) {
            m_generate->setEnabled(true);
            // An empty key text is how generation reports failure.
            if (keyText.isEmpty()) {
                showToastFail(i18n(QStringLiteral("生成失败")), i18n(QStringLiteral("无法生成密钥")));
                return;
            }
            // Taken while the key was being made.
            if (!acceptKeyName(m_storage, name))
                return;
            // The key is stored as text, its size the decoded length, with the same trimmed
            // passphrase it was made with.
            const QString text = QString::fromUtf8(keyText);
            auto secure = std::make_shared<SecureItem>(name, keyType, int(text.size()), text, passphrase,
                                                       SyncFields{.uuid = std::nullopt, .timestamp = Clock::nowMs()});
            m_storage.storageSecure(secure);
            showToastSuccess(i18n(QStringLiteral("生成成功")), i18n(QStringLiteral("新的证书文件")) +
                                                                   QStringLiteral(":") + name +
                                                                   i18n(QStringLiteral("已被添加")));
            // This panel goes with its own overlay (whatever lies on top); the public line opens in its place.
            QWidget* window = this->window();
            // Stops at the first FullScreenOverlayWidget ancestor; with none, nothing is removed
            // and the public key still opens.
            for (QWidget* ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
                if (auto* overlay = qobject_cast<FullScreenOverlayWidget*>(ancestor)) {
                    OverlayService::removeOverlay(overlay);
                    break;
                }
            }
            showPublicKey(window, secure);
        });
}
