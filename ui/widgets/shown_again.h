#pragma once
// A screen that reads its figures when it opens reads them again when the user comes back to it: a tab left
// and chosen again, a page of a stack shown again. A hide the window system caused (the window minimised)
// does not count, so a restored window keeps what it shows.

#include <functional>

class QWidget;

namespace tesvar {

// Calls `again` each time `widget` is shown after a hide it was given by the program, never for its first show.
void whenShownAgain(QWidget* widget, std::function<void()> again);

}  // namespace tesvar
