#pragma once

#include "ui/hosts/keys/key_file.h"

#include <QColor>
#include <QWidget>
#include <optional>

class HostStorage;
class QLineEdit;

// The panel that imports a private key: a name, a key file picked with importSecureFile and an optional
// passphrase. A refused name leaves the panel open; after a successful add it closes the topmost overlay
// 2 seconds later.
class AddSecureWidget final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AddSecureWidget)

public:
    AddSecureWidget(HostStorage& storage, const QColor& background, QWidget* parent = nullptr);

    // Opens the file picker; a file that reads replaces the one imported before, one that does not is
    // refused with a failure toast and the panel keeps what it had.
    void importSecureFile();

private:
    void addSecure();

    HostStorage& m_storage;
    QLineEdit* m_name;
    QLineEdit* m_file;
    QLineEdit* m_password;
    std::optional<KeyFile> m_imported;
};
