#pragma once
// The page of the root view for stage ready: it makes a new home shell when a user reaches the stage and
// discards it (all tabs with their screens) when the stage is left, so every login starts with the home tab.

#include <QWidget>

#include "app/screens/shell/home_shell.h"

namespace tesvar {

class HomeShellPage : public QWidget {
    Q_OBJECT
public:
    HomeShellPage(AppState& appState, SignedInUserSource user, QWidget* parent = nullptr,
                  ShellSessionActions actions = {});

    HomeShell* shell() const { return shell_; }

private:
    void followStage();

    AppState& appState_;
    SignedInUserSource user_;
    ShellSessionActions actions_;
    HomeShell* shell_ = nullptr;
};

}  // namespace tesvar
