// The worklist state of the laboratory and of radiology on a real company file, without a window: each kind
// lists only its own orders with its own status words and colours, the filter maps to its choices, and an
// answer overtaken by a later reload never replaces the newer rows.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/state/status_colors.h"
#include "core/testing/test_home.h"
#include "database/gateway/data_gateway.h"
#include "health/lab/lab_service.h"
#include "health/lab/order_worklist_state.h"
#include "health/lab/radiology_service.h"
#include "health/testing/health_fixture.h"

namespace tesvar {
namespace {

class OrderWorklistStateTest : public ::testing::Test {
protected:
    // Members are built from top to bottom and destroyed in reverse, so the company file is opened
    // and closed within the life of home_.
    testing::TestHome home_;
    testing::HealthCompany file_;
    std::int64_t visit_ = 0, cbc_ = 0, xray_ = 0;

    void SetUp() override {
        // The worklist rule joins the doctors, and a visit without one would lose its orders from
        // the list, so the doctor goes in before the visit.
        file_.addDoctor({});
        visit_ = file_.addVisit(file_.addPatient("F-7"), "2025-06-15");
        cbc_ = file_.addService({.code = "CBC", .name = "صورة دم", .category = "lab"});
        xray_ = file_.addService({.code = "XR", .name = "أشعة صدر", .category = "radiology"});
    }
    std::int64_t order(std::int64_t service) {
        return file_.db().execute("INSERT INTO visit_orders (visit_id, service_id) VALUES (?, ?)", {visit_, service});
    }
    // Plays one whole reload on the calling thread: beginLoad hands out a ticket and the work, the
    // work reads the rows, and finishLoad takes them in if the ticket still holds. A failed ASSERT
    // leaves this helper only, not the test that called it.
    static void load(OrderWorklistState& state) {
        OrderWorklistState::Load load = state.beginLoad();
        ASSERT_TRUE(state.finishLoad(load.ticket, load.work()));
    }
};

struct KindCase {
    OrderWorklistKind kind;
    // otherStatus is a filter the kind offers that a fresh order does not match, so choosing it
    // must empty the list.
    std::string title, icon, emptyText, service, pendingLabel, otherStatus;
    std::uint32_t accent;
    std::vector<LabRowAction> pendingActions;
};

const std::vector<KindCase>& kindCases() {
    static const std::vector<KindCase> cases = {
        {OrderWorklistKind::lab, "", "microscope", "لا تحاليل — تُطلب من شاشة الطبيب", "صورة دم", "بانتظار السحب",
         "rejected", 0xFF6A4C93u, {LabRowAction::collect}},
        {OrderWorklistKind::radiology, "الأشعة", "radioactive", "لا طلبات أشعة — تُطلب من شاشة الطبيب", "أشعة صدر",
         "بانتظار التقرير", "reported", 0xFF2E6F95u, {}},
    };
    return cases;
}

TEST_F(OrderWorklistStateTest, EachKindListsItsOwnOrdersInItsOwnWordsAndColours) {
    // One order of each kind goes in on the same visit, so the single row expected from each state
    // also shows that the other kind's order was left out.
    order(cbc_);
    order(xray_);
    for (const KindCase& c : kindCases()) {
        SCOPED_TRACE(c.icon);
        OrderWorklistState state(file_.context(), c.kind);
        const OrderWorklistConfig& config = state.config();
        EXPECT_EQ(config.title, c.title);
        EXPECT_EQ(config.icon, c.icon);
        EXPECT_EQ(config.emptyText, c.emptyText);
        EXPECT_EQ(config.accent, c.accent);
        ASSERT_FALSE(config.statusChoices.empty());
        EXPECT_EQ(config.statusChoices.front(), (std::pair<std::string, std::string>{"", "غير المعتمدة"}));

        load(state);
        ASSERT_EQ(state.rows().size(), 1u);
        const OrderWorkRow& row = state.rows()[0];
        EXPECT_EQ(row.serviceName, c.service);
        EXPECT_EQ(state.rowTitle(0), c.service + " — " + row.patientName);
        EXPECT_EQ(state.rowSubtitle(0), orderWorkSubtitle(row));
        EXPECT_EQ(state.statusLabel(0), c.pendingLabel);
        EXPECT_EQ(state.statusColour(0), statusColor("pending"));
        // The laboratory's card icon takes the status colour, radiology's the section's accent.
        EXPECT_EQ(state.iconColour(0), c.kind == OrderWorklistKind::lab ? statusColor("pending") : c.accent);
        EXPECT_EQ(state.rowActions(0, true), c.pendingActions);
    }
}

TEST_F(OrderWorklistStateTest, TheFilterNamesOneOfItsChoicesAndNarrowsTheList) {
    order(cbc_);
    order(xray_);
    for (const KindCase& c : kindCases()) {
        SCOPED_TRACE(c.icon);
        OrderWorklistState state(file_.context(), c.kind);
        const auto& choices = state.config().statusChoices;
        EXPECT_EQ(state.statusChoiceIndex(), 0);
        state.setStatus(c.otherStatus);
        // Index 0 is also the answer for an unknown status, as the end of this test shows. An
        // index above 0 therefore proves that the code was found among the choices.
        ASSERT_GT(state.statusChoiceIndex(), 0);
        EXPECT_EQ(choices[static_cast<std::size_t>(state.statusChoiceIndex())].first, c.otherStatus);
        load(state);
        EXPECT_TRUE(state.rows().empty()) << "a pending order is not " << c.otherStatus;
        // The empty code of the first choice means every status not yet verified.
        state.setStatus(std::string());
        // The empty string is turned into no filter at all. Kept as a value, it would ask for
        // orders whose status is empty and list none.
        EXPECT_FALSE(state.status());
        EXPECT_EQ(state.statusChoiceIndex(), 0);
        load(state);
        EXPECT_EQ(state.rows().size(), 1u);
        state.setStatus(std::string("no-such-status"));
        EXPECT_EQ(state.statusChoiceIndex(), 0);
    }
}

TEST_F(OrderWorklistStateTest, AnAnswerOvertakenByALaterReloadIsDropped) {
    for (const KindCase& c : kindCases()) {
        SCOPED_TRACE(c.icon);
        OrderWorklistState state(file_.context(), c.kind);
        OrderWorklistState::Load first = state.beginLoad();
        // For each kind this list is empty, since the laboratory order added in the first round
        // does not count for radiology. The second read then finds one row, 0 + 1, so the two
        // answers can be told apart.
        const std::vector<OrderWorkRow> before = first.work();  // read before the order exists
        order(c.kind == OrderWorklistKind::lab ? cbc_ : xray_);
        OrderWorklistState::Load second = state.beginLoad();
        const std::vector<OrderWorkRow> after = second.work();
        ASSERT_EQ(after.size(), before.size() + 1);
        // The newer answer arrives first; the older one, coming back later, leaves it in place.
        EXPECT_TRUE(state.finishLoad(second.ticket, after));
        // The second beginLoad made the first ticket out of date, so finishLoad refuses these rows
        // and reports it by returning false.
        EXPECT_FALSE(state.finishLoad(first.ticket, before));
        EXPECT_EQ(state.rows(), after);
    }
}

TEST_F(OrderWorklistStateTest, ACollectedSampleShowsItsNewStatusAfterTheNextLoad) {
    const std::int64_t o = order(cbc_);
    OrderWorklistState state(file_.context(), OrderWorklistKind::lab);
    load(state);
    ASSERT_EQ(state.rows().size(), 1u);
    // The sample is collected through a separate service on the same file and the state is not
    // told, so the new status can reach it only through the next load.
    LabService(file_.context()).collectLabSample(o, file_.context().userId);
    load(state);
    ASSERT_EQ(state.rows().size(), 1u);
    EXPECT_EQ(state.statusLabel(0), "سُحبت العينة");
    EXPECT_EQ(state.statusColour(0), statusColor("confirmed"));
    EXPECT_EQ(state.iconColour(0), statusColor("confirmed"));
}

// 450 waiting orders on visits of several dates, read 200 at a time: the pages joined are the whole list, a
// reload after scrolling reads as many rows as were shown, another filter starts again at one page, a page
// overtaken by a reload is dropped, and a failed read lets the next page be asked for again.
TEST_F(OrderWorklistStateTest, TheListComesAPageAtATimeAndAReloadKeepsTheRowsShown) {
    for (const KindCase& c : kindCases()) {
        SCOPED_TRACE(c.icon);
        const bool lab = c.kind == OrderWorklistKind::lab;
        // Both rounds write to the same company file, so each adds a patient with a file number of
        // its own; F-7 belongs to SetUp.
        const std::int64_t patient = file_.addPatient(lab ? "F-8" : "F-9");
        file_.db().transaction([&] {
            for (int i = 0; i < 450; ++i) {
                // The dates run from 10 to 16 June. As 450 = 64 x 7 + 2, the first two dates get
                // 65 visits and the others 64. The first three dates make 194 rows, so a page of
                // 200 ends 6 rows into the fourth, and the next page has to go on in the middle of
                // a date.
                const std::int64_t visit = file_.addVisit(patient, "2025-06-" + std::to_string(10 + i % 7));
                file_.db().execute("INSERT INTO visit_orders (visit_id, service_id) VALUES (?, ?)", {visit, lab ? cbc_ : xray_});
            }
        });
        const std::vector<OrderWorkRow> whole = lab ? LabService(file_.context()).listLabWorklist()
                                                    : RadiologyService(file_.context()).listRadiologyWorklist();
        ASSERT_EQ(whole.size(), 450u);
        OrderWorklistState state(file_.context(), c.kind);
        load(state);
        EXPECT_EQ(state.rows().size(), OrderWorklistState::kPageRows);
        EXPECT_TRUE(state.hasMore());
        std::optional<OrderWorklistState::Load> next = state.beginNextPage();
        ASSERT_TRUE(next);
        // A page is still being read, so no second one is handed out. dropRead gives up that
        // ticket without adding rows, after which the same page can be asked for again.
        EXPECT_FALSE(state.beginNextPage()) << "one read at a time";
        state.dropRead(next->ticket);
        next = state.beginNextPage();
        ASSERT_TRUE(next) << "a failed read is asked for again";
        ASSERT_TRUE(state.finishNextPage(next->ticket, next->work()));
        // This is the third page: 200 + 200 + 50 rows. Fewer than a full page came back, which is
        // how the state knows that the list has ended.
        next = state.beginNextPage();
        ASSERT_TRUE(next);
        ASSERT_TRUE(state.finishNextPage(next->ticket, next->work()));
        EXPECT_FALSE(state.hasMore()) << "the last page was short";
        EXPECT_FALSE(state.beginNextPage());
        EXPECT_EQ(state.rows(), whole);

        load(state);
        EXPECT_EQ(state.rows(), whole) << "a reload keeps the rows shown";

        // Every order here is pending, so this filter matches the same 450 rows. Falling back to
        // 200 is thus due to the change of filter and not to fewer matches.
        state.setStatus(std::string("pending"));
        load(state);
        EXPECT_EQ(state.rows().size(), OrderWorklistState::kPageRows) << "another filter starts at its first page";
        next = state.beginNextPage();
        ASSERT_TRUE(next);
        // The reload begins while the page is still out, which makes the page's ticket invalid.
        // Were its rows added after all, the reloaded list would no longer be the first 200 rows
        // of the whole.
        OrderWorklistState::Load reload = state.beginLoad();
        EXPECT_FALSE(state.finishNextPage(next->ticket, next->work())) << "a page overtaken by a reload is dropped";
        ASSERT_TRUE(state.finishLoad(reload.ticket, reload.work()));
        EXPECT_EQ(state.rows(), std::vector<OrderWorkRow>(whole.begin(), whole.begin() + OrderWorklistState::kPageRows));
    }
}

}  // namespace
}  // namespace tesvar
