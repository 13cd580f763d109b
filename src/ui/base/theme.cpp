#include "ui/base/theme.h"

#include <QApplication>
#include <QEvent>
#include <QFont>
#include <QPalette>

namespace {

const QString lightFamily = QStringLiteral("Alibaba");

class ThemeFollower final : public QObject
{
    Q_DISABLE_COPY_MOVE(ThemeFollower)

public:
    explicit ThemeFollower(QApplication& app) : QObject(&app), m_defaultFont(QApplication::font()) { apply(); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The platform resets the application palette when the system switches between light and dark.
        if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange)
            apply();
        return false;
    }

private:
    void apply()
    {
        QFont font = m_defaultFont;
        if (!systemThemeIsDark())
            font.setFamilies({lightFamily});
        if (font != QApplication::font())
            QApplication::setFont(font);
    }

    QFont m_defaultFont;
};

// The window's panels are the dark panel colour (or a picture) whatever the system theme, so what sits on them is
// drawn light. Given per class rather than as the application palette: QGuiApplication::palette() keeps telling
// the system theme, and widgets with a style sheet, which read the application's palette for their class, get it too.
QPalette widgetPalette(QPalette palette)
{
    const QColor text(0xFFE0E0E0);
    const QColor dimText(0xFF757575);
    palette.setColor(QPalette::Window, QColor(0xFF141718));
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        palette.setColor(QPalette::All, role, text);
        palette.setColor(QPalette::Disabled, role, dimText);
    }
    palette.setColor(QPalette::PlaceholderText, QColor(0xFF919191));
    palette.setColor(QPalette::Base, QColor(0xFF1E2123));
    palette.setColor(QPalette::AlternateBase, QColor(0xFF24282A));
    palette.setColor(QPalette::Button, QColor(0xFF2B2F31));
    palette.setColor(QPalette::ToolTipBase, QColor(0xFF2B2F31));
    palette.setColor(QPalette::ToolTipText, text);
    return palette;
}

} // namespace

void followSystemTheme(QApplication& app)
{
    QApplication::setPalette(widgetPalette(QGuiApplication::palette()), "QWidget");
    // No font binary ships with the program: the family resolves to the CJK font the setup installs.
    QFont::insertSubstitutions(lightFamily, {QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Microsoft YaHei")});
    app.installEventFilter(new ThemeFollower(app));
}

bool systemThemeIsDark()
{
    const QPalette palette = QGuiApplication::palette();
    return palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness();
}
