#pragma once
// What the print dialog of one document opens with: the print data, the template to print with, the
// template kind and the print-at-once flag. The one entry through which every module prints a document.

#include <cstdint>
#include <optional>
#include <string>

#include "printing/data/document_print_data.h"
#include "printing/templates/print_template.h"

namespace tesvar {

struct DocumentPrintRequest {
    DocumentPrintData data;
    PrintTemplate printTemplate;
    std::string templateKind;  // "invoice" or "quote"
    bool printAtOnce = false;
    // The printer the dialog prints on at once: this device's receipt printer (pos.receipt_printer. followed by
    // the device code) when printing at once on a receipt roll and one is set; none otherwise.
    std::optional<std::string> receiptPrinter;
};

// print.default_layout (default "a4") is "thermal".
bool isThermalDefaultLayout(const LedgerSettings& settings);

// None when the document does not exist. Makes sure the starters exist, then chooses the default template
// of the document's kind and paper family: quotations, sales orders and purchase orders always on page
// paper; otherwise the given thermal flag, or isThermalDefaultLayout when none is given.
std::optional<DocumentPrintRequest> loadDocumentPrintRequest(const PrintContext& context, std::int64_t documentId,
                                                             std::optional<bool> thermal = std::nullopt,
                                                             bool printAtOnce = false);

}  // namespace tesvar
