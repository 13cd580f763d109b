#pragma once

#include <QString>
#include <QWidget>
#include <functional>

class HostStorage;
class QLabel;
class QPushButton;

// The dialog that offers a downloaded installer, shown in an overlay: the release notes and the buttons
// "安装" (install; the dialog and the client stay open), "取消" and "跳过" (skip this version from now on).
class Update final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Update)

public:
    static constexpr int width = 300;
    static constexpr int height = 450;

    // install starts the installer at path (after checking its signature).
    Update(const QString& path, qint64 version, const QString& notes, HostStorage& storage,
           std::function<void(const QString& path)> install, QWidget* parent = nullptr);

    // Opens the dialog in an overlay over context's window, without a close button.
    static void offer(QWidget* context, const QString& path, qint64 version, const QString& notes, HostStorage& storage,
                      std::function<void(const QString& path)> install);

    QString notes() const;
    QPushButton* installButton() const { return m_install; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* skipButton() const { return m_skip; }

private:
    QString m_path;
    QPushButton* m_install;
    QPushButton* m_cancel;
    QPushButton* m_skip;
    QLabel* m_notes;
};
