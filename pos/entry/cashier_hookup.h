#pragma once
// The entry plugged into the cashier screen's state: its cart lines are the screen's own, every change the
// entry makes reaches the screen (recovery file, totals, redraw) through linesEdited, and the packs of lines
// that left the cart (a deleted line, a hold, a quotation, a finished sale) are dropped with them.

#include <functional>

#include "pos/entry/entry_cart.h"

namespace tesvar {

class CashierScreenState;

// Attaches the cart to the screen's lines and keeps its pack list in step; returns the change callback the
// entry row's host should call. The entry's item and cost caches become the screen's own; the screen must
// outlive the cart's use of them.
std::function<void()> attachEntryToCashier(EntryCart& cart, CashierScreenState& screen);

}  // namespace tesvar
