/*
 * Edits the terminal options kept in the config map: paste confirmation, font family and size,
 * scrollback, cursor shape and blink, copy on select and right-click paste. Each control writes
 * through store as soon as it changes. redraw reads every value back from the map once at
 * construction and after every configsChanged, so the controls reflect stored values even when
 * they change elsewhere. redraw blocks each control's signals while setting it, so showing a value
 * never writes it back.
 */
#include "ui/setting/terminal_card.h"

#include "i18n/i18n.h"
#include "store/host_storage.h"
#include "terminal/paste_text.h"
#include "ui/setting/setting_card.h"
#include "ui/terminal/terminal_settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace {

using Shape = TerminalEmulator::CursorShape;

// The installed fonts whose characters all have one width: the only ones that keep the terminal's grid. Icon fonts
// are fixed pitch too, but write no letters.
QStringList monospaceFamilies()
{
    QStringList families;
    // Private families, which the platform marks as internal, are left out along with families
    // that lack Latin coverage.
    for (const QString& family : QFontDatabase::families()) {
        if (QFontDatabase::isFixedPitch(family) && !QFontDatabase::isPrivateFamily(family) &&
            QFontDatabase::writingSystems(family).contains(QFontDatabase::Latin))
            families << family;
    }
    return families;
}

} // namespace

TerminalCard::TerminalCard(HostStorage& storage, QWidget* parent) : QWidget(parent), m_storage(storage)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* card = new SettingCard(QStringLiteral("终端"), false, this);
    m_confirmPaste = checkBox();
    card->addRow(QStringLiteral("粘贴多行前确认"),
                 QStringLiteral("服务器的命令行未开启括号粘贴时，粘贴含换行的文本前先询问，以免其中的命令立即运行"),
                 {m_confirmPaste});

    m_fontFamily = new QComboBox(card);
    // The default entry carries an empty string as its data, and store turns choosing it into
    // removing the font entry.
    m_fontFamily->addItem(i18n(QStringLiteral("默认")), QString());
    for (const QString& family : monospaceFamilies())
        m_fontFamily->addItem(family, family);
    card->addRow(QStringLiteral("字体"), QStringLiteral("已安装的等宽字体"), {m_fontFamily});

    m_fontSize = new QSpinBox(card);
    // The spin box clamps to the range TerminalFonts allows, so a stored size outside that range
    // shows clamped.
    m_fontSize->setRange(TerminalFonts::MinPixelSize, TerminalFonts::MaxPixelSize);
    m_fontSize->setSuffix(QStringLiteral(" px"));
    card->addRow(QStringLiteral("字体大小"),
                 QStringLiteral("所有终端的文字大小；在终端里按 Ctrl+加号、Ctrl+减号、Ctrl+0 只改当前标签页"),
                 {m_fontSize});

    m_scrollback = new QSpinBox(card);
    m_scrollback->setRange(TerminalSettings::MinScrollback, TerminalSettings::MaxScrollback);
    // The arrows step by 1000 lines.
    m_scrollback->setSingleStep(1000);
    // Applied once typed out: the numbers on the way (2, 20, 200 …) would cut the history short.
    m_scrollback->setKeyboardTracking(false);
    card->addRow(QStringLiteral("回滚行数"), QStringLiteral("每个终端保留的历史行数；缩短时保留最新的行"),
                 {m_scrollback});

    m_cursorShape = new QComboBox(card);
    // Each item's data is the shape's stored name, so the stored text, not the item's position,
    // links a config value to an entry.
    m_cursorShape->addItem(i18n(QStringLiteral("方块")), TerminalSettings::shapeName(Shape::Block));
    m_cursorShape->addItem(i18n(QStringLiteral("下划线")), TerminalSettings::shapeName(Shape::Underline));
    m_cursorShape->addItem(i18n(QStringLiteral("竖线")), TerminalSettings::shapeName(Shape::Bar));
    m_cursorBlink = checkBox();
    card->addRow(QStringLiteral("光标"), QStringLiteral("形状与闪烁；服务器上的程序自己设定光标时以程序为准"),
                 {m_cursorShape, m_cursorBlink});

    m_copyOnSelect = checkBox();
    card->addRow(QStringLiteral("选中即复制"), QStringLiteral("选中的文本立即放入剪贴板"), {m_copyOnSelect});
    m_rightClickPastes = checkBox();
    card->addRow(QStringLiteral("右键粘贴"), QStringLiteral("右键粘贴剪贴板；菜单改用 Shift+右键或菜单键打开"),
                 {m_rightClickPastes});
    layout->addWidget(card);

    // Each handler passes its default to store, which drops the entry when the new value equals
    // that default.
    connect(m_fontFamily, &QComboBox::currentIndexChanged, this,
            [this] { store(terminalFontFamilyKey, m_fontFamily->currentData().toString(), QString()); });
    connect(m_fontSize, &QSpinBox::valueChanged, this,
            [this](int size) { store(terminalFontSizeKey, size, TerminalFonts::PixelSize); });
    connect(m_scrollback, &QSpinBox::valueChanged, this,
            [this](int lines) { store(terminalScrollbackKey, lines, TerminalEmulator::ScrollbackCapacity); });
    connect(m_cursorShape, &QComboBox::currentIndexChanged, this, [this] {
        store(terminalCursorShapeKey, m_cursorShape->currentData().toString(),
              TerminalSettings::shapeName(Shape::Block));
    });
    // A default-built TerminalSettings supplies the defaults for the three check boxes below. Each
    // lambda captures its own copy, so the defaults outlive the constructor.
    const TerminalSettings usual;
    connect(m_cursorBlink, &QCheckBox::toggled, this,
            [this, usual](bool on) { store(terminalCursorBlinkKey, on, usual.cursorBlink); });
    connect(m_copyOnSelect, &QCheckBox::toggled, this,
            [this, usual](bool on) { store(terminalCopyOnSelectKey, on, usual.copyOnSelect); });
    connect(m_rightClickPastes, &QCheckBox::toggled, this,
            [this, usual](bool on) { store(terminalRightClickPastesKey, on, usual.rightClickPastes); });
    connect(m_confirmPaste, &QCheckBox::toggled, this,
            [this](bool ask) { store(confirmMultiLinePasteKey, ask, true); });
    connect(&m_storage, &HostStorage::configsChanged, this, &TerminalCard::redraw);
    redraw();
}

