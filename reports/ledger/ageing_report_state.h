#pragma once
// The state of the ageing report, without a widget: the partner kind, the loaded rows, loading and the last
// error, and what the card, the totals, the print and the open documents' print show. The view draws it;
// loads run on a worker and hand their rows (or their error) to setRows / setLoadError.

#include <optional>
#include <string>
#include <vector>

#include "accounting/reports/ledger_rows.h"
#include "printing/report/report_frame.h"
#include "reports/ledger/statement_query_service.h"

namespace tesvar {

class AgeingReportState {
public:
    // `kind` "vendor" ages payables; anything else receivables.
    explicit AgeingReportState(std::string kind);

    const std::string& kind() const { return kind_; }
    bool isVendor() const { return kind_ == "vendor"; }
    // "أعمار ذمم الموردين" or "أعمار ذمم الزبائن": the card's and the print's title.
    std::string title() const;
    // "أعمار ذمم الموردين" or "أعمار ذمم العملاء": the menu's and the tab's.
    std::string tabTitle() const;

    // Loading is on only until the first load ends: a refresh keeps the rows on screen until new ones come.
    bool loading() const { return loading_; }
    const std::optional<std::string>& error() const { return error_; }
    void setRows(std::vector<LedgerRow> rows);
    // A failed load ends the loading and keeps the rows of the last one.
    void setLoadError(std::string text);
    const std::vector<LedgerRow>& rows() const { return rows_; }
    bool canPrint() const { return !rows_.empty(); }

    // The sum of a column over the rows.
    double columnTotal(const std::string& key) const;
    // "الإجمالي المستحق: " and the total due.
    std::string totalDueText() const;

    // The eight texts of a row in the table: name, the five buckets ("—" for zero), total, credit limit.
    static std::vector<std::string> tableCells(const LedgerRow& row);
    static const std::vector<std::string>& tableColumns();

    // As of `today` ("yyyy-MM-dd"): facts, the bucket columns without the credit limit, the totals row and
    // the signature captions.
    PrintableReport printout(const std::string& today) const;

private:
    std::string kind_;
    bool loading_ = true;
    std::optional<std::string> error_;
    std::vector<LedgerRow> rows_;
};

// The open documents of a partner printed: eight texts per item, the "⚠" after an age past the agreed term.
std::vector<std::vector<std::string>> partnerOpenItemsPrintRows(const std::vector<PartnerOpenItem>& items);
// Under "أعمار الذمم المدينة" (or "الدائنة" for a vendor), subtitled code + " - " + name + "  ·  " + "إلى تاريخ"
// and the statement's to-date; its facts, eight columns, totals, the ⚠ note and the collector's signatures.
PrintableReport partnerOpenItemsPrintout(const std::vector<PartnerOpenItem>& items, bool isVendor,
                                         const std::string& accountCode, const std::string& accountName,
                                         const std::string& toDate);

}  // namespace tesvar
