// The home tab's clinic panel over a real company file: the loaded figures in their tiles, a tile opening
// its page and a tile without a page inert, the groups and cards by right, the grid's columns by width, the
// week chart's bars, and a failed load keeping the last figures with the reason (the reason alone before a
// first success). Screenshots in both languages when TESVAR_SCREENSHOTS names a folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QStackedWidget>
#include <QTest>

#include <set>

#include "core/text/translation.h"
#include "health/reports/clinic_dashboard.h"
#include "health/reports/screens/clinic_dashboard_view.h"
#include "health/testing/health_fixture.h"
#include "ui/widgets/report_filter_bar.h"
#include "ui/widgets/toolbars.h"
#include "ui/testing/gtest_qt_waits.h"

namespace tesvar {
namespace {

using testing::HealthCompany;

// Language and layout direction are set together because both are global to the application;
// changing one alone would show Arabic text laid out from left to right, or the reverse.
void clinicViewLanguage(const std::string& code) {
    setUiLanguage(code);
    QApplication::setLayoutDirection(code == "ar" ? Qt::RightToLeft : Qt::LeftToRight);
}

class ClinicDashboardViews : public ::testing::Test {
protected:
    // Sets the language before a test builds its widgets, then fills the file. The counted visits
    // of 2025-03-05 are 4: two waiting, one in progress and one done, or by type two new, one
    // follow-up and one emergency.
    ClinicDashboardViews() {
        clinicViewLanguage("ar");
        file_.setNow("2025-03-05 09:00:00");
        const std::int64_t salem = file_.addDoctor({.name = "د. سالم"});
        const std::int64_t huda = file_.addDoctor({.name = "د. هدى"});
        const std::int64_t patient = file_.addPatient("F-1");
        const auto visit = [&](std::int64_t doctor, const char* date, const char* status, const char* type) {
            file_.db().execute("INSERT INTO visits (patient_id, doctor_id, visit_date, status, visit_type) VALUES (?, ?, ?, ?, ?)",
                               {patient, doctor, date, status, type});
        };
        visit(salem, "2025-03-05", "waiting", "new");
        visit(salem, "2025-03-05", "done", "follow_up");
        visit(salem, "2025-03-05", "in_progress", "new");
        visit(huda, "2025-03-05", "waiting", "emergency");
        visit(huda, "2025-03-05", "waiting", "physio");      // its own screen: in no figure
        visit(huda, "2025-03-05", "cancelled", "new");       // counts nowhere
        // The one other day of the week with a visit; it gives the chart a bar between the lowest
        // and the highest.
        visit(huda, "2025-03-03", "done", "new");
    }
    // The language is global, so a test that switches it, as the screenshots do, must not leave
    // English behind for the next one.
    ~ClinicDashboardViews() override { clinicViewLanguage("ar"); }

    // Builds what the view needs from outside: a load that runs the real queries on this file,
    // rights from a fixed set, and a page opener that records instead of navigating. Two of the
    // callbacks hold the fixture's address, so a view must not outlive the test.
    ClinicDashboardSources sources(std::set<std::string> rights, bool doctorFound = false) {
        ClinicDashboardSources s;
        // No doctor's id goes to the queries, so the figures starting with my_ are absent. The
        // flag alone tells the view whether to show the doctor's own list.
        s.load = [this, doctorFound] {
            return ClinicDashboardLoad{computeClinicDashboard(file_.db(), "2025-03-05"), doctorFound};
        };
        // The set is captured by value because the view goes on asking after this function has
        // returned.
        s.hasPermission = [rights](std::string_view key) { return rights.count(std::string(key)) > 0; };
        s.today = "2025-03-05";
        s.openPage = [this](QWidget*, const std::string& section, const std::string& page) { opened_.push_back(section + "/" + page); };
        return s;
    }
    // Finds a tile by the figure name in its "figure" property, which does not change with the
    // language as the label would. The result is null when the tile is not shown, so callers check
    // it before use.
    static KpiTile* tileOf(const ClinicDashboardView& view, const std::string& figure) {
        for (KpiTile* t : view.tiles())
            if (t->property("figure").toString().toStdString() == figure) return t;
        return nullptr;
    }

