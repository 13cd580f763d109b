#pragma once

#include <QWidget>

class HostStorage;
class QCheckBox;
class QSpinBox;

// The settings card of the terminal: whether a paste that would run lines at once is asked about first, and the size
// of the text in every tab (open ones follow at once). The choices are kept in the config map.
class TerminalCard final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TerminalCard)

public:
    TerminalCard(HostStorage& storage, QWidget* parent = nullptr);

    QCheckBox* confirmPasteBox() const { return m_confirmPaste; }
    QSpinBox* fontSizeBox() const { return m_fontSize; }

private:
    void redraw();

    HostStorage& m_storage;
    QCheckBox* m_confirmPaste;
    QSpinBox* m_fontSize;
};
