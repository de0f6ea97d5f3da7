#pragma once
// The picker of a return's source document: the documents of the return's side to choose from (by number or
// party), then the chosen one's lines with what earlier returns left of each, the quantities to take back
// typed or ticked. The document editor's return and the restaurant's return from a recent invoice both use it.

#include <QColor>

#include <cstdint>
#include <optional>
#include <string>

#include "trade/documents/return_source.h"

class QWidget;

namespace tesvar {

class DataGateway;

// Modal; the choice with the quantities to return, or none when cancelled or nothing can be taken back. With
// `preselected` the dialog opens on that document's lines.
std::optional<ReturnSourceChoice> showReturnSourcePicker(QWidget* parent, DataGateway& gateway, const std::string& returnKind,
                                                         std::optional<std::int64_t> partnerId,
                                                         std::optional<std::int64_t> preselected, QColor accent);

}  // namespace tesvar
