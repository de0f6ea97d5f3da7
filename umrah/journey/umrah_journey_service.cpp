#include "umrah/journey/umrah_journey_service.h"

#include <cmath>

#include "core/format/numbers.h"
#include "core/format/utf8.h"
#include "database/gateway/data_gateway.h"
#include "umrah/common/umrah_codes.h"

namespace tesvar {

const std::vector<JourneyStage>& journeyStages() {
    static const std::vector<JourneyStage> stages = {
        {"booking", "الحجز", "before", "الحجز مؤكد"},
        {"visa", "التأشيرة", "before", "صدرت التأشيرة"},
        {"hotel", "الفندق", "before", "سُكّن في غرفة"},
        {"transport", "النقل", "before", "له حافلة ومقعد"},
        {"preparation", "تجهيز المعتمر", "before", ""},
        {"airport_arrival", "الوصول إلى المطار", "during", ""},
        {"transfer", "التنقل", "during", ""},
        {"hotel_checkin", "تسجيل الدخول للفندق", "during", ""},
        {"umrah", "العمرة", "during", ""},
        {"ziyarah", "الزيارة", "during", ""},
        {"support", "الدعم", "during", ""},
    };
    return stages;
}

const JourneyStage* findJourneyStage(std::string_view key) {
    for (const JourneyStage& s : journeyStages())
        if (s.key == key) return &s;
    return nullptr;
}

int PilgrimJourney::progress() const {
    return static_cast<int>(std::lround(static_cast<double>(stages.size()) * 100.0 / 11.0));
}

std::optional<std::string_view> PilgrimJourney::nextStage() const {
    for (const JourneyStage& s : journeyStages())
        if (!stages.contains(s.key)) return s.key;
    return std::nullopt;
}

int departureProgress(const std::vector<PilgrimJourney>& pilgrims) {
    if (pilgrims.empty()) return 0;
    int sum = 0;
    for (const PilgrimJourney& p : pilgrims) sum += p.progress();
    // Half up on whole numbers: sum / n with halves rounded away from zero (sums are never negative).
    return static_cast<int>((2 * sum + static_cast<int>(pilgrims.size())) / (2 * static_cast<int>(pilgrims.size())));
}

UmrahJourneyService::UmrahJourneyService(UmrahContext context)
    : context_(std::move(context)), db_(requireUmrahGateway(context_)) {}

std::vector<PilgrimJourney> UmrahJourneyService::loadDepartureJourney(std::int64_t departureId,
                                                                      std::optional<std::int64_t> bookingPilgrimId) {
    std::string sql =
        "SELECT bp.*, p.name AS name, p.mobile AS mobile, p.file_no AS file_no, b.booking_no AS booking_no, "
        "b.status AS booking_status FROM umr_booking_pilgrims bp JOIN umr_bookings b ON b.id = bp.booking_id "
        "JOIN umr_pilgrims p ON p.id = bp.pilgrim_id WHERE b.departure_id = ? AND b.status IN ('confirmed', 'completed')";
    Args args{departureId};
    if (bookingPilgrimId) {
        sql += " AND bp.id = ?";
        args.emplace_back(*bookingPilgrimId);
    }
    sql += " ORDER BY b.id, bp.id";
    std::vector<PilgrimJourney> out;
    std::map<std::int64_t, std::size_t> byId;
    for (const Row& r : db_.query(sql, args)) {
        PilgrimJourney j{r, {}};
        const std::string status = r.text("booking_status");
        if (status == "confirmed" || status == "completed") j.stages["booking"] = "auto";
        const std::string visa = r.text("visa_status");
        if (visa == "issued" || visa == "used") j.stages["visa"] = "auto";
        if (!utf8::trim(r.text("room_makkah")).empty() || !utf8::trim(r.text("room_madinah")).empty()) j.stages["hotel"] = "auto";
        if (!utf8::trim(r.text("bus_no")).empty()) j.stages["transport"] = "auto";
        byId[r["id"].intValue()] = out.size();
        out.push_back(std::move(j));
    }
    for (const Row& m : db_.query("SELECT j.bp_id, j.stage, j.done_at FROM umr_journey j JOIN umr_booking_pilgrims bp "
                                  "ON bp.id = j.bp_id JOIN umr_bookings b ON b.id = bp.booking_id WHERE b.departure_id = ?",
                                  {departureId})) {
        const auto it = byId.find(m.integer("bp_id"));
        if (it != byId.end()) out[it->second].stages[m.text("stage")] = m.text("done_at");
    }
    return out;
}

PilgrimJourney UmrahJourneyService::loadPilgrimJourney(std::int64_t bookingPilgrimId) {
    const auto departure = queryScalar(db_,
                                       "SELECT b.departure_id FROM umr_booking_pilgrims bp JOIN umr_bookings b "
                                       "ON b.id = bp.booking_id WHERE bp.id = ?",
                                       {bookingPilgrimId});
    if (!departure) throw UmrahError("المعتمر غير موجود في الحجز");
    auto journeys = loadDepartureJourney(toIntOrZero(*departure), bookingPilgrimId);
    if (journeys.empty()) throw UmrahError("الحجز غير مؤكد");
    return std::move(journeys.front());
}

bool UmrahJourneyService::insertMark(std::int64_t bp, std::string_view stage, const std::optional<std::string>& note) {
    const auto before = queryInt(db_, "SELECT COUNT(*) FROM umr_journey WHERE bp_id = ? AND stage = ?", {bp, std::string(stage)});
    db_.execute("INSERT INTO umr_journey (bp_id, stage, done_at, note, user_id) SELECT ?, ?, ?, ?, ? "
                "WHERE NOT EXISTS (SELECT 1 FROM umr_journey WHERE bp_id = ? AND stage = ?)",
                {bp, std::string(stage), context_.clock.nowSeconds(), Value(note), Value(context_.userId), bp,
                 std::string(stage)});
    return before == 0;
}

void UmrahJourneyService::completeJourneyStage(std::int64_t bp, std::string_view stage) {
    context_.requireRight("umrah.ops");
    const JourneyStage* target = findJourneyStage(stage);
    if (!target) throw UmrahError("مرحلة غير معروفة");
    db_.transaction([&] {
        const PilgrimJourney j = loadPilgrimJourney(bp);
        if (j.stages.contains(stage)) return;
        for (const JourneyStage& s : journeyStages()) {
            if (s.key == stage) break;
            if (!j.stages.contains(s.key))
                throw UmrahError(j.row.text("name") + ": أتمّ «" + std::string(s.title) + "» قبل «" +
                                 std::string(target->title) + "»");
        }
        insertMark(bp, stage, std::nullopt);
    });
}

void UmrahJourneyService::undoJourneyStage(std::int64_t bp, std::string_view stage) {
    context_.requireRight("umrah.ops");
    if (!findJourneyStage(stage)) throw UmrahError("مرحلة غير معروفة");
    db_.transaction([&] {
        const PilgrimJourney j = loadPilgrimJourney(bp);
        std::optional<std::string_view> lastLater;
        bool after = false;
        for (const JourneyStage& s : journeyStages()) {
            if (after && j.stages.contains(s.key)) lastLater = s.title;
            if (s.key == stage) after = true;
        }
        if (lastLater) throw UmrahError("تراجع عن «" + std::string(*lastLater) + "» أولاً");
        const auto it = j.stages.find(stage);
        if (it != j.stages.end() && it->second == "auto")
            throw UmrahError("تمّت هذه المرحلة من الحجز نفسه — عدّلها من مصدرها");
        db_.execute("DELETE FROM umr_journey WHERE bp_id = ? AND stage = ?", {bp, std::string(stage)});
    });
}

std::pair<int, int> UmrahJourneyService::completeStageForDeparture(std::int64_t departureId, std::string_view stage) {
    context_.requireRight("umrah.ops");
    if (!findJourneyStage(stage)) throw UmrahError("مرحلة غير معروفة");
    return db_.transaction([&] {
        int completed = 0, skipped = 0;
        for (const PilgrimJourney& j : loadDepartureJourney(departureId)) {
            if (j.stages.contains(stage)) continue;
            bool ready = true;
            for (const JourneyStage& s : journeyStages()) {
                if (s.key == stage) break;
                ready = ready && j.stages.contains(s.key);
            }
            if (!ready) {
                ++skipped;
                continue;
            }
            if (insertMark(j.row["id"].intValue(), stage, std::string("للرحلة كلها"))) ++completed;
        }
        return std::pair{completed, skipped};
    });
}

}  // namespace tesvar
