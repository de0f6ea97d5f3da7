/*
 * Turns audience criteria into a list of reachable people and keeps named segments of such
 * criteria in crm_segments. buildAudience runs the statement of buildAudienceQuery, then drops
 * rows in C++ that have no mobile, repeat a number or are opted out, so counts and previews have
 * to go through it and not through the SQL alone. Segments are stored as JSON reduced to the
 * filters their audience applies, and are read back by segmentCriteria. The presets are plain
 * criteria saved through the same saveCrmSegment as a user's own.
 */
#include "crm/campaigns/audience_store.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "company/messaging/mobile_optouts.h"
#include "company/messaging/whatsapp_outbox.h"
#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "core/format/utf8.h"
#include "database/gateway/data_gateway.h"

namespace tesvar {

namespace {

// Keeps a NULL id apart from a number: a lead without a patient gets no patientId instead of 0.
std::optional<std::int64_t> memberIdOf(const Value& v) {
    if (v.isNull()) return std::nullopt;
    return toIntOrZero(v.loose());
}

}  // namespace

// A key the audience does not carry gives an empty text, the same as a fact that is present but
// blank.
std::string AudienceMember::fact(std::string_view key) const {
    for (const auto& [k, v] : facts)
        if (k == key) return v;
    return {};
}

std::string crmPhoneCountry(const CrmContext& context) {
    std::string code(utf8::trim(context.setting("company.phone_country")));
    // A setting of blanks counts as unset, because the text is trimmed before the test.
    return code.empty() ? std::string("966") : code;
}

// The call to context_.db() is there for its check: it throws when no database is open, so the
// later db() calls can dereference the gateway.
AudienceStore::AudienceStore(CrmContext context) : context_(std::move(context)) { context_.db(); }

std::vector<AudienceMember> AudienceStore::buildAudience(const AudienceCriteria& criteria, std::optional<std::size_t> limit) {
    const AudienceQuery q = buildAudienceQuery(criteria, context_.today());
    const Rows rows = db().query(q.sql, q.args);
    const std::string country = crmPhoneCountry(context_);
    const std::set<std::string> optedOut = optedOutMobiles(db(), country);
    const std::string audience = servedAudience(criteria.audience);
    // Stays empty for patients and leads, and that is what sends a row to their branches below.
    std::optional<std::string> contactType;
    if (audience == "customers") contactType = "customer";
    if (audience == "guests") contactType = "guest";
    if (audience == "tenants") contactType = "tenant";
    if (audience == "pilgrims") contactType = "pilgrim";

    std::vector<AudienceMember> members;
    std::set<std::string> seen;
    for (const Row& row : rows) {
        // The limit counts accepted members, not rows read. With a limit of 1 and a first row
        // without a mobile, the loop goes on to the next row.
        if (limit && members.size() >= *limit) break;
        const std::string mobile(utf8::trim(row.text("mobile")));
        if (mobile.empty()) continue;
        // One member per phone: the first row of a number (by the query's order) wins, however it was typed.
        const std::string number = normalizeMobileIntl(mobile, country);
        // The number is remembered in its normalized form, while the member keeps the mobile as it
        // was typed.
        if (!seen.insert(number).second) continue;
        if (optedOut.contains(number)) continue;
        AudienceMember m;
        m.name = row.text("name");
        m.mobile = mobile;
        if (contactType) {
            m.contactType = contactType;
            m.contactId = row.integer("id");
            m.facts = {{"file_no", row.text("file_no")}};
            if (audience == "tenants") {
                // Tenants carry an empty last_visit so that the key exists for each contact
                // audience; their own date is lease_end.
                m.facts.emplace_back("last_visit", "");
                m.facts.emplace_back("lease_end", row.text("lease_end"));
            } else {
                m.facts.emplace_back("last_visit", row.text("last_visit"));
            }
        } else if (audience == "leads") {
            m.leadId = row.integer("id");
            // A lead that already became a patient carries both ids.
            m.patientId = memberIdOf(row["patient_id"]);
            m.facts = {{"service", row.text("service")}};
        } else {
            m.patientId = row.integer("id");
            const double points = row.number("points");
            m.facts = {{"file_no", row.text("file_no")},
                       {"last_visit", row.text("last_visit")},
                       {"doctor", row.text("doctor")},
                       {"points", std::to_string(static_cast<std::int64_t>(std::round(points)))}};
        }
        members.push_back(std::move(m));
    }
    return members;
}

std::int64_t AudienceStore::countAudience(const AudienceCriteria& criteria) {
    // Builds the full list to count it, since duplicates and opt-outs are known only after the
    // rows are read.
    return static_cast<std::int64_t>(buildAudience(criteria).size());
}

Rows AudienceStore::listCrmSegments() { return db().query("SELECT * FROM crm_segments ORDER BY name"); }

std::optional<AudienceCriteria> AudienceStore::segmentCriteria(std::int64_t segmentId) {
    const Rows rows = db().query("SELECT criteria FROM crm_segments WHERE id = ?", {segmentId});
    if (rows.empty()) return std::nullopt;
    return audienceCriteriaFromJson(rows.front().optionalText("criteria"));
}

std::int64_t AudienceStore::saveCrmSegment(const AudienceCriteria& criteria, std::string_view name,
                                           std::optional<std::int64_t> id) {
    context_.requirePermission("crm.campaigns");
    const std::string trimmed(utf8::trim(name));
    if (trimmed.empty()) throw BusinessRuleError(std::string(kSegmentNameRequired));
    // Filters that do not belong to the audience are dropped before storing, so a leftover from a
    // previously chosen audience never reaches the table.
    const std::string json = audienceCriteriaToJson(criteriaForAudience(criteria));
    if (!id) {
        return db().execute("INSERT INTO crm_segments (name, criteria, note, created_at) VALUES (?, ?, NULL, ?)",
                            {trimmed, json, nowIsoText()});
    }
    db().execute("UPDATE crm_segments SET name = ?, criteria = ?, note = NULL WHERE id = ?", {trimmed, json, *id});
    return *id;
}

void AudienceStore::deleteCrmSegment(std::int64_t id) {
    context_.requirePermission("crm.campaigns");
    db().execute("DELETE FROM crm_segments WHERE id = ?", {id});
}

// The initializers name only the filters that differ from the defaults and must follow the field
// order of AudienceCriteria. Equal minVisits and maxVisits of 1 mean exactly one visit.
std::vector<PresetSegment> presetSegments(const std::vector<std::string>& offered, int month) {
    const auto has = [&offered](std::string_view a) { return std::find(offered.begin(), offered.end(), a) != offered.end(); };
    std::vector<PresetSegment> out;
    const auto add = [&out](std::string name, AudienceCriteria c) { out.push_back({std::move(name), std::move(c)}); };
    if (has("patients")) {
        add("منقطعون منذ 6 أشهر", {.audience = "patients", .lastVisitOlder = 180, .noUpcoming = true});
        add("زاروا مرة واحدة فقط", {.audience = "patients", .minVisits = 1, .maxVisits = 1, .noUpcoming = true});
        add("أعلى المرضى إنفاقاً", {.audience = "patients", .minSpend = 5000.0});
        add("مواليد هذا الشهر", {.audience = "patients", .birthdayMonth = month});
    }
    add("عملاء لم يشتروا منذ 3 أشهر", {.audience = "customers", .lastVisitOlder = 90});
    add("أعلى العملاء شراءً", {.audience = "customers", .minSpend = 10000.0});
    if (has("guests")) add("نزلاء أقاموا خلال سنة", {.audience = "guests", .lastVisitWithin = 365});
    if (has("tenants")) add("مستأجرون تنتهي عقودهم خلال شهرين", {.audience = "tenants", .leaseEndWithin = 60});
    if (has("pilgrims")) add("معتمرون لم يعتمروا منذ سنة", {.audience = "pilgrims", .lastVisitOlder = 365});
    add("محتملون لم يحجزوا", {.audience = "leads"});
    return out;
}

// Matches by name alone: a segment that kept a preset's name but has other criteria is left as it
// is, and a renamed one gets its preset added again. The permission check happens inside each
// save.
int addPresetSegments(AudienceStore& store, const std::vector<std::string>& offered, int month) {
    std::set<std::string> names;
    for (const Row& r : store.listCrmSegments()) names.insert(r.text("name"));
    int added = 0;
    for (const PresetSegment& p : presetSegments(offered, month)) {
        if (names.contains(p.name)) continue;
        store.saveCrmSegment(p.criteria, p.name);
        ++added;
    }
    return added;
}

}  // namespace tesvar
