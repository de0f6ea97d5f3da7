#pragma once
// The group booking dialog without its widgets: the name, the responsible guest, the company, the dates with
// the free rooms of each type, and per type the rooms and the nightly rate; the creation on a worker.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "hotel/loads/screen_loads.h"
#include "hotel/reservations/reservation_service.h"

namespace tesvar {

class GroupBookingState {
public:
    // `mayChangeRates`: the user holds hotel.rates; without it the rates stay the types' prices.
    explicit GroupBookingState(bool mayChangeRates);

    static std::string title() { return "حجز جماعي"; }

    // Runs on a worker; applied on the UI thread.
    static GroupBookingLoad load(const HotelContext& context) { return loadGroupBooking(context); }
    void applyLoad(GroupBookingLoad load);
    bool loading() const { return loading_; }

    std::string name;
    std::optional<HotelGuest> responsible;
    std::optional<std::int64_t> partnerId;
    std::string cutoffDate;  // empty: none

    // The responsible person's button.
    std::string responsibleText() const;

    // ----- dates: a change asks for a new count of free rooms
    const std::string& arrival() const { return load_.arrival; }
    const std::string& departure() const { return load_.departure; }
    std::string departureMinimum() const;
    struct CountTicket {
        std::uint64_t sequence;
        std::string arrival, departure;
    };
    // A new arrival not before the departure moves the departure to the day after.
    CountTicket setArrival(const std::string& arrival);
    CountTicket setDeparture(const std::string& departure);
    static std::map<std::int64_t, std::int64_t> countFree(const HotelContext& context, const CountTicket& ticket);
    // False when a newer change asked again meanwhile: its counts are the ones to show.
    bool applyCounts(std::uint64_t sequence, std::map<std::int64_t, std::int64_t> counts);

    // ----- one line per active type
    struct Line {
        RoomType type;
        std::string roomsText = "0";
        std::string rateText;  // the type's price as plain decimal text
    };
    std::vector<Line> lines;
    bool rateEditable() const { return mayChangeRates_; }
    // "<name>  (متاح <n>)".
    std::string lineText(const Line& line) const;
    const Rows& companies() const { return load_.companies; }

    // "حدّد المسؤول عن المجموعة" while no guest is chosen, else none.
    std::optional<std::string> createRefusal() const;
    GroupRequest request() const;
    static std::int64_t create(const HotelContext& context, const GroupRequest& request);

private:
    bool mayChangeRates_;
    bool loading_ = true;
    GroupBookingLoad load_;
    std::uint64_t countSequence_ = 0;
};

inline constexpr const char* kGroupChooseResponsible = "حدّد المسؤول عن المجموعة";
inline constexpr const char* kGroupCreated = "تم إنشاء المجموعة";

}  // namespace tesvar
