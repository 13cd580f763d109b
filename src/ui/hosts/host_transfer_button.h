#pragma once

#include "store/transfer/host_bundle.h"
#include "store/transfer/transfer_files.h"

#include <QPushButton>
#include <functional>

class HostsLogic;
class QMenu;

// The hosts page's "导入/导出" button and its menu: the hosts exported as an OpenSSH config or CSV (no secrets), or
// everything with its secrets as a bundle sealed with a passphrase; imported from an OpenSSH config, a CSV file,
// PuTTY sessions exported from the registry or a bundle. Files are read and written, and bundles sealed and opened,
// on a thread of their own. An import first shows what it would do ("N new, M updated, K unchanged, L skipped
// (why)") and writes only once the user agrees, after a backup of the local data.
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
    void exportBundleTo(const QString& path, const QString& passphrase);
    void importBundleFrom(const QString& path, const QString& passphrase);

    // A bundle's passphrase is at least this long.
    static constexpr int minPassphraseLength = 8;

Q_SIGNALS:
    // An export or import ended (written, declined or failed); tests wait for it.
    void transferEnded();

private:
    void chooseExport(Export format);
    void chooseImport(ImportFormat format);
    void preview(const ImportedHosts& read);
    void chooseBundleExport();
    void chooseBundleImport();
    void previewBundle(const BundleContent& bundle);
    // Asks to go ahead with summary, then takes a backup, runs apply and says so; transferEnded in every case.
    void confirmImport(const QString& summary, std::function<QString()> apply);

    HostsLogic& m_logic;
    QMenu* m_menu;
};
