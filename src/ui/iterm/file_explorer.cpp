/*
 * Shows one remote directory of a session over its SFTP channel and acts on it. Every listing goes
 * through loadFiles, which shows the busy page, asks the channel for the entries and takes the
 * path and rows only on success. Delete, rename and new folder end by listing the current path
 * again, and so do uploads when they call back. Where to start comes from two sources that race:
 * the channel opening (onSftpOpened) and the session's tracked directory (onTermInfoChanged),
 * weighed against m_listedOnce, m_userNavigated and m_follow. Replies arrive in callbacks, so
 * counters shared through std::shared_ptr decide when a batch of requests is finished.
 */
#include "ui/iterm/file_explorer.h"

#include "i18n/i18n.h"
#include "session/file_names.h"
#include "session/my_term.h"
#include "session/term_info_map.h"
#include "ssh/sftp_client.h"
#include "ui/iterm/file_table.h"
#include "ui/iterm/file_table_model.h"
#include "ui/widgets/dialogs.h"
#include "ui/widgets/material_icon.h"
#include "ui/widgets/toast.h"

#include <QDebug>
#include <QDesktopServices>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <memory>

namespace {

constexpr int iconSize = 18;

// Square borderless toolbar button whose text is drawn in the material icon font; the checked
// colour only shows on checkable buttons, which in this file is the follow button alone.
QToolButton* iconButton(const QString& icon, const QString& tip, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setFont(materialIconFont(iconSize));
    button->setText(icon);
    button->setToolTip(tip);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedSize(iconSize + 10, iconSize + 10);
    button->setStyleSheet(QStringLiteral("QToolButton { color: rgba(255, 255, 255, 160); border: none; }"
                                         "QToolButton:checked { color: #42A5F5; }"));
    return button;
}

// Hands a local path to the desktop's default handler; the result says whether one accepted it.
bool openLocally(const QString& path)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

} // namespace

