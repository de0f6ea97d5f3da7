#pragma once
// What the four tabs of the hotel set-up show and what their dialogs save, without widgets: the screen's
// loaded lists and selections (HotelSetupState), then one state per tab — rooms and types, rates and
// seasons, transaction codes, policies. Cells are Arabic texts the view passes through tr; each dialog is an
// input record as typed, its start values, its title and the save that reads it. A save tests its input
// on the UI thread (`readX`, which may refuse at once) and returns what the worker then writes.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "access/settings/settings_store.h"
#include "hotel/common/hotel_context.h"
#include "hotel/loads/screen_loads.h"
#include "hotel/records/hotel_records.h"

namespace tesvar {

// ---- the screen ----

class HotelSetupState {
public:
    const HotelSetupLoad& data() const { return data_; }
    // Takes a load; the selected plan is the load's (kept, or the first active plan), the season stays.
    void apply(HotelSetupLoad load);
    void reload(const HotelContext& context) { apply(reloadHotelSetup(context, selectedPlan)); }

    std::optional<std::int64_t> selectedPlan;
    std::optional<std::int64_t> selectedSeason;  // none: the general prices

private:
    HotelSetupLoad data_;
};

// ---- rooms and types ----

struct RoomTypeRowCells {
    std::string name, capacity, baseRate, roomCount;
    bool active = true;
};
struct RoomRowCells {
    std::string number, floor, typeName, cleanliness;  // cleanliness: the status's Arabic label
    bool active = true;
};

struct RoomEditorInput {
    std::string number, floor, notes;
    std::optional<std::int64_t> typeId;  // none: the room's type stays
    bool active = true;
};
struct RoomTypeEditorInput {
    std::string name, nameEn, capacity, baseRate;
    bool active = true;
};
struct RoomRangeInput {
    std::string from = "101", to = "110", floor;
    std::optional<std::int64_t> typeId;
};

class RoomsTabState {
public:
    explicit RoomsTabState(const HotelSetupLoad& data) : data_(data) {}

    std::vector<RoomTypeRowCells> typeRows() const;
    std::vector<RoomRowCells> roomRows() const;
    // "غرف دفعة واحدة" and "غرفة" need a room type.
    bool canAddRooms() const { return !data_.roomTypes.empty(); }

    // A new room: empty number and floor, the first type, clean, in service, active.
    HotelRoom newRoom() const;
    static std::string roomTitle(const std::optional<HotelRoom>& room);
    static RoomEditorInput roomInput(const HotelRoom& room);
    // The room the dialog saves: the loaded record with what the dialog edits.
    static HotelRoom readRoom(const HotelRoom& loaded, const RoomEditorInput& input);
    static std::int64_t saveRoom(const HotelContext& context, HotelRoom room);

    static RoomType newRoomType();
    static std::string roomTypeTitle(const std::optional<RoomType>& type);
    static RoomTypeEditorInput roomTypeInput(const RoomType& type);
    // Capacity not a whole number: 2; base rate not a number: 0.
    static RoomType readRoomType(const RoomType& loaded, const RoomTypeEditorInput& input);
    static std::int64_t saveRoomType(const HotelContext& context, RoomType type);

    RoomRangeInput rangeInput() const;
    // The number of rooms made.
    static int saveRange(const HotelContext& context, const RoomRangeInput& input);
    // "أُضيفت " + count + " غرفة".
    static std::string rangeToast(int count);

private:
    const HotelSetupLoad& data_;
};

// ---- rates, seasons and plans ----

struct SetupChoice {
    std::string code, label;
};
// RO, BB, HB, FB with their labels, in this order.
const std::vector<SetupChoice>& hotelMealPlans();

struct SetupChip {
    std::optional<std::int64_t> id;
    std::string label;
    bool selected = false;
};
struct PriceGridRow {
    RoomType type;
    std::optional<Row> price;  // the row found for the selected season, or none
    std::string typeName, nightly, weekend;
};

struct SeasonInput {
    std::string name, from, to;
};
struct RatePlanInput {
    std::string code, name, meals = "RO", minNights = "1";
};
struct RatePriceInput {
    std::string price, weekend;
};

class RatesTabState {
public:
    explicit RatesTabState(const HotelSetupState& screen) : screen_(screen) {}

