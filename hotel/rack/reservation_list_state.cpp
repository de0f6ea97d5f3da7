/*
 * Turns the last loaded lists of stays and groups into what the tabs and tables show: titles with
 * counts, the rows of a tab, and cells as plain text. Here apply alone stores a load, and the
 * other methods only read it or the search field. Columns and cells are matched by position, so
 * moving one in a builder means moving it in its partner.
 */
#include "hotel/rack/reservation_list_state.h"

#include "core/format/numbers.h"
#include "core/format/text_helpers.h"
#include "hotel/records/hotel_codes.h"

namespace tesvar {

// The tab and searchText stay untouched, so a text typed while the load ran survives its answer.
void ReservationListState::apply(ReservationListLoad newLoad, std::string searched) {
    load = std::move(newLoad);
    searchedText = std::move(searched);
    loaded = true;
}

bool ReservationListState::searching() const { return !trimmedOrNull(searchText).value_or("").empty(); }

std::vector<std::string> ReservationListState::tabTitles() const {
    auto titled = [](const char* title, std::size_t n) { return std::string(title) + " (" + std::to_string(n) + ")"; };
    // The order follows ReservationTab, whose value serves as the tab's index.
    return {titled("الوصول", load.arrivalsDue.size()), titled("المقيمون", load.inHouse.size()),
            titled("المغادرة", load.departuresDue.size()),
            titled(searching() ? "نتائج البحث" : "القادمة", load.upcomingOrFound.size()),
            titled("المجموعات", load.openGroups.size())};
}

const std::vector<Reservation>& ReservationListState::stays(ReservationTab which) const {
    switch (which) {
        case ReservationTab::arrivals: return load.arrivalsDue;
        case ReservationTab::inHouse: return load.inHouse;
        case ReservationTab::departures: return load.departuresDue;
        // The groups tab also ends here; its own rows are in load.openGroups and are not stays.
        default: break;
    }
    return load.upcomingOrFound;
}

std::vector<std::string> ReservationListState::stayColumns(bool ratesIncludeVat) {
    return {"الحجز",    "النزيل", "الغرفة", "النوع", "الوصول", "المغادرة", nightlyRateCaption(ratesIncludeVat),
            "الشركة / المجموعة", "الحالة", ""};
}

std::vector<std::string> ReservationListState::stayCells(const Reservation& stay) {
    auto date = [](const std::string& d) { return d.empty() ? d : isolateLeftToRight(d); };
    // The group's name wins over the partner's; a null and an empty group name both fall through
    // to the partner.
    std::string company = stay.group_name.value_or("");
    if (company.empty()) company = stay.partner_name.value_or("");
    return {stay.conf_no,       stay.guest_name,       stay.room_no.value_or("—"), stay.type_name,
            date(stay.arrival), date(stay.departure), formatAmount(stay.rate),     company};
}

std::vector<std::string> ReservationListState::groupColumns() {
    return {"الرمز", "المجموعة", "الشركة", "الوصول", "المغادرة", "المخصّص", "المحجوز"};
}

std::vector<std::string> ReservationListState::groupCells(const Row& group) {
    return {group.text("code"),
            group.text("name"),
            group.text("partner_name"),
            isolateLeftToRight(group.text("arrival")),
            isolateLeftToRight(group.text("departure")),
            std::to_string(group.integer("block_rooms")),
            std::to_string(group.integer("res_count"))};
}

}  // namespace tesvar
