/*
 * Turns a set of audience criteria into one parameterised SQL query, and moves the same criteria
 * to and from JSON and into short Arabic phrases for display. Stored text is parsed into
 * AudienceCriteria, may be narrowed to the filters its audience knows, and is then handed to one
 * query builder per audience. The builders share small helpers that append conditions and
 * arguments to an AudienceSql, whose arguments must stay in the order of the question marks in the
 * final text. Dates are compared as ISO text relative to a `today` passed in by the caller, so the
 * clock is not read here. An audience key that is not recognised is served as patients by the
 * query, though its original text is kept in the criteria.
 */
#include "crm/campaigns/audience_criteria.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "core/dates/dates.h"
#include "core/format/numbers.h"
#include "core/format/utf8.h"

namespace tesvar {

namespace {

using ojson = nlohmann::ordered_json;

// "patients" is left out on purpose: it is the fallback of servedAudience, so it gives the same
// result whether recognised or not. A new audience needs its key here as well as a branch in
// buildAudienceQuery; without the key it would be served as patients.
bool isAudienceKey(std::string_view key) {
    return key == "leads" || key == "customers" || key == "guests" || key == "tenants" || key == "pilgrims";
}

// The whole trimmed text must be a number, otherwise the result is 0: " 42 " gives 42, while "42
// days", "4.5", an empty text and a value too large for 64 bits give 0.
std::int64_t audienceIntFromText(std::string_view text) {
    const std::string_view t = utf8::trim(text);
    std::int64_t v = 0;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    if (ec != std::errc() || end != t.data() + t.size()) return 0;
    return v;
}

// Loose reading of a JSON value as a whole number: 30.9 becomes 30, true becomes 1, "30" becomes
// 30. Arrays and objects go through their JSON text, which does not parse as a number, and so end
// as 0.
std::int64_t audienceIntOf(const ojson& v) {
    if (v.is_null()) return 0;
    if (v.is_number_integer()) return v.get<std::int64_t>();
    if (v.is_number_unsigned()) return static_cast<std::int64_t>(v.get<std::uint64_t>());
    if (v.is_number_float()) return static_cast<std::int64_t>(std::trunc(v.get<double>()));
    if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
    if (v.is_string()) return audienceIntFromText(v.get<std::string>());
    return audienceIntFromText(v.dump());
}

// Separates "no filter" from "filter with 0". A missing key, null and an empty string mean no
// filter; a string such as "abc" still sets the filter, with the value 0 from audienceIntOf.
std::optional<std::int64_t> audienceBlankToNullInt(const ojson& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return std::nullopt;
    if (it->is_string() && it->get<std::string>().empty()) return std::nullopt;
    return audienceIntOf(*it);
}

// A missing key or null is an empty list, which the builders read as no filter. A value that is
// not an array throws the JSON library's type_error, while a bad element inside an array only
// becomes 0.
std::vector<std::int64_t> audienceIntList(const ojson& object, const char* key) {
    std::vector<std::int64_t> out;
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return out;
    if (!it->is_array()) throw ojson::type_error::create(302, std::string("type must be array: ") + key, &*it);
    for (const auto& e : *it) out.push_back(audienceIntOf(e));
    return out;
}

// Follows the same rules as audienceIntList for missing and wrong types. Elements that are not
// strings are kept as their JSON text, so 12 becomes "12", and null becomes an empty string so
// that the list keeps its length.
std::vector<std::string> audienceTextList(const ojson& object, const char* key) {
    std::vector<std::string> out;
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return out;
    if (!it->is_array()) throw ojson::type_error::create(302, std::string("type must be array: ") + key, &*it);
    for (const auto& e : *it) out.push_back(e.is_string() ? e.get<std::string>() : (e.is_null() ? std::string() : e.dump()));
    return out;
}

std::optional<std::string> audienceText(const ojson& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return std::nullopt;
    return it->get<std::string>();  // another type: type_error reaches the caller
}

// Pads to match the month part of an ISO date: 3 becomes "03", 11 stays "11". The buffer holds the
// longest 64-bit value with its sign and terminator.
std::string twoDigits(std::int64_t n) {
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "%02lld", static_cast<long long>(n));
    return buffer;
}

// The SQL of one audience: its fixed parts and the conditions with their arguments, in step.
struct AudienceSql {
    // Arguments bind by position, so they must be pushed in the order in which their question
    // marks appear across the conditions, read from first to last. Inserting or reordering a
    // condition without its arguments shifts every later value onto the wrong placeholder.
    std::vector<std::string> conditions;
    Args args;
    // Adds the text alone; the caller pushes the matching arguments itself, before or after, as
    // long as no other condition comes between.
    void add(std::string condition) { conditions.push_back(std::move(condition)); }
    template <class T>
    void addIn(const std::string& left, const std::vector<T>& values) {
        // Three values give "left IN (?, ?, ?)" and push three arguments. Callers pass a non-empty
        // list, because an empty one would produce "IN ()". `left` may itself be the start of an
        // open subquery, in which case the caller appends the closing bracket to
        // conditions.back().
        std::string c = left + " IN (";
        for (std::size_t i = 0; i < values.size(); ++i) {
            c += i == 0 ? "?" : ", ?";
            args.emplace_back(values[i]);
        }
        add(c + ")");
    }
    std::string where() const {
        // The first condition gets WHERE and later ones AND; with no conditions the text is empty.
        // Each condition must therefore stand on its own when joined by AND, which is why an OR
        // group needs its own brackets.
        std::string w;
        for (std::size_t i = 0; i < conditions.size(); ++i) w.append(i == 0 ? " WHERE " : " AND ").append(conditions[i]);
        return w;
    }
};

// The activity ("history") expressions of one audience.
struct AudienceHistory {
    // These are scalar subqueries that refer to the outer row by the alias used in that audience's
    // FROM clause, so they work only inside a query that uses the same alias.
    std::string count, last, spend;  // spend empty: the audience has none
};

// The two date limits meet without a gap. With today 2024-06-30 and 30 days the limit is
// 2024-05-31: a last visit on that day fails "older" and passes "within". A person with no visit
// has a NULL last date, which satisfies neither comparison, so "older" does not bring in people
// who never came; neverVisited selects those through the count.
void addAudienceHistory(AudienceSql& q, const AudienceCriteria& c, const AudienceHistory& h, std::string_view today) {
    if (c.lastVisitOlder) {
        q.add(h.last + " < ?");
        q.args.emplace_back(addDaysIso(today, -*c.lastVisitOlder));
    }
    if (c.lastVisitWithin) {
        q.add(h.last + " >= ?");
        q.args.emplace_back(addDaysIso(today, -*c.lastVisitWithin));
    }
    if (c.neverVisited) q.add(h.count + " = 0");
    if (c.minVisits) {
        q.add(h.count + " >= ?");
        q.args.emplace_back(*c.minVisits);
    }
    if (c.maxVisits) {
        q.add(h.count + " <= ?");
        q.args.emplace_back(*c.maxVisits);
    }
    // An audience without a spend expression ignores minSpend, since there is nothing to compare
    // it with.
    if (c.minSpend && !h.spend.empty()) {
        q.add(h.spend + " >= ?");
        q.args.emplace_back(*c.minSpend);
    }
}

void addAudienceGender(AudienceSql& q, const AudienceCriteria& c, const std::string& a) {
    if (c.gender) {
        q.add(a + ".gender = ?");
        q.args.emplace_back(*c.gender);
    }
}
// Turns ages into birth date limits so that the comparison runs on ISO text. With today
// 2024-06-15, ageMin 30 keeps births up to 1994-06-15, and ageMax 40 keeps births after
// 1983-06-15, so a person turning 41 today is already out. The test for an empty birth date
// matters for the minimum, because an empty text sorts before any date and would count as very
// old.
void addAudienceAges(AudienceSql& q, const AudienceCriteria& c, const std::string& a, std::string_view today) {
    if (c.ageMin) {
        q.add("COALESCE(" + a + ".birth_date, '') <> '' AND " + a + ".birth_date <= ?");
        q.args.emplace_back(birthDateForAge(today, *c.ageMin));
    }
    if (c.ageMax) {
        q.add("COALESCE(" + a + ".birth_date, '') <> '' AND " + a + ".birth_date > ?");
        q.args.emplace_back(birthDateForAge(today, *c.ageMax + 1));
    }
}
// Characters 6 and 7 of a YYYY-MM-DD text are the month. The year plays no part, and a NULL birth
// date does not match.
void addAudienceBirthMonth(AudienceSql& q, const AudienceCriteria& c, const std::string& a) {
    if (c.birthdayMonth) {
        q.add("substr(" + a + ".birth_date, 6, 2) = ?");
        q.args.emplace_back(twoDigits(*c.birthdayMonth));
    }
}
void addAudienceNationality(AudienceSql& q, const AudienceCriteria& c, const std::string& a) {
    if (c.nationality) {
        q.add(a + ".nationality = ?");
        q.args.emplace_back(*c.nationality);
    }
}
void addAudienceCities(AudienceSql& q, const AudienceCriteria& c, const std::string& a) {
    if (!c.cities.empty()) q.addIn(a + ".city", c.cities);
}
// Guests and pilgrims: gender, ages, birth month, nationality; then cities where the audience has them.
void addAudiencePerson(AudienceSql& q, const AudienceCriteria& c, const std::string& a, std::string_view today,
                       bool person, bool cities) {
    // Partners carry no personal filters here, so customers and tenants pass person = false and
    // those criteria are ignored for them; guests pass cities = false.
    if (person) {
        addAudienceGender(q, c, a);
        addAudienceAges(q, c, a, today);
        addAudienceBirthMonth(q, c, a);
        addAudienceNationality(q, c, a);
    }
    if (cities) addAudienceCities(q, c, a);
}

// Takes the mobile, then the phone when the mobile is empty or NULL, then an empty text. The
// queries use it both to require a number and to return one, so both must keep the same
// expression. It needs partners under the alias p.
const char* kPartnerMobile = "COALESCE(NULLIF(p.mobile, ''), p.phone, '')";

// Counts, dates and totals come from posted sale invoices that are not cancelled. The three
// subqueries repeat the same conditions; a change to one must reach the others, or count, last
// date and spend would describe different sets of invoices.
const AudienceHistory kCustomerHistory{
    "(SELECT COUNT(*) FROM invoices i WHERE i.partner_id = p.id AND i.kind = 'sale' AND i.status <> 'cancelled' AND i.is_posted = 1)",
    "(SELECT MAX(i.doc_date) FROM invoices i WHERE i.partner_id = p.id AND i.kind = 'sale' AND i.status <> 'cancelled' AND i.is_posted = 1)",
    "(SELECT COALESCE(SUM(i.net_total), 0) FROM invoices i WHERE i.partner_id = p.id AND i.kind = 'sale' AND i.status <> 'cancelled' AND i.is_posted = 1)"};
// Covers stays where the guest holds the reservation and stays where they are listed as a
// companion. The OR with an IN test, rather than a join, counts a reservation once even if the
// guest appears in both places. The brackets keep the status test applying to both sides.
const char* kGuestReservations =
    "FROM htl_reservations r WHERE (r.guest_id = g.id OR r.id IN (SELECT rg.res_id FROM htl_res_guests rg WHERE rg.guest_id = g.id)) "
    "AND r.status NOT IN ('cancelled', 'no_show')";
// The departure is a LEFT JOIN, so a confirmed booking without a departure still counts as a trip
// and adds its price; it merely gives no date to MAX(d.depart_date).
const char* kPilgrimTrips =
    "FROM umr_booking_pilgrims bp JOIN umr_bookings b ON b.id = bp.booking_id LEFT JOIN umr_departures d ON d.id = b.departure_id "
    "WHERE bp.pilgrim_id = u.id AND b.status IN ('confirmed', 'completed')";

// Starts from active patients with a mobile and without a refusal, then adds a condition for each
// criterion that is set. Consent that was never recorded (NULL) is treated as given; a stored 0
// excludes the patient.
AudienceQuery patientsQuery(const AudienceCriteria& c, std::string_view today) {
    const std::string count = "(SELECT COUNT(*) FROM visits v WHERE v.patient_id = p.id AND v.status <> 'cancelled')";
    const std::string last = "(SELECT MAX(v.visit_date) FROM visits v WHERE v.patient_id = p.id AND v.status <> 'cancelled')";
    const std::string spend =
        "(SELECT COALESCE(SUM(b.gross), 0) FROM clinic_bills b WHERE b.patient_id = p.id AND b.status <> 'cancelled')";
    AudienceSql q;
    q.add("p.is_active = 1");
    q.add("COALESCE(p.marketing_consent, 1) = 1");
    q.add("COALESCE(p.mobile, '') <> ''");
    addAudienceHistory(q, c, {count, last, spend}, today);
    // addIn closes only its own value list, so the EXISTS subquery stays open until the bracket is
    // appended to the condition just added. Nothing may be added between the two steps, or the
    // bracket lands on another condition. The doctor and payer filters work the same way.
    if (!c.serviceIds.empty()) {
        q.addIn("EXISTS (SELECT 1 FROM visit_orders o JOIN visits v ON v.id = o.visit_id WHERE v.patient_id = p.id "
                "AND o.status <> 'cancelled' AND o.service_id",
                c.serviceIds);
        q.conditions.back() += ")";
    }
    if (c.specialty) {
        q.add("EXISTS (SELECT 1 FROM visits v JOIN clinics cl ON cl.id = v.clinic_id WHERE v.patient_id = p.id AND cl.specialty = ?)");
        q.args.emplace_back(*c.specialty);
    }
    if (!c.doctorIds.empty()) {
        q.addIn("EXISTS (SELECT 1 FROM visits v WHERE v.patient_id = p.id AND v.doctor_id", c.doctorIds);
        q.conditions.back() += ")";
    }
    addAudienceGender(q, c, "p");
    addAudienceAges(q, c, "p", today);
    addAudienceCities(q, c, "p");
    addAudienceNationality(q, c, "p");
    // Contains one question mark for today. A coverage without an expiry date counts as valid, and
    // one expiring today is still valid. Each use of this text must supply its own date argument.
    const std::string validCoverage =
        "SELECT 1 FROM patient_coverages pc WHERE pc.patient_id = p.id AND pc.is_active = 1 "
        "AND (COALESCE(pc.expiry_date, '') = '' OR pc.expiry_date >= ?)";
    // The date is pushed before addIn because its question mark stands inside validCoverage, ahead
    // of the payer list. For payers 4 and 7 the arguments run today, 4, 7.
    if (!c.payerIds.empty()) {
        q.args.emplace_back(std::string(today));
        q.addIn("EXISTS (" + validCoverage + " AND pc.payer_id", c.payerIds);
        q.conditions.back() += ")";
    }
    // This is a three-way choice: unset applies no filter, true needs a valid coverage, and false
    // needs the absence of one, so a patient whose coverages have all expired counts as uninsured.
    if (c.insured) {
        q.add(std::string(*c.insured ? "EXISTS (" : "NOT EXISTS (") + validCoverage + ")");
        q.args.emplace_back(std::string(today));
    }
    // Sums what is left unpaid on the invoices linked to the patient's bills. Rounding to
    // hundredths before the test keeps a floating-point remainder such as 0.0000001 from counting
    // as a debt, while 0.01 still does.
    if (c.hasBalance)
        q.add("ROUND((SELECT COALESCE(SUM(i.net_total - i.paid_amount), 0) FROM invoices i WHERE i.status <> 'cancelled' "
              "AND i.id IN (SELECT b.patient_invoice_id FROM clinic_bills b WHERE b.patient_id = p.id)) * 100) > 0");
    if (c.noUpcoming) {
        q.add("NOT EXISTS (SELECT 1 FROM appointments a WHERE a.patient_id = p.id AND a.appt_date >= ? "
              "AND a.status IN ('booked', 'confirmed'))");
        q.args.emplace_back(std::string(today));
    }
    // Tags are stored as one comma-separated text, so both sides are wrapped in commas to match
    // whole tags: "gold,vip" becomes ",gold,vip," and matches "%,vip,%", whereas "vip2" does not.
    // Having one of the chosen tags is enough, and the outer brackets keep these ORs from
    // swallowing the other conditions.
    if (!c.tags.empty()) {
        std::string group = "(";
        for (std::size_t i = 0; i < c.tags.size(); ++i) {
            group += i == 0 ? "" : " OR ";
            group += "(',' || COALESCE(p.tags, '') || ',') LIKE ?";
            q.args.emplace_back("%," + std::string(utf8::trim(c.tags[i])) + ",%");
        }
        q.add(group + ")");
    }
    if (!c.sourceIds.empty()) q.addIn("p.source_id", c.sourceIds);
    addAudienceBirthMonth(q, c, "p");
    // The arguments are moved out only after the conditions are complete. The extra columns hold
    // no question marks; adding one in the SELECT part would need its argument ahead of all those
    // of the WHERE part.
    return {"SELECT p.id, p.name, p.mobile, p.file_no, " + last +
                " AS last_visit, (SELECT d.name FROM visits v LEFT JOIN doctors d ON d.id = v.doctor_id WHERE v.patient_id = p.id "
                "ORDER BY v.visit_date DESC, v.id DESC LIMIT 1) AS doctor, "
                "(SELECT COALESCE(SUM(l.points), 0) FROM crm_loyalty l WHERE l.patient_id = p.id) AS points FROM patients p" +
                q.where() + " ORDER BY p.name",
            std::move(q.args)};
}

AudienceQuery leadsQuery(const AudienceCriteria& c, std::string_view today) {
    AudienceSql q;
    q.add("COALESCE(l.mobile, '') <> ''");
    // With no stage chosen, only leads still open to contact are taken: new, contacted and
    // interested. This also means the list handed to addIn is never empty.
    const std::vector<std::string> stages =
        c.leadStages.empty() ? std::vector<std::string>{"new", "contacted", "interested"} : c.leadStages;
    q.addIn("l.stage", stages);
    // A lead linked to a patient record follows that patient's refusal. A lead without a linked
    // patient passes, as does one whose patient has no recorded consent.
    q.add("NOT EXISTS (SELECT 1 FROM patients lp WHERE lp.id = l.patient_id AND lp.marketing_consent = 0)");
    if (!c.sourceIds.empty()) q.addIn("l.source_id", c.sourceIds);
    if (c.leadWithinDays) {
        q.add("substr(l.received_at, 1, 10) >= ?");
        q.args.emplace_back(addDaysIso(today, -*c.leadWithinDays));
    }
    // A lead with no module recorded is treated as a clinic lead, so filtering on "clinic"
    // includes it and filtering on another module does not.
    if (c.leadModule) {
        q.add("COALESCE(l.module, 'clinic') = ?");
        q.args.emplace_back(*c.leadModule);
    }
    return {"SELECT l.id, l.name, l.mobile, l.patient_id, l.service FROM leads l" + q.where() + " ORDER BY l.received_at DESC",
            std::move(q.args)};
}

// Works on active partners of kind customer or both, leaving out those marked retail. The balance
// comes from the ledger, as debits minus credits on the partner's account, not from invoices; a
// partner without journal lines has a balance of 0 and does not match hasBalance.
AudienceQuery customersQuery(const AudienceCriteria& c, std::string_view today) {
    AudienceSql q;
    q.add("p.is_active = 1");
    q.add("p.kind IN ('customer', 'both')");
    q.add("COALESCE(p.is_retail, 0) = 0");
    q.add(std::string(kPartnerMobile) + " <> ''");
    addAudienceHistory(q, c, kCustomerHistory, today);
    if (c.hasBalance)
        q.add("ROUND((SELECT COALESCE(SUM(jl.debit), 0) - COALESCE(SUM(jl.credit), 0) FROM journal_lines jl "
              "WHERE jl.account_id = p.account_id) * 100) > 0");
    addAudiencePerson(q, c, "p", today, false, true);
    return {"SELECT p.id, p.name, " + std::string(kPartnerMobile) + " AS mobile, p.code AS file_no, " + kCustomerHistory.last +
                " AS last_visit FROM partners p" + q.where() + " ORDER BY p.name",
            std::move(q.args)};
}

// The empty third part of the history tells addAudienceHistory that guests have no spend, so
// minSpend has no effect here. Blacklisted guests are left out; a NULL flag counts as not
// blacklisted.
AudienceQuery guestsQuery(const AudienceCriteria& c, std::string_view today) {
    const std::string count = std::string("(SELECT COUNT(*) ") + kGuestReservations + ")";
    const std::string last = std::string("(SELECT MAX(r.arrival) ") + kGuestReservations + ")";
    AudienceSql q;
    q.add("COALESCE(g.blacklisted, 0) = 0");
    q.add("COALESCE(g.mobile, '') <> ''");
    addAudienceHistory(q, c, {count, last, {}}, today);
    addAudiencePerson(q, c, "g", today, true, false);
    return {"SELECT g.id, g.name, g.mobile, g.code AS file_no, " + last + " AS last_visit FROM htl_guests g" + q.where() +
                " ORDER BY g.name",
            std::move(q.args)};
}

AudienceQuery tenantsQuery(const AudienceCriteria& c, std::string_view today) {
    AudienceSql q;
    q.add("EXISTS (SELECT 1 FROM prop_leases pl WHERE pl.tenant_partner_id = p.id AND pl.status = 'active')");
    q.add(std::string(kPartnerMobile) + " <> ''");
    // For tenants a balance means an overdue instalment: due before today, not marked paid, and
    // paid less than rent, services and VAT together. An instalment due today does not count yet.
    // Both amounts are rounded to hundredths so that 100.00 paid against a total of 100.00 does
    // not look short.
    if (c.hasBalance) {
        q.add("EXISTS (SELECT 1 FROM prop_rent_schedule s JOIN prop_leases pl ON pl.id = s.lease_id WHERE pl.tenant_partner_id = p.id "
              "AND s.due_date < ? AND s.status <> 'paid' AND ROUND(s.paid * 100) < ROUND((s.amount + s.services + s.vat) * 100))");
        q.args.emplace_back(std::string(today));
    }
    // BETWEEN includes both ends, so with 30 days a lease ending today and one ending exactly 30
    // days from now both match.
    if (c.leaseEndWithin) {
        q.add("EXISTS (SELECT 1 FROM prop_leases pl WHERE pl.tenant_partner_id = p.id AND pl.status = 'active' "
              "AND pl.end_date BETWEEN ? AND ?)");
        q.args.emplace_back(std::string(today));
        q.args.emplace_back(addDaysIso(today, *c.leaseEndWithin));
    }
    addAudiencePerson(q, c, "p", today, false, true);
    return {"SELECT p.id, p.name, " + std::string(kPartnerMobile) +
                " AS mobile, p.code AS file_no, (SELECT MAX(pl.end_date) FROM prop_leases pl WHERE pl.tenant_partner_id = p.id "
                "AND pl.status = 'active') AS lease_end FROM partners p" +
                q.where() + " ORDER BY p.name",
            std::move(q.args)};
}

AudienceQuery pilgrimsQuery(const AudienceCriteria& c, std::string_view today) {
    const std::string count = std::string("(SELECT COUNT(*) ") + kPilgrimTrips + ")";
    const std::string last = std::string("(SELECT MAX(d.depart_date) ") + kPilgrimTrips + ")";
    const std::string spend = std::string("(SELECT COALESCE(SUM(bp.price), 0) ") + kPilgrimTrips + ")";
    AudienceSql q;
    q.add("u.is_active = 1");
    q.add("COALESCE(u.mobile, '') <> ''");
    addAudienceHistory(q, c, {count, last, spend}, today);
    addAudiencePerson(q, c, "u", today, true, true);
    return {"SELECT u.id, u.name, u.mobile, u.file_no, " + last + " AS last_visit FROM umr_pilgrims u" + q.where() +
                " ORDER BY u.name",
            std::move(q.args)};
}

// The put helpers write a key only when its filter is set, so a missing key reads back as no
// filter. An optional holding 0 is still written, because 0 is a real limit.
void putAudienceInt(ojson& j, const char* key, const std::optional<std::int64_t>& v) {
    if (v) j[key] = *v;
}
template <class T>
void putAudienceList(ojson& j, const char* key, const std::vector<T>& v) {
    if (!v.empty()) j[key] = v;
}
void putAudienceText(ojson& j, const char* key, const std::optional<std::string>& v) {
    if (v) j[key] = *v;
}

}  // namespace

