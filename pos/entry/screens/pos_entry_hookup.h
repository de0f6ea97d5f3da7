#pragma once
// The entry row and the bar (customer group and item group) placed on the cashier screen: the row adds to the screen's own cart,
// the bar's choices become the screen's customer and buyer fields (and a reset or a restored cart shows in
// the bar), and while the screen is shown a scanner burst that reaches a dialog's field joins the row's queue.

#include <functional>
#include <memory>

#include <QColor>

#include "core/dates/dates.h"

namespace tesvar {

class DataGateway;
class PosScreen;

// `clock` gives the moment the bar shows (the local time when empty).
void plugEntryIntoPosScreen(PosScreen& screen, std::shared_ptr<DataGateway> gateway, QColor accent,
                            std::function<DateTime()> clock = {});

}  // namespace tesvar
