#pragma once

#include "store/transfer/transfer_files.h"

#include <QPushButton>

class HostsLogic;
class QMenu;

// The hosts page's "导入/导出" button and its menu: the hosts exported as an OpenSSH config or CSV (no secrets), or
// imported from an OpenSSH config, a CSV file or PuTTY sessions exported from the registry. Files are read and
// written on a thread of their own. An import first shows what it would do ("N new, M updated, K unchanged, L
// skipped (why)") and writes only once the user agrees, after a backup of the local data.
class HostTransferButton final : public QPushButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HostTransferButton)

public:
    enum class Export { SshConfig, Csv };

    HostTransferButton(HostsLogic& logic, QWidget* parent = nullptr);

    QMenu* transferMenu() const { return m_menu; }
    // What the menu's entries do once a file is chosen.
    void exportTo(Export format, const QString& path);
    void importFrom(ImportFormat format, const QString& path);

Q_SIGNALS:
    // An export or import ended (written, declined or failed); tests wait for it.
    void transferEnded();

private:
    void chooseExport(Export format);
    void chooseImport(ImportFormat format);
    void preview(const ImportedHosts& read);

    HostsLogic& m_logic;
    QMenu* m_menu;
};
