#pragma once
// The entry row and the customer bar placed on the cashier screen: the row adds to the screen's own cart,
// the bar's choices become the screen's customer and buyer fields (and a reset or a restored cart shows in
// the bar), and while the screen is shown a scanner burst that reaches a dialog's field joins the row's queue.

#include <memory>

#include <QColor>

namespace tesvar {

class DataGateway;
class PosScreen;

void plugEntryIntoPosScreen(PosScreen& screen, std::shared_ptr<DataGateway> gateway, QColor accent);

}  // namespace tesvar
