#include "app/screens/app_module.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <QWidget>

#include "app/screens/registered_screens.h"
#include "app/screens/root_view.h"
#include "app/start/boot.h"
#include "app/start/edition.h"
#include "app/state/app_state.h"
#include "core/files/program_files.h"

namespace tesvar {

QWidget* createRootView(QWidget* parent, const std::vector<std::string>& /*entryArguments*/) {
    try {
        loadBnplSecrets();
    } catch (...) {
        // An older version's keys stay where they are; nothing else depends on them at start.
    }
    setCurrentEdition(readEdition(editionFilePathBeside(runningProgramFolder().string())));

    // The state lives as long as the window; the boot runs on a worker so the splash stays live.
    auto* state = new AppState({}, parent);
    registerScreens(*state);
    auto startBoot = [state] { QThreadPool::globalInstance()->start([state] { bootApp(*state); }); };
    auto* root = new RootView(*state, startBoot, parent);
    root->enableShellDuties();
    root->rememberLanguageOnDevice();
    QObject::connect(root, &QObject::destroyed, [] { QThreadPool::globalInstance()->waitForDone(); });
    root->startBootAfterFirstFrame();
    return root;
}

}  // namespace tesvar
