/*
 * Answers what the layout asks about a template and its document: the size of the paper, the room
 * for the content, the face and colours to draw with, the tax decisions and the payment titles.
 * Nothing is kept between calls: each function reads the options or the print data afresh. The
 * sizes rest on one ratio, previewWidthPx over paperWidthMm, which turns the millimetres of the
 * margin, the footer reserve and the paper height into page units.
 */
#include "printing/layout/page_geometry.h"

#include <QFontDatabase>
#include <algorithm>
#include <cstdint>

#include "accounting/payments/payment_methods.h"
#include "core/format/money.h"
#include "core/format/numbers.h"
#include "core/format/vat_number.h"
#include "printing/blocks/label_table.h"

namespace tesvar {

namespace {

// A text of white space alone gives an empty string, so a font family or second tax name made of
// spaces counts as not set.
std::string pageGeometryTrim(std::string_view s) {
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string_view::npos) return {};
    const auto e = s.find_last_not_of(" \t\r\n");
    return std::string(s.substr(b, e - b + 1));
}

}  // namespace

double paperWidthMm(const PrintTemplate& t) {
    switch (t.paper) {
        case PaperSize::a4: return 210;
        case PaperSize::a5: return 148;
        case PaperSize::thermal80: return 80;
        case PaperSize::thermal58: return 58;
        case PaperSize::label: return 50;
        case PaperSize::custom: break;
    }
    return std::clamp(t.getOptionNumber("paper_w_mm", 210), 40.0, 600.0);
}

// Receipt rolls and labels also report 297, which is not the length of a roll;
// firstPageContentHeight turns rolls away before it asks for the height.
double paperHeightMm(const PrintTemplate& t) {
    if (t.paper == PaperSize::a5) return 210;
    if (t.paper == PaperSize::custom) return std::clamp(t.getOptionNumber("paper_h_mm", 297), 40.0, 1200.0);
    return 297;
}

double previewWidthPx(const PrintTemplate& t) {
    switch (t.paper) {
        case PaperSize::a4: return 640;
        case PaperSize::a5: return 460;
        case PaperSize::thermal80: return 300;
        case PaperSize::thermal58: return 220;
        case PaperSize::label: return 200;
        case PaperSize::custom: break;
    }
    // Custom paper takes the scale of A4, about 3.05 units per millimetre, so 100 mm of width
    // gives about 304.8 units.
    return paperWidthMm(t) * 640.0 / 210.0;
}

// The scale belongs to the paper: 10 mm is about 30.5 units on A4 but 37.5 on an 80 mm roll, so a
// converted length holds only for templates of the same paper.
double mmToPageUnits(const PrintTemplate& t, double mm) { return mm * previewWidthPx(t) / paperWidthMm(t); }

double pageMarginPreviewPx(const PrintTemplate& t) {
    if (isThermalPaper(t.paper)) return 10;
    // Only a stored number counts; a text that is no number keeps the usual 6 mm rather than no margin.
    double mm = 6;
    if (t.hasOption("page_margin_mm")) {
        const auto& v = t.options["page_margin_mm"];
        if (v.is_number() || (v.is_string() && parseAmountText(v.get<std::string>())))
            mm = t.getOptionNumber("page_margin_mm", 6);
    }
    // The limit applies in millimetres, before the conversion: a stored 40 counts as 25 mm, about
    // 76.2 units on A4.
    return std::clamp(mm, 0.0, 25.0) * previewWidthPx(t) / paperWidthMm(t);
}

double previewContentMarginPx(const PrintTemplate& t) { return isCustomLayoutTemplate(t) ? 0 : pageMarginPreviewPx(t); }

bool isThermalPaper(const PrintTemplate& t) { return isThermalPaper(t.paper); }

double footerReserveMm(const PrintTemplate& t) {
    if (isThermalPaper(t.paper)) return 0;
    if (t.getOptionText("footer_mode") == "none" || t.getOptionBool("letterhead_footer"))
        return std::clamp(t.getOptionNumber("letterhead_bottom_mm", 20), 0.0, 120.0);
    return 0;
}

std::optional<double> firstPageContentHeight(const PrintTemplate& t) {
    if (isThermalPaper(t.paper) || isPositionedLayout(t)) return std::nullopt;
    const double w = paperWidthMm(t);
    // Written as a negation, the test also turns away a NaN, which "w <= 0" would let through to
    // the division.
    if (!(w > 0)) return std::nullopt;
    const double unitsPerMm = previewWidthPx(t) / w;
    const double margin = previewContentMarginPx(t);
    // A4 with the usual 6 mm margin and no reserve: 905.1 - 36.6 - 2 leaves about 866.6 units; a
    // reserve of 20 mm takes about 61 more. The lower bound of 0 matters for low custom paper,
    // where margins and reserve can exceed the height.
    return std::max(0.0, paperHeightMm(t) * unitsPerMm - 2 * margin - footerReserveMm(t) * unitsPerMm - 2);
}

DesignLayout templateLayoutPreset(const PrintTemplate& t) {
    if (auto l = parseDesignLayout(t.getOptionText("layout"))) return *l;
    return isThermalPaper(t.paper) ? DesignLayout::receipt : DesignLayout::standard;
}

double templateFontScale(const PrintTemplate& t) { return templateScaleOption(t, "font_scale"); }

std::optional<std::string> templateFontFamily(const PrintTemplate& t) {
    std::string f = pageGeometryTrim(t.getOptionText("font_family"));
    if (f.empty()) return std::nullopt;
    return f;
}

