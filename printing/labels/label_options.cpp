/*
 * Reads the loosely typed options of a label template into a bounded LabelOptions, and holds the
 * pure helpers for captions, typed sizes, copy counts and the choice of symbology. Sizes and
 * columns are clamped as they are read, so code that uses LabelOptions gets finite sizes in range.
 * The captions and the proposed template name bypass that clamp and show the sizes as stored.
 */
#include "printing/labels/label_options.h"

#include <algorithm>
#include <cmath>

#include <QString>

#include "core/format/numbers.h"
#include "core/text/translation.h"
#include "printing/freeform/codes.h"

namespace tesvar {

namespace {
// The catalogue's defaults are the fallbacks of every reader.
const PrintTemplate& labelDefaults() {
    // Built on the first call and shared by later ones, so reading many flags does not rebuild the
    // template.
    static const PrintTemplate defaults = makePrintTemplate("", "label", PaperSize::label);
    return defaults;
}
bool flag(const PrintTemplate& t, std::string_view key) {
    return t.getOptionBool(key, labelDefaults().getOptionBool(key));
}
}  // namespace

double clampLabelMm(double mm) {
    // NaN has to be caught first, because its comparisons are false and std::clamp would hand it
    // back. Infinity ends here too and gives 10, not 300.
    if (!std::isfinite(mm)) return kLabelMinMm;
    return std::clamp(mm, kLabelMinMm, kLabelMaxMm);
}

// Clamped in 64 bits before narrowing: 4294967298 gives 6, where a plain cast would wrap to 2.
int clampLabelColumns(std::int64_t columns) { return static_cast<int>(std::clamp<std::int64_t>(columns, 1, 6)); }

LabelOptions readLabelOptions(const PrintTemplate& t) {
    LabelOptions o;
    o.widthMm = clampLabelMm(t.getOptionNumber("label_width_mm", 50));
    o.heightMm = clampLabelMm(t.getOptionNumber("label_height_mm", 30));
    o.columns = clampLabelColumns(t.getOptionInt("label_columns", 3));
    o.fontScale = templateScaleOption(t, "font_scale");
    o.showCompany = flag(t, "show_company");
    o.showName = flag(t, "show_name");
    o.showCode = flag(t, "show_code");
    o.showPrice = flag(t, "show_price");
    o.showPriceWithTax = flag(t, "show_price_with_tax");
    o.showBarcode = flag(t, "show_barcode");
    o.showUnit = flag(t, "show_unit");
    o.showInvoiceNo = flag(t, "show_invoice_no");
    o.border = flag(t, "border");
    o.customText = t.getOptionText("custom_text");
    o.barcodeType = t.getOptionText("barcode_type", "code128");
    o.freeDesign = t.getOptionBool("free_design", false);
    o.fontFamily = QString::fromStdString(t.getOptionText("font_family")).trimmed().toStdString();
    return o;
}

std::string labelTemplateCaption(const PrintTemplate& t) {
    const auto stored = [&](std::string_view key) {
        return formatNumberTrimmed(t.hasOption(key) ? t.getOptionNumber(key, 0) : 0.0);
    };
    return t.name + " · " + stored("label_width_mm") + "×" + stored("label_height_mm") + " مم";
}

std::string shownLabelTemplateCaption(const PrintTemplate& t) {
    const std::string caption = labelTemplateCaption(t);
    if (uiLanguage() != "en") return caption;
    // The whole-text result counts only if it changed something and left no Arabic unit behind;
    // otherwise name and size are translated apart.
    if (const std::string whole = translateToEnglish(caption); whole != caption && whole.find("مم") == std::string::npos)
        return whole;
    constexpr std::string_view kDot = " · ";
    // Searching from the end keeps a name that itself contains the separator in one piece.
    // labelTemplateCaption always writes one, so a match exists.
    const std::size_t dot = caption.rfind(kDot);
    return translateToEnglish(caption.substr(0, dot)) + std::string(kDot) + translateToEnglish(caption.substr(dot + kDot.size()));
}

std::optional<double> parseLabelSizeText(std::string_view typed) {
    const QString text = QString::fromUtf8(typed.data(), static_cast<qsizetype>(typed.size())).trimmed();
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value) || value <= 0) return std::nullopt;
    return value;
}

std::string newLabelTemplateName(const PrintTemplate& source) {
    const auto size = [&](std::string_view key, double fallback) {
        const double v = source.getOptionNumber(key, fallback);
        // A stored zero or negative size also takes the fallback.
        return formatNumberTrimmed(v > 0 ? v : fallback);
    };
    return "ملصق " + size("label_width_mm", 50) + "×" + size("label_height_mm", 30) + " مم";
}

int invoiceLabelCopies(double quantity) {
    if (!std::isfinite(quantity)) return 1;
    const double rounded = std::round(quantity);  // halves away from zero
    // Clamped while still a double, since casting an out-of-range double to int is undefined. 2.5
    // gives 3, 0.4 gives 1 and 900 gives 500.
    return static_cast<int>(std::clamp(rounded, 1.0, static_cast<double>(kLabelMaxCopies)));
}

LabelCodeKind labelCodeKind(std::string_view data, std::string_view barcodeType) {
    // Thirteen characters with a wrong check digit become text and are not tried as Code 128.
    // Under "ean13", data of another length, say 12 characters, does go on to Code 128.
    if (barcodeType == "ean13" && data.size() == 13)
        return isValidEan13(data) ? LabelCodeKind::ean13 : LabelCodeKind::text;
    return encodeCode(data, CodeSymbology::code128) ? LabelCodeKind::code128 : LabelCodeKind::text;
}

}  // namespace tesvar
