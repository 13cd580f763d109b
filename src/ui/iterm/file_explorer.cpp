#include "ui/iterm/file_explorer.h"

#include "app/i18n.h"
#include "session/file_names.h"
#include "session/my_term.h"
#include "session/term_info_map.h"
#include "ssh/sftp_client.h"
#include "ui/widgets/dialogs.h"
#include "ui/widgets/material_icon.h"
#include "ui/widgets/toast.h"

#include <QDebug>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QProgressBar>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int iconSize = 18;

QToolButton* iconButton(const QString& icon, const QString& tip, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setFont(materialIconFont(iconSize));
    button->setText(icon);
    button->setToolTip(tip);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedSize(iconSize + 10, iconSize + 10);
    button->setStyleSheet(QStringLiteral("QToolButton { color: rgba(255, 255, 255, 160); border: none; }"));
    return button;
}

} // namespace

FileExplorer::FileExplorer(MyTerm* term, QString sessionKey, TermInfoMap& termInfoMap, QWidget* parent)
    : QWidget(parent), m_term(term), m_sessionKey(std::move(sessionKey)), m_termInfoMap(termInfoMap),
      m_sftpPoll(new QTimer(this)), m_directoryPoll(new QTimer(this))
{
    setObjectName(QStringLiteral("fileTreeView"));
    buildView();
    m_loading = true;
    showFiles();
    m_sftpPoll->setInterval(1000);
    connect(m_sftpPoll, &QTimer::timeout, this, &FileExplorer::pollSftp);
    m_sftpPoll->start();
    m_directoryPoll->setInterval(2000);
    connect(m_directoryPoll, &QTimer::timeout, this, &FileExplorer::pollCurrentDirectory);
    m_directoryPoll->start();
}

void FileExplorer::buildView()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 4, 8, 4);
    column->setSpacing(4);

    auto* bar = new QHBoxLayout;
    bar->setSpacing(2);
    m_backButton = iconButton(QStringLiteral("arrow_back"), QString(), this);
    connect(m_backButton, &QToolButton::clicked, this, &FileExplorer::backNavigate);
    bar->addWidget(m_backButton);
    m_pathStack = new QStackedWidget(this);
    m_pathLabel = new QLabel(m_currentPath, m_pathStack);
    m_pathLabel->setStyleSheet(QStringLiteral("color: rgba(255, 255, 255, 160); font-size: 14px;"));
    m_pathLabel->setCursor(Qt::IBeamCursor);
    m_pathLabel->installEventFilter(this);
    m_pathField = new QLineEdit(m_pathStack);
    connect(m_pathField, &QLineEdit::returnPressed, this, [this] {
        m_editingPath = false;
        m_pathStack->setCurrentWidget(m_pathLabel);
        navigateToPath(m_pathField->text());
    });
    m_pathStack->addWidget(m_pathLabel);
    m_pathStack->addWidget(m_pathField);
    m_pathStack->setFixedHeight(m_pathField->sizeHint().height());
    bar->addWidget(m_pathStack, 1);
    // Tooltips shown as written.
    m_uploadButton = iconButton(QStringLiteral("file_upload"), QStringLiteral("上传文件"), this);
    connect(m_uploadButton, &QToolButton::clicked, this, &FileExplorer::upload);
    bar->addWidget(m_uploadButton);
    m_newFolderButton = iconButton(QStringLiteral("create_new_folder"), QStringLiteral("创建文件夹"), this);
    connect(m_newFolderButton, &QToolButton::clicked, this, &FileExplorer::createFolder);
    bar->addWidget(m_newFolderButton);
    column->addLayout(bar);

    m_content = new QStackedWidget(this);
    m_spinner = new QProgressBar(m_content);
    m_spinner->setRange(0, 0); // busy
    m_spinner->setTextVisible(false);
    m_spinner->setMaximumHeight(4);
    auto* spinnerPage = new QWidget(m_content);
    auto* spinnerLayout = new QVBoxLayout(spinnerPage);
    spinnerLayout->addWidget(m_spinner);
    spinnerLayout->addStretch(1);
    m_list = new QListWidget(m_content);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setStyleSheet(QStringLiteral("QListWidget { background: transparent; }"));
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        const int row = m_list->row(item);
        if (row >= 0 && row < m_files.size() && m_files[row].icon == folderIcon())
            navigateTo(m_files[row].name);
    });
    m_content->addWidget(spinnerPage);
    m_content->addWidget(m_list);
    column->addWidget(m_content, 1);
}

