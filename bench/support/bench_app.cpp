/*
 * Assembles the whole program over the private server. The constructor sets the theme, memory
 * release and locale on qApp, then builds the binding from the server's store and secrets and the
 * window on it; start() launches the server before showing that window.
 */
#include "bench_app.h"

#include "app/initial_binding.h"
#include "app/ostrel.h"
#include "i18n/i18n.h"
#include "platform/memory_release.h"
#include "ui/base/theme.h"
#include "ui/iterm/iterm_logic.h"

#include <QApplication>
#include <QLocale>

BenchApp::BenchApp()
{
    QCoreApplication::setApplicationName(QStringLiteral("Ostrel"));
    followSystemTheme(*qApp);
    releaseFreedMemory(qApp);
    I18n::instance().setLocale(I18n::matchLocale(QLocale::system()));
    m_binding = std::make_unique<InitialBinding>(m_server.store(), m_server.secrets());
    m_binding->dependencies();
    m_root = std::make_unique<Ostrel>(*m_binding);
}

BenchApp::~BenchApp() = default;

QString BenchApp::start()
{
    // The window is shown only once the server listens.
    if (QString why = m_server.start(); !why.isEmpty())
        return why;
    m_root->show();
    return {};
}

ItermLogic& BenchApp::tabs()
{
    return m_binding->find<ItermLogic>();
}
