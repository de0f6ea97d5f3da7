/*
 * Turns raw rows of portal_requests into cleaned PortalRequest values and carries out the
 * reception's decision on them. Each row read goes through requestFromRow, which strips and caps
 * the portal's text, so listing, matching and confirming work on the same cleaned fields.
 * Confirming reads the request again inside a transaction, claims it, settles the patient, books
 * the appointment and links both ids back. Rejecting is a single conditional update. Both need
 * requireHandler first, because they dereference the context's user id.
 */
#include "health/reception/portal_request_store.h"

#include "company/messaging/whatsapp_outbox.h"
#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "core/format/utf8.h"
#include "database/gateway/data_gateway.h"
#include "health/clinic/patient_store.h"
#include "health/reception/appointment_service.h"

namespace tesvar {

namespace {

// The line feed is tested first because it also lies below 0x20, and the next test would strip it
// even from a note. Tabs and carriage returns get no such exception, so a note's CR LF pair comes
// out as a single line feed.
bool isStripped(char32_t cp, bool keepLineFeeds) {
    if (cp == U'\n') return !keepLineFeeds;
    if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) return true;
    if (cp >= 0x202A && cp <= 0x202E) return true;
    if (cp >= 0x2066 && cp <= 0x2069) return true;
    return false;
}

// Runs on text that is already cleaned, so an identity number of nothing but spaces or control
// characters ends up absent rather than empty. matchPortalPatient relies on this to skip the
// identity search instead of looking for an empty id_no.
std::optional<std::string> presentOrNone(std::string text) {
    if (text.empty()) return std::nullopt;
    return text;
}

PortalRequest requestFromRow(const Row& row) {
    PortalRequest r;
    r.id = row.integer("id");
    r.patientName = cleanPortalText(row.text("patient_name"), kPortalNameMax);
    r.mobile = cleanPortalText(row.text("mobile"), kPortalMobileMax);
    // The null test comes before the text is read, and a null column then takes the same path as
    // an empty one: both give no identity number.
    r.idNo = presentOrNone(cleanPortalText(row["id_no"].isNull() ? std::string() : row.text("id_no"), kPortalIdMax));
    r.doctorId = row.integer("doctor_id");
    // The name comes from the LEFT JOIN, so it is null when the request's doctor_id has no doctors
    // row.
    if (!row["doctor_name"].isNull()) r.doctorName = row.text("doctor_name");
    r.date = cleanPortalText(row.text("appt_date"), 10);
    r.startTime = cleanPortalText(row.text("start_time"), 5);
    r.note = presentOrNone(cleanPortalText(row["note"].isNull() ? std::string() : row.text("note"), kPortalNoteMax, true));
    r.status = row.text("status");
    if (!row["patient_id"].isNull()) r.patientId = row.integer("patient_id");
    if (!row["appointment_id"].isNull()) r.appointmentId = row.integer("appointment_id");
    return r;
}

// The LEFT JOIN keeps a request in the list even when its doctor is gone. The text ends in a space
// because the callers append their WHERE clause directly, using the alias r.
constexpr std::string_view kRequestSelect =
    "SELECT r.*, d.name AS doctor_name FROM portal_requests r LEFT JOIN doctors d ON d.id = r.doctor_id ";

}  // namespace

// Decodes one code point at a time, with utf8::next moving pos forward, so the cap counts
// characters and never cuts inside a multi-byte one.
std::string cleanPortalText(std::string_view text, std::size_t maxChars, bool keepLineFeeds) {
    std::string kept;
    kept.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const char32_t cp = utf8::next(text, pos);
        if (!isStripped(cp, keepLineFeeds)) utf8::append(kept, cp);
    }
    // The inner trim keeps leading spaces from using up the cap, and the outer one removes a space
    // left at the cut. With maxChars 5, "  Omar Ali" becomes "Omar Ali", then "Omar ", then
    // "Omar".
    return std::string(utf8::trim(utf8::prefix(utf8::trim(kept), maxChars)));
}