// Decides which query an audience gets, without changing the stored key. Both criteriaForAudience
// and buildAudienceQuery go through it, so they agree on what an unknown key means.
std::string servedAudience(std::string_view audience) {
    return isAudienceKey(audience) ? std::string(audience) : std::string("patients");
}

// The ordered JSON type keeps keys in the order they are inserted, so equal criteria give
// identical text. Plain flags are written only when true, but insured is written for false too,
// since false is a filter of its own. dump() throws if a text is not valid UTF-8.
std::string audienceCriteriaToJson(const AudienceCriteria& c) {
    ojson j = ojson::object();
    j["audience"] = c.audience;
    putAudienceInt(j, "last_visit_older", c.lastVisitOlder);
    putAudienceInt(j, "last_visit_within", c.lastVisitWithin);
    if (c.neverVisited) j["never_visited"] = true;
    putAudienceInt(j, "min_visits", c.minVisits);
    putAudienceInt(j, "max_visits", c.maxVisits);
    if (c.minSpend) j["min_spend"] = static_cast<double>(*c.minSpend);
    putAudienceList(j, "service_ids", c.serviceIds);
    putAudienceText(j, "specialty", c.specialty);
    putAudienceList(j, "doctor_ids", c.doctorIds);
    putAudienceText(j, "gender", c.gender);
    putAudienceInt(j, "age_min", c.ageMin);
    putAudienceInt(j, "age_max", c.ageMax);
    putAudienceList(j, "cities", c.cities);
    putAudienceText(j, "nationality", c.nationality);
    putAudienceList(j, "payer_ids", c.payerIds);
    if (c.insured) j["insured"] = *c.insured;
    if (c.hasBalance) j["has_balance"] = true;
    if (c.noUpcoming) j["no_upcoming"] = true;
    putAudienceList(j, "tags", c.tags);
    putAudienceList(j, "source_ids", c.sourceIds);
    putAudienceInt(j, "birthday_month", c.birthdayMonth);
    putAudienceList(j, "lead_stages", c.leadStages);
    putAudienceInt(j, "lead_within_days", c.leadWithinDays);
    putAudienceText(j, "lead_module", c.leadModule);
    putAudienceInt(j, "lease_end_within", c.leaseEndWithin);
    return j.dump();
}

