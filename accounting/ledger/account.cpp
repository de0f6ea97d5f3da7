#include "accounting/ledger/account.h"

#include "accounting/common/amounts.h"

namespace tesvar {

namespace {
std::optional<std::string> optionalText(const Value& v) {
    if (v.isNull()) return std::nullopt;
    return v.toText();
}
std::string textOr(const Value& v, const char* fallback) { return v.isNull() ? std::string(fallback) : v.toText(); }
}  // namespace

Account accountFromRow(const Row& row) {
    Account a;
    a.id = toIntOrZero(row["id"]);
    a.code = row["code"].toText();
    a.name = row["name"].toText();
    a.name_lat = optionalText(row["name_lat"]);
    a.parent_id = toOptionalId(row["parent_id"]);
    a.level = toIntOrZero(row["level"]);
    a.acc_type = textOr(row["acc_type"], "normal");
    a.nature = textOr(row["nature"], "debit");
    a.category = textOr(row["category"], "asset");
    a.currency_id = toOptionalId(row["currency_id"]);
    a.party_kind = optionalText(row["party_kind"]);
    a.credit_limit = toDoubleOrZero(row["credit_limit"]);
    a.budget_debit = toDoubleOrZero(row["budget_debit"]);
    a.budget_credit = toDoubleOrZero(row["budget_credit"]);
    a.cost_center_required = toBoolOrFalse(row["cost_center_required"]);
    a.cost_center_id = toOptionalId(row["cost_center_id"]);
    a.security_level = toIntOrZero(row["security_level"]);
    a.is_active = toBoolOrFalse(row["is_active"]);
    a.notes = optionalText(row["notes"]);
    a.closing_account_id = toOptionalId(row["closing_account_id"]);
    a.hide_in_search = toBoolOrFalse(row["hide_in_search"]);
    a.budget_currency_id = toOptionalId(row["budget_currency_id"]);
    a.budget_rate = row["budget_rate"].isNull() ? 1.0 : toDoubleOrZero(row["budget_rate"]);
    a.fs_income = optionalText(row["fs_income"]);
    a.fs_equity = optionalText(row["fs_equity"]);
    a.fs_position = optionalText(row["fs_position"]);
    a.fs_cashflow = optionalText(row["fs_cashflow"]);
    a.last_reconciled = optionalText(row["last_reconciled"]);
    return a;
}

ValueMap accountToRow(const Account& a) {
    return {
        {"code", a.code},
        {"name", a.name},
        {"name_lat", a.name_lat},
        {"parent_id", a.parent_id},
        {"level", a.level},
        {"acc_type", a.acc_type},
        {"nature", a.nature},
        {"category", a.category},
        {"currency_id", a.currency_id},
        {"party_kind", a.party_kind},
        {"credit_limit", a.credit_limit},
        {"budget_debit", a.budget_debit},
        {"budget_credit", a.budget_credit},
        {"cost_center_required", a.cost_center_required},
        {"cost_center_id", a.cost_center_id},
        {"security_level", a.security_level},
        {"is_active", a.is_active},
        {"notes", a.notes},
        {"closing_account_id", a.closing_account_id},
        {"hide_in_search", a.hide_in_search},
        {"budget_currency_id", a.budget_currency_id},
        {"budget_rate", a.budget_rate},
        {"fs_income", a.fs_income},
        {"fs_equity", a.fs_equity},
        {"fs_position", a.fs_position},
        {"fs_cashflow", a.fs_cashflow},
        {"last_reconciled", a.last_reconciled},
    };
}

bool isCashOrBankAccountCode(std::string_view code) {
    return code.size() >= 4 && (code.substr(0, 3) == "131" || code.substr(0, 3) == "132");
}

}  // namespace tesvar
