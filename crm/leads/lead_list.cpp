/*
 * Reads leads for the flat web list and for the pipeline columns, and writes the follow-up of one
 * lead. Both lists build their SQL piece by piece, adding each bound value as its placeholder is
 * added, so the two orders must stay in step. The free functions hold the mapping between web
 * status and pipeline stage, and the update relies on that mapping. Text defaults for stage and
 * module are applied on reading, not stored.
 */
#include "crm/leads/lead_list.h"

#include <algorithm>

#include "core/dates/dates.h"
#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "core/format/utf8.h"
#include "database/gateway/data_gateway.h"

namespace tesvar {

namespace {

// A stored 0 counts as no link, just like NULL, so callers need only test whether the optional is
// filled.
std::optional<std::int64_t> leadOptionalId(const Row& row, std::string_view column) {
    const Value& v = row[column];
    if (v.isNull()) return std::nullopt;
    const std::int64_t id = toIntOrZero(v);
    if (id == 0) return std::nullopt;
    return id;
}

// The LIKE pattern of a search text: "%text%", the text's own "%", "_" and backslash taken literally.
std::string leadSearchPattern(std::string_view text) {
    // "50%_a" becomes "%50\%\_a%". The backslashes work only with the ESCAPE '\' clause that each
    // LIKE in this code carries. An empty text would give "%%", so callers skip the condition
    // instead.
    std::string out = "%";
    for (const char c : text) {
        if (c == '%' || c == '_' || c == '\\') out += '\\';
        out += c;
    }
    return out + "%";
}

}  // namespace

std::int64_t Lead::id() const { return row.integer("id"); }

std::string Lead::stage() const {
    const std::string s = row.text("stage");
    return s.empty() ? std::string("new") : s;
}

std::string Lead::leadModule() const {
    const std::string m = row.text("module");
    return m.empty() ? std::string("clinic") : m;
}

std::optional<std::int64_t> Lead::leadPatientId() const { return leadOptionalId(row, "patient_id"); }
std::optional<std::int64_t> Lead::leadPartnerId() const { return leadOptionalId(row, "partner_id"); }

bool isWebLeadStatus(std::string_view status) {
    return std::find(kWebLeadStatusOrder.begin(), kWebLeadStatusOrder.end(), status) != kWebLeadStatusOrder.end();
}

std::string webLeadStatusLabel(std::string_view status) {
    if (status == "new") return "جديد";
    if (status == "contacted") return "تم التواصل";
    if (status == "no_answer") return "لم يرد";
    if (status == "booked") return "حُجز موعد";
    if (status == "not_interested") return "غير مهتم";
    if (status == "duplicate") return "مكرر";
    return std::string(status);
}

std::string leadShownStatusLabel(const Lead& lead) {
    // All three conditions must hold: a lead of another line with a partner but still at stage
    // "booked" shows the label of its web status.
    if (lead.leadModule() != "clinic" && lead.leadPartnerId() && lead.stage() == "visited") return "صار عميلاً";
    return webLeadStatusLabel(lead.status());
}

std::string stageForWebStatus(std::string_view status) {
    if (status == "contacted" || status == "no_answer") return "contacted";
    if (status == "booked") return "booked";
    if (status == "not_interested" || status == "duplicate") return "lost";
    return "new";
}

// Going to a web status and back loses detail: "interested" becomes "contacted", which maps back
// to stage "contacted", and "visited" comes back as "booked". updateWebLeadStatus therefore
// protects those two stages in its SQL.
std::string webStatusForStage(std::string_view stage, std::string_view currentStatus, std::string_view lostReason) {
    if (stage == "contacted") return currentStatus == "no_answer" ? "no_answer" : "contacted";
    if (stage == "interested") return "contacted";
    if (stage == "booked" || stage == "visited") return "booked";
    if (stage == "lost") return lostReason == "duplicate" ? "duplicate" : "not_interested";
    return "new";
}

std::string leadDayAfter(std::string_view day) {
    try {
        // The calendar does the carrying: "2024-02-29" gives "2024-03-01" and "2024-12-31" gives
        // "2025-01-01".
        return addDaysIso(day, 1);
    } catch (const std::exception&) {
        return std::string(day);
    }
}

// The result of db() is dropped; the call is there to throw now, since the private db()
// dereferences the gateway without a test. It goes through context_ because the parameter has
// already been moved from.
LeadListStore::LeadListStore(CrmContext context) : context_(std::move(context)) { context_.db(); }

std::vector<Lead> LeadListStore::listWebLeads(const WebLeadFilter& filter) {
    std::string sql = "SELECT * FROM leads WHERE ";
    Args args;
    if (filter.basis == "preferred" || filter.basis == "follow_up") {
        // Both columns hold a bare date, so the inclusive range is exact.
        sql += filter.basis == "preferred" ? "preferred_date BETWEEN ? AND ?" : "follow_up_date BETWEEN ? AND ?";
        args = {filter.from, filter.to};
    } else {
        // This column holds a time as well: "2024-03-05T18:00:00" sorts after "2024-03-05", so an
        // inclusive end would lose the last day. Comparing below "2024-03-06" keeps it.
        sql += "received_at >= ? AND received_at < ?";
        args = {filter.from, leadDayAfter(filter.to)};
    }
    // On the received basis "+status" keeps the planner on the date's index: a period holds few leads, a
    // status a great many. The other two dates have no index of their own, so the status index may serve.
    const bool byReceived = filter.basis != "preferred" && filter.basis != "follow_up";
    const std::string statusColumn = byReceived ? "+status" : "status";
    if (filter.status) {
        // "open" is no stored status but stands for three of them, so it binds no value; any other
        // filter value is compared as given.
        if (*filter.status == "open") {
            sql += " AND " + statusColumn + " IN ('new', 'contacted', 'no_answer')";
        } else {
            sql += " AND " + statusColumn + " = ?";
            args.emplace_back(*filter.status);
        }
    }
    const std::string_view search = utf8::trim(filter.search);
    if (!search.empty()) {
        sql += " AND (name LIKE ? ESCAPE '\\' OR mobile LIKE ? ESCAPE '\\' OR service LIKE ? ESCAPE '\\' "
               "OR source LIKE ? ESCAPE '\\')";
        // One value for each of the four placeholders above; a column added to the search needs
        // the count raised too.
        for (int i = 0; i < 4; ++i) args.emplace_back(leadSearchPattern(search));
    }
    // The order is by received time on every basis, so when the limit cuts, the leads received
    // earliest drop out, even in a list by follow-up date.
    sql += " ORDER BY received_at DESC LIMIT 2000";
    std::vector<Lead> out;
    for (Row& row : db().query(sql, args)) out.push_back(Lead{std::move(row)});
    return out;
}

PipelineLeads LeadListStore::listPipelineLeads(const PipelineFilter& filter) {
    // The left joins keep leads that have no source or assignee; their joined names are then null.
    std::string sql =
        "SELECT l.*, s.name AS source_name, u.full_name AS assignee FROM leads l "
        "LEFT JOIN crm_sources s ON s.id = l.source_id LEFT JOIN users u ON u.id = l.assigned_to "
        "WHERE l.received_at >= ? AND l.received_at < ?";
    Args args{filter.from, leadDayAfter(filter.to)};
    if (filter.module) {
        // The same default as leadModule(): a filter of "clinic" also finds rows whose module is
        // NULL or empty.
        sql += " AND COALESCE(NULLIF(l.module, ''), 'clinic') = ?";
        args.emplace_back(*filter.module);
    }
    if (filter.sourceId) {
        sql += " AND l.source_id = ?";
        args.emplace_back(*filter.sourceId);
    }
    if (filter.assigneeId) {
        sql += " AND l.assigned_to = ?";
        args.emplace_back(*filter.assigneeId);
    }
    const std::string_view search = utf8::trim(filter.search);
    if (!search.empty()) {
        sql += " AND (l.name LIKE ? ESCAPE '\\' OR l.mobile LIKE ? ESCAPE '\\' OR l.service LIKE ? ESCAPE '\\')";
        for (int i = 0; i < 3; ++i) args.emplace_back(leadSearchPattern(search));
    }
    sql += " ORDER BY l.received_at DESC LIMIT 3000";

    PipelineLeads out;
    // All six columns are created up front, so a stage without leads still appears, empty and in
    // its place.
    for (std::string_view stage : kPipelineStageOrder) out.emplace_back(std::string(stage), std::vector<Lead>{});
    for (Row& row : db().query(sql, args)) {
        Lead lead{std::move(row)};
        // The stage is copied before the lead is moved into its column, and the break stops the
        // search right after that move. A lead with an unknown stage lands nowhere but still
        // counts toward the 3000.
        const std::string stage = lead.stage();
        for (auto& [code, leads] : out)
            if (code == stage) {
                leads.push_back(std::move(lead));
                break;
            }
    }
    return out;
}

// Validates first, then writes everything in a single UPDATE whose CASE branches look at the
// stored row. A lead at "visited" given "booked" stays "visited"; given "new" it returns to "new",
// yet keeps its contact times.
void LeadListStore::updateWebLeadStatus(std::int64_t leadId, const std::optional<std::string>& followUpDate,
                                        const std::optional<std::string>& staffNote, std::string_view status) {
    context_.requirePermission("clinic.leads");
    if (!isWebLeadStatus(status)) throw BusinessRuleError(std::string(kUnknownWebLeadStatus));
    // An UPDATE that matches no row raises no error, so a missing lead has to be caught
    // beforehand.
    if (queryInt(db(), "SELECT COUNT(*) FROM leads WHERE id = ?", {leadId}) == 0)
        throw BusinessRuleError(std::string(kLeadNotFound));
    // Bound four times below: three for the stage CASE and one for the lost_reason test. The
    // values follow the placeholders strictly by position.
    const std::string stage = stageForWebStatus(status);
    const std::string now = context_.nowIso();
    // Used only when the stage becomes "lost" and no reason is stored: a stored "price" survives
    // "not_interested", while NULL or an empty reason takes the status itself.
    const Value lostDefault = status == "duplicate" || status == "not_interested" ? Value(status) : Value();
    // One statement computes the stage, the reason and the contact times from the stored row, so a device
    // copy that lags behind never feeds old values back.
    db().execute(
        "UPDATE leads SET status = ?, follow_up_date = ?, staff_note = ?, handled_by = ?, handled_at = ?, "
        "stage = CASE WHEN ? = 'contacted' AND stage = 'interested' THEN stage "
        "WHEN ? = 'booked' AND stage = 'visited' THEN stage ELSE ? END, "
        "lost_reason = CASE WHEN ? = 'lost' THEN COALESCE(NULLIF(lost_reason, ''), ?) ELSE NULL END, "
        "first_contact_at = CASE WHEN ? <> 'new' THEN COALESCE(first_contact_at, ?) ELSE first_contact_at END, "
        "last_contact_at = CASE WHEN ? <> 'new' THEN ? ELSE last_contact_at END WHERE id = ?",
        {std::string(status), followUpDate, staffNote, context_.userId, now, stage, stage, stage, stage, lostDefault,
         std::string(status), now, std::string(status), now, leadId});
}

}  // namespace tesvar
