/*
 * Holds the editing state of one account between opening the card and saving it. load fills the
 * lists, the text fields and the balance from the database. Dropdown and checkbox setters change
 * the card's account at once, while typed text waits in the public string fields until save parses
 * it. save therefore needs load to have run first: before that the name text is empty and the save
 * is refused.
 */
#include "accounting/ledger/account_card_state.h"

#include <set>

#include "accounting/common/amounts.h"
#include "accounting/ledger/account_service.h"
#include "accounting/ledger/accounts_tree_state.h"
#include "database/gateway/data_gateway.h"
#include "core/errors/errors.h"

namespace tesvar {

const std::vector<CardOption>& accountTypeOptions() {
    // Built on first use and kept for the life of the program, so the returned reference stays
    // valid. The same holds for the two lists below.
    static const std::vector<CardOption> o{
        {"normal", "عادي"}, {"final", "ختامي"}, {"distributive", "توزيعي"}, {"aggregate", "تجميعي"}};
    return o;
}
const std::vector<CardOption>& cardNatureOptions() {
    static const std::vector<CardOption> o{{"debit", "مدين"}, {"credit", "دائن"}, {"both", "مدين ودائن"}};
    return o;
}
const std::vector<CardOption>& cardCategoryOptions() {
    static const std::vector<CardOption> o{{"asset", "أصول"},      {"liability", "التزامات"}, {"equity", "حقوق ملكية"},
                                           {"revenue", "إيرادات"}, {"expense", "مصاريف"},     {"trading", "متاجرة"},
                                           {"closing", "ختامي"}};
    return o;
}

AccountCardState::AccountCardState(DataGateway* gateway, LedgerContext context, Account account)
    : gateway_(gateway), context_(std::move(context)), account_(std::move(account)) {}

void AccountCardState::load() {
    // Throws without a database before any list or field is touched.
    auto& gw = requireGateway(gateway_);
    AccountService accounts(&gw, context_);
    accounts_ = accounts.listAccounts();
    costCenters_ = CostCenterService(&gw, context_).listCostCenters();
    // Emptied first, so loading again does not list each currency twice.
    currencies_.clear();
    for (const auto& r : gw.query("SELECT id, name, code FROM currencies"))
        currencies_.push_back({r.integer("id"), r.text("name") + " (" + r.text("code") + ")"});
    codeText = account_.code;
    nameText = account_.name;
    nameLatText = account_.name_lat.value_or("");
    notesText = account_.notes.value_or("");
    creditLimitText = formatAmount(account_.credit_limit);
    budgetRateText = Value(account_.budget_rate).toText();
    // The card shows one budget side. When both columns are positive, the debit is shown and the
    // credit is not; when neither is, the side stays as it was, which is none on a first load.
    if (account_.budget_debit > 0) {
        budgetSide_ = BudgetSide::debit;
        budgetValueText = formatAmount(account_.budget_debit);
    } else if (account_.budget_credit > 0) {
        budgetSide_ = BudgetSide::credit;
        budgetValueText = formatAmount(account_.budget_credit);
    }
    // An unsaved account has no balance to read. balance_ then stays empty, which balanceLines
    // reports as a new account.
    if (account_.id && *account_.id > 0) {
        auto t = accounts.accountBalancesByIds(*account_.id);
        balance_ = std::make_pair(t.debit, t.credit);
    }
    // Set last, so a first load that throws leaves the card marked as not loaded.
    loaded_ = true;
}

std::string AccountCardState::headerIdText() const {
    return account_.id && *account_.id > 0 ? "#" + std::to_string(*account_.id) : std::string();
}

void AccountCardState::setStatementLine(StatementLine line, const std::string& text) {
    auto t = trimmed(text);
    // Blank text becomes no value rather than an empty string, so clearing the field clears the
    // stored line.
    std::optional<std::string> v = t.empty() ? std::nullopt : std::optional<std::string>(t);
    switch (line) {
        case StatementLine::income: account_.fs_income = v; break;
        case StatementLine::equity: account_.fs_equity = v; break;
        case StatementLine::position: account_.fs_position = v; break;
        case StatementLine::cashflow: account_.fs_cashflow = v; break;
    }
}

std::string AccountCardState::statementLineText(StatementLine line) const {
    switch (line) {
        case StatementLine::income: return account_.fs_income.value_or("");
        case StatementLine::equity: return account_.fs_equity.value_or("");
        case StatementLine::position: return account_.fs_position.value_or("");
        case StatementLine::cashflow: return account_.fs_cashflow.value_or("");
    }
    return {};
}

namespace {
std::string choiceLabel(const std::string& code, const std::string& name) { return code + " · " + name; }
}  // namespace

std::vector<CardChoice> AccountCardState::parentChoices() const {
    // Choosing the account itself or one of its descendants as parent would close a loop in the
    // tree. If 5 has child 8 and 8 has child 9, the set grows from {5} to {5, 8, 9} and none of
    // them is offered. A new account excludes nothing.
    std::set<std::int64_t> excluded;
    if (account_.id && *account_.id > 0) {
        excluded.insert(*account_.id);
        // Passes until nothing is added; a loop in the parent links ends because each id enters once.
        for (bool added = true; added;) {
            added = false;
            for (const auto& a : accounts_)
                if (a.parent_id && excluded.count(*a.parent_id) && a.id && excluded.insert(*a.id).second) added = true;
        }
    }
    std::vector<CardChoice> result{{std::nullopt, "— جذر —"}};
    for (const auto& a : accounts_)
        if (a.id && !excluded.count(*a.id)) result.push_back({a.id, choiceLabel(a.code, a.name)});
    return result;
}

std::vector<CardChoice> AccountCardState::closingChoices() const {
    std::vector<CardChoice> result{{std::nullopt, "— بدون —"}};
    // Either mark is enough: a closing category counts even when the account type is not final.
    for (const auto& a : accounts_)
        if (a.acc_type == "final" || a.category == "closing") result.push_back({a.id, choiceLabel(a.code, a.name)});
    return result;
}

std::vector<CardChoice> AccountCardState::costCenterChoices() const {
    std::vector<CardChoice> result{{std::nullopt, "— بدون —"}};
    for (const auto& c : costCenters_) result.push_back({c.id, choiceLabel(c.code, c.name)});
    return result;
}

std::vector<CardChoice> AccountCardState::currencyChoices() const {
    std::vector<CardChoice> result{{std::nullopt, "— الأساس —"}};
    result.insert(result.end(), currencies_.begin(), currencies_.end());
    return result;
}

std::vector<std::string> AccountCardState::balanceLines() const {
    if (!balance_) return {"حسابٌ جديد — لا حركة عليه بعد"};
    // The balance is subtracted in whole halalas to avoid binary residue: 100.30 less 100.10 is
    // 10030 - 10010 = 20, shown as 0.20. A credit surplus comes out negative.
    auto [d, c] = *balance_;
    return {"مدين " + formatAmount(d), "دائن " + formatAmount(c),
            "الرصيد " + formatAmount(fromHalalas(toHalalas(d) - toHalalas(c)))};
}

std::string AccountCardState::reconciliationLine() const {
    if (account_.last_reconciled && !account_.last_reconciled->empty()) return "آخر مطابقة: " + *account_.last_reconciled;
    return "لم تُسجَّل مطابقة لهذا الحساب بعد.";
}

bool AccountCardState::save() {
    // Drops the message of an earlier attempt, so a successful save leaves no toast behind.
    toast_.reset();
    if (!canSave()) {
        toast_ = CardToast{std::string(kNoAccountsEditRight), true};
        return false;
    }
    if (trimmed(nameText).empty()) {
        toast_ = CardToast{"اسم الحساب مطلوب", true};
        return false;
    }
    // Written into a working copy: a refused save keeps the card's record as it was.
    Account next = account_;
    next.code = trimmed(codeText);
    next.name = trimmed(nameText);
    next.name_lat = trimmed(nameLatText);
    next.level = utf8Length(next.code);
    next.notes = notesText;
    next.credit_limit = toDoubleOrZero(creditLimitText);
    double value = toDoubleOrZero(budgetValueText);
    // Only the chosen side receives the value and the other is set to 0, so switching sides moves
    // the budget. With side none both become 0, whatever the text still says.
    next.budget_debit = budgetSide_ == BudgetSide::debit ? value : 0;
    next.budget_credit = budgetSide_ == BudgetSide::credit ? value : 0;
    double rate = toDoubleOrZero(budgetRateText);
    // A rate that is zero or negative is stored as 1.
    next.budget_rate = rate > 0 ? rate : 1;
    try {
        // Built inside the try because the constructor throws without a gateway, which then shows
        // as a toast like any other failure. saveAccount takes next by reference and gives a new
        // account its id there.
        AccountService(gateway_, context_).saveAccount(next);
    } catch (const std::exception& e) {
        toast_ = CardToast{std::string("تعذّر الحفظ: ") + e.what(), true};
        return false;
    }
    // From here record() returns the saved values, including a new id, so a second save updates
    // the same account instead of inserting another.
    account_ = std::move(next);
    return true;
}

}  // namespace tesvar