bool FileExplorer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_pathLabel && event->type() == QEvent::MouseButtonRelease)
        editPath();
    return QWidget::eventFilter(watched, event);
}

void FileExplorer::editPath()
{
    m_editingPath = true;
    m_pathField->setText(m_currentPath);
    m_pathStack->setCurrentWidget(m_pathField);
    m_pathField->setCursorPosition(int(m_pathField->text().size()));
    m_pathField->setFocus();
}

void FileExplorer::pollSftp()
{
    ++m_attempts;
    if (m_attempts > maxStartAttempts)
        m_sftpPoll->stop(); // this attempt still runs
    QString error;
    if (m_term->sshFtp(&error)) {
        m_sftpPoll->stop();
        loadFiles(m_currentPath);
        m_pathField->setText(m_currentPath);
    } else {
        qInfo().noquote() << QStringLiteral("Failed to initialize SSH FTP: ") + error;
    }
}

void FileExplorer::pollCurrentDirectory()
{
    if (m_attempts > maxStartAttempts)
        m_directoryPoll->stop();
    QString error;
    const std::optional<TermInfo> info = m_termInfoMap.get(m_sessionKey);
    if (m_term->sshFtp(&error) && info && info->currentDirectory) {
        m_directoryPoll->stop();
        loadFiles(*info->currentDirectory);
        m_pathField->setText(m_currentPath);
        return;
    }
    if (error.isEmpty())
        error = QStringLiteral("no current directory yet");
    qInfo().noquote() << QStringLiteral("Failed to initialize SSH FTP: ") + error;
}

void FileExplorer::loadFiles(const QString& path)
{
    m_loading = true;
    showFiles();
    QString error;
    const QPointer<SftpClient> sftp = m_term->sshFtp(&error);
    const auto finish = [this, path](const SftpResult& result) {
        if (result.error.isEmpty()) {
            m_currentPath = path;
            m_pathField->setText(path);
            m_files = fileModels(result.entries);
        } else {
            qInfo().noquote() << QStringLiteral("Failed to load files: ") + result.error;
            showToastFail(i18n(QStringLiteral("加载失败")), result.error);
        }
        m_loading = false;
        showFiles();
        Q_EMIT loaded(result.error);
    };
    if (!sftp) {
        SftpResult result;
        result.error = error;
        finish(result);
        return;
    }
    sftp->list(path, this, finish);
}

void FileExplorer::showFiles()
{
    m_pathLabel->setText(m_currentPath);
    m_content->setCurrentIndex(m_loading ? 0 : 1);
    if (m_loading)
        return;
    m_list->clear();
    for (const FileModel& row : m_files) {
        auto* item = new QListWidgetItem(m_list);
        auto* line = new QWidget(m_list);
        auto* layout = new QHBoxLayout(line);
        layout->setContentsMargins(4, 2, 0, 2);
        layout->addWidget(materialIconLabel(row.icon, iconSize, row.iconColor, line));
        auto* name = new QLabel(row.name, line);
        name->setStyleSheet(QStringLiteral("color: %1; font-size: 14px;").arg(row.textColor.name()));
        layout->addWidget(name, 1);
        auto* menuButton = iconButton(QStringLiteral("more_vert"), QString(), line);
        menuButton->setObjectName(QStringLiteral("rowMenu"));
        connect(menuButton, &QToolButton::clicked, this, [this, row, menuButton] { showRowMenu(row, menuButton); });
        layout->addWidget(menuButton);
        item->setSizeHint(line->sizeHint());
        m_list->setItemWidget(item, line);
    }
}

