/*
 * Copies a guest record into editable texts and back. fill keeps the whole record in guest_ beside
 * the texts, and record lays the edited texts over a copy of it. save is static and works only on
 * the record it is given, so it can run on a worker. When the identity number is taken, save
 * reports the owner's id, and openGuest can refill the card with that guest.
 */
#include "hotel/booking/guest_card_state.h"

#include "core/dates/dates.h"
#include "core/errors/errors.h"
#include "core/format/text_helpers.h"
#include "hotel/records/hotel_codes.h"
#include "hotel/reservations/reservation_service.h"

namespace tesvar {

namespace {

std::optional<std::string> blankAsNone(const std::string& text) { return trimmedOrNull(text); }

}  // namespace

GuestCardState::GuestCardState(std::optional<HotelGuest> guest, std::string prefilledName) {
    if (guest) {
        fill(*guest);
    } else {
        fill(HotelGuest{});
        // The name is set after fill, which would otherwise overwrite it with the empty record's
        // name.
        name = std::move(prefilledName);
    }
}

void GuestCardState::fill(const HotelGuest& g) {
    guest_ = g;
    name = g.name;
    nameEn = g.name_en.value_or("");
    idType = g.id_type.empty() ? "national" : g.id_type;
    idNo = g.id_no.value_or("");
    nationality = g.nationality.empty() ? "SA" : g.nationality;
    birthDate = g.birth_date.value_or("");
    gender = g.gender.value_or("male");
    mobile = g.mobile.value_or("");
    email = g.email.value_or("");
    borderNo = g.border_no.value_or("");
    notes = g.notes.value_or("");
    vip = g.vip;
    blacklisted = g.blacklisted;
}

std::string GuestCardState::title() const { return guest_.id ? "بطاقة النزيل" : "نزيل جديد"; }

bool GuestCardState::showsBorderNumber() const { return idType == "passport" || idType == "gcc"; }

std::string GuestCardState::shownNationality() const {
    return findHotelCode(HotelCodeTable::nationality, nationality) ? nationality : "XX";
}

HotelGuest GuestCardState::record() const {
    // Starting from guest_ keeps the id and the fields that the card does not edit, so saving a
    // known guest updates that guest.
    HotelGuest g = guest_;
    g.name = name;
    g.name_en = blankAsNone(nameEn);
    g.id_type = idType;
    g.id_no = blankAsNone(idNo);
    g.nationality = nationality;
    g.birth_date = blankAsNone(birthDate);
    g.gender = gender.empty() ? std::string("male") : gender;
    g.mobile = blankAsNone(mobile);
    g.email = blankAsNone(email);
    g.border_no = blankAsNone(borderNo);
    g.notes = blankAsNone(notes);
    g.vip = vip;
    g.blacklisted = blacklisted;
    return g;
}

std::int64_t GuestCardState::save(const HotelContext& context, HotelGuest record,
                                  std::optional<std::int64_t>& takenBy) {
    // A guest left from an earlier refusal must not be offered after this attempt.
    takenBy.reset();
    // A birth date goes to the guest register: a typed "5/3/1990" is kept as 1990-03-05, anything that is
    // not a date is refused before anything is written.
    if (record.birth_date) {
        const std::optional<std::string> date = normalizeDateText(*record.birth_date);
        if (!date) throw ValidationError(invalidDateMessage(*record.birth_date));
        record.birth_date = date;
    }
    try {
        return ReservationService(context).saveGuest(record);
    } catch (const GuestIdTakenError& taken) {
        // The owner's id is handed out before the same error goes on, so the caller gets both the
        // message and the guest.
        takenBy = taken.guestId;
        throw;
    }
}

void GuestCardState::openGuest(const HotelGuest& known) {
    fill(known);
    takenBy.reset();
}

}  // namespace tesvar
