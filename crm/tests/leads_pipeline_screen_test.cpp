// The pipeline board and the lead details over a real company file: the columns, cards and figures of a
// period, the columns that refuse a card of their own stage, each kind of move with its dialog (and what a
// refusal or a dismissed dialog leaves: nothing), the right re-tested for every move and edit, the details'
// conversion, value, assignee and stage, the contact log and follow-up task the board's details write through
// the CRM's own forms, and the chat link handed to the opener.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QMimeData>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest/QTest>

#include <cstdlib>

#include "core/format/numbers.h"
#include "core/net/http_client.h"
#include "core/secrets/secret_store.h"
#include "core/secrets/settings_vault.h"
#include "core/text/translation.h"
#include "database/gateway/sql_value.h"
#include "crm/screens/lead_details_dialog.h"
#include "crm/screens/leads_pipeline_screen.h"
#include "crm/store/url_opener.h"
#include "crm/testing/crm_fixture.h"
#include "ui/widgets/edit_form_dialog.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/state/toast_queue.h"

namespace tesvar {
namespace {

using testing::CrmCompany;

// Does nothing unless TESVAR_SHOT_DIR is set, so normal runs write no files. QWidget::grab renders
// a widget that was never shown, which is why most callers only set a size and a layout direction
// first. The outcome of the save is not checked, so a missing folder never fails a test.
void shootPipeline(QWidget& widget, const std::string& name) {
    const char* dir = std::getenv("TESVAR_SHOT_DIR");
    if (!dir) return;
    widget.grab().save(QString::fromStdString(std::string(dir) + "/" + name + ".png"));
}

// The spy is attached before running() is read, so a reload that finishes during the wait is
// caught. An idle screen counts as ready at once, so this works after setFilter or reload only
// because those have already raised running() when they return. False means 30 seconds passed
// without a reloaded signal.
bool waitForBoard(LeadsPipelineScreen& screen) {
    QSignalSpy spy(&screen, &LeadsPipelineScreen::reloaded);
    return screen.running() == 0 || spy.wait(30000);
}

// The same contract as waitForBoard, for the details: true at once when no work is pending,
// otherwise true on the next loaded signal and false after 30 seconds.
bool waitForDetails(LeadDetailsDialog& dialog) {
    QSignalSpy spy(&dialog, &LeadDetailsDialog::loaded);
    return dialog.running() == 0 || spy.wait(30000);
}

// The form a details action opened over the dialog, still on screen.
EditFormDialog* openForm(QWidget& over) {
    // A form that was saved or dismissed may still be a child of the dialog while it awaits
    // deletion, so hidden ones are skipped. Null means that no form is on screen; if several were
    // visible, the last one found would win.
    EditFormDialog* found = nullptr;
    for (EditFormDialog* form : over.findChildren<EditFormDialog*>())
        if (form->isVisible()) found = form;
    return found;
}

// Drains the queue while reading it: each text is copied out before advance() moves on, and the
// loop ends when no toast is current. A second call therefore does not return the same messages,
// so callers keep the result.
std::vector<std::string> pipelineToasts(QWidget* widget) {
    std::vector<std::string> out;
    for (MessageArea* area = MessageArea::of(widget); const ToastMessage* toast = area->current(); area->advance())
        out.push_back(toast->text);
    return out;
}

// Each test builds its own Board, so its rows never reach another test. Expected ages, default
// periods and due dates all follow from the fixture's fixed clock.
struct Board {
    CrmCompany company;  // today is 2025-06-15, now 10:30
    // The module is written by a separate UPDATE because the fixture's addLead is not given one
    // here. The defaults make a clinic lead that arrived at 09:00 today, an hour and a half before
    // the fixture's now.
    std::int64_t lead(const std::string& name, const std::string& stage, const std::string& module = "clinic",
                      const std::string& received = "2025-06-15T09:00:00", const std::string& mobile = "0551234567") {
        const std::int64_t id = company.addLead({.name = name, .mobile = mobile, .receivedAt = received, .stage = stage});
        company.db().execute("UPDATE leads SET module = ? WHERE id = ?", {module, id});
        return id;
    }
    // Rights left at nullopt are handed to the fixture as they are; a set limits the user to the
    // named rights. Note that a caller's {} for this argument is nullopt, not an empty set of
    // rights.
    CrmContext context(std::optional<std::set<std::string>> rights = std::nullopt,
                       std::map<std::string, std::string> settings = {}) {
        CrmContext c = company.crmContext(std::move(rights));
        // Overrides go into a fresh copy of the settings, so a test that switches a module on does
        // not alter the map which the company's other contexts may share.
        auto map = std::make_shared<LedgerSettings>(*c.settings);
        for (auto& [k, v] : settings) map->insert_or_assign(k, v);
        c.settings = map;
        return c;
    }
};

// Returns 0 both for an empty column and for a stage the board has no column for, so a result of 0
// alone does not prove that the column exists.
std::size_t columnSize(const LeadsPipelineScreen& screen, std::string_view stage) {
    for (const auto& [code, leads] : screen.board())
        if (code == stage) return leads.size();
    return 0;
}

TEST(LeadsPipelineBoard, ShowsThePeriodInItsColumnsWithTheFigures) {
    Board b;
    const std::int64_t huda = b.company.addUser("huda", "هدى سالم");
    const std::int64_t snap = b.company.db().execute("INSERT INTO crm_sources (name) VALUES ('سناب شات')");
    const std::vector<std::string> stages{"new", "contacted", "interested", "booked", "visited", "lost"};
    const std::vector<std::string> names{"سارة أحمد", "هند الزهراني", "نورة العتيبي", "محمد القحطاني", "خالد الشمري",
                                         "ريم الدوسري", "فهد المطيري", "لمى الحربي", "عبدالله الغامدي", "منى السبيعي"};
    // The remainders spread the data evenly: i % 6 puts five leads in each stage, and i / 3 puts
    // three on each day from 15 June back to 6 June, at 08:15, 09:15 and 10:15. For example i = 7
    // is a "contacted" lead of 13 June at 09:15.
    for (int i = 0; i < 30; ++i) {
        const std::string stage = stages[static_cast<std::size_t>(i % 6)];
        char received[32];
        std::snprintf(received, sizeof received, "2025-06-%02dT%02d:15:00", 15 - i / 3, 8 + i % 3);
        const std::int64_t id = b.lead(names[static_cast<std::size_t>(i % 10)], stage, i % 4 == 0 ? "sales" : "clinic",
                                       received, "05" + std::to_string(51000000 + i));
        // Mixes filled and empty optional fields so that cards are drawn in both forms. Only lost
        // leads get a reason: i = 5, 17 and 29 get "price", 11 and 23 get "no_answer".
        b.company.db().execute("UPDATE leads SET service = ?, est_value = ?, source_id = ?, assigned_to = ?, "
                               "lost_reason = ? WHERE id = ?",
                               {i % 2 ? Value("تنظيف أسنان") : Value(), i % 5 == 0 ? Value(1500.0) : Value(0.0),
                                i % 3 == 0 ? Value(snap) : Value(), i % 4 == 1 ? Value(huda) : Value(),
                                stage == "lost" ? Value(i % 12 == 5 ? "price" : "no_answer") : Value(), id});
    }
    // Outside the period, and a stage outside the six: on no column and in no figure.
    b.lead("قديم", "new", "clinic", "2025-01-01T09:00:00");
    b.lead("غريب", "won");

    LeadsPipelineScreen screen(b.context({}, {{"module.sales.enabled", "1"}}));
    ASSERT_TRUE(waitForBoard(screen));
    // With no filter set, the period ends today and starts 60 days earlier: 15 June back to 16
    // April. The lead of 1 January falls outside it.
    EXPECT_EQ(screen.filter().from, "2025-04-16");
    EXPECT_EQ(screen.filter().to, "2025-06-15");
    EXPECT_EQ(screen.figures().total, 30);
    // 5 / 30 is 16.67 percent, so the figure is rounded to the nearest whole number; cutting off
    // the fraction would give 16.
    EXPECT_EQ(screen.figures().conversion, 17);  // 5 of 30
    for (const std::string& stage : stages) EXPECT_EQ(columnSize(screen, stage), 5U) << stage;
    EXPECT_EQ(screen.titleLabel()->text().toStdString(), "مسار المحتملين — 30 · تحويل 17%");
    // One card for each counted lead. A card drawn for the old lead or for the one in stage "won"
    // would raise this above 30.
    EXPECT_EQ(screen.findChildren<LeadCard*>().size(), 30);
    // The lead received at 08:15 today is two whole hours late; the others of today are not.
    QList<QLabel*> overdue;
    for (QLabel* chip : screen.findChildren<QLabel*>(QStringLiteral("lead-chip")))
        if (chip->property("overdue").toBool()) overdue.push_back(chip);
    ASSERT_FALSE(overdue.isEmpty());
    // This chip belongs to i = 0, a "new" lead received at 08:15: by 10:30 it has waited 2 hours
    // 15 minutes, shown as 2 whole hours. Reading the front chip also relies on the newest lead
    // being drawn first in its column.
    EXPECT_EQ(overdue.front()->text().toStdString(), "لم يُتواصل منذ 2 ساعة");
    screen.setLayoutDirection(Qt::RightToLeft);
    screen.resize(1400, 820);
    shootPipeline(screen, "pipeline-board-ar");

    // The interface language is global to the process. A second screen is built after the switch
    // so that its texts are produced in English, and the inner scope destroys it before Arabic is
    // restored for the tests that follow, which compare Arabic texts.
    setUiLanguage("en");
    {
        LeadsPipelineScreen english(b.context({}, {{"module.sales.enabled", "1"}}));
        ASSERT_TRUE(waitForBoard(english));
        EXPECT_EQ(english.titleLabel()->text().toStdString(), "Leads pipeline — 30 · conversion 17%");
        english.setLayoutDirection(Qt::LeftToRight);
        english.resize(1400, 820);
        shootPipeline(english, "pipeline-board-en");
    }
    setUiLanguage("ar");
}

// Built in the Arabic interface, the period's date fields read year first, as every date of the program:
// a date field laid out right to left put its sections in the other order and read «16-04-2025».
TEST(LeadsPipelineBoard, ThePeriodsDatesReadYearFirstInTheArabicInterface) {
    Board b;
    // The direction belongs to the whole application, so it is saved here and put back at the end.
    // It has to be set before the screen is built, because the case under test is date fields
    // created while the interface already runs right to left.
    const Qt::LayoutDirection before = QApplication::layoutDirection();
    QApplication::setLayoutDirection(Qt::RightToLeft);
    {
        LeadsPipelineScreen screen(b.context({}, {{"module.sales.enabled", "1"}}));
        ASSERT_TRUE(waitForBoard(screen));
        std::vector<std::string> shown;
        for (QDateEdit* edit : screen.findChildren<QDateEdit*>()) shown.push_back(edit->text().toStdString());
        // Compares the displayed text and not the date value: the value would be the same
        // whichever order the sections were laid out in. The start field is expected before the
        // end field.
        EXPECT_EQ(shown, (std::vector<std::string>{"2025-04-16", "2025-06-15"}));
    }
    QApplication::setLayoutDirection(before);
}

TEST(LeadsPipelineBoard, AnEmptyPeriodAndTheColumnLabelsOfTheLines) {
    Board b;
    b.lead("بلا مرحلة", "");
    LeadsPipelineScreen screen(b.context());
    ASSERT_TRUE(waitForBoard(screen));
    EXPECT_EQ(columnSize(screen, "new"), 1U);  // an empty stage reads "new"
    // Moves the period to one without leads. The earlier lead must leave the figures, and the wait
    // makes sure the new result is read and not the previous board.
    screen.setFilter({.from = "2024-01-01", .to = "2024-01-31"});
    ASSERT_TRUE(waitForBoard(screen));
    EXPECT_EQ(screen.figures().total, 0);
    // With no leads there is nothing to divide by, and the conversion has to read 0%.
    EXPECT_EQ(screen.titleLabel()->text().toStdString(), "مسار المحتملين — 0 · تحويل 0%");
    const auto columns = screen.findChildren<LeadStageColumn*>();
    // The screen is never shown, so isVisible() would be false for every column. isHidden()
    // reports only columns hidden on purpose, which proves that all six stay in place for an empty
    // period.
    EXPECT_EQ(std::count_if(columns.begin(), columns.end(), [](LeadStageColumn* c) { return !c->isHidden(); }), 6);

    // One setup for the label of the "visited" column: setting overrides, the module the board is
    // narrowed to (none means all enabled lines), the expected label, and how many lines are
    // switched on.
    struct Case {
        std::map<std::string, std::string> settings;
        std::optional<std::string> module;
        std::string visited;
        std::size_t lines;
    };
    const std::vector<Case> cases{
        {{{"module.sales.enabled", "0"}}, std::nullopt, "حضر", 1},
        {{{"module.clinic.enabled", "0"}, {"module.sales.enabled", "1"}}, std::nullopt, "صار عميلاً", 1},
        {{}, std::string("sales"), "صار عميلاً", 2},
        {{}, std::string("clinic"), "حضر", 2},
    };
    for (const Case& c : cases) {
        // The order matters: the four other modules are switched off first, sales comes back on
        // for two-line cases, and the case's own overrides go last so they win. The clinic key is
        // left unset, yet the first case still expects one enabled line, so an absent clinic key
        // must count as enabled.
        LedgerSettings settings;
        for (const auto& module : {"sales", "hotel", "property", "umrah"})
            settings.insert_or_assign(std::string("module.") + module + ".enabled", "0");
        if (c.lines == 2) settings.insert_or_assign("module.sales.enabled", "1");
        for (const auto& [k, v] : c.settings) settings.insert_or_assign(k, v);
        EXPECT_EQ(crmLabel(pipelineColumnLabels(settings, c.module), "visited"), c.visited);
        // The number of lines is compared only where no module is chosen. In the other cases it
        // merely decides whether sales is switched on above.
        if (!c.module) EXPECT_EQ(enabledCrmContactModules(settings).size(), c.lines);
    }
}

// Tries every pair of stages. A column refuses exactly one source, its own stage, so moves
// backwards such as "lost" to "new" are accepted as well as moves forwards.
TEST(LeadsPipelineBoard, AColumnRefusesACardOfItsOwnStage) {
    for (std::string_view stage : kPipelineStageOrder) {
        LeadStageColumn column(std::string(stage), "x", 0);
        for (std::string_view from : kPipelineStageOrder)
            EXPECT_EQ(column.acceptsLeadFrom(from), from != stage) << from << " on " << stage;
    }
}

TEST(LeadsPipelineBoard, ADroppedCardReachesTheColumnsMove) {
    LeadStageColumn column("lost", "خسارة", 0);
    QSignalSpy dropped(&column, &LeadStageColumn::leadDropped);
    // The drag payload is the lead id, a colon and the stage it comes from. On the "lost" column
    // "12:lost" is refused as its own stage, "12:new" is taken, and text that does not have this
    // form is refused without a signal.
    for (const auto& [payload, accepted] : std::vector<std::pair<QByteArray, bool>>{
             {"12:lost", false}, {"12:new", true}, {"garbage", false}}) {
        QMimeData data;
        data.setData(kLeadDragMime, payload);
        QDragEnterEvent enter(QPoint(5, 5), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&column, &enter);
        EXPECT_EQ(enter.isAccepted(), accepted) << payload.toStdString();
        // The drop is sent even when the enter was refused, so the drop handler must test the
        // payload itself. Relying on the enter alone would let the two refused payloads raise
        // leadDropped as well.
        QDropEvent drop(QPointF(5, 5), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&column, &drop);
    }
    // wait() reacts only to a signal that arrives while it runs, so this also proves that
    // leadDropped comes after the drop event has returned. By then the QMimeData of the loop is
    // gone, so the column must have taken the id out of it during the drop.
    ASSERT_TRUE(dropped.wait(30000));
    ASSERT_EQ(dropped.size(), 1);
    EXPECT_EQ(dropped.front().at(0).toLongLong(), 12);
}

TEST(LeadsPipelineBoard, OnlyMineAsksForTheSignedInUser) {
    Board b;
    const std::int64_t huda = b.company.addUser("huda", "هدى");
    const std::int64_t other = b.company.addUser("ali", "علي");
    const std::int64_t mine = b.lead("لي", "new");
    const std::int64_t theirs = b.lead("له", "new");
    b.company.db().execute("UPDATE leads SET assigned_to = ? WHERE id = ?", {huda, mine});
    b.company.db().execute("UPDATE leads SET assigned_to = ? WHERE id = ?", {other, theirs});
    CrmContext context = b.context();
    context.userId = huda;
    LeadsPipelineScreen screen(context);
    ASSERT_TRUE(waitForBoard(screen));
    PipelineFilter filter = screen.filter();
    // The filter first asks for the other user's leads, so that "only mine" has something to
    // override. Without this step, the test would pass even if the switch gave way to a chosen
    // assignee.
    filter.assigneeId = other;
    screen.setFilter(filter);
    ASSERT_TRUE(waitForBoard(screen));
    ASSERT_EQ(columnSize(screen, "new"), 1U);
    screen.setOnlyMine(true);
    ASSERT_TRUE(waitForBoard(screen));
    // effectiveFilter() is what the query uses: the signed-in user replaces the assignee picked in
    // the filter. One lead is in the column before and after, so the id check below is what shows
    // that it is a different one.
    EXPECT_EQ(screen.effectiveFilter().assigneeId, huda);
    ASSERT_EQ(columnSize(screen, "new"), 1U);
    EXPECT_EQ(screen.board()[0].second.front().id(), mine);
}

// One row of the move table: where the lead starts, the column it is dropped on, what the stubbed
// dialogs answer, and what must be stored and announced afterwards. An empty reason means that the
// chooser was dismissed.
struct MoveCase {
    const char* why;
    std::string stage, module, target;
    std::optional<std::string> reason;  // the loss reason chooser's answer
    bool confirm;                       // the conversion's question
    std::string stageAfter;
    std::string toast;  // "" for none
};

TEST(LeadsPipelineMoves, EachMoveAsksWhatItNeedsAndRefusalsChangeNothing) {
    // The rows pair each answer with its effect. A dismissed reason or a declined conversion
    // leaves the stored stage alone. A clinic lead cannot be moved to "visited" by hand and gets a
    // message instead, while a sales lead goes to "booked" with no question and "lost" can be
    // reopened.
    const std::vector<MoveCase> cases{
        {"lost with a reason", "interested", "clinic", "lost", std::string("price"), false, "lost", ""},
        {"lost dismissed", "interested", "clinic", "lost", std::nullopt, false, "interested", ""},
        {"clinic to visited", "booked", "clinic", "visited", std::nullopt, false, "booked", "يصير «حضر» تلقائياً عند تسجيل وصوله"},
        {"sales to visited, confirmed", "booked", "sales", "visited", std::nullopt, true, "visited", "صار عميلاً"},
        {"sales to visited, declined", "booked", "sales", "visited", std::nullopt, false, "booked", ""},
        {"sales to booked", "interested", "sales", "booked", std::nullopt, false, "booked", ""},
        {"back to contacted", "lost", "clinic", "contacted", std::nullopt, false, "contacted", ""},
    };
    for (const MoveCase& c : cases) {
        SCOPED_TRACE(c.why);
        Board b;
        b.company.addStandardChart();
        const std::int64_t id = b.lead("سارة أحمد", c.stage, c.module);
        LeadsPipelineScreen screen(b.context());
        ASSERT_TRUE(waitForBoard(screen));
        std::string askedTitle;
        // The dialogs are replaceable functions. Answering here keeps a modal window from blocking
        // the test, and recording the title shows that the chooser was asked about the right lead.
        screen.askLossReason = [&](QWidget*, const std::string& title) {
            askedTitle = title;
            return c.reason;
        };
        screen.confirmConversion = [&](QWidget*, const Lead&) { return c.confirm; };
        const std::optional<Lead> lead = screen.leadById(id);
        ASSERT_TRUE(lead);
        QSignalSpy finished(&screen, &LeadsPipelineScreen::moveFinished);
        screen.moveLead(*lead, c.target);
        // A refused or dismissed move may finish before moveLead returns, and wait() would then
        // miss the signal. Checking the spy first covers both timings. It also requires
        // moveFinished for every outcome, not only for a completed move.
        ASSERT_TRUE(!finished.isEmpty() || finished.wait(30000));
        ASSERT_TRUE(waitForBoard(screen));
        EXPECT_EQ(b.company.lead(id).text("stage"), c.stageAfter);
        if (c.target == "lost") EXPECT_EQ(askedTitle, "سبب الخسارة — سارة أحمد");
        const auto toasts = pipelineToasts(&screen);
        if (!c.toast.empty()) EXPECT_NE(std::find(toasts.begin(), toasts.end(), c.toast), toasts.end());
        const bool converted = c.stageAfter == "visited";
        // A partner row appears only when a sales lead is really converted. Counting it in every
        // case shows that a declined question, a refusal or an ordinary move leaves no customer
        // behind.
        EXPECT_EQ(queryInt(b.company.db(), "SELECT COUNT(*) FROM partners"), converted ? 1 : 0);
    }
}

TEST(LeadsPipelineMoves, AClinicLeadIsBookedThroughTheOneBooking) {
    Board b;
    std::vector<std::tuple<int, std::string, std::string>> mornings;
    // The doctor works from 09:00 to 12:00 on all seven weekdays, so the 09:00 booking fits
    // whatever weekday the chosen date falls on.
    for (int day = 1; day <= 7; ++day) mornings.emplace_back(day, "09:00", "12:00");
    const std::int64_t doctor = b.company.addDoctor({.periods = mornings});
    const std::int64_t id = b.lead("سارة أحمد", "interested");
    // The campaign has to travel from the lead to its appointment, which the last query checks.
    // The preferred date is already past, so the date given in the dialog must be the one that
    // counts.
    b.company.db().execute("UPDATE leads SET campaign_id = 4, preferred_date = '2025-06-01' WHERE id = ?", {id});
    LeadsPipelineScreen screen(b.context());
    ASSERT_TRUE(waitForBoard(screen));
    std::size_t offered = 0;
    // Stands in for the booking dialog and records how many doctors it was offered. Returning a
    // LeadBooking means the user confirmed; the optional return type leaves room for a dismissal.
    screen.askBooking = [&](QWidget*, const Lead& lead, std::vector<Doctor> doctors) -> std::optional<LeadBooking> {
        offered = doctors.size();
        return LeadBooking{.leadId = lead.id(), .doctor = doctors.front(), .date = "2025-06-16", .time = "09:00"};
    };
    QSignalSpy finished(&screen, &LeadsPipelineScreen::moveFinished);
    screen.moveLead(*screen.leadById(id), "booked");
    ASSERT_TRUE(!finished.isEmpty() || finished.wait(30000));
    ASSERT_TRUE(waitForBoard(screen));
    EXPECT_EQ(offered, 1U);
    const Row row = b.company.lead(id);
    // Booking has to update both stage and status; checking one alone would not notice the two
    // drifting apart.
    EXPECT_EQ(row.text("stage"), "booked");
    EXPECT_EQ(row.text("status"), "booked");
    EXPECT_EQ(queryInt(b.company.db(), "SELECT COUNT(*) FROM appointments WHERE doctor_id = ? AND campaign_id = 4",
                       {doctor}),
              1);
}

TEST(LeadsPipelineMoves, WithoutThePipelineRightNothingMovesButDetailsOpen) {
    Board b;
    const std::int64_t id = b.lead("سارة أحمد", "new");
    LeadsPipelineScreen screen(b.context(std::set<std::string>{"crm.view"}));
    ASSERT_TRUE(waitForBoard(screen));
    EXPECT_FALSE(screen.mayMove());
    bool asked = false;
    screen.askLossReason = [&](QWidget*, const std::string&) -> std::optional<std::string> {
        asked = true;
        return "price";
    };
    // moveLead is called directly, as a dropped card would, so the right must be tested inside it
    // and not only by disabling the drag. "lost" would ask a question and "contacted" would not,
    // so both routes are covered, and both are refused before the call returns.
    screen.moveLead(*screen.leadById(id), "lost");
    screen.moveLead(*screen.leadById(id), "contacted");
    EXPECT_FALSE(asked);
    EXPECT_EQ(b.company.lead(id).text("stage"), "new");
    std::int64_t opened = 0;
    screen.showDetails = [&](QWidget*, std::int64_t lead) { opened = lead; };
    screen.openDetails(id);
    EXPECT_EQ(opened, id);
    ASSERT_TRUE(waitForBoard(screen));  // the board reloads once the details close
}

TEST(LeadsPipelineMoves, ATappedCardOpensItsDetailsAfterItsMouseEventAndTheRedrawDeletesItSafely) {
    Board b;
    const std::int64_t id = b.lead("سارة أحمد", "new");
    LeadsPipelineScreen screen(b.context());
    screen.resize(1200, 700);
    screen.show();
    ASSERT_TRUE(waitForBoard(screen));
    LeadCard* card = nullptr;
    for (LeadCard* c : screen.findChildren<LeadCard*>())
        if (c->leadId() == id) card = c;
    ASSERT_NE(card, nullptr);
    // QPointer turns null by itself when the card is destroyed, so the test can ask whether the
    // card still exists without touching freed memory.
    QPointer<LeadCard> tapped(card);
    // As the real details dialog does: its change reloads the board inside its own loop while it is open.
    std::int64_t opened = 0;
    bool cardAliveWhenOpened = true;
    // Runs while the click is still being handled further up, if the card opened its details
    // directly. Should the inner wait fail, ASSERT leaves only this lambda, cardAliveWhenOpened
    // stays true, and the check after it reports the failure.
    screen.showDetails = [&](QWidget*, std::int64_t lead) {
        opened = lead;
        b.company.db().execute("UPDATE leads SET stage = 'contacted' WHERE id = ?", {lead});
        screen.reload();
        ASSERT_TRUE(waitForBoard(screen));
        // Objects released with deleteLater are normally not destroyed inside a nested event loop.
        // Sending the deferred deletions explicitly destroys the old cards at the most dangerous
        // moment, while the details are still open.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        cardAliveWhenOpened = !tapped.isNull();
    };
    QTest::mouseClick(card, Qt::LeftButton, {}, card->rect().center());
    EXPECT_EQ(opened, 0);  // not from inside the card's release
    // Runs the queued opening. If the card opened its details from its own release handler, the
    // reload would delete it while its code was still on the stack.
    QCoreApplication::processEvents();
    EXPECT_EQ(opened, id);
    EXPECT_FALSE(cardAliveWhenOpened);  // the redraw deleted the tapped card, after its event was over
    ASSERT_TRUE(waitForBoard(screen));
    EXPECT_EQ(columnSize(screen, "contacted"), 1U);
}

// No outside call in a hand-entered lead: the feed's client refuses everything.
class NoNetwork : public HttpClient {
public:
    HttpResponse send(const HttpRequest&) override { throw HttpError(HttpErrorKind::refusedUrl, "no network in this test"); }
};

TEST(LeadsPipelineMoves, ALeadIsAddedFromTheBoardWithTheLeadsRight) {
    Board b;
    MemorySecretStore secrets;
    // The factory holds this vault by reference. It is declared ahead of both screens, so it
    // outlives every store they create.
    SettingsVault vault{"CRMDEVICE1CRMDEVICE1", secrets};
    const LeadStoreFactory factory = [&vault](const CrmContext& context) {
        return LeadStore(context, vault, std::make_shared<NoNetwork>());
    };
    LeadsPipelineScreen screen(b.context());
    ASSERT_TRUE(waitForBoard(screen));
    EXPECT_FALSE(screen.addLeadButton()->isVisibleTo(&screen)) << "nothing to add through yet";
    // Setting the factory is followed by a reload before the button is checked again, because the
    // board has to reconsider what it offers. isVisibleTo answers for a screen that was never
    // shown.
    screen.leadStoreFor = factory;
    screen.reload();
    ASSERT_TRUE(waitForBoard(screen));
    EXPECT_TRUE(screen.addLeadButton()->isVisibleTo(&screen));
    screen.askNewLead = [](QWidget*) {
        return std::optional<ManualLeadEntry>(ManualLeadEntry{.name = "سارة أحمد", .mobile = "0551234567", .service = "تنظيف"});
    };
    // The spy is in place before the click, and a new reloaded signal is required. That signal
    // marks the point where the lead has been saved and the board read again.
    QSignalSpy reloaded(&screen, &LeadsPipelineScreen::reloaded);
    screen.addLeadButton()->click();
    ASSERT_TRUE(reloaded.wait(30000));
    EXPECT_EQ(queryInt(b.company.db(), "SELECT COUNT(*) FROM leads WHERE name = 'سارة أحمد'"), 1);
    EXPECT_EQ(columnSize(screen, "new"), 1U);

    // Without clinic.leads: no button, and nothing asked.
    LeadsPipelineScreen viewer(b.context(std::set<std::string>{"crm.view", "crm.pipeline"}));
    // The viewer gets the same factory, so the missing right is the only reason for the hidden
    // button. Calling addLead() directly then shows that the right is tested again there, before
    // the form is asked for.
    viewer.leadStoreFor = factory;
    bool asked = false;
    viewer.askNewLead = [&asked](QWidget*) {
        asked = true;
        return std::optional<ManualLeadEntry>();
    };
    ASSERT_TRUE(waitForBoard(viewer));
    viewer.reload();
    ASSERT_TRUE(waitForBoard(viewer));
    EXPECT_FALSE(viewer.addLeadButton()->isVisibleTo(&viewer));
    viewer.addLead();
    EXPECT_FALSE(asked);
}

TEST(LeadDetailsView, ASalesLeadIsConvertedAndThenOffersItsCustomerFile) {
    Board b;
    b.company.addStandardChart();
    const std::int64_t id = b.lead("سارة أحمد", "interested", "sales");
    b.company.db().execute("UPDATE leads SET service = 'عرض سعر', note = 'تفضل المساء' WHERE id = ?", {id});
    int boardReloads = 0;
    // The callback counts how often the details ask the board to reload. It is expected once after
    // the first load, before anything was changed. Elsewhere an empty callback is passed, so the
    // dialog must cope with having none.
    LeadDetailsDialog dialog(b.context(), id, [&boardReloads] { ++boardReloads; });
    ASSERT_TRUE(waitForDetails(dialog));
    EXPECT_EQ(boardReloads, 1);
    EXPECT_TRUE(dialog.offersConversion());
    ASSERT_NE(dialog.findChild<QToolButton*>(QStringLiteral("leadConvert")), nullptr);
    EXPECT_EQ(dialog.findChild<QToolButton*>(QStringLiteral("leadCustomerFile")), nullptr);
    EXPECT_EQ(leadDetailsFacts(*dialog.lead()),
              (std::vector<std::string>{"القسم: المبيعات", "الخدمة: عرض سعر", "سجّل: \u20682025-06-15 09:00\u2069"}))
        << "the moment after an Arabic caption is isolated, so it does not read 15-06-2025";

    dialog.confirmConversion = [](QWidget*, const Lead&) { return true; };
    QSignalSpy loaded(&dialog, &LeadDetailsDialog::loaded);
    // The conversion ends in a reload of the details, so waiting for loaded means the buttons
    // checked next are already redrawn: the convert action is no longer offered and the customer
    // file takes its place.
    dialog.convert();
    ASSERT_TRUE(loaded.wait(30000));
    EXPECT_FALSE(dialog.offersConversion());
    EXPECT_NE(dialog.findChild<QToolButton*>(QStringLiteral("leadCustomerFile")), nullptr);
    ASSERT_FALSE(dialog.activities().empty());
    // The newest entry is expected first, and the conversion must have logged itself as a change
    // of stage.
    EXPECT_EQ(leadActivityTitle(dialog.activities().front()), "تغيير مرحلة — حضر");
    dialog.setLayoutDirection(Qt::RightToLeft);
    dialog.resize(760, 600);
    shootPipeline(dialog, "lead-details-ar");
    setUiLanguage("en");
    {
        LeadDetailsDialog english(b.context(), id, {});
        ASSERT_TRUE(waitForDetails(english));
        english.resize(760, 600);
        shootPipeline(english, "lead-details-en");
    }
    setUiLanguage("ar");
}

TEST(LeadDetailsView, ValueAssigneeAndStageFollowTheRules) {
    Board b;
    const std::int64_t huda = b.company.addUser("huda", "هدى");
    const std::int64_t id = b.lead("سارة أحمد", "booked");
    LeadDetailsDialog dialog(b.context(), id, {});
    ASSERT_TRUE(waitForDetails(dialog));
    EXPECT_FALSE(dialog.offersConversion());  // a clinic lead never converts
    // Runs one change and waits for the reload it causes. The spy is made first, and only a loaded
    // signal that arrives after the action returns counts, so a change that triggers no reload
    // fails after 30 seconds.
    const auto act = [&dialog](auto action) {
        QSignalSpy loaded(&dialog, &LeadDetailsDialog::loaded);
        action();
        return loaded.wait(30000);
    };
    // The order matters: "1,500" is stored as 1500 and shown without the separator, then "abc"
    // overwrites it with 0 and clears the field. An empty text is treated like zero, and zero is
    // shown as an empty field.
    for (const auto& [typed, stored, shown] : std::vector<std::tuple<std::string, double, std::string>>{
             {"1,500", 1500, "1500"}, {"abc", 0, ""}, {"", 0, ""}}) {
        ASSERT_TRUE(act([&] { dialog.submitValue(typed); })) << typed;
        EXPECT_DOUBLE_EQ(toDoubleOrZero(b.company.lead(id)["est_value"]), stored) << typed;
        EXPECT_EQ(dialog.valueField()->text().toStdString(), shown) << typed;
    }
    // The assignee is chosen in the CRM's own form, which writes it. The form offers the current one first,
    // and dismissing it writes nothing.
    const QString nobody = QStringLiteral("— بلا إسناد —");
    QString current = nobody;
    // Two rounds: from nobody to a user, then from that user back to nobody. The variable current
    // carries the choice of one round into the next, where the form must open on it.
    for (const auto& [user, shown] : std::vector<std::pair<std::optional<std::int64_t>, std::string>>{
             {huda, "المسؤول: هدى"}, {std::nullopt, "بلا مسؤول"}}) {
        const std::optional<std::int64_t> stored = textToIntOrNull(b.company.lead(id)["assigned_to"]);
        dialog.assigneeButton()->click();
        EditFormDialog* dismissed = openForm(dialog);
        ASSERT_NE(dismissed, nullptr);
        EXPECT_EQ(dismissed->findChild<QComboBox*>()->currentText(), current) << shown;
        // Closing the form without saving has to leave the stored assignee as it was. The next
        // round of openForm then finds the newly opened form, since the dismissed one is no longer
        // visible.
        dismissed->reject();
        EXPECT_EQ(textToIntOrNull(b.company.lead(id)["assigned_to"]), stored) << shown;

        ASSERT_TRUE(act([&] {
            dialog.assigneeButton()->click();
            EditFormDialog* form = openForm(dialog);
            ASSERT_NE(form, nullptr);
            auto* box = form->findChild<QComboBox*>();
            ASSERT_NE(box, nullptr);
            const int index = box->findText(user ? QStringLiteral("هدى") : nobody);
            ASSERT_GE(index, 0);
            // QComboBox emits activated only for a choice made by the user, so it is emitted by
            // hand. Changing the index from code would not tell the form that anything was picked.
            emit box->activated(index);
            QCoreApplication::processEvents();  // the choice is reported once the popup's input is done
            form->saveButton()->click();
        })) << shown;
        EXPECT_EQ(dialog.assigneeButton()->text().toStdString(), shown);
        EXPECT_EQ(textToIntOrNull(b.company.lead(id)["assigned_to"]), user) << shown;
        current = user ? QStringLiteral("هدى") : nobody;
    }
    // A clinic lead does not become "visited" from here; the stage box shows the stored stage again.
    ASSERT_TRUE(act([&] { dialog.chooseStage("visited"); }));
    EXPECT_EQ(b.company.lead(id).text("stage"), "booked");
    EXPECT_EQ(dialog.stageBox()->currentData().toString().toStdString(), "booked");
    dialog.askLossReason = [](QWidget*, const std::string&) { return std::optional<std::string>("timing"); };
    ASSERT_TRUE(act([&] { dialog.chooseStage("lost"); }));
    EXPECT_EQ(b.company.lead(id).text("lost_reason"), "timing");
}

TEST(LeadDetailsView, TheBoardsDetailsLogAContactAndAddAFollowUpTaskThroughTheCrmForms) {
    Board b;
    const std::int64_t id = b.lead("سارة أحمد", "contacted", "sales");
    LeadDetailsDialog bare(b.context(), id, {});
    ASSERT_TRUE(waitForDetails(bare));
    EXPECT_EQ(bare.findChild<QPushButton*>(QStringLiteral("leadLogContact")), nullptr) << "no form, no button";
    EXPECT_EQ(bare.findChild<QPushButton*>(QStringLiteral("leadNewTask")), nullptr);

    LeadsPipelineScreen screen(b.context());
    ASSERT_TRUE(waitForBoard(screen));
    LeadDetailsDialog dialog(b.context(), id, {});
    // The forms are attached before the first load is awaited, so the buttons that open them are
    // present once the details are drawn. A dialog without them shows neither button, as checked
    // above.
    screen.attachFollowUpForms(dialog);
    ASSERT_TRUE(waitForDetails(dialog));
    dialog.show();
    // Opens a form by its button, types the texts into its line edits in the order they are found,
    // saves, and waits for the details to reload. Texts beyond the number of fields are ignored. A
    // missing button or form gives false, so the caller's ASSERT fails and no null pointer is
    // used.
    const auto fill = [&dialog](const char* button, std::vector<QString> texts) {
        QSignalSpy loaded(&dialog, &LeadDetailsDialog::loaded);
        QPushButton* open = dialog.findChild<QPushButton*>(QString::fromLatin1(button));
        if (!open) return false;
        open->click();
        EditFormDialog* form = openForm(dialog);
        if (!form) return false;
        const auto fields = form->findChildren<QLineEdit*>();
        for (std::size_t i = 0; i < texts.size() && i < static_cast<std::size_t>(fields.size()); ++i)
        {
            QLineEdit* field = fields[static_cast<qsizetype>(i)];
            field->setText(texts[i]);
            // setText alone emits textChanged but not textEdited, so without this line the form
            // would save as though nothing had been entered.
            emit field->textEdited(texts[i]);  // as typed: the form hears of typing only
        }
        form->saveButton()->click();
        return loaded.wait(30000);  // the details reload once the form has saved and closed
    };

    // A call with a call-back date: the entry on the lead, and the call-back task with it.
    ASSERT_TRUE(fill("leadLogContact", {QStringLiteral("طلبت عرض السعر"), QStringLiteral("2025-06-18")}));
    Rows logged = b.company.db().query(
        "SELECT kind, outcome, note FROM crm_activities WHERE lead_id = ? AND kind = 'call'", {id});
    ASSERT_EQ(logged.size(), 1u);
    // The test never picks an outcome, so "reached" is the value the form starts with.
    EXPECT_EQ(logged[0].text("outcome"), "reached");
    EXPECT_EQ(logged[0].text("note"), "طلبت عرض السعر");
    ASSERT_FALSE(dialog.activities().empty());
    EXPECT_EQ(dialog.activities().front().text("note"), "طلبت عرض السعر") << "the details show the new entry";

    ASSERT_TRUE(fill("leadNewTask", {QStringLiteral("إرسال العرض")}));
    const Rows tasks = b.company.db().query(
        "SELECT title, kind, due_date FROM crm_tasks WHERE lead_id = ? ORDER BY id", {id});
    // Two tasks and not one: the call-back date in the contact form made the first, due on 18
    // June, and the task form made the second. The second was given no date and falls due today.
    ASSERT_EQ(tasks.size(), 2u);
    EXPECT_EQ(tasks[0].text("title"), "معاودة التواصل");
    EXPECT_EQ(tasks[0].text("due_date"), "2025-06-18");
    EXPECT_EQ(tasks[1].text("title"), "إرسال العرض");
    EXPECT_EQ(tasks[1].text("due_date"), "2025-06-15");
    // The follow-ups show in the lead's log, the earliest due first, as the form left them.
    std::vector<std::string> shown;
    // The list is ordered by due date, not by creation: the task entered second is due on 15 June
    // and so comes before the call-back of 18 June, the reverse of the id order in the query
    // above.
    for (const CrmTask& t : dialog.tasks()) shown.push_back(leadTaskTitle(t) + " " + t.dueDate());
    EXPECT_EQ(shown, (std::vector<std::string>{"مهمة: إرسال العرض 2025-06-15", "مهمة: معاودة التواصل 2025-06-18"}));
    QCoreApplication::processEvents();  // the new drawing shows; the earlier one waits hidden for its deletion
    int drawn = 0;
    for (QLabel* label : dialog.findChildren<QLabel*>(QStringLiteral("leadTask"))) drawn += label->isVisibleTo(&dialog) ? 1 : 0;
    EXPECT_EQ(drawn, 2);
    dialog.resize(760, 620);
    shootPipeline(dialog, "lead-details-with-tasks");

    // Details closed while a form is still open: the form goes with them and nothing is written.
    const std::int64_t before = queryInt(b.company.db(), "SELECT COUNT(*) FROM crm_tasks");
    {
        // Created on the heap so that it can be deleted in the middle of an open form, which a
        // local variable would not allow before the end of its scope.
        auto* closing = new LeadDetailsDialog(b.context(), id, {});
        screen.attachFollowUpForms(*closing);
        ASSERT_TRUE(waitForDetails(*closing));
        closing->show();
        closing->findChild<QPushButton*>(QStringLiteral("leadNewTask"))->click();
        QPointer<EditFormDialog> form = openForm(*closing);
        ASSERT_TRUE(form);
        delete closing;
        // The form is a child of the details and must be destroyed along with them. Left alive, it
        // would still refer to a dialog that is gone. The task count afterwards shows that closing
        // this way does not save.
        EXPECT_FALSE(form);
    }
    EXPECT_EQ(queryInt(b.company.db(), "SELECT COUNT(*) FROM crm_tasks"), before);
}

TEST(LeadDetailsView, AViewerSeesTheLeadButChangesNothing) {
    Board b;
    // A sales lead is used because a clinic lead never offers conversion; the missing button then
    // cannot be put down to the module.
    const std::int64_t id = b.lead("سارة أحمد", "new", "sales");
    LeadDetailsDialog dialog(b.context(std::set<std::string>{"crm.view"}), id, {});
    ASSERT_TRUE(waitForDetails(dialog));
    EXPECT_FALSE(dialog.assigneeButton()->isEnabled());
    EXPECT_FALSE(dialog.sourceBox()->isEnabled());
    EXPECT_FALSE(dialog.valueField()->isEnabled());
    EXPECT_FALSE(dialog.offersConversion());
    bool asked = false;
    dialog.askLossReason = [&](QWidget*, const std::string&) -> std::optional<std::string> {
        asked = true;
        return "price";
    };
    // Keeps every column of the row, so a change in any field would be noticed, not just in those
    // the three calls aim at.
    const auto before = b.company.lead(id).values();
    // The calls bypass the disabled fields and reach the handlers directly, so each one must test
    // the right itself. running() at 0 afterwards shows that no write was started, which makes the
    // immediate comparison of the row meaningful.
    dialog.chooseStage("lost");
    dialog.submitValue("900");
    dialog.chooseSource(std::nullopt);
    EXPECT_FALSE(asked);
    EXPECT_EQ(dialog.running(), 0);
    EXPECT_EQ(b.company.lead(id).values(), before);
}

TEST(LeadDetailsView, TheChatOpensThroughTheOpenerWithTheGreeting) {
    Board b;
    const std::int64_t id = b.lead("سارة أحمد", "new", "clinic", "2025-06-15T09:00:00", "0551234567");
    LeadDetailsDialog dialog(b.context(), id, {});
    ASSERT_TRUE(waitForDetails(dialog));
    std::vector<std::string> opened;
    // The opener is shared by the whole process and the replacement holds a reference to the local
    // list. It is reset straight after the click, before any ASSERT can leave the test, so that no
    // later test calls into a destroyed vector.
    crmUrlOpener() = [&opened](const std::string& link) {
        opened.push_back(link);
        return true;
    };
    dialog.findChild<QToolButton*>(QStringLiteral("leadChat"))->click();
    resetCrmUrlOpener();
    ASSERT_EQ(opened.size(), 1U);
    // The local number 0551234567 loses its leading zero and gains the country code 966, giving
    // 966551234567. The greeting is percent-encoded UTF-8, with spaces written as %20, so the
    // Arabic text survives inside the link.
    EXPECT_EQ(opened.front(),
              "https://wa.me/966551234567?text=%D9%85%D8%B1%D8%AD%D8%A8%D8%A7%D9%8B%20%D8%B3%D8%A7%D8%B1%D8%A9%D8%8C%20");
}

}  // namespace
}  // namespace tesvar
