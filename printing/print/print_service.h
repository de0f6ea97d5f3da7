#pragma once
// The process's direct printer: CUPS on this computer, its failures and slowness written to the audit log.
// Tests and the bench put their own in its place.

#include <memory>

#include "printing/print/direct_print.h"

namespace tesvar {

DirectPrinter& directPrinter();
std::shared_ptr<DirectPrinter> sharedDirectPrinter();
void setDirectPrinter(std::shared_ptr<DirectPrinter> printer);

}  // namespace tesvar