QCheckBox* TerminalCard::checkBox()
{
    auto* box = new QCheckBox(this);
    box->setCursor(Qt::PointingHandCursor);
    return box;
}

// The default is stored as no entry, so that a later change of the default reaches everyone who kept it.
void TerminalCard::store(const QString& key, const QJsonValue& value, const QJsonValue& usual)
{
    // Example: picking Block stores shapeName(Block), which equals the usual value, so the key is
    // removed and redraw shows the default shape.
    if (value == usual)
        m_storage.removeConfig(key);
    else
        m_storage.setConfig(key, value);
}

void TerminalCard::redraw()
{
    // One copy of the map feeds both fromConfigs and the paste entry, which is read outside
    // TerminalSettings.
    const QJsonObject configs = m_storage.configs();
    const TerminalSettings settings = TerminalSettings::fromConfigs(configs);
    // Each blocker lives until redraw returns, so the controls stay silent while they are set;
    // otherwise each setter would call store and write the shown value back.
    const QSignalBlocker quietPaste(m_confirmPaste);
    m_confirmPaste->setChecked(configs.value(confirmMultiLinePasteKey).toBool(true));
    const QSignalBlocker quietFamily(m_fontFamily);
    // A stored font no longer installed shows as the default, which is what the terminal falls back to.
    m_fontFamily->setCurrentIndex(std::max(0, m_fontFamily->findData(settings.fontFamily)));
    const QSignalBlocker quietSize(m_fontSize);
    m_fontSize->setValue(settings.fontSize);
    const QSignalBlocker quietScrollback(m_scrollback);
    m_scrollback->setValue(settings.scrollback);
    const QSignalBlocker quietShape(m_cursorShape);
    m_cursorShape->setCurrentIndex(m_cursorShape->findData(TerminalSettings::shapeName(settings.cursorShape)));
    const QSignalBlocker quietBlink(m_cursorBlink);
    m_cursorBlink->setChecked(settings.cursorBlink);
    const QSignalBlocker quietCopy(m_copyOnSelect);
    m_copyOnSelect->setChecked(settings.copyOnSelect);
    const QSignalBlocker quietRight(m_rightClickPastes);
    m_rightClickPastes->setChecked(settings.rightClickPastes);
}
