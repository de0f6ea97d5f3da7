#include "app/screens/app_module.h"

#include <QCoreApplication>
#include <QPointer>
#include <QWidget>

#include <memory>

#include "app/screens/registered_screens.h"
#include "app/screens/root_view.h"
#include "app/start/edition.h"
#include "app/start/program_end.h"
#include "app/state/app_state.h"
#include "core/files/program_files.h"
#include "ui/widgets/state/action_runner_core.h"

namespace tesvar {

QWidget* createRootView(QWidget* parent, const std::vector<std::string>& /*entryArguments*/, BootDependencies boot) {
    try {
        loadBnplSecrets();
    } catch (...) {
        // An older version's keys stay where they are; nothing else depends on them at start.
    }
    setCurrentEdition(readEdition(editionFilePathBeside(runningProgramFolder().string())));

    // Made before the state, so it goes first when the window goes: the program's end is finished before the
    // state and the screens go.
    auto* lastOfTheEnd = new QObject(parent);
    // The state lives as long as the window; the boot runs on a worker so the splash stays live.
    auto* state = new AppState({}, parent);
    registerScreens(*state);
    auto dependencies = std::make_shared<const BootDependencies>(std::move(boot));
    auto startBoot = [state, dependencies] {
        if (state->endRequested()) return;
        // On the shared workers, which the program's end waits for.
        WorkerPool::shared().post([state, dependencies] { bootApp(*state, *dependencies); });
    };
    auto* root = new RootView(*state, startBoot, parent);
    root->enableShellDuties();
    root->rememberLanguageOnDevice();
    QObject::connect(lastOfTheEnd, &QObject::destroyed, [root = QPointer<RootView>(root)] {
        if (root) root->programEnd().finishNow();
    });
    root->startBootAfterFirstFrame();
    return root;
}

}  // namespace tesvar
