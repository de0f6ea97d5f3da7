#pragma once
// The account card: the full editor of one ledger account, as plain state the dialog draws. The card edits
// its own copy of the account; the caller's record changes only through a successful save (record()).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "accounting/common/ledger_context.h"
#include "accounting/costcenters/cost_center.h"
#include "accounting/ledger/account.h"

namespace tesvar {

class DataGateway;

// One dropdown item: its id (none for the first "none" item) and its text.
struct CardChoice {
    std::optional<std::int64_t> id;
    std::string label;
};

struct CardToast {
    std::string text;
    bool error = false;
};

// The value of a dropdown of fixed texts.
struct CardOption {
    std::string value;
    std::string label;
};

const std::vector<CardOption>& accountTypeOptions();  // normal, final, distributive, aggregate
const std::vector<CardOption>& cardNatureOptions();   // debit, credit, both
const std::vector<CardOption>& cardCategoryOptions(); // asset … closing

class AccountCardState {
public:
    enum class BudgetSide { debit, credit, none };
    enum class StatementLine { income, equity, position, cashflow };

    AccountCardState(DataGateway* gateway, LedgerContext context, Account account);

    // Fills the lists and fields; fails with DbException "لا يوجد اتصال بقاعدة البيانات" without a database.
    void load();
    bool loaded() const { return loaded_; }

    // Header: "بطاقة حساب" and "#" + id for a saved account.
    std::string headerIdText() const;
    int tabIndex = 0;

    // Text fields, written into the record on save.
    std::string codeText, nameText, nameLatText, notesText;
    std::string budgetValueText = "0", budgetRateText = "1", creditLimitText = "0";

    // Choices written at once.
    void setSecurityLevel(std::int64_t level) { account_.security_level = level; }
    void setParent(std::optional<std::int64_t> id) { account_.parent_id = id; }
    void setClosingAccount(std::optional<std::int64_t> id) { account_.closing_account_id = id; }
    void setAccountType(const std::string& value) { account_.acc_type = value.empty() ? "normal" : value; }
    void setNature(const std::string& value) { account_.nature = value.empty() ? "debit" : value; }
    void setCategory(const std::string& value) { account_.category = value.empty() ? "asset" : value; }
    void setHideInSearch(bool on) { account_.hide_in_search = on; }
    void setCostCenterRequired(bool on) { account_.cost_center_required = on; }
    void setCostCenter(std::optional<std::int64_t> id) { account_.cost_center_id = id; }
    void setActive(bool on) { account_.is_active = on; }
    void setBudgetCurrency(std::optional<std::int64_t> id) { account_.budget_currency_id = id; }
    void setBudgetSide(BudgetSide side) { budgetSide_ = side; }
    BudgetSide budgetSide() const { return budgetSide_; }
    bool budgetValueEnabled() const { return budgetSide_ != BudgetSide::none; }
    // Trimmed; empty text stores NULL.
    void setStatementLine(StatementLine line, const std::string& text);
    std::string statementLineText(StatementLine line) const;

    std::vector<CardChoice> parentChoices() const;      // "— جذر —", then all but the account and its sub-tree
    std::vector<CardChoice> closingChoices() const;     // "— بدون —", then final or closing accounts
    std::vector<CardChoice> costCenterChoices() const;  // "— بدون —", then the allowed centres
    std::vector<CardChoice> currencyChoices() const;    // "— الأساس —", then "name (code)"
    bool costCenterShown() const { return !costCenters_.empty(); }

    // Balance tab: none for a new account.
    const std::optional<std::pair<double, double>>& balanceFigures() const { return balance_; }
    std::vector<std::string> balanceLines() const;  // the balance lines, or the new-account note
    std::string reconciliationLine() const;

    bool canSave() const { return context_.allowed("accounts.edit"); }
    // The save steps; true when saved. The toast says why not.
    bool save();
    const std::optional<CardToast>& toast() const { return toast_; }

    // The card's copy, as edited (and, after a save, as stored with its id).
    const Account& record() const { return account_; }

private:
    DataGateway* gateway_;
    LedgerContext context_;
    Account account_;
    bool loaded_ = false;
    BudgetSide budgetSide_ = BudgetSide::none;
    std::vector<Account> accounts_;
    std::vector<CostCenter> costCenters_;
    std::vector<CardChoice> currencies_;
    std::optional<std::pair<double, double>> balance_;
    std::optional<CardToast> toast_;
};

}  // namespace tesvar