// Missing text, broken JSON and JSON that is not an object all give the default criteria. A
// well-formed object can still throw type_error: when a list is not an array, when specialty,
// gender, nationality or lead_module is not a string, or when insured is not a boolean. Callers
// must be ready for that.
AudienceCriteria audienceCriteriaFromJson(const std::optional<std::string>& text) {
    ojson j = ojson::parse(text ? *text : std::string("{}"), nullptr, false);
    if (j.is_discarded() || !j.is_object()) j = ojson::object();
    AudienceCriteria c;
    if (const auto it = j.find("audience"); it != j.end())
        c.audience = it->is_string() ? it->get<std::string>() : (it->is_null() ? std::string("null") : it->dump());
    c.lastVisitOlder = audienceBlankToNullInt(j, "last_visit_older");
    c.lastVisitWithin = audienceBlankToNullInt(j, "last_visit_within");
    c.minVisits = audienceBlankToNullInt(j, "min_visits");
    c.maxVisits = audienceBlankToNullInt(j, "max_visits");
    c.ageMin = audienceBlankToNullInt(j, "age_min");
    c.ageMax = audienceBlankToNullInt(j, "age_max");
    c.birthdayMonth = audienceBlankToNullInt(j, "birthday_month");
    c.leadWithinDays = audienceBlankToNullInt(j, "lead_within_days");
    c.leaseEndWithin = audienceBlankToNullInt(j, "lease_end_within");
    // Only a real JSON true switches a flag on; 1 and "true" leave it off, unlike the number
    // fields, which also accept text.
    const auto flag = [&j](const char* key) {
        const auto it = j.find(key);
        return it != j.end() && it->is_boolean() && it->get<bool>();
    };
    c.neverVisited = flag("never_visited");
    c.hasBalance = flag("has_balance");
    c.noUpcoming = flag("no_upcoming");
    if (const auto it = j.find("min_spend"); it != j.end() && !it->is_null())
        c.minSpend = it->is_number() ? it->get<double>() : toDoubleOrZero(LooseValue(it->is_string() ? it->get<std::string>() : it->dump()));
    c.serviceIds = audienceIntList(j, "service_ids");
    c.doctorIds = audienceIntList(j, "doctor_ids");
    c.payerIds = audienceIntList(j, "payer_ids");
    c.sourceIds = audienceIntList(j, "source_ids");
    c.cities = audienceTextList(j, "cities");
    c.tags = audienceTextList(j, "tags");
    c.leadStages = audienceTextList(j, "lead_stages");
    c.specialty = audienceText(j, "specialty");
    c.gender = audienceText(j, "gender");
    c.nationality = audienceText(j, "nationality");
    c.leadModule = audienceText(j, "lead_module");
    if (const auto it = j.find("insured"); it != j.end() && !it->is_null()) c.insured = it->get<bool>();
    return c;
}

