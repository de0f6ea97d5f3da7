// Guests and group bookings of ReservationService, and the walk-in of the front desk.

#include <cmath>

#include "core/dates/dates.h"
#include "core/errors/errors.h"
#include "core/format/counted.h"
#include "core/format/money.h"
#include "core/format/numbers.h"
#include "core/format/text_helpers.h"
#include "database/gateway/data_gateway.h"
#include "hotel/checkin/check_in_service.h"
#include "hotel/lists/hotel_lists.h"
#include "hotel/records/business_date.h"
#include "hotel/reservations/reservation_service.h"

namespace tesvar {

namespace {

// Absent text stays absent and text that trims to nothing becomes NULL too, so a column filled
// through here holds either real text or NULL.
std::optional<std::string> guestTrimmed(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    return trimmedOrNull(*text);
}

// "%text%" with the text's own wildcards taken literally.
std::string guestContainsPattern(std::string_view text) {
    // Each wildcard and each backslash gets a backslash before it, matching the ESCAPE clause in
    // searchGuests: "5%_a" becomes "%5\%\_a%". The backslash must be escaped as well, or one typed
    // by the user would change the meaning of the character after it.
    std::string pattern = "%";
    for (char c : text) {
        if (c == '%' || c == '_' || c == '\\') pattern += '\\';
        pattern += c;
    }
    pattern += '%';
    return pattern;
}

// Either right is enough to save a guest, so the front desk can register one without being allowed
// to reserve. The refusal names hotel.reserve in both cases.
void requireGuestRight(const HotelContext& context) {
    if (!context.allowed("hotel.reserve") && !context.allowed("hotel.frontdesk"))
        throw ValidationError(hotelRightRefusal("hotel.reserve"));
}

}  // namespace

// The column list that both statements of saveGuest are built from, so a column added here is
// written by the insert and the update alike. The names go into the SQL text as they are and must
// stay fixed literals; only the values are bound.
std::vector<std::pair<std::string, Value>> guestColumns(const HotelGuest& g) {
    return {
        {"code", g.code},
        {"name", trimmedOrNull(g.name).value_or("")},
        {"name_en", guestTrimmed(g.name_en)},
        {"id_type", g.id_type},
        {"id_no", guestTrimmed(g.id_no)},
        {"id_expiry", g.id_expiry},
        {"border_no", guestTrimmed(g.border_no)},
        {"visa_no", g.visa_no},
        {"nationality", g.nationality},
        {"birth_date", g.birth_date},
        {"gender", g.gender.value_or("male")},
        {"mobile", guestTrimmed(g.mobile)},
        {"email", guestTrimmed(g.email)},
        {"vip", g.vip ? 1 : 0},
        {"blacklisted", g.blacklisted ? 1 : 0},
        {"notes", guestTrimmed(g.notes)},
    };
}

std::int64_t ReservationService::saveGuest(HotelGuest& guest) {
    requireGuestRight(context_);
    // The work is done on a copy that goes back to the caller only at the end, so a refused or
    // failed save leaves the caller's guest as it was.
    HotelGuest g = guest;
    g.name = trimmedOrNull(g.name).value_or("");
    if (g.name.empty()) throw ValidationError(kGuestNameRequired);
    g.name_en = guestTrimmed(g.name_en);
    g.id_no = guestTrimmed(g.id_no);
    g.border_no = guestTrimmed(g.border_no);
    g.mobile = guestTrimmed(g.mobile);
    g.email = guestTrimmed(g.email);
    g.notes = guestTrimmed(g.notes);
    if (!g.gender) g.gender = "male";

    // The identity number is checked inside the write so that two desks typing the same number at once do
    // not both create it.
    auto checkIdNumber = [&] {
        // A guest without an identity number is not compared, so many such guests can exist side
        // by side. For a new guest the excluded id is 0, which leaves the stored guests in the
        // comparison; an edited guest is kept from clashing with itself.
        if (!g.id_no) return;
        const Rows other = db_.query("SELECT id, code FROM htl_guests WHERE id_no = ? AND id <> ? ORDER BY id LIMIT 1",
                                     {*g.id_no, g.id.value_or(0)});
        if (other.empty()) return;
        // An edit that clashes is simply refused. A new guest raises GuestIdTakenError instead,
        // which carries the id of the guest already holding the number so that the caller can turn
        // to that record.
        if (g.id) throw ValidationError("رقم الهوية " + *g.id_no + " مسجّل لنزيلٍ آخر");
        const std::int64_t otherId = other.front().integer("id");
        std::string code = other.front().text("code");
        if (code.empty()) code = "G" + std::to_string(otherId);
        throw GuestIdTakenError("رقم الهوية " + *g.id_no + " مسجّل للنزيل " + code, otherId);
    };

    const auto columns = guestColumns(g);
    if (g.id) {
        std::string sql = "UPDATE htl_guests SET ";
        Args args;
        for (const auto& [name, value] : columns) {
            if (name == "code") continue;  // a guest keeps the code it was given
            // The comma depends on what has been bound so far and not on the position in the list,
            // because the skipped code is the first column.
            if (!args.empty()) sql += ", ";
            sql += name + " = ?";
            args.push_back(value);
        }
        sql += " WHERE id = ?";
        args.push_back(*g.id);
        db_.transaction([&] {
            checkIdNumber();
            db_.execute(sql, args);
        });
    } else {
        std::string names, marks;
        Args args;
        for (const auto& [name, value] : columns) {
            names += name + ", ";
            marks += "?, ";
            args.push_back(value);
        }
        // The creation time is bound last to match the final column and the closing mark: the 16
        // guest columns give 16 marks, and this makes 17.
        args.push_back(context_.clock.nowSeconds());
        const std::string sql = "INSERT INTO htl_guests (" + names + "created_at) VALUES (" + marks + "?)";
        const std::string givenCode = g.code;
        db_.transaction(
            [&] {
                checkIdNumber();
                const std::int64_t id = db_.execute(sql, args);
                g.id = id;
                // A generated code needs the row's id, which exists only after the insert, hence
                // the second statement: id 57 gives "G57". A code the caller supplied is left
                // alone.
                if (givenCode.empty()) {
                    g.code = "G" + std::to_string(id);
                    db_.execute("UPDATE htl_guests SET code = ? WHERE id = ?", {g.code, id});
                }
            },
            [&] {
                // Puts back what the write body changed in g. With an id left over from an attempt
                // that was not kept, checkIdNumber would treat the guest as an existing one on the
                // next run.
                g.id.reset();
                g.code = givenCode;
            });
    }
    guest = g;
    return *guest.id;
}

std::vector<HotelGuest> ReservationService::searchGuests(std::string_view text) {
    // Blank text gives the pattern "%%", which matches whatever name is stored, so an empty search
    // lists the 30 newest guests.
    const std::string pattern = guestContainsPattern(trimmedOrNull(std::string(text)).value_or(""));
    const Rows rows = db_.query(
        "SELECT * FROM htl_guests WHERE name LIKE ? ESCAPE '\\' OR mobile LIKE ? ESCAPE '\\' "
        "OR id_no LIKE ? ESCAPE '\\' OR name_en LIKE ? ESCAPE '\\' ORDER BY id DESC LIMIT 30",
        {pattern, pattern, pattern, pattern});
    std::vector<HotelGuest> guests;
    guests.reserve(rows.size());
    for (const Row& row : rows) guests.push_back(guestFromRow(row));
    return guests;
}

std::int64_t ReservationService::createGroup(const GroupRequest& request, std::optional<std::int64_t> userId) {
    context_.requireRight("hotel.reserve");
    const std::string name = trimmedOrNull(request.name).value_or("");
    if (name.empty()) throw ValidationError(kGroupNameRequired);
    // The dates are compared as text, which gives calendar order only for ISO dates such as
    // 2025-03-09. Equal dates are refused because a stay needs at least one night.
    if (!(request.departure > request.arrival)) throw ValidationError("تاريخ المغادرة يجب أن يكون بعد الوصول");
    std::int64_t total = 0;
    for (const GroupBlockRequest& block : request.blocks) total += block.rooms;
    if (total < 1) throw ValidationError(kGroupNoRooms);

    // A group rate other than the type's price is a rates decision, as a hand-typed nightly rate is.
    if (!context_.allowed("hotel.rates"))
        for (const GroupBlockRequest& block : request.blocks) {
            // Blocks without rooms sell nothing, and a block without a rate is priced by lookup
            // when its stays are saved, so neither needs the rates right. A type with no stored
            // price counts as 0, so a positive rate on it does need the right.
            if (block.rooms < 1 || block.rate <= 0) continue;
            const double price = toDoubleOrZero(
                queryScalar(db_, "SELECT base_rate FROM htl_room_types WHERE id = ?", {block.typeId}).value_or(Value()));
            if (!sameAmount(price, block.rate)) throw ValidationError(hotelRightRefusal("hotel.rates"));
        }

    auto checkFree = [&] {
        for (const GroupBlockRequest& block : request.blocks) {
            if (block.rooms < 1) continue;
            const std::int64_t free = freeCountOfType(request.arrival, request.departure, block.typeId);
            if (free < block.rooms) {
                const std::string typeName =
                    queryScalar(db_, "SELECT name FROM htl_room_types WHERE id = ?", {block.typeId})
                        .value_or(Value(""))
                        .toText();
                static constexpr CountNoun kRoomsNoun{"غرفة واحدة", "غرفتان", "غرف", "غرفة", "غرفة", "room", "rooms"};
                throw ValidationError("المتاح من «" + typeName + "» " + countText(free, kRoomsNoun) + " فقط");
            }
        }
    };
    // This first run refuses a hopeless request before a transaction is opened.
    checkFree();

    // A blank cutoff is stored as NULL, which freeCountOfType reads as a block that keeps its
    // unpicked rooms with no release date.
    const std::optional<std::string> cutoff = request.cutoffDate ? trimmedOrNull(*request.cutoffDate) : std::nullopt;
    return db_.transaction([&] {
        // Again under the write lock: another desk may have sold the rooms since.
        checkFree();
        const std::int64_t id = db_.execute(
            "INSERT INTO htl_groups (name, partner_id, arrival, departure, cutoff_date, rate_plan_id, notes, "
            "created_at, user_id) VALUES (?, ?, ?, ?, ?, NULL, NULL, ?, ?)",
            {name, request.partnerId, request.arrival, request.departure, cutoff, context_.clock.nowSeconds(),
             userId});
        db_.execute("UPDATE htl_groups SET code = ? WHERE id = ?", {"GRP" + std::to_string(id), id});
        for (const GroupBlockRequest& block : request.blocks)
            if (block.rooms > 0)
                db_.execute("INSERT INTO htl_group_blocks (group_id, type_id, rooms, rate) VALUES (?, ?, ?, ?)",
                            {id, block.typeId, block.rooms, block.rate});
        for (const GroupBlockRequest& block : request.blocks)
            for (std::int64_t i = 0; i < block.rooms; ++i) {
                // Each room of a block becomes a confirmed stay without a room number, under the
                // one responsible guest. The type check is switched off because the block just
                // written already holds these rooms: with 5 rooms left and a block of 5, the count
                // would be 0 and the first stay refused. A refusal of a single stay, for example
                // over a blacklisted guest, leaves the transaction body by exception.
                Reservation r;
                r.status = "confirmed";
                r.guest_id = request.responsibleGuestId;
                r.partner_id = request.partnerId;
                r.group_id = id;
                r.type_id = block.typeId;
                r.rate = block.rate;
                // A rate of 0 leaves the price open, and prepareSave then looks it up by date and
                // type.
                r.rate_fixed = block.rate > 0;
                r.arrival = request.arrival;
                r.departure = request.departure;
                r.market = "group";
                // The group's right and rates were tested above; the blocks' own rooms are what it sells.
                saveReservation(r, userId, {.checkTypeAvailability = false, .actor = HotelActor::system});
            }
        return id;
    });
}

std::int64_t FrontDeskService::checkInWalkIn(Reservation& reservation) {
    context_.requireRight("hotel.frontdesk");
    context_.requireRight("hotel.reserve");
    Reservation r = reservation;
    r.arrival = hotelBusinessDate(context_);
    // A walk-in starts on the hotel's business date whatever the caller sent. A departure missing
    // or not after it becomes one night: business date 2025-03-10 gives departure 2025-03-11.
    if (!(r.departure > r.arrival)) r.departure = addDaysIso(r.arrival, 1);
    r.walk_in = true;
    const std::int64_t id = reservations_.saveReservation(r, context_.userId);
    reservation = r;
    try {
        // The booking is already saved at this point and check-in is a step of its own. Its
        // failure therefore cannot undo the booking, and the handler below has to cancel it
        // explicitly before passing the error on.
        CheckInService(context_, reporting_).checkIn(id);
    } catch (...) {
        // No live walk-in booking may stay behind a refused check-in.
        requireHotelGateway(context_).execute(
            "UPDATE htl_reservations SET status = 'cancelled', cancel_reason = ? WHERE id = ?", {kWalkInRefused, id});
        reservation.status = "cancelled";
        reservation.cancel_reason = kWalkInRefused;
        throw;
    }
    // checkIn receives only the id, so the caller's copy has to be brought up to the new status
    // here.
    reservation.status = "in_house";
    return id;
}

}  // namespace tesvar