FileExplorer::FileExplorer(MyTerm* term, QString sessionKey, TermInfoMap& termInfoMap, QWidget* parent)
    : QWidget(parent), m_term(term), m_sessionKey(std::move(sessionKey)), m_termInfoMap(termInfoMap),
      m_edits(*term, openLocally)
{
    setObjectName(QStringLiteral("fileTreeView"));
    buildView();
    // Starts on the busy page, since nothing can be listed until the session's SFTP channel
    // exists.
    m_loading = true;
    showFiles();
    // Driven by the session: whenever a connect attempt opens SFTP, at once or after a long login.
    connect(m_term, &MyTerm::sftpOpened, this, &FileExplorer::onSftpOpened);
    // Every session's info changes arrive here; onTermInfoChanged drops those of other sessions.
    connect(&m_termInfoMap, &TermInfoMap::changed, this, &FileExplorer::onTermInfoChanged);
    // Seeded with what is known now, so only a later, different directory counts as a change.
    m_lastTerminalDirectory = terminalDirectory();

    // A failed open of a local copy is shown to the user; a successful one is only logged.
    connect(&m_edits, &RemoteEdits::opened, this,
            [this](const QString& remotePath, const QString& localPath, const QString& error) {
                if (!error.isEmpty())
                    showToastFail(i18n(QStringLiteral("无法打开文件")), error);
                else
                    qInfo().noquote() << "Editing" << remotePath << "as" << localPath;
            });
    // A save sent back to the server is reported both in the terminal's file task line and as a
    // toast, on failure and on success.
    connect(&m_edits, &RemoteEdits::uploaded, this, [this](const QString& remotePath, const QString& error) {
        if (!error.isEmpty()) {
            m_term->updateFileTaskString(i18n(QStringLiteral("保存到服务器失败")) + QLatin1Char(':') + remotePath);
            showToastFail(i18n(QStringLiteral("保存到服务器失败")), remotePath + QStringLiteral(": ") + error);
            return;
        }
        m_term->updateFileTaskString(i18n(QStringLiteral("已保存到服务器")) + QLatin1Char(':') + remotePath);
        showToastSuccess(i18n(QStringLiteral("已保存到服务器")), remotePath);
    });
    // The channel may already be open when the explorer is built; the signal has then passed, so
    // the first listing is started here.
    if (m_term->sshFtp())
        onSftpOpened();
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
    m_pathLabel->setTextFormat(Qt::PlainText);
    m_pathLabel->setStyleSheet(QStringLiteral("color: rgba(255, 255, 255, 160); font-size: 14px;"));
    m_pathLabel->setCursor(Qt::IBeamCursor);
    m_pathLabel->installEventFilter(this);
    m_pathField = new QLineEdit(m_pathStack);
    // Enter leaves edit mode before navigating; the label then shows m_currentPath, which changes
    // only if the listing succeeds, so a bad path leaves the old one in place.
    connect(m_pathField, &QLineEdit::returnPressed, this, [this] {
        m_editingPath = false;
        m_pathStack->setCurrentWidget(m_pathLabel);
        navigateToPath(m_pathField->text());
    });
    m_pathStack->addWidget(m_pathLabel);
    m_pathStack->addWidget(m_pathField);
    // Both pages take the field's height, so swapping label and field does not shift the bar.
    m_pathStack->setFixedHeight(m_pathField->sizeHint().height());
    bar->addWidget(m_pathStack, 1);
    m_refreshButton = iconButton(QStringLiteral("refresh"), i18n(QStringLiteral("刷新")), this);
    connect(m_refreshButton, &QToolButton::clicked, this, &FileExplorer::refresh);
    bar->addWidget(m_refreshButton);
    m_followButton = iconButton(QStringLiteral("my_location"), i18n(QStringLiteral("跟随终端目录")), this);
    m_followButton->setCheckable(true);
    connect(m_followButton, &QToolButton::toggled, this, &FileExplorer::setFollowTerminal);
    bar->addWidget(m_followButton);
    // Tooltips shown as written.
    m_uploadButton = iconButton(QStringLiteral("file_upload"), QStringLiteral("上传文件"), this);
    connect(m_uploadButton, &QToolButton::clicked, this, &FileExplorer::upload);
    bar->addWidget(m_uploadButton);
    m_newFolderButton = iconButton(QStringLiteral("create_new_folder"), QStringLiteral("创建文件夹"), this);
    connect(m_newFolderButton, &QToolButton::clicked, this, &FileExplorer::createFolder);
    bar->addWidget(m_newFolderButton);
    column->addLayout(bar);

    // Page 0 is the busy bar and page 1 the table; showFiles switches by these indices, so the
    // order of addWidget matters.
    m_content = new QStackedWidget(this);
    m_spinner = new QProgressBar(m_content);
    m_spinner->setRange(0, 0); // busy
    m_spinner->setTextVisible(false);
    m_spinner->setMaximumHeight(4);
    auto* spinnerPage = new QWidget(m_content);
    auto* spinnerLayout = new QVBoxLayout(spinnerPage);
    spinnerLayout->addWidget(m_spinner);
    spinnerLayout->addStretch(1);
    m_content->addWidget(spinnerPage);
    buildTable();
    m_content->addWidget(m_table);
    column->addWidget(m_content, 1);
}

