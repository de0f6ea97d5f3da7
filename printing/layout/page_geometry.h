#pragma once
// The page of a template in numbers: paper sizes in millimetres, the preview width in page units (every size
// of the layout engine is in these units: an A4 page is 640 wide), the layout preset, the text sizes and
// colours all blocks share, and the tax decisions several blocks make alike.

#include <optional>
#include <string>
#include <string_view>

#include <QColor>

#include "printing/data/document_print_data.h"
#include "printing/templates/print_template.h"
#include "trade/documents/einvoicing_policy.h"

namespace tesvar {

// a4 210, a5 148, thermal80 80, thermal58 58, label 50, custom paper_w_mm (default 210) clamped to 40..600.
double paperWidthMm(const PrintTemplate& t);
// a5 210, custom paper_h_mm (default 297) clamped to 40..1200, every other paper 297.
double paperHeightMm(const PrintTemplate& t);
// a4 640, a5 460, thermal80 300, thermal58 220, label 200, custom the width in mm × 640 / 210.
double previewWidthPx(const PrintTemplate& t);
double mmToPageUnits(const PrintTemplate& t, double mm);
// 10 on receipt rolls; otherwise page_margin_mm when it holds a number, else 6, clamped to 0..25, in page
// units.
double pageMarginPreviewPx(const PrintTemplate& t);
// The margin around the laid-out content on the preview page: none for a pre-printed or free design, whose
// millimetre positions are measured from the paper's edge; otherwise pageMarginPreviewPx.
double previewContentMarginPx(const PrintTemplate& t);
// The paper is thermal80 or thermal58.
bool isThermalPaper(const PrintTemplate& t);

// The blank height in mm kept at the bottom of page paper for a footer already printed on it: 0 on receipt
// rolls; with footer_mode "none" or letterhead_footer on, letterhead_bottom_mm (default 20) clamped to 0..120.
double footerReserveMm(const PrintTemplate& t);
// The height a document's content is laid out to on page paper so that a short document fills its first page
// and no more: the paper less the page margins, the footer reserve and two units for the rounding of the page
// cuts. None on receipts and positioned layouts, whose height follows the content or the design.
std::optional<double> firstPageContentHeight(const PrintTemplate& t);

// The preset named by the option "layout" exactly; else receipt on thermal paper and standard otherwise.
DesignLayout templateLayoutPreset(const PrintTemplate& t);
double templateFontScale(const PrintTemplate& t);
// font_family trimmed; none when empty (the default face).
std::optional<std::string> templateFontFamily(const PrintTemplate& t);
// The face the engine draws with: the template's family when it is installed, else Noto Sans Arabic.
std::string printFontFamily(const PrintTemplate& t);
inline constexpr std::string_view kDefaultPrintFont = "Noto Sans Arabic";

// accent_color without any "#", read as hexadecimal; its low 24 bits, opaque. Not hexadecimal: 1F3A5F.
QColor accentColor(const PrintTemplate& t);
// The accent at that opacity on page paper; fully transparent on receipt rolls.
QColor accentTint(const PrintTemplate& t, double opacity);
QColor titleColor(const PrintTemplate& t);

bool isBilingualLayout(const PrintTemplate& t);
// Arabic alone, or in bilingual mode the Arabic text, " / " and the English form: the caller's, else the
// label table's (printing/blocks/label_table.h); a text with neither stays Arabic alone.
std::string bilingualLabel(const PrintTemplate& t, std::string_view arabic,
                           std::optional<std::string_view> english = std::nullopt);

// tax.enabled of the print data's settings (missing counts "1").
bool isTaxEnabledForPrint(const DocumentPrintData& data);
// The company is in e-invoicing phase 2 (the one phase reading, which also counts the older switch).
bool isEInvoicingPhase2(const DocumentPrintData& data);
// The stored e-invoice type when there is one, else the rule of tax.invoice_rule (missing counts "auto").
bool isStandardInvoiceForPrint(const DocumentPrintData& data);
// tax.name2 trimmed, or "ضريبة انتقائية".
std::string secondTaxName(const DocumentPrintData& data);
// The configured label of the method, else its built-in title (cash "نقداً", card "بطاقة", …).
std::string paymentMethodTitle(std::string_view method);
// The payment of the document as its header names it: the titles of the methods it was paid with, joined by
// " + " in the order paid, with «آجل» last when a remainder is left on credit; the document's own method when
// it was paid one way.
std::string documentPaymentTitle(const TradeDocument& document);

}  // namespace tesvar
