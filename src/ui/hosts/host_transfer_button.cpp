/*
 * Runs the hosts import/export menu. Each entry opens a picker or a passphrase dialog whose
 * callback holds a QPointer, so nothing runs if the button is destroyed in the meantime. Reading,
 * writing, sealing and opening go through inBackground, and results come back on the button's
 * thread. An import flows from reading, through planning against current storage, to confirmation
 * and a backup, then plans again and applies. Once past the file and passphrase dialogs, each flow
 * ends by emitting transferEnded, while a cancelled dialog or a rejected passphrase returns
 * without it.
 */
#include "ui/hosts/host_transfer_button.h"

#include "i18n/i18n.h"
#include "store/host_storage.h"
#include "store/transfer/bundle_import.h"
#include "store/transfer/host_import.h"
#include "store/transfer/hosts_csv.h"
#include "store/transfer/ssh_config_writer.h"
#include "ui/hosts/hosts_logic.h"
#include "ui/widgets/dialogs.h"
#include "ui/widgets/toast.h"

#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPointer>
#include <QThread>
#include <array>
#include <memory>

namespace {
// Runs work on a thread of its own, then done on context's thread (unless context is gone by then).
template <typename Result>
void inBackground(QObject* context, std::function<Result()> work, std::function<void(const Result&)> done)
{
    // The result lives in a shared_ptr because the worker lambda and the finished handler each
    // hold a copy. The worker writes it and done reads it only after finished, so they never touch
    // it at the same time.
    auto result = std::make_shared<Result>();
    QThread* thread = QThread::create([work = std::move(work), result] { *result = work(); });
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    // With context as the receiver, done is queued to context's thread and dropped if context is
    // destroyed first.
    QObject::connect(thread, &QThread::finished, context, [result, done = std::move(done)] { done(*result); });
    thread->start();
}

// An empty hosts optional means the read failed, and error then holds the reason.
struct ImportReading
{
    std::optional<ImportedHosts> hosts;
    QString error;
};

struct BundleReading
{
    std::optional<BundleContent> content;
    QString error;
};

BundleReading openBundle(const QString& path, const QString& passphrase)
{
    QFile file(path);
    // The size is checked before opening so an oversized file is rejected unread. A file that does
    // not exist reports size 0, passes this check and fails at open.
    if (file.size() > HostBundle::maxFileBytes)
        return {std::nullopt, QStringLiteral("%1 is larger than a bundle can be").arg(path)};
    if (!file.open(QIODevice::ReadOnly))
        return {std::nullopt, QStringLiteral("%1 cannot be read: %2").arg(path, file.errorString())};
    // The variant holds either the opened content or a message saying why it could not be opened.
    std::variant<BundleContent, QString> opened = HostBundle::open(file.read(HostBundle::maxFileBytes), passphrase);
    if (QString* problem = std::get_if<QString>(&opened))
        return {std::nullopt, *problem};
    return {std::move(std::get<BundleContent>(opened)), {}};
}
} // namespace

HostTransferButton::HostTransferButton(HostsLogic& logic, QWidget* parent)
    : QPushButton(parent), m_logic(logic), m_menu(new QMenu(this))
{
    setObjectName(QStringLiteral("hostsTransfer"));
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(30);
    setMenu(m_menu);
    I18n::instance().bind(this, QStringLiteral("导入/导出"), [this](const QString& text) { setText(text); });
    // Each action starts with empty text; I18n binding supplies its label, and triggered runs the
    // given lambda with this as context.
    const auto entry = [this](const QString& source, std::function<void()> run) {
        QAction* action = m_menu->addAction(QString());
        I18n::instance().bind(action, source, [action](const QString& text) { action->setText(text); });
        connect(action, &QAction::triggered, this, std::move(run));
    };
    entry(QStringLiteral("导出为 OpenSSH 配置"), [this] { chooseExport(Export::SshConfig); });
    entry(QStringLiteral("导出为 CSV"), [this] { chooseExport(Export::Csv); });
    entry(QStringLiteral("导出加密备份包（含密码和密钥）"), [this] { chooseBundleExport(); });
    m_menu->addSeparator();
    entry(QStringLiteral("从 OpenSSH 配置导入"), [this] { chooseImport(ImportFormat::SshConfig); });
    entry(QStringLiteral("从 CSV 导入"), [this] { chooseImport(ImportFormat::Csv); });
    entry(QStringLiteral("从 PuTTY 会话 (.reg) 导入"), [this] { chooseImport(ImportFormat::PuttyRegistry); });
    entry(QStringLiteral("从加密备份包导入"), [this] { chooseBundleImport(); });
}

