#pragma once
// The hotel's plain records, each read from one row of the htl_ tables (with the names joined to it), and the
// values every hotel service derives from them the same way. A null or missing cell never fails a read: an
// integer reads 0, a flag false (only the value 1 is true), a text its default, an optional value none.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tesvar {

class Row;

struct Reservation {
    std::optional<std::int64_t> id;  // none: not saved yet
    std::string conf_no;
    std::string status = "confirmed";
    std::int64_t guest_id = 0;
    std::optional<std::int64_t> partner_id;  // the company or agent that pays the stay
    std::optional<std::int64_t> group_id;
    std::optional<std::int64_t> share_of;  // the main stay whose room this one shares
    std::int64_t type_id = 0;
    std::optional<std::int64_t> room_id;
    std::optional<std::int64_t> rate_plan_id;
    double rate = 0;
    bool rate_fixed = false;  // typed by hand: a save keeps it
    std::string arrival;
    std::string departure;  // the last night is the day before
    std::int64_t adults = 1;
    std::int64_t children = 0;
    std::optional<std::string> source;
    std::optional<std::string> market;
    std::optional<std::string> purpose;
    bool walk_in = false;
    std::optional<std::string> notes;
    std::optional<std::string> cancel_reason;
    std::string guest_name;
    std::optional<std::string> room_no;
    std::string type_name;
    std::optional<std::string> partner_name;
    std::optional<std::string> group_name;
};

struct HotelGuest {
    std::optional<std::int64_t> id;
    std::string code;
    std::string name;
    std::optional<std::string> name_en;
    std::string id_type = "national";
    std::optional<std::string> id_no;
    std::optional<std::string> id_expiry;
    std::optional<std::string> border_no;
    std::optional<std::string> visa_no;
    std::string nationality = "SA";
    std::optional<std::string> birth_date;
    std::optional<std::string> gender;
    std::optional<std::string> mobile;
    std::optional<std::string> email;
    bool vip = false;
    bool blacklisted = false;
    std::optional<std::string> notes;
};

struct HotelRoom {
    std::optional<std::int64_t> id;
    std::string room_no;
    std::string floor;
    std::optional<std::int64_t> building_id;
    std::int64_t type_id = 0;
    std::optional<std::int64_t> unit_id;  // the property unit the room is linked to
    std::string hk_status = "clean";
    std::string oos;  // "" in service, "ooo" out of order, "oos" out of sale
    std::optional<std::string> oos_reason;
    std::optional<std::string> oos_from;
    std::optional<std::string> oos_to;
    std::optional<std::string> notes;
    std::int64_t sort = 0;
    bool is_active = true;
    std::string type_name;
};

struct RoomType {
    std::optional<std::int64_t> id;
    std::string code;
    std::string name;
    std::optional<std::string> name_en;
    std::int64_t capacity = 2;
    std::int64_t extra_beds = 0;
    double base_rate = 0;  // the nightly price when no plan prices the night
    std::int64_t sort = 0;
    bool is_active = true;
};

struct TransactionCode {
    std::optional<std::int64_t> id;
    std::string code;
    std::string name;
    std::optional<std::string> name_en;
    std::string kind = "service";
    double price = 0;
    double vat_rate = 15;  // percent
    bool muni = false;     // the municipality fee applies
    std::optional<std::int64_t> item_id;
    std::optional<std::int64_t> account_id;
    std::int64_t sort = 0;
    bool is_active = true;
};

struct FolioWindow {
    std::int64_t id = 0;
    std::int64_t win = 1;  // 1 is the guest's window
    std::string payer = "guest";
    std::optional<std::int64_t> partner_id;
    std::optional<std::string> name;
    std::string status = "open";
    double charges = 0;   // the totals of its charge lines
    double payments = 0;  // the totals of its payment lines
};

struct FolioLine {
    std::int64_t id = 0;
    std::int64_t folio_id = 0;
    std::int64_t res_id = 0;
    std::optional<std::int64_t> from_res_id;  // the stay a routed charge came from
    std::string biz_date;
    std::string kind = "charge";
    std::optional<std::int64_t> code_id;
    std::string description;
    double qty = 1;
    double amount = 0;
    double vat_rate = 0;
    double vat = 0;
    double muni = 0;
    double total = 0;
    std::optional<std::string> method;
    std::optional<std::string> reference;
    std::optional<std::int64_t> journal_id;
    std::optional<std::int64_t> invoice_id;
    std::optional<std::int64_t> void_of;
    bool voided = false;
};

Reservation reservationFromRow(const Row& row);
HotelGuest guestFromRow(const Row& row);
HotelRoom roomFromRow(const Row& row);
RoomType roomTypeFromRow(const Row& row);
TransactionCode transactionCodeFromRow(const Row& row);
FolioWindow folioWindowFromRow(const Row& row);
FolioLine folioLineFromRow(const Row& row);

// Whole calendar days from the date of the arrival to that of the departure (each read from its first 10
// characters); 0 when either is not a date.
std::int64_t stayNights(std::string_view arrival, std::string_view departure);
// Adults and children.
std::int64_t stayGuests(const Reservation& reservation);
// Tentative, confirmed or in house: the stay holds its room.
bool isActiveStatus(std::string_view status);
// A main stay is one that shares no other stay's room.
bool isMainStay(const Reservation& reservation);
// "clean" or "inspected".
bool isCleanRoom(const HotelRoom& room);
bool isOutOfOrder(const HotelRoom& room);
// Charges minus payments, each in its halalas.
double windowBalance(const FolioWindow& window);

}  // namespace tesvar
