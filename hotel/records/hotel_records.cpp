/*
 * Copies database rows into the hotel's plain structs and derives a few shared values from them,
 * such as nights, guests and balances. The readers keep no state and match cells by column name,
 * so a query has to select or alias its columns under exactly these names. Since a missing cell
 * does not fail a read, a misspelt column shows up as a zero or an absent value rather than as an
 * error. The derived functions work on the filled structs or on plain text and never return to the
 * database.
 */
#include "hotel/records/hotel_records.h"

#include "core/dates/dates.h"
#include "core/format/money.h"
#include "core/format/numbers.h"
#include "database/gateway/sql_value.h"

namespace tesvar {

namespace {

// Gives a date as a day count, so that two dates can be subtracted across month and year ends.
std::optional<std::int64_t> hotelDayNumber(std::string_view text) {
    // Cutting to 10 characters drops a time of day, so a stay that arrives late and leaves early
    // still counts whole nights. Shorter text is passed on as it is.
    const auto date = parseIsoDateTime(text.substr(0, 10));
    if (!date) return std::nullopt;
    return daysFromCivil(date->year, date->month, date->day);
}

}  // namespace

// The guest, room, type, partner and group names are not the reservation's own data but come from
// joined tables; a query without those joins still loads, with the names absent.
Reservation reservationFromRow(const Row& row) {
    Reservation r;
    r.id = row.optionalInteger("id");
    r.conf_no = row.text("conf_no");
    r.status = row.text("status");
    // Read as a plain integer, so a missing guest becomes 0, while the optional ids below keep
    // "none" distinct from a number.
    r.guest_id = row.integer("guest_id");
    r.partner_id = row.optionalInteger("partner_id");
    r.group_id = row.optionalInteger("group_id");
    r.share_of = row.optionalInteger("share_of");
    r.type_id = row.integer("type_id");
    r.room_id = row.optionalInteger("room_id");
    r.rate_plan_id = row.optionalInteger("rate_plan_id");
    r.rate = row.number("rate");
    r.rate_fixed = row.flag("rate_fixed");
    r.arrival = row.text("arrival");
    r.departure = row.text("departure");
    // The cell replaces the struct's default of 1: a null here gives 0 adults, which stayGuests
    // then counts as nobody.
    r.adults = row.integer("adults");
    r.children = row.integer("children");
    r.source = row.optionalText("source");
    r.market = row.optionalText("market");
    r.purpose = row.optionalText("purpose");
    r.walk_in = row.flag("walk_in");
    r.notes = row.optionalText("notes");
    r.cancel_reason = row.optionalText("cancel_reason");
    r.guest_name = row.text("guest_name");
    r.room_no = row.optionalText("room_no");
    r.type_name = row.text("type_name");
    r.partner_name = row.optionalText("partner_name");
    r.group_name = row.optionalText("group_name");
    return r;
}

HotelGuest guestFromRow(const Row& row) {
    HotelGuest g;
    g.id = row.optionalInteger("id");
    g.code = row.text("code");
    g.name = row.text("name");
    g.name_en = row.optionalText("name_en");
    // The fallback repeats the default in HotelGuest, so a null column and a newly made guest
    // agree. Change both together.
    g.id_type = row.textOr("id_type", "national");
    g.id_no = row.optionalText("id_no");
    g.id_expiry = row.optionalText("id_expiry");
    g.border_no = row.optionalText("border_no");
    g.visa_no = row.optionalText("visa_no");
    g.nationality = row.textOr("nationality", "SA");
    g.birth_date = row.optionalText("birth_date");
    g.gender = row.optionalText("gender");
    g.mobile = row.optionalText("mobile");
    g.email = row.optionalText("email");
    g.vip = row.flag("vip");
    g.blacklisted = row.flag("blacklisted");
    g.notes = row.optionalText("notes");
    return g;
}

HotelRoom roomFromRow(const Row& row) {
    HotelRoom r;
    r.id = row.optionalInteger("id");
    r.room_no = row.text("room_no");
    r.floor = row.text("floor");
    r.building_id = row.optionalInteger("building_id");
    r.type_id = row.integer("type_id");
    r.unit_id = row.optionalInteger("unit_id");
    // A room with no recorded housekeeping status counts as clean, and isCleanRoom will therefore
    // accept it.
    r.hk_status = row.textOr("hk_status", "clean");
    r.oos = row.text("oos");
    r.oos_reason = row.optionalText("oos_reason");
    r.oos_from = row.optionalText("oos_from");
    r.oos_to = row.optionalText("oos_to");
    r.notes = row.optionalText("notes");
    r.sort = row.integer("sort");
    // A null cell gives an inactive room, although a newly made HotelRoom starts active.
    r.is_active = row.flag("is_active");
    r.type_name = row.text("type_name");
    return r;
}

RoomType roomTypeFromRow(const Row& row) {
    RoomType t;
    t.id = row.optionalInteger("id");
    t.code = row.text("code");
    t.name = row.text("name");
    t.name_en = row.optionalText("name_en");
    t.capacity = row.integer("capacity");
    t.extra_beds = row.integer("extra_beds");
    t.base_rate = row.number("base_rate");
    t.sort = row.integer("sort");
    t.is_active = row.flag("is_active");
    return t;
}

TransactionCode transactionCodeFromRow(const Row& row) {
    TransactionCode c;
    c.id = row.optionalInteger("id");
    c.code = row.text("code");
    c.name = row.text("name");
    c.name_en = row.optionalText("name_en");
    c.kind = row.text("kind");
    c.price = row.number("price");
    // A null rate reads as 0 percent, not as the 15 a new TransactionCode starts with.
    c.vat_rate = row.number("vat_rate");
    c.muni = row.flag("muni");
    c.item_id = row.optionalInteger("item_id");
    c.account_id = row.optionalInteger("account_id");
    c.sort = row.integer("sort");
    c.is_active = row.flag("is_active");
    return c;
}

FolioWindow folioWindowFromRow(const Row& row) {
    FolioWindow w;
    w.id = row.integer("id");
    w.win = row.integer("win");
    w.payer = row.text("payer");
    w.partner_id = row.optionalInteger("partner_id");
    w.name = row.optionalText("name");
    w.status = row.text("status");
    // The two totals are expected as ready-made columns of the query; nothing here adds up folio
    // lines.
    w.charges = row.number("charges");
    w.payments = row.number("payments");
    return w;
}

FolioLine folioLineFromRow(const Row& row) {
    FolioLine l;
    l.id = row.integer("id");
    l.folio_id = row.integer("folio_id");
    // The stay the line sits on. For a routed charge from_res_id names another stay, so the two
    // must not be swapped.
    l.res_id = row.integer("res_id");
    l.from_res_id = row.optionalInteger("from_res_id");
    l.biz_date = row.text("biz_date");
    l.kind = row.text("kind");
    l.code_id = row.optionalInteger("code_id");
    l.description = row.text("description");
    l.qty = row.number("qty");
    l.amount = row.number("amount");
    l.vat_rate = row.number("vat_rate");
    l.vat = row.number("vat");
    l.muni = row.number("muni");
    l.total = row.number("total");
    l.method = row.optionalText("method");
    l.reference = row.optionalText("reference");
    l.journal_id = row.optionalInteger("journal_id");
    l.invoice_id = row.optionalInteger("invoice_id");
    l.void_of = row.optionalInteger("void_of");
    l.voided = row.flag("voided");
    return l;
}

// Arriving on the 10th and leaving on the 13th gives 3. A departure before the arrival gives a
// negative number, and 0 can mean either the same day or an unreadable date, so callers that care
// must check the dates themselves.
std::int64_t stayNights(std::string_view arrival, std::string_view departure) {
    const auto from = hotelDayNumber(arrival);
    const auto to = hotelDayNumber(departure);
    if (!from || !to) return 0;
    return *to - *from;
}

std::int64_t stayGuests(const Reservation& reservation) { return reservation.adults + reservation.children; }

bool isActiveStatus(std::string_view status) {
    return status == "tentative" || status == "confirmed" || status == "in_house";
}

// Tests whether share_of is present, not what number it holds.
bool isMainStay(const Reservation& reservation) { return !reservation.share_of; }

bool isCleanRoom(const HotelRoom& room) { return room.hk_status == "clean" || room.hk_status == "inspected"; }

// A room that is out of sale ("oos") is not out of order, so this returns false for it.
bool isOutOfOrder(const HotelRoom& room) { return room.oos == "ooo"; }

// Charges of 100.10 and payments of 40.05 become 10010 and 4005 halalas, which leaves 6005, or
// 60.05. The result is negative when more was paid than charged.
double windowBalance(const FolioWindow& window) {
    // The charges and the payments as they show, so the balance shown is the one the rows add up to.
    return fromHalalas(toHalalas(window.charges) - toHalalas(window.payments));
}

}  // namespace tesvar
