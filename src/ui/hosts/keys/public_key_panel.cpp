/*
 * Shows one stored key's public line. The constructor lays out the name, a read-only text box
 * holding a reading message and a disabled copy button, then derives the line in a background
 * task. On success the line is stored and shown, the button is enabled and publicLineReady is
 * emitted. copyLine then puts m_line on the clipboard.
 */
#include "ui/hosts/keys/public_key_panel.h"

#include "i18n/i18n.h"
#include "ssh/ssh_private_key.h"
#include "ssh/ssh_public_key.h"
#include "ui/base/panel_colors.h"
#include "ui/widgets/background_task.h"
#include "ui/widgets/panel_parts.h"
#include "ui/widgets/toast.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

PublicKeyPanel::PublicKeyPanel(SecureItemPtr secure, QWidget* parent) : QWidget(parent), m_secure(std::move(secure))
{
    setPanelBackground(this, panelColor().value());
    auto* name = new QLabel(m_secure->name, this);
    name->setTextFormat(Qt::PlainText);
    name->setAlignment(Qt::AlignCenter);
    m_text = new QPlainTextEdit(this);
    m_text->setObjectName(QStringLiteral("publicKeyText"));
    m_text->setReadOnly(true);
    m_text->setPlainText(i18n(QStringLiteral("正在读取公钥…")));
    m_copy = panelButton(QStringLiteral("复制公钥"), this);
    m_copy->setObjectName(QStringLiteral("publicKeyCopy"));
    // Disabled until the line is known, so a click cannot copy an empty m_line.
    m_copy->setEnabled(false);
    connect(m_copy, &QPushButton::clicked, this, &PublicKeyPanel::copyLine);

    auto* column = new QVBoxLayout(this);
    // Room at the top for the overlay's close button.
    column->setContentsMargins(16, 40, 16, 16);
    column->setSpacing(12);
    column->addWidget(panelTitle(QStringLiteral("公钥"), this));
    column->addWidget(name);
    column->addWidget(m_text, 1);
    column->addWidget(m_copy);

    runInBackground<std::optional<QByteArray>>(
        this,
        [text = privateKeyText(m_secure->privateKey), passphrase = m_secure->privateKeyPassword.toUtf8(),
         comment = m_secure->name] { return publicKeyLine(text, passphrase, comment); },
        [this](const std::optional<QByteArray>& line) {
            // On failure the copy button stays disabled and m_line stays empty.
            if (!line) {
                m_text->setPlainText(i18n(QStringLiteral("无法读取该证书：不是私钥，或密码不对")));
                return;
            }
            m_line = QString::fromUtf8(*line);
            m_text->setPlainText(m_line);
            m_copy->setEnabled(true);
            Q_EMIT publicLineReady(m_line);
        });
}

void PublicKeyPanel::copyLine()
{
    QGuiApplication::clipboard()->setText(m_line);
    showToastSuccess(i18n(QStringLiteral("已复制")),
                     i18n(QStringLiteral("公钥已复制，可粘贴到服务器的 authorized_keys")));
}
