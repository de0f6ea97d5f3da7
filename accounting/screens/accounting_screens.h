#pragma once
// The screens of the ledger, the data integrity check and the migration wizard, registered under the names
// the menu uses, and what they borrow from the areas above the ledger.

#include <cstdint>
#include <functional>

class QWidget;

namespace tesvar {

class CompanySession;
class ScreenRegistry;
struct CashVoucherPrintData;
struct JournalEntrySheet;
struct ReportPrintout;

// The printing of the ledger's screens, which the printing area lends them when it registers its own
// screens. A part left empty prints nothing.
struct AccountingScreenLinks {
    // A journal read back from the file by its id.
    std::function<void(QWidget* screen, std::int64_t journalId)> printJournal;
    // A form not saved yet, without a number.
    std::function<void(QWidget* screen, const JournalEntrySheet& sheet)> printVoucherSheet;
    std::function<void(QWidget* screen, const CashVoucherPrintData& form)> printCashVoucher;
    // The migration's and the integrity check's reports.
    std::function<void(QWidget* context, const ReportPrintout& printout)> printReport;
    // The chart's Excel export in the exchange layout (the data exchange).
    std::function<void(QWidget* screen)> exportChart;
};
AccountingScreenLinks& accountingScreenLinks();

// Also installs what each settings load refreshes beside the ledger's settings map.
void registerAccountingScreens(ScreenRegistry& registry, CompanySession& session);

// Opens the migration wizard as a modal dialog over `parent`; the first-run wizard opens it with
// newDatabaseMode on, right after it has made the new company.
void openMigrationWizardDialog(CompanySession& session, QWidget* parent, bool newDatabaseMode);

}  // namespace tesvar