std::string printFontFamily(const PrintTemplate& t) {
    // A face named by the template but not installed here would be replaced by whatever the platform picks,
    // often one without Arabic shaping: the default print face stands in for it instead.
    const std::optional<std::string> family = templateFontFamily(t);
    if (family && QFontDatabase::hasFamily(QString::fromStdString(*family))) return *family;
    return std::string(kDefaultPrintFont);
}

QColor accentColor(const PrintTemplate& t) {
    std::string text = t.getOptionText("accent_color", "1F3A5F");
    text.erase(std::remove(text.begin(), text.end(), '#'), text.end());
    std::uint64_t value = 0;
    // Sixteen hexadecimal digits fill the 64 bits of the value; a longer text would overflow and
    // is refused like an empty one.
    bool ok = !text.empty() && text.size() <= 16;
    for (char c : text) {
        if (!ok) break;
        int digit = -1;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        // One foreign character rejects the whole text: "12G4" gives the default colour, not the
        // digits read before the G.
        if (digit < 0) ok = false;
        else value = value * 16 + static_cast<std::uint64_t>(digit);
    }
    if (!ok) value = 0x1F3A5F;
    // Eight digits may carry a leading alpha byte, which is cut off here: 80FF0000 becomes FF0000,
    // an opaque red.
    const auto rgb = static_cast<std::uint32_t>(value & 0xFFFFFF);
    return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

QColor accentTint(const PrintTemplate& t, double opacity) {
    if (isThermalPaper(t.paper)) return QColor(0, 0, 0, 0);
    QColor c = accentColor(t);
    c.setAlphaF(static_cast<float>(std::clamp(opacity, 0.0, 1.0)));
    return c;
}

QColor titleColor(const PrintTemplate& t) { return isThermalPaper(t.paper) ? QColor(Qt::black) : accentColor(t); }

bool isBilingualLayout(const PrintTemplate& t) {
    return templateLayoutPreset(t) == DesignLayout::bilingual || t.getOptionBool("bilingual");
}

std::string bilingualLabel(const PrintTemplate& t, std::string_view arabic, std::optional<std::string_view> english) {
    if (!isBilingualLayout(t)) return std::string(arabic);
    // The caller's English form first, else the label table's; a text found in neither stays Arabic.
    std::optional<std::string> shown = english ? std::optional<std::string>(std::string(*english)) : bilingualEnglishFor(arabic);
    // An empty English form from the caller ends here too, without a look into the label table, so
    // passing "" keeps a label Arabic in bilingual mode.
    if (!shown || shown->empty()) return std::string(arabic);
    return std::string(arabic) + " / " + *shown;
}

// Missing settings and a missing key both count as enabled; only a stored value can switch the tax
// off.
bool isTaxEnabledForPrint(const DocumentPrintData& data) {
    if (!data.settings) return true;
    auto it = data.settings->find("tax.enabled");
    if (it == data.settings->end()) return true;
    return toBoolOrFalse(LooseValue(it->second));
}

bool isEInvoicingPhase2(const DocumentPrintData& data) { return data.einvoicingPhase == ZatcaPhase::phase2; }

// A stored type decides before any rule, so a document already classified prints the same when the
// setting or the partner's data changes later.
bool isStandardInvoiceForPrint(const DocumentPrintData& data) {
    if (data.zatcaInvoiceType == "standard") return true;
    if (data.zatcaInvoiceType == "simplified") return false;
    std::string rule = data.setting("tax.invoice_rule");
    // "auto" stands in only when the settings or the key are missing; a key stored with an empty
    // value is passed on as setting returns it.
    if (!data.settings || !data.settings->count("tax.invoice_rule")) rule = "auto";
    return isStandardTaxInvoice(partnerIsTaxable(data), partnerVatNumber(data), rule);
}

std::string secondTaxName(const DocumentPrintData& data) {
    std::string name = pageGeometryTrim(data.setting("tax.name2"));
    return name.empty() ? std::string("ضريبة انتقائية") : name;
}

std::string paymentMethodTitle(std::string_view method) {
    std::string title(method);
    if (method == "cash") title = "نقداً";
    else if (method == "card") title = "بطاقة";
    else if (method == "check") title = "شيك مصرفي";
    else if (method == "transfer") title = "تحويل مصرفي";
    else if (method == "credit") title = "آجل";
    // The built-in title is handed over as the fallback; a method outside the five above falls
    // back to its own code.
    return paymentMethodLabel(method, title);
}

// Example: a net total of 115 paid with cash 50, card 20 and cash 20 gives the methods cash and
// card and a paid sum of 90; as 90 is below 115, credit is added and the title names three
// methods.
std::string documentPaymentTitle(const TradeDocument& document) {
    std::vector<std::string> methods;
    Halalas paid = 0;
    for (const DocumentPayment& p : document.payments) {
        // Payments of zero or less and those without a method count neither in the sum nor in the
        // list.
        if (toHalalas(p.amount) <= 0 || p.method.empty()) continue;
        paid += toHalalas(p.amount);
        if (std::find(methods.begin(), methods.end(), p.method) == methods.end()) methods.push_back(p.method);
    }
    // With no usable payment the document's own method is the whole title, and no remainder is
    // worked out.
    if (methods.empty()) return paymentMethodTitle(document.payment_method);
    if (paid < toHalalas(documentNetTotal(document)) && std::find(methods.begin(), methods.end(), "credit") == methods.end())
        methods.push_back("credit");
    if (methods.size() == 1) return paymentMethodTitle(methods.front());
    std::string title;
    for (const std::string& m : methods) title += (title.empty() ? "" : " + ") + paymentMethodTitle(m);
    return title;
}

}  // namespace tesvar
