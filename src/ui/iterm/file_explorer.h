#pragma once

#include "session/remote_edits.h"
#include "ui/iterm/file_model.h"

#include <QList>
#include <QString>
#include <QWidget>

class FileTable;
class FileTableModel;
class MyTerm;
class QLabel;
class QLineEdit;
class QProgressBar;
class QStackedWidget;
class QToolButton;
class TermInfoMap;

// The remote file explorer of one session (the side panel's first tab): one directory at a time over the
// session's SFTP channel, as a sortable table with size, date and permissions. It starts in the session's
// current directory as soon as the session's SFTP channel opens, however long the login takes, and lists its
// folder again after a reconnect. Navigation, refresh, upload (also by dropping local files on it), new folder,
// and on one or several rows rename, delete (folders with all they hold) and download (also by dragging rows
// out of the program); a text file can be edited locally and goes back to the server on every save. It keeps
// its own path unless told to follow the terminal's directory.
class FileExplorer final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FileExplorer)

public:
    FileExplorer(MyTerm* term, QString sessionKey, TermInfoMap& termInfoMap, QWidget* parent = nullptr);

    QString currentPath() const { return m_currentPath; }
    const QList<FileModel>& files() const;
    bool loading() const { return m_loading; }
    bool editingPath() const { return m_editingPath; }
    bool followsTerminal() const { return m_follow; }
    QLineEdit* pathField() const { return m_pathField; }
    QLabel* pathLabel() const { return m_pathLabel; }
    FileTable* table() const { return m_table; }
    FileTableModel* model() const { return m_model; }
    QToolButton* backButton() const { return m_backButton; }
    QToolButton* refreshButton() const { return m_refreshButton; }
    QToolButton* followButton() const { return m_followButton; }
    QToolButton* uploadButton() const { return m_uploadButton; }
    QToolButton* newFolderButton() const { return m_newFolderButton; }
    RemoteEdits& remoteEdits() { return m_edits; }

    void loadFiles(const QString& path);
    void refresh();
    void navigateTo(const QString& name);
    void navigateToPath(const QString& path);
    void backNavigate();
    // Deletes after a confirmation that names how many files and folders go; a folder goes with all it holds.
    void removes(const QString& name, bool isDirectory);
    void removeRows(const QList<FileModel>& rows);
    void renames(const QString& name);
    void createFolder();
    void upload();
    // Uploads local files into the listed folder, or into its subfolder folderName when given.
    void uploadLocalFiles(const QStringList& paths, const QString& folderName = {});
    void download(const QString& name, bool isDirectory);
    void downloadRows(const QList<FileModel>& rows);
    // Opens a remote file in the local editor; each save goes back to the server.
    void editRemote(const QString& name);
    // While on, the explorer lists the terminal's directory whenever the session tracks a new one.
    void setFollowTerminal(bool follow);
    // The path bar as a text field holding the path, focused.
    void editPath();
    // The rows selected in the table, in table order.
    QList<FileModel> selectedRows() const;

Q_SIGNALS:
    // After every listing, successful or not.
    void loaded(const QString& error);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildView();
    void buildTable();
    void onSftpOpened();
    void onTermInfoChanged(const QString& sessionKey);
    std::optional<QString> terminalDirectory() const;
    void showFiles();
    void onRowClicked(const QModelIndex& index, Qt::KeyboardModifiers modifiers);
    void showRowMenu(const QList<FileModel>& rows, const QPoint& globalPosition);
    // Asks, naming count entries in all, then deletes rows.
    void confirmRemoval(const QList<FileModel>& rows, quint64 count);
    // Lists the current path again after a change that the server accepted; a refusal is shown.
    void afterChange(const QString& failureTitle, const QString& error);

    MyTerm* m_term;
    QString m_sessionKey;
    TermInfoMap& m_termInfoMap;
    RemoteEdits m_edits;
    QString m_currentPath = QStringLiteral("/");
    bool m_loading = false;
    bool m_editingPath = false;
    // Something has been listed on this session: a reconnect lists the same folder again.
    bool m_listedOnce = false;
    // The user chose a folder, so the session's directory arriving late no longer replaces it.
    bool m_userNavigated = false;
    bool m_follow = false;
    std::optional<QString> m_lastTerminalDirectory;

    QToolButton* m_backButton = nullptr;
    QStackedWidget* m_pathStack = nullptr;
    QLabel* m_pathLabel = nullptr;
    QLineEdit* m_pathField = nullptr;
    QToolButton* m_refreshButton = nullptr;
    QToolButton* m_followButton = nullptr;
    QToolButton* m_uploadButton = nullptr;
    QToolButton* m_newFolderButton = nullptr;
    QStackedWidget* m_content = nullptr;
    QProgressBar* m_spinner = nullptr;
    FileTable* m_table = nullptr;
    FileTableModel* m_model = nullptr;
};
