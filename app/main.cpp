#include "app/exit_when_shown.h"
#include "app/initial_binding.h"
#include "app/logger.h"
#include "app/ostrel.h"
#include "app/quit_on_signal.h"
#include "i18n/i18n.h"
#include "platform/app_paths.h"
#include "platform/memory_release.h"
#include "platform/os_type.h"
#include "platform/private_files.h"
#include "platform/secret_protector.h"
#include "service/endpoints.h"
#include "service/http_service.h"
#include "store/host_storage.h"
#include "store/key_value_store.h"
#include "ui/base/theme.h"

#include <QApplication>
#include <QLocale>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Ostrel"));
    installLogger();
    quitOnTerminationSignals();
    followSystemTheme(app);
    releaseFreedMemory(&app);
    I18n::instance().setLocale(I18n::matchLocale(QLocale::system()));

    // Declared in dependency order, so they are destroyed in reverse when the event loop ends, however it ends
    // (window closed, a delayed quit, a termination signal): the window, then the controllers, then the store,
    // whose destructor flushes every pending write.
    const QString dataDir = appDataDir();
    restrictFolderToOwner(dataDir);
    KeyValueStore store(dataDir + QStringLiteral("/ostrel.db"));
    const std::unique_ptr<SecretProtector> secrets = SecretProtector::create(dataDir);
    InitialBinding binding(store, *secrets);
    binding.dependencies();

    Ostrel root(binding);
    root.show();
    exitWhenShownIfAsked(root, binding.find<HostStorage>());

    const OSType os = getOSType();
    qInfo().noquote() << "Ostrel Start : Current OS Type: " + osTypeText(os);
    setOsType(os);

    // Nothing depends on the start-up request: its answer, failure and completion are ignored.
    binding.find<HttpService>().get(Endpoints::startup(), {}, {}, {});

    return QApplication::exec();
}
