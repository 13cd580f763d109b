#include "app/theme.h"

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

} // namespace

void followSystemTheme(QApplication& app)
{
    // No font binary ships with the program: the family resolves to the CJK font the setup installs.
    QFont::insertSubstitutions(lightFamily, {QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Microsoft YaHei")});
    app.installEventFilter(new ThemeFollower(app));
}

bool systemThemeIsDark()
{
    const QPalette palette = QGuiApplication::palette();
    return palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness();
}
