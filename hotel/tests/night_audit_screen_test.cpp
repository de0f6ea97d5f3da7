// The end-of-day screen over the worked example: its header, check lines and button before the run, the run
// with its confirmation and toast, and the screen after it with the closed day in its history.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>

#include "core/format/text_helpers.h"
#include "core/text/translation.h"
#include "hotel/reservations/reservation_service.h"
#include "hotel/checkin/guest_reporting_handover.h"
#include "hotel/screens/night_audit_screen.h"
#include "hotel/testing/hotel_fixture.h"
#include "hotel/tests/folio_test_support.h"
#include "tourism/queue/gov_reporting_service.h"
#include "ui/tests/ui_screens_test_util.h"
#include "ui/widgets/data_table_view.h"
#include "ui/widgets/feedback.h"

namespace tesvar {
namespace {

using testing::HotelFixture;
using testing::waitUntil;

// An absent toast gives an empty string, so a comparison fails with a readable difference instead
// of dereferencing a null pointer.
std::string toastText(QWidget* w) {
    const ToastMessage* toast = MessageArea::of(w)->current();
    return toast ? toast->text : std::string();
}

// A plain struct rather than a gtest fixture, so a test can change the rights, the answer or the
// database between construction and open(), and can hold two at a time. The hotel is declared
// before the screen, so the screen is destroyed first, while the database its context lambda
// refers to still exists.
struct AuditScreenFixture {
    HotelFixture hotel;
    testing::NightAuditExample e;
    std::set<std::string> rights = {"hotel.view", "hotel.night_audit"};
    std::unique_ptr<NightAuditScreen> screen;
    std::vector<std::string> asked;
    bool answer = true;

    AuditScreenFixture() {
        testing::seedCompany(hotel);
        e = buildNightAuditExample(hotel);
        // The reporting service is made from the context handed in, so it works on the same
        // gateway, settings and clock as the screen that asks for it.
        setHotelGuestReporting([](const HotelContext& context) -> std::shared_ptr<HotelGuestReporting> {
            return std::make_shared<GovReportingService>(context.gateway, *context.settings, context.clock);
        });
    }
    // The hook is set through a free function and so reaches beyond this object; clearing it here
    // keeps the next test from inheriting it.
    ~AuditScreenFixture() { setHotelGuestReporting({}); }
    void open() {
        // The lambda reads the rights each time the screen asks for a context, so they have to be
        // set before open() to count in the first load.
        screen = std::make_unique<NightAuditScreen>([this] { return hotel.contextWith(rights); });
        // Stands in for the confirmation question: it records the text and returns the prepared
        // answer, so no dialog waits for a user.
        screen->setConfirm([this](QWidget*, const std::string& text) {
            asked.push_back(text);
            return answer;
        });
        screen->resize(1100, 640);
        screen->show();
        // Reading state() before the first load has been shown could find it unfilled, so open()
        // returns after that load or after a failed expectation.
        EXPECT_TRUE(waitUntil([&] { return screen->loadsShown() >= 1; }));
    }
    // Gives the object names of the visible check icons, not the wording of the lines. Hidden
    // labels are skipped, and the order is the one findChildren returns, which the test compares
    // with the order of the check lines.
    std::vector<std::string> checkTexts() const {
        std::vector<std::string> out;
        for (QLabel* label : screen->findChildren<QLabel*>())
            if (!label->isVisibleTo(screen.get())) continue;
            else if (label->objectName() == "check" || label->objectName() == "alert-triangle" ||
                label->objectName() == "alert-circle")
                out.push_back(label->objectName().toStdString());
        return out;
    }
};

TEST(NightAuditScreen, ShowsTheChecksRunsTheAuditAndShowsTheClosedDay) {
    AuditScreenFixture f;
    f.open();
    EXPECT_EQ(f.screen->headerLabel()->text().toStdString(), "نهاية يوم " + isolateLeftToRight("2024-03-07"));
    const auto lines = f.screen->state().checkLines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].text, "المغادرون المتأخرون: 0");
    EXPECT_EQ(lines[0].level, AuditCheckLevel::fine);
    EXPECT_EQ(lines[1].text, "الواصلون الذين لم يُسكَّنوا: 2 — سيصيرون «لم يحضر»");
    EXPECT_EQ(lines[1].level, AuditCheckLevel::attention);
    EXPECT_EQ(lines[2].level, AuditCheckLevel::fine);
    // The two expected arrivals raise the triangle but do not block: the level is attention, and
    // the button below stays enabled.
    EXPECT_EQ(f.checkTexts(), (std::vector<std::string>{"check", "alert-triangle", "check"}));
    ASSERT_NE(f.screen->runButton(), nullptr);
    EXPECT_TRUE(f.screen->runButton()->isEnabled());

