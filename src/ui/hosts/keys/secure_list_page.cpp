/*
 * The key list panel. The constructor builds the import, generate and host-key buttons and the
 * PanelRows, then connects rebuild to the store's securesChanged, so each change to the stored
 * keys replaces all rows. Each SecureRow's signals come back here: show the public key; select,
 * which calls m_select and then closes the top overlay; and delete, which closes the list before
 * asking for confirmation. The import, generate and known-hosts panels open as further overlays
 * over this one.
 */
#include "ui/hosts/keys/secure_list_page.h"

#include "i18n/i18n.h"
#include "model/clock.h"
#include "ssh/ssh_connection.h"
#include "store/host_storage.h"
#include "ui/base/panel_colors.h"
#include "ui/hosts/keys/add_secure_widget.h"
#include "ui/hosts/keys/generate_key_widget.h"
#include "ui/hosts/keys/key_panels.h"
#include "ui/hosts/keys/known_hosts_panel.h"
#include "ui/hosts/keys/secure_row.h"
#include "ui/hosts/panel_rows.h"
#include "ui/widgets/dialogs.h"
#include "ui/widgets/overlay_service.h"
#include "ui/widgets/panel_parts.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr QSize importPanelSize{320, 420};
constexpr QSize knownHostsSize{520, 420};
} // namespace

SecureListPage::SecureListPage(HostStorage& storage, Select select, QWidget* parent)
    : QWidget(parent), m_storage(storage), m_select(std::move(select))
{
    setPanelBackground(this, panelColor().value());
    auto* import = panelButton(QStringLiteral("导入"), this);
    import->setObjectName(QStringLiteral("secureListImport"));
    connect(import, &QPushButton::clicked, this, &SecureListPage::openImport);
    auto* generate = panelButton(QStringLiteral("生成"), this);
    generate->setObjectName(QStringLiteral("secureListGenerate"));
    connect(generate, &QPushButton::clicked, this, &SecureListPage::openGenerate);
    auto* knownHosts = panelButton(QStringLiteral("主机密钥"), this);
    knownHosts->setObjectName(QStringLiteral("secureListKnownHosts"));
    connect(knownHosts, &QPushButton::clicked, this, &SecureListPage::openKnownHosts);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addWidget(import);
    buttons->addWidget(generate);
    buttons->addWidget(knownHosts);

    m_list = new PanelRows(this);

    auto* column = new QVBoxLayout(this);
    // Room at the top for the overlay's close button.
    column->setContentsMargins(16, 40, 16, 16);
    column->setSpacing(12);
    column->addWidget(panelTitle(QStringLiteral("请选择证书"), this));
    column->addLayout(buttons);
    column->addWidget(m_list, 1);

    connect(&storage, &HostStorage::securesChanged, this, &SecureListPage::rebuild);
    rebuild();
}

void SecureListPage::rebuild()
{
    m_rows.clear();
    for (const SecureItemPtr& secure : m_storage.secures()) {
        // Rows get a visible select button only when a select callback was given; bool(m_select)
        // is false for an empty std::function.
        auto* row = new SecureRow(secure, bool(m_select));
        connect(row, &SecureRow::publicKeyRequested, this, [this, row] { showPublicKey(this, row->secure()); });
        connect(row, &SecureRow::selectRequested, this, [this, row] {
            // The callback runs before the overlay is removed, while this page and its row still
            // exist.
            m_select(row->secure()->uuid);
            OverlayService::removeTopOverlay();
        });
        connect(row, &SecureRow::deleteRequested, this, [this, row] { deleteSecure(row); });
        m_rows.append(row);
    }
    // PanelRows takes QWidget pointers, so the SecureRow list is copied into a QList<QWidget*>;
    // m_rows keeps the typed pointers for rows().
    m_list->setRows({m_rows.cbegin(), m_rows.cend()});
}

void SecureListPage::openImport()
{
    OverlayService::showOverlay(this, new AddSecureWidget(m_storage, panelColor().value()), importPanelSize.height(),
                                true, importPanelSize.width());
}

void SecureListPage::openGenerate()
{
    // The generate panel uses the import panel's size.
    OverlayService::showOverlay(this, new GenerateKeyWidget(m_storage, panelColor().value()), importPanelSize.height(),
                                true, importPanelSize.width());
}

void SecureListPage::openKnownHosts()
{
    // The panel reads the same file SshConnection reports as its known-hosts file, so a key
    // forgotten here matters on the next connection.
    OverlayService::showOverlay(this, new KnownHostsPanel(SshConnection::knownHostsFile()), knownHostsSize.height(),
                                true, knownHostsSize.width());
}

void SecureListPage::deleteSecure(SecureRow* row)
{
    // Taken before the overlay closes, since the row goes away with the list.
    const SecureItemPtr secure = row->secure();
    // Stamped whatever the answer: the record was touched.
    secure->timestamp = Clock::nowMs();
    // The question outlives the list, which goes with its overlay: it hangs on the window.
    QWidget* window = this->window();
    OverlayService::removeTopOverlay();
    // Copied into a local so the answer callback can capture the store without capturing this
    // page, which is gone by the time the question is answered.
    HostStorage& storage = m_storage;
    const QString question = i18n(QStringLiteral("确定要删除证书吗")) + QStringLiteral(" [") + secure->name +
                             QStringLiteral("] ？") + i18n(QStringLiteral("删除后将影响到使用该证书登录的主机")) +
                             QStringLiteral("，") + i18n(QStringLiteral("此操作无法恢复")) + QStringLiteral("！");
    askConfirm(
        window, i18n(QStringLiteral("删除证书")), question,
        [&storage, secure](bool accepted) {
            qInfo().noquote() << QStringLiteral("Delete key ") + secure->name + QStringLiteral(" answered: ") +
                                     (accepted ? QStringLiteral("OK") : QStringLiteral("cancel"));
            // Either answer is logged with the key's name; only acceptance removes the key.
            if (accepted)
                storage.removeSecure(secure);
        },
        DialogButtons{QString(), i18n(QStringLiteral("不删除"))});
}