    HealthCompany file_;
    // Pages asked for, as section/page, in the order of the clicks.
    std::vector<std::string> opened_;
};

TEST_F(ClinicDashboardViews, LoadedFiguresInTheirTilesAndATileOpensItsPage) {
    ClinicDashboardView view(sources({"clinic.reception", "clinic.reports", "clinic.billing"}));
    // Checked before the test first waits, while the view still has no result to show.
    EXPECT_TRUE(view.findChild<QProgressBar*>()) << "a progress indicator until the first load ends";
    view.resize(1200, 900);
    view.show();
    // Both conditions are needed: running() is also 0 after a failed load, and the data proves
    // that one has succeeded.
    QTRY_VERIFY_WITH_TIMEOUT(view.running() == 0 && view.state().data(), 60000);
    EXPECT_FALSE(view.findChild<QProgressBar*>());
    EXPECT_EQ(view.groupTitles(), (std::vector<std::string>{"العيادات اليوم", "المرضى", "الفوترة والدخل"}));
    struct Case {
        const char* figure;
        std::string value;
        bool tappable;
    };
    // The tile joining three figures is found under its first one, v_new. Having three rights does
    // not make with_doctor or v_new open a page, so those two must also lack the chevron. No bill
    // exists in this file, hence the income of 0.00.
    for (const Case& c : std::vector<Case>{{"visits", "4", true},
                                           {"waiting", "2", true},
                                           {"with_doctor", "1", false},
                                           {"v_new", "2 / 1 / 1", false},
                                           {"to_bill", "1", true},
                                           {"rev_today", "0.00", true}}) {
        SCOPED_TRACE(c.figure);
        KpiTile* tile = tileOf(view, c.figure);
        ASSERT_TRUE(tile);
        // Searches for the value inside the text, because the label may also carry invisible marks
        // that keep the reading direction.
        EXPECT_NE(tile->valueLabel()->text().toStdString().find(c.value), std::string::npos) << tile->valueLabel()->text().toStdString();
        EXPECT_EQ(tile->tappable(), c.tappable);
        EXPECT_EQ(tile->chevronLabel() != nullptr, c.tappable);
    }
    ASSERT_TRUE(tileOf(view, "rev_today")->unitLabel());
    EXPECT_EQ(tileOf(view, "rev_today")->unitLabel()->text().toStdString(), "SAR");

    QTest::mouseClick(tileOf(view, "visits"), Qt::LeftButton);
    QTest::mouseClick(tileOf(view, "with_doctor"), Qt::LeftButton);
    QTest::mouseClick(tileOf(view, "rev_today"), Qt::LeftButton);
    // Three clicks but two pages: the click on with_doctor must leave no entry, not even an empty
    // one.
    EXPECT_EQ(opened_, (std::vector<std::string>{"العيادات/الاستقبال", "العيادات/تقارير العيادات"}));

    // The doctors of the day (physiotherapy and cancelled visits left out) and the week, oldest first.
    ASSERT_TRUE(view.cards());
    auto* chart = view.cards()->findChild<VisitsWeekChart*>();
    ASSERT_TRUE(chart);
    // The busiest day has 4 visits and gets 100. The single visit of 2025-03-03 gets 4 + 96 x 1/4
    // = 28, and the empty days keep the base height of 4. Counting the physiotherapy or the
    // cancelled visit would raise the maximum and shrink the 28.
    EXPECT_EQ(chart->barHeights(), (std::vector<double>{4, 4, 4, 4, 28, 4, 100}));
    // Six days before 2025-03-05 falls in February, so the week must cross the end of a month
    // correctly.
    EXPECT_EQ(chart->series().front().day, "2025-02-27");
    auto* doctors = view.cards()->findChild<DoctorsTodayCard*>();
    ASSERT_TRUE(doctors);
    std::vector<std::string> texts;
    // Reads the labels in child order, which gives the four headings and then four cells per
    // doctor. Salem's visit in progress is in his total of 3 but in neither of the columns after
    // it.
    for (QLabel* l : doctors->findChild<QWidget*>(QStringLiteral("doctorsTodayContent"))->findChildren<QLabel*>()) texts.push_back(l->text().toStdString());
    EXPECT_EQ(texts, (std::vector<std::string>{"الطبيب", "الزيارات", "في الانتظار", "انتهى", "د. سالم", "3", "1", "1", "د. هدى", "1", "1", "0"}));
}

TEST_F(ClinicDashboardViews, GroupsAndCardsByRight) {
    struct Case {
        const char* name;
        std::set<std::string> rights;
        bool doctorFound;
        std::vector<std::string> groups;
        bool cards;
    };
    // These repeat some of the rules for rights through the real view, to show that the doctor
    // flag from the load and the rights from the sources reach the groups and the cards.
    const std::vector<Case> cases = {
        {"a doctor linked to the user", {"clinic.doctor"}, true, {"قائمتي اليوم"}, false},
        {"a doctor not linked", {"clinic.doctor"}, false, {}, false},
        {"the laboratory", {"clinic.lab"}, false, {"الأقسام والمتابعة"}, false},
        {"claims with the insurance module off", {"ins.claims"}, false, {}, false},
        {"the appointments desk", {"clinic.appointments"}, false, {"العيادات اليوم"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClinicDashboardView view(sources(c.rights, c.doctorFound));
        // The view is never shown here, so creating it must be enough to start the first load.
        QTRY_VERIFY_WITH_TIMEOUT(view.running() == 0 && view.state().data(), 60000);
        EXPECT_EQ(view.groupTitles(), c.groups);
        EXPECT_EQ(view.cards() != nullptr, c.cards);
        // The refresh button stays even when the rights leave no group to show.
        EXPECT_TRUE(view.refreshButton());
    }
}

TEST_F(ClinicDashboardViews, GridColumnsFollowTheWidth) {
    std::vector<KpiTile*> tiles;
    // Seven tiles leave the last row incomplete at 2, 3 and 6 columns, which tests the rounding up
    // of the row count.
    for (int i = 0; i < 7; ++i) tiles.push_back(new KpiTile("زيارات اليوم", "4", "stethoscope", QColor(Qt::darkCyan), {}, KpiTileLook{.boxSize = 34, .iconSize = 21, .ratio = 2.6}));
    ClinicTileGrid grid(std::move(tiles));
    // Qt holds back the resize event of a hidden widget until it is shown, so the grid has to be
    // visible for each resize below to lay it out at once.
    grid.show();
    // The widths go up and down on the same grid, so a layout that only ever added columns would
    // fail.
    for (const auto& [width, columns] : std::vector<std::pair<int, int>>{{440, 2}, {1500, 6}, {150, 1}, {700, 3}}) {
        grid.resize(width, 300);
        EXPECT_EQ(grid.columns(), columns) << width;
        // 2.6 times as wide as high, 8 apart, and as tall as its rows.
        const QRect first = grid.tiles()[0]->geometry(), second = grid.tiles()[1]->geometry();
        // The height is cut to whole pixels, not rounded, and the expected value has to be cut the
        // same way.
        EXPECT_EQ(first.height(), static_cast<int>(first.width() / 2.6)) << width;
        // The fixture sets right-to-left layout, where the second tile lies to the left of the
        // first, hence the absolute distance. With one column it lies below, and there is no
        // horizontal gap to measure.
        if (columns > 1) EXPECT_EQ(std::abs(second.x() - first.x()), first.width() + 8) << width;
        // Division rounded up: 7 tiles in 3 columns give (7 + 2) / 3 = 3 rows, and in 6 columns 12
        // / 6 = 2.
        const int rows = (7 + columns - 1) / columns;
        // The grid sets its own height and does not keep the 300 it was given. Gaps lie between
        // rows only, so 4 rows have 3 gaps, or 24 pixels.
        EXPECT_EQ(grid.height(), rows * first.height() + (rows - 1) * 8) << width;
    }
}

TEST_F(ClinicDashboardViews, AFailedLoadKeepsTheLastFiguresWithTheReason) {
    ClinicDashboardView view(sources({"clinic.reception"}));
    QTRY_VERIFY_WITH_TIMEOUT(view.running() == 0 && view.state().data(), 60000);
    // The view is not on screen, so isVisible() would be false for the label in either case.
    // isVisibleTo() tells whether it would appear if the view were shown.
    EXPECT_FALSE(view.errorLabel()->isVisibleTo(&view));
    // One of the queries now fails on the file itself.
    file_.db().execute("ALTER TABLE appointments RENAME TO appointments_gone");
    view.reload();
    // Waits for the error text, because the data of the first load is still there and would end
    // the wait too early.
    QTRY_VERIFY_WITH_TIMEOUT(view.running() == 0 && !view.state().errorText().empty(), 60000);
    EXPECT_TRUE(view.errorLabel()->isVisibleTo(&view));
    // Tests that the text begins with the fixed message. What follows is the reason, which is not
    // pinned here.
    EXPECT_EQ(view.errorLabel()->text().toStdString().rfind(std::string(kClinicDashboardLoadFailed), 0), 0u);
    ASSERT_TRUE(tileOf(view, "visits"));
    EXPECT_EQ(tileOf(view, "visits")->valueLabel()->text().toStdString().find('4') != std::string::npos, true)
        << "the last figures stay, never zeros";

    // A second view with a state of its own meets the same broken table on its first load, so it
    // has no earlier figures to fall back on and must show neither tiles nor cards nor a progress
    // bar that never ends.
    ClinicDashboardView fresh(sources({"clinic.reception"}));
    QTRY_VERIFY_WITH_TIMEOUT(fresh.running() == 0 && !fresh.state().errorText().empty(), 60000);
    EXPECT_TRUE(fresh.errorLabel()->isVisibleTo(&fresh));
    EXPECT_TRUE(fresh.tiles().empty());
    EXPECT_FALSE(fresh.findChild<QProgressBar*>());
    EXPECT_FALSE(fresh.cards());

    // Mended, a refresh shows the figures and no reason.
    file_.db().execute("ALTER TABLE appointments_gone RENAME TO appointments");
    // The same view recovers by reloading, without being built again: the error goes and the tiles
    // appear for the first time.
    fresh.reload();
    QTRY_VERIFY_WITH_TIMEOUT(fresh.running() == 0 && fresh.state().errorText().empty(), 60000);
    EXPECT_FALSE(fresh.errorLabel()->isVisibleTo(&fresh));
    EXPECT_FALSE(fresh.tiles().empty());
}

// The day's visits follow the reception: the panel shown again (its tab chosen again after work in another)
// reads its figures again, and nothing is read while it is hidden.
TEST_F(ClinicDashboardViews, TheFiguresAreReadAgainWhenThePanelIsShownAgain) {
    // A stacked widget shows one page at a time, so changing the current page hides and shows the
    // view as real tabs do. It also takes ownership of both pages, which is why they are created
    // without being deleted here.
    QStackedWidget tabs;
    auto* view = new ClinicDashboardView(sources({"clinic.reception"}));
    auto* other = new QWidget;
    tabs.addWidget(view);
    tabs.addWidget(other);
    tabs.resize(1200, 900);
    tabs.show();
    // Looks the tile up afresh on each call, so no pointer is kept across a reload. Without a tile
    // it returns an empty string, which lets the wait below call it at any moment.
    const auto visits = [&] {
        KpiTile* tile = tileOf(*view, "visits");
        // The figure without the marks that keep its direction.
        return tile ? tile->valueLabel()->text().remove(QChar(0x2066)).remove(QChar(0x2069)).toStdString() : std::string();
    };
    QTRY_VERIFY_WITH_TIMEOUT(view->running() == 0 && view->state().data(), 60000);
    EXPECT_EQ(visits(), "4");
    tabs.setCurrentWidget(other);
    const std::int64_t patient = file_.addPatient("F-2");
    const std::int64_t doctor = file_.addDoctor({.name = "د. منى"});
    // Two more visits that count, for a new patient and doctor, raise the figure from 4 to 6. They
    // are written while the view is hidden, so the old 4 is out of date when it returns.
    for (const char* status : {"waiting", "waiting"})
        file_.db().execute("INSERT INTO visits (patient_id, doctor_id, visit_date, status, visit_type) VALUES (?, ?, '2025-03-05', ?, 'new')",
                           {patient, doctor, status});
    EXPECT_EQ(view->running(), 0) << "nothing is read while another tab is shown";
    tabs.setCurrentWidget(view);
    // Waits for the new figure as well, since running() may still be 0 from before and would prove
    // nothing alone.
    QTRY_VERIFY_WITH_TIMEOUT(view->running() == 0 && visits() == "6", 60000);
}

TEST_F(ClinicDashboardViews, Screenshots) {
    const char* folder = std::getenv("TESVAR_SCREENSHOTS");
    // An unset variable and an empty one both skip the test, so normal runs write no files.
    if (!folder || !*folder) GTEST_SKIP() << "no screenshot folder";
    for (const std::string language : {"ar", "en"}) {
        // Set before the view is created, so that its texts and layout are built in this language
        // from the start.
        clinicViewLanguage(language);
        // A broad set of rights puts the clinic, patient, income and department groups in one
        // picture. The doctor's own list stays out, as neither its right nor a linked doctor is
        // given.
        ClinicDashboardView view(sources({"clinic.reception", "clinic.appointments", "clinic.patients.view", "clinic.billing",
                                          "clinic.reports", "clinic.lab", "clinic.radiology", "clinic.pharmacy", "clinic.leads"}));
        view.resize(1200, 1100);
        view.show();
        QTRY_VERIFY_WITH_TIMEOUT(view.running() == 0 && view.state().data(), 60000);
        // Lets pending layout and paint events run first, so the picture shows the loaded tiles in
        // their final places.
        QApplication::processEvents();
        view.grab().save(QString::fromStdString(std::string(folder) + "/clinic-dashboard-" + language + ".png"));
    }
}

}  // namespace
}  // namespace tesvar
