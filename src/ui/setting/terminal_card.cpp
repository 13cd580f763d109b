#include "ui/setting/terminal_card.h"

#include "store/host_storage.h"
#include "terminal/paste_text.h"
#include "ui/setting/setting_card.h"
#include "ui/terminal/terminal_fonts.h"

#include <QCheckBox>
#include <QSpinBox>
#include <QVBoxLayout>

TerminalCard::TerminalCard(HostStorage& storage, QWidget* parent) : QWidget(parent), m_storage(storage)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* card = new SettingCard(QStringLiteral("终端"), false, this);
    m_confirmPaste = new QCheckBox(card);
    m_confirmPaste->setCursor(Qt::PointingHandCursor);
    card->addRow(QStringLiteral("粘贴多行前确认"),
                 QStringLiteral("服务器的命令行未开启括号粘贴时，粘贴含换行的文本前先询问，以免其中的命令立即运行"),
                 {m_confirmPaste});
    m_fontSize = new QSpinBox(card);
    m_fontSize->setRange(TerminalFonts::MinPixelSize, TerminalFonts::MaxPixelSize);
    m_fontSize->setSuffix(QStringLiteral(" px"));
    card->addRow(QStringLiteral("字体大小"),
                 QStringLiteral("所有终端的文字大小；在终端里按 Ctrl+加号、Ctrl+减号、Ctrl+0 只改当前标签页"),
                 {m_fontSize});
    layout->addWidget(card);
    connect(m_fontSize, &QSpinBox::valueChanged, this, [this](int size) {
        if (size == TerminalFonts::PixelSize)
            m_storage.removeConfig(terminalFontSizeKey);
        else
            m_storage.setConfig(terminalFontSizeKey, size);
    });

    // Stored only when the user turns asking off, so that the default stays on for everyone else.
    connect(m_confirmPaste, &QCheckBox::toggled, this, [this](bool ask) {
        if (ask)
            m_storage.removeConfig(confirmMultiLinePasteKey);
        else
            m_storage.setConfig(confirmMultiLinePasteKey, false);
    });
    connect(&m_storage, &HostStorage::configsChanged, this, &TerminalCard::redraw);
    redraw();
}

void TerminalCard::redraw()
{
    const QSignalBlocker quiet(m_confirmPaste);
    m_confirmPaste->setChecked(m_storage.configs().value(confirmMultiLinePasteKey).toBool(true));
    const QSignalBlocker quietSize(m_fontSize);
    m_fontSize->setValue(m_storage.configs().value(terminalFontSizeKey).toInt(TerminalFonts::PixelSize));
}
