#pragma once

#include <QList>
#include <QWidget>
#include <functional>

class HostStorage;
class PanelRows;
class SecureRow;

// The key list: "导入" opens the import panel on top of it, "生成" the panel that makes a new key and "主机密钥" the
// list of trusted host keys. One row per stored key, in the store's order, shows the key's public line, lets the
// user select the key (the list closes and select gets its uuid; only when select is given) or delete it after a
// confirmation. The rows follow the store's key list as it changes.
class SecureListPage final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SecureListPage)

public:
    using Select = std::function<void(const QString& uuid)>;

    SecureListPage(HostStorage& storage, Select select, QWidget* parent = nullptr);

    QList<SecureRow*> rows() const { return m_rows; }

private:
    void rebuild();
    void openImport();
    void openGenerate();
    void openKnownHosts();
    void deleteSecure(SecureRow* row);

    HostStorage& m_storage;
    Select m_select;
    PanelRows* m_list;
    QList<SecureRow*> m_rows;
};