    f.screen->runButton()->click();
    // The click returns before the result is in, so the test waits for the answer to be counted
    // before it looks at the question and the toast.
    EXPECT_TRUE(waitUntil([&] { return f.screen->runsAnswered() == 1; }));
    EXPECT_EQ(f.asked, (std::vector<std::string>{"تشغيل نهاية يوم " + isolateLeftToRight("2024-03-07") +
                                                  "؟ لا يُعاد تشغيلها لليوم نفسه."}));
    // U+2066 and U+2069 are the Unicode left-to-right isolate and its end; between them the date
    // keeps its order inside the Arabic sentence.
    EXPECT_EQ(toastText(f.screen.get()), "أُقفل \u20662024-03-07\u2069: ليلتان · إشغال 60.0% · إيراد الغرف 952.39");
    // The answer to the run and the reload that follows are counted separately; the new business
    // date is read only after the second load.
    EXPECT_TRUE(waitUntil([&] { return f.screen->loadsShown() >= 2; }));

    // The 8th: R2 in room 102 is due to leave, so the button waits.
    EXPECT_EQ(f.screen->state().businessDate, "2024-03-08");
    const auto after = f.screen->state().checkLines();
    EXPECT_EQ(after[0].text, "المغادرون المتأخرون: 1 — 102 (سجّل مغادرتهم أو مدّد)");
    EXPECT_EQ(after[0].level, AuditCheckLevel::blocking);
    // The button is fetched again after the reload, because runButton() can be null and its state
    // belongs to the new day.
    ASSERT_NE(f.screen->runButton(), nullptr);
    EXPECT_FALSE(f.screen->runButton()->isEnabled());
    const auto* history = f.screen->findChild<DataTableView*>("history");
    ASSERT_NE(history, nullptr);
    const auto rows = f.screen->state().historyRows();
    ASSERT_EQ(rows.size(), 2u);
    // The newest day comes first. With 3 rooms sold of 5, occupancy is 60.0%, revenue per room
    // sold is 952.39 / 3 = 317.46 and per available room 952.39 / 5 = 190.48. The total, 1,219.78,
    // adds the breakfast of 50 and the fee of 217.39, both before tax.
    EXPECT_EQ(rows[0], (std::vector<std::string>{isolateLeftToRight("2024-03-07"), "3", "5", "60.0%", "952.39", "317.46",
                                                 "190.48", "1,219.78", "2"}));
    // The day the fixture closed before has no room figures: nothing to divide by.
    EXPECT_EQ(rows[1][3], "—");
    EXPECT_EQ(rows[1][5], "—");
    EXPECT_EQ(rows[1][6], "—");

    // R2 leaves from its own page, in another tab; coming back to this tab shows it gone and the button free.
    f.hotel.db().execute("UPDATE htl_reservations SET status = 'checked_out' WHERE status = 'in_house' AND departure <= '2024-03-08'");
    // The count is taken now and compared with "greater than", so the wait does not depend on how
    // many loads came before.
    const int shown = f.screen->loadsShown();
    // Hiding and showing the widget plays the part of changing tabs; the show has to start a new
    // load for the direct database change to appear.
    f.screen->hide();
    f.screen->show();
    EXPECT_TRUE(waitUntil([&] { return f.screen->loadsShown() > shown; }));
    EXPECT_EQ(f.screen->state().checkLines()[0].text, "المغادرون المتأخرون: 0");
    ASSERT_NE(f.screen->runButton(), nullptr);
    EXPECT_TRUE(f.screen->runButton()->isEnabled());
}

