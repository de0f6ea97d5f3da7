#pragma once
// The state of the account statement, without a widget: the account, the period and the branch, the loaded
// lines with their opening balance, the partner's ageing and open documents, the search that filters what is
// shown, printed and exported, and the balances strip over the whole statement. A long statement arrives a
// page at a time: the first page carries the whole statement's opening and period totals, and each further
// page joins the lines already loaded. The view draws it; a load runs on a worker and hands its result (or
// its error) back.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "access/permissions/data_scopes.h"
#include "accounting/ledger/account.h"
#include "accounting/reports/ledger_rows.h"
#include "core/files/xlsx_writer.h"
#include "printing/report/report_frame.h"
#include "reports/ledger/statement_query_service.h"

namespace tesvar {

class AccountService;

inline constexpr const char* kLedgerTitle = "دفتر الأستاذ";
inline constexpr const char* kStatementTitle = "كشف حساب";

struct StatementAccount {
    std::int64_t id = 0;
    std::string code, name;
};

// One load's figures, stored together so a screen never shows lines of one load beside the opening of another.
struct AccountStatementLoad {
    std::vector<AccountStatementLine> lines;
    double opening = 0;
    // The whole statement's period debit and credit, however many of its lines are loaded.
    double debit = 0, credit = 0;
    // Where the statement's next page starts; none once every line is loaded.
    std::optional<StatementQueryService::StatementPageKey> next;
    std::optional<PartnerAgeing> ageing;
    std::vector<PartnerOpenItem> openItems;
    std::string commercialReg;  // of the account's partner, trimmed; empty when none
};

// The opening balance, the lines from it, the account's partner ageing as of `to` and, with a partner, its
// open documents.
AccountStatementLoad loadAccountStatement(StatementQueryService& service, std::int64_t accountId,
                                          std::optional<std::int64_t> branchId, const std::string& from,
                                          const std::string& to, std::optional<std::int64_t> displayCurrencyId);

// The lines of a page of the statement a screen shows at once, and read after it as the user scrolls on.
inline constexpr std::int64_t kStatementPageLines = 200;

// The same load in base currency with only the statement's first page of lines: the opening, the period's
// totals and the running balance are those of the whole statement.
AccountStatementLoad loadAccountStatementFirstPage(StatementQueryService& service, std::int64_t accountId,
                                                   std::optional<std::int64_t> branchId, const std::string& from,
                                                   const std::string& to,
                                                   std::int64_t pageLines = kStatementPageLines);

// A cash or bank account outside the user's cash boxes is not his to see.
bool statementAccountAllowed(const Account& account, const IdScope& cashBoxes);
// The account a typed text names: the one whose code is the trimmed text, else the single account the search
// finds for it; none when several or none match or the account is not allowed.
std::optional<Account> chooseAccountByCode(AccountService& accounts, std::string_view text, const IdScope& cashBoxes);

// What a tapped line opens: a posted sale or sales return in the print dialog, any other trading document in
// its editor, else the journal's voucher print.
struct StatementLineTarget {
    enum class Kind { printDocument, editDocument, printJournal };
    Kind kind = Kind::printJournal;
    std::int64_t id = 0;
    std::string documentKind;  // the document's kind, for the editor
    std::string docNo;         // the document's number (its id when its row is gone), for the editor's tab
};
// Throws ValidationError "القيد غير موجود" when the line's journal is gone and "لا مستند مرتبط بهذا السطر"
// when it has neither a document nor a journal.
StatementLineTarget statementLineTarget(DataGateway& gateway, const AccountStatementLine& line);

class AccountStatementState {
public:
    // `today` "yyyy-MM-dd": the period runs from the first of its year to it. `boundBranch`: the branch the
    // user is bound to, preset and never left for all branches.
    AccountStatementState(const std::string& today, std::optional<std::int64_t> boundBranch = std::nullopt);

    std::string from, to;
    std::string search;

    const std::optional<StatementAccount>& account() const { return account_; }
    // A new account: its figures are those of its own load, so the old ones go.
    void setAccount(StatementAccount account);