    std::vector<SetupChip> planChips() const;
    // "السعر العام" first, then one chip per season.
    std::vector<SetupChip> seasonChips() const;
    bool showsGrid() const { return screen_.selectedPlan.has_value(); }
    std::vector<PriceGridRow> gridRows() const;

    // From today to today + 30 days.
    static SeasonInput seasonInput(const HotelContext& context);
    static std::int64_t saveSeason(const HotelContext& context, const SeasonInput& input);
    // Minimum stay not a whole number: 1.
    static std::int64_t saveRatePlan(const HotelContext& context, const RatePlanInput& input);

    static std::string priceTitle(const RoomType& type);
    static RatePriceInput priceInput(const PriceGridRow& row);
    // Refuses an empty or non-numeric nightly price ("أدخل سعر الليلة") and a weekend price that is not a
    // number ("أدخل رقماً"); an empty weekend price is 0 (the nightly price applies). A typed 0 is a price.
    static std::pair<double, double> readPrice(const RatePriceInput& input);
    static void savePrice(const HotelContext& context, std::int64_t planId, std::int64_t typeId,
                          std::optional<std::int64_t> seasonId, const RatePriceInput& input);

private:
    const HotelSetupState& screen_;
};

// ---- transaction codes ----

// room, service, discount with their labels, in this order.
const std::vector<SetupChoice>& transactionCodeKinds();

struct CodeRowCells {
    std::string code, name, kind, price, vat, muni, item, active;
    bool linked = false;  // the code has its catalogue item
};
struct TransactionCodeInput {
    std::string code, name, nameEn, kind = "service", price = "0.0", vat = "15.0", account;
    bool muni = false, active = true;
};

class CodesTabState {
public:
    explicit CodesTabState(const HotelSetupLoad& data) : data_(data) {}
    std::vector<CodeRowCells> rows() const;

    static TransactionCode newCode();
    static std::string codeTitle(const std::optional<TransactionCode>& code);
    // Reads the code of the account the code posts to.
    static TransactionCodeInput codeInput(const HotelContext& context, const TransactionCode& code);
    // The account first ("الحساب … غير موجود"), then the record: price not a number 0, VAT not a number 15.
    static TransactionCode readCode(const HotelContext& context, const TransactionCode& loaded,
                                    const TransactionCodeInput& input);
    // The id is set on the record as soon as its row is written, also when its item then fails, so saving
    // the same record again completes it instead of meeting its own code as taken.
    static std::int64_t saveCode(const HotelContext& context, TransactionCode& code);
    static void createMissingItems(const HotelContext& context);

private:
    const HotelSetupLoad& data_;
};

// ---- policies ----

struct HotelPolicies {
    bool ratesIncludeVat = true, requireClean = true, requireId = true;
    std::string muniRate = "0", overbookPct = "0", checkinTime = "14:00", checkoutTime = "12:00";
    std::string noShowCharge = "none";
};
// "لا شيء" none, "الليلة الأولى من العربون" first_night.
const std::vector<SetupChoice>& noShowChargeChoices();

class PoliciesTabState {
public:
    // Each key with its default when the company never saved it; a box is ticked only for "1".
    static HotelPolicies read(const SettingsMap& settings);
    // The eight keys in their stored form: boxes "1"/"0", the percents as decimal text with at least one
    // decimal, the times trimmed. A fee percent that is not a number is refused ("أدخل رقماً"); an empty one
    // is 0; an overbooking percent that is not a number is 0.
    static std::vector<std::pair<std::string, std::string>> storedForm(const HotelPolicies& policies);
    // hotel.setup, then every key in one batch of the settings store (audited per changed key).
    static void save(const HotelContext& context, SettingsStore& store, const HotelPolicies& policies);
};

}  // namespace tesvar
