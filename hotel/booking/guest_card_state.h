#pragma once
// The guest card without its widgets: the fields of a new or known guest, which of them show, the save, and
// the choice it offers when a new card's identity number belongs to a known guest («فتح بطاقته»).

#include <cstdint>
#include <optional>
#include <string>

#include "hotel/common/hotel_context.h"
#include "hotel/records/hotel_records.h"

namespace tesvar {

class ReservationService;

class GuestCardState {
public:
    // A known guest, or a new one whose name starts as the prefilled text.
    explicit GuestCardState(std::optional<HotelGuest> guest = std::nullopt, std::string prefilledName = {});

    // "نزيل جديد" for a guest without an id, "بطاقة النزيل" otherwise.
    std::string title() const;
    bool isNew() const { return !guest_.id; }

    // The texts as typed.
    std::string name, nameEn, idType, idNo, nationality, birthDate, gender, mobile, email, borderNo, notes;
    bool vip = false, blacklisted = false;

    // "رقم الحدود" while the identity type is a passport or a GCC card; a typed number is kept either way.
    bool showsBorderNumber() const;
    // The nationality the list shows: "XX" for a stored code the list does not offer (it stays stored).
    std::string shownNationality() const;
    void chooseNationality(const std::string& code) { nationality = code; }

    // The record the save writes: trimmed texts, blanks as none, male when no gender is chosen.
    HotelGuest record() const;

    // Runs on a worker: saves the record and returns its id. A new card whose number is a known guest's
    // refuses with that guest named; `takenBy` then says which guest.
    static std::int64_t save(const HotelContext& context, HotelGuest record, std::optional<std::int64_t>& takenBy);

    // After a refused save: the guest the number belongs to, offered as «فتح بطاقته».
    std::optional<std::int64_t> takenBy;
    // Loads that guest into the card; saving then updates it and keeps its code.
    void openGuest(const HotelGuest& known);

private:
    void fill(const HotelGuest& guest);
    HotelGuest guest_;
};

inline constexpr const char* kGuestCardOpenKnown = "فتح بطاقته";

}  // namespace tesvar
