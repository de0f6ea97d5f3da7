/*
 * Converts an account between its database row and the Account struct. Reading goes through a
 * per-thread map from field number to column position, rebuilt when the result's columns change;
 * writing lists the columns by name. A new column has to be added to both directions and to the
 * struct.
 */
#include "accounting/ledger/account.h"

#include <array>

#include "accounting/common/amounts.h"

namespace tesvar {

namespace {
// Keeps NULL apart from empty text: NULL becomes no value, while an empty string stays a value.
std::optional<std::string> optionalText(const Value& v) {
    if (v.isNull()) return std::nullopt;
    return v.toText();
}
// The fallback replaces NULL only; stored empty text is returned as it is.
std::string textOr(const Value& v, const char* fallback) { return v.isNull() ? std::string(fallback) : v.toText(); }
}  // namespace

Account accountFromRow(const Row& row) {
    // A chart of tens of thousands of accounts is read row by row: the columns are found once per result
    // shape instead of by name for every field of every row. The cached places are checked against the
    // row's own column names, so a result of another shape is looked up afresh.
    static constexpr std::array<std::string_view, 28> kColumns{"id", "code", "name", "name_lat", "parent_id", "level", "acc_type", "nature", "category", "currency_id", "party_kind", "credit_limit", "budget_debit", "budget_credit", "cost_center_required", "cost_center_id", "security_level", "is_active", "notes", "closing_account_id", "hide_in_search", "budget_currency_id", "budget_rate", "fs_income", "fs_equity", "fs_position", "fs_cashflow", "last_reconciled"};
    // Each thread has its own map, so concurrent reads need no lock and cannot disturb each
    // other's positions.
    thread_local std::array<int, kColumns.size()> place{};
    thread_local Row::Columns shape;
    thread_local bool known = false;
    const auto& columns = row.columns();
    if (!known || columns != shape) {
        for (std::size_t k = 0; k < kColumns.size(); ++k) {
            // Clears the position left by the previous shape; a column absent from this result
            // stays at -1 and reads as NULL.
            place[k] = -1;
            for (std::size_t i = 0; i < columns.size(); ++i)
                if (columns[i] == kColumns[k]) {
                    place[k] = static_cast<int>(i);
                    break;
                }
        }
        // Recorded only after the whole map is filled, so the next row with the same columns can
        // skip the search.
        shape = columns;
        known = true;
    }
    // Static because cell returns a reference, which has to stay valid after the lambda returns.
    static const Value kNull;
    auto cell = [&](std::size_t k) -> const Value& {
        return place[k] >= 0 && static_cast<std::size_t>(place[k]) < row.size() ? row[static_cast<std::size_t>(place[k])] : kNull;
    };
    // The numbers passed to cell are positions in kColumns, so inserting or moving a name there
    // shifts every field after it.
    Account a;
    // The id is always set here, unlike in a fresh Account. AccountService::writeAccount inserts
    // when it is 0 and updates otherwise.
    a.id = toIntOrZero(cell(0));
    a.code = cell(1).toText();
    a.name = cell(2).toText();
    a.name_lat = optionalText(cell(3));
    a.parent_id = toOptionalId(cell(4));
    a.level = toIntOrZero(cell(5));
    a.acc_type = textOr(cell(6), "normal");
    a.nature = textOr(cell(7), "debit");
    a.category = textOr(cell(8), "asset");
    a.currency_id = toOptionalId(cell(9));
    a.party_kind = optionalText(cell(10));
    a.credit_limit = toDoubleOrZero(cell(11));
    a.budget_debit = toDoubleOrZero(cell(12));
    a.budget_credit = toDoubleOrZero(cell(13));
    a.cost_center_required = toBoolOrFalse(cell(14));
    a.cost_center_id = toOptionalId(cell(15));
    a.security_level = toIntOrZero(cell(16));
    a.is_active = toBoolOrFalse(cell(17));
    a.notes = optionalText(cell(18));
    a.closing_account_id = toOptionalId(cell(19));
    a.hide_in_search = toBoolOrFalse(cell(20));
    a.budget_currency_id = toOptionalId(cell(21));
    // NULL means a rate of 1, but a stored 0 is kept as 0.
    a.budget_rate = cell(22).isNull() ? 1.0 : toDoubleOrZero(cell(22));
    a.fs_income = optionalText(cell(23));
    a.fs_equity = optionalText(cell(24));
    a.fs_position = optionalText(cell(25));
    a.fs_cashflow = optionalText(cell(26));
    a.last_reconciled = optionalText(cell(27));
    return a;
}

// The id is left out because writeAccount puts it in the WHERE clause of an update and takes it
// from the result of an insert. All other columns are written, so saving a partly filled Account,
// such as one from accountTreeNodes, would overwrite the rest with defaults.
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

// The length test keeps out the parent codes themselves: "131" is refused, "1311" passes.
// AccountService::accountTreeNodes uses this to decide which accounts the user's allowed cash
// boxes restrict.
bool isCashOrBankAccountCode(std::string_view code) {
    return code.size() >= 4 && (code.substr(0, 3) == "131" || code.substr(0, 3) == "132");
}

}  // namespace tesvar
