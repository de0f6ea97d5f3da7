/*
 * Turns a shift, its summary and the settings into the texts, rows and PDF pages of the shift
 * dialogs and reports. Small wording helpers come first, and the row builders put them together:
 * shiftCloseRows and shiftDetailsRows make the heading pairs, and buildSummaryRows flattens a
 * ReportInput into receipt rows from top to bottom. The two PDF functions take a finished picture
 * and know nothing of the rows. Nothing is stored between calls, but many texts depend on the
 * interface language at the moment of the call.
 */
#include "pos/shifts/shift_report.h"

#include <algorithm>
#include <cmath>

#include <QImage>
#include <QPainter>

#include "core/dates/dates.h"
#include "core/device/device_code.h"
#include "core/format/numbers.h"
#include "core/format/text_helpers.h"
#include "core/text/translation.h"
#include "pos/checkout/checkout_figures.h"
#include "pos/shifts/shift_service.h"
#include "printing/render/page_images.h"
#include "printing/render/pdf_output.h"
#include "printing/report/report_frame.h"

namespace tesvar {

namespace {
std::string shiftReportSettingText(const LedgerSettings& settings, std::string_view key, std::string_view fallback = {}) {
    const auto it = settings.find(key);
    return it == settings.end() ? std::string(fallback) : it->second;
}

std::string trimmedText(std::string_view s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(" \t\r\n");
    return std::string(s.substr(first, last - first + 1));
}

std::string withoutCommas(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), ','), text.end());
    return text;
}

std::string dash(const std::string& text) { return text.empty() ? "—" : text; }
}  // namespace

PaperSize shiftReportPaper(const LedgerSettings& settings) {
    const std::string paper = shiftReportSettingText(settings, "print.shift_paper");
    // A value other than "auto" goes to parseReportPaper as it stands. With neither setting
    // present the layout falls back to "thermal", so the result is thermal80.
    if (!paper.empty() && paper != "auto") return parseReportPaper(paper);
    return shiftReportSettingText(settings, "print.pos_layout", "thermal") == "a4" ? PaperSize::a4 : PaperSize::thermal80;
}

bool isThermalReportPaper(PaperSize paper) { return paper == PaperSize::thermal80 || paper == PaperSize::thermal58; }

std::optional<double> parseCashText(std::string_view text) {
    const auto v = parseTypedAmount(text);
    // Infinity and NaN are refused like text that is no number, because either would spoil every
    // sum and difference worked out from it.
    if (!v || !std::isfinite(*v)) return std::nullopt;
    return v;
}

double openingCashFromText(std::string_view text) { return parseCashText(text).value_or(0); }

double expectedCashOf(const PosShift& shift, const std::optional<ShiftSummary>& summary) {
    return shift.openingCash + (summary ? summary->cashBalance : 0);
}

double countedCashDifference(std::string_view countedText, double expected) {
    return parseCashText(countedText).value_or(0) - expected;
}

DifferenceWording differenceWording(double difference, bool inReport) {
    DifferenceWording w;
    w.amount = std::fabs(difference);
    // The sign counts only once the amount comes to at least one halala. A floating-point
    // remainder such as 0.0000001 therefore reads as no difference, while −5.5 gives the shortage
    // label with amount 5.5.
    if (toHalalas(w.amount) > 0) {
        w.label = difference > 0 ? "زيادة" : "عجز";
        w.colour = difference > 0 ? 0xFF8A6A1F : 0xFF9A3B2E;
    } else {
        w.label = inReport ? "الفرق" : "مطابق";
        w.colour = 0xFF1B6E4B;
    }
    return w;
}

std::string countedCashPrefill(double expected) { return withoutCommas(formatAmount(expected)); }

std::string terminalShown(const std::string& terminal) {
    // Device codes are long runs of upper-case hexadecimal digits; a terminal named otherwise is its name.
    constexpr std::size_t kShortestDeviceCode = 8;
    // Lower-case letters fail the test: "3FA9C01B" is taken as a device code, "3fa9c01b" is shown
    // as it is. An empty terminal fails on its length and ends as the dash.
    const bool deviceCode = terminal.size() >= kShortestDeviceCode && std::all_of(terminal.begin(), terminal.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
    });
    return deviceCode ? deviceCodeDisplay(terminal) : dash(terminal);
}

