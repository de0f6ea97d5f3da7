#include "hotel/setup/hotel_setup_service.h"

#include "core/format/numbers.h"
#include "database/gateway/data_gateway.h"
#include "hotel/availability/stay_dates.h"

namespace tesvar {

namespace {

constexpr const char* kHotelRoomSelect =
    "SELECT r.*, COALESCE(t.name, '') AS type_name FROM htl_rooms r LEFT JOIN htl_room_types t ON t.id = r.type_id";

}  // namespace

HotelSetupService::HotelSetupService(HotelContext context)
    : context_(std::move(context)), db_(requireHotelGateway(context_)) {}

std::optional<HotelRoom> HotelSetupService::loadRoom(std::int64_t id) {
    const Rows rows = db_.query(std::string(kHotelRoomSelect) + " WHERE r.id = ?", {id});
    if (rows.empty()) return std::nullopt;
    return roomFromRow(rows.front());
}

double HotelSetupService::nightlyRate(std::string_view night, std::optional<std::int64_t> ratePlanId,
                                      std::int64_t roomTypeId) {
    if (ratePlanId) {
        // Seasonal rows before the row without season; of two seasons covering the night the one that began
        // last is the more specific (a festival inside a long season), and the lower row id settles a tie.
        const Rows rows = db_.query(
            "SELECT p.price, p.weekend_price FROM htl_rate_prices p LEFT JOIN htl_seasons s ON s.id = p.season_id "
            "WHERE p.plan_id = ? AND p.type_id = ? "
            "AND (p.season_id IS NULL OR (s.from_date <= ? AND s.to_date >= ?)) "
            "ORDER BY (p.season_id IS NULL), s.from_date DESC, p.id LIMIT 1",
            {*ratePlanId, roomTypeId, std::string(night), std::string(night)});
        if (!rows.empty()) {
            const double weekend = toDoubleOrZero(rows.front()["weekend_price"]);
            if (isWeekendNight(night) && weekend > 0) return weekend;
            return toDoubleOrZero(rows.front()["price"]);
        }
    }
    return queryDouble(db_, "SELECT base_rate FROM htl_room_types WHERE id = ?", {roomTypeId});
}

std::vector<double> HotelSetupService::nightlyRates(std::string_view arrival, std::string_view departure,
                                                    std::optional<std::int64_t> ratePlanId, std::int64_t roomTypeId) {
    std::vector<double> rates;
    for (const std::string& night : isoDatesUntil(arrival, departure))
        rates.push_back(nightlyRate(night, ratePlanId, roomTypeId));
    return rates;
}

std::vector<RoomType> HotelSetupService::listRoomTypes(bool activeOnly) {
    const Rows rows = db_.query("SELECT * FROM htl_room_types WHERE (? = 0 OR is_active = 1) ORDER BY sort, id",
                                {activeOnly ? 1 : 0});
    std::vector<RoomType> types;
    for (const Row& row : rows) types.push_back(roomTypeFromRow(row));
    return types;
}

std::vector<HotelRoom> HotelSetupService::listHotelRooms(bool activeOnly) {
    const Rows rows = db_.query(std::string(kHotelRoomSelect) +
                                    " WHERE (? = 0 OR r.is_active = 1) ORDER BY r.floor, r.sort, r.room_no",
                                {activeOnly ? 1 : 0});
    std::vector<HotelRoom> rooms;
    for (const Row& row : rows) rooms.push_back(roomFromRow(row));
    return rooms;
}

std::vector<TransactionCode> HotelSetupService::listTrxCodes(bool activeOnly) {
    const Rows rows = db_.query("SELECT * FROM htl_trx_codes WHERE (? = 0 OR is_active = 1) ORDER BY sort, id",
                                {activeOnly ? 1 : 0});
    std::vector<TransactionCode> codes;
    for (const Row& row : rows) codes.push_back(transactionCodeFromRow(row));
    return codes;
}

Rows HotelSetupService::listActiveRatePlans() {
    return db_.query("SELECT * FROM htl_rate_plans WHERE is_active = 1 ORDER BY id");
}

Rows HotelSetupService::listSeasons() { return db_.query("SELECT * FROM htl_seasons ORDER BY from_date, id"); }

Rows HotelSetupService::listPlanPrices(std::int64_t ratePlanId) {
    return db_.query(
        "SELECT p.*, t.name AS type_name, s.name AS season_name FROM htl_rate_prices p "
        "JOIN htl_room_types t ON t.id = p.type_id LEFT JOIN htl_seasons s ON s.id = p.season_id "
        "WHERE p.plan_id = ? ORDER BY t.sort, t.id, p.season_id, p.id",
        {ratePlanId});
}

}  // namespace tesvar
