#pragma once
// The state of the front desk's reservations list: its five tabs with their counts, the cells of a stay's
// row, the groups' rows, and which rows offer the check-in. The search runs on Enter only; the list keeps the
// chosen tab across loads.

#include <string>
#include <vector>

#include "hotel/loads/screen_loads.h"

namespace tesvar {

enum class ReservationTab { arrivals, inHouse, departures, upcomingOrFound, groups };

class ReservationListState {
public:
    ReservationListLoad load;
    bool loaded = false;
    // What the field holds now, and what the last load searched for.
    std::string searchText;
    std::string searchedText;
    int tab = 0;

    void apply(ReservationListLoad newLoad, std::string searched);
    // The five titles with their counts; the fourth names the search while the field holds a text.
    std::vector<std::string> tabTitles() const;
    const std::vector<Reservation>& stays(ReservationTab tab) const;
    // "الحجز" … "الحالة", then an untitled column for the row action; the rate's title says whether its VAT
    // is in it (hotel.rates_include_vat).
    static std::vector<std::string> stayColumns(bool ratesIncludeVat);
    // The texts of a stay's row, without the status chip and the action.
    static std::vector<std::string> stayCells(const Reservation& stay);
    static std::vector<std::string> groupColumns();
    static std::vector<std::string> groupCells(const Row& group);
    // Only the arrivals, only for a user who may check guests in.
    static bool offersCheckIn(ReservationTab tab, bool frontDeskRight) { return tab == ReservationTab::arrivals && frontDeskRight; }
    // The fourth tab shows the search while the field holds more than blanks.
    bool searching() const;
};

inline constexpr const char* kFrontDeskSearchHint = "بحث في كل الحجوزات ثم Enter";
inline constexpr const char* kNoReservations = "لا حجوزات";
inline constexpr const char* kNoOpenGroups = "لا مجموعات مفتوحة";

}  // namespace tesvar
