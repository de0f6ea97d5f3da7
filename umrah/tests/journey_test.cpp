// Journey stages on a real company file: stages done by themselves, the order and undo rules, progress,
// one mark per pilgrim and stage however often it is asked for, and the whole-departure run in one
// transaction.

#include <gtest/gtest.h>

#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "database/gateway/data_gateway.h"
#include "umrah/journey/umrah_journey_service.h"
#include "umrah/testing/umrah_fixture.h"

namespace tesvar {
namespace {

using testing::UmrahFixture;
using testing::expectRefused;

// Progress is the share of 11 stages as a rounded whole percentage: 5 of 11 is 45.45 and gives 45,
// 6 of 11 is 54.55 and gives 55. The loop adds stages in the order of journeyStages(), and the
// next stage is empty only once all 11 are there.
TEST(UmrahJourney, ProgressTableAndDepartureRounding) {
    for (int entries = 0; entries <= 11; ++entries) {
        PilgrimJourney j;
        for (int i = 0; i < entries; ++i) j.stages[std::string(journeyStages()[i].key)] = "x";
        const int expected[] = {0, 9, 18, 27, 36, 45, 55, 64, 73, 82, 91, 100};
        EXPECT_EQ(j.progress(), expected[entries]) << entries;
        EXPECT_EQ(j.nextStage().has_value(), entries < 11);
    }
    // One stage of 11 gives 9 and two give 18, and the departure takes the mean of its pilgrims. A
    // departure without pilgrims gives 0 instead of dividing by zero.
    PilgrimJourney nine, eighteen;
    nine.stages["booking"] = "auto";
    eighteen.stages = {{"booking", "auto"}, {"visa", "auto"}};
    EXPECT_EQ(departureProgress({nine, eighteen}), 14);  // 13.5 rounds up
    EXPECT_EQ(departureProgress({}), 0);
}

TEST(UmrahJourney, OrderUndoAndOneMarkPerStage) {
    UmrahFixture f;
    const std::int64_t dep = f.addDeparture(f.addPackage("P"));
    const std::int64_t b = f.addBooking(dep, {.pilgrims = {f.addPilgrim("سارة"), f.addPilgrim("هند")}});
    const auto bps = f.bookingPilgrims(b);
    UmrahJourneyService journey(f.context());
    // Nothing has been marked yet, but the booking stage is already done, because it is read from
    // the booking and not from a row in umr_journey. The count of 0 after the undo further down
    // confirms that no such row exists.
    PilgrimJourney fresh = journey.loadPilgrimJourney(bps[0]);
    EXPECT_EQ(fresh.stages.at("booking"), "auto");
    EXPECT_EQ(fresh.progress(), 9);
    EXPECT_EQ(*fresh.nextStage(), "visa");
    // The refusal names the pilgrim, the missing stage and the stage asked for, so the message can
    // be acted on when many pilgrims are handled together.
    expectRefused(f, [&] { journey.completeJourneyStage(bps[0], "preparation"); }, "سارة: أتمّ «التأشيرة» قبل «تجهيز المعتمر»");
    expectRefused(f, [&] { journey.completeJourneyStage(bps[0], "x"); }, "مرحلة غير معروفة");
    // A stage that follows from other data has no mark to remove, so undoing it is refused and the
    // user is sent to its source.
    expectRefused(f, [&] { journey.undoJourneyStage(bps[0], "booking"); }, "تمّت هذه المرحلة من الحجز نفسه — عدّلها من مصدرها");
    journey.completeJourneyStage(bps[0], "visa");
    // Repeating a finished stage is accepted quietly, and the count below shows that it adds no
    // second row.
    journey.completeJourneyStage(bps[0], "visa");  // a double tap
    EXPECT_EQ(queryInt(f.db(), "SELECT COUNT(*) FROM umr_journey WHERE bp_id = ? AND stage = 'visa'", {bps[0]}), 1);
    // Setting a room is enough to complete the hotel stage, with no mark written. As hotel comes
    // after visa, the visa cannot be undone until the room is cleared.
    f.db().execute("UPDATE umr_booking_pilgrims SET room_makkah = '101' WHERE id = ?", {bps[0]});
    expectRefused(f, [&] { journey.undoJourneyStage(bps[0], "visa"); }, "تراجع عن «الفندق» أولاً");
    f.db().execute("UPDATE umr_booking_pilgrims SET room_makkah = NULL WHERE id = ?", {bps[0]});
    journey.undoJourneyStage(bps[0], "visa");
    EXPECT_EQ(queryInt(f.db(), "SELECT COUNT(*) FROM umr_journey"), 0);
    expectRefused(f, [&] { UmrahJourneyService(f.contextWith({"umrah.view"})).completeJourneyStage(bps[0], "visa"); },
                  umrahRightRefusal("umrah.ops"));
    // The earlier booking was accepted with its default status. This one is a quote, and its
    // pilgrims cannot move through the stages.
    const std::int64_t quote = f.addBooking(dep, {.status = "quote", .pilgrims = {f.addPilgrim("ع")}});
    expectRefused(f, [&] { journey.completeJourneyStage(f.bookingPilgrims(quote).front(), "visa"); }, "الحجز غير مؤكد");
    expectRefused(f, [&] { journey.completeJourneyStage(999, "visa"); }, "المعتمر غير موجود في الحجز");
}

TEST(UmrahJourney, WholeDepartureCountsCompletedAndSkipped) {
    UmrahFixture f;
    const std::int64_t dep = f.addDeparture(f.addPackage("P"));
    std::vector<std::int64_t> pilgrims;
    for (int i = 0; i < 5; ++i) pilgrims.push_back(f.addPilgrim("م" + std::to_string(i)));
    const auto bps = f.bookingPilgrims(f.addBooking(dep, {.pilgrims = pilgrims}));
    UmrahJourneyService journey(f.context());
    for (int i = 0; i < 3; ++i) journey.completeJourneyStage(bps[i], "visa");
    // The pair holds the pilgrims marked by this run and those not ready for the stage. Pilgrims
    // who already have the stage are in neither number, so five pilgrims give 2 and 0 here.
    const auto [done, skipped] = journey.completeStageForDeparture(dep, "visa");  // three already have it
    EXPECT_EQ(done, 2);
    EXPECT_EQ(skipped, 0);
    // A pilgrim who lacks an earlier stage is counted and passed over, whereas
    // completeJourneyStage refuses the same situation with an error.
    const auto [hotel, notReady] = journey.completeStageForDeparture(dep, "transport");
    EXPECT_EQ(hotel, 0);
    EXPECT_EQ(notReady, 5);  // nobody has a hotel
    // The trigger fires for the last pilgrim only, so the run breaks after it has had the chance
    // to write marks for the others.
    f.db().execute("CREATE TRIGGER t BEFORE INSERT ON umr_journey WHEN NEW.bp_id = " + std::to_string(bps[4]) +
                   " BEGIN SELECT RAISE(ABORT, 'x'); END");
    const std::string before = f.company().dump();
    EXPECT_ANY_THROW(journey.completeStageForDeparture(dep, "hotel"));  // the fifth pilgrim's mark fails
    EXPECT_EQ(f.company().dump(), before);                              // and none of the first four stays
    f.db().execute("DROP TRIGGER t");
    // The count of 5 is a second proof of the rollback: had the first four marks survived, this
    // run would give 1.
    EXPECT_EQ(journey.completeStageForDeparture(dep, "hotel"), (std::pair<int, int>{5, 0}));
}

}  // namespace
}  // namespace tesvar