std::string shiftMomentShown(const std::string& stored) {
    const auto m = parseIsoDateTime(stored);
    // A stored text that does not parse is shown unchanged, so the reader still sees what the row
    // holds.
    return m ? formatDateTimeMinutes(*m) : stored;
}

ReportPairs shiftCloseRows(const PosShift& shift, double expected, bool closed) {
    ReportPairs rows{{"الكاشير", dash(shift.userName)},
                     {"الجهاز", terminalShown(shift.terminal)},
                     {"نقد بداية الوردية", formatAmount(shift.openingCash)},
                     {"النقد المتوقّع", formatAmount(expected)}};
    // An open shift has no count or variance yet, so its rows end with the expected cash.
    if (!closed) return rows;
    if (isAutoClosedShift(shift)) {
        // The automatic close records a count of 0; that is no shortage, nobody counted.
        rows.push_back({"النقد المعدود", std::string(kCashNotCounted)});
        return rows;
    }
    rows.push_back({"النقد المعدود", formatAmount(shift.countedCash)});
    // The difference is the variance stored by the close, not the counted cash less the `expected`
    // passed in, so a reprint words it as it was recorded.
    const DifferenceWording w = differenceWording(shift.variance, true);
    rows.push_back({w.label, formatAmount(w.amount)});
    return rows;
}

ReportPairs shiftDetailsRows(const PosShift& shift, double expectedNow) {
    return {{"الكاشير", dash(shift.userName)},
            {"الجهاز", terminalShown(shift.terminal)},
            {"نقد بداية الوردية", formatAmount(shift.openingCash)},
            {"النقد المتوقّع الآن", formatAmount(expectedNow)}};
}

std::string openShiftPrefill(const std::optional<PosShift>& last) {
    // No earlier shift, a last count of zero and an automatic close all start the field at "0".
    // The automatic close is tested by itself because its stored count is no measure of the
    // drawer.
    if (!last || last->countedCash == 0 || isAutoClosedShift(*last)) return "0";
    return withoutCommas(formatAmount(last->countedCash));
}

std::string openShiftHint(const std::optional<PosShift>& last) {
    if (!last) return tr("اتركه صفراً إن كان الدرج فارغاً.");
    // This test has to come before the last line, which would otherwise state the automatic
    // close's 0 as a counted figure.
    if (isAutoClosedShift(*last)) return tr(std::string(kCashNotCounted));
    return tr("آخر وردية أُقفلت على ") + formatAmount(last->countedCash) + tr(" — عدّلها إن اختلف الدرج.");
}

std::string reportCaption(const LedgerSettings& settings) { return shiftReportSettingText(settings, "company.name", "منشأتي"); }

std::string summaryItemValueText(const SummaryItem& item) {
    // Rows that are plain counts carry the number twice, as value and as count. Value 12.0 with
    // count 12 prints "12" without decimals; value 350.5 with count 12 prints the amount.
    if (item.count && item.value == static_cast<double>(*item.count)) return std::to_string(*item.count);
    return formatAmount(item.value);
}

std::string thermalItemLabel(const SummaryItem& item) {
    std::string label = tr(item.label);
    // Labels made by withCount already hold their count in parentheses, and a second one would
    // print it twice. The test looks at the untranslated label, so it does not depend on the
    // language.
    if (item.count && item.label.find('(') == std::string::npos) label += " (" + std::to_string(*item.count) + ")";
    return label;
}

std::string a4ItemValueText(const SummaryItem& item) {
    // Value 350.5 with count 12 becomes "12 · " and the amount; value 12 with count 12 falls
    // through and prints the bare count.
    if (item.count && item.value != static_cast<double>(*item.count))
        return std::to_string(*item.count) + " · " + formatAmount(item.value);
    return summaryItemValueText(item);
}

