#pragma once

#include <QJsonValue>
#include <QWidget>

class HostStorage;
class QCheckBox;
class QComboBox;
class QSpinBox;

// The settings card of the terminal: whether a paste that would run lines at once is asked about first, the text's
// font and size, the scroll-back length, the cursor, copy on select and right-click paste, for every tab (open ones
// follow at once). The choices are kept in the config map; a default is kept as no entry.
class TerminalCard final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TerminalCard)

public:
    TerminalCard(HostStorage& storage, QWidget* parent = nullptr);

    QCheckBox* confirmPasteBox() const { return m_confirmPaste; }
    QComboBox* fontFamilyBox() const { return m_fontFamily; }
    QSpinBox* fontSizeBox() const { return m_fontSize; }
    QSpinBox* scrollbackBox() const { return m_scrollback; }
    QComboBox* cursorShapeBox() const { return m_cursorShape; }
    QCheckBox* cursorBlinkBox() const { return m_cursorBlink; }
    QCheckBox* copyOnSelectBox() const { return m_copyOnSelect; }
    QCheckBox* rightClickPastesBox() const { return m_rightClickPastes; }

private:
    QCheckBox* checkBox();
    void store(const QString& key, const QJsonValue& value, const QJsonValue& usual);
    void redraw();

    HostStorage& m_storage;
    QCheckBox* m_confirmPaste;
    QComboBox* m_fontFamily;
    QSpinBox* m_fontSize;
    QSpinBox* m_scrollback;
    QComboBox* m_cursorShape;
    QCheckBox* m_cursorBlink;
    QCheckBox* m_copyOnSelect;
    QCheckBox* m_rightClickPastes;
};
