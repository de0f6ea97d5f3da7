#pragma once
// The account data service: finding, saving and proposing accounts, balances and the tree of the chart, and
// the maintenance that keeps the chart consistent. Built on demand over the open gateway; holds nothing but
// the gateway and the caller's context. Thread-safe as far as the gateway is.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "accounting/common/ledger_context.h"
#include "accounting/ledger/account.h"
#include "database/gateway/sql_value.h"

namespace tesvar {

class DataGateway;

struct AccountTotals {
    double balance = 0;  // debit − credit
    double credit = 0;
    double debit = 0;
};

struct TreeNode {
    std::int64_t id = 0;
    std::string code;
    std::string name;
    std::optional<std::int64_t> parentId;
    Account account;
    std::vector<TreeNode> children;
};

// Roots of the tree made from a flat list: a node whose parent is none or not in the list is a root; the
// roots and every node's children are sorted by code as plain text.
std::vector<TreeNode> buildParentTree(std::vector<TreeNode> nodes);

// One built-in account of a module: code, name, parent code, nature, category.
struct SeedAccount {
    std::string code, name, parentCode, nature, category;
};

class AccountService {
public:
    // Fails with DbException "لا يوجد اتصال بقاعدة البيانات" without a gateway.
    AccountService(DataGateway* gateway, LedgerContext context = {});

    std::optional<Account> findAccountById(std::int64_t id);
    std::optional<Account> findAccountByCode(std::string_view code);

    // Inserts (no id or id 0) or updates the account and stores the new id in it; then, unless told not
    // to, keeps the partner of a direct child of the customers or vendors parent in step. Requires
    // accounts.edit; refused with "لا تملك صلاحية تعديل دليل الحسابات" (ValidationError).
    std::int64_t saveAccount(Account& account, bool syncPartner = true);
    void syncPartnerOfAccount(const Account& account);

    std::string nextAccountCode(std::optional<std::int64_t> parentId, int suffixWidth = 2);
    // (customers parent code, vendors parent code) from the table settings: "121" and "221" when unset.
    std::pair<std::string, std::string> partnerParentCodes();

    std::optional<Account> defaultCashAccount();
    std::optional<Account> defaultBankAccount();
    std::vector<Account> searchAccounts(std::string_view text, bool leavesOnly = false);
    std::vector<Account> listAccounts();

    // Balances over every posted line whose journal exists.
    std::vector<std::int64_t> accountSubtreeIds(std::int64_t accountId);
    AccountTotals accountBalancesByIds(std::int64_t accountId);
    std::map<std::int64_t, double> accountBalancesRolledUp();
    std::vector<TreeNode> accountTreeNodes(int securityLevel);
    std::vector<TreeNode> accountTree(int securityLevel) { return accountTreeNodes(securityLevel); }
    Rows listBranches();

    // Chart maintenance. tryDeleteAccount gives none when the account was deleted, else the reason.
    std::optional<std::string> tryDeleteAccount(std::int64_t accountId);
    int linkOrphanAccountsByCode();
    void recomputeAccountLevels(const std::vector<std::int64_t>& ids);
    int createPartnersForOrphanAccounts();

    // The id of the account with that code; when there is none, the seed row of that code becomes a new
    // account under the account of its parent code (level = the parent's plus 1). A code without a seed row
    // fails with ValidationError "حساب غير معروف: " and the code. Modules use it for the accounts they need.
    std::int64_t ensureSeededAccount(std::string_view code, const std::vector<SeedAccount>& seeds);

    DataGateway& gateway() { return *gateway_; }
    const LedgerContext& context() const { return context_; }

private:
    friend class PartnerAccounts;
    std::int64_t writeAccount(Account& account, bool syncPartner);
    std::optional<Account> defaultBoxAccount(std::string_view pattern);

    DataGateway* gateway_;
    LedgerContext context_;
};

// A customer or vendor: one partners row. The ledger writes it with its account (PartnerAccounts below);
// the customers module reads and edits it. A new partner is visible to everybody (level 0), active, at price
// level 1, with no account until it is saved.
struct Partner {
    std::optional<std::int64_t> id;
    std::string code;
    std::string name;
    std::string kind = "customer";  // "customer", "vendor" or "both"
    std::optional<std::int64_t> account_id;
    std::optional<std::string> phone, mobile, email, address, city, tax_number, commercial_reg, business_name;
    bool is_taxable = false;  // a tax customer: full tax invoices with the national address
    bool is_retail = false;   // the walk-in customer of the point of sale
    std::optional<std::string> short_address, building_no, street, district, postal_code, extra_no, region;
    std::int64_t price_level = 1;
    double discount_rate = 0;
    double credit_limit = 0;
    std::optional<std::int64_t> payment_term_id;
    std::int64_t security_level = 0;
    bool is_active = true;
    std::optional<std::string> notes;
    bool operator==(const Partner&) const = default;
};

// The loose reading of a row: integers and amounts that do not read give 0 and flags false (so a missing
// price_level reads 0 and a missing is_active inactive); account and payment term stay none when null; the
// optional texts are taken as they are; a missing kind reads "customer".
Partner partnerFromRow(const Row& row);
// Every column but id, flags as 1 or 0, in the table's order.
ValueMap partnerToRow(const Partner& partner);

// The ledger's side of a partner: its save together with its own account under the customers or vendors
// parent account.
class PartnerAccounts {
public:
    PartnerAccounts(DataGateway* gateway, LedgerContext context = {});

    // Saves the partner and, when needed, creates its ledger account, in one transaction. On failure the
    // partner gets back its id and account id and the error goes on.
    std::int64_t savePartner(Partner& partner, bool createAccount = true);
    // (proposed code, parent account) for a kind, or none when the parent code has no account.
    std::optional<std::pair<std::string, Account>> partnerParentAccount(std::string_view kind);
    int createMissingPartnerAccounts();
    AccountService& accounts() { return accounts_; }

private:
    AccountService accounts_;
};

}  // namespace tesvar
