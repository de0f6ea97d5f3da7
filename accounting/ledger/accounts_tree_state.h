#pragma once
// The chart of accounts screen as plain state: the tree with rolled-up balances, the quick card of the
// selected account and the toolbar actions. Every change re-tests accounts.edit.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "accounting/common/ledger_context.h"
#include "accounting/ledger/account_card_state.h"
#include "accounting/ledger/account_service.h"

namespace tesvar {

class DataGateway;

// A row action of a tree node: its label and the home-shell tab it opens (empty for a new sub-account). A
// voucher opened from a node names the node's account, so the voucher starts with it chosen.
struct TreeRowAction {
    std::string label;
    std::string tabKey;
    std::string tabTitle;
    std::int64_t voucherAccountId = 0;
};

// How a balance is drawn in the tree.
enum class BalanceTone { debit, credit, zero };

// Number of characters of a UTF-8 text.
std::int64_t utf8Length(const std::string& text);

class AccountsTreeState {
public:
    AccountsTreeState(DataGateway* gateway, LedgerContext context);

    // Loads nodes and balances; with select, reads that account and selects it.
    void load(std::optional<std::int64_t> select = std::nullopt);
    // The same in two halves, so a screen can read on a worker and apply on its own thread. Moving the
    // nodes into the state keeps their addresses.
    struct TreeData {
        std::vector<TreeNode> nodes;
        std::map<std::int64_t, double> balances;
    };
    static TreeData fetchTree(DataGateway* gateway, const LedgerContext& context);
    void applyTree(TreeData data);
    // Hands every later reload (after a save, a delete or a refresh) to the screen, which reads the chart on a
    // worker: a large chart then never stalls the window. `select` is the account to select afterwards.
    using Reloader = std::function<void(std::optional<std::int64_t> select)>;
    void setReloader(Reloader reloader) { reloader_ = std::move(reloader); }
    bool loading() const { return loading_; }
    const std::vector<TreeNode>& nodes() const { return nodes_; }
    double balanceOf(std::int64_t id) const;
    static BalanceTone toneOf(double balance);
    std::string badgeOf(const TreeNode& node) const;  // "ختامي" for final accounts
    std::vector<TreeRowAction> rowActions(const TreeNode& node) const;

    void selectAccountInTree(const Account& account);
    // A row picked in the tree: the tree carries only what it shows, so the card reads the account's whole
    // record afresh (and so shows an edit another device made since the tree was loaded).
    void selectTreeNode(const TreeNode& node);
    void startNewAccount(bool sub = false);
    const std::optional<Account>& selected() const { return selected_; }
    bool isNew() const { return isNew_; }
    const std::optional<AccountTotals>& selectedBalance() const { return selectedBalance_; }

    // The quick card.
    std::string cardTitle() const;
    std::string codeText, nameText, nameLatText, notesText;
    std::string creditLimitText = "0", budgetDebitText = "0", budgetCreditText = "0";
    std::string accType = "normal", nature = "debit", category = "asset";
    std::int64_t securityLevel = 0;
    bool costCenterRequired = false;
    bool canEdit() const { return context_.allowed("accounts.edit"); }
    // The balance line of the card: ("الرصيد (مدين)" or "الرصيد (دائن)", absolute value text).
    std::optional<std::pair<std::string, std::string>> balanceLine() const;

    // Toolbar rules.
    bool canAddMain() const { return canEdit(); }
    bool canAddSub() const { return canEdit() && selected_ && !isNew_ && selected_->id; }
    bool canOpenCard() const { return selected_.has_value(); }
    bool canSaveCard() const { return selected_ && canEdit(); }
    bool canDelete() const { return canEdit() && selected_ && selected_->id && !isNew_; }

    bool saveQuickAccountCard();
    // Whether the quick card holds a change the user may save: its values differ from those it was filled
    // with (an account picked, a new one started, a save).
    bool hasUnsavedCard() const { return selected_ && canEdit() && cardFingerprint() != filledCard_; }
    // After the confirmation; false when refused (toast holds the reason).
    bool deleteSelectedAccount();
    std::string deleteQuestion() const;
    // The full card over a copy of the selection; the tree reloads after the card saves.
    AccountCardState openSelectedAccountCard() const;
    void accountCardSaved(const Account& saved);
    void refreshAndRepairChart();

    const std::optional<CardToast>& toast() const { return toast_; }
    void clearToast() { toast_.reset(); }

private:
    void fillCard(const Account& account);
    std::string cardFingerprint() const;
    std::string filledCard_;
    DataGateway* gateway_;
    LedgerContext context_;
    bool loading_ = true;
    std::vector<TreeNode> nodes_;
    std::map<std::int64_t, double> balances_;
    bool isNew_ = false;
    std::optional<Account> selected_;
    std::optional<AccountTotals> selectedBalance_;
    std::optional<CardToast> toast_;
    Reloader reloader_;
};

}  // namespace tesvar
