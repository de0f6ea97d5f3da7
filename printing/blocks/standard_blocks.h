#pragma once
// The twelve blocks of the block layout, registered under their names with the QR decisions.

#include "printing/layout/document_layout.h"

namespace tesvar {

LayoutBlocks makeStandardLayoutBlocks();

}  // namespace tesvar
