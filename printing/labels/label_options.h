#pragma once
// How the label screen and the label drawing read a label template, and the small rules of the screen's
// fields: sizes in millimetres, columns of the A4 sheet, the copies of an invoice's items. Every reader falls
// back to the label kind's own defaults, so a stored null reads as the template catalogue says it should.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "printing/render/page_images.h"  // kPointsPerMm
#include "printing/templates/print_template.h"

namespace tesvar {

inline constexpr double kLabelPxPerMm = 3.78;                  // drawing units of a label
inline constexpr double kLabelMinMm = 10;
inline constexpr double kLabelMaxMm = 300;
inline constexpr int kLabelMaxCopies = 500;                    // per item on the screen
inline constexpr double kA5WidthPoints = 148 * kPointsPerMm;   // 419.5275590551181

struct LabelOptions {
    double widthMm = 50;   // clamped to 10..300
    double heightMm = 30;  // clamped to 10..300
    int columns = 3;       // clamped to 1..6
    double fontScale = 1;
    bool showCompany = false;
    bool showName = true;
    bool showCode = true;
    bool showPrice = true;
    bool showPriceWithTax = true;
    bool showBarcode = true;
    bool showUnit = false;
    bool showInvoiceNo = false;
    bool border = true;
    std::string customText;
    std::string barcodeType = "code128";
    bool freeDesign = false;
    std::string fontFamily;

    double baseFontSize() const { return 9 * fontScale; }
};

LabelOptions readLabelOptions(const PrintTemplate& t);
double clampLabelMm(double mm);
int clampLabelColumns(std::int64_t columns);

// The dropdown entry of a template: name · 50×30 مم, with the stored sizes (0 when absent).
std::string labelTemplateCaption(const PrintTemplate& t);
// The entry as the drop-down shows it: with the English interface the name and the size are each given
// their English form (a whole-text lookup stops at the name and would leave "مم" behind).
std::string shownLabelTemplateCaption(const PrintTemplate& t);
// A typed size: the trimmed text as a number greater than 0, else none (the field keeps what was typed).
std::optional<double> parseLabelSizeText(std::string_view typed);
// "ملصق 50×30 مم" from the source's sizes (50 and 30 when they are not numbers).
std::string newLabelTemplateName(const PrintTemplate& source);
// Copies for the summed base quantity of a document's lines: rounded half away from zero, 1..500.
int invoiceLabelCopies(double quantity);

// The bars of the fixed layout: EAN-13 under "ean13" for exactly 13 characters that carry a valid check
// digit, else Code 128; none when that symbology cannot carry the data (it is then written as text).
enum class LabelCodeKind { code128, ean13, text };
LabelCodeKind labelCodeKind(std::string_view data, std::string_view barcodeType);

}  // namespace tesvar
