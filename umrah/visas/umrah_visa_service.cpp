#include "umrah/visas/umrah_visa_service.h"

#include <algorithm>

#include "core/errors/errors.h"
#include "core/format/utf8.h"
#include "database/gateway/data_gateway.h"
#include "umrah/common/umrah_codes.h"

namespace tesvar {

namespace {

std::optional<std::string> trimmedText(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    std::string t(utf8::trim(*text));
    if (t.empty()) return std::nullopt;
    return t;
}

}  // namespace

UmrahVisaService::UmrahVisaService(UmrahContext context)
    : context_(std::move(context)), db_(requireUmrahGateway(context_)) {}

Rows UmrahVisaService::listVisaPilgrims(std::optional<std::int64_t> departureId) {
    std::string sql =
        "SELECT bp.*, p.name, p.passport_no, p.passport_expiry, p.nationality, b.booking_no, "
        "d.code AS departure_code, d.depart_date, d.return_date FROM umr_booking_pilgrims bp "
        "JOIN umr_bookings b ON b.id = bp.booking_id JOIN umr_departures d ON d.id = b.departure_id "
        "JOIN umr_pilgrims p ON p.id = bp.pilgrim_id "
        "WHERE b.status = 'confirmed' AND d.status NOT IN ('returned', 'cancelled')";
    Args args;
    if (departureId) {
        sql += " AND d.id = ?";
        args.emplace_back(*departureId);
    }
    sql += " ORDER BY d.depart_date, p.name";
    return db_.query(sql, args);
}

Rows UmrahVisaService::loadVisaLog(std::int64_t bookingPilgrimId) {
    return db_.query(
        "SELECT l.*, CASE WHEN u.id IS NULL THEN NULL WHEN COALESCE(u.full_name, '') = '' THEN u.username "
        "ELSE u.full_name END AS user_name FROM umr_visa_log l LEFT JOIN users u ON u.id = l.user_id "
        "WHERE l.bp_id = ? ORDER BY l.id DESC",
        {bookingPilgrimId});
}

void UmrahVisaService::setVisaStatus(std::int64_t bookingPilgrimId, std::string_view status,
                                     std::optional<std::string> visaNo, std::optional<std::string> note,
                                     UmrahActor actor) {
    context_.requireRight("umrah.visa", actor);
    const std::string target(status);
    const bool changed = db_.transaction(
        [&] {
            Rows rows = db_.query("SELECT visa_status, visa_no FROM umr_booking_pilgrims WHERE id = ?", {bookingPilgrimId});
            if (rows.empty()) throw UmrahError("المعتمر غير موجود في الحجز");
            const std::string current = rows.front().text("visa_status");
            if (current == target) return false;
            const auto& next = visaNextStatuses(current);
            if (std::find(next.begin(), next.end(), target) == next.end())
                throw UmrahError("لا ينتقل من «" + umrahLabel(umrahVisaStatuses(), current) + "» إلى «" +
                                 umrahLabel(umrahVisaStatuses(), target) + "»");
            // The papers cannot be complete, nor the file ready to submit, without the passport it is made on,
            // its expiry and the pilgrim's photo the application carries; the visa is issued only past them.
            if (target == "docs_complete" || target == "ready") {
                const Rows passport = db_.query(
                    "SELECT TRIM(COALESCE(p.passport_no, '')) AS passport_no, TRIM(COALESCE(p.passport_expiry, '')) AS expiry, "
                    "EXISTS (SELECT 1 FROM umr_documents d WHERE d.pilgrim_id = p.id AND d.kind = 'photo' AND d.received = 1) "
                    "AS photo FROM umr_booking_pilgrims bp JOIN umr_pilgrims p ON p.id = bp.pilgrim_id WHERE bp.id = ?",
                    {bookingPilgrimId});
                const std::string step = "«" + umrahLabel(umrahVisaStatuses(), target) + "»";
                if (passport.empty() || passport.front().text("passport_no").empty())
                    throw UmrahError("اكتب رقم جواز المعتمر قبل " + step);
                if (passport.front().text("expiry").empty()) throw UmrahError("اكتب تاريخ انتهاء جواز المعتمر قبل " + step);
                if (passport.front().integer("photo") == 0) throw UmrahError("استلم الصورة الشخصية للمعتمر قبل " + step);
            }
            std::optional<std::string> number = trimmedText(visaNo);
            if (!number) number = trimmedText(rows.front().optionalText("visa_no"));
            if (target == "issued" && !number) throw UmrahError("اكتب رقم التأشيرة");
            if (target == "issued")
                db_.execute("UPDATE umr_booking_pilgrims SET visa_status = ?, visa_no = ?, visa_date = ? WHERE id = ?",
                            {target, Value(number), context_.clock.todayDate(), bookingPilgrimId});
            else
                db_.execute("UPDATE umr_booking_pilgrims SET visa_status = ?, visa_no = ? WHERE id = ?",
                            {target, Value(number), bookingPilgrimId});
            db_.execute("INSERT INTO umr_visa_log (bp_id, from_status, to_status, note, at, user_id) VALUES (?, ?, ?, ?, ?, ?)",
                        {bookingPilgrimId, current, target, Value(trimmedText(note)), context_.clock.nowSeconds(),
                         Value(context_.userId)});
            return true;
        },
        [] {});
    if (changed) context_.writeAudit("visa", "umr_booking_pilgrims", bookingPilgrimId, target);
}

}  // namespace tesvar
