#pragma once
// The states of the front desk's reservations list and of the hotel staff screen, over a source of fresh
// contexts: their loads (run on a worker, only the newest shown, a failed one keeping what was shown), the
// search typed and searched on Enter, the chosen tab, the rights that offer the buttons, a stay's status as a
// label and a colour, a staff card's texts and tones, and the writes they start. The screens lay out only.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/gateway/sql_value.h"
#include "hotel/common/hotel_context.h"
#include "hotel/rack/reservation_list_state.h"
#include "ui/widgets/state/latest_load.h"

namespace tesvar {

using HotelContextSource = std::function<HotelContext()>;

// What a list load read, with the text it searched for.
struct ReservationListAnswer {
    ReservationListLoad load;
    std::string searched;
};

class ReservationListScreenState {
public:
    explicit ReservationListScreenState(HotelContextSource contextFor);

    const ReservationListState& list() const { return list_; }
    bool canReserve() const;
    bool canCheckIn(ReservationTab tab) const;
    // Whether the rate column holds its VAT (hotel.rates_include_vat, on unless set to anything but "1").
    bool ratesIncludeVat() const;

    // Typing changes the text only; Enter searches and shows the search's tab.
    void typeSearch(std::string text) { list_.searchText = std::move(text); }
    void searchOnEnter() { list_.tab = static_cast<int>(ReservationTab::upcomingOrFound); }
    void chooseTab(int tab) { list_.tab = tab; }

    LatestLoad::Ticket beginLoad() { return loads_.begin(); }
    // The load of the text in the field now, over a context taken now.
    std::function<ReservationListAnswer()> loadWork() const;
    bool finishLoad(LatestLoad::Ticket ticket, std::optional<ReservationListAnswer> answer);

    std::string dateChipText() const;
    static std::string statusLabel(const Reservation& stay);
    static std::string statusColour(const Reservation& stay);
    // The check-in of a listed arrival; its alerts are read on the stay's page.
    std::function<void()> checkInWork(std::int64_t reservationId) const;

private:
    HotelContextSource contextFor_;
    ReservationListState list_;
    LatestLoad loads_;
};

// One member's card on the staff screen.
struct HotelStaffCard {
    Row member;
    std::int64_t id = 0;
    bool active = true;
    std::string name;
    std::string department;
    std::string departmentLabel;  // Arabic
    std::string colour;           // the department's
    std::string icon;             // the department's, "user" for none
    // The job title as typed; without one, the department's label (to be translated).
    std::string title;
    bool titleIsJob = false;
    std::optional<std::string> shiftLabel;
    // "N مهمة مفتوحة" and "أنجز N", when above 0 (Arabic).
    std::optional<std::string> openTasks, doneTasks;
    std::string mobile;
    // The menu's switch: "إيقاف" for an active member, else "إعادة للعمل".
    std::string toggleText;
};

class HotelStaffScreenState {
public:
    explicit HotelStaffScreenState(HotelContextSource contextFor);

    const Rows& rows() const { return rows_; }
    const std::optional<std::string>& department() const { return department_; }
    // The department's chip is the one chosen (none is while every department shows).
    bool departmentChosen(std::string_view code) const { return department_ && *department_ == code; }
    bool showStopped() const { return showStopped_; }
    bool canSetUp() const;
    void setDepartment(std::optional<std::string> department) { department_ = std::move(department); }
    void setShowStopped(bool on) { showStopped_ = on; }

    LatestLoad::Ticket beginLoad() { return loads_.begin(); }
    // The load of the filters as they are now.
    std::function<Rows()> loadWork() const;
    bool finishLoad(LatestLoad::Ticket ticket, std::optional<Rows> rows);

    static HotelStaffCard card(const Row& member);
    std::function<void()> setActiveWork(std::int64_t staffId, bool active) const;

private:
    HotelContextSource contextFor_;
    Rows rows_;
    std::optional<std::string> department_;
    bool showStopped_ = false;
    LatestLoad loads_;
};

}  // namespace tesvar
