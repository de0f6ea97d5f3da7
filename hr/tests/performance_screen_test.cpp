// The screen «الأداء والمهام» on a real company file: its three tabs with their tables, the tasks tab's label
// counting the reminders, the `tab` argument of the menu, and offscreen pictures of every tab in Arabic and
// English (written to TESVAR_SHOT_DIR when it is set).
#include <QApplication>
#include <QTabBar>
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/text/translation.h"
#include "database/gateway/data_gateway.h"
#include "hr/screens/performance_screen.h"
#include "hr/testing/hr_fixture.h"
#include "ui/tests/ui_screens_test_util.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {
namespace {

using testing::HrCompany;
using testing::waitUntil;

// Writes only when TESVAR_SHOT_DIR is set. It does not run pending events itself, so the caller
// does that after switching tabs.
void shoot(QWidget& widget, const std::string& name) {
    const char* dir = std::getenv("TESVAR_SHOT_DIR");
    if (!dir) return;
    widget.grab().save(QString::fromStdString(std::string(dir) + "/" + name + ".png"));
}

// Gives each of the three tabs something to show: a graded and an ungraded employee, a cycle with
// a scored goal, and a task. The repository fills in the ids of `g` and `c` when saving, so each
// must be saved before the line that uses its id.
void fill(HrCompany& s) {
    s.setNow("2026-06-30 10:00:00");
    PerformanceRepository repo(s.context());
    const std::int64_t salem = s.addEmployee({.code = "1", .name = "سالم"});
    const std::int64_t huda = s.addEmployee({.code = "2", .name = "هدى"});
    JobGrade g{.code = "G3", .name = "أخصائي أول", .level = 3, .min_salary = 8000, .max_salary = 12000};
    repo.saveGrade(g);
    repo.assignGrade({salem}, g.id);
    PerformanceCycle c{.name = "تقييم 2026", .from_date = "2026-01-01", .to_date = "2026-12-31"};
    repo.savePerformanceCycle(c);
    PerformanceGoal goal{.cycle_id = *c.id, .employee_id = huda, .title = "رضا العملاء", .weight = 100, .score = 4.5};
    repo.saveGoal(goal);
    HrTask t;
    t.employee_id = salem;
    t.title = "تجهيز المكتب";
    // Two days before the fixture's day, so the open task is overdue and counts as the one
    // reminder in the tab's label.
    t.due_date = "2026-06-28";
    // One step stays unticked, which keeps the task open; with both ticked, saving would make it
    // done and the open-only list would be empty.
    t.steps = {{.title = "الحاسوب", .done = true}, {.title = "الهاتف"}};
    repo.saveHrTask(t);
}

// The tab bar is required as well as the finished load, because the test reads it straight
// afterwards.
bool loaded(PerformanceScreen& screen) { return !screen.state().loading() && screen.findChild<QTabBar*>("performance-tabs"); }

TEST(PerformanceScreenView, ThreeTabsInBothLanguages) {
    for (const char* language : {"ar", "en"}) {
        setUiLanguage(language);
        QApplication::setLayoutDirection(language == std::string("ar") ? Qt::RightToLeft : Qt::LeftToRight);
        HrCompany s;
        fill(s);
        PerformanceScreen screen(s.context(), 2);
        screen.resize(1180, 520);
        screen.show();
        ASSERT_TRUE(waitUntil([&] { return loaded(screen); }));
        auto* tabs = screen.findChild<QTabBar*>("performance-tabs");
        EXPECT_EQ(tabs->count(), 3);
        EXPECT_EQ(tabs->currentIndex(), 2);
        EXPECT_EQ(tabs->tabText(2).toStdString(), language == std::string("en") ? "Tasks (1)" : "المهام (1)");
        // In tab order, so that the index passed to showTab also picks the table expected there.
        const char* tables[] = {"ladder-table", "cycle-table", "tasks-table"};
        for (int tab = 0; tab < 3; ++tab) {
            screen.showTab(tab);
            // Lets the switched tab build and lay itself out before its table is looked up and
            // pictured.
            QCoreApplication::processEvents();
            auto* table = screen.findChild<WeightedTable*>(tables[tab]);
            ASSERT_TRUE(table) << tables[tab];
            EXPECT_GT(table->rowCount(), 0);
            shoot(screen, std::string("performance-tab") + std::to_string(tab + 1) + "-" + language);
        }
    }
    setUiLanguage("ar");
    QApplication::setLayoutDirection(Qt::RightToLeft);
}

}  // namespace
}  // namespace tesvar
