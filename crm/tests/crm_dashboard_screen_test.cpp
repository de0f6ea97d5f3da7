// The CRM dashboard page over a real company file: the right tested when it is built, the tiles' texts and
// colours, the funnel bars, and the embedded tasks panel whose reloads start one dashboard load each while
// the dashboard's own loads never touch the panel.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QVBoxLayout>

#include <cstdlib>

#include "core/text/translation.h"
#include "crm/dashboard/screens/crm_dashboard_screen.h"
#include "crm/screens/crm_screens.h"
#include "crm/tasks/screens/follow_up_tasks_screen.h"
#include "crm/testing/crm_fixture.h"
#include "database/gateway/data_gateway.h"

namespace tesvar {
namespace {

using testing::CrmCompany;

// Waits until every load the page started has answered.
bool settle(CrmDashboardScreen& screen, int& finished) {
    // The target is read again on every round, because an answer handled inside the wait can start
    // another load: with a tasks panel the count may rise from 1 to 2 while the first answer is
    // still awaited. The finished count is a reference that the page's own signal handler raises
    // while the event loop runs here, so this function never changes it.
    while (finished < screen.loadsStarted()) {
        // A new spy each round waits for one further answer. Nothing runs the event loop between
        // the comparison above and this line, so an answer delivered through the loop cannot slip
        // in between. The wait gives up after 120 seconds, and the caller's assertion then fails
        // instead of the test hanging.
        QSignalSpy spy(&screen, &CrmDashboardScreen::loadFinished);
        if (!spy.wait(120000)) return false;
    }
    return true;
}

// Processes events until the condition holds; false only when it never comes (a hung test).
bool crmDashboardWait(const std::function<bool()>& done) {
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > 120000) return false;
        // Handles pending events for at most 10 ms, and the one-millisecond sleep after it keeps
        // the loop from using a whole core while a worker is still busy.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

// Ties a screen to the count of its answered loads. The count is declared before the screen, so it
// is initialised before the screen is built and still exists while the screen is destroyed. The
// order of the two members must stay that way, since the handler writes to the count through this
// object.
struct DashboardPage {
    explicit DashboardPage(CrmContext context, CrmTasksPanelFactory panel = {})
        : screen(std::move(context), std::move(panel)) {
        // Connected only once the screen is built, though building it already starts the first
        // load. That works because answers arrive through the event loop, which first runs in
        // settled(). An answer given inside the constructor would go uncounted and settle() would
        // wait for it until the timeout.
        QObject::connect(&screen, &CrmDashboardScreen::loadFinished, [this] { ++finished; });
    }
    bool settled() { return settle(screen, finished); }
    int finished = 0;
    CrmDashboardScreen screen;
};

// Saves the widget as a PNG in the folder named by TESVAR_SHOT_DIR and does nothing when the
// variable is unset. Events are processed between show and grab so that the new size and layout
// are applied before the picture is taken.
void shootDashboard(QWidget& widget, const std::string& name) {
    const char* dir = std::getenv("TESVAR_SHOT_DIR");
    if (!dir) return;
    widget.resize(1100, 1000);
    widget.show();
    QCoreApplication::processEvents();
    widget.grab().save(QString::fromStdString(std::string(dir) + "/" + name + ".png"));
}

// Adds the lead through the fixture and then writes the first contact time straight into its row,
// so a test can choose the exact response time.
void leadWithFirstContact(CrmCompany& c, const std::string& received, const std::string& contacted, const std::string& stage) {
    const std::int64_t id = c.addLead({.receivedAt = received, .stage = stage});
    c.db().execute("UPDATE leads SET first_contact_at = ? WHERE id = ?", {contacted, id});
}

TEST(CrmDashboardScreen, WithoutTheRightNothingIsRead) {
    CrmCompany c;
    // The context holds crm.tasks alone, which is not enough for the dashboard. An explicit reload
    // is refused just as the first load is, and the missing "leads" tile shows that the screen was
    // left without its figures.
    CrmDashboardScreen screen(c.crmContext(std::set<std::string>{"crm.tasks"}));
    EXPECT_EQ(screen.loadsStarted(), 0);
    screen.reload();
    EXPECT_EQ(screen.loadsStarted(), 0);
    EXPECT_EQ(screen.tileValue("leads"), nullptr);
}

TEST(CrmDashboardScreen, ResponseTimeTurnsRedAboveFourHours) {
    struct Case {
        std::string contacted, shown;
        bool red;
    };
    // Both leads arrive at 09:00. Contact at 13:00 is exactly 4.0 hours and stays in the normal
    // colour; contact at 13:06 is 246 minutes, or 4.1 hours, and turns red. The limit itself is
    // therefore still acceptable.
    for (const Case& k : std::vector<Case>{{"2025-06-10T13:00:00", "4.0 س", false}, {"2025-06-10T13:06:00", "4.1 س", true}}) {
        CrmCompany c;
        leadWithFirstContact(c, "2025-06-10T09:00:00", k.contacted, "contacted");
        DashboardPage page(c.crmContext());
        ASSERT_TRUE(page.settled());
        QLabel* value = page.screen.tileValue("response_hours");
        ASSERT_TRUE(value);
        EXPECT_EQ(value->text().toStdString(), k.shown);
        EXPECT_EQ(value->styleSheet().contains(QStringLiteral("#d32f2f")), k.red) << k.shown;
    }
}

TEST(CrmDashboardScreen, TilesAndFunnelOfAPeriod) {
    CrmCompany c;
    leadWithFirstContact(c, "2025-06-02T09:00:00", "2025-06-02T10:00:00", "visited");
    c.addLead({.receivedAt = "2025-06-03T09:00:00", .stage = "new"});
    c.addLead({.receivedAt = "2025-06-04T09:00:00", .stage = "booked"});
    c.addTaskRow({.dueDate = "2025-06-14"});
    c.addTaskRow({.dueDate = "2025-06-15"});
    const std::int64_t p = c.addNamedPatient("أمل", "0551112223");
    // Scores of 9 and 10 count for, 6 counts against, and 8 only adds to the total: (2 - 1) / 4
    // gives 25.0. The one visited lead among three gives the 33.3% conversion, and the task due on
    // the 14th counts both in today's 2 and as the 1 overdue.
    for (int score : {10, 9, 8, 6}) c.addFeedback(p, score, "2025-06-10T10:00:00");
    DashboardPage page(c.crmContext());
    ASSERT_TRUE(page.settled());
    EXPECT_EQ(page.screen.tileValue("leads")->text().toStdString(), "3");
    EXPECT_EQ(page.screen.tileValue("conversion")->text().toStdString(), "33.3%");
    EXPECT_EQ(page.screen.tileValue("tasks_today")->text().toStdString(), "2");
    EXPECT_EQ(page.screen.tileSecondLine("tasks_today")->text().toStdString(), "منها متأخرة 1");
    EXPECT_EQ(page.screen.tileValue("nps")->text().toStdString(), "25.0");
    EXPECT_EQ(page.screen.tileSecondLine("nps")->text().toStdString(), "عدد التقييمات: 4");
    const std::vector<double> shares = page.screen.funnelShares();
    ASSERT_EQ(shares.size(), 6u);
    // Each lead counts only under its present stage. The visited lead was contacted on the way,
    // yet the second bar stays at zero, and the first holds one new lead of three.
    EXPECT_DOUBLE_EQ(shares[0], 1.0 / 3.0);
    EXPECT_DOUBLE_EQ(shares[1], 0.0);

    page.screen.setStart("2025-06-16");  // after the end: every period figure empties, nothing refuses it
    ASSERT_TRUE(page.settled());
    EXPECT_EQ(page.screen.tileValue("leads")->text().toStdString(), "0");
    for (double share : page.screen.funnelShares()) EXPECT_EQ(share, 0.0);
}

// Every figure starts at the interface's edge, a bare number as much as «2.5 س».
TEST(CrmDashboardScreen, EveryFigureStartsAtTheInterfacesEdge) {
    // The direction belongs to the whole application, so the old one is kept here and put back at
    // the end for the tests that follow. It is set before the page is built so the labels are
    // created under it.
    const Qt::LayoutDirection before = QApplication::layoutDirection();
    QApplication::setLayoutDirection(Qt::RightToLeft);
    CrmCompany c;
    DashboardPage page(c.crmContext());
    ASSERT_TRUE(page.settled());
    for (const char* key : {"leads", "conversion", "response_hours", "nps"}) {
        QLabel* value = page.screen.tileValue(key);
        ASSERT_NE(value, nullptr) << key;
        // Under a right-to-left layout Qt mirrors AlignRight to the left edge unless AlignAbsolute
        // is also set. Both flags are needed for the figure to sit at the physical right.
        EXPECT_TRUE(value->alignment() & Qt::AlignAbsolute) << key;
        EXPECT_TRUE(value->alignment() & Qt::AlignRight) << key;
    }
    QApplication::setLayoutDirection(before);
}

TEST(CrmDashboardScreen, ThePanelsReloadStartsOneDashboardLoadAndNeverTheReverse) {
    CrmCompany c;
    int built = 0, panelLoads = 0;
    std::function<void()> tellDashboard;
    // A stand-in for the follow-up tasks panel: it loads once when shown and on demand, and says so each time.
    CrmTasksPanelFactory factory = [&](QWidget* parent, std::function<void()> onTasksReloaded) -> QWidget* {
        ++built;
        // The callback is captured by value because the factory's parameter is gone once the
        // factory returns, while this function is called again near the end of the test. The
        // counters are captured by reference and are declared before the page, so they outlive it.
        tellDashboard = [&panelLoads, onTasksReloaded] {
            ++panelLoads;
            onTasksReloaded();
        };
        // Reports a reload before the factory has even returned its widget, so the dashboard must
        // accept the callback while it is still putting the panel in place.
        tellDashboard();
        return new QLabel(QStringLiteral("tasks"), parent);
    };
    DashboardPage page(c.crmContext(), factory);
    ASSERT_TRUE(page.settled());
    EXPECT_EQ(built, 1);
    EXPECT_EQ(panelLoads, 1);
    EXPECT_EQ(page.screen.loadsStarted(), 2) << "its own first load and the panel's first reload";
    ASSERT_TRUE(page.screen.tasksPanel());

    // The reload and the new end date start one load each, taking the count from 2 to 4. The
    // panel's report further down adds the fifth.
    page.screen.reload();
    page.screen.setEnd("2025-06-14");
    ASSERT_TRUE(page.settled());
    EXPECT_EQ(built, 1);
    EXPECT_EQ(panelLoads, 1) << "the dashboard's loads never reload the panel";

    tellDashboard();
    ASSERT_TRUE(page.settled());
    EXPECT_EQ(page.screen.loadsStarted(), 5);
    EXPECT_EQ(panelLoads, 2);
}

TEST(CrmDashboardScreen, TheFollowUpTasksPanelAndTheDashboardReloadEachOtherOnlyOneWay) {
    CrmCompany c;
    c.addTaskRow({.dueDate = "2025-06-14"});
    // Holds the company by reference, so the company must outlive the page that keeps the panel.
    const CrmContextFor contextFor = [&c] { return c.crmContext(); };
    DashboardPage page(c.crmContext(), crmFollowUpTasksPanel(contextFor, {}));
    auto* panel = qobject_cast<FollowUpTasksScreen*>(page.screen.tasksPanel());
    ASSERT_TRUE(panel);
    int panelLoads = 0;
    QObject::connect(panel, &FollowUpTasksScreen::loaded, [&panelLoads] { ++panelLoads; });
    // The panel's first load (started when it was built) answers after the connection above.
    ASSERT_TRUE(crmDashboardWait([&] { return panelLoads == 1; }));
    ASSERT_TRUE(page.settled());
    EXPECT_EQ(page.screen.loadsStarted(), 2);

    page.screen.reload();
    ASSERT_TRUE(page.settled());
    panel->reload();
    // The panel's answer has to be awaited before settled(). Until the panel reports, the
    // dashboard has no load outstanding, so settled() alone would return at once and the count of
    // 4 would be checked too early.
    ASSERT_TRUE(crmDashboardWait([&] { return panelLoads == 2; }));
    ASSERT_TRUE(page.settled());
    EXPECT_EQ(page.screen.loadsStarted(), 4) << "one dashboard load for the panel's one reload";
    EXPECT_EQ(panelLoads, 2) << "the dashboard's own reload left the panel alone";
    EXPECT_EQ(page.screen.tileValue("tasks_today")->text().toStdString(), "1");
}

TEST(CrmDashboardScreen, AnEmptyFactoryLeavesNoPanel) {
    CrmCompany c;
    // The factory exists but yields no widget. The page must cope with the null pointer and make
    // only its own first load.
    DashboardPage page(c.crmContext(), [](QWidget*, std::function<void()>) -> QWidget* { return nullptr; });
    ASSERT_TRUE(page.settled());
    EXPECT_EQ(page.screen.tasksPanel(), nullptr);
    EXPECT_EQ(page.screen.loadsStarted(), 1);
}

TEST(CrmDashboardScreen, Pictures) {
    if (!std::getenv("TESVAR_SHOT_DIR")) GTEST_SKIP() << "pictures only on request";
    CrmCompany c;
    const char* stages[] = {"new", "new", "new", "new", "contacted", "contacted", "contacted", "interested",
                            "interested", "booked", "booked", "visited", "lost"};
    int n = 0;
    for (const char* stage : stages) {
        // The day runs from 1 to 9 and then starts over, so the tenth lead falls on the 1st again.
        // One digit is all the "2025-06-0" prefix leaves room for.
        const std::string day = "2025-06-0" + std::to_string(1 + n++ % 9);
        leadWithFirstContact(c, day + "T09:00:00", day + "T11:30:00", stage);
    }
    c.addTaskRow({.dueDate = "2025-06-12"});
    c.addTaskRow({.dueDate = "2025-06-15"});
    c.addComplaint("انتظار", "open", "2025-06-10T09:00:00", "2025-06-20T09:00:00");
    const std::int64_t p = c.addNamedPatient("أمل", "0551112223");
    for (int score : {10, 9, 9, 8, 6}) c.addFeedback(p, score, "2025-06-10T10:00:00");
    for (const std::string language : {"ar", "en"}) {
        // The language is chosen before the page and its panel are built, because the panel's
        // label is translated at the moment it is created. Each language therefore gets a page of
        // its own over the same rows.
        setUiLanguage(language);
        CrmTasksPanelFactory panel = [](QWidget* parent, std::function<void()>) -> QWidget* {
            return new QLabel(QString::fromStdString(tr("مهام المتابعة")), parent);
        };
        DashboardPage page(c.crmContext(), panel);
        page.screen.setLayoutDirection(language == "ar" ? Qt::RightToLeft : Qt::LeftToRight);
        ASSERT_TRUE(page.settled());
        shootDashboard(page.screen, "crm-dashboard-" + language);
    }
    setUiLanguage("ar");
}

}  // namespace
}  // namespace tesvar
