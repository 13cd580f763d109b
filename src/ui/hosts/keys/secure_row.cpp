/*
 * Builds one row of the key list: the key's name in a 15-pixel font over its type, then three icon
 * buttons. Their clicks are forwarded unchanged as the row's public-key, select and delete signals
 * for the list page to handle. The row keeps the key so handlers can reach it through secure().
 */
#include "ui/hosts/keys/secure_row.h"

#include "i18n/i18n.h"
#include "ui/widgets/panel_parts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

SecureRow::SecureRow(SecureItemPtr secure, bool selectable, QWidget* parent)
    : QWidget(parent), m_secure(std::move(secure))
{
    auto* name = new QLabel(m_secure->name, this);
    name->setObjectName(QStringLiteral("secureName"));
    // Plain text keeps a name or type that holds markup characters from being rendered as rich
    // text.
    name->setTextFormat(Qt::PlainText);
    QFont nameFont = name->font();
    nameFont.setPixelSize(15);
    name->setFont(nameFont);
    auto* type = new QLabel(QStringLiteral("Type: ") + m_secure->type, this);
    type->setObjectName(QStringLiteral("secureType"));
    type->setTextFormat(Qt::PlainText);

    auto* publicKey = iconButton(QStringLiteral("vpn_key"), 20, Qt::white, this);
    publicKey->setObjectName(QStringLiteral("securePublicKey"));
    I18n::instance().bind(publicKey, QStringLiteral("公钥"),
                          [publicKey](const QString& text) { publicKey->setToolTip(text); });
    connect(publicKey, &QToolButton::clicked, this, &SecureRow::publicKeyRequested);
    auto* select = iconButton(QStringLiteral("radio_button_checked"), 20, Qt::white, this);
    select->setObjectName(QStringLiteral("secureSelect"));
    // Hidden rather than left out, so the remaining buttons keep the same order and layout in both
    // modes.
    select->setVisible(selectable);
    connect(select, &QToolButton::clicked, this, &SecureRow::selectRequested);
    auto* remove = iconButton(QStringLiteral("delete"), 20, Qt::white, this);
    remove->setObjectName(QStringLiteral("secureDelete"));
    connect(remove, &QToolButton::clicked, this, &SecureRow::deleteRequested);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(name);
    texts->addWidget(type);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 6, 6, 6);
    row->addLayout(texts, 1);
    row->addWidget(publicKey);
    row->addWidget(select);
    row->addWidget(remove);
}
