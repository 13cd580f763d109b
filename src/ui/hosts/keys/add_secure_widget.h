#pragma once

#include "ssh/ssh_private_key.h"
#include "ui/hosts/keys/key_file.h"

#include <QColor>
#include <QWidget>
#include <optional>

class HostStorage;
class QLineEdit;
class QPushButton;

// What the user is told when a key does not open.
QString keyProblemText(PrivateKeyProblem problem);

// The panel that imports a private key: a name, a key file picked with importSecureFile and an optional
// passphrase. "新增" reads the key with its passphrase off the UI thread first: a key that does not open is refused
// with a toast that says why. A refused name or key leaves the panel open; after a successful add it closes the
// topmost overlay 2 seconds later.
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
    void storeKey(const QString& name, const KeyFile& file, const QString& passphrase);

    HostStorage& m_storage;
    QLineEdit* m_name;
    QLineEdit* m_file;
    QLineEdit* m_password;
    QPushButton* m_add;
    bool m_checking = false;
    std::optional<KeyFile> m_imported;
};