const std::vector<std::pair<std::string_view, std::string_view>>& portalStatusLabels() {
    // Built once and kept for the life of the program, so the returned reference stays valid; the
    // views point at string literals.
    static const std::vector<std::pair<std::string_view, std::string_view>> table = {
        {"new", "جديد"}, {"confirmed", "مؤكَّد"}, {"rejected", "مرفوض"}};
    return table;
}

std::string portalStatusLabel(std::string_view code) {
    for (const auto& [c, label] : portalStatusLabels())
        if (c == code) return std::string(label);
    return std::string(code);
}

// The identity part is added only when present: "Name · mobile", or "Name · mobile · identity".
std::string portalRequestTitle(const PortalRequest& r) {
    std::string text = r.patientName + " · " + r.mobile;
    if (r.idNo) text += " · " + *r.idNo;
    return text;
}

std::string portalRequestSubtitle(const PortalRequest& r) {
    std::string text = r.date + " " + r.startTime + " · " + r.doctorName.value_or("");
    if (r.note) text += " · " + *r.note;
    return text;
}

// The result of context_.db() is dropped; the call is made for its exception when no database is
// open. The private db() dereferences the gateway without a check, so this has to run first. It
// uses the member because the parameter has already been moved from.
PortalRequestStore::PortalRequestStore(HealthContext context) : context_(std::move(context)) { context_.db(); }

// Once this returns, *context_.userId may be dereferenced, which both confirm and reject do when
// they fill handled_by. The permission is tested before the user, so a caller lacking both gets
// the permission error.
void PortalRequestStore::requireHandler() const {
    context_.requirePermission(kAppointmentsRight);
    if (!context_.userId) throw BusinessRuleError(std::string(kPortalNoUser));
}

std::vector<PortalRequest> PortalRequestStore::listPortalRequests(std::string_view status) {
    // The status only selects one of two fixed endings and is itself bound as a parameter, so an
    // unknown status gives an empty list. The id as last sort key keeps requests for the same date
    // and time in a stable order.
    const std::string sql = std::string(kRequestSelect) +
                            (status == "new" ? "WHERE r.status = ? ORDER BY r.appt_date, r.start_time, r.id"
                                             : "WHERE r.status = ? ORDER BY r.id DESC LIMIT 300");
    std::vector<PortalRequest> out;
    for (const Row& row : db().query(sql, {std::string(status)})) out.push_back(requestFromRow(row));
    return out;
}

std::optional<PortalRequest> PortalRequestStore::requestById(std::int64_t id) {
    const Rows rows = db().query(std::string(kRequestSelect) + "WHERE r.id = ?", {id});
    if (rows.empty()) return std::nullopt;
    return requestFromRow(rows.front());
}

// The identity number is tried first, but one that finds nobody does not end the search: the
// mobile is still tried. When several active patients qualify, the lowest id wins in both
// searches.
std::optional<Patient> PortalRequestStore::matchPortalPatient(const PortalRequest& request) {
    if (request.idNo) {
        const Rows rows = db().query("SELECT * FROM patients WHERE is_active = 1 AND id_no = ? ORDER BY id LIMIT 1", {*request.idNo});
        if (!rows.empty()) return patientFromRow(rows.front());
    }
    const std::string wanted = normalizeMobileIntl(request.mobile);
    // Fewer than eight characters would make the subtraction below wrap around, and would be too
    // little to identify a patient. For "123456789012" the search pattern is "%56789012".
    if (wanted.size() < 8) return std::nullopt;
    // Candidates by the last eight digits, then compared whole in the international form.
    const Rows rows = db().query("SELECT * FROM patients WHERE is_active = 1 AND mobile LIKE ? ORDER BY id",
                                 {"%" + wanted.substr(wanted.size() - 8)});
    // The suffix search also brings in numbers that differ only before the last eight digits;
    // comparing the whole normalized form drops them.
    for (const Row& row : rows)
        if (normalizeMobileIntl(row.text("mobile")) == wanted) return patientFromRow(row);
    return std::nullopt;
}

