/*
 * Turns doctors' weekly periods, leave rows and existing appointments into free start times, and
 * writes bookings, status changes and reminder messages back through the context's gateway. Two
 * free SELECT results feed the lists and single lookups through one shared column list, while the
 * writing methods wrap their SQL in slotGuarded so that a clash found by the database reads like
 * one found by the code. Rescheduling reuses bookAppointment, so both apply the same leave and
 * taken checks. The status table near the top decides which codes may be stored, and the menu
 * functions build on those codes. The service keeps no appointment data between calls; its state
 * is the context alone.
 */
#include "health/reception/appointment_service.h"

#include <algorithm>

#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "core/format/utf8.h"
#include "database/gateway/data_gateway.h"
#include "health/clinic/clinic_setup_repository.h"

namespace tesvar {

namespace {

// Ends with a space because callers append their WHERE directly. The inner joins mean an
// appointment is returned only while its patient and doctor rows exist. The aliases keep the
// patient's and the doctor's name apart, since both tables call the column name.
constexpr std::string_view kAppointmentColumns =
    "SELECT a.*, p.name AS patient_name, p.mobile AS patient_mobile, p.file_no, d.name AS doctor_name "
    "FROM appointments a JOIN patients p ON p.id = a.patient_id JOIN doctors d ON d.id = a.doctor_id ";

// ASCII letters, digits and underscore only, so a placeholder name never contains bytes of Arabic
// text, which lie outside these ranges in UTF-8.
bool isWord(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The slot index's violation, however the gateway words it (the file's own message, or the data server's
// relayed text).
bool isSlotViolation(const std::exception& e) {
    // The gateway may carry the database's own text in the cause instead of in what(), so both are
    // joined before the search.
    std::string text = e.what();
    if (const auto* db = dynamic_cast<const DbException*>(&e); db && db->cause()) text += " " + *db->cause();
    // Matches either the index name or SQLite's wording, which lists the table's columns and not
    // the index. A rename of the index or the table has to be repeated here, or the clash reaches
    // the user as a raw database error.
    return text.find("ux_appt_slot") != std::string::npos ||
           text.find("UNIQUE constraint failed: appointments.") != std::string::npos;
}

// Runs the body and returns its result, translating a slot clash into the same BusinessRuleError
// the explicit check throws. It goes around the whole transaction, so a violation is translated
// after it has left the transaction call.
template <class Body>
auto slotGuarded(Body&& body) {
    try {
        return body();
    } catch (const BusinessRuleError&) {
        // Rule errors pass through untouched. This handler must stay ahead of the std::exception
        // one, so that a refusal such as the leave message is never tested or reworded, including
        // when guards are nested by a reschedule.
        throw;
    } catch (const std::exception& e) {
        if (isSlotViolation(e)) throw BusinessRuleError(std::string(kSlotTaken));
        throw;
    }
}

}  // namespace

const std::vector<std::pair<std::string_view, std::string_view>>& appointmentStatusLabels() {
    // Built once on the first call and kept for the life of the program, so the returned reference
    // and the views into the literals stay valid.
    static const std::vector<std::pair<std::string_view, std::string_view>> table = {
        {"booked", "محجوز"},    {"confirmed", "مؤكَّد"}, {"arrived", "حضر"},
        {"cancelled", "ملغى"}, {"no_show", "لم يحضر"}, {"done", "منتهٍ"}};
    return table;
}

std::string appointmentStatusLabel(std::string_view code) {
    for (const auto& [c, label] : appointmentStatusLabels())
        if (c == code) return std::string(label);
    // An unlisted code comes back as its own label, so a row with an unexpected status can still
    // be displayed.
    return std::string(code);
}

bool isKnownAppointmentStatus(std::string_view code) {
    const auto& table = appointmentStatusLabels();
    return std::any_of(table.begin(), table.end(), [&](const auto& p) { return p.first == code; });
}

bool appointmentIsOpen(std::string_view status) { return status == "booked" || status == "confirmed"; }

std::vector<AppointmentMenuItem> appointmentMenuItems(std::string_view status, bool mayBook, bool mayReceive) {
    std::vector<AppointmentMenuItem> items;
    // Both conditions come before any item is added, so the reception right alone gives an empty
    // menu. With mayBook true, mayReceive false and status "confirmed", the result is resched,
    // no_show, cancelled.
    if (!mayBook || !appointmentIsOpen(status)) return items;
    if (mayReceive) items.push_back({"تسجيل الوصول", "arrive"});
    if (status == "booked") items.push_back({"تأكيد", "confirmed"});
    items.push_back({"تأجيل", "resched"});
    items.push_back({"لم يحضر", "no_show"});
    items.push_back({"إلغاء", "cancelled"});
    return items;
}

// "arrive" and "resched" are menu values and not status codes, so they must be caught here;
// setAppointmentStatus would refuse them as unknown. The remaining menu values, confirmed, no_show
// and cancelled, are codes that can be stored as they are.
AppointmentMenuAct appointmentMenuAct(std::string_view value) {
    if (value == "arrive") return AppointmentMenuAct::checkIn;
    if (value == "resched") return AppointmentMenuAct::reschedule;
    return AppointmentMenuAct::setStatus;
}

std::string fillReminderText(std::string_view templateText, const ReminderValues& values) {
    std::string out;
    out.reserve(templateText.size() + 64);
    std::size_t i = 0;
    while (i < templateText.size()) {
        if (templateText[i] == '{') {
            // j runs to the first character that cannot belong to a name. The placeholder counts
            // only if that character is a closing brace and at least one name character was read,
            // so "{}" and an unclosed "{time" stay as text.
            std::size_t j = i + 1;
            while (j < templateText.size() && isWord(templateText[j])) ++j;
            if (j < templateText.size() && templateText[j] == '}' && j > i + 1) {
                const std::string_view name = templateText.substr(i + 1, j - i - 1);
                const std::string* value = name == "clinic"    ? &values.clinic
                                           : name == "patient" ? &values.patient
                                           : name == "doctor"  ? &values.doctor
                                           : name == "date"    ? &values.date
                                           : name == "time"    ? &values.time
                                                               : nullptr;
                if (value) {
                    out += *value;
                    // Continues after the closing brace, which leaves the inserted value out of
                    // the scan.
                    i = j + 1;
                    continue;
                }
            }
        }
        // Copies one character and moves on by one, so a brace that opens no known placeholder
        // does not hide a later one: in "{{date}" the first brace is copied and "{date}" is then
        // replaced.
        out += templateText[i++];
    }
    return std::string(utf8::trim(out));
}

std::string reminderCountsText(const ReminderCounts& c) {
    return "أُرسل " + std::to_string(c.sent) + " · فشل " + std::to_string(c.failed) + " · بلا جوال " +
           std::to_string(c.withoutMobile);
}

// The db() call is made for its check alone: it fails at construction when no database is open,
// before the private db() dereferences the gateway pointer.
AppointmentService::AppointmentService(HealthContext context) : context_(std::move(context)) { context_.db(); }

bool AppointmentService::onLeave(std::int64_t doctorId, std::string_view date) {
    // Both ends of a leave count as leave days: one from 2025-06-10 to 2025-06-12 covers the 10th
    // and the 12th. The comparison is on text, which follows the calendar only for dates written
    // as yyyy-mm-dd.
    return queryInt(db(), "SELECT COUNT(*) FROM doctor_leaves WHERE doctor_id = ? AND from_date <= ? AND to_date >= ?",
                    {doctorId, std::string(date), std::string(date)}) > 0;
}

std::vector<Appointment> AppointmentService::listDayAppointments(std::string_view date, std::optional<std::int64_t> doctorId) {
    std::string sql(kAppointmentColumns);
    // Arguments bind by position, so the date must go in first and the doctor's id only together
    // with its condition. The id at the end of the ORDER BY keeps the order stable when time and
    // doctor name are equal.
    Args args{std::string(date)};
    sql += "WHERE a.appt_date = ?";
    if (doctorId) {
        sql += " AND a.doctor_id = ?";
        args.emplace_back(*doctorId);
    }
    sql += " ORDER BY a.start_time, d.name, a.id";
    std::vector<Appointment> out;
    for (const Row& row : db().query(sql, args)) out.push_back(appointmentFromRow(row));
    return out;
}

std::optional<Appointment> AppointmentService::appointmentById(std::int64_t id) {
    const Rows rows = db().query(std::string(kAppointmentColumns) + "WHERE a.id = ?", {id});
    if (rows.empty()) return std::nullopt;
    return appointmentFromRow(rows.front());
}

std::optional<Doctor> AppointmentService::doctorById(std::int64_t id) {
    const Rows rows = db().query("SELECT * FROM doctors WHERE id = ?", {id});
    if (rows.empty()) return std::nullopt;
    Doctor d = doctorFromRow(rows.front());
    // The periods are loaded with the doctor because freeAppointmentSlots reads them from the
    // Doctor it is given; a Doctor with an empty schedule gets no free times.
    for (const Row& row : db().query("SELECT * FROM doctor_schedules WHERE doctor_id = ? ORDER BY weekday, start_time", {id})) {
        DoctorScheduleSlot slot;
        slot.weekday = static_cast<int>(row.integer("weekday"));
        slot.startTime = row.text("start_time");
        slot.endTime = row.text("end_time");
        d.schedule.push_back(std::move(slot));
    }
    return d;
}

std::vector<std::string> AppointmentService::freeAppointmentSlots(const Doctor& doctor, std::string_view date) {
    const int weekday = scheduleWeekday(date);
    // Weekday 0 marks a date that could not be read. The id test also guards the dereferences
    // below.
    if (weekday == 0 || !doctor.id) return {};
    if (onLeave(*doctor.id, date)) return {};
    std::vector<std::string> taken;
    for (const Row& row : db().query("SELECT start_time FROM appointments WHERE doctor_id = ? AND appt_date = ? "
                                     "AND status NOT IN ('cancelled', 'no_show')",
                                     {*doctor.id, std::string(date)}))
        taken.push_back(row.text("start_time"));
    // At least one minute, since a slot length of zero would keep the loop below from ever
    // advancing.
    const int step = std::max(1, doctor.slotMinutes);
    std::vector<std::string> free;
    for (const DoctorScheduleSlot& slot : doctor.schedule) {
        if (slot.weekday != weekday) continue;
        const int end = clockToMinutes(slot.endTime);
        // The last start must leave room for a full slot. With 09:00 to 10:00 and 25 minutes,
        // 09:00 and 09:25 fit, while 09:50 would end at 10:15 and is dropped; with 20 minutes,
        // 09:40 ends exactly at 10:00 and is kept.
        for (int t = clockToMinutes(slot.startTime); t + step <= end; t += step) {
            std::string text = minutesToClock(t);
            // Starts are compared as text, so stored times must have the form minutesToClock
            // writes. The second search drops a start that two overlapping periods of the same day
            // both produce.
            if (std::find(taken.begin(), taken.end(), text) == taken.end() &&
                std::find(free.begin(), free.end(), text) == free.end())
                free.push_back(std::move(text));
        }
    }
    std::sort(free.begin(), free.end());
    return free;
}

std::int64_t AppointmentService::bookAppointment(std::string_view date, const Doctor& doctor, std::optional<std::string> notes,
                                                 std::int64_t patientId, std::string_view startTime,
                                                 std::optional<std::int64_t> userId, std::string_view source) {
    context_.requirePermission(kAppointmentsRight);
    if (!doctor.id) throw BusinessRuleError("الطبيب غير موجود");
    // Blank notes are stored as NULL and not as an empty string, so callers may pass whatever was
    // typed.
    if (notes) {
        notes = std::string(utf8::trim(*notes));
        if (notes->empty()) notes.reset();
    }
    // Uses the same minimum length as the free list, so the stored end agrees with the slot
    // offered: 09:20 with 20 minutes ends at 09:40.
    const std::string endTime = minutesToClock(clockToMinutes(startTime) + std::max(1, doctor.slotMinutes));
    return slotGuarded([&] {
        return db().transaction([&] {
            if (onLeave(*doctor.id, date)) throw BusinessRuleError(std::string(kDoctorOnLeave));
            // Cancelled and missed appointments release their time, as in freeAppointmentSlots;
            // the two status lists must change together, or a time shown as free would be refused
            // here.
            if (queryInt(db(),
                         "SELECT COUNT(*) FROM appointments WHERE doctor_id = ? AND appt_date = ? AND start_time = ? "
                         "AND status NOT IN ('cancelled', 'no_show')",
                         {*doctor.id, std::string(date), std::string(startTime)}) > 0)
                throw BusinessRuleError(std::string(kSlotTaken));
            return db().execute(
                "INSERT INTO appointments (patient_id, doctor_id, clinic_id, appt_date, start_time, end_time, status, "
                "source, notes, created_at, user_id) VALUES (?, ?, ?, ?, ?, ?, 'booked', ?, ?, ?, ?)",
                {patientId, *doctor.id, Value(doctor.clinicId), std::string(date), std::string(startTime), endTime,
                 std::string(source), Value(notes), context_.nowText(), Value(userId)});
        });
    });
}

void AppointmentService::setAppointmentStatus(std::int64_t appointmentId, std::string_view status) {
    context_.requirePermission(kAppointmentsRight);
    if (!isKnownAppointmentStatus(status)) throw BusinessRuleError(std::string(kUnknownStatus));
    // There is no taken check of its own here: the update relies on the unique index to refuse a
    // status that would occupy a time already given to someone else.
    slotGuarded([&] {
        db().execute("UPDATE appointments SET status = ? WHERE id = ?", {std::string(status), appointmentId});
        return 0;
    });
}

std::int64_t AppointmentService::rescheduleAppointment(const Appointment& appointment, const Doctor& doctor,
                                                       std::string_view newDate, std::string_view newTime,
                                                       std::optional<std::int64_t> userId) {
    context_.requirePermission(kAppointmentsRight);
    return slotGuarded([&] {
        return db().transaction([&] {
            // The old row is read again inside the unit: a desk that cancelled or re-booked it meanwhile wins.
            const Rows current = db().query("SELECT status FROM appointments WHERE id = ?", {appointment.id});
            if (current.empty()) throw BusinessRuleError(std::string(kAppointmentMissing));
            // The new booking is made while the old row still holds its time. A refused time
            // therefore throws before the old appointment is touched, and moving an occupying
            // appointment to its own doctor, date and time is refused as taken.
            const std::int64_t id =
                bookAppointment(newDate, doctor, appointment.notes, appointment.patientId, newTime, userId, appointment.source);
            db().execute("UPDATE appointments SET status = 'cancelled' WHERE id = ?", {appointment.id});
            return id;
        });
    });
}

ReminderCounts AppointmentService::sendAppointmentReminders(std::string_view date, std::optional<std::int64_t> userId,
                                                            const SmsSender& sender) {
    context_.requirePermission(kAppointmentsRight);
    const SmsSettings settings = loadSmsSettings(db());
    // A reminder that failed earlier does not exclude its appointment, so running the same day
    // again retries the failures and passes over those logged as sent.
    const Rows rows = db().query(
        "SELECT a.id, a.appt_date, a.start_time, p.name AS patient_name, p.mobile, d.name AS doctor_name "
        "FROM appointments a JOIN patients p ON p.id = a.patient_id JOIN doctors d ON d.id = a.doctor_id "
        "WHERE a.appt_date = ? AND a.status IN ('booked', 'confirmed') AND NOT EXISTS (SELECT 1 FROM sms_log s "
        "WHERE s.kind = 'reminder' AND s.ref_id = a.id AND s.status = 'sent') ORDER BY a.start_time, a.id",
        {std::string(date)});
    // Trimming serves to detect a blank template, which falls back to the default. Otherwise the
    // stored text is used as written, and fillReminderText trims the finished message.
    std::string templateText(utf8::trim(settings.find("sms.reminder_template").value_or("")));
    if (templateText.empty()) templateText = std::string(kDefaultSmsReminderTemplate);
    else templateText = settings.find("sms.reminder_template").value_or("");
    const std::string clinic = settings.find("company.name").value_or("");
    ReminderCounts counts;
    for (const Row& row : rows) {
        const std::string mobile(utf8::trim(row["mobile"].isNull() ? std::string() : row.text("mobile")));
        if (mobile.empty()) {
            ++counts.withoutMobile;
            continue;
        }
        const std::string text = fillReminderText(
            templateText, {clinic, row.text("patient_name"), row.text("doctor_name"), row.text("appt_date"), row.text("start_time")});
        SendSmsOptions options;
        options.settings = settings;
        // The appointment's id is the reference that the NOT EXISTS condition above looks up
        // together with the "reminder" kind; changing either one would break the link between log
        // and appointment.
        options.refId = row.integer("id");
        options.userId = userId;
        if (sendSms(sender, mobile, text, "reminder", options)) ++counts.sent;
        else ++counts.failed;
    }
    return counts;
}

}  // namespace tesvar
