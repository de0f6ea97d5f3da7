/*
 * Looks a contact up by kind and id, then gathers label and value pairs about it with bound
 * queries on the gateway. loadContactFile is the widest entry: it calls loadContactFacts, which
 * first needs a name from findContactNameAndMobile and then passes one ContactFacts to the helper
 * of that kind to append to. The log, the tasks and the opt-out flag come from a CrmStore built on
 * the same context. Facts are only ever appended, so the order of the emplace_back calls is the
 * order they are handed on in.
 */
#include "crm/contacts/contact_file_store.h"

#include <array>
#include <cmath>

#include "core/format/numbers.h"
#include "core/format/utf8.h"
#include "database/gateway/data_gateway.h"

namespace tesvar {

namespace {

// One bound statement per contact kind: the kind chooses the statement, never the text of one.
struct CrmContactLookup {
    // Each sql takes one bound id and must return columns called name and mobile, because the
    // lookup reads them by those names.
    std::string_view kind, sql;
};
// NULLIF turns an empty mobile into NULL, so COALESCE falls through to phone. A new kind needs a
// larger array size here, and shows no facts until loadContactFacts gains a branch for it.
constexpr std::array<CrmContactLookup, 5> kCrmContactLookups{{
    {"customer", "SELECT name, COALESCE(NULLIF(mobile, ''), phone) AS mobile FROM partners WHERE id = ?"},
    {"tenant", "SELECT name, COALESCE(NULLIF(mobile, ''), phone) AS mobile FROM partners WHERE id = ?"},
    {"guest", "SELECT name, mobile FROM htl_guests WHERE id = ?"},
    {"pilgrim", "SELECT name, mobile FROM umr_pilgrims WHERE id = ?"},
    {"patient", "SELECT name, mobile FROM patients WHERE id = ?"},
}};

// The last nine digits of a mobile number, however it was typed (05…, 9665…, +966 5…); empty when shorter.
std::string mobileTail(std::string_view mobile) {
    // Dropping everything but digits makes "+966 50 123 4567" and "0501234567" both end up as
    // 501234567.
    std::string digits;
    for (const char c : mobile)
        if (c >= '0' && c <= '9') digits.push_back(c);
    // The length test must come first, since size() - 9 is unsigned and would wrap on a shorter
    // number.
    return digits.size() < 9 ? std::string() : digits.substr(digits.size() - 9);
}

void addPartnerFacts(DataGateway& db, std::int64_t id, bool tenant, ContactFacts& out) {
    // An aggregate without GROUP BY returns one row even for a partner with no invoices, so
    // front() has a row to read.
    const Rows sales = db.query(
        "SELECT COUNT(*) AS n, COALESCE(SUM(net_total), 0) AS total, MAX(doc_date) AS last FROM invoices "
        "WHERE partner_id = ? AND kind = 'sale' AND status <> 'cancelled' AND is_posted = 1",
        {id});
    const Row& s = sales.front();
    out.facts.emplace_back("عدد الفواتير", std::to_string(s.integer("n")));
    out.facts.emplace_back("إجمالي المبيعات", formatAmount(s["total"]));
    // MAX is NULL when nothing was counted, and then the last invoice is left out while the zero
    // count and total stay.
    if (!s["last"].isNull()) out.facts.emplace_back("آخر فاتورة", s.text("last"));
    const std::int64_t account = queryInt(db, "SELECT COALESCE(account_id, 0) FROM partners WHERE id = ?", {id});
    // Zero stands for a partner without a ledger account and gives no balance line. The figure is
    // debit less credit, so a positive one is owed by the partner.
    if (account > 0)
        out.facts.emplace_back(
            "الرصيد", formatAmount(queryDouble(
                          db, "SELECT COALESCE(SUM(debit), 0) - COALESCE(SUM(credit), 0) FROM journal_lines WHERE account_id = ?",
                          {account})));
    // The lead the customer came from: the one converted into him (the first, when several were), else, for a
    // customer opened by hand, an unconverted sales lead of his mobile.
    static constexpr const char* kLeadColumns =
        "SELECT l.name, l.received_at, l.mobile, COALESCE(NULLIF(cs.name, ''), l.source, '') AS src FROM leads l "
        "LEFT JOIN crm_sources cs ON cs.id = l.source_id WHERE ";
    Rows lead = db.query(std::string(kLeadColumns) + "l.partner_id = ? ORDER BY l.received_at, l.id LIMIT 1", {id});
    if (lead.empty()) {
        // An absent partner row or an empty number yields an empty tail, which skips the search by
        // mobile.
        const std::string tail = mobileTail(
            queryScalar(db, "SELECT COALESCE(NULLIF(mobile, ''), phone, '') FROM partners WHERE id = ?", {id}).value_or(Value()).toText());
        // LIKE narrows the leads by the last four digits, as in %4567, and mobileTail then
        // compares all nine, so another number with the same ending is dropped. A lead with no
        // module counts as a clinic one and is excluded.
        if (!tail.empty())
            for (Row& r : db.query(std::string(kLeadColumns) +
                                       "l.partner_id IS NULL AND COALESCE(NULLIF(l.module, ''), 'clinic') <> 'clinic' "
                                       "AND l.mobile LIKE ? ORDER BY l.received_at, l.id",
                                   {"%" + tail.substr(tail.size() - 4)}))
                if (mobileTail(r.text("mobile")) == tail) {
                    // Rows come oldest first, so stopping at the first match keeps the earliest
                    // lead; the moved row is not touched again.
                    lead.push_back(std::move(r));
                    break;
                }
    }
    if (!lead.empty()) {
        // The first ten characters of received_at are kept as its date, and a blank source also
        // drops its separator.
        const std::string source(utf8::trim(lead.front().text("src")));
        out.facts.emplace_back("المحتمل", lead.front().text("name") + " — " + lead.front().text("received_at").substr(0, 10) +
                                              (source.empty() ? std::string() : " · " + source));
    }
    if (!tenant) return;
    // Of several active leases the one ending last is taken, with the higher id deciding a tie.
    const Rows lease = db.query(
        "SELECT lease_no, end_date, rent FROM prop_leases WHERE tenant_partner_id = ? AND status = 'active' "
        "ORDER BY end_date DESC, id DESC LIMIT 1",
        {id});
    if (lease.empty()) return;
    out.facts.emplace_back("العقد", lease.front().text("lease_no"));
    out.facts.emplace_back("ينتهي في", lease.front().text("end_date"));
    out.facts.emplace_back("الإيجار", formatAmount(lease.front()["rent"]));
}

void addGuestFacts(DataGateway& db, std::int64_t id, ContactFacts& out) {
    // Testing the second table with IN rather than joining it counts a reservation once, even when
    // the guest is both its guest_id and listed in htl_res_guests. That is why the id is bound
    // twice.
    const Rows stays = db.query(
        "SELECT COUNT(*) AS n, MAX(arrival) AS last FROM htl_reservations WHERE status <> 'cancelled' "
        "AND (guest_id = ? OR id IN (SELECT res_id FROM htl_res_guests WHERE guest_id = ?))",
        {id, id});
    out.facts.emplace_back("عدد الإقامات", std::to_string(stays.front().integer("n")));
    if (!stays.front()["last"].isNull()) out.facts.emplace_back("آخر وصول", stays.front().text("last"));
    if (queryInt(db, "SELECT COALESCE(vip, 0) FROM htl_guests WHERE id = ?", {id}) == 1)
        out.facts.emplace_back("التصنيف", "VIP");
}

void addPilgrimFacts(DataGateway& db, std::int64_t id, ContactFacts& out) {
    // The LEFT JOIN keeps bookings without a departure in the count; MAX passes over their NULL
    // dates, so trips can be counted with no last trip shown.
    const Rows trips = db.query(
        "SELECT COUNT(*) AS n, MAX(d.depart_date) AS last FROM umr_booking_pilgrims bp "
        "JOIN umr_bookings b ON b.id = bp.booking_id LEFT JOIN umr_departures d ON d.id = b.departure_id "
        "WHERE bp.pilgrim_id = ? AND b.status IN ('confirmed', 'completed')",
        {id});
    out.facts.emplace_back("عدد الرحلات", std::to_string(trips.front().integer("n")));
    if (!trips.front()["last"].isNull()) out.facts.emplace_back("آخر رحلة", trips.front().text("last"));
    const Rows passport = db.query("SELECT passport_no, passport_expiry FROM umr_pilgrims WHERE id = ?", {id});
    if (passport.empty()) return;
    const std::string number(utf8::trim(passport.front().text("passport_no")));
    if (number.empty()) return;
    const std::string expiry(utf8::trim(passport.front().text("passport_expiry")));
    // A passport without an expiry still gets its line, with a dash for the date.
    out.facts.emplace_back("الجواز", number + " — ينتهي " + (expiry.empty() ? std::string("—") : expiry));
}

}  // namespace

std::optional<ContactRef> findContactNameAndMobile(DataGateway& gateway, std::string_view kind, std::int64_t id) {
    for (const auto& lookup : kCrmContactLookups) {
        if (lookup.kind != kind) continue;
        const Rows rows = gateway.query(lookup.sql, {id});
        if (rows.empty() || rows.front().text("name").empty()) return std::nullopt;
        return ContactRef{rows.front().text("name"), rows.front().text("mobile")};
    }
    return std::nullopt;
}

// The result of db() is dropped on purpose: the call makes a missing connection fail here instead
// of at the first load.
ContactFileStore::ContactFileStore(CrmContext context) : context_(std::move(context)) { context_.db(); }

std::optional<ContactFacts> ContactFileStore::loadContactFacts(std::string_view kind, std::int64_t id) {
    DataGateway& db = context_.db();
    const std::optional<ContactRef> contact = findContactNameAndMobile(db, kind, id);
    if (!contact) return std::nullopt;
    // A patient matches none of the branches below and returns with a name, a mobile and an empty
    // list.
    ContactFacts facts{std::string(kind), id, contact->name, contact->mobile, {}};
    if (kind == "customer" || kind == "tenant") addPartnerFacts(db, id, kind == "tenant", facts);
    else if (kind == "guest") addGuestFacts(db, id, facts);
    else if (kind == "pilgrim") addPilgrimFacts(db, id, facts);
    return facts;
}

ContactFile ContactFileStore::loadContactFile(std::string_view kind, std::int64_t id) {
    ContactFile file;
    // The log and the tasks are read even when no facts are found, so a caller must test facts to
    // know whether the contact exists.
    file.facts = loadContactFacts(kind, id);
    CrmStore store(context_);
    CrmActivityFilter activities;
    activities.contactType = std::string(kind);
    activities.contactId = id;
    file.activities = store.listCrmActivities(activities);
    CrmTaskFilter tasks;
    tasks.status = "all";
    tasks.contactType = std::string(kind);
    tasks.contactId = id;
    tasks.limit = 100;
    file.tasks = store.listCrmTasks(tasks);
    // The order of the tests matters: facts is checked before it is dereferenced, and the opt-out
    // list is not asked about an empty mobile.
    file.optedOut = file.facts && !file.facts->mobile.empty() && store.isMobileOptedOut(file.facts->mobile);
    return file;
}

std::string loyaltyTimelineTitle(double points) {
    // llround takes halves away from zero: 4.5 gives "+5 نقطة" and -12.6 gives "-13 نقطة", the
    // minus coming from to_string.
    const long long whole = std::llround(points);
    return (points > 0 ? "+" : "") + std::to_string(whole) + " نقطة";
}

}  // namespace tesvar
