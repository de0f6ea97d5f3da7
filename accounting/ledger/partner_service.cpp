/*
 * Translates partners to and from database rows and ties them to accounts in the chart. The work
 * centres on savePartner, which in one transaction creates the account if needed and writes the
 * partner, so neither is stored without the other. It changes the caller's Partner in place and
 * restores its ids on failure. The repair at the end sends partners without an account through
 * that same path.
 */
#include <algorithm>

#include "accounting/common/amounts.h"
#include "accounting/ledger/account_service.h"
#include "core/text/visible_text.h"
#include "database/gateway/data_gateway.h"
#include "database/gateway/server_refusal.h"

namespace tesvar {

namespace {

// Empty text is refused. Only the ASCII digits pass, one byte each, so for an accepted code the
// size in bytes is also its number of digits.
bool partnerAllDigits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

// Must cover the same columns as partnerToRow: an update writes all of them back, so a column left
// out here would be overwritten with the field's default.
Partner partnerFromRow(const Row& row) {
    Partner p;
    p.id = toOptionalId(row["id"]);
    p.code = row.text("code");
    p.name = row.text("name");
    // A null kind is read as a customer, in line with the rest of the code, which treats every
    // kind but "vendor" that way.
    p.kind = row["kind"].isNull() ? "customer" : row.text("kind");
    p.account_id = toOptionalId(row["account_id"]);
    p.phone = row.optionalText("phone");
    p.mobile = row.optionalText("mobile");
    p.email = row.optionalText("email");
    p.address = row.optionalText("address");
    p.city = row.optionalText("city");
    p.tax_number = row.optionalText("tax_number");
    p.commercial_reg = row.optionalText("commercial_reg");
    p.business_name = row.optionalText("business_name");
    p.is_taxable = toBoolOrFalse(row["is_taxable"]);
    p.is_retail = toBoolOrFalse(row["is_retail"]);
    p.short_address = row.optionalText("short_address");
    p.building_no = row.optionalText("building_no");
    p.street = row.optionalText("street");
    p.district = row.optionalText("district");
    p.postal_code = row.optionalText("postal_code");
    p.extra_no = row.optionalText("extra_no");
    p.region = row.optionalText("region");
    p.price_level = row.integer("price_level");
    p.discount_rate = row.number("discount_rate");
    p.credit_limit = row.number("credit_limit");
    p.payment_term_id = toOptionalId(row["payment_term_id"]);
    p.security_level = row.integer("security_level");
    p.is_active = toBoolOrFalse(row["is_active"]);
    p.notes = row.optionalText("notes");
    return p;
}

// The id is left out on purpose: an update names it in its condition, and an insert gets it from
// the database.
ValueMap partnerToRow(const Partner& p) {
    return {{"code", p.code},
            {"name", p.name},
            {"kind", p.kind},
            {"account_id", p.account_id},
            {"phone", p.phone},
            {"mobile", p.mobile},
            {"email", p.email},
            {"address", p.address},
            {"city", p.city},
            {"tax_number", p.tax_number},
            {"commercial_reg", p.commercial_reg},
            {"business_name", p.business_name},
            {"is_taxable", p.is_taxable ? 1 : 0},
            {"is_retail", p.is_retail ? 1 : 0},
            {"short_address", p.short_address},
            {"building_no", p.building_no},
            {"street", p.street},
            {"district", p.district},
            {"postal_code", p.postal_code},
            {"extra_no", p.extra_no},
            {"region", p.region},
            {"price_level", p.price_level},
            {"discount_rate", p.discount_rate},
            {"credit_limit", p.credit_limit},
            {"payment_term_id", p.payment_term_id},
            {"security_level", p.security_level},
            {"is_active", p.is_active ? 1 : 0},
            {"notes", p.notes}};
}

// The context moves into accounts_, so gateway and context are reached through it from here on.
PartnerAccounts::PartnerAccounts(DataGateway* gateway, LedgerContext context) : accounts_(gateway, std::move(context)) {}

// Gives the proposed code together with the parent, or nothing when the chart has no account with
// the parent's code. The code is only a proposal and nothing reserves it, which is why savePartner
// asks for it inside its transaction.
std::optional<std::pair<std::string, Account>> PartnerAccounts::partnerParentAccount(std::string_view kind) {
    auto [customers, vendors] = accounts_.partnerParentCodes();
    auto parent = accounts_.findAccountByCode(kind == "vendor" ? vendors : customers);
    if (!parent) return std::nullopt;
    return std::make_pair(accounts_.nextAccountCode(parent->id, 3), *parent);
}

std::int64_t PartnerAccounts::savePartner(Partner& partner, bool createAccount) {
    makeCodeAndNameVisible(partner.code, partner.name, "الاسم مطلوب");
    // Kept for the catch below, so that a failed save does not leave the caller holding the id of
    // an account that was rolled back.
    auto keptId = partner.id;
    auto keptAccount = partner.account_id;
    DataGateway& g = accounts_.gateway();
    try {
        // An id of 0 counts as new, like a missing one. Decided before the save, because
        // partner.id is filled by the time the audit needs the answer.
        bool isNew = !partner.id || *partner.id == 0;
        const auto save = [&] {
            // On the data server a save whose condition changed runs once more: it makes its account again
            // rather than point at the one of the run that was not applied.
            partner.account_id = keptAccount;
            if (createAccount && !partner.account_id) {
                // With no parent account in the chart the partner is still saved, only without an
                // account.
                if (auto parent = partnerParentAccount(partner.kind)) {
                    auto& [proposed, parentAccount] = *parent;
                    // The partner's own code becomes the account code if it is all digits, starts
                    // with the parent's code, is as long as the proposal and is still free. With
                    // parent 1103 and proposal 1103007, a free 1103042 is used, while 1104042
                    // (other parent) and 110342 (too short) give way to 1103007.
                    std::string own = trimmed(partner.code);
                    std::string code = proposed;
                    if (partnerAllDigits(own) && own.rfind(parentAccount.code, 0) == 0 && own.size() == proposed.size() &&
                        queryInt(g, "SELECT COUNT(*) FROM accounts WHERE code = ?", {own}) == 0)
                        code = own;
                    Account a;
                    a.code = code;
                    a.name = partner.name;
                    a.parent_id = parentAccount.id;
                    // Counts bytes, which for a code of digits equals its length: 1103007 is level
                    // 7.
                    a.level = static_cast<std::int64_t>(code.size());
                    a.nature = parentAccount.nature;
                    a.category = parentAccount.category;
                    a.party_kind = partner.kind == "vendor" ? "vendor" : "customer";
                    a.credit_limit = partner.credit_limit;
                    a.security_level = partner.security_level;
                    partner.account_id = accounts_.writeAccount(a, false);
                }
            }
            // Built after the account step, so the row already carries the id of an account made
            // above.
            auto row = partnerToRow(partner);
            if (partner.id && *partner.id != 0) {
                auto st = buildUpdateStatement("partners", row, "id = ?", {*partner.id});
                g.execute(st.sql, st.args);
                // The account repeats the partner's name and credit limit, so both are copied on
                // every update. Its code and security level are left as they are.
                if (partner.account_id)
                    g.execute("UPDATE accounts SET name = ?, credit_limit = ? WHERE id = ?",
                              {partner.name, partner.credit_limit, *partner.account_id});
                return *partner.id;
            }
            auto st = buildInsertStatement("partners", row);
            // For an insert the result of execute serves as the new partner's id.
            return g.execute(st.sql, st.args);
        };
        // The account code is drawn from its siblings: drawn afresh while another device takes it first.
        auto id = drawingAfreshWhileTaken([&] { return g.transaction(save); });
        // Set only after the transaction has gone through, and the audit entry follows it, so a
        // save that was rolled back is not logged.
        partner.id = id;
        accounts_.context().writeAudit(isNew ? "create" : "update", "partners", id, partner.name);
        return id;
    } catch (...) {
        partner.id = keptId;
        partner.account_id = keptAccount;
        throw;
    }
}

// Returns how many partners gained an account. Each one is saved in a transaction of its own, so
// an exception ends the loop but keeps those already done.
int PartnerAccounts::createMissingPartnerAccounts() {
    int count = 0;
    // A null is_retail counts as not retail. All columns are selected because the save writes the
    // whole row back.
    for (const auto& r : accounts_.gateway().query("SELECT * FROM partners WHERE account_id IS NULL AND COALESCE(is_retail, 0) = 0")) {
        Partner p = partnerFromRow(r);
        savePartner(p);
        // A partner whose parent account is missing comes back without an account and is not
        // counted.
        if (p.account_id) ++count;
    }
    return count;
}

}  // namespace tesvar
