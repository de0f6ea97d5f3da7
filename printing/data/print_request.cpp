/*
 * Turns a saved document's id into everything the print dialog opens with: it loads the print
 * data, makes sure the starter templates exist, picks the default template for the document's kind
 * and paper family, and looks up the receipt printer when printing at once on a roll. An unknown
 * document ends the path before the template store is touched.
 */
#include "printing/data/print_request.h"

#include "printing/templates/template_store.h"

namespace tesvar {

bool isThermalDefaultLayout(const LedgerSettings& settings) {
    auto it = settings.find("print.default_layout");
    // A setting stored as "" counts as "a4", the same as a missing one.
    const std::string layout = it == settings.end() || it->second.empty() ? std::string("a4") : it->second;
    return layout == "thermal";
}

std::optional<DocumentPrintRequest> loadDocumentPrintRequest(const PrintContext& context, std::int64_t documentId,
                                                             std::optional<bool> thermal, bool printAtOnce) {
    std::optional<DocumentPrintData> data = loadDocumentPrintData(context, documentId);
    if (!data) return std::nullopt;
    PrintTemplateStore store(context.gateway, context.ledger.hasPermission);
    store.ensureStarterPrintTemplates();
    DocumentPrintRequest request;
    request.templateKind = templateKindForDocument(data->document.kind);
    bool onThermal = false;
    if (request.templateKind != "quote") onThermal = thermal ? *thermal : isThermalDefaultLayout(*data->settings);
    request.printTemplate = store.defaultPrintTemplate(request.templateKind, onThermal);
    if (printAtOnce && isThermalPaper(request.printTemplate.paper)) {
        const LedgerSettings& settings = *data->settings;
        auto device = settings.find("device.code");
        if (device != settings.end() && !device->second.empty()) {
            auto printer = settings.find("pos.receipt_printer." + device->second);
            if (printer != settings.end() && !printer->second.empty()) request.receiptPrinter = printer->second;
        }
    }
    // Moved last: the lines above read the kind and the settings through data, and the move leaves
    // its settings pointer empty.
    request.data = std::move(*data);
    request.printAtOnce = printAtOnce;
    return request;
}

}  // namespace tesvar
