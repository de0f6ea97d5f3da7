/*
 * Gives each fixture its own SQLite company file, copied from a template that is built on the
 * first request, and fills it with direct SQL. The add functions insert without applying any
 * booking rule and return row ids, which later calls take as their keys, so types come before
 * rooms, and guests and rooms before stays. Contexts read the same database through a gateway that
 * does not own it, so services see the rows as soon as they are written. The three example
 * builders at the end combine these calls into fixed scenarios, and the check-out one starts from
 * the night audit one.
 */
#include "hotel/testing/hotel_fixture.h"
#include "ui/testing/background_work.h"

#include <filesystem>

#include "core/dates/dates.h"
#include "database/gateway/data_gateway.h"
#include "database/schema/schema.h"

namespace tesvar::testing {

namespace {

// The full schema takes most of a second to create: it is made once per run and copied for every fixture.
const std::string& hotelTemplateFile() {
    // Static like the path below and declared before it, so the folder exists when the path is
    // first computed and lasts for the whole run.
    static TempFolder folder;
    // The lambda runs on the first call only; if it throws, the static stays uninitialised and the
    // next call tries again.
    static const std::string path = [] {
        std::string p = folder.file("hotel-template.db");
        LocalDatabase db(p, {.sharedFolder = false, .separateConnection = true});
        db.open();
        ensureSchema(db);
        // Closed before the path is handed out, because the fixture copies this single file and
        // must find the whole schema in it.
        db.close();
        return p;
    }();
    return path;
}

// The set is static, and contextOn() keeps a reference to it inside a lambda, so it must not
// become a local or a returned copy.
const std::set<std::string>& everyHotelRight() {
    static const std::set<std::string> rights = {"hotel.view",     "hotel.reserve",      "hotel.frontdesk",
                                                 "hotel.cashier",  "hotel.rates",        "hotel.housekeeping",
                                                 "hotel.night_audit", "hotel.setup"};
    return rights;
}

}  // namespace

// path_ is computed from folder_, which works because the class declares folder_ first. The same
// order destroys the database before the folder that holds its file.
HotelFixture::HotelFixture() : path_(folder_.file("hotel.db")) {
    // Must come before the open. copy_file throws if the target exists, so the fixture's folder
    // has to be new.
    std::filesystem::copy_file(hotelTemplateFile(), path_);
    db_ = std::make_unique<LocalDatabase>(path_);
    db_->open();
}

// A screen's job may still read the file through the gateway this fixture hands out.
HotelFixture::~HotelFixture() { finishBackgroundWork(); }

// The empty deleter leaves ownership with db_: dropping the last copy of the pointer closes
// nothing, and no copy may be used after the fixture is gone.
std::shared_ptr<DataGateway> HotelFixture::gateway() {
    return std::shared_ptr<DataGateway>(db_.get(), [](DataGateway*) {});
}

HotelContext HotelFixture::context() { return contextWith(everyHotelRight()); }

HotelContext HotelFixture::contextWith(std::set<std::string> rights) {
    HotelContext c = contextOn(gateway());
    // Replaces the full-rights check set by contextOn(). The lambda owns its set, so the caller's
    // may go away. Keys match exactly, and an empty set refuses every key.
    c.hasPermission = [rights = std::move(rights)](std::string_view key) { return rights.count(std::string(key)) > 0; };
    return c;
}

HotelContext HotelFixture::contextOn(std::shared_ptr<DataGateway> gateway) {
    HotelContext c;
    c.gateway = std::move(gateway);
    c.settings = settings_;
    const std::set<std::string>& rights = everyHotelRight();
    // Capturing by reference is sound here only because the set is a function static that outlives
    // this call.
    c.hasPermission = [&rights](std::string_view key) { return rights.count(std::string(key)) > 0; };
    c.userId = 1;
    // Both values are read at this moment, so a test that wants another day or time sets them
    // before it asks for the context.
    c.clock = HotelClock::fixed(today, now);
    return c;
}

// Stores the day before as the only closed day: "2024-03-05" writes 2024-03-04, and "2024-03-01"
// writes 2024-02-29. The member `today` is not changed.
void HotelFixture::setBusinessDate(const std::string& date) {
    // Clearing every row first lets the date move backwards as well as forwards, but it also drops
    // the figures of any audit already recorded.
    db_->execute("DELETE FROM htl_audit_days");
    db_->execute("INSERT INTO htl_audit_days (biz_date, run_at) VALUES (?, ?)", {addDaysIso(date, -1), now});
}

std::int64_t HotelFixture::addRoomType(const std::string& code, double baseRate, std::int64_t sort, bool active) {
    return db_->execute("INSERT INTO htl_room_types (code, name, base_rate, sort, is_active) VALUES (?, ?, ?, ?, ?)",
                        {code, code, baseRate, sort, active ? 1 : 0});
}

std::int64_t HotelFixture::addRoom(const std::string& roomNo, std::int64_t typeId, const RoomFields& fields) {
    return db_->execute(
        "INSERT INTO htl_rooms (room_no, floor, type_id, hk_status, oos, oos_from, oos_to, sort, is_active) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {roomNo, fields.floor, typeId, fields.hkStatus, fields.oos, fields.oosFrom, fields.oosTo, fields.sort, fields.active ? 1 : 0});
}

// A code that already exists keeps its row and id, and only its minimum stay is overwritten.
// Calling this with the default therefore sets an existing plan back to 1 night.
std::int64_t HotelFixture::addPlan(const std::string& code, std::int64_t minNights) {
    const auto existing = queryScalar(*db_, "SELECT id FROM htl_rate_plans WHERE code = ?", {code});
    if (existing) {
        db_->execute("UPDATE htl_rate_plans SET min_nights = ? WHERE id = ?", {minNights, *existing});
        return existing->intValue();
    }
    return db_->execute("INSERT INTO htl_rate_plans (code, name, min_nights) VALUES (?, ?, ?)", {code, code, minNights});
}

std::int64_t HotelFixture::addSeason(const std::string& name, const std::string& from, const std::string& to) {
    return db_->execute("INSERT INTO htl_seasons (name, from_date, to_date) VALUES (?, ?, ?)", {name, from, to});
}

// Without a season the row is the plan's general price. A weekend price of 0 means there is none,
// so the ordinary price holds on weekend nights too.
std::int64_t HotelFixture::addPrice(std::int64_t planId, std::int64_t typeId, std::optional<std::int64_t> seasonId,
                                    double price, double weekendPrice) {
    return db_->execute(
        "INSERT INTO htl_rate_prices (plan_id, type_id, season_id, price, weekend_price) VALUES (?, ?, ?, ?, ?)",
        {planId, typeId, seasonId, price, weekendPrice});
}

std::int64_t HotelFixture::addGuest(const std::string& name, const GuestFields& fields) {
    const std::int64_t id = db_->execute(
        "INSERT INTO htl_guests (name, nationality, mobile, id_no, blacklisted, created_at) VALUES (?, ?, ?, ?, ?, ?)",
        {name, fields.nationality, fields.mobile, fields.idNo, fields.blacklisted ? 1 : 0, now});
    // The code contains the row's own id, which is known only after the insert, hence the second
    // statement: id 7 becomes "G7". Companies, groups and stays are numbered in the same two
    // steps.
    db_->execute("UPDATE htl_guests SET code = ? WHERE id = ?", {"G" + std::to_string(id), id});
    return id;
}

std::int64_t HotelFixture::addCompany(const std::string& name, const std::string& kind) {
    const std::int64_t id = db_->execute("INSERT INTO partners (code, name, kind) VALUES ('', ?, ?)", {name, kind});
    db_->execute("UPDATE partners SET code = ? WHERE id = ?", {"C" + std::to_string(id), id});
    return id;
}

std::int64_t HotelFixture::addGroup(const std::string& name, const std::string& arrival, const std::string& departure,
                                    std::optional<std::string> cutoff, const std::string& status) {
    const std::int64_t id = db_->execute(
        "INSERT INTO htl_groups (name, arrival, departure, cutoff_date, status, created_at) VALUES (?, ?, ?, ?, ?, ?)",
        {name, arrival, departure, cutoff, status, now});
    db_->execute("UPDATE htl_groups SET code = ? WHERE id = ?", {"GRP" + std::to_string(id), id});
    return id;
}

std::int64_t HotelFixture::addBlock(std::int64_t groupId, std::int64_t typeId, std::int64_t rooms) {
    return db_->execute("INSERT INTO htl_group_blocks (group_id, type_id, rooms) VALUES (?, ?, ?)",
                        {groupId, typeId, rooms});
}

std::int64_t HotelFixture::addStay(const StayFields& s) {
    // A given guestId wins over the name. Otherwise a new guest is inserted each time, so two
    // stays with the same name belong to two different guests.
    const std::int64_t guest = s.guestId ? *s.guestId : addGuest(s.guest.empty() ? "نزيل" : s.guest);
    const std::int64_t id = db_->execute(
        "INSERT INTO htl_reservations (status, guest_id, partner_id, group_id, share_of, type_id, room_id, "
        "rate_plan_id, rate, rate_fixed, arrival, departure, adults, created_at, user_id) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1)",
        {s.status, guest, s.partnerId, s.groupId, s.shareOf, s.typeId, s.roomId, s.ratePlanId, s.rate,
         s.rateFixed ? 1 : 0, s.arrival, s.departure, s.adults, now});
    db_->execute("UPDATE htl_reservations SET conf_no = ? WHERE id = ?", {"R" + std::to_string(id), id});
    if (s.guestWindow) {
        // The name is read back from the table because a stay given by guestId carries no name of
        // its own. That id must belong to an existing guest.
        const std::string name = queryScalar(*db_, "SELECT name FROM htl_guests WHERE id = ?", {guest})->toText();
        db_->execute("INSERT INTO htl_folios (res_id, win, payer, name) VALUES (?, 1, 'guest', ?)", {id, name});
    }
    return id;
}

// Nothing in this file inserts transaction codes, so the code asked for must be one that the
// schema setup provides.
std::int64_t HotelFixture::codeId(const std::string& code) {
    return queryInt(*db_, "SELECT id FROM htl_trx_codes WHERE code = ?", {code});
}

std::int64_t HotelFixture::addRoutingRule(std::int64_t reservationId, std::optional<std::int64_t> code,
                                          std::int64_t toWin, std::optional<std::int64_t> toReservationId,
                                          std::optional<std::string> from, std::optional<std::string> to) {
    return db_->execute(
        "INSERT INTO htl_routing (res_id, code_id, to_win, to_res_id, from_date, to_date) VALUES (?, ?, ?, ?, ?, ?)",
        {reservationId, code, toWin, toReservationId, from, to});
}

// Call it once, on a fixture without stays: the company id is fixed at 50, and the stay numbers
// depend on the sequence set below.
RoutingExample buildRoutingExample(HotelFixture& hotel) {
    RoutingExample e;
    LocalDatabase& db = hotel.db();
    hotel.setSetting("hotel.rates_include_vat", "1");
    hotel.setSetting("hotel.muni_rate", "5");
    hotel.setBusinessDate("2024-03-05");
    db.execute("INSERT INTO partners (id, code, name, kind) VALUES (50, 'C50', 'شركة النور', 'customer')");
    e.company = 50;
    const std::int64_t type = hotel.addRoomType("STD", 300);
    e.room204 = hotel.addRoom("204", type, {.floor = "2"});
    e.room301 = hotel.addRoom("301", type, {.floor = "3"});
    // The stays take the ids of the example: the next ids after 9.
    db.execute("INSERT INTO sqlite_sequence (name, seq) SELECT 'htl_reservations', 9 "
               "WHERE NOT EXISTS (SELECT 1 FROM sqlite_sequence WHERE name = 'htl_reservations')");
    // SQLite gives an AUTOINCREMENT table a sequence row only after its first insert, so the row
    // is created if absent and then set in either case. The next stay gets 10, and with it the
    // number R10.
    db.execute("UPDATE sqlite_sequence SET seq = 9 WHERE name = 'htl_reservations'");
    e.stayA = hotel.addStay({.guest = "أحمد", .status = "in_house", .typeId = type, .roomId = e.room204, .rate = 450,
                             .rateFixed = true, .arrival = "2024-03-03", .departure = "2024-03-08", .partnerId = 50});
    // addStay() opens window 1 only, so the company's window is added by hand, after stay A exists
    // to supply its id.
    db.execute("INSERT INTO htl_folios (res_id, win, payer, partner_id, name) VALUES (?, 2, 'company', 50, 'شركة النور')",
               {e.stayA});
    e.stayB = hotel.addStay({.guest = "خالد", .status = "in_house", .typeId = type, .roomId = e.room301, .rate = 300,
                             .rateFixed = true, .arrival = "2024-03-04", .departure = "2024-03-07"});
    e.stayC = hotel.addStay({.guest = "سعد", .status = "confirmed", .typeId = type, .arrival = "2024-03-06",
                             .departure = "2024-03-08"});
    // Insertion order sets the rule ids. MINI appears twice, in rules[2] towards stay B and in
    // rules[4] towards A's own window 4, beside this rule that names no code, so reordering the
    // lines changes the example. Windows 3 and 4 get no folio row here.
    e.rules[0] = hotel.addRoutingRule(e.stayA, std::nullopt, 2);
    e.rules[1] = hotel.addRoutingRule(e.stayA, hotel.codeId("BRKF"), 3, std::nullopt, "2024-03-01", "2024-03-05");
    e.rules[2] = hotel.addRoutingRule(e.stayA, hotel.codeId("MINI"), 1, e.stayB);
    e.rules[3] = hotel.addRoutingRule(e.stayA, hotel.codeId("LNDRY"), 1, e.stayC);
    e.rules[4] = hotel.addRoutingRule(e.stayA, hotel.codeId("MINI"), 4);
    // C is cancelled after the rule to it was added.
    db.execute("UPDATE htl_reservations SET status = 'cancelled' WHERE id = ?", {e.stayC});
    return e;
}

// Rows are stamped with the fixture's `now`, which setBusinessDate() leaves alone; a test that
// needs a later timestamp sets it before calling this.
NightAuditExample buildNightAuditExample(HotelFixture& hotel) {
    NightAuditExample e;
    LocalDatabase& db = hotel.db();
    hotel.setSetting("hotel.rates_include_vat", "1");
    hotel.setSetting("hotel.muni_rate", "5");
    hotel.setSetting("hotel.no_show_charge", "first_night");
    hotel.setBusinessDate("2024-03-07");
    e.std = hotel.addRoomType("STD", 300);
    for (int i = 0; i < 7; ++i) {
        RoomFields fields{.floor = "1", .sort = i};
        // Index 5 is room 106, out of order with no dates and so without a limit; index 6 is room
        // 107. That leaves the five available rooms that the audit row of the check-out example
        // reports.
        if (i == 5) fields.oos = "ooo";
        if (i == 6) fields.active = false;
        e.rooms[i] = hotel.addRoom(std::to_string(101 + i), e.std, fields);
    }
    e.rack = hotel.addPlan("RACK");
    hotel.addPrice(e.rack, e.std, std::nullopt, 400, 500);
    const std::int64_t sa1 = hotel.addGuest("نزيل ١", {.nationality = "SA"});
    const std::int64_t eg = hotel.addGuest("نزيل ٢", {.nationality = "EG"});
    const std::int64_t kw = hotel.addGuest("نزيل ٣", {.nationality = "KW"});
    const std::int64_t sa4 = hotel.addGuest("نزيل ٤", {.nationality = "SA"});
    e.r1 = hotel.addStay({.guestId = sa1, .status = "in_house", .typeId = e.std, .roomId = e.rooms[0],
                          .ratePlanId = e.rack, .rate = 400, .arrival = "2024-03-05", .departure = "2024-03-09",
                          .adults = 2});
    e.r2 = hotel.addStay({.guestId = eg, .status = "in_house", .typeId = e.std, .roomId = e.rooms[1], .rate = 350,
                          .rateFixed = true, .arrival = "2024-03-07", .departure = "2024-03-08"});
    // Shares room 101 with R1, so R1 must be added first to supply the id. As a sharer it adds no
    // sold room: R1, R2 and R4 make three.
    e.r3 = hotel.addStay({.guestId = kw, .status = "in_house", .typeId = e.std, .roomId = e.rooms[0],
                          .arrival = "2024-03-05", .departure = "2024-03-09", .shareOf = e.r1});
    e.r4 = hotel.addStay({.guestId = sa4, .status = "in_house", .typeId = e.std, .roomId = e.rooms[2], .rate = 300,
                          .arrival = "2024-03-06", .departure = "2024-03-10"});
    e.r5 = hotel.addStay({.guest = "نزيل ٥", .status = "confirmed", .typeId = e.std, .ratePlanId = e.rack, .rate = 500,
                          .arrival = "2024-03-07", .departure = "2024-03-09"});
    e.r6 = hotel.addStay({.guest = "نزيل ٦", .status = "confirmed", .typeId = e.std, .roomId = e.rooms[3],
                          .ratePlanId = e.rack, .rate = 500, .arrival = "2024-03-07", .departure = "2024-03-08"});
    // R1's daily breakfast, posted up to the day before; R4's night of the 7th, already posted by hand;
    // R5's deposit.
    db.execute("INSERT INTO htl_fixed_charges (res_id, code_id, amount, qty, freq, from_date, last_posted) "
               "VALUES (?, ?, 57.5, 1, 'daily', '2024-03-05', '2024-03-06')",
               {e.r1, hotel.codeId("BRKF")});
    const auto windowOf = [&](std::int64_t res) {
        return queryInt(db, "SELECT id FROM htl_folios WHERE res_id = ? AND win = 1", {res});
    };
    // The 300 includes both charges: 300 / (1.05 × 1.15) = 248.45 net, 5 % of that is 12.42, and
    // 15 % of 260.87 is 39.13. The parts add up to 300.00 again.
    db.execute("INSERT INTO htl_folio_lines (folio_id, res_id, biz_date, kind, code_id, description, qty, amount, "
               "vat_rate, vat, muni, total, created_at) VALUES (?, ?, '2024-03-07', 'charge', ?, 'إقامة ليلة 2024-03-07', "
               "1, 248.45, 15, 39.13, 12.42, 300, ?)",
               {windowOf(e.r4), e.r4, hotel.codeId("ROOM"), hotel.now});
    db.execute("INSERT INTO htl_folio_lines (folio_id, res_id, biz_date, kind, description, qty, amount, total, method, "
               "created_at) VALUES (?, ?, '2024-03-06', 'payment', 'دفعة — نقداً', 1, 250, 250, 'cash', ?)",
               {windowOf(e.r5), e.r5, hotel.now});
    return e;
}

NightAuditExample buildCheckOutExample(HotelFixture& hotel) {
    NightAuditExample e = buildNightAuditExample(hotel);
    LocalDatabase& db = hotel.db();
    const auto windowOf = [&](std::int64_t res) {
        return queryInt(db, "SELECT id FROM htl_folios WHERE res_id = ? AND win = 1", {res});
    };
    // Amounts are passed in already split and are stored as given, so the caller must make net,
    // VAT and fee add up to the total. The line goes to window 1 of the stay.
    const auto charge = [&](std::int64_t res, const char* code, const char* description, double amount, double vat,
                            double muni, double total, int byAudit) {
        db.execute("INSERT INTO htl_folio_lines (folio_id, res_id, biz_date, kind, code_id, description, qty, amount, "
                   "vat_rate, vat, muni, total, by_audit, created_at) "
                   "VALUES (?, ?, '2024-03-07', 'charge', ?, ?, 1, ?, 15, ?, ?, ?, ?, ?)",
                   {windowOf(res), res, hotel.codeId(code), description, amount, vat, muni, total, byAudit, hotel.now});
    };
    // The 7th is a Thursday, a weekend night, so R1 pays the plan's 500 and not the 400 on its
    // stay. R2's rate is fixed and stays at 350.
    charge(e.r1, "ROOM", "إقامة ليلة 2024-03-07", 414.08, 65.22, 20.70, 500.00, 1);
    charge(e.r1, "BRKF", "إفطار", 50.00, 7.50, 0, 57.50, 0);
    // Moves the breakfast's mark along with the line just written; left at the 6th, the charge
    // would still look due for the 7th.
    db.execute("UPDATE htl_fixed_charges SET last_posted = '2024-03-07' WHERE res_id = ?", {e.r1});
    charge(e.r2, "ROOM", "إقامة ليلة 2024-03-07", 289.86, 45.65, 14.49, 350.00, 1);
    for (std::int64_t res : {e.r5, e.r6}) {
        db.execute("UPDATE htl_reservations SET status = 'no_show' WHERE id = ?", {res});
        db.execute("INSERT INTO htl_changes (res_id, action, at, user_id) VALUES (?, 'no_show', ?, 1)", {res, hotel.now});
    }
    // Only R5 is charged, and the total equals its 250 deposit: 217.39 + 32.61, with no
    // municipality fee. R6 paid nothing in advance and gets no line.
    charge(e.r5, "NOSHOW", "رسوم عدم حضور", 217.39, 32.61, 0, 250.00, 1);
    // Inserted directly because setBusinessDate() would delete the earlier day and write no
    // figures. Revenue is net: 414.08 + 289.86 + 248.45 = 952.39 for rooms, and with 50.00
    // breakfast and 217.39 no-show fee 1219.78. Change a charge above and these must follow.
    db.execute("INSERT INTO htl_audit_days (biz_date, run_at, user_id, rooms_sold, rooms_available, room_revenue, "
               "total_revenue, no_shows) VALUES ('2024-03-07', ?, 1, 3, 5, 952.39, 1219.78, 2)",
               {hotel.now});
    // The rooms slept in by R1 with R3, R2 and R4. Room 104 keeps its status, since R6 never
    // arrived.
    db.execute("UPDATE htl_rooms SET hk_status = 'dirty' WHERE id IN (?, ?, ?)", {e.rooms[0], e.rooms[1], e.rooms[2]});
    // Dated the 8th, R2's departure day, and equal to its one charge of 350, so its window
    // balances to zero.
    db.execute("INSERT INTO htl_folio_lines (folio_id, res_id, biz_date, kind, description, qty, amount, total, method, "
               "created_at) VALUES (?, ?, '2024-03-08', 'payment', 'دفعة — نقداً', 1, 350, 350, 'cash', ?)",
               {windowOf(e.r2), e.r2, hotel.now});
    return e;
}

}  // namespace tesvar::testing
