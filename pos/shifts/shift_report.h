#pragma once
// The rules of the shift close, shift details and day report: the paper, the two figures of the close
// dialog and how a difference is worded, the heading rows, the rows the receipt layout prints, the sections'
// columns on A4, and the two printed pages (a receipt roll and an A4 sheet) made of the views' pictures.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <QByteArray>

#include "accounting/common/ledger_context.h"
#include "accounting/vouchers/open_shift.h"
#include "pos/shifts/shift_summary.h"
#include "printing/templates/print_template.h"

class QImage;

namespace tesvar {

inline constexpr std::string_view kCashNotCounted = "لم يُعدّ النقد";
inline constexpr std::string_view kEnterCountedCash = "أدخل النقد المعدود";

// print.shift_paper when set and not "auto"; else A4 when print.pos_layout is "a4", else 80 mm.
PaperSize shiftReportPaper(const LedgerSettings& settings);
bool isThermalReportPaper(PaperSize paper);

// Typed cash: blanks, grouping commas and Arabic-Indic digits allowed; none when it is no number.
std::optional<double> parseCashText(std::string_view text);
// The open-shift dialog's cash: a typed number, 0 when the text is none.
double openingCashFromText(std::string_view text);

// The opening cash plus the summary's cash balance; the opening cash alone while it loads.
double expectedCashOf(const PosShift& shift, const std::optional<ShiftSummary>& summary);
// The counted field read as a number (0 when it is none) less the expected cash.
double countedCashDifference(std::string_view countedText, double expected);

struct DifferenceWording {
    std::string label;   // "زيادة", "عجز", or "مطابق" (dialog) / "الفرق" (report)
    double amount = 0;   // the absolute difference
    std::uint32_t colour = 0;
};
DifferenceWording differenceWording(double difference, bool inReport);

// The expected cash as the counted field starts: formatAmount without its commas.
std::string countedCashPrefill(double expected);

// The heading rows of the shift close report. Closed: the counted cash and the difference are added; a
// shift the automatic close ended shows "لم يُعدّ النقد" instead of a shortage.
using ReportPairs = std::vector<std::pair<std::string, std::string>>;
ReportPairs shiftCloseRows(const PosShift& shift, double expected, bool closed);
ReportPairs shiftDetailsRows(const PosShift& shift, double expectedNow);
// "yyyy-MM-dd HH:mm" of a stored moment.
std::string shiftMomentShown(const std::string& stored);
// The terminal as the cashier reads it: a device code in the form the device shows it everywhere else
// ("KV-3FA9-C01B-…"), any other terminal text as it is, "—" for none.
std::string terminalShown(const std::string& terminal);

// The open-shift dialog: the field's first text and the hint under it.
std::string openShiftPrefill(const std::optional<PosShift>& last);
std::string openShiftHint(const std::optional<PosShift>& last);

// What a report shows.
struct ReportInput {
    std::string title;
    std::string subtitle;
    std::string caption;  // company.name, "منشأتي" when unset
    ShiftSummary summary;
    ReportPairs pairs;
};
std::string reportCaption(const LedgerSettings& settings);

// The value text of an item: the count alone when the value equals it, else the amount.
std::string summaryItemValueText(const SummaryItem& item);
// The receipt's label: the count added in parentheses when the label has none.
std::string thermalItemLabel(const SummaryItem& item);
// A4: the count, " · " and the amount when there is a count that is not the value itself.
std::string a4ItemValueText(const SummaryItem& item);

// The rows of the receipt layout, top to bottom, texts as shown.
enum class ReceiptRowKind { caption, title, subtitle, gap, pair, sectionTitle, item, rule, total, groupHeader, group, noGroups, groupTotal, printedAt };
struct ReceiptRow {
    ReceiptRowKind kind = ReceiptRowKind::item;
    std::string label;
    std::string value;
    std::string third;      // three-column rows: the value (the quantity is `value`)
    int thickness = 0;      // rules
    bool negative = false;
};
std::vector<ReceiptRow> buildSummaryRows(const ReportInput& input, const std::string& printedAt);

// The sections on A4 in three columns: 1–3, 4–5, 6 and after (indexes into the sections).
std::vector<std::vector<std::size_t>> a4SectionColumns(std::size_t sections);

// The receipt picture on an 80 mm roll: a page 72 mm wide, the picture 69 mm wide inside 1.5 mm margins,
// the page as long as the picture plus 3 mm. The kitchen tickets print through the same page.
QByteArray thermalImagePdf(const QImage& image);
// One A4 page, 20 mm margins on every side, the picture scaled to fit and centred.
QByteArray a4ImagePdf(const QImage& image);

}  // namespace tesvar
