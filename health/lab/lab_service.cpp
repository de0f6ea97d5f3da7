/*
 * Carries a laboratory order from the worklist to a verified sample, over an SQL database reached
 * through the context. An order gets one sample row, which moves from pending to collected to
 * resulted to verified; rejection takes an unverified sample out of that path and recollection
 * puts it back at pending. Each step names the status it starts from in its own UPDATE, so the row
 * count tells whether the step took place. Saving results reads the active components, the
 * patient's gender and the stored values, then writes the status, the history and the values in
 * one transaction. The worklist queries are built from shared column, join and filter texts, so
 * the full list and the paged list follow the same rule.
 */
#include "health/lab/lab_service.h"

#include <map>
#include <set>

#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "core/format/utf8.h"
#include "database/gateway/data_gateway.h"

namespace tesvar {

namespace {

// The times and the reject reason stay none while their cells are NULL, and a user cell of NULL or
// 0 becomes none, so callers need no test for user 0.
LabSample labSampleFromRow(const Row& row) {
    LabSample s;
    s.id = row.integer("id");
    s.orderId = row.integer("order_id");
    s.visitId = row.integer("visit_id");
    s.barcode = row.text("barcode");
    s.sampleType = row.text("sample_type");
    s.status = row.text("status");
    s.collectedAt = row.optionalText("collected_at");
    s.resultedAt = row.optionalText("resulted_at");
    s.verifiedAt = row.optionalText("verified_at");
    s.rejectReason = row.optionalText("reject_reason");
    s.userId = labOptionalIdCell(row["user_id"]);
    s.verifiedBy = labOptionalIdCell(row["verified_by"]);
    return s;
}

}  // namespace

namespace {

// The aliases o, sc, p, d, v and s must be the ones the joins declare, and the trailing space is
// needed because FROM is appended directly. An order without a sample has a NULL doc_id and counts
// as pending.
const char* const kLabWorklistColumns =
    "o.id AS order_id, o.visit_id, o.service_id, o.status AS order_status, sc.name AS service_name, "
    "p.name AS patient_name, p.file_no, p.gender, p.birth_date, d.name AS doctor_name, v.visit_date, "
    "s.id AS doc_id, COALESCE(s.status, 'pending') AS doc_status, s.barcode ";

// The order, its sample and its visit: what the rule and the order of the list read.
const char* const kLabOrderJoins =
    "FROM service_catalog sc CROSS JOIN visit_orders o ON o.service_id = sc.id "
    "LEFT JOIN lab_samples s ON s.order_id = o.id CROSS JOIN visits v ON v.id = o.visit_id ";

// The filtered form holds one placeholder, the status, which has to be the first argument of the
// query. Without a filter the rule drops verified and rejected samples. An order with no sample
// row passes as pending in both forms, since the LEFT JOIN leaves its status NULL and COALESCE
// fills it.
std::string labWorklistWhere(bool filtered, bool openOnly) {
    std::string sql = "WHERE sc.category = 'lab' AND o.status <> 'cancelled' AND v.status <> 'cancelled'";
    // The open orders come from their own index, so the list costs what waits, not what was ever ordered;
    // the rule below still holds for every row read.
    if (openOnly) sql += " AND o.worklist_open = 1";
    sql += filtered ? " AND COALESCE(s.status, 'pending') = ?" : " AND COALESCE(s.status, 'pending') NOT IN ('verified', 'rejected')";
    return sql;
}

}  // namespace

// Decides whether a status filter may be narrowed to orders with worklist_open = 1. For "verified"
// and "rejected" it is false, so finished orders are searched without that condition.
bool labStatusIsOpen(std::string_view status) { return status == "pending" || status == "collected" || status == "resulted"; }

std::string labWorklistSql(bool filtered, bool openOnly) {
    // CROSS JOIN keeps the joins' order: the sample's status drops finished orders before their patient and
    // doctor are looked up. Ordered by (visit date, order) in C++ (orderWorkRowsInOrder): SQLite's sorter
    // would copy every wide row into a temporary b-tree and back.
    return std::string("SELECT ") + kLabWorklistColumns + kLabOrderJoins +
           "CROSS JOIN patients p ON p.id = v.patient_id CROSS JOIN doctors d ON d.id = v.doctor_id " +
           labWorklistWhere(filtered, openOnly);
}

// Arguments are bound in this order: the status when filtered, the cursor's visit date and order
// id when after is set, then the page size.
std::string labWorklistPageSql(bool filtered, bool openOnly, bool after) {
    // The page is chosen on the order, its sample and its visit alone, and only its rows are read whole; a
    // row whose patient or doctor the file does not hold says so in its last column (orderWorkPage).
    return orderWorklistPageSql(kLabWorklistColumns, kLabOrderJoins, labWorklistWhere(filtered, openOnly),
                                "LEFT JOIN lab_samples s ON s.order_id = o.id", after);
}

LabService::LabService(HealthContext context) : context_(std::move(context)) { context_.db(); }

std::vector<OrderWorkRow> LabService::listLabWorklist(const std::optional<std::string>& status) {
    // Without a status the rule itself leaves finished samples out, so openOnly can be true; with
    // one, it depends on whether that status is an open one.
    const Rows rows = status ? db().query(labWorklistSql(true, labStatusIsOpen(*status)), {*status})
                             : db().query(labWorklistSql(false, true));
    return orderWorkRowsInOrder(rows, true);
}

std::vector<OrderWorkRow> LabService::listLabWorklistPage(const std::optional<std::string>& status,
                                                          const std::optional<OrderWorkCursor>& after, std::size_t limit) {
    // Both texts are built once because orderWorkPage may read more than once to fill a page. The
    // form with cursor placeholders serves reads that continue after a row, the other a read from
    // the start.
    const std::string sql = labWorklistPageSql(status.has_value(), !status || labStatusIsOpen(*status), true);
    const std::string first = labWorklistPageSql(status.has_value(), !status || labStatusIsOpen(*status), false);
    return orderWorkPage(
        [&](const std::optional<OrderWorkCursor>& from, std::size_t rows) {
            // The order must match the placeholders. With status "collected", a cursor at order 57
            // and 50 rows, the arguments are "collected", the cursor's visit date, 57, 50; with
            // neither status nor cursor, just 50.
            Args args;
            if (status) args.emplace_back(*status);
            if (from) {
                args.emplace_back(from->visitDate);
                args.emplace_back(from->orderId);
            }
            args.emplace_back(static_cast<std::int64_t>(rows));
            return db().query(from ? sql : first, args);
        },
        after, limit, true);
}

std::vector<std::pair<std::int64_t, std::string>> LabService::listLabServices() {
    std::vector<std::pair<std::int64_t, std::string>> out;
    // At most 300 services are returned, the first by name, and the id settles the order of equal
    // names.
    for (const Row& row : db().query("SELECT id, code, name FROM service_catalog WHERE category = 'lab' AND is_active = 1 "
                                     "ORDER BY name, id LIMIT 300"))
        out.emplace_back(row.integer("id"), row.text("code") + " — " + row.text("name"));
    return out;
}

// Both the result lines and saving go through this list, so a deactivated component is neither
// shown for entry nor accepted in a save.
std::vector<LabComponent> LabService::listLabComponents(std::int64_t serviceId) {
    std::vector<LabComponent> out;
    for (const Row& row : db().query("SELECT * FROM lab_tests WHERE service_id = ? AND is_active = 1 ORDER BY seq, id", {serviceId}))
        out.push_back(labComponentFromRow(row));
    return out;
}

std::optional<LabSample> LabService::labSampleById(std::int64_t sampleId) {
    const Rows rows = db().query("SELECT * FROM lab_samples WHERE id = ?", {sampleId});
    if (rows.empty()) return std::nullopt;
    return labSampleFromRow(rows.front());
}

// Starts from the service's active components and looks up each one's stored result, so a
// component without a result still gets a line, with no value. A stored result whose component is
// no longer active gets none. An unknown sample gives an empty list.
std::vector<LabResultLine> LabService::labResultLines(std::int64_t sampleId) {
    const auto sample = labSampleById(sampleId);
    if (!sample) return {};
    // The sample row does not carry the service, so it is found through the order.
    const std::int64_t serviceId = queryInt(db(), "SELECT service_id FROM visit_orders WHERE id = ?", {sample->orderId});
    std::map<std::int64_t, Row> stored;
    for (const Row& row : db().query("SELECT * FROM lab_results WHERE sample_id = ?", {sampleId}))
        stored.emplace(row.integer("test_id"), row);
    std::vector<LabResultLine> lines;
    for (LabComponent& component : listLabComponents(serviceId)) {
        LabResultLine line;
        if (const auto it = stored.find(component.id.value_or(0)); it != stored.end()) {
            line.value = it->second.optionalText("value");
            line.flag = it->second.optionalText("flag");
            line.storedUnit = it->second.optionalText("unit");
            line.storedRange = it->second.optionalText("ref_range");
        }
        // The move comes after the lookup above, which still needs the component's id.
        line.component = std::move(component);
        lines.push_back(std::move(line));
    }
    return lines;
}

// None means either that the visit is not found or that the gender cell is NULL; labReferenceRange
// then takes the general limits.
std::optional<std::string> LabService::patientGenderOfVisit(std::int64_t visitId) {
    const Rows rows = db().query("SELECT p.gender FROM visits v JOIN patients p ON p.id = v.patient_id WHERE v.id = ?", {visitId});
    if (rows.empty()) return std::nullopt;
    return rows.front().optionalText("gender");
}

std::optional<std::int64_t> LabService::serviceOfLabSample(std::int64_t sampleId) {
    const std::int64_t id = queryInt(
        db(), "SELECT o.service_id FROM lab_samples s JOIN visit_orders o ON o.id = s.order_id WHERE s.id = ?", {sampleId});
    return id > 0 ? std::optional<std::int64_t>(id) : std::nullopt;
}

// The digits are normalized before the search, so a barcode entered as L followed by Arabic digits
// matches the stored ASCII form, such as "L0000042". Surrounding blanks are trimmed, and the rest
// must match exactly.
std::optional<std::int64_t> LabService::findLabSampleByBarcode(std::string_view text) {
    const std::int64_t id =
        queryInt(db(), "SELECT id FROM lab_samples WHERE barcode = ?", {std::string(utf8::trim(normalizeNumberText(text)))});
    return id > 0 ? std::optional<std::int64_t>(id) : std::nullopt;
}

std::vector<LabResultChange> LabService::labResultHistory(std::int64_t sampleId) {
    std::vector<LabResultChange> out;
    // The left joins keep a history row whose test or user no longer exists, with an empty name.
    // The user's name is the full name, or the username when the full name is NULL or empty.
    // Ordering by id puts earlier entries first.
    for (const Row& row : db().query(
             "SELECT h.*, COALESCE(t.name, '') AS test_name, COALESCE(NULLIF(u.full_name, ''), u.username, '') AS user_name "
             "FROM lab_result_history h LEFT JOIN lab_tests t ON t.id = h.test_id LEFT JOIN users u ON u.id = h.user_id "
             "WHERE h.sample_id = ? ORDER BY h.id",
             {sampleId})) {
        LabResultChange c;
        c.testId = row.integer("test_id");
        c.testName = row.text("test_name");
        c.oldValue = row.optionalText("old_value");
        c.newValue = row.optionalText("new_value");
        c.oldFlag = row.optionalText("old_flag");
        c.newFlag = row.optionalText("new_flag");
        c.userId = labOptionalIdCell(row["user_id"]);
        c.userName = row.text("user_name");
        c.changedAt = row.text("changed_at");
        out.push_back(std::move(c));
    }
    return out;
}

// Can be called repeatedly for an order: an existing sample's id is returned as it is. Otherwise
// the order must exist and belong to a service of category "lab", or a BusinessRuleError is
// thrown. The new row names no status, so it starts with the column's default.
std::int64_t LabService::ensureLabSample(std::int64_t orderId) {
    context_.requirePermission(kLabRight);
    if (const std::int64_t id = queryInt(db(), "SELECT id FROM lab_samples WHERE order_id = ?", {orderId}); id > 0) return id;
    const Rows rows = db().query(
        "SELECT o.visit_id, o.service_id, sc.category FROM visit_orders o JOIN service_catalog sc ON sc.id = o.service_id "
        "WHERE o.id = ?",
        {orderId});
    if (rows.empty() || rows.front().text("category") != "lab") throw BusinessRuleError(std::string(kNotLabOrder));
    const Row& order = rows.front();
    // The sample type comes from the first active component, in the same order as
    // listLabComponents. No component, a NULL or an empty text leads to "blood".
    const auto type = queryScalar(db(), "SELECT sample_type FROM lab_tests WHERE service_id = ? AND is_active = 1 ORDER BY seq, id LIMIT 1",
                                  {order["service_id"]});
    std::string sampleType = type && !type->isNull() ? type->toText() : std::string();
    if (sampleType.empty()) sampleType = "blood";
    // The unique order index keeps one sample when two desks collect at once: the second finds the first's.
    const std::int64_t id = db().execute(
        "INSERT INTO lab_samples (order_id, visit_id, barcode, sample_type) SELECT ?, ?, ?, ? "
        "WHERE NOT EXISTS (SELECT 1 FROM lab_samples WHERE order_id = ?)",
        {orderId, order["visit_id"], labSampleBarcode(orderId), sampleType, orderId});
    // No new id means the NOT EXISTS test found a sample made since the first look, and the query
    // below fetches it.
    if (id > 0) return id;
    return queryInt(db(), "SELECT id FROM lab_samples WHERE order_id = ?", {orderId});
}

// The right is checked inside ensureLabSample. Collecting a second time returns the same id but
// keeps the first time and user and writes no audit entry, because the update takes only a pending
// sample.
std::int64_t LabService::collectLabSample(std::int64_t orderId, std::optional<std::int64_t> userId) {
    const std::int64_t id = ensureLabSample(orderId);
    if (db().execute("UPDATE lab_samples SET status = 'collected', collected_at = ?, user_id = ? WHERE id = ? AND status = 'pending'",
                     {context_.nowText(), Value(userId), id}) > 0)
        context_.writeAudit("collect", "lab_samples", id, "order " + std::to_string(orderId));
    return id;
}

// A reason of blanks alone is refused. Rejecting an already rejected sample replaces its reason.
// The audit entry is written only when a row changed, so a verified or unknown sample leaves no
// trace of the call.
void LabService::rejectLabSample(std::int64_t sampleId, std::string_view reason) {
    context_.requirePermission(kLabRight);
    const std::string_view trimmedReason = utf8::trim(reason);
    if (trimmedReason.empty()) throw BusinessRuleError(std::string(kRejectReasonRequired));
    // A verified sample stays as it is, without an error.
    if (db().execute("UPDATE lab_samples SET status = 'rejected', reject_reason = ? WHERE id = ? AND status <> 'verified'",
                     {std::string(trimmedReason), sampleId}) > 0)
        context_.writeAudit("reject", "lab_samples", sampleId, {});
}

// Keeps the same row and barcode and sets it back to pending, the one status collectLabSample
// accepts. A sample in another status is left alone without an error.
void LabService::recollectLabSample(std::int64_t sampleId) {
    context_.requirePermission(kLabRight);
    db().execute("UPDATE lab_samples SET status = 'pending', reject_reason = NULL, collected_at = NULL WHERE id = ? AND status = 'rejected'",
                 {sampleId});
}

void LabService::saveLabResults(std::int64_t sampleId, const std::vector<std::pair<std::int64_t, std::string>>& entries) {
    context_.requirePermission(kLabRight);
    // One time is taken for the whole save, so the sample, its history rows and its results carry
    // the same stamp.
    const std::string now = context_.nowText();
    std::size_t changes = 0;
    db().transaction([&] {
        // Reset inside the block, so the count belongs to the run of the block that finishes.
        changes = 0;
        const auto sample = labSampleById(sampleId);
        if (!sample) throw BusinessRuleError(std::string(kSampleMissing));
        // Verified is tested first to give its own message; a pending or rejected sample falls to
        // the next line and is told to be collected first.
        if (sample->status == "verified") throw BusinessRuleError(std::string(kSampleVerified));
        if (sample->status != "collected" && sample->status != "resulted") throw BusinessRuleError(std::string(kCollectFirst));
        const auto gender = patientGenderOfVisit(sample->visitId);
        const std::int64_t serviceId = queryInt(db(), "SELECT service_id FROM visit_orders WHERE id = ?", {sample->orderId});
        std::map<std::int64_t, LabComponent> active;
        // value_or gives a copy of the id, and the component is moved only when the map builds its
        // entry, so the key is right whatever order the arguments are evaluated in.
        for (LabComponent& c : listLabComponents(serviceId)) active.emplace(c.id.value_or(0), std::move(c));
        // Value and flag as stored before this save, by test id, to be compared with the new ones
        // and copied into the history.
        std::map<std::int64_t, std::pair<std::optional<std::string>, std::optional<std::string>>> before;
        for (const Row& row : db().query("SELECT test_id, value, flag FROM lab_results WHERE sample_id = ?", {sampleId}))
            before[row.integer("test_id")] = {row.optionalText("value"), row.optionalText("flag")};

        // The guarded mark comes first: a sample verified or rejected by another desk since the read above
        // changes no row here, and the whole save is refused.
        std::vector<SqlStatement> statements;
        statements.emplace_back(
            "UPDATE lab_samples SET status = 'resulted', resulted_at = ? WHERE id = ? AND status IN ('collected', 'resulted')",
            Args{now, sampleId});
        std::set<std::int64_t> seen;
        for (const auto& [testId, text] : entries) {
            const auto it = active.find(testId);
            // Entries for tests outside the active components are skipped silently. For a test
            // listed twice, the first entry wins.
            if (it == active.end() || !seen.insert(testId).second) continue;
            const LabComponent& c = it->second;
            const std::string value(utf8::trim(text));
            const auto flag = labValueFlag(value, labReferenceRange(c, gender), c.refText);
            const auto old = before.find(testId);
            const std::optional<std::string> oldValue = old == before.end() ? std::nullopt : old->second.first;
            const std::optional<std::string> oldFlag = old == before.end() ? std::nullopt : old->second.second;
            // A missing old value equals an empty new one, so leaving a blank field blank adds no
            // history while the flag also stays none. If "4.5" is stored and " 4.5 " is entered,
            // the trimmed texts match; a history row then appears only if the flag differs, as it
            // may after the component's limits were edited.
            if (oldValue.value_or(std::string()) != value || oldFlag != flag) {
                ++changes;
                statements.emplace_back(
                    "INSERT INTO lab_result_history (sample_id, test_id, old_value, new_value, old_flag, new_flag, user_id, changed_at) "
                    "VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                    Args{sampleId, testId, Value(oldValue), value, Value(oldFlag), Value(flag), Value(context_.userId), now});
            }
            // Written for each accepted entry, changed or not, so the unit, range text and entry
            // time are refreshed too. The unit and range are stored as copies, which keeps them as
            // they were at entry when the component is edited later.
            statements.emplace_back(
                "INSERT OR REPLACE INTO lab_results (sample_id, test_id, value, flag, unit, ref_range, entered_at) "
                "VALUES (?, ?, ?, ?, ?, ?, ?)",
                Args{sampleId, testId, value, Value(flag), Value(c.unit), labReferenceRangeText(c, gender), now});
        }
        // Run apart from the batch because its row count decides whether the save may go on.
        const std::int64_t marked = db().execute(statements.front().sql, statements.front().args);
        if (marked == 0) {
            // The sample is read again only to choose the message that fits its present state.
            const auto now_ = labSampleById(sampleId);
            if (!now_) throw BusinessRuleError(std::string(kSampleMissing));
            if (now_->status == "verified") throw BusinessRuleError(std::string(kSampleVerified));
            throw BusinessRuleError(std::string(kCollectFirst));
        }
        // The mark has already run and must not run twice; with no accepted entries nothing is
        // left for the batch.
        statements.erase(statements.begin());
        if (!statements.empty()) db().batch(statements);
    });
    // Reached only when the transaction did not throw, so a refused save is not audited. The entry
    // is written even when the count is 0.
    context_.writeAudit("save", "lab_samples", sampleId, "changed " + std::to_string(changes));
}

// One non-blank value is enough; components without a value do not hold verification back. A
// missing sample, a status other than resulted and results that are all blank end in the same
// error.
void LabService::verifyLabSample(std::int64_t sampleId, std::optional<std::int64_t> userId) {
    context_.requirePermission(kLabVerifyRight);
    // One statement: the status and the non-blank value are read where the status is written, so a save
    // or rejection since the dialog was drawn is never verified unseen.
    const std::int64_t changed = db().execute(
        "UPDATE lab_samples SET status = 'verified', verified_at = ?, verified_by = ? WHERE id = ? AND status = 'resulted' "
        "AND EXISTS (SELECT 1 FROM lab_results WHERE sample_id = ? AND TRIM(COALESCE(value, '')) <> '')",
        {context_.nowText(), Value(userId), sampleId, sampleId});
    if (changed == 0) throw BusinessRuleError(std::string(kNothingToVerify));
    context_.writeAudit("verify", "lab_samples", sampleId, {});
}

// Either right is sufficient, but the refusal names only the setup right.
void LabService::requireComponentEditor() const {
    if (!context_.allowed(kClinicSetupRight) && !context_.allowed(kLabVerifyRight))
        throw BusinessRuleError(missingPermissionText(kClinicSetupRight));
}

// A component without an id is inserted and receives its new id through the reference, so saving
// the same object again updates that row.
std::int64_t LabService::saveLabComponent(LabComponent& component) {
    requireComponentEditor();
    if (utf8::trim(component.name).empty()) throw BusinessRuleError(std::string(kComponentNameRequired));
    const auto columns = labComponentColumns(component);
    if (!component.id) {
        std::string names, marks;
        Args args;
        for (const auto& [name, value] : columns) {
            // Names and marks grow together, one mark for each column, as in "service_id, seq"
            // with "?, ?". The values are bound, not written into the text.
            names += (names.empty() ? "" : ", ") + name;
            marks += marks.empty() ? "?" : ", ?";
            args.push_back(value);
        }
        component.id = db().execute("INSERT INTO lab_tests (" + names + ") VALUES (" + marks + ")", args);
    } else {
        std::string sets;
        Args args;
        for (const auto& [name, value] : columns) {
            sets += (sets.empty() ? "" : ", ") + name + " = ?";
            args.push_back(value);
        }
        // The id goes last because its placeholder follows those of the SET list.
        args.emplace_back(*component.id);
        db().execute("UPDATE lab_tests SET " + sets + " WHERE id = ?", args);
    }
    return *component.id;
}

// The row is kept, so the result history can still show the component's name.
void LabService::deactivateLabComponent(std::int64_t componentId) {
    requireComponentEditor();
    db().execute("UPDATE lab_tests SET is_active = 0 WHERE id = ?", {componentId});
}

}  // namespace tesvar
