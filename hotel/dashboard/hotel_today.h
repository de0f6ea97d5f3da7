#pragma once
// The hotel's figures of the day for the home's operations dashboard, read in one call over the same room
// rack the desk sees, so the panel and the rack never give two figures for one thing; and the panel's texts
// (cards, gauge, state bar, guest lists, forecast bars) built from them without widgets.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "database/gateway/sql_value.h"
#include "hotel/common/hotel_context.h"
#include "hotel/rack/room_rack.h"
#include "hotel/records/hotel_records.h"

namespace tesvar {

struct HotelTodayFigures {
    std::string businessDate;
    std::map<RoomState, std::int64_t> roomsByState;  // every state present, 0 included
    std::int64_t availableRooms = 0;                  // active rooms not out of order
    std::int64_t occupiedRooms = 0;                   // distinct rooms of the stays in house (sharers included)
    std::int64_t inHousePersons = 0;                  // adults + children of every stay in house
    std::vector<Reservation> pendingArrivals;         // expected on the business date, not yet in house
    std::int64_t arrivedCount = 0;                    // arrived on the business date, in house or already left
    std::vector<Reservation> pendingDepartures;       // main stays in house due out on or before the date
    std::int64_t departedCount = 0;                   // checked out on today's calendar date
    double averageRate = 0;                           // nightRevenue ÷ main stays in house; 0 without one
    double nightRevenue = 0;                          // the nightly rate of the main stays in house
    std::int64_t openHousekeepingTasks = 0;
    std::vector<std::pair<std::string, std::int64_t>> forecast;  // the business date and the six after it
    std::optional<Row> lastAuditDay;                  // the latest closed day, none before the first
};

// A fixed number of statements whatever the size of the hotel: the rack's, three lists of at most 500 stays
// each, three counts, seven forecast counts and the last closed day. A failing statement ends the call with
// its DbException.
HotelTodayFigures hotelDashboardData(const HotelContext& context);

// "0%" when the whole is 0, else part × 100 ÷ whole rounded half away from zero, then "%".
std::string percentText(std::int64_t part, std::int64_t whole);

// What a figure card counts; its icon goes by it.
enum class HotelStatKind { arrivals, departures, inHouse, averageRate, toClean, outOfOrder };

struct HotelStatCardText {
    std::string label, value, note;  // Arabic; an empty note is not shown
    std::string colour;              // "#RRGGBB"
    HotelStatKind kind = HotelStatKind::outOfOrder;
};

struct HotelGuestRowText {
    std::int64_t reservationId = 0;
    std::string name, subtitle, confNo;
};

struct HotelGuestListText {
    std::string title, icon, colour;
    std::size_t count = 0;               // the chip: every entry of the list
    std::vector<HotelGuestRowText> rows;  // the first six
    std::string more;                     // "ونزيل آخر", "و3 نزلاء آخرون" beyond six, else empty
    // The departures' "غرفة N" is the system's text; an arrival's line is the room type's name as saved.
    bool translateSubtitle = false;
};

struct HotelForecastBar {
    std::string percent;  // percentText of the count and the available rooms
    double height = 2;    // 2 + 100 × the ratio kept within 0..1
    bool businessDate = false;
    std::string day;      // the day of the month, the date from its ninth character
};

struct HotelStateSegment {
    RoomState state;
    std::int64_t count = 0;
};

// The state colours the rack and the panel share.
std::string roomStateColour(RoomState state);
std::string roomStateLabel(RoomState state);

// The panel's contents; the view only lays them out.
struct HotelTodayPanelText {
    static std::vector<HotelStatCardText> cards(const HotelTodayFigures& f, const std::string& hotelColour);
    // The ring's share, 0..1 (0 without an available room).
    static double gaugeRatio(const HotelTodayFigures& f);
    static std::string gaugePercent(const HotelTodayFigures& f) { return percentText(f.occupiedRooms, f.availableRooms); }
    static std::string gaugeCaption(const HotelTodayFigures& f);
    // The states with rooms, in state order; none at all hides the state card.
    static std::vector<HotelStateSegment> stateSegments(const HotelTodayFigures& f);
    static HotelGuestListText arrivals(const HotelTodayFigures& f);
    static HotelGuestListText departures(const HotelTodayFigures& f);
    static std::vector<HotelForecastBar> forecastBars(const HotelTodayFigures& f);
};

inline constexpr const char* kHotelTodayTitle = "الفندق اليوم";
inline constexpr const char* kHotelForecastTitle = "الإشغال المتوقع — ٧ أيام";
inline constexpr const char* kHotelStatesTitle = "حالة الغرف";
inline constexpr const char* kHotelNobody = "لا أحد";
inline constexpr const char* kHotelGaugeLabel = "الإشغال";

}  // namespace tesvar
