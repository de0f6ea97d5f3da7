#pragma once
// Each confirmed pilgrim of a departure through eleven stages in order. Four early stages are done by
// themselves from the booking data; the others are marked by staff in stage order and undone from the last
// one backwards. A mark is one INSERT … WHERE NOT EXISTS inside a transaction that re-reads the pilgrim's
// journey, so a double tap or two users leave one row per pilgrim and stage. Marks re-test umrah.ops.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "database/gateway/sql_value.h"
#include "umrah/common/umrah_context.h"

namespace tesvar {

struct JourneyStage {
    std::string_view key;
    std::string_view title;
    std::string_view phase;      // "before" or "during"
    std::string_view autoLabel;  // empty for a stage only staff mark
};
const std::vector<JourneyStage>& journeyStages();
const JourneyStage* findJourneyStage(std::string_view key);

struct PilgrimJourney {
    Row row;
    // Stage key → the done_at of its mark, or "auto" for a stage done by itself.
    std::map<std::string, std::string, std::less<>> stages;
    int progress() const;
    // The first stage not done, none when all are.
    std::optional<std::string_view> nextStage() const;
};

// round-half-up of the mean progress; 0 without pilgrims.
int departureProgress(const std::vector<PilgrimJourney>& pilgrims);

class UmrahJourneyService {
public:
    // DbException "لا يوجد اتصال بقاعدة البيانات" without a gateway.
    explicit UmrahJourneyService(UmrahContext context);

    std::vector<PilgrimJourney> loadDepartureJourney(std::int64_t departureId,
                                                     std::optional<std::int64_t> bookingPilgrimId = std::nullopt);
    PilgrimJourney loadPilgrimJourney(std::int64_t bookingPilgrimId);
    void completeJourneyStage(std::int64_t bookingPilgrimId, std::string_view stage);
    void undoJourneyStage(std::int64_t bookingPilgrimId, std::string_view stage);
    // (completed, skipped), all in one transaction.
    std::pair<int, int> completeStageForDeparture(std::int64_t departureId, std::string_view stage);

private:
    // Inserts the mark unless one exists; whether a row was written.
    bool insertMark(std::int64_t bookingPilgrimId, std::string_view stage, const std::optional<std::string>& note);
    UmrahContext context_;
    DataGateway& db_;
};

}  // namespace tesvar