// Copies only the filters that the audience's query builder really uses, so that leftovers from
// another audience do not reach a saved text or a summary. For example, minSpend is dropped for
// guests. The lists here must follow the builders: a filter added to a builder but not here is
// lost on this path. The audience itself is kept as given, even when unknown.
AudienceCriteria criteriaForAudience(const AudienceCriteria& in) {
    const std::string a = servedAudience(in.audience);
    const bool patients = a == "patients", leads = a == "leads", customers = a == "customers", guests = a == "guests",
               tenants = a == "tenants", pilgrims = a == "pilgrims";
    AudienceCriteria c;
    c.audience = in.audience;
    if (patients || customers || guests || pilgrims) {
        c.lastVisitOlder = in.lastVisitOlder;
        c.lastVisitWithin = in.lastVisitWithin;
        c.neverVisited = in.neverVisited;
        c.minVisits = in.minVisits;
        c.maxVisits = in.maxVisits;
    }
    if (patients || customers || pilgrims) c.minSpend = in.minSpend;
    if (patients) {
        c.serviceIds = in.serviceIds;
        c.specialty = in.specialty;
        c.doctorIds = in.doctorIds;
        c.payerIds = in.payerIds;
        c.insured = in.insured;
        c.noUpcoming = in.noUpcoming;
        c.tags = in.tags;
    }
    if (patients || guests || pilgrims) {
        c.gender = in.gender;
        c.ageMin = in.ageMin;
        c.ageMax = in.ageMax;
        c.nationality = in.nationality;
        c.birthdayMonth = in.birthdayMonth;
    }
    if (patients || customers || tenants || pilgrims) c.cities = in.cities;
    if (patients || customers || tenants) c.hasBalance = in.hasBalance;
    if (patients || leads) c.sourceIds = in.sourceIds;
    if (leads) {
        c.leadStages = in.leadStages;
        c.leadWithinDays = in.leadWithinDays;
        c.leadModule = in.leadModule;
    }
    if (tenants) c.leaseEndWithin = in.leaseEndWithin;
    return c;
}

