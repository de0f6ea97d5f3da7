// What the Umrah desk's boards draw for a row, without a window: the buttons a request's sheet offers by its
// status, which column and which requests show as urgent, how a pilgrim's stage shows in the journey grid,
// and how each work list's rows lead, trail and open.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/text/translation.h"
#include "umrah/journey/journey_screen_state.h"
#include "umrah/reports/umrah_report_service.h"
#include "umrah/requests/requests_screen_state.h"

namespace tesvar {
namespace {

// Builds a row in memory, so the drawing rules can be tested without a database. Names and values
// pair up by position and must be given in the same order and number.
Row rowOf(const std::vector<std::string>& names, const std::vector<Value>& values) {
    return Row(std::make_shared<const Row::Columns>(Row::Columns(names.begin(), names.end())), values);
}

// Carries only the two columns that the sheet's offers, the board and the urgency checks are given
// here; code under test that starts reading another column will need it added.
Row request(const char* status, std::int64_t priority) {
    return rowOf({"status", "priority"}, {Value(std::string(status)), Value(priority)});
}

TEST(RequestSheet, EachStatusOffersItsActsInTheirOrder) {
    using A = UmrahRequestAct;
    struct Case {
        const char* status;
        std::vector<UmrahRequestAct> acts;
        std::vector<std::string> labels;
    };
    // The label depends on the status as well as the act: assigning reads one way while the
    // request is open and another once someone has it. Starting is offered only from "assigned",
    // and the two finished statuses offer nothing.
    const std::vector<Case> cases = {
        {"open", {A::assign, A::cancel}, {"إسناد إلى موظف", "إلغاء الطلب"}},
        {"assigned", {A::assign, A::start, A::complete, A::cancel},
         {"إعادة الإسناد", "بدء التنفيذ", "إتمام الطلب", "إلغاء الطلب"}},
        {"in_progress", {A::assign, A::complete, A::cancel}, {"إعادة الإسناد", "إتمام الطلب", "إلغاء الطلب"}},
        {"done", {}, {}},
        {"cancelled", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        std::vector<UmrahRequestAct> acts;
        std::vector<std::string> labels;
        // Each offer is split into two parallel lists, so the acts and their labels are both
        // checked in display order. Priority 2 is held fixed, leaving the status as the only thing
        // that varies.
        for (const UmrahRequestOffer& offer : UmrahRequestsScreenState::offers(request(c.status, 2))) {
            acts.push_back(offer.act);
            labels.push_back(offer.label);
        }
        EXPECT_EQ(acts, c.acts);
        EXPECT_EQ(labels, c.labels);
    }
}

TEST(RequestSheet, OnlyTheInstantSupportColumnAndFirstPriorityRequestsAreUrgent) {
    // Priority 1 appears with two different statuses, and priorities 2 and 3 with others, so the
    // row checks below show that urgency follows priority 1 and not the status.
    const Rows rows = {request("open", 1), request("open", 2), request("assigned", 1), request("in_progress", 3)};
    // The time is passed in as fixed text, so the columns do not depend on when the test runs.
    const std::vector<UmrahBoardColumn> board = umrahRequestBoard(rows, "2025-03-10T09:00:00");
    std::vector<std::string> urgent;
    for (const UmrahBoardColumn& column : board)
        if (UmrahRequestsScreenState::urgentColumn(column)) urgent.push_back(column.key);
    // The urgent columns are collected over the whole board and compared as a list, so a second
    // urgent column would fail just as a missing one would.
    EXPECT_EQ(urgent, std::vector<std::string>{"instant_support"});
    EXPECT_TRUE(UmrahRequestsScreenState::urgent(rows[0]));
    EXPECT_FALSE(UmrahRequestsScreenState::urgent(rows[1]));
    EXPECT_TRUE(UmrahRequestsScreenState::urgent(rows[2]));
    EXPECT_FALSE(UmrahRequestsScreenState::urgent(rows[3]));
}

TEST(JourneyGrid, EachStageShowsDoneByItselfDoneNextOrWaiting) {
    const std::vector<JourneyStage>& stages = journeyStages();
    // Four stages are the fewest that keep the cases apart: two done, one next and one waiting.
    // With three, the next stage would also be the last, and one cell would be expected to be
    // both.
    ASSERT_GE(stages.size(), 4u);
    PilgrimJourney j;
    // The value stored for a stage decides its cell: "auto" means done by itself and shows no
    // time, while a timestamp means done and is shown with its T turned into a space. A stage with
    // no entry is next or waiting.
    j.stages.emplace(std::string(stages[0].key), "auto");
    j.stages.emplace(std::string(stages[1].key), "2025-03-10T09:05:03");
    // The optional is dereferenced directly, which relies on stages remaining after the two just
    // entered.
    const std::string nextKey(*j.nextStage());
    struct Case {
        std::string stage;
        JourneyCellKind kind;
        std::string doneAt;
    };
    const std::vector<Case> cases = {
        {std::string(stages[0].key), JourneyCellKind::doneByItself, ""},
        {std::string(stages[1].key), JourneyCellKind::done, "2025-03-10 09:05:03"},
        {nextKey, JourneyCellKind::next, ""},
        {std::string(stages.back().key), JourneyCellKind::waiting, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stage);
        const JourneyCell cell = UmrahJourneyScreenState::cell(j, c.stage);
        EXPECT_EQ(cell.kind, c.kind);
        EXPECT_EQ(cell.doneAt, c.doneAt);
    }
}

TEST(WorkListLook, EachListLeadsTrailsAndOpensItsOwnWay) {
    struct Case {
        const char* name;
        const char* icon;
        std::optional<std::string> chip;  // for a row with visa_status "applied" and status "open"
        bool opensBooking;
        // Only the requests list looks at priority for its mark; the other five give the same
        // accent for both rows, even though those rows carry a priority too.
        UmrahWorkMark urgentRow, ordinaryRow;
    };
    using M = UmrahWorkMark;
    const std::vector<Case> cases = {
        {"departures", "plane", std::nullopt, false, M::accent, M::accent},
        {"visas", "e-passport", "applied", false, M::accent, M::accent},
        {"passports", "e-passport", std::nullopt, false, M::accent, M::accent},
        {"unpaid", "cash", std::nullopt, true, M::accent, M::accent},
        {"quotes", "receipt", std::nullopt, true, M::accent, M::accent},
        {"requests", "checklist", "open", false, M::urgent, M::ordinary},
    };
    // The two rows differ only in priority, 1 against 2, so any difference in mark comes from it.
    // Each also has both status columns filled with different texts, so the chip reveals which
    // column a list reads, or that it reads neither.
    const Row urgent = rowOf({"visa_status", "status", "priority"}, {Value(std::string("applied")), Value(std::string("open")), Value(std::int64_t{1})});
    const Row ordinary = rowOf({"visa_status", "status", "priority"}, {Value(std::string("applied")), Value(std::string("open")), Value(std::int64_t{2})});
    const std::vector<UmrahWorkListSection>& sections = umrahWorkListSections();
    // The loop indexes both lists with the same i, so unequal sizes must stop the test here.
    // Matching by position also fixes the order of the sections.
    ASSERT_EQ(sections.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const UmrahWorkListSection& s = sections[i];
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(s.name, c.name);
        EXPECT_STREQ(s.icon, c.icon);
        EXPECT_EQ(UmrahWorkListScreenState::chipStatus(s, urgent), c.chip);
        EXPECT_EQ(s.opensBooking, c.opensBooking);
        EXPECT_EQ(UmrahWorkListScreenState::mark(s, urgent), c.urgentRow);
        EXPECT_EQ(UmrahWorkListScreenState::mark(s, ordinary), c.ordinaryRow);
    }
}

TEST(WorkListLook, OnlyTheUnpaidCardAddsTheSumStillOwed) {
    // The sum owed is total less paid over the rows: 1500 - 499.5 = 1000.5, plus 200 - 0 = 200,
    // gives 1,200.50. The 2 on the card is the number of rows.
    const Rows owed = {rowOf({"total", "paid"}, {Value(1500.0), Value(499.5)}), rowOf({"total", "paid"}, {Value(200.0), Value(0.0)})};
    for (const UmrahWorkListSection& s : umrahWorkListSections()) {
        SCOPED_TRACE(s.name);
        // The name is a C string, so it is wrapped in std::string to compare the text rather than
        // the pointers.
        const bool unpaid = std::string(s.name) == "unpaid";
        // Every section receives rows with total and paid, so the cards other than the unpaid one
        // must leave the amounts out by choice and not for lack of data.
        EXPECT_EQ(UmrahWorkListScreenState::cardText(s, owed), tesvar::tr(s.card) + "\n2" + (unpaid ? " · 1,200.50" : ""));
        // An empty list still draws a full card: a count of 0, and for the unpaid one a sum of
        // 0.00 rather than no sum.
        EXPECT_EQ(UmrahWorkListScreenState::cardText(s, {}), tesvar::tr(s.card) + "\n0" + (unpaid ? " · 0.00" : ""));
    }
}

}  // namespace
}  // namespace tesvar