void FileExplorer::showRowMenu(const FileModel& row, QToolButton* anchor)
{
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Shown as written.
    menu->addAction(QStringLiteral("重命名"), this, [this, name = row.name] { renames(name); });
    menu->addAction(QStringLiteral("删除"), this,
                    [this, name = row.name, directory = row.isDirectory] { removes(name, directory); });
    menu->addAction(QStringLiteral("下载"), this,
                    [this, name = row.name, directory = row.isDirectory] { download(name, directory); });
    menu->popup(anchor->mapToGlobal(QPoint(0, anchor->height())));
}

void FileExplorer::navigateTo(const QString& name)
{
    qInfo().noquote() << QStringLiteral("Navigating to ") + name;
    loadFiles(joinRemotePath(m_currentPath, name));
}

void FileExplorer::navigateToPath(const QString& path)
{
    qInfo().noquote() << QStringLiteral("Navigating to full path: ") + path;
    loadFiles(path);
}

void FileExplorer::backNavigate()
{
    if (m_currentPath == QLatin1String("/"))
        return;
    loadFiles(remoteParent(m_currentPath));
}

void FileExplorer::afterChange(const QString& failureTitle, const QString& error)
{
    if (!error.isEmpty()) {
        qInfo().noquote() << failureTitle + QStringLiteral(": ") + error;
        showToastFail(failureTitle, error);
        return;
    }
    loadFiles(m_currentPath);
}

void FileExplorer::removes(const QString& name, bool isDirectory)
{
    const QString path = joinRemotePath(m_currentPath, name);
    const QString text = QStringLiteral("该操作将删除") +
                         (isDirectory ? QStringLiteral("目录") : QStringLiteral("文件")) + QStringLiteral(":") + path +
                         QStringLiteral(",是否确定？");
    askConfirm(window(), QStringLiteral("删除"), text, [this, path, isDirectory](bool confirmed) {
        const QPointer<SftpClient> sftp = m_term->sshFtp();
        if (!confirmed || !sftp)
            return;
        const auto done = [this](const SftpResult& result) {
            afterChange(i18n(QStringLiteral("删除失败")), result.error);
        };
        if (isDirectory)
            sftp->rmdir(path, this, done);
        else
            sftp->remove(path, this, done);
    });
}

void FileExplorer::renames(const QString& name)
{
    const QString path = joinRemotePath(m_currentPath, name);
    askTexts(
        window(), QStringLiteral("重命名"), QStringLiteral("该操作将重命令:") + path + QStringLiteral(",是否确定？"),
        {{QStringLiteral("name"), name, false}}, [this, path](std::optional<QStringList> texts) {
            const QPointer<SftpClient> sftp = m_term->sshFtp();
            if (!texts || texts->isEmpty() || texts->first().isEmpty() || !sftp)
                return;
            sftp->rename(path, joinRemotePath(m_currentPath, texts->first()), this, [this](const SftpResult& result) {
                afterChange(i18n(QStringLiteral("重命名失败")), result.error);
            });
        });
}

void FileExplorer::createFolder()
{
    askTexts(window(), QStringLiteral("新建文件夹"),
             QStringLiteral("将在当前目录:") + m_currentPath + QStringLiteral("新建文件夹"),
             {{QStringLiteral("文件夹名称"), QString(), false}}, [this](std::optional<QStringList> texts) {
                 const QPointer<SftpClient> sftp = m_term->sshFtp();
                 if (!texts || texts->isEmpty() || texts->first().isEmpty() || !sftp)
                     return;
                 sftp->mkdir(joinRemotePath(m_currentPath, texts->first()), this, [this](const SftpResult& result) {
                     afterChange(i18n(QStringLiteral("新建文件夹失败")), result.error);
                 });
             });
}

void FileExplorer::upload()
{
    m_term->upLoadFile(m_currentPath, this, [this] { loadFiles(m_currentPath); });
}

void FileExplorer::download(const QString& name, bool isDirectory)
{
    const QString path = joinRemotePath(m_currentPath, name);
    if (isDirectory)
        m_term->downFolder(path);
    else
        m_term->downFile(path, name);
}