// Gives the birth date of someone who turns exactly `years` old today. From 2024-02-29 with 1 year
// it counts 28 days on from 2023-02-01 and gives 2023-03-01, so the result is always a real
// calendar date.
std::string birthDateForAge(std::string_view today, std::int64_t years) {
    const DateTime t = parseShortDate(today);
    const int year = static_cast<int>(t.year - years);
    // The day past the month's end rolls over: civilFromDays counts it forward from the month's first day.
    const DateTime d = civilFromDays(daysFromCivil(year, t.month, 1) + (t.day - 1));
    return formatIsoDate(d);
}

// The queries share id, name and mobile as their first three columns, but differ after that: leads
// return patient_id and service, and tenants return lease_end in place of last_visit. Code that
// reads the rows must allow for this.
AudienceQuery buildAudienceQuery(const AudienceCriteria& criteria, std::string_view today) {
    const std::string a = servedAudience(criteria.audience);
    if (a == "leads") return leadsQuery(criteria, today);
    if (a == "customers") return customersQuery(criteria, today);
    if (a == "guests") return guestsQuery(criteria, today);
    if (a == "tenants") return tenantsQuery(criteria, today);
    if (a == "pilgrims") return pilgrimsQuery(criteria, today);
    return patientsQuery(criteria, today);
}

