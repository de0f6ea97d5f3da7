#pragma once
// The daily sales journal of a date as a one-page PDF on the shift report paper: the receipt layout (300
// pixels wide, no margin) on 80 and 58 mm rolls, the wide layout (900 wide, 18 around) on any other paper.
// The layout is drawn off screen with QWidget::render, never captured from the screen. UI thread only.

#include <optional>
#include <string>

#include "accounting/common/ledger_context.h"

namespace tesvar {

class DataGateway;

// None when the layout draws nothing; database errors reach the caller.
std::optional<std::string> renderDailySalesJournalPdf(DataGateway& gateway, const LedgerSettings& settings,
                                                      const std::string& isoDate);

}  // namespace tesvar
