/*
 * Gathers one account's statement through the query service and holds it for a screen, which reads
 * it back as filtered indexes, table cells, a printable report or a workbook table. The free
 * functions do the lookups: they pick the permitted account, load its figures in full or one page
 * at a time, and resolve what a line opens. AccountStatementState runs no query itself: a caller
 * marks a load begun, then hands in its result or its error, and appends further pages in order.
 * Filtering, printing and exporting all go through the same list of shown indexes, so they agree
 * on which lines count.
 */
#include "reports/ledger/account_statement_state.h"

#include <algorithm>
#include <cctype>
#include <iterator>

#include "accounting/ledger/account_service.h"
#include "accounting/posting/trade_document.h"
#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "database/gateway/data_gateway.h"
#include "core/text/translation.h"

namespace tesvar {

namespace {

std::string trimmed(std::string_view text) {
    // std::isspace is undefined for negative values, and a plain char holding a byte of Arabic
    // UTF-8 text may be negative, so bytes reach it as unsigned char.
    const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
    while (!text.empty() && blank(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && blank(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return std::string(text);
}

// Only ASCII letters change, so the bytes of an Arabic text stay whole.
std::string lowered(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

}  // namespace

namespace {

// The account's partner: its commercial register, and its ageing as of `to` with its open documents.
void loadStatementPartner(StatementQueryService& service, std::int64_t accountId, const std::string& to,
                          AccountStatementLoad& load) {
    // The ageing comes first because its isVendor flag decides which side the open documents are
    // listed for. Without an ageing no such query runs and openItems stays empty.
    load.ageing = service.partnerAgeingForAccount(accountId, to);
    const Rows reg = service.gateway().query("SELECT commercial_reg FROM partners WHERE account_id = ? LIMIT 1", {accountId});
    if (!reg.empty()) load.commercialReg = trimmed(reg.front().text("commercial_reg"));
    if (load.ageing)
        load.openItems = service.listPartnerOpenItems(accountId, to, load.ageing->isVendor ? "vendor" : "customer");
}

}  // namespace

AccountStatementLoad loadAccountStatement(StatementQueryService& service, std::int64_t accountId,
                                          std::optional<std::int64_t> branchId, const std::string& from,
                                          const std::string& to, std::optional<std::int64_t> displayCurrencyId) {
    AccountStatementLoad load;
    // One call gives the opening in base and in display currency. Both are handed on to the lines
    // query, display before base, the reverse of their order in the pair; only the base one is
    // kept as the load's opening.
    const auto [base, display] = service.accountOpeningBalance(accountId, from, branchId, displayCurrencyId);
    load.opening = base;
    load.lines = service.accountStatementLines(accountId, branchId, from, displayCurrencyId, to, display, base);
    // Every line of the period is present here, so the totals can be summed from them, and `next`
    // stays empty, which makes hasMore() false.
    for (const AccountStatementLine& l : load.lines) {
        load.debit += l.debit;
        load.credit += l.credit;
    }
    loadStatementPartner(service, accountId, to, load);
    return load;
}

AccountStatementLoad loadAccountStatementFirstPage(StatementQueryService& service, std::int64_t accountId,
                                                   std::optional<std::int64_t> branchId, const std::string& from,
                                                   const std::string& to, std::int64_t pageLines) {
    AccountStatementLoad load;
    auto page = service.accountStatementPage(accountId, branchId, from, to, std::nullopt, pageLines);
    // The totals are taken from the page result, not summed from its lines: with 200 lines of a
    // 1,000-line statement loaded, a sum would cover only those 200.
    load.opening = page.opening;
    load.debit = page.debit;
    load.credit = page.credit;
    load.lines = std::move(page.lines);
    load.next = std::move(page.next);
    loadStatementPartner(service, accountId, to, load);
    return load;
}

bool statementAccountAllowed(const Account& account, const IdScope& cashBoxes) {
    if (!account.id) return false;
    // An unset scope means no restriction, while a set but empty one refuses every cash or bank
    // account. Accounts of other kinds pass whatever the scope holds.
    if (!cashBoxes || !isCashOrBankAccountCode(account.code)) return true;
    return cashBoxes->count(*account.id) > 0;
}

std::optional<Account> chooseAccountByCode(AccountService& accounts, std::string_view typed, const IdScope& cashBoxes) {
    const std::string code = trimmed(typed);
    if (code.empty()) return std::nullopt;
    std::optional<Account> found = accounts.findAccountByCode(code);
    if (!found) {
        // The search is a fallback for text that is no exact code. Two or more matches leave
        // `found` empty, so an ambiguous text never picks an account by chance.
        auto matches = accounts.searchAccounts(code);
        if (matches.size() == 1) found = std::move(matches.front());
    }
    // The check covers both ways of finding the account. A refused account gives the same empty
    // result as an unknown one, so the caller can't tell them apart.
    if (found && !statementAccountAllowed(*found, cashBoxes)) return std::nullopt;
    return found;
}

StatementLineTarget statementLineTarget(DataGateway& gateway, const AccountStatementLine& line) {
    std::string kind = line.sourceType;
    const std::int64_t sourceId = line.sourceId;
    // A journal posted by a trading document carries the document's kind as its source; the document's own
    // row has the last word on its kind, and a document whose row is gone still opens in its editor.
    if (sourceId > 0 && !kind.empty() && documentKindTitle(kind) != kind) {
        const Rows doc = gateway.query("SELECT kind, status, doc_no FROM invoices WHERE id = ?", {sourceId});
        // These defaults stand when the invoice row is gone: the line's own kind is kept, and the
        // id serves as the number.
        std::string docNo = std::to_string(sourceId);
        bool draft = false;
        if (!doc.empty()) {
            kind = doc.front().text("kind");
            draft = doc.front().text("status") == "draft";
            docNo = doc.front().text("doc_no");
        }
        // Both conditions are needed for the print dialog: a "sale" with status "draft" goes to
        // the editor, and so does a posted document of any other kind. Any status but "draft"
        // counts as posted.
        const bool posted = !doc.empty() && !draft && (kind == "sale" || kind == "sale_return");
        return {posted ? StatementLineTarget::Kind::printDocument : StatementLineTarget::Kind::editDocument, sourceId,
                kind, docNo};
    }
    const std::int64_t journalId = line.journalId;
    if (journalId <= 0) throw ValidationError("لا مستند مرتبط بهذا السطر");
    // The journal's existence is checked before a target is returned, so a printJournal target
    // always had a row at the time of the query.
    if (gateway.query("SELECT id FROM journals WHERE id = ?", {journalId}).empty())
        throw ValidationError("القيد غير موجود");
    return {StatementLineTarget::Kind::printJournal, journalId, {}, {}};
}

// Takes the year from the first four characters: "2024-05-17" gives a period from "2024-01-01" to
// "2024-05-17".
AccountStatementState::AccountStatementState(const std::string& today, std::optional<std::int64_t> boundBranch)
    : from(today.substr(0, 4) + "-01-01"), to(today), boundBranch_(boundBranch), branch_(boundBranch) {}

// Dropping the whole load also clears `next`, so a page still being read for the old account is
// refused by appendPage. The search text, the period and the loading flag are left as they are.
void AccountStatementState::setAccount(StatementAccount account) {
    account_ = std::move(account);
    load_ = {};
    error_.reset();
}

void AccountStatementState::setBranch(std::optional<std::int64_t> branch) {
    // A bound branch overrides whatever is passed, including the empty value that stands for all
    // branches.
    branch_ = boundBranch_ ? boundBranch_ : branch;
}

void AccountStatementState::setBranches(std::vector<std::pair<std::int64_t, std::string>> branches) {
    branches_ = std::move(branches);
}

std::vector<std::pair<std::optional<std::int64_t>, std::string>> AccountStatementState::branchChoices() const {
    std::vector<std::pair<std::optional<std::int64_t>, std::string>> choices;
    if (!showsBranch()) return choices;
    if (!boundBranch_) choices.emplace_back(std::nullopt, "جميع الفروع");
    // With branches 1, 2 and 3 and a user bound to 2, the only choice is 2; an unbound user gets
    // all three after the empty choice.
    for (const auto& [id, name] : branches_)
        if (!boundBranch_ || id == *boundBranch_) choices.emplace_back(id, name);
    return choices;
}

std::string AccountStatementState::selectedBranchName() const {
    for (const auto& [id, name] : branches_)
        if (branch_ && id == *branch_) return name;
    return tr("جميع الفروع");
}

void AccountStatementState::beginLoad() { loading_ = true; }

// Replaces the figures as a whole, so pages appended to the previous load go with it, and an
// earlier error is cleared.
void AccountStatementState::setLoad(AccountStatementLoad load) {
    load_ = std::move(load);
    loading_ = false;
    error_.reset();
}

void AccountStatementState::setLoadError(std::string text) {
    loading_ = false;
    error_ = std::move(text);
}

bool AccountStatementState::appendPage(const StatementQueryService::StatementPageKey& after,
                                       StatementQueryService::StatementPage page) {
    // The date and journal id together mark the position. Once a page is appended and `next` moves
    // on, delivering that page again no longer matches, so its lines aren't added twice.
    if (!load_.next || load_.next->date != after.date || load_.next->journalId != after.journalId) return false;
    load_.lines.insert(load_.lines.end(), std::make_move_iterator(page.lines.begin()),
                       std::make_move_iterator(page.lines.end()));
    // Only the lines and the position change: the opening and period totals already describe the
    // whole statement, so adding the page's would count them twice.
    load_.next = std::move(page.next);
    return true;
}

bool AccountStatementState::searchNeedsWholeStatement() const { return hasMore() && !trimmed(search).empty(); }

std::vector<std::size_t> AccountStatementState::shownIndexes() const {
    // The query is lowered once and compared with lowered texts, so Latin letters match in either
    // case. Amounts are matched as formatted: "1,250" is found in "1,250.00", while "1250" is not.
    const std::string query = lowered(trimmed(search));
    std::vector<std::size_t> shown;
    if (query.empty()) {
        shown.resize(load_.lines.size());
        for (std::size_t i = 0; i < shown.size(); ++i) shown[i] = i;
        return shown;
    }
    for (std::size_t i = 0; i < load_.lines.size(); ++i) {
        const AccountStatementLine& l = load_.lines[i];
        const bool match = lowered(l.description).find(query) != std::string::npos ||
                           lowered(l.docNo).find(query) != std::string::npos ||
                           l.docDate.find(query) != std::string::npos ||
                           formatAmount(l.debit).find(query) != std::string::npos ||
                           formatAmount(l.credit).find(query) != std::string::npos;
        // Indexes are added in ascending order, and printout relies on this when it takes the last
        // one for the final balance.
        if (match) shown.push_back(i);
    }
    return shown;
}

// Runs the full filter on each call, so its cost grows with the number of loaded lines.
bool AccountStatementState::canOutput() const { return account_.has_value() && !shownIndexes().empty(); }

std::string AccountStatementState::cardTitle() const {
    return account_ ? account_->code + " - " + account_->name : tr(kLedgerTitle);
}

std::string AccountStatementState::emptyText() const {
    return account_ ? "لا توجد حركة على هذا الحساب في الفترة" : "اختر حساباً لعرض حركته";
}

std::vector<std::string> AccountStatementState::tableColumns(const std::optional<DisplayCurrency>& currency) {
    std::vector<std::string> columns = {"التاريخ", "المستند ⇱", "البيان", "مدين", "دائن", "الرصيد"};
    if (showsCurrency(currency)) columns.push_back(tr("الرصيد (") + currency->code + ")");
    return columns;
}

std::vector<std::string> AccountStatementState::lineCells(const AccountStatementLine& line, bool withCurrency) {
    // The order of the cells must follow tableColumns and outputColumns, since nothing but
    // position ties a cell to its heading.
    std::vector<std::string> cells = {line.docDate, line.docNo, line.description, formatAmountOrDash(line.debit),
                                      formatAmountOrDash(line.credit), formatAmount(line.balance)};
    if (withCurrency) cells.push_back(line.fx ? formatAmount(line.fx->balance) : std::string("—"));
    return cells;
}

PrintableReport AccountStatementState::printout(const std::string& title) const {
    PrintableReport report;
    report.title = title;
    const auto shown = shownIndexes();
    if (account_) report.subtitle = account_->code + " - " + account_->name;
    if (!commercialReg().empty()) report.facts.emplace_back("السجل التجاري", commercialReg());
    if (showsBranch()) report.facts.emplace_back("الفرع", selectedBranchName());
    report.facts.emplace_back("الفترة", tr("من ") + from + tr(" إلى ") + to);
    report.facts.emplace_back("الرصيد الافتتاحي", formatAmount(opening()));
    report.facts.emplace_back("عدد الحركات", std::to_string(shown.size()));
    report.columns = outputColumns();
    // Summed over the shown lines, not read from the load, so the totals row agrees with the rows
    // above it. If debits are 100, 50 and 25 and the search hides the second, it shows 125 while
    // periodDebit() stays 175.
    double debit = 0, credit = 0;
    for (const std::size_t at : shown) {
        const AccountStatementLine& l = load_.lines[at];
        report.rows.push_back(lineCells(l, false));
        debit += l.debit;
        credit += l.credit;
    }
    // This balance ran through the hidden lines too, so under a search it need not equal the
    // opening plus the printed debits less the printed credits. With no line shown, the opening
    // stands in.
    const double last = shown.empty() ? opening() : load_.lines[shown.back()].balance;
    report.totalsRow = {"المجموع", "", "", formatAmount(debit), formatAmount(credit), formatAmount(last)};
    report.signatures = {"المحاسب", "المدير المالي"};
    return report;
}

const std::vector<std::string>& AccountStatementState::outputColumns() {
    static const std::vector<std::string> columns = {"التاريخ", "المستند", "البيان", "مدين", "دائن", "الرصيد"};
    return columns;
}

ExcelRowsExport AccountStatementState::excelExport(const std::optional<DisplayCurrency>& currency) const {
    ExcelRowsExport table;
    // One flag governs the extra heading, the currency fact and the seventh cell, which keeps rows
    // and headings the same width. It also guards each use of currency->code.
    const bool withCurrency = showsCurrency(currency);
    table.headers = outputColumns();
    if (withCurrency) table.headers.push_back(tr("الرصيد (") + currency->code + ")");
    table.title = kStatementTitle;
    table.leadingLines.emplace_back("الحساب", account_ ? account_->code + " - " + account_->name : std::string());
    if (!commercialReg().empty()) table.leadingLines.emplace_back("السجل التجاري", commercialReg());
    if (showsBranch()) table.leadingLines.emplace_back("الفرع", selectedBranchName());
    table.leadingLines.emplace_back("من", from);
    table.leadingLines.emplace_back("إلى", to);
    table.leadingLines.emplace_back("الرصيد الافتتاحي", formatAmount(opening()));
    if (withCurrency) table.leadingLines.emplace_back("العملة الثانية", currency->code);
    for (const std::size_t at : shownIndexes()) {
        const AccountStatementLine& l = load_.lines[at];
        std::vector<std::string> row = {l.docDate, l.docNo, l.description, formatAmount(l.debit), formatAmount(l.credit),
                                        formatAmount(l.balance)};
        // A line without a display balance still gets a cell, left blank here where lineCells puts
        // a dash.
        if (withCurrency) row.push_back(l.fx ? formatAmount(l.fx->balance) : std::string());
        table.rows.push_back(std::move(row));
    }
    return table;
}

}  // namespace tesvar
