#include "hotel/records/hotel_records.h"

#include "core/dates/dates.h"
#include "core/format/money.h"
#include "core/format/numbers.h"
#include "database/gateway/sql_value.h"

namespace tesvar {

namespace {

std::int64_t hotelCellInt(const Row& row, std::string_view column) { return toIntOrZero(row[column]); }

std::optional<std::int64_t> hotelCellOptionalInt(const Row& row, std::string_view column) {
    const Value& v = row[column];
    if (v.isNull()) return std::nullopt;
    return toIntOrZero(v);
}

double hotelCellNumber(const Row& row, std::string_view column) { return toDoubleOrZero(row[column]); }

// Only the value 1 is true: 2, -1 or a text other than "1" read false.
bool hotelCellFlag(const Row& row, std::string_view column) { return toIntOrZero(row[column]) == 1; }

std::string hotelCellText(const Row& row, std::string_view column, std::string_view fallback = {}) {
    const Value& v = row[column];
    if (v.isNull()) return std::string(fallback);
    return v.toText();
}

std::optional<std::string> hotelCellOptionalText(const Row& row, std::string_view column) {
    return row.optionalText(column);
}

std::optional<std::int64_t> hotelDayNumber(std::string_view text) {
    const auto date = parseIsoDateTime(text.substr(0, 10));
    if (!date) return std::nullopt;
    return daysFromCivil(date->year, date->month, date->day);
}

}  // namespace

Reservation reservationFromRow(const Row& row) {
    Reservation r;
    r.id = hotelCellOptionalInt(row, "id");
    r.conf_no = hotelCellText(row, "conf_no");
    r.status = hotelCellText(row, "status");
    r.guest_id = hotelCellInt(row, "guest_id");
    r.partner_id = hotelCellOptionalInt(row, "partner_id");
    r.group_id = hotelCellOptionalInt(row, "group_id");
    r.share_of = hotelCellOptionalInt(row, "share_of");
    r.type_id = hotelCellInt(row, "type_id");
    r.room_id = hotelCellOptionalInt(row, "room_id");
    r.rate_plan_id = hotelCellOptionalInt(row, "rate_plan_id");
    r.rate = hotelCellNumber(row, "rate");
    r.rate_fixed = hotelCellFlag(row, "rate_fixed");
    r.arrival = hotelCellText(row, "arrival");
    r.departure = hotelCellText(row, "departure");
    r.adults = hotelCellInt(row, "adults");
    r.children = hotelCellInt(row, "children");
    r.source = hotelCellOptionalText(row, "source");
    r.market = hotelCellOptionalText(row, "market");
    r.purpose = hotelCellOptionalText(row, "purpose");
    r.walk_in = hotelCellFlag(row, "walk_in");
    r.notes = hotelCellOptionalText(row, "notes");
    r.cancel_reason = hotelCellOptionalText(row, "cancel_reason");
    r.guest_name = hotelCellText(row, "guest_name");
    r.room_no = hotelCellOptionalText(row, "room_no");
    r.type_name = hotelCellText(row, "type_name");
    r.partner_name = hotelCellOptionalText(row, "partner_name");
    r.group_name = hotelCellOptionalText(row, "group_name");
    return r;
}

HotelGuest guestFromRow(const Row& row) {
    HotelGuest g;
    g.id = hotelCellOptionalInt(row, "id");
    g.code = hotelCellText(row, "code");
    g.name = hotelCellText(row, "name");
    g.name_en = hotelCellOptionalText(row, "name_en");
    g.id_type = hotelCellText(row, "id_type", "national");
    g.id_no = hotelCellOptionalText(row, "id_no");
    g.id_expiry = hotelCellOptionalText(row, "id_expiry");
    g.border_no = hotelCellOptionalText(row, "border_no");
    g.visa_no = hotelCellOptionalText(row, "visa_no");
    g.nationality = hotelCellText(row, "nationality", "SA");
    g.birth_date = hotelCellOptionalText(row, "birth_date");
    g.gender = hotelCellOptionalText(row, "gender");
    g.mobile = hotelCellOptionalText(row, "mobile");
    g.email = hotelCellOptionalText(row, "email");
    g.vip = hotelCellFlag(row, "vip");
    g.blacklisted = hotelCellFlag(row, "blacklisted");
    g.notes = hotelCellOptionalText(row, "notes");
    return g;
}

HotelRoom roomFromRow(const Row& row) {
    HotelRoom r;
    r.id = hotelCellOptionalInt(row, "id");
    r.room_no = hotelCellText(row, "room_no");
    r.floor = hotelCellText(row, "floor");
    r.building_id = hotelCellOptionalInt(row, "building_id");
    r.type_id = hotelCellInt(row, "type_id");
    r.unit_id = hotelCellOptionalInt(row, "unit_id");
    r.hk_status = hotelCellText(row, "hk_status", "clean");
    r.oos = hotelCellText(row, "oos");
    r.oos_reason = hotelCellOptionalText(row, "oos_reason");
    r.oos_from = hotelCellOptionalText(row, "oos_from");
    r.oos_to = hotelCellOptionalText(row, "oos_to");
    r.notes = hotelCellOptionalText(row, "notes");
    r.sort = hotelCellInt(row, "sort");
    r.is_active = hotelCellFlag(row, "is_active");
    r.type_name = hotelCellText(row, "type_name");
    return r;
}

RoomType roomTypeFromRow(const Row& row) {
    RoomType t;
    t.id = hotelCellOptionalInt(row, "id");
    t.code = hotelCellText(row, "code");
    t.name = hotelCellText(row, "name");
    t.name_en = hotelCellOptionalText(row, "name_en");
    t.capacity = hotelCellInt(row, "capacity");
    t.extra_beds = hotelCellInt(row, "extra_beds");
    t.base_rate = hotelCellNumber(row, "base_rate");
    t.sort = hotelCellInt(row, "sort");
    t.is_active = hotelCellFlag(row, "is_active");
    return t;
}

TransactionCode transactionCodeFromRow(const Row& row) {
    TransactionCode c;
    c.id = hotelCellOptionalInt(row, "id");
    c.code = hotelCellText(row, "code");
    c.name = hotelCellText(row, "name");
    c.name_en = hotelCellOptionalText(row, "name_en");
    c.kind = hotelCellText(row, "kind");
    c.price = hotelCellNumber(row, "price");
    c.vat_rate = hotelCellNumber(row, "vat_rate");
    c.muni = hotelCellFlag(row, "muni");
    c.item_id = hotelCellOptionalInt(row, "item_id");
    c.account_id = hotelCellOptionalInt(row, "account_id");
    c.sort = hotelCellInt(row, "sort");
    c.is_active = hotelCellFlag(row, "is_active");
    return c;
}

FolioWindow folioWindowFromRow(const Row& row) {
    FolioWindow w;
    w.id = hotelCellInt(row, "id");
    w.win = hotelCellInt(row, "win");
    w.payer = hotelCellText(row, "payer");
    w.partner_id = hotelCellOptionalInt(row, "partner_id");
    w.name = hotelCellOptionalText(row, "name");
    w.status = hotelCellText(row, "status");
    w.charges = hotelCellNumber(row, "charges");
    w.payments = hotelCellNumber(row, "payments");
    return w;
}

FolioLine folioLineFromRow(const Row& row) {
    FolioLine l;
    l.id = hotelCellInt(row, "id");
    l.folio_id = hotelCellInt(row, "folio_id");
    l.res_id = hotelCellInt(row, "res_id");
    l.from_res_id = hotelCellOptionalInt(row, "from_res_id");
    l.biz_date = hotelCellText(row, "biz_date");
    l.kind = hotelCellText(row, "kind");
    l.code_id = hotelCellOptionalInt(row, "code_id");
    l.description = hotelCellText(row, "description");
    l.qty = hotelCellNumber(row, "qty");
    l.amount = hotelCellNumber(row, "amount");
    l.vat_rate = hotelCellNumber(row, "vat_rate");
    l.vat = hotelCellNumber(row, "vat");
    l.muni = hotelCellNumber(row, "muni");
    l.total = hotelCellNumber(row, "total");
    l.method = hotelCellOptionalText(row, "method");
    l.reference = hotelCellOptionalText(row, "reference");
    l.journal_id = hotelCellOptionalInt(row, "journal_id");
    l.invoice_id = hotelCellOptionalInt(row, "invoice_id");
    l.void_of = hotelCellOptionalInt(row, "void_of");
    l.voided = hotelCellFlag(row, "voided");
    return l;
}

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

bool isMainStay(const Reservation& reservation) { return !reservation.share_of; }

bool isCleanRoom(const HotelRoom& room) { return room.hk_status == "clean" || room.hk_status == "inspected"; }

bool isOutOfOrder(const HotelRoom& room) { return room.oos == "ooo"; }

double windowBalance(const FolioWindow& window) { return roundToHalalas(window.charges - window.payments); }

}  // namespace tesvar
