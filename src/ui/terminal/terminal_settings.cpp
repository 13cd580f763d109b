/*
 * Turns the config JSON object into TerminalSettings, starting from the struct's defaults so that
 * a missing or wrongly typed key keeps its default. Numeric values are clamped into range.
 * shapeName and shapeNamed map cursor shapes to and from their stored strings.
 */
#include "ui/terminal/terminal_settings.h"

#include <algorithm>

TerminalSettings TerminalSettings::fromConfigs(const QJsonObject& configs)
{
    TerminalSettings settings;
    // toInt returns the default when the key is absent; e.g. a stored size above MaxPixelSize
    // becomes MaxPixelSize.
    settings.fontSize = std::clamp(configs.value(terminalFontSizeKey).toInt(settings.fontSize),
                                   TerminalFonts::MinPixelSize, TerminalFonts::MaxPixelSize);
    settings.fontFamily = configs.value(terminalFontFamilyKey).toString();
    settings.scrollback =
        std::clamp(configs.value(terminalScrollbackKey).toInt(settings.scrollback), MinScrollback, MaxScrollback);
    // A missing key yields an empty string, which shapeNamed maps to Block.
    settings.cursorShape = shapeNamed(configs.value(terminalCursorShapeKey).toString());
    settings.cursorBlink = configs.value(terminalCursorBlinkKey).toBool(settings.cursorBlink);
    settings.copyOnSelect = configs.value(terminalCopyOnSelectKey).toBool(settings.copyOnSelect);
    settings.rightClickPastes = configs.value(terminalRightClickPastesKey).toBool(settings.rightClickPastes);
    return settings;
}

QString TerminalSettings::shapeName(TerminalEmulator::CursorShape shape)
{
    switch (shape) {
    case TerminalEmulator::CursorShape::Underline:
        return QStringLiteral("underline");
    case TerminalEmulator::CursorShape::Bar:
        return QStringLiteral("bar");
    case TerminalEmulator::CursorShape::Block:
        // Block leaves the switch and shares the final return, so every path returns a name.
        break;
    }
    return QStringLiteral("block");
}

TerminalEmulator::CursorShape TerminalSettings::shapeNamed(const QString& name)
{
    // Any other name, including "block" and the empty string, means Block, so shapeName and
    // shapeNamed round-trip all three shapes.
    if (name == QLatin1String("underline"))
        return TerminalEmulator::CursorShape::Underline;
    if (name == QLatin1String("bar"))
        return TerminalEmulator::CursorShape::Bar;
    return TerminalEmulator::CursorShape::Block;
}
