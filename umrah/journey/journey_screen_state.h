#pragma once
// The reads and writes of the Umrah desk's smaller screens, as plain functions of a context that the screens
// run on a worker, with the rules between a tap and its write: the journey grid (a stage done by itself is
// changed only at its source; a marked one is undone; an open one is marked), the visas list and a visa's
// status (an issued visa asks for its number), the trip's costs with their total, and the work list.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "database/gateway/sql_value.h"
#include "umrah/common/umrah_context.h"
#include "umrah/journey/umrah_journey_service.h"
#include "umrah/reports/umrah_report_service.h"

namespace tesvar {

// What a tap on a pilgrim's stage does.
enum class JourneyTap { changedAtItsSource, undo, complete };

// How a pilgrim's stage shows in the grid: done by itself (at its source), marked done, the next to do, or
// waiting on the stages before it.
enum class JourneyCellKind { doneByItself, done, next, waiting };

struct JourneyCell {
    JourneyCellKind kind = JourneyCellKind::waiting;
    // When a marked stage was done, its date and time apart by a space.
    std::string doneAt;
};

struct UmrahJourneyScreenState {
    static JourneyTap tap(const PilgrimJourney& journey, std::string_view stage);
    static JourneyCell cell(const PilgrimJourney& journey, std::string_view stage);
    static std::vector<PilgrimJourney> load(const UmrahContext& context, std::int64_t departureId);
    static void complete(const UmrahContext& context, std::int64_t bookingPilgrimId, const std::string& stage);
    static void undo(const UmrahContext& context, std::int64_t bookingPilgrimId, const std::string& stage);
    // (completed, skipped) over the departure's pilgrims.
    static std::pair<int, int> completeForDeparture(const UmrahContext& context, std::int64_t departureId, const std::string& stage);
};

struct UmrahVisasScreenState {
    static Rows load(const UmrahContext& context, std::optional<std::int64_t> departureId);
    static Rows log(const UmrahContext& context, std::int64_t bookingPilgrimId);
    // Only an issued visa has a number to type.
    static bool asksNumber(const std::string& status) { return status == "issued"; }
    static void setStatus(const UmrahContext& context, std::int64_t bookingPilgrimId, const std::string& status,
                          const std::optional<std::string>& number);
};

// The costs of one departure and the departure itself.
struct UmrahCostsLoad {
    std::optional<Row> departure;
    Rows costs;
};

// The new cost as typed.
struct UmrahCostInput {
    std::string kind = "hotel";
    std::optional<std::int64_t> supplier;
    std::string supplierName;
    std::string description, amount, vat = "15";
};

struct UmrahCostsScreenState {
    static UmrahCostsLoad load(const UmrahContext& context, std::int64_t departureId);
    static double total(const Rows& costs);
    // "تكاليف الرحلة DP-0001 — 1,500.46".
    static std::string titleText(const UmrahCostsLoad& load);
    // The typed amount and VAT read (an amount that is no number is 0); the new cost's id.
    static std::int64_t save(const UmrahContext& context, std::int64_t departureId, const UmrahCostInput& input);
};

// The colour a work-list row is marked with.
enum class UmrahWorkMark { accent, urgent, ordinary };

struct UmrahWorkListScreenState {
    static UmrahWorkList load(const UmrahContext& context);
    // A list's card: its title translated, a new line and the count (the unpaid one with " · " and the sum owed).
    static std::string cardText(const UmrahWorkListSection& section, const Rows& rows);
    // The status code a row's trailing chip is coloured by; none when its list shows an amount there.
    static std::optional<std::string> chipStatus(const UmrahWorkListSection& section, const Row& row);
    // A request is urgent or ordinary by its priority; the other lists' rows take the desk's accent.
    static UmrahWorkMark mark(const UmrahWorkListSection& section, const Row& row);
};

}  // namespace tesvar
