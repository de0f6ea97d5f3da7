#pragma once
// What an area's shell duties may use of the shell they run for (the slots themselves: shell_duty_slots.h).

#include <QPointer>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "ui/shell/shell_duty_slots.h"

namespace tesvar {

// What a duty may use of the shell it runs for.
struct ShellDutyHost {
    // The shell: toasts, dialogs and tabs open over it. Null once it has gone (sign-out).
    QPointer<QWidget> shell;
    // The local calendar date, "yyyy-MM-dd", of the shell's clock.
    std::function<std::string()> today;
    // The shell's reminder dialog (a title, its lines and the label of the button that opens the screen): true
    // when the user chose to open it.
    std::function<bool(const std::string& title, const std::vector<std::string>& lines, const std::string& open)> remind;

    bool shown() const { return shell && shell->isVisible(); }
};

}  // namespace tesvar
