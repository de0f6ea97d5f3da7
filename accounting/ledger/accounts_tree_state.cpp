/*
 * Holds the chart screen's data in three layers: the tree with its balance map, a copy of the
 * selected account, and the editable card fields filled from that copy. Tree data enters through
 * applyTree, called by load itself or by whoever the reloader hands the work to. Card edits stay
 * in the fields until a save lays them over the selection. The fingerprint in filledCard_ marks
 * the card as unchanged, so code that sets card fields on its own must take it again afterwards.
 */
#include "accounting/ledger/accounts_tree_state.h"

#include <cmath>

#include "accounting/common/amounts.h"
#include "database/gateway/data_gateway.h"
#include "core/errors/errors.h"

namespace tesvar {

std::int64_t utf8Length(const std::string& text) {
    std::int64_t n = 0;
    // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so one character counts
    // once whatever its width: an Arabic letter stored as D8 A7 adds 1, for the D8. The unsigned
    // type keeps bytes above 7F from turning negative.
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

AccountsTreeState::AccountsTreeState(DataGateway* gateway, LedgerContext context)
    : gateway_(gateway), context_(std::move(context)) {}

// Static and given all it needs, so it touches no member and can run while the screen goes on
// using the state.
AccountsTreeState::TreeData AccountsTreeState::fetchTree(DataGateway* gateway, const LedgerContext& context) {
    AccountService service(gateway, context);
    TreeData data;
    data.nodes = service.accountTreeNodes(context.scopes.securityLevel);
    data.balances = service.accountBalancesRolledUp();
    return data;
}

// Replaces nodes and balances together. The selection is a separate copy, so it survives the swap
// unchanged.
void AccountsTreeState::applyTree(TreeData data) {
    nodes_ = std::move(data.nodes);
    balances_ = std::move(data.balances);
    loading_ = false;
}

void AccountsTreeState::load(std::optional<std::int64_t> select) {
    // loading_ starts true and is cleared by applyTree, so a load before the first tree is applied
    // reads directly even when a reloader is set. Once handed over, nothing has been reloaded yet
    // when this returns.
    if (reloader_ && !loading_) {
        reloader_(select);
        return;
    }
    applyTree(fetchTree(gateway_, context_));
    if (select) {
        // An account that is no longer found leaves the previous selection and card as they were.
        if (auto a = AccountService(gateway_, context_).findAccountById(*select)) selectAccountInTree(*a);
    }
}

double AccountsTreeState::balanceOf(std::int64_t id) const {
    // An id without an entry counts as 0, so such a node is drawn in the zero tone.
    auto it = balances_.find(id);
    return it == balances_.end() ? 0.0 : it->second;
}

BalanceTone AccountsTreeState::toneOf(double balance) {
    // The sign is taken from whole halalas, so a residue of summed doubles such as 0.0000001 is
    // zero and not a debit.
    auto h = toHalalas(balance);
    return h > 0 ? BalanceTone::debit : h < 0 ? BalanceTone::credit : BalanceTone::zero;
}

std::string AccountsTreeState::badgeOf(const TreeNode& node) const {
    return node.account.acc_type == "final" ? "ختامي" : "";
}

std::vector<TreeRowAction> AccountsTreeState::rowActions(const TreeNode& node) const {
    std::vector<TreeRowAction> actions;
    if (node.id == 0) return actions;
    // The key holds the id, so node 17 opens "ledger-17" and every account has a ledger tab of its
    // own. The voucher keys are fixed and pass the account beside them.
    actions.push_back({"دفتر الأستاذ", "ledger-" + std::to_string(node.id), "كشف " + node.name});
    // Vouchers post journals: offered only to those who may write them.
    if (context_.allowed("vouchers.edit")) {
        actions.push_back({"سند قبض", "voucher-in", "سند قبض", node.id});
        actions.push_back({"سند دفع", "voucher-out", "سند دفع", node.id});
    }
    if (canEdit()) actions.push_back({"حساب فرعي تحته", "", ""});
    return actions;
}

// Overwrites every card field, unsaved typing included. The fingerprint comes last because it
// reads the fields just set.
void AccountsTreeState::fillCard(const Account& a) {
    codeText = a.code;
    nameText = a.name;
    nameLatText = a.name_lat.value_or("");
    notesText = a.notes.value_or("");
    creditLimitText = Value(a.credit_limit).toText();
    budgetDebitText = Value(a.budget_debit).toText();
    budgetCreditText = Value(a.budget_credit).toText();
    accType = a.acc_type;
    nature = a.nature;
    category = a.category;
    securityLevel = a.security_level;
    costCenterRequired = a.cost_center_required;
    filledCard_ = cardFingerprint();
}

// The line break after each text keeps neighbours apart: "1" and "23" would otherwise equal "12"
// and "3". Texts are compared as typed, so changing "5" to "5.0" counts as a change.
std::string AccountsTreeState::cardFingerprint() const {
    std::string out;
    for (const std::string* text : {&codeText, &nameText, &nameLatText, &notesText, &creditLimitText, &budgetDebitText,
                                    &budgetCreditText, &accType, &nature, &category})
        out += *text + '\n';
    return out + std::to_string(securityLevel) + (costCenterRequired ? "1" : "0");
}

void AccountsTreeState::selectAccountInTree(const Account& account) {
    selected_ = account;
    isNew_ = false;
    fillCard(account);
    // Cleared before the read, so an account without an id, or a read that throws, never shows the
    // balance of the account selected before.
    selectedBalance_.reset();
    if (account.id) selectedBalance_ = AccountService(gateway_, context_).accountBalancesByIds(*account.id);
}

void AccountsTreeState::selectTreeNode(const TreeNode& node) {
    auto account = AccountService(gateway_, context_).findAccountById(node.id);
    // Thrown before anything is changed, so the earlier selection and card stay in place.
    if (!account) throw ValidationError("الحساب لم يعد موجوداً، أعد تحميل الشجرة");
    selectAccountInTree(*account);
}

void AccountsTreeState::startNewAccount(bool sub) {
    // Without a selected account that has an id, a request for a sub-account falls back to a main
    // account, with debit nature and the asset category.
    std::optional<Account> parent = sub && selected_ && selected_->id ? selected_ : std::nullopt;
    auto code = AccountService(gateway_, context_).nextAccountCode(parent ? parent->id : std::nullopt);
    Account a;
    a.code = code;
    a.parent_id = parent ? parent->id : std::nullopt;
    // The level is the length of the code: "1103" is level 4. Saving the card works it out again
    // from the code as typed.
    a.level = utf8Length(code);
    a.acc_type = "normal";
    a.nature = parent ? parent->nature : "debit";
    a.category = parent ? parent->category : "asset";
    a.budget_rate = 1;
    isNew_ = true;
    selected_ = a;
    fillCard(a);
    creditLimitText = budgetDebitText = budgetCreditText = "0";
    // Taken again because the amounts were set to "0" after fillCard took its own; otherwise an
    // untouched new card could count as changed.
    filledCard_ = cardFingerprint();
    selectedBalance_.reset();
}

std::string AccountsTreeState::cardTitle() const {
    if (!selected_) return "بطاقة حساب";
    return "بطاقة حساب — " + (isNew_ ? std::string("جديد") : selected_->name);
}

std::optional<std::pair<std::string, std::string>> AccountsTreeState::balanceLine() const {
    if (!selectedBalance_) return std::nullopt;
    // Zero falls on the debit side. A balance of -250.50 gets the credit label and is printed
    // without its sign.
    auto h = toHalalas(selectedBalance_->balance);
    return std::make_pair(std::string(h >= 0 ? "الرصيد (مدين)" : "الرصيد (دائن)"), formatAmount(std::fabs(fromHalalas(h))));
}

bool AccountsTreeState::saveQuickAccountCard() {
    toast_.reset();
    if (!selected_) return false;
    if (!canEdit()) {
        toast_ = CardToast{std::string(kNoAccountsEditRight), true};
        return false;
    }
    if (trimmed(nameText).empty()) {
        toast_ = CardToast{"اسم الحساب مطلوب", true};
        return false;
    }
    // Starts from the selection so that what the card does not show, such as the id, the parent
    // and the budget rate, is kept.
    Account next = *selected_;
    next.code = trimmed(codeText);
    next.name = trimmed(nameText);
    next.name_lat = trimmed(nameLatText);
    next.level = utf8Length(next.code);
    next.acc_type = accType;
    next.nature = nature;
    next.category = category;
    next.security_level = securityLevel;
    next.cost_center_required = costCenterRequired;
    next.credit_limit = toDoubleOrZero(creditLimitText);
    next.budget_debit = toDoubleOrZero(budgetDebitText);
    next.budget_credit = toDoubleOrZero(budgetCreditText);
    next.notes = notesText;
    std::int64_t id = 0;
    // A refused save changes neither the selection nor the fields, so the user can correct the
    // card and try again.
    try {
        id = AccountService(gateway_, context_).saveAccount(next);
    } catch (const std::exception& e) {
        toast_ = CardToast{std::string("تعذّر الحفظ: ") + e.what(), true};
        return false;
    }
    context_.writeAudit("save_account", "accounts", id, next.code + " · " + next.name);
    isNew_ = false;
    selected_ = next;
    // Saved as typed; the reload that follows fills the card with the stored record.
    filledCard_ = cardFingerprint();
    // Goes by the id the save returned, which a newly created account did not have when the card
    // was filled.
    load(id);
    toast_ = CardToast{"تم حفظ الحساب", false};
    return true;
}

std::string AccountsTreeState::deleteQuestion() const {
    return "حذف الحساب «" + (selected_ ? selected_->name : std::string()) + "»؟";
}

bool AccountsTreeState::deleteSelectedAccount() {
    toast_.reset();
    // A new account not yet saved has no id and nothing to delete, so this refuses without a
    // toast.
    if (!selected_ || !selected_->id) return false;
    if (!canEdit()) {
        toast_ = CardToast{std::string(kNoAccountsEditRight), true};
        return false;
    }
    // A returned text is the reason for refusal; an empty optional means the account was deleted.
    if (auto reason = AccountService(gateway_, context_).tryDeleteAccount(*selected_->id)) {
        toast_ = CardToast{*reason, true};
        return false;
    }
    // The card fields keep their last values, but without a selection hasUnsavedCard answers
    // false.
    selected_.reset();
    selectedBalance_.reset();
    isNew_ = false;
    load();
    toast_ = CardToast{"تم الحذف", false};
    return true;
}

AccountCardState AccountsTreeState::openSelectedAccountCard() const {
    // Takes the selection and not the quick card's fields, so unsaved typing there does not reach
    // the full card. With nothing selected it opens on an empty Account.
    return AccountCardState(gateway_, context_, selected_.value_or(Account{}));
}

void AccountsTreeState::accountCardSaved(const Account& saved) {
    // The card edited its own copy; only now does the selection take its values.
    selected_ = saved;
    isNew_ = false;
    fillCard(saved);
    load();
    // load was called without an id and so does not select anything; the balance has to be read
    // here.
    if (saved.id) selectedBalance_ = AccountService(gateway_, context_).accountBalancesByIds(*saved.id);
}

void AccountsTreeState::refreshAndRepairChart() {
    toast_.reset();
    if (canEdit()) {
        AccountService service(gateway_, context_);
        int linked = service.linkOrphanAccountsByCode();
        int created = service.createPartnersForOrphanAccounts();
        // Both repairs go into one number, so the toast reports a single count for them.
        created += PartnerAccounts(gateway_, context_).createMissingPartnerAccounts();
        std::string text;
        if (linked > 0) text = "رُبط " + std::to_string(linked) + " حساباً بأبيه";
        // The separator appears only when both parts do; with nothing linked or created there is
        // no toast.
        if (created > 0) text += (text.empty() ? "" : " · ") + std::string("وضُبطت ") + std::to_string(created) + " جهةً على حساباتها";
        if (!text.empty()) toast_ = CardToast{text, false};
    }
    // The report is put back after the reload, whatever the reload does to the toast. A new
    // account without an id is not reselected, so its card stays as typed.
    auto keep = toast_;
    load(selected_ && selected_->id ? selected_->id : std::nullopt);
    toast_ = keep;
}

}  // namespace tesvar
