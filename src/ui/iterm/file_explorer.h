#pragma once

#include "ui/iterm/file_model.h"

#include <QList>
#include <QString>
#include <QWidget>

class MyTerm;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QStackedWidget;
class QTimer;
class QToolButton;
class TermInfoMap;

// The remote file explorer of one session (the side panel's first tab): one directory at a time over the
// session's SFTP channel, starting in the session's current directory, with navigation, upload, new folder and
// the row actions rename, delete and download. It keeps its own path; the terminal's directory never changes.
class FileExplorer final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FileExplorer)

public:
    static constexpr int maxStartAttempts = 3;

    FileExplorer(MyTerm* term, QString sessionKey, TermInfoMap& termInfoMap, QWidget* parent = nullptr);

    QString currentPath() const { return m_currentPath; }
    const QList<FileModel>& files() const { return m_files; }
    bool loading() const { return m_loading; }
    bool editingPath() const { return m_editingPath; }
    int attempts() const { return m_attempts; }
    QLineEdit* pathField() const { return m_pathField; }
    QLabel* pathLabel() const { return m_pathLabel; }
    QListWidget* list() const { return m_list; }
    QToolButton* backButton() const { return m_backButton; }
    QToolButton* uploadButton() const { return m_uploadButton; }
    QToolButton* newFolderButton() const { return m_newFolderButton; }

    void loadFiles(const QString& path);
    void navigateTo(const QString& name);
    void navigateToPath(const QString& path);
    void backNavigate();
    void removes(const QString& name, bool isDirectory);
    void renames(const QString& name);
    void createFolder();
    void upload();
    void download(const QString& name, bool isDirectory);
    // The path bar as a text field holding the path, focused.
    void editPath();

Q_SIGNALS:
    // After every listing, successful or not.
    void loaded(const QString& error);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildView();
    void pollSftp();
    void pollCurrentDirectory();
    void showFiles();
    void showRowMenu(const FileModel& row, QToolButton* anchor);
    // Lists the current path again after a change that the server accepted; a refusal is shown.
    void afterChange(const QString& failureTitle, const QString& error);

    MyTerm* m_term;
    QString m_sessionKey;
    TermInfoMap& m_termInfoMap;
    QString m_currentPath = QStringLiteral("/");
    QList<FileModel> m_files;
    bool m_loading = false;
    bool m_editingPath = false;
    int m_attempts = 0;

    QTimer* m_sftpPoll;
    QTimer* m_directoryPoll;
    QToolButton* m_backButton = nullptr;
    QStackedWidget* m_pathStack = nullptr;
    QLabel* m_pathLabel = nullptr;
    QLineEdit* m_pathField = nullptr;
    QToolButton* m_uploadButton = nullptr;
    QToolButton* m_newFolderButton = nullptr;
    QStackedWidget* m_content = nullptr;
    QProgressBar* m_spinner = nullptr;
    QListWidget* m_list = nullptr;
};
