#pragma once
// One ledger account and its row form.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "database/gateway/sql_value.h"
#include "database/schema/statement_builders.h"

namespace tesvar {

struct Account {
    std::optional<std::int64_t> id;
    std::string code;
    std::string name;
    std::optional<std::string> name_lat;
    std::optional<std::int64_t> parent_id;
    std::int64_t level = 1;
    std::string acc_type = "normal";
    std::string nature = "debit";
    std::string category = "asset";
    std::optional<std::int64_t> currency_id;
    std::optional<std::string> party_kind;
    double credit_limit = 0;
    double budget_debit = 0;
    double budget_credit = 0;
    bool cost_center_required = false;
    std::optional<std::int64_t> cost_center_id;
    std::int64_t security_level = 0;
    bool is_active = true;
    std::optional<std::string> notes;
    std::optional<std::int64_t> closing_account_id;
    bool hide_in_search = false;
    std::optional<std::int64_t> budget_currency_id;
    double budget_rate = 1;
    std::optional<std::string> fs_income;
    std::optional<std::string> fs_equity;
    std::optional<std::string> fs_position;
    std::optional<std::string> fs_cashflow;
    std::optional<std::string> last_reconciled;
};

Account accountFromRow(const Row& row);
// Every column but id, in record order.
ValueMap accountToRow(const Account& account);

// A code of at least 4 characters that starts with "131" (cash box) or "132" (bank account).
bool isCashOrBankAccountCode(std::string_view code);

}  // namespace tesvar