// The table order is the order in which offeredAudiences lists the audiences. The third field
// names the module an audience depends on; it is empty for leads, which depend on none.
const std::vector<AudienceInfo>& audienceLabels() {
    static const std::vector<AudienceInfo> table = {
        {"customers", "العملاء", "sales"},  {"patients", "المرضى", "clinic"},   {"guests", "النزلاء", "hotel"},
        {"tenants", "المستأجرون", "property"}, {"pilgrims", "المعتمرون", "umrah"}, {"leads", "المحتملون", ""}};
    return table;
}

std::string audienceLabel(std::string_view key) {
    for (const auto& a : audienceLabels())
        if (a.key == key) return std::string(a.label);
    return std::string(key);
}

// Without a moduleOn function, only audiences that need no module are offered, which leaves leads
// alone.
std::vector<std::string> offeredAudiences(const std::function<bool(std::string_view module)>& moduleOn) {
    std::vector<std::string> out;
    for (const auto& a : audienceLabels())
        if (a.module.empty() || (moduleOn && moduleOn(a.module))) out.emplace_back(a.key);
    return out;
}

const CodeLabels& crmLeadModuleLabels() {
    static const CodeLabels table = {{"sales", "المبيعات"}, {"clinic", "العيادات"}, {"hotel", "الفندق"},
                                     {"property", "الأملاك"}, {"umrah", "العمرة والحج"}};
    return table;
}

