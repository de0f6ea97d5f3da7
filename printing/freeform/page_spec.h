#pragma once
// A template with free_design on prints every page from its free design: the printable width and page
// height of the template, the design (the stored one, or the ready design of the paper when none can be
// read), and the values of the field keys and table columns taken from the document.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "printing/freeform/free_design.h"
#include "printing/freeform/free_render.h"
#include "printing/layout/document_layout.h"

namespace tesvar {

double designPrintWidthMm(const PrintTemplate& t);
double designPageHeightMm(const PrintTemplate& t, const std::optional<FreeDesign>& design);

// The stored design of free_layout, or the default design of the paper; `damaged` says a stored text was
// there but could not be used (the designer and the templates manager show kDamagedFreeDesignMessage).
struct TemplateDesign {
    FreeDesign design;
    bool damaged = false;
};
TemplateDesign readTemplateFreeDesign(const PrintTemplate& t);
FreeDesign templateFreeDesign(const PrintTemplate& t);
FreeDesign defaultFreeDesign(const PrintTemplate& t);
FreeDesign defaultA4Design(double width, double pageHeight);
FreeDesign defaultThermalDesign(double width);
FreeDesign defaultLabelDesign(double width, double height);

struct FieldOptions {
    std::string prefix;
    double size = 10;
    bool bold = false;
    std::string align = "start";
    std::string fill;
    double stroke = 0;
};
DesignElement makeFieldElement(std::string key, double x, double y, double w, double h, FieldOptions options = {});

// The text of a header field of the printout (pre-printed overlay and free designs alike); "" for a key
// it does not know.
std::string overlayFieldText(const DocumentLayout& layout, std::string_view key);
std::string documentFieldValue(const DocumentLayout& layout, std::string_view key);
// One items-table cell of a document line. The taxable amount, VAT and total follow the one line-figure
// rule of the block layout (after the line's share of the document discount), so they add up to the totals.
std::string documentCellValue(const DocumentLayout& layout, std::string_view column, const DocumentLine& line, int index);

// The view the document layout prints when free_design is on.
std::unique_ptr<FreeDesignView> buildDocumentPageSpec(const DocumentLayout& layout);
// That view as the document's content in page units (its scale makes a millimetre previewWidthPx / width
// units): a group "free_design" of one child "free_design:page" per page, stacked, each painted by the view.
Element freeDesignPage(const DocumentLayout& layout);

}  // namespace tesvar
