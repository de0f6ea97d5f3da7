/*
 * Turns set-up data into display cells and dialog inputs, and turns edited inputs back into
 * records to save. HotelSetupState::apply takes in a finished load, and the tab classes build
 * their rows and chips from such data. The input functions fill a dialog from a record, and the
 * read functions parse the texts onto a copy of the loaded record or into values. Saves of rooms,
 * rates and codes go to a HotelSetupService made for the call, which tests the right and the
 * business rules, while the policies go straight to the settings store.
 */
#include "hotel/setup/setup_tabs.h"

#include "core/format/counted.h"
#include "core/dates/dates.h"
#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "core/format/utf8.h"
#include "hotel/records/hotel_codes.h"
#include "hotel/setup/hotel_setup_service.h"

namespace tesvar {

namespace {

std::string setupTabTrim(std::string_view text) { return std::string(utf8::trim(text)); }

// Lets a field of blanks be stored as no value instead of as empty text.
std::optional<std::string> setupTabTextOrNone(std::string_view text) {
    std::string trimmed = setupTabTrim(text);
    if (trimmed.empty()) return std::nullopt;
    return trimmed;
}

// For fields where a default is acceptable: text that does not parse takes the fallback without an
// error.
std::int64_t setupTabIntOr(std::string_view text, std::int64_t fallback) {
    return parseIntOrNull(text).value_or(fallback);
}

// A number field's text: none when it is not a number (empty included).
std::optional<double> setupTabNumber(std::string_view text) { return parseAmountText(text); }

// A number that may be left empty (0) but must otherwise be a number.
double setupTabOptionalNumber(std::string_view text) {
    // Tested before parsing, because setupTabNumber gives none for empty and for mistyped text
    // alike, and here the two must part: empty is 0, "abc" is an error.
    if (setupTabTrim(text).empty()) return 0;
    const std::optional<double> value = setupTabNumber(text);
    if (!value) throw ValidationError("أدخل رقماً");
    return *value;
}

}  // namespace

// ---- the screen ----

void HotelSetupState::apply(HotelSetupLoad load) {
    // The load is moved into data_ first, so the plan has to be read from data_ afterwards. The
    // selected season is left untouched and survives a reload.
    data_ = std::move(load);
    selectedPlan = data_.selectedPlan;
}

// ---- rooms and types ----

std::vector<RoomTypeRowCells> RoomsTabState::typeRows() const {
    std::vector<RoomTypeRowCells> rows;
    // Counts the loaded rooms for each type by going through them all; a type without rooms shows
    // 0.
    for (const RoomType& type : data_.roomTypes) {
        std::int64_t count = 0;
        for (const HotelRoom& room : data_.rooms)
            if (room.type_id == type.id.value_or(0)) ++count;
        rows.push_back({type.name, std::to_string(type.capacity), formatAmount(type.base_rate), std::to_string(count),
                        type.is_active});
    }
    return rows;
}

std::vector<RoomRowCells> RoomsTabState::roomRows() const {
    std::vector<RoomRowCells> rows;
    for (const HotelRoom& room : data_.rooms)
        rows.push_back({room.room_no, room.floor, room.type_name,
                        hotelCodeArabic(HotelCodeTable::housekeepingStatus, room.hk_status), room.is_active});
    return rows;
}

// Preselects the first loaded type. When there are no types, the record's default type id stays.
HotelRoom RoomsTabState::newRoom() const {
    HotelRoom room;
    if (!data_.roomTypes.empty()) room.type_id = data_.roomTypes.front().id.value_or(0);
    return room;
}

std::string RoomsTabState::roomTitle(const std::optional<HotelRoom>& room) {
    // A room without an id has not been saved yet, so it gets the title of a new room even if a
    // number is already filled in.
    return room && room->id ? "الغرفة " + room->room_no : "غرفة جديدة";
}

RoomEditorInput RoomsTabState::roomInput(const HotelRoom& room) {
    return {.number = room.room_no, .floor = room.floor, .notes = room.notes.value_or(""), .typeId = room.type_id,
            .active = room.is_active};
}

// Starts from the loaded room so that the id and the fields the dialog does not show, such as the
// housekeeping status, are carried along. The number is passed on as typed, since the service
// trims it before its tests.
HotelRoom RoomsTabState::readRoom(const HotelRoom& loaded, const RoomEditorInput& input) {
    HotelRoom room = loaded;
    room.room_no = input.number;
    room.floor = setupTabTrim(input.floor);
    // Without a choice in the dialog the room keeps the type it was loaded with.
    if (input.typeId) room.type_id = *input.typeId;
    room.notes = setupTabTextOrNone(input.notes);
    room.is_active = input.active;
    return room;
}

// The room is taken by value: the number and id the service writes back stay in this copy, and the
// caller gets the id as the result.
std::int64_t RoomsTabState::saveRoom(const HotelContext& context, HotelRoom room) {
    return HotelSetupService(context).saveRoom(room);
}

RoomType RoomsTabState::newRoomType() { return RoomType{}; }

std::string RoomsTabState::roomTypeTitle(const std::optional<RoomType>& type) {
    return type && type->id ? "نوع الغرفة" : "نوع غرفة جديد";
}

RoomTypeEditorInput RoomsTabState::roomTypeInput(const RoomType& type) {
    return {.name = type.name, .nameEn = type.name_en.value_or(""), .capacity = std::to_string(type.capacity),
            .baseRate = realText(type.base_rate), .active = type.is_active};
}

// Works on a copy of the loaded type, so id, code, extra beds and sort order are kept. A capacity
// that does not parse becomes 2 and a base rate that does not parse becomes 0, without an error.
RoomType RoomsTabState::readRoomType(const RoomType& loaded, const RoomTypeEditorInput& input) {
    RoomType type = loaded;
    type.name = setupTabTrim(input.name);
    type.name_en = setupTabTextOrNone(input.nameEn);
    type.capacity = setupTabIntOr(input.capacity, 2);
    type.base_rate = setupTabNumber(input.baseRate).value_or(0);
    type.is_active = input.active;
    return type;
}

std::int64_t RoomsTabState::saveRoomType(const HotelContext& context, RoomType type) {
    return HotelSetupService(context).saveRoomType(type);
}

RoomRangeInput RoomsTabState::rangeInput() const {
    RoomRangeInput input;
    if (!data_.roomTypes.empty()) input.typeId = data_.roomTypes.front().id;
    return input;
}

int RoomsTabState::saveRange(const HotelContext& context, const RoomRangeInput& input) {
    // A blank floor is passed as none, which makes the service derive each room's floor from its
    // number. A bound that does not parse becomes 0: from 101 with an empty end is the range 101
    // to 0, which the service refuses as reversed.
    return HotelSetupService(context).createRoomRange(setupTabTextOrNone(input.floor), setupTabIntOr(input.from, 0),
                                                      setupTabIntOr(input.to, 0), input.typeId.value_or(0));
}

std::string RoomsTabState::rangeToast(int count) {
    // The count agrees with its noun: «غرفة واحدة», «غرفتان», «3 غرف», «11 غرفة».
    static constexpr CountNoun rooms{"غرفة واحدة", "غرفتان", "غرف", "غرفة", "غرفة", "room", "rooms"};
    return "أُضيفت " + arabicCount(count, rooms);
}

// ---- rates, seasons and plans ----

const std::vector<SetupChoice>& hotelMealPlans() {
    // The first text of each pair is the value stored with the plan, the second the label shown.
    // Changing a code would leave plans already saved with a value that is no longer offered.
    static const std::vector<SetupChoice> plans = {
        {"RO", "بدون وجبات"}, {"BB", "مع الإفطار"}, {"HB", "نصف إقامة"}, {"FB", "إقامة كاملة"}};
    return plans;
}

std::vector<SetupChip> RatesTabState::planChips() const {
    std::vector<SetupChip> chips;
    for (const Row& plan : screen_.data().ratePlans) {
        const std::int64_t id = plan["id"].intValue();
        // With no plan selected the comparison is false for every plan, so no chip is marked.
        chips.push_back({id, plan["code"].toText() + " — " + plan["name"].toText(), screen_.selectedPlan == id});
    }
    return chips;
}

std::vector<SetupChip> RatesTabState::seasonChips() const {
    // The first chip carries no id and stands for the general price, the one without season. It is
    // marked whenever no season is selected, and it is there even when the hotel has no seasons.
    std::vector<SetupChip> chips = {{std::nullopt, "السعر العام", !screen_.selectedSeason}};
    for (const Row& season : screen_.data().seasons) {
        const std::int64_t id = season["id"].intValue();
        chips.push_back({id,
                         season["name"].toText() + " (" + season["from_date"].toText() + " ← " +
                             season["to_date"].toText() + ")",
                         screen_.selectedSeason == id});
    }
    return chips;
}

// Gives one row per room type, with the price row that matches both the type and the selected
// season if there is one. Types without a price stay in the grid, so a price can be entered for
// them.
std::vector<PriceGridRow> RatesTabState::gridRows() const {
    std::vector<PriceGridRow> rows;
    if (!showsGrid()) return rows;
    for (const RoomType& type : screen_.data().roomTypes) {
        PriceGridRow row{.type = type, .price = std::nullopt, .typeName = type.name, .nightly = {}, .weekend = "—"};
        for (const Row& price : screen_.data().planPrices) {
            // Both ids are compared as text: the row holds a generic value and the type an
            // integer.
            if (price["type_id"].toText() != std::to_string(type.id.value_or(0))) continue;
            const Value& season = price["season_id"];
            // With a season selected, rows without season do not match; with none selected, they
            // are the only ones that do. The null test keeps a general price from being taken for
            // a seasonal one.
            const bool sameSeason = screen_.selectedSeason ? (!season.isNull() && season.toText() ==
                                                                  std::to_string(*screen_.selectedSeason))
                                                           : season.isNull();
            if (!sameSeason) continue;
            row.price = price;
            break;
        }
        if (row.price) {
            row.nightly = formatAmount(row.price->number("price"));
            const double weekend = row.price->number("weekend_price");
            // A weekend price of 0 means none was set, so the dash from the row's construction
            // stays.
            if (weekend != 0) row.weekend = formatAmount(weekend);
        } else {
            // No price of its own: the cell shows a dash followed by the type's base rate, and
            // row.price stays empty, which priceInput relies on.
            row.nightly = "— (الأساسي " + formatAmount(type.base_rate) + ")";
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

SeasonInput RatesTabState::seasonInput(const HotelContext& context) {
    const std::string today = context.clock.todayDate();
    // Proposes a season from today to 30 days later: opened on 2 March it suggests 1 April. Since
    // nightlyRate counts both the first and the last day, that covers 31 nights.
    return {.name = {}, .from = today, .to = addDaysIso(today, 30)};
}

std::int64_t RatesTabState::saveSeason(const HotelContext& context, const SeasonInput& input) {
    return HotelSetupService(context).saveSeason(input.from, input.name, input.to);
}

std::int64_t RatesTabState::saveRatePlan(const HotelContext& context, const RatePlanInput& input) {
    // An empty meal choice is stored as RO, and a minimum stay that does not parse becomes 1
    // night. The service checks code and name.
    return HotelSetupService(context).saveRatePlan(input.code, input.meals.empty() ? "RO" : input.meals,
                                                   setupTabIntOr(input.minNights, 1), input.name);
}

std::string RatesTabState::priceTitle(const RoomType& type) { return "سعر " + type.name; }

// Opens the dialog with the stored prices. For a type without a price it suggests the base rate
// and a weekend price of 0, which nightlyRate treats as no weekend price.
RatePriceInput RatesTabState::priceInput(const PriceGridRow& row) {
    if (row.price) return {(*row.price)["price"].toText(), (*row.price)["weekend_price"].toText()};
    return {realText(row.type.base_rate), "0"};
}

// Returns the night's price first and the weekend price second. The weekend field may be empty and
// then counts as 0, but text that is not a number is refused there too.
std::pair<double, double> RatesTabState::readPrice(const RatePriceInput& input) {
    // An empty or mistyped price would be a free night nobody chose; a 0 typed on purpose is a price.
    const std::optional<double> price = setupTabNumber(input.price);
    if (!price) throw ValidationError("أدخل سعر الليلة");
    return {*price, setupTabOptionalNumber(input.weekend)};
}

void RatesTabState::savePrice(const HotelContext& context, std::int64_t planId, std::int64_t typeId,
                              std::optional<std::int64_t> seasonId, const RatePriceInput& input) {
    // Parsed before the service is called, so a mistyped price throws while the stored price is
    // still in place.
    const auto [price, weekend] = readPrice(input);
    HotelSetupService(context).saveRatePrice(planId, typeId, seasonId, price, weekend);
}

// ---- transaction codes ----

const std::vector<SetupChoice>& transactionCodeKinds() {
    static const std::vector<SetupChoice> kinds = {{"room", "إقامة"}, {"service", "خدمة"}, {"discount", "خصم"}};
    return kinds;
}

std::vector<CodeRowCells> CodesTabState::rows() const {
    std::vector<CodeRowCells> rows;
    for (const TransactionCode& code : data_.codes) {
        // Starts as the raw kind, so a kind missing from the choices is shown as stored and not as
        // an empty cell.
        std::string kind = code.kind;
        for (const SetupChoice& choice : transactionCodeKinds())
            if (choice.code == code.kind) kind = choice.label;
        // A price of 0 is shown as a dash. The link sign tells whether the code has a catalogue
        // item yet, and the last value gives the same fact as a flag; codes still waiting are the
        // ones createMissingItems works on.
        rows.push_back({code.code, code.name, kind, code.price == 0 ? std::string("—") : formatAmount(code.price),
                        formatNumberTrimmed(code.vat_rate), code.muni ? "✓" : "—", code.item_id ? "🔗" : "⏳",
                        code.is_active ? "✓" : "✗", code.item_id.has_value()});
    }
    return rows;
}

TransactionCode CodesTabState::newCode() { return TransactionCode{}; }

std::string CodesTabState::codeTitle(const std::optional<TransactionCode>& code) {
    return code && code->id ? "كود " + code->code : "كود عملية جديد";
}

TransactionCodeInput CodesTabState::codeInput(const HotelContext& context, const TransactionCode& code) {
    TransactionCodeInput input;
    input.code = code.code;
    input.name = code.name;
    input.nameEn = code.name_en.value_or("");
    input.kind = code.kind;
    input.price = realText(code.price);
    input.vat = realText(code.vat_rate);
    // The record holds the account's id but the user types its code, so it is looked up in the
    // database here. An account that is gone shows as an empty field.
    input.account = HotelSetupService(context).accountCodeOf(code.account_id);
    input.muni = code.muni;
    input.active = code.is_active;
    return input;
}

// The way back from codeInput, on a copy that keeps the id and the item link. It needs the context
// because the typed account code has to be resolved to an id.
TransactionCode CodesTabState::readCode(const HotelContext& context, const TransactionCode& loaded,
                                        const TransactionCodeInput& input) {
    TransactionCode code = loaded;
    // An unknown account code throws here, before anything is saved. An empty field clears the
    // account.
    code.account_id = HotelSetupService(context).accountIdForCode(input.account);
    code.code = utf8::asciiUpper(utf8::trim(input.code));
    code.name = setupTabTrim(input.name);
    code.name_en = setupTabTextOrNone(input.nameEn);
    // Unreadable fields take defaults: no kind becomes service, the price 0 and the VAT rate 15. A
    // VAT of 0 that was typed is a number and stays 0.
    code.kind = input.kind.empty() ? "service" : input.kind;
    code.price = setupTabNumber(input.price).value_or(0);
    code.vat_rate = setupTabNumber(input.vat).value_or(15);
    code.muni = input.muni;
    code.is_active = input.active;
    return code;
}

// Takes the code by reference, unlike the room and type saves, so the id and item link reach the
// caller. If the item fails after the row was stored, a second save with the same object updates
// that row.
std::int64_t CodesTabState::saveCode(const HotelContext& context, TransactionCode& code) {
    return HotelSetupService(context).saveTransactionCode(code);
}

void CodesTabState::createMissingItems(const HotelContext& context) {
    HotelSetupService(context).ensureTransactionCodeItems();
}

// ---- policies ----

const std::vector<SetupChoice>& noShowChargeChoices() {
    static const std::vector<SetupChoice> choices = {{"none", "لا شيء"}, {"first_night", "الليلة الأولى من العربون"}};
    return choices;
}

// Each flag is on only when its text is exactly "1". The number fields stay text, as the form
// edits them, and are parsed in storedForm.
HotelPolicies PoliciesTabState::read(const SettingsMap& settings) {
    HotelPolicies p;
    p.ratesIncludeVat = getSetting(settings, "hotel.rates_include_vat", "1") == "1";
    p.requireClean = getSetting(settings, "hotel.require_clean", "1") == "1";
    p.requireId = getSetting(settings, "hotel.require_id", "1") == "1";
    p.muniRate = getSetting(settings, "hotel.muni_rate", "0");
    p.overbookPct = getSetting(settings, "hotel.overbook_pct", "0");
    p.checkinTime = getSetting(settings, "hotel.checkin_time", "14:00");
    p.checkoutTime = getSetting(settings, "hotel.checkout_time", "12:00");
    p.noShowCharge = getSetting(settings, "hotel.no_show_charge", "none");
    return p;
}

std::vector<std::pair<std::string, std::string>> PoliciesTabState::storedForm(const HotelPolicies& p) {
    // Whatever is not first_night is stored as none, so no other text reaches the setting.
    const std::string noShow = p.noShowCharge == "first_night" ? "first_night" : "none";
    // The two numbers are treated differently: a municipal rate of "abc" throws, while an
    // overbooking percentage of "abc" is stored as 0. Left empty, both are 0. The keys must match
    // those in PoliciesTabState::read.
    return {{"hotel.rates_include_vat", p.ratesIncludeVat ? "1" : "0"},
            {"hotel.require_clean", p.requireClean ? "1" : "0"},
            {"hotel.require_id", p.requireId ? "1" : "0"},
            {"hotel.no_show_charge", noShow},
            {"hotel.muni_rate", realText(setupTabOptionalNumber(p.muniRate))},
            {"hotel.overbook_pct", realText(setupTabNumber(p.overbookPct).value_or(0))},
            {"hotel.checkin_time", setupTabTrim(p.checkinTime)},
            {"hotel.checkout_time", setupTabTrim(p.checkoutTime)}};
}

void PoliciesTabState::save(const HotelContext& context, SettingsStore& store, const HotelPolicies& policies) {
    // Tested here because this save bypasses HotelSetupService, which tests the right in its own
    // saves.
    context.requireRight("hotel.setup");
    // All values are converted before the store is touched, so a rate that cannot be read leaves
    // every policy as it was.
    const auto stored = storedForm(policies);
    saveSettings(store, SettingsMap(stored.begin(), stored.end()));
}

}  // namespace tesvar
