#include <algorithm>

#include "accounting/common/amounts.h"
#include "accounting/ledger/account_service.h"
#include "database/gateway/data_gateway.h"

namespace tesvar {

namespace {

// The partners columns besides the ones the ledger decides, in the order the row is written.
const char* const kOtherPartnerColumns[] = {"phone",        "mobile",     "email",     "address",     "city",
                                            "tax_number",   "commercial_reg", "business_name", "is_taxable",
                                            "short_address", "building_no", "street",  "district",    "postal_code",
                                            "extra_no",     "region",     "price_level", "discount_rate",
                                            "payment_term_id", "notes"};

bool allDigits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

ValueMap partnerToRow(const Partner& p) {
    auto other = [&](std::string_view column) -> Value {
        for (const auto& [k, v] : p.otherColumns)
            if (k == column) return v;
        return {};
    };
    ValueMap row{{"code", p.code}, {"name", p.name}, {"kind", p.kind}, {"account_id", p.account_id}};
    for (int i = 0; i < 9; ++i) row.emplace_back(kOtherPartnerColumns[i], other(kOtherPartnerColumns[i]));
    row.emplace_back("is_retail", p.is_retail);
    for (int i = 9; i < 18; ++i) row.emplace_back(kOtherPartnerColumns[i], other(kOtherPartnerColumns[i]));
    row.emplace_back("credit_limit", p.credit_limit);
    row.emplace_back("payment_term_id", other("payment_term_id"));
    row.emplace_back("security_level", p.security_level);
    row.emplace_back("is_active", p.is_active);
    row.emplace_back("notes", other("notes"));
    // Columns with a NOT NULL default are left to their default rather than written as NULL.
    ValueMap kept;
    for (auto& [k, v] : row) {
        if (v.isNull() && (k == "is_taxable" || k == "price_level" || k == "discount_rate")) continue;
        kept.emplace_back(k, v);
    }
    return kept;
}

}  // namespace

Partner partnerFromRow(const Row& row) {
    Partner p;
    p.id = toIntOrZero(row["id"]);
    p.code = row.text("code");
    p.name = row.text("name");
    p.kind = row.text("kind") == "vendor" ? "vendor" : "customer";
    p.account_id = toOptionalId(row["account_id"]);
    p.credit_limit = toDoubleOrZero(row["credit_limit"]);
    p.security_level = toIntOrZero(row["security_level"]);
    p.is_retail = toBoolOrFalse(row["is_retail"]);
    p.is_active = row["is_active"].isNull() || toBoolOrFalse(row["is_active"]);
    for (const char* column : kOtherPartnerColumns)
        if (row.contains(column)) p.otherColumns.emplace_back(column, row[column]);
    return p;
}

PartnerService::PartnerService(DataGateway* gateway, LedgerContext context) : accounts_(gateway, std::move(context)) {}

std::optional<std::pair<std::string, Account>> PartnerService::partnerParentAccount(std::string_view kind) {
    auto [customers, vendors] = accounts_.partnerParentCodes();
    auto parent = accounts_.findAccountByCode(kind == "vendor" ? vendors : customers);
    if (!parent) return std::nullopt;
    return std::make_pair(accounts_.nextAccountCode(parent->id, 3), *parent);
}

std::int64_t PartnerService::savePartner(Partner& partner, bool createAccount) {
    auto keptId = partner.id;
    auto keptAccount = partner.account_id;
    DataGateway& g = accounts_.gateway();
    try {
        bool isNew = !partner.id || *partner.id == 0;
        auto id = g.transaction([&] {
            if (createAccount && !partner.account_id) {
                if (auto parent = partnerParentAccount(partner.kind)) {
                    auto& [proposed, parentAccount] = *parent;
                    std::string own = trimmed(partner.code);
                    std::string code = proposed;
                    if (allDigits(own) && own.rfind(parentAccount.code, 0) == 0 && own.size() == proposed.size() &&
                        queryInt(g, "SELECT COUNT(*) FROM accounts WHERE code = ?", {own}) == 0)
                        code = own;
                    Account a;
                    a.code = code;
                    a.name = partner.name;
                    a.parent_id = parentAccount.id;
                    a.level = static_cast<std::int64_t>(code.size());
                    a.nature = parentAccount.nature;
                    a.category = parentAccount.category;
                    a.party_kind = partner.kind == "vendor" ? "vendor" : "customer";
                    a.credit_limit = partner.credit_limit;
                    a.security_level = partner.security_level;
                    partner.account_id = accounts_.writeAccount(a, false);
                }
            }
            auto row = partnerToRow(partner);
            if (partner.id && *partner.id != 0) {
                auto st = buildUpdateStatement("partners", row, "id = ?", {*partner.id});
                g.execute(st.sql, st.args);
                if (partner.account_id)
                    g.execute("UPDATE accounts SET name = ?, credit_limit = ? WHERE id = ?",
                              {partner.name, partner.credit_limit, *partner.account_id});
                return *partner.id;
            }
            auto st = buildInsertStatement("partners", row);
            return g.execute(st.sql, st.args);
        });
        partner.id = id;
        accounts_.context().writeAudit(isNew ? "create" : "update", "partners", id, partner.name);
        return id;
    } catch (...) {
        partner.id = keptId;
        partner.account_id = keptAccount;
        throw;
    }
}

int PartnerService::createMissingPartnerAccounts() {
    int count = 0;
    for (const auto& r : accounts_.gateway().query("SELECT * FROM partners WHERE account_id IS NULL AND COALESCE(is_retail, 0) = 0")) {
        Partner p = partnerFromRow(r);
        savePartner(p);
        if (p.account_id) ++count;
    }
    return count;
}

}  // namespace tesvar
