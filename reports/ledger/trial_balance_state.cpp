/*
 * Turns the rows of one trial balance load into what the screen, the print and the Excel export
 * show. A load runs as beginLoad, then setRows, which also rebuilds the roll-up, or setLoadError;
 * setLaterJournals belongs after beginLoad, which clears its values. displayRows shapes the rows
 * by grouping, level and hide zero, and exportRows turns that same list into texts, so paper and
 * workbook follow the view. columnTotals reads the loaded rows instead, and the difference, the
 * balance test, the cards and the totals row derive from it.
 */
#include "reports/ledger/trial_balance_state.h"
#include "core/format/text_helpers.h"

#include <cmath>
#include <functional>

#include "accounting/common/amounts.h"

namespace tesvar {

namespace {

double figure(const LedgerRow& row, const std::string& key) { return toDoubleOrZero(ledgerRowValue(row, key)); }

// Each of the eight amounts below half a halala.
bool allZero(const std::vector<double>& figures) {
    for (double f : figures)
        if (toHalalas(f) != 0) return false;
    return true;
}

std::vector<double> ownFigures(const LedgerRow& row) {
    std::vector<double> out;
    for (const auto& k : trialBalanceFigureKeys()) out.push_back(figure(row, k));
    return out;
}

// Takes the row by value, so the caller's row keeps its own figures and only the copy gets the new
// ones. Figures are matched to trialBalanceFigureKeys by position.
LedgerRow withFigures(LedgerRow row, const std::vector<double>& figures) {
    const auto& keys = trialBalanceFigureKeys();
    for (std::size_t i = 0; i < keys.size() && i < figures.size(); ++i) setLedgerRowValue(row, keys[i], figures[i]);
    return row;
}

struct Category {
    const char* key;
    const char* title;
};
// The order here is the order of the groups in the grouped view. A root account whose category is
// none of these keys goes under kOtherCategory instead of dropping out.
constexpr Category kCategories[] = {{"asset", "الأصول"},     {"liability", "الالتزامات"}, {"equity", "حقوق الملكية"},
                                    {"revenue", "الإيرادات"}, {"expense", "المصاريف"}};
constexpr const char* kOtherCategory = "أخرى";

}  // namespace

// The first four characters of `today` must be the year, since the period starts on that year's
// first day.
TrialBalanceState::TrialBalanceState(const std::string& today, std::optional<std::int64_t> boundBranch)
    : from(today.substr(0, 4) + "-01-01"), to(today), boundBranch_(boundBranch), branch_(boundBranch) {}

void TrialBalanceState::setLaterJournals(std::int64_t count, std::string lastDate) {
    laterJournals_ = count;
    lastJournalDate_ = std::move(lastDate);
}

std::optional<std::string> TrialBalanceState::laterJournalsNote() const {
    // The later journals may be set before the rows; the note waits for the load to end, so it
    // does not appear beside the previous rows.
    if (laterJournals_ <= 0 || loading_) return std::nullopt;
    return "قيود بعد هذا التاريخ لم تُحسب: " + std::to_string(laterJournals_);
}

// Changes `to` alone: the rows and the count stay as they are until the next beginLoad.
void TrialBalanceState::includeLaterJournals() {
    if (laterJournals_ > 0 && !lastJournalDate_.empty()) to = lastJournalDate_;
}

// The bound branch wins over whatever is passed, so a bound user cannot be moved to another branch
// or to all of them.
void TrialBalanceState::setBranch(std::optional<std::int64_t> branch) { branch_ = boundBranch_ ? boundBranch_ : branch; }

void TrialBalanceState::setBranches(std::vector<std::pair<std::int64_t, std::string>> branches) {
    branches_ = std::move(branches);
}

std::vector<std::pair<std::optional<std::int64_t>, std::string>> TrialBalanceState::branchChoices() const {
    std::vector<std::pair<std::optional<std::int64_t>, std::string>> out;
    if (branches_.empty()) return out;
    // An empty id means all branches, so only an unbound user is offered it. With branches 1, 2
    // and 3 he gets four entries, while a user bound to 2 gets one.
    if (!boundBranch_) out.emplace_back(std::nullopt, kAllBranches);
    for (const auto& [id, name] : branches_)
        if (!boundBranch_ || id == *boundBranch_) out.emplace_back(id, name);
    return out;
}

// The rows and their roll-up stay in place, so the previous balance can still be shown while the
// new one is read.
void TrialBalanceState::beginLoad() {
    loading_ = true;
    laterJournals_ = 0;
    lastJournalDate_.clear();
    error_.reset();
}

void TrialBalanceState::setRows(std::vector<LedgerRow> rows) {
    rows_ = std::move(rows);
    // Rebuilt together with rows_: the grouped view reads the tree and its totals from rollUp_
    // while columnTotals reads rows_, so both must come from the same load.
    rollUp_ = rollUpTrialBalance(rows_);
    loading_ = false;
    error_.reset();
}

void TrialBalanceState::setLoadError(std::string text) {
    loading_ = false;
    error_ = std::move(text);
}

// The flat view lists each account with its own figures in loaded order. The grouped view walks
// the roll-up tree depth first from its roots, under the category titles.
std::vector<TrialBalanceDisplayRow> TrialBalanceState::displayRows() const {
    std::vector<TrialBalanceDisplayRow> out;
    const auto name = [](const LedgerRow& r) { return ledgerRowValue(r, "name").toText(); };
    if (!grouped) {
        for (const LedgerRow& r : rows_)
            if (!hideZero || !allZero(ownFigures(r))) out.push_back({std::nullopt, r, false, name(r)});
        return out;
    }
    // The figures of an account with those below it; an account without an entry in the roll-up
    // counts with its own.
    const auto rolled = [&](const LedgerRow& r) {
        auto it = rollUp_.totals.find(toIntOrZero(ledgerRowValue(r, "id")));
        return it != rollUp_.totals.end() ? it->second : ownFigures(r);
    };
    const auto childrenOf = [&](const LedgerRow& r) -> const std::vector<LedgerRow>* {
        auto it = rollUp_.groups.find(toIntOrZero(ledgerRowValue(r, "id")));
        return it != rollUp_.groups.end() && !it->second.empty() ? &it->second : nullptr;
    };
    // A std::function because the lambda calls itself for the children. The descent ends at an
    // account without children or at the chosen level.
    std::function<void(const LedgerRow&)> node = [&](const LedgerRow& r) {
        const std::vector<double> totals = rolled(r);
        // Tests the rolled totals, not the account's own figures: a parent without lines of its
        // own stays while its subtree holds an amount, and a zero subtree goes as a whole.
        if (hideZero && allZero(totals)) return;
        const auto* children = childrenOf(r);
        // With level 2, a parent at level 1 opens into its children, while a parent at level 2
        // becomes a single row. An opened parent shows only its own figures, as the children
        // follow it: 10 of its own and children of 20 and 30 give rows of 10, 20 and 30, then a
        // subtotal of 60.
        if (children && toIntOrZero(ledgerRowValue(r, "level")) < level) {
            out.push_back({std::nullopt, r, false, name(r)});
            for (const LedgerRow& child : *children) node(child);
            // Matters when zero accounts are shown: a zero subtree then lists its accounts without
            // a subtotal.
            if (!allZero(totals)) {
                LedgerRow subtotal = withFigures(r, totals);
                setLedgerRowValue(subtotal, "name", "مجموع " + name(r));
                out.push_back({std::nullopt, std::move(subtotal), true, name(r)});
            }
            return;
        }
        // A parent closed at this level carries the totals of its subtree, so the amounts of the
        // children not listed stay visible.
        out.push_back({std::nullopt, children ? withFigures(r, totals) : r, false, name(r)});
    };
    auto roots = rollUp_.groups.find(std::nullopt);
    if (roots == rollUp_.groups.end()) return out;
    const auto categoryOf = [](const LedgerRow& r) { return ledgerRowValue(r, "category").toText(); };
    const auto isKnown = [](const std::string& c) {
        for (const auto& k : kCategories)
            if (c == k.key) return true;
        return false;
    };
    const auto addGroup = [&](const std::string& title, const std::function<bool(const LedgerRow&)>& belongs) {
        std::vector<const LedgerRow*> kept;
        // Roots are filtered before the title is written, so a category with nothing to show
        // leaves no lone header. The pointers refer to rows inside rollUp_, which this const
        // method does not change.
        for (const LedgerRow& r : roots->second)
            if (belongs(r) && (!hideZero || !allZero(rolled(r)))) kept.push_back(&r);
        if (kept.empty()) return;
        out.push_back({title, std::nullopt, false, {}});
        for (const LedgerRow* r : kept) node(*r);
    };
    for (const auto& c : kCategories)
        addGroup(c.title, [&](const LedgerRow& r) { return categoryOf(r) == c.key; });
    addGroup(kOtherCategory, [&](const LedgerRow& r) { return !isKnown(categoryOf(r)); });
    return out;
}

std::vector<double> TrialBalanceState::columnTotals() const {
    const auto& keys = trialBalanceFigureKeys();
    // Adding whole halalas keeps binary fractions from piling up over many rows.
    std::vector<Halalas> sums(keys.size(), 0);
    for (const LedgerRow& r : rows_)
        for (std::size_t i = 0; i < keys.size(); ++i) sums[i] += toHalalas(figure(r, keys[i]));
    std::vector<double> out;
    for (Halalas s : sums) out.push_back(fromHalalas(s));
    return out;
}

double TrialBalanceState::difference() const {
    const auto t = columnTotals();
    // Positions 2 and 3 are the period's debit and credit. Both go back to halalas before the
    // subtraction: 100.10 less 100.00 is 10010 - 10000 = 10, which gives 0.10.
    return fromHalalas(toHalalas(t[2]) - toHalalas(t[3]));
}

bool TrialBalanceState::balanced() const { return isBalancedDifference(difference()); }

std::string TrialBalanceState::statusText() const {
    return balanced() ? "الميزان متوازن — لا قيد ناقص الطرف" : "حركة الفترة غير متوازنة — راجع القيود اليدوية";
}

std::string TrialBalanceState::tableTitle() const {
    return std::string(kTrialBalanceTitle) + "  (" + isolateLeftToRight(from) + " — " + isolateLeftToRight(to) + ")";
}

std::vector<TrialBalanceCard> TrialBalanceState::summaryCards(const std::optional<DisplayCurrency>& currency) const {
    const auto t = columnTotals();
    // Positions 0, 2 and 4 are the debit columns of the opening, the period and the current
    // balance.
    std::vector<TrialBalanceCard> cards{{"إجمالي الأرصدة الافتتاحية", t[0]},
                                        {"إجمالي حركة الفترة", t[2]},
                                        {"إجمالي الأرصدة الحالية", t[4]}};
    // The rate is riyals per unit of the currency: 3750 at a rate of 3.75 shows 1000. The test
    // also keeps a zero rate out of the division.
    if (currency && currency->rate > 0)
        cards.push_back({"الأرصدة الحالية (" + currency->code + ") — تقريبيّ", t[4] / currency->rate});
    cards.push_back({"عدد الحسابات", static_cast<double>(rows_.size()), true});
    return cards;
}

std::vector<std::string> TrialBalanceState::totalsRow() const {
    std::vector<std::string> out{"المجموع", ""};
    for (double t : columnTotals()) out.push_back(formatAmount(t));
    return out;
}

std::vector<std::vector<std::string>> TrialBalanceState::exportRows(bool dashForZero) const {
    std::vector<std::vector<std::string>> out;
    for (const TrialBalanceDisplayRow& d : displayRows()) {
        if (d.title) {
            // A title fills the account name column of an otherwise blank row of ten cells, so it
            // has the same width as the account rows.
            std::vector<std::string> header(10);
            header[1] = *d.title;
            out.push_back(std::move(header));
            continue;
        }
        const LedgerRow& r = *d.row;
        // The code is left blank on a subtotal, whose row is a copy of the account's and still
        // holds its code.
        std::vector<std::string> cells{d.isTotal ? std::string() : ledgerRowValue(r, "code").toText(),
                                       ledgerRowValue(r, "name").toText()};
        for (const auto& k : trialBalanceFigureKeys())
            cells.push_back(dashForZero ? formatAmountOrDash(figure(r, k)) : formatAmount(figure(r, k)));
        out.push_back(std::move(cells));
    }
    return out;
}

// The order must match the cells of exportRows and totalsRow: code, name, then the eight figures
// in the order of trialBalanceFigureKeys.
const std::vector<std::string>& TrialBalanceState::outputColumns() {
    static const std::vector<std::string> columns = {"الرمز",          "الحساب",          "افتتاحي مدين", "افتتاحي دائن",
                                                     "حركة مدين",     "حركة دائن",       "رصيد حالي مدين", "رصيد حالي دائن",
                                                     "ختامي مدين",    "ختامي دائن"};
    return columns;
}

// The count is of the loaded accounts, which can differ from the lines printed; the extra fact
// tells the reader that zero accounts are hidden.
std::vector<std::pair<std::string, std::string>> TrialBalanceState::levelAndCountFacts() const {
    std::vector<std::pair<std::string, std::string>> facts{{"حتى المستوى", std::to_string(level)},
                                                           {"عدد الحسابات", std::to_string(rows_.size())}};
    if (hideZero) facts.emplace_back("الحسابات الصفرية", "مخفيّة");
    return facts;
}

PrintableReport TrialBalanceState::printout() const {
    PrintableReport report;
    report.title = kTrialBalanceTitle;
    report.subtitle = "من " + from + " إلى " + to;
    report.facts = levelAndCountFacts();
    report.columns = outputColumns();
    // Paper shows a dash for a zero amount, while the Excel export writes it as a formatted
    // number.
    report.rows = exportRows(true);
    report.totalsRow = totalsRow();
    report.signatures = {"المحاسب", "المدير المالي"};
    return report;
}

ExcelRowsExport TrialBalanceState::excelExport() const {
    ExcelRowsExport table;
    table.headers = outputColumns();
    table.rows = exportRows(false);
    table.title = kTrialBalanceTitle;
    table.leadingLines = {{"من", from}, {"إلى", to}};
    for (auto& fact : levelAndCountFacts()) table.leadingLines.push_back(std::move(fact));
    table.totalsRow = totalsRow();
    return table;
}

}  // namespace tesvar
