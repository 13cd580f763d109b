#pragma once

#include <QWidget>

class HostStorage;
class QLabel;
class QPushButton;

// The settings card of the download folder: where downloads of the file explorer land, a way to choose another
// folder and one back to the default. The choice is kept in the config map.
class DownloadFolderCard final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DownloadFolderCard)

public:
    DownloadFolderCard(HostStorage& storage, QWidget* parent = nullptr);

    QLabel* folderLabel() const { return m_folder; }
    QPushButton* chooseButton() const { return m_choose; }
    QPushButton* resetButton() const { return m_reset; }

private:
    void redraw();
    void choose();

    HostStorage& m_storage;
    QLabel* m_folder;
    QPushButton* m_choose;
    QPushButton* m_reset;
};
