#include "app/screens/shell/home_shell_page.h"

#include <QVBoxLayout>

#include "ui/shell/screen_registry.h"
#include "app/state/app_state.h"

namespace tesvar {

HomeShellPage::HomeShellPage(AppState& appState, SignedInUserSource user, QWidget* parent,
                             ShellSessionActions actions)
    : QWidget(parent), appState_(appState), user_(std::move(user)), actions_(std::move(actions)) {
    setObjectName("homePage");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    connect(&appState_, &AppState::stageChanged, this, [this] { followStage(); });
    followStage();
}

void HomeShellPage::followStage() {
    const bool ready = appState_.stage() == AppStage::ready;
    if (ready && !shell_) {
        shell_ = new HomeShell(appState_, user_, screenRegistry(), actions_, this);
        layout()->addWidget(shell_);
        if (actions_.startDuties) actions_.startDuties(*shell_);
    } else if (!ready && shell_) {
        delete shell_;
        shell_ = nullptr;
    }
}

}  // namespace tesvar
