/*
 * Shows the download folder in effect and lets the user pick another one or go back to the
 * default. Only a picked folder is kept, under SessionTransfers::downloadFolderKey in the config
 * map. Both buttons change nothing but the config map. The label and the reset button follow
 * through redraw, which runs once at construction and again after each configsChanged, so the card
 * also reflects changes made elsewhere.
 */
#include "ui/setting/download_folder_card.h"

#include "i18n/i18n.h"
#include "session/session_transfers.h"
#include "store/host_storage.h"
#include "ui/setting/setting_card.h"
#include "ui/setting/setting_texts.h"
#include "ui/widgets/dialogs.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

DownloadFolderCard::DownloadFolderCard(HostStorage& storage, QWidget* parent) : QWidget(parent), m_storage(storage)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* card = new SettingCard(QStringLiteral("文件下载"), false, this);
    m_folder = plainText(QString(), 12, Qt::lightGray, card);
    m_folder->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_choose = new QPushButton(card);
    m_reset = new QPushButton(card);
    for (QPushButton* button : {m_choose, m_reset})
        button->setCursor(Qt::PointingHandCursor);
    // The bound setters run again on each language change, so both button texts follow the UI
    // language.
    I18n::instance().bind(m_choose, QStringLiteral("选择"), [this](const QString& text) { m_choose->setText(text); });
    I18n::instance().bind(m_reset, QStringLiteral("恢复默认"), [this](const QString& text) { m_reset->setText(text); });
    card->addRow(QStringLiteral("下载文件夹"), {}, {m_folder, m_choose, m_reset});
    layout->addWidget(card);

    connect(m_choose, &QPushButton::clicked, this, &DownloadFolderCard::choose);
    // Removing the entry, rather than storing an empty path, makes redraw fall back to the default
    // path and disable this button.
    connect(m_reset, &QPushButton::clicked, this,
            [this] { m_storage.removeConfig(SessionTransfers::downloadFolderKey); });
    connect(&m_storage, &HostStorage::configsChanged, this, &DownloadFolderCard::redraw);
    redraw();
}

void DownloadFolderCard::redraw()
{
    // A missing or empty entry means the default: the label then shows
    // SessionTransfers::getDownLoadPath(), and reset is disabled because there is nothing to
    // remove.
    const QString chosen = m_storage.configs().value(SessionTransfers::downloadFolderKey).toString();
    m_folder->setText(chosen.isEmpty() ? SessionTransfers::getDownLoadPath() : chosen);
    m_reset->setEnabled(!chosen.isEmpty());
}

void DownloadFolderCard::choose()
{
    // The picker answers later and starts at the folder the label shows. The QPointer skips the
    // store if the card was destroyed in the meantime, and a cancelled (nullopt) or empty answer
    // keeps the current choice.
    pickFolder(window(), i18n(QStringLiteral("选择下载文件夹")), m_folder->text(),
               [self = QPointer<DownloadFolderCard>(this)](std::optional<QString> folder) {
                   if (self && folder && !folder->isEmpty())
                       self->m_storage.setConfig(SessionTransfers::downloadFolderKey, *folder);
               });
}
