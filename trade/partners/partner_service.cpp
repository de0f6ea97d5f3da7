/*
 * Searches partners, gives them codes, posts their opening balances, links leads to them, and
 * deletes or corrects their records. The methods that change partner data test the "partners.edit"
 * right before anything else. Counting and searching build their condition with the same filter,
 * so a total and its pages agree, and both bring the text index up to date first when there is
 * text to look for. Saving a partner is handed to accounts_, while openings, lead links and
 * deletions run here, each in a transaction. Audit entries are written after the change has gone
 * through.
 */
#include "trade/partners/partner_service.h"

#include "core/text/visible_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "accounting/common/amounts.h"
#include "core/dates/dates.h"
#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "core/format/utf8.h"
#include "core/format/vat_number.h"
#include "database/gateway/condition_reads.h"
#include "database/gateway/data_gateway.h"
#include "database/gateway/server_refusal.h"
#include "database/schema/document_numbering.h"
#include "database/schema/text_indexes.h"
#include "inventory/catalogue/item_search.h"

namespace tesvar {

namespace {

// The most ids bound to one balance query, since SQLite limits the parameters of a statement: 900
// ids go as 400, 400 and 100.
constexpr std::size_t kBalanceChunk = 400;

// Placeholders for an IN list: 3 gives "?,?,?" and 0 gives an empty text.
std::string marks(std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += i ? ",?" : "?";
    return out;
}

// Accepts plain digits only: "007" reads as 7, while "A12", "-5", an empty text and a number too
// large for 64 bits read as none. Codes with letters are thereby passed over when the largest code
// is sought.
std::optional<std::int64_t> wholeNumber(std::string_view text) {
    if (text.empty()) return std::nullopt;
    for (char c : text)
        if (c < '0' || c > '9') return std::nullopt;
    std::int64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

bool blank(const Value& v) { return trimmed(v.toText()).empty(); }

}  // namespace

// Wraps the word as one quoted phrase and doubles the quotes inside it, so a typed quote cannot
// end the phrase early.
std::string partnerTextIndexQuery(std::string_view word) {
    std::string phrase = "\"";
    for (char c : word) {
        if (c == '"') phrase += '"';
        phrase += c;
    }
    return phrase + "\"";
}

// Without conditions this is empty, which would leave a bare WHERE in the callers' SQL;
// partnerSearchFilter avoids that by adding the security condition unconditionally.
std::string PartnerSearchFilter::where() const {
    std::string out;
    for (std::size_t i = 0; i < conditions.size(); ++i) {
        if (i) out += " AND ";
        out += conditions[i];
    }
    return out;
}

PartnerSearchFilter partnerSearchFilter(std::string_view kind, int securityLevel, std::string_view text,
                                        bool useTextIndex) {
    // Arguments bind by position, so each condition must push its values in the order in which its
    // question marks appear in where().
    PartnerSearchFilter f;
    f.conditions.emplace_back("security_level <= ?");
    f.args.emplace_back(securityLevel);
    if (!kind.empty()) {
        // A partner of kind "both" appears in the customer list and in the vendor list.
        f.conditions.emplace_back("(kind = ? OR kind = 'both')");
        f.args.emplace_back(kind);
    }
    if (!trimmed(text).empty()) {
        // Each word must be found, but any of the six columns may hold it: "ali 055" finds a
        // partner with "ali" in the name and "055" in the mobile.
        for (const std::string& word : splitSearchWords(text)) {
            std::string part = "(";
            const char* const columns[] = {"name", "business_name", "code", "mobile", "phone", "tax_number"};
            for (std::size_t i = 0; i < 6; ++i) {
                if (i) part += " OR ";
                part += columns[i];
                part += kEscapedLike;
            }
            part += ")";
            const Value pattern = "%" + escapeLikeText(word) + "%";
            // The index only narrows the rows; the plain comparison is still added below and
            // decides. An indexed word therefore binds 13 values: the phrase, six patterns for the
            // candidates and six for the comparison. A shorter word binds six.
            if (useTextIndex && utf8::length(word) >= 3) {
                // The word's own comparisons pick, in one pass, the partners still listed for the index.
                f.conditions.emplace_back("id IN (" + textIndexCandidates(TextIndex::partners, part) + ")");
                f.args.emplace_back(partnerTextIndexQuery(word));
                for (int i = 0; i < 6; ++i) f.args.push_back(pattern);
            }
            f.conditions.push_back(part);
            for (int i = 0; i < 6; ++i) f.args.push_back(pattern);
        }
    }
    return f;
}

std::string partnerOpeningDocNo(std::int64_t partnerId) { return "partner-opening-" + std::to_string(partnerId); }

// The first of January of the current year: on 2025-07-14 this is "2025-01-01".
std::string openingBalanceDate() { return todayIsoDate().substr(0, 4) + "-01-01"; }

// Eight names at most are spelled out; of 11 names, eight are listed and the ending counts 3
// others.
std::string shortNameList(const std::vector<std::string>& names) {
    std::string out;
    const std::size_t shown = std::min<std::size_t>(names.size(), 8);
    for (std::size_t i = 0; i < shown; ++i) {
        if (i) out += "، ";
        out += names[i];
    }
    if (names.size() > 8) out += " … و" + std::to_string(names.size() - 8) + " غيرهم";
    return out;
}

// The callers below pass the result on as useTextIndex, so on false the search runs on the plain
// comparisons alone.
bool preparePartnerTextIndex(DataGateway& gateway) { return catchUpTextIndex(gateway, TextIndex::partners); }

// accounts_ receives a copy of the context before context_ takes it by move. Members are
// initialised in declaration order, so accounts_ has to be declared first or it would copy a
// moved-from context.
PartnerService::PartnerService(DataGateway* gateway, LedgerContext context)
    : accounts_(&requireGateway(gateway), context), context_(std::move(context)) {}

void PartnerService::requireEditRight() const {
    if (!context_.allowed("partners.edit")) throw ValidationError(std::string(kNoPartnersEditRight));
}

// Catching up the index is skipped for a blank text, because the filter then has no word condition
// that could use it.
std::int64_t PartnerService::countPartners(std::string_view kind, int securityLevel, std::string_view text) {
    const bool indexed = !trimmed(text).empty() && preparePartnerTextIndex(gateway());
    const auto f = partnerSearchFilter(kind, securityLevel, text, indexed);
    return queryInt(gateway(), "SELECT COUNT(*) FROM partners WHERE " + f.where(), f.args);
}

std::vector<Partner> PartnerService::searchPartners(std::string_view kind, std::string_view text, int securityLevel,
                                                    std::optional<std::int64_t> limit, std::int64_t offset) {
    const bool indexed = !trimmed(text).empty() && preparePartnerTextIndex(gateway());
    const auto f = partnerSearchFilter(kind, securityLevel, text, indexed);
    std::string sql = "SELECT * FROM partners WHERE " + f.where() + " ORDER BY code";
    // Integers only ever reach the SQL text here.
    if (limit && *limit >= 1) {
        // OFFSET is added only together with LIMIT, as SQLite's grammar requires. Without a limit
        // of at least 1 all matches are returned and the offset is ignored.
        sql += " LIMIT " + std::to_string(*limit);
        if (offset >= 1) sql += " OFFSET " + std::to_string(offset);
    }
    std::vector<Partner> out;
    for (const Row& r : gateway().query(sql, f.args)) out.push_back(partnerFromRow(r));
    return out;
}

std::optional<Partner> PartnerService::getPartnerById(std::int64_t id) {
    const Rows rows = gateway().query("SELECT * FROM partners WHERE id = ?", {id});
    if (rows.empty()) return std::nullopt;
    return partnerFromRow(rows.front());
}

std::string PartnerService::nextPartnerCode(std::string_view kind) {
    if (auto proposal = accounts_.partnerParentAccount(kind)) {
        // The code proposed from the parent account is taken only while no partner has it;
        // otherwise the numbering below decides.
        if (queryInt(gateway(), "SELECT COUNT(*) FROM partners WHERE code = ?", {proposal->first}) == 0)
            return proposal->first;
    }
    // A device working apart from the others cannot see the codes they give meanwhile: its codes carry its
    // own part ("0002-1") and count among its own, which are all on its copy, so two devices never give one
    // code twice. Online, inside a save, the codes read are the save's condition: a device that gave the same
    // code meanwhile makes the save read them afresh.
    const std::string apartPart = apartNumberPart(gateway());
    // SQL's substr counts from 1, so for the part "0002-" of five characters the number starts at
    // position 6. A largest code of "0002-14" leads to "0002-15", and with no such code yet the
    // first is "0002-1".
    std::int64_t largest = 0;
    if (!apartPart.empty()) {
        for (const Row& r : gateway().query("SELECT substr(code, ?) AS n FROM partners WHERE substr(code, 1, ?) = ?",
                                            {static_cast<std::int64_t>(apartPart.size() + 1),
                                             static_cast<std::int64_t>(apartPart.size()), apartPart}))
            if (auto n = wholeNumber(r.text("n"))) largest = std::max(largest, *n);
        return apartPart + std::to_string(largest + 1);
    }
    // Codes that are not plain numbers are ignored: "7", "12" and "A3" lead to "13". Leading zeros
    // are not carried over, so "0009" is followed by "10".
    for (const Row& r : queryCondition(gateway(), "SELECT code FROM partners", {}, OnceOnlyAct{"partners", Value(), "رمز جهة أُعطي مرتين"}))
        if (auto n = wholeNumber(r.text("code"))) largest = std::max(largest, *n);
    return std::to_string(largest + 1);
}

// The balance is that of the partner's account, debit minus credit, whichever partner its lines
// name; partners sharing an account each show the whole of it. The LEFT JOIN keeps a partner
// without lines at 0, while an id with no partner row is missing from the map.
std::map<std::int64_t, double> PartnerService::loadPartnerBalances(const std::vector<std::int64_t>& ids) {
    std::map<std::int64_t, double> out;
    for (std::size_t start = 0; start < ids.size(); start += kBalanceChunk) {
        const std::size_t n = std::min(kBalanceChunk, ids.size() - start);
        const Args args(ids.begin() + static_cast<std::ptrdiff_t>(start),
                        ids.begin() + static_cast<std::ptrdiff_t>(start + n));
        const Rows rows = gateway().query(
            "SELECT p.id, COALESCE(SUM(jl.debit - jl.credit), 0) AS bal FROM partners p LEFT JOIN journal_lines jl "
            "ON jl.account_id = p.account_id WHERE p.id IN (" + marks(n) + ") GROUP BY p.id",
            args);
        for (const Row& r : rows) out[r.integer("id")] = r.number("bal");
    }
    return out;
}

// The condition on the line's partner is essential: replacePartnerOpening puts the partner on the
// first line only, and summing both lines of the balanced journal would give 0.
double PartnerService::partnerOpeningBalance(std::int64_t id) {
    const Rows rows = gateway().query(
        "SELECT COALESCE(SUM(jl.debit - jl.credit), 0) AS bal FROM journal_lines jl JOIN journals j ON j.id = "
        "jl.journal_id WHERE j.source_type = 'partner_opening' AND j.source_id = ? AND jl.partner_id = ?",
        {id, id});
    return rows.empty() ? 0.0 : rows.front().number("bal");
}

Rows PartnerService::listPaymentTerms() { return gateway().query("SELECT * FROM payment_terms ORDER BY days"); }

std::int64_t PartnerService::savePartner(Partner& partner, bool createAccount) {
    requireEditRight();
    return accounts_.savePartner(partner, createAccount);
}

std::int64_t PartnerService::savePartnerWithNextCode(Partner& partner, bool createAccount) {
    requireEditRight();
    // Runs before the test for a blank code, so that test sees the code as this call leaves it.
    makeCodeAndNameVisible(partner.code, partner.name, "الاسم مطلوب");
    // A missing id and an id of 0 both mean a new partner. An existing partner, or a code typed by
    // the user, is saved without drawing one.
    const bool drawCode = (!partner.id || *partner.id == 0) && partner.code.empty();
    if (!drawCode) return accounts_.savePartner(partner, createAccount);
    // A blank code is drawn inside the save, where on the data server the codes read are its condition. A
    // save whose condition changed runs once more as new: the run before it was not applied.
    const std::optional<std::int64_t> keptId = partner.id;
    const std::optional<std::int64_t> keptAccount = partner.account_id;
    // The gateway runs a save whose condition changed once more; two devices drawing codes at the same time
    // can meet again on that run, so the code is drawn afresh for as long as the other device keeps winning.
    try {
        return drawingAfreshWhileTaken([&] {
            return gateway().transaction([&] {
                // This body can run several times. Id and account go back to their first values on
                // each run, so that nothing set during a run that was not applied is taken for a
                // stored record.
                partner.id = keptId;
                partner.account_id = keptAccount;
                partner.code = nextPartnerCode(partner.kind);
                return accounts_.savePartner(partner, createAccount);
            });
        });
    } catch (...) {
        // After a failure the caller gets the partner back with its former id and account and a
        // blank code, so the next attempt draws a code again.
        partner.id = keptId;
        partner.account_id = keptAccount;
        partner.code.clear();
        throw;
    }
}

void PartnerService::replacePartnerOpening(std::int64_t partnerId, double amount) {
    requireEditRight();
    DataGateway& g = gateway();
    g.transaction([&] {
        const auto partner = getPartnerById(partnerId);
        if (!partner || !partner->account_id) throw DbException(std::string(kNoOpeningAccount));
        // An amount below one halala, such as 0.001, counts as no opening: the old journals are
        // removed and nothing is posted.
        const bool posts = amount != 0 && toHalalas(amount) != 0;
        std::optional<Account> openings;
        if (posts) {
            // Looked up only when something will be posted, so an opening can be cleared even
            // where the openings account does not exist.
            openings = accounts_.accounts().findAccountByCode(kOpeningBalancesAccountCode);
            if (!openings) throw DbException(std::string(kNoOpeningBalancesAccount));
        }
        // An opening that is replaced keeps its date: editing last year's opening must not move it.
        std::string date = openingBalanceDate();
        const Rows old = g.query(
            "SELECT id, doc_date FROM journals WHERE source_type = 'partner_opening' AND source_id = ? ORDER BY id",
            {partnerId});
        // With several old journals the one with the lowest id gives the date.
        if (!old.empty() && !old.front().text("doc_date").empty()) date = old.front().text("doc_date");
        // Every opening journal of the partner is removed, its lines first, so the new one does
        // not add to an old one.
        for (const Row& r : old) {
            g.execute("DELETE FROM journal_lines WHERE journal_id = ?", {r["id"]});
            g.execute("DELETE FROM journals WHERE id = ?", {r["id"]});
        }
        if (!posts) return;
        // The sign is taken off here and only chooses the side below: -250.5 becomes 25050 halalas
        // and a magnitude of 250.5.
        const Halalas cents = toHalalas(std::abs(amount));
        const double magnitude = static_cast<double>(cents) / 100.0;
        const std::int64_t journalId = g.execute(
            "INSERT INTO journals (doc_no, doc_date, description, source_type, source_id, is_auto, total_debit, "
            "total_credit, created_at) VALUES (?, ?, ?, 'partner_opening', ?, 1, ?, ?, ?)",
            {partnerOpeningDocNo(partnerId), date, "رصيد افتتاحي — " + partner->name, partnerId, magnitude, magnitude,
             nowIsoText()});
        // A positive amount debits the partner's account: 250.5 gives debit 250.5 and credit 0 on
        // the first line, -250.5 the reverse.
        const double debit = amount > 0 ? magnitude : 0.0;
        const double credit = amount < 0 ? magnitude : 0.0;
        g.execute("INSERT INTO journal_lines (journal_id, line_no, account_id, description, debit, credit, partner_id, "
                  "doc_date) VALUES (?, 1, ?, ?, ?, ?, ?, ?)",
                  {journalId, *partner->account_id, "رصيد افتتاحي", debit, credit, partnerId, date});
        // Debit and credit change places against the first line, so the journal balances. The line
        // carries no partner, which partnerOpeningBalance relies on.
        g.execute("INSERT INTO journal_lines (journal_id, line_no, account_id, description, debit, credit, doc_date) "
                  "VALUES (?, 2, ?, ?, ?, ?, ?)",
                  {journalId, *openings->id, "رصيد افتتاحي", credit, debit, date});
    });
}

namespace {

// The last nine digits of a mobile as typed or stored ("0551234567", "+966 55 123 4567" alike); empty when it
// has fewer.
std::string mobileTail(std::string_view mobile) {
    // Only the digits 0 to 9 are kept: "+966 55 123 4567" becomes "966551234567" and then
    // "551234567". The country code and the leading zero fall away, so both spellings compare
    // equal.
    std::string digits;
    for (char c : mobile)
        if (c >= '0' && c <= '9') digits += c;
    return digits.size() < 9 ? std::string() : digits.substr(digits.size() - 9);
}

}  // namespace

std::vector<std::pair<std::int64_t, std::string>> PartnerService::unlinkedLeadsOfMobile(std::int64_t partnerId) {
    std::vector<std::pair<std::int64_t, std::string>> out;
    DataGateway& db = gateway();
    // A database without the leads table gives an empty list instead of a failing query.
    if (db.query("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'leads'").empty()) return out;
    const Rows partner = db.query("SELECT kind, mobile, phone FROM partners WHERE id = ?", {partnerId});
    if (partner.empty() || partner.front().text("kind") == "vendor") return out;
    std::vector<std::string> tails;
    for (const char* column : {"mobile", "phone"})
        if (auto tail = mobileTail(partner.front().text(column)); !tail.empty()) tails.push_back(tail);
    if (tails.empty()) return out;
    // For the tail "551234567" the pattern is "%4567".
    for (const std::string& wanted : tails)
        // The last four digits narrow the rows; the whole tail decides, whatever spaces the lead was typed with.
        for (const Row& r : db.query("SELECT id, name, mobile FROM leads WHERE partner_id IS NULL AND mobile LIKE ? ORDER BY id",
                                     {"%" + wanted.substr(5)})) {
            // The mobile and the phone may lead to the same lead, for instance when both hold one
            // number; it is listed once.
            const bool seen = std::any_of(out.begin(), out.end(), [&](const auto& o) { return o.first == r.integer("id"); });
            if (!seen && mobileTail(r.text("mobile")) == wanted) out.emplace_back(r.integer("id"), r.text("name"));
        }
    return out;
}

int PartnerService::linkLeadsToCustomer(std::int64_t partnerId, const std::vector<std::int64_t>& leadIds) {
    requireEditRight();
    DataGateway& db = gateway();
    // Asked once before the loop; without the activities table the leads are still linked, just
    // not logged.
    const bool logged =
        !db.query("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'crm_activities'").empty();
    return db.transaction([&] {
        int linked = 0;
        for (const std::int64_t id : leadIds) {
            const Rows lead = db.query("SELECT module FROM leads WHERE id = ? AND partner_id IS NULL", {id});
            // A lead that is gone or already linked is passed over and not counted. An id given
            // twice therefore counts once, as the second pass finds it linked.
            if (lead.empty()) continue;
            // A lead of another module linked to its customer is converted, as the pipeline's conversion does
            // it, so it is never left open beside its own customer and the conversion counts it. A clinic lead
            // only gains its link: it reaches "visited" when its patient arrives.
            const std::string module = lead.front().text("module");
            // An empty module is treated as the clinic's, so such a lead keeps its stage and
            // status.
            const bool clinic = module.empty() || module == "clinic";
            linked += static_cast<int>(db.execute(
                clinic ? "UPDATE leads SET partner_id = ? WHERE id = ? AND partner_id IS NULL"
                       : "UPDATE leads SET partner_id = ?, stage = 'visited', status = 'booked', lost_reason = NULL WHERE id = ? AND "
                         "partner_id IS NULL",
                {partnerId, id}));
            if (!clinic && logged)
                db.execute("INSERT INTO crm_activities (lead_id, contact_type, contact_id, kind, direction, outcome, note, at, user_id) "
                           "VALUES (?, 'customer', ?, 'stage', 'out', 'visited', ?, ?, ?)",
                           {id, partnerId, std::string(kLeadConvertedNote), context_.nowSeconds(), context_.userId});
        }
        return linked;
    });
}

// Returns the reason when the partner is kept and nothing when it was deleted. A refusal leaves
// the transaction by a normal return, before anything has been written.
std::optional<std::string> PartnerService::deletePartner(std::int64_t partnerId) {
    requireEditRight();
    DataGateway& g = gateway();
    std::optional<Partner> deleted;
    auto refusal = g.transaction([&]() -> std::optional<std::string> {
        const auto partner = getPartnerById(partnerId);
        if (!partner) return "الجهة غير موجودة";
        if (partner->is_retail) return "العميلُ القطاعيُّ لا يُحذف — تُسند إليه نقطةُ البيع كلَّ بيعٍ نقديّ";
        if (partner->code == kGuestAccountsPartnerCode) return std::string(kGuestAccountsNotDeleted);
        // A count that cannot be answered must not pass for "unused": the delete is refused instead.
        auto used = [&](std::string_view sql, const Args& args) -> std::optional<bool> {
            try {
                return queryInt(g, sql, args) > 0;
            } catch (const std::exception&) {
                return std::nullopt;
            }
        };
        // Lines count against the partner if they name it or if they sit on its account, so a
        // voucher posted to the account without a partner also prevents the deletion.
        std::string lines = "SELECT COUNT(*) FROM journal_lines WHERE partner_id = ?";
        Args lineArgs{partnerId};
        if (partner->account_id) {
            lines += " OR account_id = ?";
            lineArgs.emplace_back(*partner->account_id);
        }
        // All four counts run while the array is built; its order then decides which reason is
        // given when several apply.
        const std::pair<std::optional<bool>, const char*> checks[] = {
            {used("SELECT COUNT(*) FROM invoices WHERE partner_id = ?", {partnerId}),
             "لا يمكن الحذف: للجهة فواتير أو مستندات مسجّلة"},
            {used(lines, lineArgs), "لا يمكن الحذف: على حساب الجهة حركةٌ محاسبيّة (سندٌ أو قيدٌ أو رصيدٌ افتتاحيّ)"},
            {used("SELECT COUNT(*) FROM install_plans WHERE partner_id = ?", {partnerId}),
             "لا يمكن الحذف: للجهة خطّةُ أقساط"},
            {used("SELECT COUNT(*) FROM rest_orders WHERE partner_id = ?", {partnerId}),
             "لا يمكن الحذف: للجهة طلباتٌ في المطعم"},
        };
        for (const auto& [isUsed, text] : checks) {
            if (!isUsed) return "تعذّر التحقق من حركة الجهة — لم يُحذف شيء";
            if (*isUsed) return std::string(text);
        }
        g.execute("DELETE FROM partners WHERE id = ?", {partnerId});
        // Copied out of the transaction because the audit entry and the account clean-up below
        // need the name and the account after the row is gone.
        deleted = partner;
        return std::nullopt;
    });
    if (refusal) return refusal;
    // Reached only after the deleting transaction has ended without a refusal, so a kept partner
    // leaves no "delete" entry.
    context_.writeAudit("delete", "partners", partnerId, deleted->name);
    if (deleted->account_id) {
        // The account goes too unless another partner or a child account holds it; the partner stays deleted
        // whatever happens here.
        try {
            // A transaction of its own, so a failure here cannot undo the partner's deletion. The
            // partner's row is already gone, so any partner still counted on this account is
            // another one.
            const std::int64_t account = *deleted->account_id;
            g.transaction([&] {
                if (queryInt(g, "SELECT COUNT(*) FROM partners WHERE account_id = ?", {account}) == 0 &&
                    queryInt(g, "SELECT COUNT(*) FROM accounts WHERE parent_id = ?", {account}) == 0)
                    g.execute("DELETE FROM accounts WHERE id = ?", {account});
            });
        } catch (const std::exception&) {
        }
    }
    return std::nullopt;
}

// Looks at customers with a tax number, leaving out retail partners and pure vendors. The changes
// are gathered first and written as one batch after the scan.
TaxCustomerFixResult PartnerService::fixTaxCustomers() {
    requireEditRight();
    DataGateway& g = gateway();
    TaxCustomerFixResult result;
    std::vector<SqlStatement> statements;
    const Rows rows = g.query(
        "SELECT id, name, tax_number, is_taxable, building_no, street, district, city, postal_code FROM partners "
        "WHERE kind IN ('customer', 'both') AND COALESCE(is_retail, 0) = 0 AND TRIM(COALESCE(tax_number, '')) <> '' "
        "ORDER BY code");
    for (const Row& r : rows) {
        const std::string number = normalizedVatNumber(r.text("tax_number"));
        // An invalid number is reported by name and left as stored; its partner is neither marked
        // as taxable nor checked for its address.
        if (!isSaudiVatNumber(number)) {
            result.invalidNumbers.push_back(r.text("name"));
            continue;
        }
        const bool taxable = toBoolOrFalse(r["is_taxable"]);
        const bool changed = number != r.text("tax_number");
        // One update does both jobs, and the counters overlap: an unmarked customer whose number
        // also needed tidying adds 1 to each, so their sum can exceed the number of rows written.
        if (!taxable || changed) {
            statements.push_back({"UPDATE partners SET tax_number = ?, is_taxable = 1 WHERE id = ?", {number, r["id"]}});
            if (!taxable) ++result.marked;
            if (changed) ++result.cleaned;
        }
        // Checked for every valid number, even when the row needs no update; one blank part is
        // enough to list the partner. The address is only reported, not changed.
        if (blank(r["building_no"]) || blank(r["street"]) || blank(r["district"]) || blank(r["city"]) ||
            blank(r["postal_code"]))
            result.incompleteAddresses.push_back(r.text("name"));
    }
    // With nothing to correct, neither a batch nor an audit entry is written. An exception from
    // the batch also skips the entry.
    if (!statements.empty()) {
        g.batch(statements);
        context_.writeAudit("update", "partners", std::nullopt,
                            "تصحيح العملاء الضريبيين: " + std::to_string(result.marked) + " عُلّم ضريبياً، " +
                                std::to_string(result.cleaned) + " نُظّف رقمه");
    }
    return result;
}

}  // namespace tesvar
