#pragma once
// The hotel's daily figures over its own tables: rooms available and sold, revenues, guests, arrivals and
// departures per day (HotelStatisticsRepository), and the accommodation statistic each business day is
// reported with (TourismStatistics). The night audit, the hotel reports and the tourism queue read them.
//
// A stay is a reservation in house or checked out; it covers the nights from its arrival to the day before
// its departure. Dates are "yyyy-MM-dd" texts compared as texts.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "database/gateway/sql_value.h"

namespace tesvar {

class DataGateway;

struct DailyHotelStats {
    std::string date;
    std::int64_t roomsAvailable = 0;  // the audit's figure of the day, else active rooms not out of order
    std::int64_t roomsSold = 0;       // distinct rooms of the stays covering the night
    double roomRevenue = 0;
    double totalRevenue = 0;
    std::int64_t guests = 0;  // per stay: the larger of adults + children and registered persons
    std::int64_t arrivals = 0;
    std::int64_t departures = 0;
};

struct NationalityFigure {
    std::string nationality;  // "—" for none
    std::int64_t guests = 0;
    std::int64_t nights = 0;
};

class HotelStatisticsRepository {
public:
    explicit HotelStatisticsRepository(DataGateway& db) : db_(db) {}

    // One per day from `from` to `to`, both included; seven statements whatever the period.
    std::vector<DailyHotelStats> dailyHotelStatistics(const std::string& from, const std::string& to);
    // Most guests first.
    std::vector<NationalityFigure> guestsByNationality(const std::string& from, const std::string& to);
    enum class StayDateColumn { arrival, departure };
    std::map<std::string, std::int64_t> countReservationsByDate(StayDateColumn column, const std::string& from,
                                                                const std::string& to);
    // Business date → (room revenue, total revenue), each to the halala.
    std::map<std::string, std::pair<double, double>> revenueByDate(const std::string& from, const std::string& to);

    // ----- the hotel reports' queries; each a fixed number of statements whatever the period
    struct PerformanceLine {
        std::string label;
        std::int64_t stays = 0, nights = 0;
        double revenue = 0;  // to the halala
    };
    // The stays in house or left that cover a night of the period, by a label of a fixed table (never the
    // caller's text); highest revenue first. ValidationError "تجميع غير معروف: x" before any query.
    std::vector<PerformanceLine> performanceByGrouping(const std::string& grouping, const std::string& from,
                                                       const std::string& to);
    struct MonthLine {
        std::string month;  // "yyyy-MM"
        std::int64_t available = 0, sold = 0, guests = 0;
        double roomRevenue = 0, totalRevenue = 0;
    };
    // The days of the period summed by month, in calendar order.
    std::vector<MonthLine> monthlySummary(const std::string& from, const std::string& to);
    struct ForecastLine {
        std::string date;
        std::int64_t available = 0, reserved = 0, arrivals = 0, departures = 0;
    };
    std::vector<ForecastLine> occupancyForecast(const std::string& from, const std::string& to);
    Rows revenueByCode(const std::string& from, const std::string& to);
    Rows roomRevenue(const std::string& from, const std::string& to);
    Rows auditDays(const std::string& from, const std::string& to);
    Rows govQueueSummary(const std::string& from, const std::string& to);
    // One query for the five lists (arrivals, departures, in_house as of `to`, no_show, cancelled); by arrival,
    // room. ValidationError "قائمة غير معروفة: x" before any query.
    Rows reservationsForList(const std::string& kind, const std::string& from, const std::string& to);
    // Money still held on stays that have not arrived, and on cancelled and no-show stays whose folio still
    // holds it, so a deposit owed back to a guest stays in sight.
    Rows advanceDeposits();
    Rows inHouseLedger();
    Rows cashierSummary(const std::string& from, const std::string& to);
    Rows lostAndFoundItems(const std::string& from, const std::string& to);
    Rows roomStatusRows();
    Rows outOfOrderRooms();
    Rows housekeepingTasks(const std::string& from, const std::string& to);
    Rows roomMoves(const std::string& from, const std::string& to);
    Rows voidsAndDiscounts(const std::string& from, const std::string& to);
    // The stays created in the period, by when they were created.
    Rows reservationsCreated(const std::string& from, const std::string& to);
    Rows groupPickup(const std::string& from, const std::string& to);
    // Every partner named on a stay: its stays, its ledger balance up to the date and what its company
    // windows hold that is not invoiced yet.
    Rows companyReceivables(const std::string& asOf);
    // The invoices a folio line carries, dated in the period, with their latest e-invoice status.
    Rows hotelInvoices(const std::string& from, const std::string& to);

private:
    DataGateway& db_;
};

// The daily accommodation statistic: 13 keys in a fixed order; occupancy, ADR, RevPAR and room revenue are
// reals (written with a decimal point), the rest integers.
using TourismDailyPayload = nlohmann::ordered_json;

class TourismStatistics {
public:
    explicit TourismStatistics(DataGateway& db) : db_(db) {}
    // One payload per day, in date order.
    std::vector<TourismDailyPayload> tourismDailyRows(const std::string& from, const std::string& to);

private:
    DataGateway& db_;
};

// The first reason the day may not be reported, or none.
std::optional<std::string> validateTourismDaily(const TourismDailyPayload& payload);
// One row of 13 cells per payload, in the key order; ADR, RevPAR and room revenue as amounts.
std::vector<std::vector<std::string>> hotelStatisticsRows(const std::vector<TourismDailyPayload>& payloads);
// The column titles of those rows.
const std::vector<std::string>& hotelStatisticsTitles();

}  // namespace tesvar
