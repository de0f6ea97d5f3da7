#pragma once
// The audit rows of line changes (the cashier's cart, a document's lines), written off the UI thread in the
// order they were made:
// one worker of its own, so a price typed key by key never lands in the log out of order.

#include "trade/grid/line_change_gate.h"

namespace tesvar {

// writeAuditLog (entity "items") queued on the line audit worker.
LineAuditWriter offThreadLineAudit();
// Blocks until every queued row is written (tests, and closing the company).
void waitForLineAudits();

}  // namespace tesvar
