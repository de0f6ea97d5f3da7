/*
 * Reads and writes a hotel's set-up rows and works out what a night costs. Reads either turn SQL
 * rows into records or hand the rows on as they come. Saves test the hotel.setup right, validate
 * their input and mostly go through saveSetupRow, which accepts a fixed set of tables and column
 * lists; plan prices and item links are written with their own SQL. Saving a transaction code also
 * writes its catalogue item, and ensureTransactionCodeItems fills in items still missing. The
 * methods share the one gateway taken from the context.
 */
#include "hotel/setup/hotel_setup_service.h"

#include <algorithm>
#include <stdexcept>

#include "accounting/ledger/account_service.h"
#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "core/format/utf8.h"
#include "database/gateway/data_gateway.h"
#include "hotel/availability/stay_dates.h"
#include "inventory/catalogue/item_service.h"

namespace tesvar {

namespace {

// The LEFT JOIN keeps a room whose type row is gone, with '' as its type name. Callers append
// WHERE and ORDER BY, and must qualify columns with r. because both tables have an id.
constexpr const char* kHotelRoomSelect =
    "SELECT r.*, COALESCE(t.name, '') AS type_name FROM htl_rooms r LEFT JOIN htl_room_types t ON t.id = r.type_id";

constexpr std::string_view kSetupRight = "hotel.setup";

// The column lists each set-up table may be written with: the insert list first, then any narrower update
// list. Nothing else reaches SQL text through saveSetupRow.
struct SetupTableColumns {
    std::string_view table;
    // The order of names matters as well as the names: setupColumnsAllowed compares them position
    // by position.
    std::vector<std::vector<std::string_view>> lists;
};

// Built on the first call and shared afterwards. A column added to one of the row builders below
// must be added here at the same position, or saveSetupRow throws for that table.
const std::vector<SetupTableColumns>& setupTableColumns() {
    static const std::vector<SetupTableColumns> tables = {
        {"htl_rooms",
         {{"room_no", "floor", "building_id", "type_id", "unit_id", "hk_status", "oos", "oos_reason", "oos_from",
           "oos_to", "notes", "sort", "is_active"},
          {"room_no", "floor", "type_id", "notes", "is_active"}}},
        {"htl_room_types", {{"code", "name", "name_en", "capacity", "extra_beds", "base_rate", "sort", "is_active"}}},
        {"htl_seasons", {{"name", "from_date", "to_date"}}},
        {"htl_rate_plans", {{"code", "name", "meals", "min_nights", "partner_id"}}},
        {"htl_trx_codes",
         {{"code", "name", "name_en", "kind", "price", "vat_rate", "muni", "item_id", "account_id", "sort",
           "is_active"}}},
    };
    return tables;
}

// True when the map's column names equal one of the table's lists in full and in order. A subset
// does not pass: a room row with four of the dialog's five columns is refused.
bool setupColumnsAllowed(std::string_view table, const ValueMap& columns) {
    for (const SetupTableColumns& entry : setupTableColumns()) {
        if (entry.table != table) continue;
        for (const auto& list : entry.lists) {
            // Must come before std::equal, which takes no end for the second range and would read
            // past a shorter map.
            if (list.size() != columns.size()) continue;
            if (std::equal(list.begin(), list.end(), columns.begin(),
                           [](std::string_view name, const auto& column) { return name == column.first; }))
                return true;
        }
    }
    // Reached for an unknown table as well as for a known table with no matching list.
    return false;
}

std::string setupTrimmed(std::string_view text) { return std::string(utf8::trim(text)); }

// The full row of a new room. The thirteen columns stand in the order of the first htl_rooms list.
ValueMap roomToRow(const HotelRoom& room) {
    return {{"room_no", room.room_no},
            {"floor", room.floor},
            {"building_id", room.building_id},
            {"type_id", room.type_id},
            {"unit_id", room.unit_id},
            {"hk_status", room.hk_status},
            {"oos", room.oos},
            {"oos_reason", room.oos_reason},
            {"oos_from", room.oos_from},
            {"oos_to", room.oos_to},
            {"notes", room.notes},
            {"sort", room.sort},
            {"is_active", room.is_active ? 1 : 0}};
}

// What the room dialog edits; the rest of the row belongs to housekeeping and property management.
ValueMap roomDialogColumns(const HotelRoom& room) {
    return {{"room_no", room.room_no},
            {"floor", room.floor},
            {"type_id", room.type_id},
            {"notes", room.notes},
            {"is_active", room.is_active ? 1 : 0}};
}

ValueMap roomTypeToRow(const RoomType& type) {
    return {{"code", type.code},         {"name", type.name},           {"name_en", type.name_en},
            {"capacity", type.capacity}, {"extra_beds", type.extra_beds}, {"base_rate", type.base_rate},
            {"sort", type.sort},         {"is_active", type.is_active ? 1 : 0}};
}

// Normalises code and name itself, because saveTransactionCode passes the record as typed and
// copies the cleaned values into it after the write. The upper-casing must stay the same as in the
// duplicate test there, or the code tested would differ from the code stored.
ValueMap transactionCodeToRow(const TransactionCode& code) {
    return {{"code", utf8::asciiUpper(utf8::trim(code.code))},
            {"name", setupTrimmed(code.name)},
            {"name_en", code.name_en},
            {"kind", code.kind},
            {"price", code.price},
            {"vat_rate", code.vat_rate},
            {"muni", code.muni ? 1 : 0},
            {"item_id", code.item_id},
            {"account_id", code.account_id},
            {"sort", code.sort},
            {"is_active", code.is_active ? 1 : 0}};
}

}  // namespace

// The gateway is taken from the member, since the parameter has already been moved from. This
// relies on context_ being declared before db_, as members are initialised in declaration order.
HotelSetupService::HotelSetupService(HotelContext context)
    : context_(std::move(context)), db_(requireHotelGateway(context_)) {}

std::optional<HotelRoom> HotelSetupService::loadRoom(std::int64_t id) {
    const Rows rows = db_.query(std::string(kHotelRoomSelect) + " WHERE r.id = ?", {id});
    if (rows.empty()) return std::nullopt;
    return roomFromRow(rows.front());
}

// With a plan, one query picks the best matching row. Example: a season from 1 January to 31 March
// and a festival from 10 to 20 February both cover 15 February; the festival began later, so its
// row comes first. On 25 February the long season's row is used.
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
            // The weekend price comes from the same row as the price. A seasonal row with weekend
            // price 0 therefore charges its own normal price at the weekend and does not look at
            // the general row.
            const double weekend = rows.front().number("weekend_price");
            if (isWeekendNight(night) && weekend > 0) return weekend;
            return rows.front().number("price");
        }
    }
    // Reached without a plan, and also when the plan has no row that fits the type and night.
    return queryDouble(db_, "SELECT base_rate FROM htl_room_types WHERE id = ?", {roomTypeId});
}

