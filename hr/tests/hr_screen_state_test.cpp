/*
 * Checks the state behind HR screens without building a widget: a holder that makes its service
 * lazily and numbers its loads, helpers that turn text into attendance days, and the compliance
 * board's choice of a selected check. Each test builds its own objects, so the tests need no order
 * between them.
 */
#include <gtest/gtest.h>

#include "core/errors/errors.h"
#include "hr/leave/leave_balance.h"
#include "hr/state/hr_screen_state.h"
#include "hr/testing/attendance_fixture.h"

using namespace tesvar;

TEST(HrScreenState, TheServiceIsMadeOnFirstUseAndOnlyWithADatabase) {
    HrScreenState<LeaveBalanceService> closed(HrContext{});
    try {
        closed.service();
        ADD_FAILURE();
    } catch (const DbException& e) {
        EXPECT_NE(std::string(e.what()).find("لا يوجد اتصال بقاعدة البيانات"), std::string::npos);
    }
    tesvar::testing::AttendanceCompany company;
    HrScreenState<LeaveBalanceService> open(company.context());
    LeaveBalanceService& first = open.service();
    // The same address twice shows that the service is kept, not made again.
    EXPECT_EQ(&first, &open.service());
    int reloads = 0;
    // A reload with no hook set must be harmless; only the one after the hook is counted.
    open.reload();
    open.setReloadHook([&] { ++reloads; });
    open.reload();
    EXPECT_EQ(reloads, 1);
    const std::uint64_t a = open.beginLoad();
    const std::uint64_t b = open.beginLoad();
    EXPECT_FALSE(open.isLatest(a));
    EXPECT_TRUE(open.isLatest(b));
}

TEST(HrScreenState, TheAttendanceRangeAndAClearedFromDate) {
    EXPECT_EQ(attendanceRangeStart("2026-03-17"), "2026-03-01");
    EXPECT_EQ(attendanceFilterDay("", "2026-03-17"), "2026-03-17");
    // 30 February is no real day, so the second argument is used, as for blank text.
    EXPECT_EQ(attendanceFilterDay("2026-02-30", "2026-03-17"), "2026-03-17");
    EXPECT_EQ(attendanceFilterDay("٠٥/٠٣/٢٠٢٦", "2026-03-17"), "2026-03-05");
}

TEST(ComplianceBoard, TheSelectionKeepsItsKeyElseTheFirstCheckWithItems) {
    struct Case {
        std::string what;
        std::optional<std::string> before;
        std::vector<ComplianceCheck> checks;
        std::string selected;  // empty: none
    };
    const std::vector<ComplianceCheck> mixed = {{"gosi", "التأمينات", "", {}}, {"iqama", "الإقامات", "", {"أحمد"}},
                                                {"wps", "حماية الأجور", "", {"سالم"}}};
    const Case cases[] = {
        {"first load", std::nullopt, mixed, "iqama"},
        {"same key kept, even empty", "gosi", mixed, "gosi"},
        {"same key kept", "wps", mixed, "wps"},
        {"key gone", "qiwa", mixed, "iqama"},
        {"nothing with items", "qiwa", {{"gosi", "", "", {}}}, ""},
        {"no checks", "gosi", {}, ""},
    };
    for (const Case& c : cases) {
        ComplianceBoardState board;
        board.replaceChecks(mixed);
        if (c.before) {
            // A list holding just the earlier key makes it selectable, even "qiwa", which the
            // mixed list lacks.
            board.replaceChecks({{*c.before, "", "", {}}});
            board.select(*c.before);
        }
        board.replaceChecks(c.checks);
        EXPECT_EQ(board.selected() ? board.selected()->key : std::string(), c.selected) << c.what;
    }
}