std::vector<ReceiptRow> buildSummaryRows(const ReportInput& input, const std::string& printedAt) {
    const bool english = uiLanguage() == "en";
    // Pair labels and group names pass through this; in any language but "en" they stay as they
    // were given.
    const auto english_ = [english](const std::string& text) { return english ? translateToEnglish(text) : text; };
    std::vector<ReceiptRow> rows;
    // The returned pointer leads into `rows` and may dangle after the next push_back, so callers
    // set their extra field in the same statement and do not keep it.
    const auto row = [&rows](ReceiptRowKind kind, std::string label = {}, std::string value = {}, std::string third = {}) {
        ReceiptRow r;
        r.kind = kind;
        r.label = std::move(label);
        r.value = std::move(value);
        r.third = std::move(third);
        rows.push_back(std::move(r));
        return &rows.back();
    };
    const auto rule = [&](int thickness) { row(ReceiptRowKind::rule)->thickness = thickness; };

    if (!trimmedText(input.caption).empty()) row(ReceiptRowKind::caption, tr(input.caption));
    row(ReceiptRowKind::title, tr(input.title));
    row(ReceiptRowKind::subtitle, tr(input.subtitle));
    if (!input.pairs.empty()) {
        row(ReceiptRowKind::gap);
        for (const auto& [label, value] : input.pairs) row(ReceiptRowKind::pair, english_(label), value);
    }
    const auto& sections = input.summary.sections;
    for (std::size_t i = 0; i < sections.size(); ++i) {
        const SummarySection& s = sections[i];
        row(ReceiptRowKind::sectionTitle, tr(s.title));
        for (const SummaryItem& item : s.items)
            row(ReceiptRowKind::item, thermalItemLabel(item), summaryItemValueText(item))->negative = item.negative;
        // The total row depends on its label alone; a label without a figure prints as zero.
        if (s.totalLabel) {
            rule(1);
            row(ReceiptRowKind::total, tr(*s.totalLabel), formatAmount(s.total.value_or(0)));
        }
        // The group table stands directly after the first section, so a summary with no sections
        // prints no groups at all.
        if (i == 0) {
            row(ReceiptRowKind::sectionTitle, tr("المبيعات حسب المجموعة"));
            row(ReceiptRowKind::groupHeader, tr("المجموعة"), tr("العدد"), tr("القيمة"));
            rule(1);
            const auto& groups = input.summary.groupSales;
            if (groups.empty()) row(ReceiptRowKind::noGroups, tr("لا مبيعات"));
            // The totals are added up from the very groups printed, so the last row agrees with
            // the rows above it. In these three-column rows the quantity takes `value` and the
            // money takes `third`.
            double q = 0, v = 0;
            for (const GroupSales& g : groups) {
                row(ReceiptRowKind::group, english_(g.name), formatNumberTrimmed(g.quantity), formatAmount(g.value));
                q += g.quantity;
                v += g.value;
            }
            if (!groups.empty()) {
                rule(1);
                row(ReceiptRowKind::groupTotal, tr("الإجمالي"), formatNumberTrimmed(q), formatAmount(v));
            }
        }
    }
    rule(2);
    row(ReceiptRowKind::printedAt, tr("طُبع: ") + isolateLeftToRight(printedAt));
    return rows;
}

std::vector<std::vector<std::size_t>> a4SectionColumns(std::size_t sections) {
    std::vector<std::vector<std::size_t>> columns(3);
    // Eight sections, as buildShiftSummary makes, give {0,1,2}, {3,4} and {5,6,7}. Three columns
    // come back even when there are fewer sections; the later ones are then empty.
    for (std::size_t i = 0; i < sections; ++i) columns[i < 3 ? 0 : i < 5 ? 1 : 2].push_back(i);
    return columns;
}

QByteArray thermalImagePdf(const QImage& image) { return imagesToPdf({image}, PaperSize::thermal80); }

QByteArray a4ImagePdf(const QImage& image) {
    const double pw = 210 * kPointsPerMm, ph = 297 * kPointsPerMm, margin = 20 * kPointsPerMm;
    const double boxW = pw - 2 * margin, boxH = ph - 2 * margin;
    // At least 1 each way, so that an empty picture does not divide by zero below.
    const double w = std::max(1, image.width()), h = std::max(1, image.height());
    // The smaller ratio fits both sides and keeps the proportions. The box is 170 by 257 mm: a
    // picture of 1700 by 1285 pixels allows 0.1 mm per pixel across and 0.2 down, so 0.1 is used.
    // It comes out 170 by 128.5 mm, its top 84.25 mm down the page.
    const double scale = std::min(boxW / w, boxH / h);
    const QRectF target(margin + (boxW - w * scale) / 2, margin + (boxH - h * scale) / 2, w * scale, h * scale);
    // The picture and its place are captured by value, so the drawing function does not rely on
    // the caller's variables. QImage shares its pixels, which keeps the copy cheap.
    return writePdfPages({PdfPage{pw, ph, [image, target](QPainter& p) {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(target, image);
    }}});
}

}  // namespace tesvar
