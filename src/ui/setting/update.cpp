/*
 * Builds the dialog that offers an update: a column with a title, a translated heading, the
 * release notes and a row of three buttons sized 2:1:1. Install passes the stored path to the
 * caller's callback and leaves the dialog in place. Cancel removes the top overlay. Skip records
 * the version in storage first, then removes the overlay. offer builds the dialog without a parent
 * and hands it to OverlayService at the class's fixed size.
 */
#include "ui/setting/update.h"

#include "i18n/i18n.h"
#include "store/host_storage.h"
#include "ui/base/panel_colors.h"
#include "ui/setting/setting_texts.h"
#include "ui/widgets/overlay_service.h"
#include "ui/widgets/panel_parts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

Update::Update(const QString& path, qint64 version, const QString& notes, HostStorage& storage,
               std::function<void(const QString& path)> install, QWidget* parent)
    : QWidget(parent), m_path(path)
{
    setPanelBackground(this, panelColor().value());
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(0);

    column->addWidget(translatedText(QStringLiteral("发现新版本"), 16, Qt::white, this));
    column->addSpacing(20);
    QLabel* heading = plainText(QString(), 14, Qt::lightGray, this);
    // The heading is bound rather than set once, so the lambda runs again on a language change;
    // the colon is appended to each translated text and is not part of the key.
    I18n::instance().bind(heading, QStringLiteral("本次更新内容如下"),
                          [heading](const QString& shown) { heading->setText(shown + QStringLiteral(":")); });
    column->addWidget(heading);
    column->addSpacing(10);
    m_notes = plainText(notes, 14, Qt::lightGray, this);
    column->addWidget(m_notes);
    column->addStretch(1);

    auto* buttons = new QHBoxLayout;
    m_install = panelButton(QStringLiteral("安装"), this);
    m_cancel = panelButton(QStringLiteral("取消"), this);
    m_skip = panelButton(QStringLiteral("跳过"), this);
    buttons->addWidget(m_install, 2);
    buttons->addWidget(m_cancel, 1);
    buttons->addWidget(m_skip, 1);
    column->addLayout(buttons);

    // The callback is moved into the lambda, which owns it from here on; an empty function makes
    // the button do nothing.
    connect(m_install, &QPushButton::clicked, this, [this, install = std::move(install)] {
        if (install)
            install(m_path);
    });
    connect(m_cancel, &QPushButton::clicked, this, [] { OverlayService::removeTopOverlay(); });
    // storage is captured by reference, so it has to outlive the dialog for the skip button to be
    // valid.
    connect(m_skip, &QPushButton::clicked, this, [&storage, version] {
        storage.storeSkipAppVersion(version);
        OverlayService::removeTopOverlay();
    });
}

void Update::offer(QWidget* context, const QString& path, qint64 version, const QString& notes, HostStorage& storage,
                   std::function<void(const QString& path)> install)
{
    // The dialog is built without a parent here and sized by the class constants, 300 wide by 450
    // high.
    OverlayService::showOverlay(context, new Update(path, version, notes, storage, std::move(install)), height, false,
                                width);
}

QString Update::notes() const
{
    // The label holds the notes exactly as passed to the constructor, so this returns them
    // unchanged.
    return m_notes->text();
}