// A patientId given by the caller is used as it is, and no matching takes place. Every refusal
// inside the transaction is a throw, which is what undoes the steps already made, so a new check
// placed after the claim must throw too and not return.
std::int64_t PortalRequestStore::confirmPortalRequest(std::int64_t requestId, std::optional<std::int64_t> patientId) {
    requireHandler();
    const std::int64_t appointmentId = db().transaction([&] {
        const auto request = requestById(requestId);
        if (!request) throw BusinessRuleError(std::string(kPortalRequestMissing));
        // Gives an early answer for a request already handled. It does not replace the status
        // condition in the update below, since another desk can act between this read and that
        // write.
        if (request->status != "new") throw BusinessRuleError(std::string(kPortalRequestHandled));
        AppointmentService appointments(context_);
        const auto doctor = appointments.doctorById(request->doctorId);
        if (!doctor) throw BusinessRuleError(std::string(kPortalDoctorMissing));
        // An appointment marked cancelled or no_show no longer holds its slot, so the same doctor,
        // date and start time can be booked again.
        const auto slotFree = [&] {
            return queryInt(db(),
                            "SELECT COUNT(*) FROM appointments WHERE doctor_id = ? AND appt_date = ? AND start_time = ? "
                            "AND status NOT IN ('cancelled', 'no_show')",
                            {request->doctorId, request->date, request->startTime}) == 0;
        };
        // Both ends of a leave count as leave: one from 2025-03-10 to 2025-03-12 refuses the 10th,
        // the 11th and the 12th, and allows the 13th.
        if (queryInt(db(), "SELECT COUNT(*) FROM doctor_leaves WHERE doctor_id = ? AND from_date <= ? AND to_date >= ?",
                     {request->doctorId, request->date, request->date}) > 0)
            throw BusinessRuleError(std::string(kDoctorOnLeave));
        if (!slotFree()) throw BusinessRuleError(std::string(kSlotTaken));
        // Claimed by an update that needs the request still new: of two desks confirming at once, the second
        // changes no row and stops here, before any file or appointment is written.
        if (db().execute("UPDATE portal_requests SET status = 'confirmed', handled_at = ?, handled_by = ? "
                         "WHERE id = ? AND status = 'new'",
                         {context_.nowText(), *context_.userId, requestId}) != 1)
            throw BusinessRuleError(std::string(kPortalRequestHandled));
        // The patient is settled in three steps: the caller's choice, then a match, then a new
        // file. After them the optional holds a value, which the booking dereferences.
        std::optional<std::int64_t> patient = patientId;
        if (!patient) {
            if (auto found = matchPortalPatient(*request)) patient = found->id;
        }
        if (!patient) {
            Patient file;
            file.name = request->patientName;
            file.idType = "national";
            file.idNo = request->idNo;
            file.mobile = request->mobile;
            file.isActive = true;
            file.vatBasis = "auto";
            patient = PatientStore(context_).savePatient(file);
        }
        const std::int64_t id = appointments.bookAppointment(request->date, *doctor, request->note, *patient,
                                                             request->startTime, context_.userId, "portal");
        // A second update is needed because neither the patient nor the appointment id was known
        // when the request was claimed.
        db().execute("UPDATE portal_requests SET patient_id = ?, appointment_id = ? WHERE id = ?", {*patient, id, requestId});
        return id;
    });
    // Reached only after the transaction has returned an id, so a refused confirmation writes no
    // audit row here.
    context_.writeAudit("confirm", "portal_requests", requestId, "appointment " + std::to_string(appointmentId));
    return appointmentId;
}

// One statement both tests and changes the status, so a confirmed request cannot be turned into a
// rejected one. Unlike confirming, a handled or unknown request does not throw; it gives 0 and
// leaves no audit row.
std::int64_t PortalRequestStore::rejectPortalRequest(std::int64_t requestId) {
    requireHandler();
    const std::int64_t changed = db().execute(
        "UPDATE portal_requests SET status = 'rejected', handled_at = ?, handled_by = ? WHERE id = ? AND status = 'new'",
        {context_.nowText(), *context_.userId, requestId});
    if (changed > 0) context_.writeAudit("reject", "portal_requests", requestId, "rejected");
    return changed;
}

}  // namespace tesvar
