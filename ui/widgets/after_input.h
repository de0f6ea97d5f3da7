#pragma once
// A control reports a choice of the user to its screen from the event loop, after its own handling of the
// click or key is over. The screen's handler may rebuild the page and delete the very control that called it
// (a choice of language rebuilds every field); Qt's code that emitted the signal still runs on that control
// when the signal returns, so a handler called from inside it would leave Qt working on a freed widget.

#include <functional>

class QObject;

namespace tesvar {

// Runs `report` once the current input event has been handled, and only while `control` still exists.
// Reports queued by one control run in the order they were made.
void reportAfterInput(QObject* control, std::function<void()> report);

}  // namespace tesvar
