#pragma once
// The mouse wheel scrolls the page, not the choice under it. A drop-down, a number box or a date box that
// the user has not clicked into leaves the wheel to the page around it: turning the wheel to read a long
// form must never change a discount's kind or a quantity that happened to pass under the pointer.

class QApplication;
class QObject;

namespace tesvar {

// Installs the guard on the application once; later calls do nothing. applyTheme installs it for the
// whole program.
void installWheelGuard(QApplication* app);

// Whether the guard keeps this wheel from `target` (exposed for the tests).
bool wheelGuardKeepsFrom(const QObject* target);

}  // namespace tesvar
