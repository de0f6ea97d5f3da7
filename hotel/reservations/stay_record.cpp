// What the folio page keeps of a stay besides its money: its notes, its companions and its change history.

#include "core/errors/errors.h"
#include "core/format/utf8.h"
#include "database/gateway/data_gateway.h"
#include "hotel/reservations/reservation_service.h"

namespace tesvar {

// The row is matched by id alone, so marking a note twice leaves it done, and an id without a note
// matches no row.
void ReservationService::markNoteDone(std::int64_t noteId) {
    db_.execute("UPDATE htl_notes SET done = 1 WHERE id = ?", {noteId});
}

void ReservationService::addCompanion(std::int64_t reservationId, std::int64_t guestId) {
    // The right is asked for before the insert is sent, so the statement below relies on this line
    // having let the caller through.
    context_.requireRight("hotel.frontdesk");
    // One statement, so two desks linking the same guest at once still leave one row.
    db_.execute(
        "INSERT INTO htl_res_guests (res_id, guest_id, relation) SELECT ?, ?, NULL "
        "WHERE NOT EXISTS (SELECT 1 FROM htl_res_guests WHERE res_id = ? AND guest_id = ?)",
        {reservationId, guestId, reservationId, guestId});
}

// The left join keeps changes whose user row is missing and gives them an empty user_name; the
// highest change id comes first.
Rows ReservationService::listReservationChanges(std::int64_t reservationId) {
    return db_.query(
        "SELECT c.*, COALESCE(u.full_name, '') AS user_name FROM htl_changes c LEFT JOIN users u ON u.id = c.user_id "
        "WHERE c.res_id = ? ORDER BY c.id DESC",
        {reservationId});
}

// The body is trimmed before it is tested, so a body of spaces raises ValidationError and nothing
// is inserted. The note belongs to the reservation alone: guest_id and due_date are stored as
// NULL.
std::int64_t ReservationService::addReservationNote(std::int64_t reservationId, const std::string& kind,
                                                    const std::optional<std::string>& department,
                                                    const std::string& body, const std::string& showOn,
                                                    std::optional<std::int64_t> userId) {
    const std::string text(utf8::trim(body));
    if (text.empty()) throw ValidationError(kNoteBodyRefusal);
    std::optional<std::string> dept;
    // A blank department counts as none: "  " is stored as NULL, " Desk " as "Desk".
    if (department && !utf8::trim(*department).empty()) dept = std::string(utf8::trim(*department));
    return db_.execute(
        "INSERT INTO htl_notes (res_id, guest_id, kind, dept, body, show_on, due_date, created_at, user_id) "
        "VALUES (?, NULL, ?, ?, ?, ?, NULL, ?, ?)",
        {reservationId, kind, dept ? Value(*dept) : Value(), text, showOn, context_.clock.nowSeconds(),
         userId ? Value(*userId) : Value()});
}

}  // namespace tesvar
