#include "ui/hosts/keys/add_secure_widget.h"

#include "app/i18n.h"
#include "model/clock.h"
#include "store/host_storage.h"
#include "ui/hosts/panel_parts.h"
#include "ui/widgets/dialogs.h"
#include "ui/widgets/overlay_service.h"
#include "ui/widgets/toast.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {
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
    m_file->setReadOnly(true);
    m_password->setObjectName(QStringLiteral("securePassword"));
    m_password->setEchoMode(QLineEdit::Password);

    auto* import = new QPushButton(QStringLiteral("导入"), this);
    import->setObjectName(QStringLiteral("secureImport"));
    import->setMinimumHeight(36);
    import->setCursor(Qt::PointingHandCursor);
    connect(import, &QPushButton::clicked, this, &AddSecureWidget::importSecureFile);
    auto* add = panelButton(QStringLiteral("新增"), this);
    add->setObjectName(QStringLiteral("secureAdd"));
    connect(add, &QPushButton::clicked, this, &AddSecureWidget::addSecure);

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
    column->addWidget(add);
}

void AddSecureWidget::importSecureFile()
{
    pickOpenFile(this, i18n(QStringLiteral("证书文件")), QString(), [this](const std::optional<QString>& path) {
        if (!path || path->isEmpty())
            return;
        QString error;
        std::optional<KeyFile> file = readKeyFile(*path, &error);
        if (!file) {
            showToastFail(i18n(QStringLiteral("证书导入失败")), error);
            return;
        }
        m_imported = std::move(file);
        m_file->setText(m_imported->name);
    });
}

void AddSecureWidget::addSecure()
{
    const QString name = m_name->text().trimmed();
    if (name.isEmpty()) {
        showToastFail(i18n(QStringLiteral("输入不能为空")), i18n(QStringLiteral("请检查您的证书名称是否输入")));
        return;
    }
    if (m_storage.getSecureOne(name)) {
        showToastFail(i18n(QStringLiteral("该名称已被占用")),
                      i18n(QStringLiteral("该证书名称已被占用，为防止混淆，请更改名称")));
        return;
    }
    if (!m_imported)
        return;
    const KeyFile& file = *m_imported;
    m_storage.storageSecure(
        std::make_shared<SecureItem>(name, file.type, int(file.text.size()), file.text, m_password->text().trimmed(),
                                     SyncFields{.uuid = std::nullopt, .timestamp = Clock::nowMs()}));
    showToastSuccess(QStringLiteral("添加成功"), i18n(QStringLiteral("新的证书文件")) + QStringLiteral(":") + name +
                                                     QStringLiteral(".+ ") + file.type +
                                                     i18n(QStringLiteral("已被添加")));
    // Tied to this panel: if the user closed it already, the timer must not close whatever is on top now.
    QTimer::singleShot(closeDelayMs, this, &OverlayService::removeTopOverlay);
}
