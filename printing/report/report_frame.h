#pragma once
// The one frame of the printouts that are not trading documents (report screens, statements, vouchers): the
// caller fills a PrintableReport, the frame builds the parts of a page (first-page letterhead, running header
// of later pages, table header, one view per row, closing block, footer with the print date and the page
// numbers) and the paginator cuts the rows into pages of A4's content box, or one continuous page on a receipt
// roll. Everything is an element tree in the frame's units, painted on the preview and on the PDF alike.
//
// Texts are Arabic and pass through tr(): in English mode the texts the translation tables know print in
// English and the page runs left to right.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QMarginsF>

#include "accounting/common/ledger_context.h"
#include "printing/layout/elements.h"
#include "printing/templates/print_template.h"

class QImage;

namespace tesvar {

struct PrintableReport {
    std::string title;
    std::optional<std::string> subtitle;
    std::vector<std::pair<std::string, std::string>> facts;
    std::vector<std::string> columns;  // empty: no table
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> totalsRow;  // empty: none
    std::optional<double> amountInWords;
    std::optional<std::string> note;
    std::vector<std::string> signatures;
};

// What the parts of a page read: the company settings, the print date, the logo the frame loaded once (a
// letterhead inside the frame never loads its own) and the interface language.
struct ReportFrameContext {
    std::shared_ptr<const LedgerSettings> settings = std::make_shared<LedgerSettings>();
    std::string today;                      // "yyyy-MM-dd"
    std::shared_ptr<const QImage> logo;     // none: no logo
    bool english = false;

    std::string setting(std::string_view key, std::string_view fallback = {}) const;
    bool rightToLeft() const { return !english; }
    // tr() of the text in English mode, the text itself otherwise.
    std::string text(std::string_view arabic) const;
    // The amount in words in the company's currency (company.currency, SAR when absent): Arabic, or the
    // English words in English mode, where the Arabic words have no translation.
    std::string amountWords(double amount) const;
};

using PagePartBuilder = std::function<Element(const ReportFrameContext&, double width, int page, int pageCount)>;
using PartBuilder = std::function<Element(const ReportFrameContext&, double width)>;

struct ReportPageLayout {
    bool narrow = false;               // a receipt roll: one continuous page
    PagePartBuilder firstHeader;
    PagePartBuilder runningHeader;     // none: the first header on every page
    PartBuilder tableHeader;           // none: no table header
    std::vector<PartBuilder> rowViews;
    PartBuilder closing;               // after the last row, on the last page
    PagePartBuilder footer;
    double pageWidth = 620;            // 380, 620 or 900
    QMarginsF padding{22, 22, 22, 22};
    bool wide = false;                 // a landscape page
    std::map<int, double> columnWeights;
};

// Report paper of the settings: print.report_paper "a4", "a5", "thermal80" or "thermal" (80 mm), "thermal58";
// any other text a4.
PaperSize parseReportPaper(std::string_view text);
PaperSize reportPaper(const LedgerSettings& settings);

// Wide with 8 columns or more (900), 620 otherwise, 380 and narrow on a receipt roll; the third column 2.4
// times as wide as each other one.
ReportPageLayout buildReportPageLayout(const PrintableReport& report, bool narrow = false);
// One table row: the cells by column index (missing cells empty, extra ones ignored).
struct ReportRowStyle {
    double size = 12.5;
    int weight = 400;
    double verticalPadding = 4;
};
PartBuilder reportRowBuilder(std::vector<std::string> cells, std::vector<std::string> columns,
                             std::map<int, double> weights, ReportRowStyle style = {});

// The company letterhead of a report's first page: the logo at the start (at most 120 × 62), the company
// block centred, an empty 120 wide space at the end.
Element reportLetterhead(const ReportFrameContext& context, double width);
// The heading of voucher printouts: centred when there is no logo and no English line; else three parts,
// the Arabic column at the start, a 130 × 72 logo box and the English lines (print.head_en split at "|" and
// line breaks), left to right.
Element companyHeaderBlock(const ReportFrameContext& context, double width);
// The English heading lines of print.head_en.
std::vector<std::string> companyHeaderEnglishLines(const LedgerSettings& settings);
// The address line of the heading: company.address, else street, district and city joined by "، ".
std::string companyHeaderAddress(const LedgerSettings& settings);

// The page height of the paginator: A4's content box at 18 pt margins in the page's proportions.
double pageContentHeight(double pageWidth, bool landscape);
// Row ranges of the pages: rows fill a page while they fit, the closing block goes on the last page, rows move
// to a new page with it when it does not fit, and it stands alone on an extra page when that cannot help.
std::vector<std::pair<int, int>> paginateRows(const std::vector<double>& rowHeights, double available,
                                              double firstHeader, double laterHeader, double footer,
                                              double tableHeader, double closing);

// The finished pages: each as wide as the layout's page, cut pages as high as the page, a continuous page as
// high as its content. Every row is laid out once and reused on its page.
struct ReportPages {
    std::vector<Element> pages;
    std::vector<std::pair<int, int>> ranges;
    bool landscape = false;
};
ReportPages paginateReport(const ReportPageLayout& layout, const ReportFrameContext& context);

// Texts of the frame shared by the printouts built on it.
Element frameText(const ReportFrameContext& context, std::string text, double size, double width, int weight = 400,
                  TextAlign align = TextAlign::start, double blackShare = 1, bool translate = true);

}  // namespace tesvar
