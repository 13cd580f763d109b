#pragma once

#include <QColor>
#include <QWidget>

class HostStorage;
class QLineEdit;
class QPushButton;

// The panel that makes a new ed25519 key pair: a name and an optional passphrase. "生成" makes the key off the UI
// thread and stores it like an imported one (type "ed25519"); the panel then makes way for the key's public line,
// ready to be copied into a server's authorized_keys.
class GenerateKeyWidget final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(GenerateKeyWidget)

public:
    GenerateKeyWidget(HostStorage& storage, const QColor& background, QWidget* parent = nullptr);

private:
    void generate();

    HostStorage& m_storage;
    QLineEdit* m_name;
    QLineEdit* m_password;
    QPushButton* m_generate;
};
