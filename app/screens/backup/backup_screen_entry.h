#pragma once
// The backup and restore screen, bound to the running program: its dialogs, its toasts, the open company.

class QWidget;

namespace tesvar {

class AppState;

QWidget* makeBackupScreen(AppState& state);

}  // namespace tesvar