void FileExplorer::buildTable()
{
    m_table = new FileTable(m_content);
    // The model is parented to the table and is destroyed with it.
    m_model = new FileTableModel(m_table);
    m_table->setModel(m_model);
    m_table->setRootIsDecorated(false);
    m_table->setItemsExpandable(false);
    m_table->setUniformRowHeights(true);
    m_table->setAllColumnsShowFocus(true);
    m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setContextMenuPolicy(Qt::CustomContextMenu);
    m_table->setFrameShape(QFrame::NoFrame);
    m_table->setStyleSheet(QStringLiteral("QTreeView { background: transparent; color: white; }"
                                          "QHeaderView::section { background: transparent; color: grey; border: none;"
                                          " padding: 2px 4px; }"));
    m_table->setSortingEnabled(true);
    m_table->sortByColumn(FileTableModel::Name, Qt::AscendingOrder);
    QHeaderView* header = m_table->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(FileTableModel::Name, QHeaderView::Stretch);
    // Only the name column stretches; the others fit their contents and the menu column stays one
    // icon button wide.
    for (int column : {FileTableModel::Size, FileTableModel::Modified, FileTableModel::Permissions})
        header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(FileTableModel::Menu, QHeaderView::Fixed);
    header->resizeSection(FileTableModel::Menu, iconSize + 10);
    connect(m_table, &FileTable::cellClicked, this, &FileExplorer::onRowClicked);
    // A right click on empty space shows nothing; on a row the menu acts on the whole selection.
    connect(m_table, &QWidget::customContextMenuRequested, this, [this](const QPoint& position) {
        if (m_table->indexAt(position).isValid())
            showRowMenu(selectedRows(), m_table->viewport()->mapToGlobal(position));
    });
    connect(m_table, &FileTable::localFilesDropped, this, [this](const QStringList& paths, int folderRow) {
        // A drop on a folder row gives that row; a negative row means the listed folder itself.
        uploadLocalFiles(paths, folderRow >= 0 ? m_model->file(folderRow).name : QString());
    });
    // Rows dragged out of the window are downloaded the same way as the menu's download action.
    connect(m_table, &FileTable::rowsDraggedOut, this, [this](const QList<int>& rows) {
        QList<FileModel> files;
        for (int row : rows)
            files << m_model->file(row);
        downloadRows(files);
    });
    // Lets eventFilter see the table's key presses before the table handles them.
    m_table->installEventFilter(this);
}

const QList<FileModel>& FileExplorer::files() const
{
    return m_model->files();
}

