#pragma once
// The VAT return of a period: what the company declares, computed from the documents' e-invoice arithmetic
// so that its sales figures are those of the e-invoices it sent. Each sales or purchase document of the period
// (drafts left out; a user bound to a branch sees that branch only) is read as the e-invoice generation reads
// it and put through computeInvoiceFigures: bases per rate after line and document discounts with the charges
// booked to their group, VAT per rate, all in riyals by the document's rate and exact to the halala. The VAT
// accounts' voucher and manual lines come from the journal. Nothing is written.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "access/permissions/data_scopes.h"
#include "accounting/common/ledger_context.h"
#include "core/files/xlsx_writer.h"
#include "core/format/money.h"
#include "printing/report/report_frame.h"

namespace tesvar {

class DataGateway;

enum class VatPeriodKind { month, quarter, year, custom };

// The calendar range ("yyyy-MM-dd", both ends included) of the preset that holds the anchor date; custom
// gives the anchor twice.
std::pair<std::string, std::string> periodPresetRange(VatPeriodKind kind, const std::string& anchor);
// "مايو 2025", "الربع الثاني 2025", "السنة 2025", "فترة مخصّصة".
std::string periodLabel(VatPeriodKind kind, const std::string& anchor);
// The anchor one period on (step +1) or back (−1), on day 1 of its month; custom keeps it.
std::string shiftedVatAnchor(VatPeriodKind kind, const std::string& anchor, int step);
// The chip's caption: "شهري", "ربع سنوي", "سنوي" (custom has none).
std::string vatPeriodChipLabel(VatPeriodKind kind);
// "من ⁦from⁩ إلى ⁦to⁩", the dates isolated left to right.
std::string customVatPeriodTitle(const std::string& from, const std::string& to);

struct VatRateRow {
    std::string title;  // "مبيعات", "مرتجع مبيعات", "مشتريات" or "مرتجع مشتريات"
    double rate = 0;    // percent
    Halalas taxable = 0;
    Halalas tax = 0;
    std::int64_t documents = 0;
    bool operator==(const VatRateRow&) const = default;
};

struct VatAccountLine {
    std::string docNo, date, description;
    double debit = 0, credit = 0;
    std::string sourceType;
};

struct VatReturn {
    std::string from, to, title;
    Halalas salesTotal = 0;       // the sales' tax-exclusive totals (their e-invoices' TaxExclusiveAmount)
    std::int64_t salesCount = 0;
    Halalas saleReturnsTotal = 0;  // the credit notes' tax-exclusive totals
    std::int64_t saleReturnCount = 0;
    Halalas salesVat = 0;          // VAT of the sales
    Halalas saleReturnsVat = 0;    // VAT of the sale returns
    Halalas purchasesTotal = 0;
    std::int64_t purchasesCount = 0;
    Halalas purchasesVat = 0;
    Halalas purchaseReturnsTotal = 0;  // the purchase returns' tax-exclusive totals
    std::int64_t purchaseReturnCount = 0;
    Halalas purchaseReturnsVat = 0;
    double voucherTax = 0;
    double manualDebit = 0;
    double manualCredit = 0;
    std::vector<VatRateRow> taxedRows;
    std::vector<VatRateRow> zeroRateRows;
    std::vector<VatAccountLine> voucherLines;
    std::vector<VatAccountLine> manualLines;

    Halalas outputTax() const { return salesVat - saleReturnsVat; }
    Halalas inputTax() const { return purchasesVat - purchaseReturnsVat; }
    // Output tax + manual credits − input tax − voucher tax − manual debits, in riyals.
    double net() const;
};

class VatReturnService {
public:
    // Throws DbException "لا يوجد اتصال بقاعدة البيانات" without a gateway. The settings give the two VAT
    // account codes (acc.vat_sales, else "224"; acc.vat_purchase, else "124").
    VatReturnService(std::shared_ptr<DataGateway> gateway, std::shared_ptr<const LedgerSettings> settings,
                     DataScopes scopes = {});

    VatReturn computeVatReturn(const std::string& from, const std::string& to, const std::string& title);

private:
    std::vector<VatAccountLine> queryVatAccountLines(const std::vector<std::string>& sourceTypes,
                                                     const std::string& from, const std::string& to);

    std::shared_ptr<DataGateway> gateway_;
    std::shared_ptr<const LedgerSettings> settings_;
    DataScopes scopes_;
};

bool isVatDue(const VatReturn& r);

struct VatSummaryRow {
    double amount = 0;
    std::string note;
    std::string label;
    int effect = 0;  // 1 adds to the tax due, −1 deducts, 0 for information
};
// The seven figures of the return, in the order of its tiles.
std::vector<VatSummaryRow> vatSummaryRows(const VatReturn& r);

struct VatReturnSection {
    std::string title;
    std::vector<std::string> columns;
    std::vector<std::vector<std::string>> rows;
    std::vector<std::size_t> numericColumns;
    std::vector<double> weights;
    bool lastRowIsTotal = false;
};
// The summary, the bases per rate and, when the VAT accounts moved, their voucher and manual lines.
std::vector<VatReturnSection> vatReturnSections(const VatReturn& r);
// The title through tr, " · ", "من" from "إلى" to.
std::string vatReturnSubtitle(const VatReturn& r);

inline constexpr const char* kVatReturnTitle = "إقرار ضريبة القيمة المضافة";
inline constexpr const char* kVatReturnNote =
    "الأرقام مشتقّة من الفواتير والقيود المرحّلة في الفترة، وحسابا الضريبة يُقرآن من إعدادات المنشأة.";

// The export's header pairs: company, VAT number (only when set), period, from, to.
std::vector<std::pair<std::string, std::string>> vatReturnFacts(const VatReturn& r, const LedgerSettings& settings);
// One right-to-left sheet: the title, the pairs, every section (amounts as numbers), the note.
ExcelWorkbook vatReturnWorkbook(const std::vector<std::pair<std::string, std::string>>& facts,
                                const std::vector<VatReturnSection>& sections);
// The printout: every section as its own table under its title, then the note.
PrintableReport vatReturnPrintout(const VatReturn& r);

// The period handling of the VAT return screen: the kind, the anchor inside the shown preset, the range.
class VatPeriodState {
public:
    explicit VatPeriodState(std::string today) : anchor_(std::move(today)) { setKind(VatPeriodKind::quarter); }
    VatPeriodKind kind() const { return kind_; }
    const std::string& anchor() const { return anchor_; }
    const std::string& from() const { return from_; }
    const std::string& to() const { return to_; }
    // Every kind but custom takes the preset range around the anchor; custom keeps the dates.
    void setKind(VatPeriodKind kind) {
        kind_ = kind;
        if (kind != VatPeriodKind::custom) std::tie(from_, to_) = periodPresetRange(kind, anchor_);
    }
    // The previous (−1) or next (+1) period of the kind; nothing for custom.
    void shift(int step) {
        if (kind_ == VatPeriodKind::custom) return;
        anchor_ = shiftedVatAnchor(kind_, anchor_, step);
        setKind(kind_);
    }
    // A picked day makes the period custom; the anchor stays, so a chip brings back its preset around it.
    void pick(bool fromDate, std::string day) {
        kind_ = VatPeriodKind::custom;
        (fromDate ? from_ : to_) = std::move(day);
    }
    std::string title() const {
        return kind_ == VatPeriodKind::custom ? customVatPeriodTitle(from_, to_) : periodLabel(kind_, anchor_);
    }

private:
    VatPeriodKind kind_ = VatPeriodKind::quarter;
    std::string anchor_, from_, to_;
};

}  // namespace tesvar
