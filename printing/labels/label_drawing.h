#pragma once
// One label drawn the same way on screen and on paper: the fixed layout of the label options, or the
// template's free design through the free-form renderer. A label is painted in logical pixels (3.78 a
// millimetre) on any QPainter: a widget, an image for a label printer, or a PDF page at its true size.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <QSizeF>

#include "printing/freeform/free_render.h"
#include "printing/labels/label_options.h"
#include "printing/render/page_images.h"
#include "printing/templates/print_template.h"

class QPainter;

namespace tesvar {

struct Item;

// What a label shows of an item.
struct LabelSubject {
    std::string name;
    std::string code;
    std::string barcode;  // the first barcode, trimmed; may be empty
    std::string unit;
    double price = 0;  // level 1
    double taxRate = 0;

    // The first barcode when there is one, else the code.
    const std::string& codeData() const { return barcode.empty() ? code : barcode; }
};
LabelSubject labelSubjectOf(const Item& item);

// The settings and screen values every label of a printout shares.
struct LabelContext {
    std::string companyName = "منشأتي";
    std::string currency = "SAR";
    std::string invoiceNo;
};

// The text of a free-form field of a label ("" for keys a label does not know).
std::string labelFieldValue(const LabelSubject& s, const LabelContext& c, bool showInvoiceNo, std::string_view key);
FreeDataSource labelFieldSource(const LabelSubject& s, const LabelContext& c, std::optional<std::string> fontFamily,
                                bool showInvoiceNo);
// The price line: level 1, with tax when asked, "#,##0.00", a space and the currency.
std::string labelPriceText(const LabelSubject& s, const LabelContext& c, bool withTax);

class DrawnLabel {
public:
    DrawnLabel(const PrintTemplate& t, LabelSubject subject, LabelContext context);

    const LabelOptions& options() const { return options_; }
    const LabelSubject& subject() const { return subject_; }
    // The label's size in logical pixels (millimetres × 3.78).
    QSizeF sizePx() const;
    double widthMm() const { return options_.widthMm; }
    double heightMm() const { return options_.heightMm; }
    // Paints the label with its top-left corner at the painter's origin, in logical pixels.
    void paint(QPainter& p) const;
    // The label at that ratio of device to logical pixels, laid over white; none when blank.
    std::optional<RgbaImage> render(double pixelRatio, bool mono) const;
    // What the fixed layout puts in its code area (for tests and the preview).
    LabelCodeKind codeKind() const { return labelCodeKind(subject_.codeData(), options_.barcodeType); }

private:
    void paintFixed(QPainter& p) const;

    LabelOptions options_;
    LabelSubject subject_;
    LabelContext context_;
    std::shared_ptr<const FreeDesignView> free_;
};

}  // namespace tesvar