const CodeLabels& crmLeadStageLabels() {
    static const CodeLabels table = {{"new", "جديد"},          {"contacted", "تم التواصل"}, {"interested", "مهتم"},
                                     {"booked", "حُجز موعد"}, {"visited", "حضر"},         {"lost", "خسارة"}};
    return table;
}

// Takes the first matching entry and falls back to the code itself, so an unlisted code is shown
// as it is rather than as a blank.
std::string labelOfCode(const CodeLabels& table, std::string_view code) {
    for (const auto& [k, v] : table)
        if (k == code) return std::string(v);
    return std::string(code);
}

// Builds one phrase per active filter in a fixed order. Lists of ids are shown as a count, because
// names would need the database, while cities and tags are spelled out. An empty result means
// patients with no extra filter.
std::vector<std::string> segmentCriteriaSummary(const AudienceCriteria& c) {
    std::vector<std::string> out;
    const auto n = [](std::int64_t v) { return std::to_string(v); };
    const auto join = [](const std::vector<std::string>& parts) {
        std::string s;
        for (std::size_t i = 0; i < parts.size(); ++i) s += (i ? "، " : "") + parts[i];
        return s;
    };
    // Compares the key as stored, not as served, so an unknown audience is shown by its own text
    // even though its query runs on patients.
    if (c.audience != "patients") out.push_back(audienceLabel(c.audience));
    if (c.leadModule) out.push_back("قسم: " + labelOfCode(crmLeadModuleLabels(), *c.leadModule));
    if (c.leaseEndWithin) out.push_back("ينتهي عقده خلال " + n(*c.leaseEndWithin) + " يوماً");
    if (c.lastVisitOlder) out.push_back("لم يزر منذ " + n(*c.lastVisitOlder) + " يوماً");
    if (c.lastVisitWithin) out.push_back("زار خلال " + n(*c.lastVisitWithin) + " يوماً");
    if (c.neverVisited) out.emplace_back("لم يزر قط");
    if (c.minVisits) out.push_back("زيارات ≥ " + n(*c.minVisits));
    if (c.maxVisits) out.push_back("زيارات ≤ " + n(*c.maxVisits));
    if (c.minSpend) out.push_back("إنفاق ≥ " + formatAmount(LooseValue(*c.minSpend)));
    if (!c.serviceIds.empty()) out.push_back("خدمات: " + n(static_cast<std::int64_t>(c.serviceIds.size())));
    if (c.specialty) out.push_back("تخصص: " + *c.specialty);
    if (!c.doctorIds.empty()) out.push_back("أطباء: " + n(static_cast<std::int64_t>(c.doctorIds.size())));
    if (c.gender) out.emplace_back(*c.gender == "female" ? "إناث" : "ذكور");
    // Both limits share one phrase, with 0 and ∞ standing in for a missing end: ageMax 40 alone
    // reads 0–40, and ageMin 30 alone reads 30–∞.
    if (c.ageMin || c.ageMax)
        out.push_back("العمر " + n(c.ageMin.value_or(0)) + "–" + (c.ageMax ? n(*c.ageMax) : std::string("∞")));
    if (!c.cities.empty()) out.push_back("المدن: " + join(c.cities));
    if (c.nationality) out.push_back("الجنسية: " + *c.nationality);
    if (!c.payerIds.empty()) out.push_back("شركات تأمين: " + n(static_cast<std::int64_t>(c.payerIds.size())));
    if (c.insured) out.emplace_back(*c.insured ? "مؤمَّنون" : "نقدي");
    if (c.hasBalance) out.emplace_back("عليه رصيد");
    if (c.noUpcoming) out.emplace_back("لا موعد قادم");
    if (!c.tags.empty()) out.push_back("وسوم: " + join(c.tags));
    if (!c.sourceIds.empty()) out.push_back("مصادر: " + n(static_cast<std::int64_t>(c.sourceIds.size())));
    if (c.birthdayMonth) out.push_back("مولود في شهر " + n(*c.birthdayMonth));
    if (!c.leadStages.empty()) out.push_back("مراحل: " + n(static_cast<std::int64_t>(c.leadStages.size())));
    if (c.leadWithinDays) out.push_back("سجّل خلال " + n(*c.leadWithinDays) + " يوماً");
    return out;
}

// Splits on the Latin and the Arabic comma, trims each piece and drops empty ones: "a, ,b" gives a
// and b. Duplicates and order are kept.
std::vector<std::string> splitListText(std::string_view text) {
    std::vector<std::string> out;
    std::string current;
    const auto flush = [&] {
        // The trimmed view points into `current`, so it must be copied into the list before
        // `current` is cleared.
        const std::string_view t = utf8::trim(current);
        if (!t.empty()) out.emplace_back(t);
        current.clear();
    };
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == ',') {
            flush();
            ++i;
        } else if (text.substr(i, 2) == "،") {
            flush();
            // The Arabic comma takes two bytes in UTF-8, hence the step of 2. Other text is copied
            // byte by byte, which leaves multi-byte letters whole because the two-byte sequence
            // cannot start in the middle of one.
            i += 2;
        } else {
            current += text[i++];
        }
    }
    // The last piece has no comma after it, so it has to be flushed here or it would be lost.
    flush();
    return out;
}

}  // namespace tesvar
