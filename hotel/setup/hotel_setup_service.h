#pragma once
// The hotel's set-up records as the other services read them: rooms, room types, transaction codes, rate
// plans, seasons and plan prices, and the nightly price a plan gives a room type on a night; and the saves
// of the set-up screen, each of which re-tests hotel.setup itself.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/gateway/sql_value.h"
#include "database/schema/statement_builders.h"
#include "hotel/common/hotel_context.h"
#include "hotel/records/hotel_records.h"

namespace tesvar {

class HotelSetupService {
public:
    // DbException "لا يوجد اتصال بقاعدة البيانات" when the context has no gateway.
    explicit HotelSetupService(HotelContext context);

    // The room with its type's name, or none.
    std::optional<HotelRoom> loadRoom(std::int64_t id);

    // The price of one night: the plan's row for the type whose season covers the night (the latest-starting
    // season when several do), else its row without season; the weekend price on Thursday and Friday nights
    // when it is above 0. No plan or no row: the type's base rate (0 when the type is gone).
    double nightlyRate(std::string_view night, std::optional<std::int64_t> ratePlanId, std::int64_t roomTypeId);
    // One price per night of the stay, in order.
    std::vector<double> nightlyRates(std::string_view arrival, std::string_view departure,
                                     std::optional<std::int64_t> ratePlanId, std::int64_t roomTypeId);

    // The code of that id, active or not, or none.
    std::optional<TransactionCode> transactionCodeById(std::int64_t id);
    // The code spelled exactly so (case counts), active or not; ValidationError
    // "كود العملية " + code + " غير معرّف — عرّفه في إعداد الفندق" when there is none.
    TransactionCode transactionCodeByCode(std::string_view code);

    // Sorted by sort, id.
    std::vector<RoomType> listRoomTypes(bool activeOnly = false);
    // With the type's name; by floor, sort, room number.
    std::vector<HotelRoom> listHotelRooms(bool activeOnly = true);
    // By sort, id.
    std::vector<TransactionCode> listTrxCodes(bool activeOnly = true);
    // Active plans by id.
    Rows listActiveRatePlans();
    // Every season by its first day.
    Rows listSeasons();
    // The plan's prices with type_name and season_name: by the type's sort, the row without season first.
    Rows listPlanPrices(std::int64_t ratePlanId);

    // ---- Saves of the set-up. Each refuses without hotel.setup ("لا تملك صلاحية: …") before it reads. ----

    // The one generic write of the set-up: an INSERT (no id; returns the new id) or an UPDATE by id (returns
    // the id). Only the set-up tables are accepted, each with its fixed column lists (the room's update list
    // is the dialog's five columns); any other table or column list throws std::invalid_argument.
    std::int64_t saveSetupRow(std::string_view table, std::optional<std::int64_t> id, const ValueMap& columns);

    // "رقم الغرفة مطلوب", "الغرفة " + number + " موجودة". A new room is inserted with every column; an
    // existing one updates only its number, floor, type, notes and active flag, so what housekeeping, the
    // out-of-order records and property management wrote meanwhile stays. Sets and returns the id.
    std::int64_t saveRoom(HotelRoom& room);
    // "اسم النوع مطلوب"; an empty code becomes the name. Sets and returns the id.
    std::int64_t saveRoomType(RoomType& type);
    // Rooms from..to (each saved on its own; numbers already there are skipped): the count made. Refuses a
    // reversed range ("نهاية النطاق قبل بدايته") and one of more than 500 numbers. Without a floor a room
    // takes n ÷ 100.
    int createRoomRange(const std::optional<std::string>& floor, std::int64_t from, std::int64_t to,
                        std::int64_t typeId);

    // "نهاية الموسم قبل بدايته" when to sorts before from. Returns the new id.
    std::int64_t saveSeason(const std::string& from, const std::string& name, const std::string& to);
    // "رمز السعر واسمه مطلوبان"; the code trimmed and upper-cased. Returns the new id.
    std::int64_t saveRatePlan(const std::string& code, const std::string& meals, std::int64_t minNights,
                              const std::string& name);
    // Replaces the plan's price of the type for the season (none: the general price) in one transaction.
    void saveRatePrice(std::int64_t planId, std::int64_t typeId, std::optional<std::int64_t> seasonId, double price,
                       double weekendPrice);

    // "الكود واسمه مطلوبان", "الكود " + code + " مستخدم"; then the code's catalogue item. Sets and returns
    // the id. The account is the caller's to resolve (accountIdForCode).
    std::int64_t saveTransactionCode(TransactionCode& code);
    // The id of the ledger account of a typed code: none for an empty text; "الحساب " + code + " غير موجود"
    // when no account has it.
    std::optional<std::int64_t> accountIdForCode(const std::string& accountCode);
    // The code of an account, "" when none or gone.
    std::string accountCodeOf(std::optional<std::int64_t> accountId);
    // Creates or updates the code's catalogue item "HTL-" + code (a service item, unit «ليلة» for the room
    // kind, «خدمة» otherwise) and links it. The item is written on the strength of the hotel right tested
    // here, not of items.edit.
    void syncTransactionCodeItem(TransactionCode& code, HotelActor actor = HotelActor::user);
    // syncTransactionCodeItem for every code without an item, one after the other.
    void ensureTransactionCodeItems(HotelActor actor = HotelActor::user);

private:
    void requireSetupRight(HotelActor actor = HotelActor::user) const;
    HotelContext context_;
    DataGateway& db_;
};

}  // namespace tesvar