void HostTransferButton::chooseExport(Export format)
{
    const bool config = format == Export::SshConfig;
    // The suggested file sits in the home directory. Only CSV gets a file filter; the OpenSSH
    // config gets none.
    const QString suggested =
        QDir::homePath() + (config ? QStringLiteral("/ostrel-hosts.config") : QStringLiteral("/ostrel-hosts.csv"));
    pickSaveFile(
        window(), i18n(QStringLiteral("导出主机")), suggested,
        [self = QPointer<HostTransferButton>(this), format](std::optional<QString> path) {
            // A missing or empty path means the picker was cancelled.
            if (self && path && !path->isEmpty())
                self->exportTo(format, *path);
        },
        config ? QString() : QStringLiteral("CSV (*.csv)"));
}

void HostTransferButton::exportTo(Export format, const QString& path)
{
    HostStorage& storage = m_logic.storage();
    // The hosts are loaded and converted on this thread; only the serialising and the writing go
    // to the worker.
    storage.waitForHosts();
    const QList<ImportedHost> hosts = exportedHosts(storage.hosts(), storage.groups());
    inBackground<QString>(
        this,
        [format, path, hosts] {
            const QByteArray bytes =
                format == Export::SshConfig ? SshConfigWriter::write(hosts).toUtf8() : HostsCsv::write(hosts);
            // writeExportFile's result is an error text, empty on success, which is what the done
            // handler tests.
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
            // readImportFile returns no hosts on failure and leaves the reason in reading.error.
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
    // When the plan changes nothing, its summary is only shown as an alert; no confirmation and no
    // backup follow.
    if (!plan.changesAnything()) {
        showAlert(window(), i18n(QStringLiteral("导入主机")), plan.summary());
        Q_EMIT transferEnded();
        return;
    }
    confirmImport(plan.summary(), [this, read] {
        // Planned again: the hosts may have changed while the question was open.
        HostStorage& storage = m_logic.storage();
        // The toast shows the summary of this second plan, not the one the user confirmed.
        const HostImport plan = HostImport::plan(read, storage.hosts(), storage.groups());
        plan.apply(storage);
        return plan.summary();
    });
}

void HostTransferButton::confirmImport(const QString& summary, std::function<QString()> apply)
{
    askConfirm(
        window(), i18n(QStringLiteral("导入主机")), summary,
        [self = QPointer<HostTransferButton>(this), apply = std::move(apply)](bool confirmed) {
            // If the button is gone, nothing more happens, and transferEnded is not emitted
            // either.
            if (!self)
                return;
            if (!confirmed) {
                Q_EMIT self->transferEnded();
                return;
            }
            // The backup is taken before apply runs. self is checked again because the backup may
            // finish after the button is destroyed.
            self->m_logic.backUpBeforeImport([self, apply] {
                if (!self)
                    return;
                showToastSuccess(i18n(QStringLiteral("导入成功")), apply());
                Q_EMIT self->transferEnded();
            });
        },
        DialogButtons{i18n(QStringLiteral("导入")), i18n(QStringLiteral("取消")), false, false});
}

void HostTransferButton::chooseBundleExport()
{
    askTexts(
        window(), i18n(QStringLiteral("导出加密备份包")),
        i18n(QStringLiteral(
                 "备份包含全部主机、密钥、命令和分组，连同密码，用口令加密（至少 %1 个字符）。忘记口令就无法打开。"))
            .arg(minPassphraseLength),
        {{i18n(QStringLiteral("口令")), {}, true}, {i18n(QStringLiteral("再次输入口令")), {}, true}},
        [self = QPointer<HostTransferButton>(this)](std::optional<QStringList> texts) {
            // No texts means the dialog was cancelled.
            if (!self || !texts)
                return;
            const QString passphrase = texts->value(0);
            // The mismatch check comes before the length check; both end with a toast and no
            // transferEnded.
            if (passphrase != texts->value(1))
                return showToastFail(i18n(QStringLiteral("导出失败")), i18n(QStringLiteral("两次输入的口令不同")));
            // The length is counted in QString units, so 8 ASCII characters pass.
            if (passphrase.size() < minPassphraseLength)
                return showToastFail(i18n(QStringLiteral("导出失败")),
                                     i18n(QStringLiteral("口令至少 %1 个字符")).arg(minPassphraseLength));
            pickSaveFile(
                self->window(), i18n(QStringLiteral("导出加密备份包")),
                QDir::homePath() + QStringLiteral("/ostrel-backup.ostrelbundle"),
                [self, passphrase](std::optional<QString> path) {
                    if (self && path && !path->isEmpty())
                        self->exportBundleTo(*path, passphrase);
                },
                i18n(QStringLiteral("Ostrel 备份包 (*.ostrelbundle)")));
        });
}

void HostTransferButton::exportBundleTo(const QString& path, const QString& passphrase)
{
    HostStorage& storage = m_logic.storage();
    storage.waitForHosts();
    // Secrets and commands are included here, unlike the plain exports, which carry hosts and
    // groups only.
    const BundleContent content{storage.hosts(), storage.secures(), storage.commands(), storage.groups()};
    // Written out here, where the records live; only the slow sealing runs on a thread of its own.
    inBackground<QString>(
        this,
        [path, passphrase, records = HostBundle::recordsText(content)] {
            // A failed seal yields a fixed message instead of a file, and nothing is written.
            const std::optional<QByteArray> sealed = HostBundle::seal(records, passphrase);
            if (!sealed)
                return QStringLiteral("the bundle could not be encrypted");
            return writeExportFile(path, *sealed);
        },
        [this, counts = std::array{content.hosts.size(), content.keys.size(), content.commands.size(),
                                   content.groups.size()}](const QString& error) {
            if (error.isEmpty())
                showToastSuccess(i18n(QStringLiteral("导出成功")),
                                 i18n(QStringLiteral("已导出 %1 台主机、%2 个密钥、%3 条命令、%4 个分组，已加密"))
                                     .arg(counts[0])
                                     .arg(counts[1])
                                     .arg(counts[2])
                                     .arg(counts[3]));
            else
                showToastFail(i18n(QStringLiteral("导出失败")), error);
            Q_EMIT transferEnded();
        });
}

void HostTransferButton::chooseBundleImport()
{
    pickOpenFile(
        window(), i18n(QStringLiteral("导入主机")), QDir::homePath(),
        [self = QPointer<HostTransferButton>(this)](std::optional<QString> path) {
            if (!self || !path || path->isEmpty())
                return;
            // The passphrase is asked only after a file is chosen; the length rule is not applied
            // on import.
            askTexts(self->window(), i18n(QStringLiteral("从加密备份包导入")),
                     {{i18n(QStringLiteral("口令")), {}, true}},
                     [self, path = *path](std::optional<QStringList> texts) {
                         if (self && texts)
                             self->importBundleFrom(path, texts->value(0));
                     });
        },
        i18n(QStringLiteral("Ostrel 备份包 (*.ostrelbundle)")));
}

void HostTransferButton::importBundleFrom(const QString& path, const QString& passphrase)
{
    inBackground<BundleReading>(
        this, [path, passphrase] { return openBundle(path, passphrase); },
        [this](const BundleReading& reading) {
            if (!reading.content) {
                showToastFail(i18n(QStringLiteral("导入失败")), reading.error);
                Q_EMIT transferEnded();
                return;
            }
            previewBundle(*reading.content);
        });
}

void HostTransferButton::previewBundle(const BundleContent& bundle)
{
    HostStorage& storage = m_logic.storage();
    storage.waitForHosts();
    // The bundle plan is made against the whole storage, since a bundle also brings keys and
    // commands.
    const BundleImport plan = BundleImport::plan(bundle, storage);
    if (!plan.changesAnything()) {
        showAlert(window(), i18n(QStringLiteral("导入主机")), plan.summary());
        Q_EMIT transferEnded();
        return;
    }
    // The bundle is copied into the apply lambda and planned again when confirmed, as host imports
    // are.
    confirmImport(plan.summary(), [this, bundle] {
        HostStorage& storage = m_logic.storage();
        const BundleImport plan = BundleImport::plan(bundle, storage);
        plan.apply(storage);
        return plan.summary();
    });
}