    std::optional<std::int64_t> branch() const { return branch_; }
    void setBranch(std::optional<std::int64_t> branch);
    std::optional<std::int64_t> boundBranch() const { return boundBranch_; }
    void setBranches(std::vector<std::pair<std::int64_t, std::string>> branches);
    // Shown only with more than one branch: "جميع الفروع" first unless the user is bound, then the branches.
    std::vector<std::pair<std::optional<std::int64_t>, std::string>> branchChoices() const;
    bool showsBranch() const { return branches_.size() > 1; }
    std::string selectedBranchName() const;

    void setCashAccounts(std::vector<StatementAccount> accounts) { cashAccounts_ = std::move(accounts); }
    const std::vector<StatementAccount>& cashAccounts() const { return cashAccounts_; }

    bool loading() const { return loading_; }
    const std::optional<std::string>& error() const { return error_; }
    void beginLoad();
    void setLoad(AccountStatementLoad load);
    // A failed load keeps the figures of the last one.
    void setLoadError(std::string text);
    // Lines remain to be read after the loaded ones.
    bool hasMore() const { return load_.next.has_value(); }
    const std::optional<StatementQueryService::StatementPageKey>& nextPage() const { return load_.next; }
    // The page read after `after` joins the loaded lines, when `after` is still where the loaded lines end;
    // a page of another load (read before the account or the period changed) is dropped: false.
    bool appendPage(const StatementQueryService::StatementPageKey& after, StatementQueryService::StatementPage page);
    // The search looks for lines not loaded yet: the whole statement is needed to show its matches.
    bool searchNeedsWholeStatement() const;

    const std::vector<AccountStatementLine>& lines() const { return load_.lines; }
    const std::optional<PartnerAgeing>& ageing() const { return load_.ageing; }
    const std::vector<PartnerOpenItem>& openItems() const { return load_.openItems; }
    double opening() const { return load_.opening; }
    // Of the whole statement, whatever is loaded and whatever the search shows.
    double periodDebit() const { return load_.debit; }
    double periodCredit() const { return load_.credit; }
    double closing() const { return opening() + periodDebit() - periodCredit(); }

    // The places in lines() of the lines the search matches: description, document number, date, or debit or
    // credit as "#,##0.00". A statement may hold hundreds of thousands of lines: they are not copied.
    std::vector<std::size_t> shownIndexes() const;
    bool canOutput() const;

    // The account's code + " - " + name, or "دفتر الأستاذ" without one.
    std::string cardTitle() const;
    std::string emptyText() const;
    // The six columns, and "الرصيد (<code>)" with a display currency whose rate is above 0.
    static std::vector<std::string> tableColumns(const std::optional<DisplayCurrency>& currency);
    // The columns of the print and the workbook.
    static const std::vector<std::string>& outputColumns();
    static bool showsCurrency(const std::optional<DisplayCurrency>& currency) { return currency && currency->rate > 0; }
    // The texts of a shown line; the seventh with the currency column, "—" when the line has no such balance.
    static std::vector<std::string> lineCells(const AccountStatementLine& line, bool withCurrency);
    const std::string& commercialReg() const { return load_.commercialReg; }

    // The prints and the workbook hold the shown lines of what is loaded: a screen reads the whole statement
    // first (hasMore false).
    // Under `title` ("كشف حساب" or "دفتر الأستاذ"), subtitled with the account: its partner's commercial
    // register, the branch (with several), the period, the opening and the lines' count, the six columns and
    // the totals row ending with the last shown line's balance.
    PrintableReport printout(const std::string& title) const;
    ExcelRowsExport excelExport(const std::optional<DisplayCurrency>& currency) const;
    static std::string exportedMessage(const std::string& path) { return "صُدِّر الكشف: " + path; }

private:
    std::optional<std::int64_t> boundBranch_;
    std::optional<std::int64_t> branch_;
    std::vector<std::pair<std::int64_t, std::string>> branches_;
    std::vector<StatementAccount> cashAccounts_;
    std::optional<StatementAccount> account_;
    bool loading_ = false;
    std::optional<std::string> error_;
    AccountStatementLoad load_;
};

}  // namespace tesvar