// The history's titles show whole on a 1280-pixel screen («متوسط سعر ا…» before).
TEST(NightAuditScreen, TheHistorysTitlesShowWhole) {
    {
        AuditScreenFixture f;
        f.open();
        f.screen->resize(1256, 640);
        f.screen->runButton()->click();
        ASSERT_TRUE(waitUntil([&] { return f.screen->loadsShown() >= 2; }));
        // Lets pending layout and resize events run, so the section widths measured below are the
        // settled ones.
        QCoreApplication::processEvents();
        auto* history = f.screen->findChild<DataTableView*>("history");
        ASSERT_NE(history, nullptr);
        const QAbstractItemModel* model = history->model();
        for (int c = 0; c < model->columnCount(); ++c) {
            const QString title = model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
            // The width is measured in the font the model gives for that heading, since a heavier
            // header font needs more room than the default one.
            const QFontMetrics metrics(model->headerData(c, Qt::Horizontal, Qt::FontRole).value<QFont>());
            // The 12 extra pixels leave room around the text: a title 80 pixels wide needs a
            // section of at least 92.
            EXPECT_GE(history->header()->sectionSize(c), metrics.horizontalAdvance(title) + 12) << title.toStdString();
        }
    }
}

TEST(NightAuditScreen, TheButtonNeedsTheRightAndADeclinedQuestionRunsNothing) {
    AuditScreenFixture f;
    f.rights = {"hotel.view"};
    f.hotel.db().execute("DELETE FROM htl_audit_days");
    f.open();
    // Without the right there is no button at all, as opposed to the disabled one shown while a
    // departure is due.
    EXPECT_EQ(f.screen->runButton(), nullptr);
    EXPECT_NE(f.screen->findChild<QLabel*>("empty"), nullptr) << "no closed day yet shows the empty note";

    AuditScreenFixture g;
    g.answer = false;
    g.open();
    // Calls the run directly instead of clicking; the question still has to be asked once, and the
    // refusal has to leave the date and the folios alone.
    g.screen->runAudit();
    EXPECT_EQ(g.asked.size(), 1u);
    EXPECT_EQ(g.screen->state().businessDate, "2024-03-07");
    EXPECT_EQ(queryInt(g.hotel.db(), "SELECT COUNT(*) FROM htl_folio_lines WHERE by_audit = 1"), 0);
}

TEST(NightAuditScreen, EveryTextOfTheScreenAndOfTheRunReadsInEnglish) {
    AuditScreenFixture f;
    f.open();
    NightAuditState state = f.screen->state();
    // Built by hand with one zero-rate stay and one skipped charge, so that resultNotes() has
    // notes to give; the worked example's own run has no zero-rate stay.
    NightAuditResult result;
    result.date = "2024-03-07";
    result.zeroRateStays = {{1, "102"}};
    result.skippedFixedCharges = {{3, "BRKF", "الكمية أكبر من صفر"}};
    std::vector<std::string> texts = {kNightAuditTitle, state.planLine(), state.confirmText(),
                                      NightAuditState::resultToast(result), kNightAuditRunButton, kNightAuditNoHistory,
                                      kReinstateDeparturePassed};
    for (const AuditCheckLine& line : state.checkLines()) texts.push_back(line.text);
    for (const std::string& note : NightAuditState::resultNotes(result)) texts.push_back(note);
    for (const std::string& title : NightAuditState::historyTitles()) texts.push_back(title);
    // With no departure due, the first check line has its "0" wording. Borrowing the arrivals as
    // late departures brings out the other wording, which lists who is late.
    state.pending->departuresDue = state.pending->arrivalsDue;
    texts.push_back(state.checkLines()[0].text);
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        // A text without a translation comes back unchanged, so equality means a missing entry;
        // the trace above names the text.
        EXPECT_NE(translateToEnglish(text), text);
    }
}

}  // namespace
}  // namespace tesvar
