#pragma once
// Starts the home shell's start-up duties after a login: the scheduler of app/start/startup_tasks.h on Qt
// timers, with the duties whose services exist (media migration, the recovery-code offer, the e-invoice
// resend). Its object belongs to the shell: when the shell goes (sign-out), every timer stops.
#include <QObject>

namespace tesvar {

class AppState;
class HomeShell;
class StartupTasks;
class ShellStartup;

class ShellDutiesHost : public QObject {
    Q_OBJECT
public:
    ShellDutiesHost(HomeShell& shell, AppState& state);
    ~ShellDutiesHost() override;
    StartupTasks& tasks();

private:
    struct Parts;
    Parts* parts_;
};

// Makes the host (a child of the shell) and runs the first-frame duties once the shell's first frame is drawn.
ShellDutiesHost* startShellDuties(HomeShell& shell, AppState& state);

}  // namespace tesvar
