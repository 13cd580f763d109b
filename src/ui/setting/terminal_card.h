#pragma once

#include <QWidget>

class HostStorage;
class QCheckBox;

// The settings card of the terminal: whether a paste that would run lines at once is asked about first. The
// choice is kept in the config map.
class TerminalCard final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TerminalCard)

public:
    TerminalCard(HostStorage& storage, QWidget* parent = nullptr);

    QCheckBox* confirmPasteBox() const { return m_confirmPaste; }

private:
    void redraw();

    HostStorage& m_storage;
    QCheckBox* m_confirmPaste;
};