bool FileExplorer::eventFilter(QObject* watched, QEvent* event)
{
    // A click on the path label switches to the text field; the event is not consumed.
    if (watched == m_pathLabel && event->type() == QEvent::MouseButtonRelease)
        editPath();
    if (watched == m_table && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Delete with a selection and F5 are consumed so the table does not act on them as well;
        // Delete with nothing selected passes through.
        if (key->key() == Qt::Key_Delete && !selectedRows().isEmpty()) {
            removeRows(selectedRows());
            return true;
        }
        if (key->key() == Qt::Key_F5) {
            refresh();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FileExplorer::editPath()
{
    m_editingPath = true;
    m_pathField->setText(m_currentPath);
    m_pathStack->setCurrentWidget(m_pathField);
    // Puts the cursor after the last character, ready to extend or trim the path.
    m_pathField->setCursorPosition(int(m_pathField->text().size()));
    m_pathField->setFocus();
}

std::optional<QString> FileExplorer::terminalDirectory() const
{
    // Empty when the map holds nothing for this session or holds no directory for it.
    const std::optional<TermInfo> info = m_termInfoMap.get(m_sessionKey);
    return info ? info->currentDirectory : std::nullopt;
}

// The first time: the session's directory when known, else the login directory as SFTP sees it (the session's
// own directory replaces it when the first monitor cycle brings it). After a reconnect: the same folder again.
void FileExplorer::onSftpOpened()
{
    if (m_listedOnce) {
        loadFiles(m_currentPath);
        return;
    }
    if (const std::optional<QString> directory = terminalDirectory()) {
        loadFiles(*directory);
        return;
    }
    const QPointer<SftpClient> sftp = m_term->sshFtp();
    if (!sftp)
        return;
    // The reply comes later; by then the user may have navigated or a listing may have succeeded,
    // so both are checked again. On error it lists m_currentPath, still "/" because nothing has
    // been listed.
    sftp->realpath(QStringLiteral("."), this, [this](const SftpResult& result) {
        if (!m_listedOnce && !m_userNavigated)
            loadFiles(result.error.isEmpty() ? result.path : m_currentPath);
    });
}

void FileExplorer::onTermInfoChanged(const QString& sessionKey)
{
    if (sessionKey != m_sessionKey)
        return;
    const std::optional<QString> directory = terminalDirectory();
    // Nothing to do while the session has no directory or reports the one already seen.
    if (!directory || directory == m_lastTerminalDirectory)
        return;
    // first: no directory had been seen from the session before this one.
    const bool first = !m_lastTerminalDirectory;
    m_lastTerminalDirectory = directory;
    if (!m_term->sshFtp())
        return; // onSftpOpened takes it
    // The first directory is taken unless the user already chose a folder; later ones only while
    // following.
    if ((first && !m_userNavigated) || m_follow) {
        // The path already shown is listed again while a load is running, because that load may be
        // for another path and its result would otherwise replace the terminal's directory.
        if (*directory != m_currentPath || m_loading)
            loadFiles(*directory);
    }
}

void FileExplorer::setFollowTerminal(bool follow)
{
    m_follow = follow;
    // Keeps the button in step when called from code; when the toggle itself calls in, the states
    // already match, so setChecked is skipped and the calls do not loop.
    if (m_followButton->isChecked() != follow)
        m_followButton->setChecked(follow);
    const std::optional<QString> directory = terminalDirectory();
    // Turning follow on jumps to the terminal's directory at once when it differs and a channel is
    // open; turning it off leaves the list where it is.
    if (follow && directory && *directory != m_currentPath && m_term->sshFtp())
        loadFiles(*directory);
}

void FileExplorer::loadFiles(const QString& path)
{
    // The busy page stays until finish runs, whether the request succeeds or fails.
    m_loading = true;
    showFiles();
    QString error;
    // With no channel, error receives the reason and finish runs at once with it, so the busy page
    // is hidden and loaded is still emitted.
    const QPointer<SftpClient> sftp = m_term->sshFtp(&error);
    const auto finish = [this, path](const SftpResult& result) {
        if (result.error.isEmpty()) {
            // Path, field and rows change only on success; a failed listing keeps the previous
            // folder on screen and reports the error in a toast.
            m_currentPath = path;
            m_pathField->setText(path);
            m_model->setFiles(fileModels(result.entries));
            m_listedOnce = true;
        } else {
            qInfo().noquote() << QStringLiteral("Failed to load files: ") + result.error;
            showToastFail(i18n(QStringLiteral("加载失败")), path + QStringLiteral(": ") + result.error);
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

void FileExplorer::refresh()
{
    loadFiles(m_currentPath);
}

void FileExplorer::showFiles()
{
    // The label always shows the last listed path, also after a failed navigation.
    m_pathLabel->setText(m_currentPath);
    m_content->setCurrentIndex(m_loading ? 0 : 1);
}

QList<FileModel> FileExplorer::selectedRows() const
{
    // The selection model may return rows in any order, so they are sorted into model order;
    // picking row 5 and then row 2 yields the files of rows 2 and 5.
    QList<int> rows;
    for (const QModelIndex& index : m_table->selectionModel()->selectedRows())
        rows << index.row();
    std::sort(rows.begin(), rows.end());
    QList<FileModel> files;
    for (int row : rows)
        files << m_model->file(row);
    return files;
}

// A plain click on a folder goes into it; with Ctrl or Shift it only selects. The menu cell opens the row menu
// for the selection when the row is part of it, else for the row alone.
void FileExplorer::onRowClicked(const QModelIndex& index, Qt::KeyboardModifiers modifiers)
{
    if (!index.isValid())
        return;
    const FileModel& row = m_model->file(index.row());
    if (index.column() == FileTableModel::Menu) {
        const bool selected = m_table->selectionModel()->isRowSelected(index.row(), {});
        const QRect cell = m_table->visualRect(index);
        showRowMenu(selected ? selectedRows() : QList<FileModel>{row},
                    m_table->viewport()->mapToGlobal(cell.bottomLeft()));
        return;
    }
    if (modifiers != Qt::NoModifier)
        return;
    // Folders are recognised by their icon, which fileIcon sets to folderIcon for every directory.
    if (row.icon == folderIcon())
        navigateTo(row.name);
}

void FileExplorer::showRowMenu(const QList<FileModel>& rows, const QPoint& globalPosition)
{
    if (rows.isEmpty())
        return;
    auto* menu = new QMenu(this);
    // The menu deletes itself once closed, so each call can build a new one without them piling
    // up.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const FileModel first = rows.first();
    // The first three are shown as written.
    if (rows.size() == 1)
        menu->addAction(QStringLiteral("重命名"), this, [this, name = first.name] { renames(name); });
    // rows is captured by value, so each action works on the rows as they were when the menu
    // opened.
    menu->addAction(QStringLiteral("删除"), this, [this, rows] { removeRows(rows); });
    menu->addAction(QStringLiteral("下载"), this, [this, rows] { downloadRows(rows); });
    // Local editing is offered only for a single file, never for a folder; rename above likewise
    // needs exactly one row.
    if (rows.size() == 1 && !first.isDirectory)
        menu->addAction(i18n(QStringLiteral("在本地编辑")), this, [this, name = first.name] { editRemote(name); });
    menu->popup(globalPosition);
}

void FileExplorer::navigateTo(const QString& name)
{
    qInfo().noquote() << QStringLiteral("Navigating to ") + name;
    m_userNavigated = true;
    // name is joined to the folder listed now by joinRemotePath.
    loadFiles(joinRemotePath(m_currentPath, name));
}

void FileExplorer::navigateToPath(const QString& path)
{
    qInfo().noquote() << QStringLiteral("Navigating to full path: ") + path;
    m_userNavigated = true;
    loadFiles(path);
}

void FileExplorer::backNavigate()
{
    // At the root there is no parent to go to, so nothing is loaded.
    if (m_currentPath == QLatin1String("/"))
        return;
    m_userNavigated = true;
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
    // Only the name and the folder flag are read by removeRows, so the other fields stay at their
    // defaults.
    FileModel row;
    row.name = name;
    row.isDirectory = isDirectory;
    removeRows({row});
}

// Folders are counted through first, so the question can say how much goes.
void FileExplorer::removeRows(const QList<FileModel>& rows)
{
    const QPointer<SftpClient> sftp = m_term->sshFtp();
    // With no rows or no channel nothing is asked and no dialog appears.
    if (rows.isEmpty() || !sftp)
        return;
    struct Count
    {
        qsizetype left = 0;
        quint64 total = 0;
        QString error;
    };
    // Shared by every countTree reply, since those replies arrive after this function has
    // returned.
    auto count = std::make_shared<Count>();
    // Each selected row counts once; each folder's countTree reply adds its count on top.
    count->total = quint64(rows.size());
    count->left = 1; // held until every folder has been asked
    // Runs once per folder reply and once after the loop; only the call that brings left to zero
    // goes on. With two files and one folder, left goes from 1 to 2, then the reply and the final
    // call bring it to 0 in either order.
    const auto oneDone = [this, rows, count] {
        if (--count->left > 0)
            return;
        if (!count->error.isEmpty()) {
            afterChange(i18n(QStringLiteral("删除失败")), count->error);
            return;
        }
        confirmRemoval(rows, count->total);
    };
    for (const FileModel& row : rows) {
        if (!row.isDirectory)
            continue;
        ++count->left;
        sftp->countTree(joinRemotePath(m_currentPath, row.name), this, [count, oneDone](const SftpResult& result) {
            count->total += result.count;
            // Only the first error is kept; any error replaces the question with a failure toast.
            if (count->error.isEmpty())
                count->error = result.error;
            oneDone();
        });
    }
    // Releases the hold taken above; with no folders among the rows this call alone goes on to the
    // question.
    oneDone();
}

void FileExplorer::confirmRemoval(const QList<FileModel>& rows, quint64 count)
{
    QString text;
    if (rows.size() == 1) {
        const FileModel& row = rows.first();
        text = QStringLiteral("该操作将删除") + (row.isDirectory ? QStringLiteral("目录") : QStringLiteral("文件")) +
               QStringLiteral(":") + joinRemotePath(m_currentPath, row.name) + QStringLiteral(",是否确定？");
    } else {
        text = i18n(QStringLiteral("该操作将删除选中的 %1 项,是否确定？")).arg(rows.size());
    }
    // The total line is added when more than one entry goes or the single row is a folder; a lone
    // file gets none.
    if (count > 1 || rows.first().isDirectory)
        text += QLatin1Char('\n') + i18n(QStringLiteral("共 %1 个文件和文件夹将被删除")).arg(count);
    // The folder is captured now, so the deletion targets the folder the rows were chosen in.
    askConfirm(window(), QStringLiteral("删除"), text, [this, rows, directory = m_currentPath](bool confirmed) {
        const QPointer<SftpClient> sftp = m_term->sshFtp();
        if (!confirmed || !sftp)
            return;
        // One reply is expected per row; errors are collected and shown together when the last
        // reply arrives, or the list reloads if there were none.
        auto left = std::make_shared<qsizetype>(rows.size());
        auto errors = std::make_shared<QStringList>();
        const auto done = [this, left, errors](const SftpResult& result) {
            if (!result.error.isEmpty())
                *errors << result.error;
            if (--*left == 0)
                afterChange(i18n(QStringLiteral("删除失败")), errors->join(QLatin1Char('\n')));
        };
        for (const FileModel& row : rows) {
            const QString path = joinRemotePath(directory, row.name);
            // Folders go with all they hold through removeTree; a failed file removal gets its
            // path appended to the error.
            if (row.isDirectory)
                sftp->removeTree(path, this, done);
            else
                sftp->remove(path, this, [done, path](SftpResult result) {
                    if (!result.error.isEmpty())
                        result.error += QStringLiteral(": cannot remove ") + path;
                    done(result);
                });
        }
    });
}

void FileExplorer::renames(const QString& name)
{
    const QString path = joinRemotePath(m_currentPath, name);
    askTexts(
        window(), QStringLiteral("重命名"), QStringLiteral("该操作将重命令:") + path + QStringLiteral(",是否确定？"),
        {{QStringLiteral("name"), name, false}}, [this, path](std::optional<QStringList> texts) {
            const QPointer<SftpClient> sftp = m_term->sshFtp();
            // A cancelled dialog, a blank name or a closed channel does nothing.
            if (!texts || texts->isEmpty() || texts->first().isEmpty() || !sftp)
                return;
            // The new name is joined to the listed folder; the reply either reloads the list or
            // shows the refusal.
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
                 // A cancelled dialog, a blank name or a closed channel creates nothing.
                 if (!texts || texts->isEmpty() || texts->first().isEmpty() || !sftp)
                     return;
                 sftp->mkdir(joinRemotePath(m_currentPath, texts->first()), this, [this](const SftpResult& result) {
                     afterChange(i18n(QStringLiteral("新建文件夹失败")), result.error);
                 });
             });
}

void FileExplorer::upload()
{
    // MyTerm handles choosing and sending the files; the folder is listed again when it calls
    // back.
    m_term->upLoadFile(m_currentPath, this, [this] { loadFiles(m_currentPath); });
}

void FileExplorer::uploadLocalFiles(const QStringList& paths, const QString& folderName)
{
    QStringList files;
    QStringList skipped;
    for (const QString& path : paths)
        (QFileInfo(path).isFile() ? files : skipped) << path;
    if (!skipped.isEmpty())
        showToastFail(i18n(QStringLiteral("只能上传文件")), skipped.join(QLatin1Char('\n')));
    if (files.isEmpty())
        return;
    // A drop on a folder row uploads into that subfolder of the listed folder.
    const QString target = folderName.isEmpty() ? m_currentPath : joinRemotePath(m_currentPath, folderName);
    // The listing is reloaded when the transfer calls back.
    m_term->transfers()->uploadFiles(files, target, this, [this] { loadFiles(m_currentPath); });
}

void FileExplorer::download(const QString& name, bool isDirectory)
{
    const QString path = joinRemotePath(m_currentPath, name);
    // Folders and files go through different MyTerm calls; a file also passes its own name.
    if (isDirectory)
        m_term->downFolder(path);
    else
        m_term->downFile(path, name);
}

void FileExplorer::downloadRows(const QList<FileModel>& rows)
{
    for (const FileModel& row : rows)
        download(row.name, row.isDirectory);
}

void FileExplorer::editRemote(const QString& name)
{
    // The outcome of opening, and of each save going back, arrives through the RemoteEdits signals
    // connected in the constructor.
    m_edits.edit(joinRemotePath(m_currentPath, name));
}