std::vector<double> HotelSetupService::nightlyRates(std::string_view arrival, std::string_view departure,
                                                    std::optional<std::int64_t> ratePlanId, std::int64_t roomTypeId) {
    std::vector<double> rates;
    // Each night is priced on its own, so a stay that crosses a weekend or the edge of a season
    // mixes prices. The cost is at least one query per night.
    for (const std::string& night : isoDatesUntil(arrival, departure))
        rates.push_back(nightlyRate(night, ratePlanId, roomTypeId));
    return rates;
}

std::vector<RoomType> HotelSetupService::listRoomTypes(bool activeOnly) {
    // Binding 0 makes the first condition true for every row and so switches the filter off;
    // binding 1 leaves is_active = 1 to decide. The other lists with activeOnly use the same
    // pattern.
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

// The inner join leaves out prices whose room type no longer exists, while the left join keeps the
// general prices, which have no season to join.
Rows HotelSetupService::listPlanPrices(std::int64_t ratePlanId) {
    return db_.query(
        "SELECT p.*, t.name AS type_name, s.name AS season_name FROM htl_rate_prices p "
        "JOIN htl_room_types t ON t.id = p.type_id LEFT JOIN htl_seasons s ON s.id = p.season_id "
        "WHERE p.plan_id = ? ORDER BY t.sort, t.id, p.season_id, p.id",
        {ratePlanId});
}

std::optional<TransactionCode> HotelSetupService::transactionCodeById(std::int64_t id) {
    const Rows rows = db_.query("SELECT * FROM htl_trx_codes WHERE id = ?", {id});
    if (rows.empty()) return std::nullopt;
    return transactionCodeFromRow(rows.front());
}

// For callers that cannot go on without the code: a missing one is an error here, whereas
// transactionCodeById returns none. Codes saved through saveTransactionCode are stored in upper
// case, so they have to be asked for that way.
TransactionCode HotelSetupService::transactionCodeByCode(std::string_view code) {
    const Rows rows = db_.query("SELECT * FROM htl_trx_codes WHERE code = ?", {std::string(code)});
    if (rows.empty())
        throw ValidationError("كود العملية " + std::string(code) + " غير معرّف — عرّفه في إعداد الفندق");
    return transactionCodeFromRow(rows.front());
}

void HotelSetupService::requireSetupRight(HotelActor actor) const { context_.requireRight(kSetupRight, actor); }

std::int64_t HotelSetupService::saveSetupRow(std::string_view table, std::optional<std::int64_t> id,
                                             const ValueMap& columns) {
    // Table and column names go into the SQL text and cannot be bound as arguments, so this test
    // must stay ahead of both statement builders. The values travel separately in args.
    if (!setupColumnsAllowed(table, columns))
        throw std::invalid_argument("saveSetupRow: not a set-up table or column list: " + std::string(table));
    // Repeated here although the named saves test it too, since this method can be called
    // directly.
    requireSetupRight();
    if (!id) {
        const SqlStatement insert = buildInsertStatement(table, columns);
        return db_.execute(insert.sql, insert.args);
    }
    const SqlStatement update = buildUpdateStatement(table, columns, "id = ?", {*id});
    db_.execute(update.sql, update.args);
    return *id;
}

std::int64_t HotelSetupService::saveRoom(HotelRoom& room) {
    requireSetupRight();
    const std::string number = setupTrimmed(room.room_no);
    if (number.empty()) throw ValidationError("رقم الغرفة مطلوب");
    // A new room has no id and compares against 0. An existing room leaves itself out of the
    // count: room 12 numbered 101 can be saved again as 101, but another room cannot take that
    // number.
    if (queryInt(db_, "SELECT COUNT(*) FROM htl_rooms WHERE room_no = ? AND id <> ?", {number, room.id.value_or(0)}) >= 1)
        throw ValidationError("الغرفة " + number + " موجودة");
    // Work is done on a copy, and the caller's room gets its trimmed number and id after the
    // write. If the write throws, the caller's record is as it was.
    HotelRoom saved = room;
    saved.room_no = number;
    const std::int64_t id = saved.id ? saveSetupRow("htl_rooms", saved.id, roomDialogColumns(saved))
                                     : saveSetupRow("htl_rooms", std::nullopt, roomToRow(saved));
    room.room_no = number;
    room.id = id;
    return id;
}

std::int64_t HotelSetupService::saveRoomType(RoomType& type) {
    requireSetupRight();
    if (setupTrimmed(type.name).empty()) throw ValidationError("اسم النوع مطلوب");
    RoomType saved = type;
    // A blank code takes the trimmed name; a code with any visible text is kept as given.
    if (setupTrimmed(saved.code).empty()) saved.code = setupTrimmed(saved.name);
    const std::int64_t id = saveSetupRow("htl_room_types", saved.id, roomTypeToRow(saved));
    type.code = saved.code;
    type.id = id;
    return id;
}

int HotelSetupService::createRoomRange(const std::optional<std::string>& floor, std::int64_t from, std::int64_t to,
                                       std::int64_t typeId) {
    requireSetupRight();
    if (to < from) throw ValidationError("نهاية النطاق قبل بدايته");
    // Both ends count: 101 to 600 is exactly 500 rooms and passes, 101 to 601 is 501 and is
    // refused. The reversed range has been turned away already, so the count here is at least 1.
    if (to - from + 1 > 500) throw ValidationError("النطاق كبير — ٥٠٠ غرفة على الأكثر في المرّة");
    int created = 0;
    for (std::int64_t n = from; n <= to; ++n) {
        const std::string number = std::to_string(n);
        // Without this skip saveRoom would throw on the first number already present and end the
        // run.
        if (queryInt(db_, "SELECT COUNT(*) FROM htl_rooms WHERE room_no = ?", {number}) >= 1) continue;
        HotelRoom room;
        room.room_no = number;
        // Integer division: 305 goes to floor 3, 1204 to floor 12, and 45 to floor 0.
        room.floor = floor ? *floor : std::to_string(n / 100);
        room.type_id = typeId;
        // The numeric sort keeps rooms of one floor in number order; room_no alone is text, in
        // which 1000 comes before 999.
        room.sort = n;
        // Each room on its own: a failure part way keeps the rooms made, and a second run skips them.
        saveRoom(room);
        ++created;
    }
    return created;
}

std::int64_t HotelSetupService::saveSeason(const std::string& from, const std::string& name, const std::string& to) {
    requireSetupRight();
    if (setupTrimmed(name).empty()) throw ValidationError("اسم الموسم مطلوب");
    // The dates are compared as text, which gives date order for ISO dates (year, month, day).
    // Equal dates pass and make a season of one day.
    if (to < from) throw ValidationError("نهاية الموسم قبل بدايته");
    return saveSetupRow("htl_seasons", std::nullopt, {{"name", setupTrimmed(name)}, {"from_date", from}, {"to_date", to}});
}

std::int64_t HotelSetupService::saveRatePlan(const std::string& code, const std::string& meals, std::int64_t minNights,
                                             const std::string& name) {
    requireSetupRight();
    const std::string trimmedCode = utf8::asciiUpper(utf8::trim(code));
    const std::string trimmedName = setupTrimmed(name);
    if (trimmedCode.empty() || trimmedName.empty()) throw ValidationError("رمز السعر واسمه مطلوبان");
    // partner_id is passed as an empty value because the allowed list requires all five columns.
    // is_active is not among them, so a new plan gets that column's default.
    return saveSetupRow("htl_rate_plans", std::nullopt,
                        {{"code", trimmedCode}, {"name", trimmedName}, {"meals", meals}, {"min_nights", minNights},
                         {"partner_id", Value()}});
}

void HotelSetupService::saveRatePrice(std::int64_t planId, std::int64_t typeId, std::optional<std::int64_t> seasonId,
                                      double price, double weekendPrice) {
    requireSetupRight();
    // One unit: a failure after the delete would leave the type priced at its base rate without notice.
    db_.transaction([&] {
        // Two statements are needed because in SQL season_id = NULL is never true: with a bound
        // null the old general price would stay beside the new one.
        if (seasonId)
            db_.execute("DELETE FROM htl_rate_prices WHERE plan_id = ? AND type_id = ? AND season_id = ?",
                        {planId, typeId, *seasonId});
        else
            db_.execute("DELETE FROM htl_rate_prices WHERE plan_id = ? AND type_id = ? AND season_id IS NULL",
                        {planId, typeId});
        db_.execute("INSERT INTO htl_rate_prices (plan_id, type_id, season_id, price, weekend_price, extra_adult) "
                    "VALUES (?, ?, ?, ?, ?, ?)",
                    {planId, typeId, seasonId, price, weekendPrice, 0.0});
    });
}

// Blank text means no account and is not an error; a typed code that matches nothing is. Callers
// can thus clear an account but not mistype one unnoticed.
std::optional<std::int64_t> HotelSetupService::accountIdForCode(const std::string& accountCode) {
    const std::string trimmed = setupTrimmed(accountCode);
    if (trimmed.empty()) return std::nullopt;
    const std::optional<Account> account = AccountService(&db_).findAccountByCode(trimmed);
    if (!account) throw ValidationError("الحساب " + accountCode + " غير موجود");
    return account->id;
}

std::string HotelSetupService::accountCodeOf(std::optional<std::int64_t> accountId) {
    if (!accountId) return {};
    // No result means the account row is gone, which gives the same empty text as having no
    // account.
    const auto code = queryScalar(db_, "SELECT code FROM accounts WHERE id = ?", {*accountId});
    return code ? code->toText() : std::string();
}

std::int64_t HotelSetupService::saveTransactionCode(TransactionCode& code) {
    requireSetupRight();
    const std::string upper = utf8::asciiUpper(utf8::trim(code.code));
    if (upper.empty() || setupTrimmed(code.name).empty()) throw ValidationError("الكود واسمه مطلوبان");
    if (queryInt(db_, "SELECT COUNT(*) FROM htl_trx_codes WHERE code = ? AND id <> ?", {upper, code.id.value_or(0)}) >= 1)
        throw ValidationError("الكود " + upper + " مستخدم");
    // The id is set before the item is made, because the link is written by that id. It also means
    // that if the item fails, saving the same record again updates this row instead of inserting a
    // second one.
    code.id = saveSetupRow("htl_trx_codes", code.id, transactionCodeToRow(code));
    code.code = upper;
    code.name = setupTrimmed(code.name);
    // The row stays saved when the item cannot be made; a later save or the missing-items run completes it.
    syncTransactionCodeItem(code);
    return *code.id;
}

// Loads the linked item or starts a new one, overwrites the fields the code governs, saves it and
// records the link if it changed. Other fields of an existing item stay as loaded.
void HotelSetupService::syncTransactionCodeItem(TransactionCode& code, HotelActor actor) {
    requireSetupRight(actor);
    // The catalogue write stands on the hotel right just tested: a hotel manager keeps the codes' items
    // without holding items.edit over the whole catalogue.
    InventoryContext inventory;
    inventory.ledger.settings = std::make_shared<LedgerSettings>(context_.settings->begin(), context_.settings->end());
    // The item service is told yes for items.edit and no for every other right. The hotel right
    // must therefore be tested before this context is built.
    inventory.ledger.hasPermission = [](std::string_view key) { return key == "items.edit"; };
    inventory.ledger.audit = context_.audit;
    ItemService items(&db_, std::move(inventory));
    std::optional<Item> item;
    if (code.item_id) item = items.getItemById(*code.item_id);
    // Covers a code never linked and a code whose linked item is gone; in the second case the new
    // item's id replaces the old link below.
    if (!item) {
        // Sold through the folio, never from the till's tiles; a manager may still show it there.
        item = Item{};
        item->show_in_pos = false;
    }
    // Rewritten on each sync, so renaming a code renames its item: " ser1 " gives HTL-SER1.
    item->code = "HTL-" + utf8::asciiUpper(utf8::trim(code.code));
    item->name = setupTrimmed(code.name);
    item->name_lat = code.name_en;
    item->item_type = "service";
    item->unit1 = code.kind == "room" ? "ليلة" : "خدمة";
    item->tax_rate = code.vat_rate;
    // A code without an account leaves the item's present sales account in place.
    if (code.account_id) item->sales_account_id = code.account_id;
    item->levelPrices[1] = code.price;
    const std::int64_t itemId = items.saveItem(*item);
    // An empty item_id never equals an id, so a first link is written too. An unchanged link costs
    // no update.
    if (code.item_id != itemId) {
        code.item_id = itemId;
        db_.execute("UPDATE htl_trx_codes SET item_id = ? WHERE id = ?", {itemId, code.id.value_or(0)});
    }
}

// The ids are collected first, then each code is handled in its own transaction. An error that is
// passed on ends the run, but the codes already done keep their items.
void HotelSetupService::ensureTransactionCodeItems(HotelActor actor) {
    requireSetupRight(actor);
    for (const Row& row : db_.query("SELECT id FROM htl_trx_codes WHERE item_id IS NULL ORDER BY sort, id")) {
        const std::int64_t id = row.integer("id");
        // Looked at again inside the write: two desks invoicing at once give a code one item, not two items
        // of one code (the second finds the first's item, or its checked commit runs the body again).
        try {
            db_.transaction([&] {
                const Rows rows = db_.query("SELECT * FROM htl_trx_codes WHERE id = ? AND item_id IS NULL", {id});
                // Another desk has linked the code since the ids were read, so nothing is left to
                // do.
                if (rows.empty()) return;
                TransactionCode code = transactionCodeFromRow(rows.front());
                syncTransactionCodeItem(code, actor);
            });
        } catch (const DbException&) {
            // The item's code was taken by the desk that made it first; its item stands for this code.
            if (queryInt(db_, "SELECT COUNT(*) FROM htl_trx_codes WHERE id = ? AND item_id IS NOT NULL", {id}) == 0) throw;
        }
    }
}

}  // namespace tesvar
