#include "ui/hosts/host_transfer_button.h"

#include "i18n/i18n.h"
#include "store/host_storage.h"
#include "store/transfer/host_import.h"
#include "store/transfer/hosts_csv.h"
#include "store/transfer/ssh_config_writer.h"
#include "ui/hosts/hosts_logic.h"
#include "ui/widgets/dialogs.h"
#include "ui/widgets/toast.h"

#include <QDir>
#include <QMenu>
#include <QPointer>
#include <QThread>
#include <memory>

namespace {
// Runs work on a thread of its own, then done on context's thread (unless context is gone by then).
template <typename Result>
void inBackground(QObject* context, std::function<Result()> work, std::function<void(const Result&)> done)
{
    auto result = std::make_shared<Result>();
    QThread* thread = QThread::create([work = std::move(work), result] { *result = work(); });
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    QObject::connect(thread, &QThread::finished, context, [result, done = std::move(done)] { done(*result); });
    thread->start();
}

struct ImportReading
{
    std::optional<ImportedHosts> hosts;
    QString error;
};
} // namespace

HostTransferButton::HostTransferButton(HostsLogic& logic, QWidget* parent)
    : QPushButton(parent), m_logic(logic), m_menu(new QMenu(this))
{
    setObjectName(QStringLiteral("hostsTransfer"));
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(30);
    setMenu(m_menu);
    I18n::instance().bind(this, QStringLiteral("导入/导出"), [this](const QString& text) { setText(text); });
    const auto entry = [this](const QString& source, std::function<void()> run) {
        QAction* action = m_menu->addAction(QString());
        I18n::instance().bind(action, source, [action](const QString& text) { action->setText(text); });
        connect(action, &QAction::triggered, this, std::move(run));
    };
    entry(QStringLiteral("导出为 OpenSSH 配置"), [this] { chooseExport(Export::SshConfig); });
    entry(QStringLiteral("导出为 CSV"), [this] { chooseExport(Export::Csv); });
    m_menu->addSeparator();
    entry(QStringLiteral("从 OpenSSH 配置导入"), [this] { chooseImport(ImportFormat::SshConfig); });
    entry(QStringLiteral("从 CSV 导入"), [this] { chooseImport(ImportFormat::Csv); });
    entry(QStringLiteral("从 PuTTY 会话 (.reg) 导入"), [this] { chooseImport(ImportFormat::PuttyRegistry); });
}

void HostTransferButton::chooseExport(Export format)
{
    const bool config = format == Export::SshConfig;
    const QString suggested =
        QDir::homePath() + (config ? QStringLiteral("/ostrel-hosts.config") : QStringLiteral("/ostrel-hosts.csv"));
    pickSaveFile(
        window(), i18n(QStringLiteral("导出主机")), suggested,
        [self = QPointer<HostTransferButton>(this), format](std::optional<QString> path) {
            if (self && path && !path->isEmpty())
                self->exportTo(format, *path);
        },
        config ? QString() : QStringLiteral("CSV (*.csv)"));
}

void HostTransferButton::exportTo(Export format, const QString& path)
{
    HostStorage& storage = m_logic.storage();
    storage.waitForHosts();
    const QList<ImportedHost> hosts = exportedHosts(storage.hosts(), storage.groups());
    inBackground<QString>(
        this,
        [format, path, hosts] {
            const QByteArray bytes =
                format == Export::SshConfig ? SshConfigWriter::write(hosts).toUtf8() : HostsCsv::write(hosts);
            return writeExportFile(path, bytes);
        },
        [this, count = hosts.size()](const QString& error) {
            if (error.isEmpty())
                showToastSuccess(i18n(QStringLiteral("导出成功")),
                                 i18n(QStringLiteral("已导出 %1 台主机，不含密码和密钥")).arg(count));
            else
                showToastFail(i18n(QStringLiteral("导出失败")), error);
            Q_EMIT transferEnded();
        });
}

void HostTransferButton::chooseImport(ImportFormat format)
{
    pickOpenFile(window(), i18n(QStringLiteral("导入主机")), QDir::homePath(),
                 [self = QPointer<HostTransferButton>(this), format](std::optional<QString> path) {
                     if (self && path && !path->isEmpty())
                         self->importFrom(format, *path);
                 });
}

void HostTransferButton::importFrom(ImportFormat format, const QString& path)
{
    inBackground<ImportReading>(
        this,
        [format, path] {
            ImportReading reading;
            reading.hosts = readImportFile(format, path, reading.error);
            return reading;
        },
        [this](const ImportReading& reading) {
            if (!reading.hosts) {
                showToastFail(i18n(QStringLiteral("导入失败")), reading.error);
                Q_EMIT transferEnded();
                return;
            }
            preview(*reading.hosts);
        });
}

void HostTransferButton::preview(const ImportedHosts& read)
{
    HostStorage& storage = m_logic.storage();
    storage.waitForHosts();
    const HostImport plan = HostImport::plan(read, storage.hosts(), storage.groups());
    if (!plan.changesAnything()) {
        showAlert(window(), i18n(QStringLiteral("导入主机")), plan.summary());
        Q_EMIT transferEnded();
        return;
    }
    askConfirm(
        window(), i18n(QStringLiteral("导入主机")), plan.summary(),
        [self = QPointer<HostTransferButton>(this), read](bool confirmed) {
            if (!self)
                return;
            if (!confirmed) {
                Q_EMIT self->transferEnded();
                return;
            }
            self->m_logic.backUpBeforeImport([self, read] {
                if (!self)
                    return;
                // Planned again: the hosts may have changed while the question was open.
                HostStorage& storage = self->m_logic.storage();
                const HostImport plan = HostImport::plan(read, storage.hosts(), storage.groups());
                plan.apply(storage);
                showToastSuccess(i18n(QStringLiteral("导入成功")), plan.summary());
                Q_EMIT self->transferEnded();
            });
        },
        DialogButtons{i18n(QStringLiteral("导入")), i18n(QStringLiteral("取消")), false, false});
}
