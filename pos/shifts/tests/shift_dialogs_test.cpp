/*
 * Builds the shift dialogs and report layouts as live widgets over a test database and checks what
 * they show, print and send. Counter joins the database, a settable clock, the shift service and
 * recording outputs, and its setup hands those outputs to the dialog under test, so a test can act
 * on the dialog and then read the outputs or ask the service what was saved. Dialogs fetch their
 * summary on a worker, so a test shows the dialog and calls loaded before it reads a figure. The
 * layout tests need no database: they build a ReportInput by hand, show the view and measure its
 * labels.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <utility>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QTextLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "core/dates/dates.h"
#include "core/text/translation.h"
#include "pos/shifts/screens/report_views.h"
#include "ui/widgets/date_pickers.h"
#include "pos/shifts/screens/shift_dialogs.h"
#include "pos/shifts/tests/shift_test_support.h"
#include "printing/screens/print_outputs.h"
#include "trade/documents/tests/trade_fixture.h"

namespace tesvar {
namespace {

using namespace tesvar::testing;

// Outputs that remember what reached them instead of printing or sending.
struct RecordingOutputs : PrintOutputs {
    // Goes up by one for each printPdf call, so a test can tell both that a print happened and
    // that it happened once.
    int printed = 0;
    std::vector<std::pair<std::string, std::vector<std::string>>> sent;
    // The comma operator counts the call first and then yields true, so the caller is told that
    // the print succeeded.
    bool printPdf(QWidget*, const QByteArray&, const std::string&) override { return ++printed, true; }
    bool whatsappOn() const override { return true; }
    // Answers as if the user picked nobody. Recipients that end up in sent therefore did not come
    // from this question; in the close test they come from the wa.report_to setting.
    std::optional<std::vector<std::string>> askWhatsAppRecipients(QWidget*, const std::string&, const std::string&) override {
        return std::nullopt;
    }
    int sendPdfReportByWhatsApp(const QByteArray&, const std::string&, const std::string& caption,
                                const std::vector<std::string>& recipients) override {
        // Keeps the caption and the recipients and drops the PDF bytes. The returned count equals
        // the number of recipients, which tells the caller that the message reached all of them.
        sent.push_back({caption, recipients});
        return static_cast<int>(recipients.size());
    }
    std::optional<std::string> askSavePath(QWidget*, const std::string&) override { return std::nullopt; }
};

// Members are initialised in the order they are declared, and service takes pointers into book and
// clock, so those two must stay above it.
struct Counter {
    TradeBook book;
    ShiftTestClock clock{"2026-03-10T09:00:00"};
    // The callback says yes to whatever it is asked, so no test here depends on a user's rights.
    ShiftService service{&book.db(), clock.time(), [](std::string_view) { return true; }};
    // Shared with every setup this Counter makes: the dialog writes to the same object that the
    // test reads afterwards.
    std::shared_ptr<RecordingOutputs> outputs = std::make_shared<RecordingOutputs>();

    // Settings are a parameter because they are what varies between tests; the terminal stays T1,
    // the one the tests open their shifts on.
    ReportFrameSetup setup(LedgerSettings settings = {}) {
        ReportFrameSetup s;
        s.accent = QColor(0x1D, 0x5F, 0xA8);
        s.settings = std::move(settings);
        s.terminal = "T1";
        s.outputs = outputs;
        return s;
    }
    // Writes the invoice row directly, without the checkout. The amount serves as both total and
    // paid amount, so the sale is fully paid in cash, and its date is fixed at 2026-03-10, which
    // the daily report test relies on.
    void sale(std::int64_t shift, double amount) {
        book.db().execute(
            "INSERT INTO invoices (doc_no, kind, doc_date, status, net_total, payment_method, paid_amount, shift_id) "
            "VALUES ('S', 'sale', '2026-03-10', 'posted', ?, 'cash', ?, ?)",
            {amount, amount, shift});
    }
};

// Runs the events that are already queued and returns; it does not wait for a worker that has yet
// to finish, which is what loaded is for.
void settle() { QApplication::processEvents(); }
// Waits for the frame's summary to arrive from the worker (the limit only stops a broken run).
void loaded(const ReportDialogFrame& frame) {
    // qWaitFor keeps the event loop running while it polls, so a result posted from the worker can
    // be delivered; a plain sleep would hold it up. It returns as soon as loading ends, and a
    // timeout is recorded as a failure without ending the test.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !frame.loading(); }, 60000));
    settle();
}

TEST(ShiftCloseDialog, ClosesWithTheCountedCashAndSendsTheReportWhenAsked) {
    Counter c;
    // Opening cash of 500 and one cash sale of 500 make the expected cash 1000, the figure the
    // rest of this test counts against.
    const PosShift shift = c.service.openShift("T1", 1, "سالم", 500);
    c.sale(shift.id, 500);
    // The two report numbers are separated by an Arabic comma, and the test later expects them as
    // two recipients.
    ShiftCloseDialog dialog(c.service, shift,
                            c.setup({{"wa.shift_close", "1"}, {"wa.report_to", "0501،0502"}, {"company.name", "متجري"}}));
    dialog.show();
    loaded(dialog);
    // The field starts from the expected cash, 500 + 500, written with two decimals and no
    // grouping.
    EXPECT_EQ(dialog.countedField()->text(), "1000.00");
    EXPECT_DOUBLE_EQ(dialog.expectedCash(), 1000);

    // A grouping comma is a number; text that is none is refused and closes nothing.
    dialog.countedField()->setText("1,000.01");
    // 1,000.01 against 1000 is 0.01 too much, so the tag speaks of a surplus. Reading only up to
    // the comma would give 1 and a shortage.
    EXPECT_TRUE(dialog.differenceTag()->shownText().contains("زيادة"));
    dialog.countedField()->setText("abc");
    dialog.confirmShiftClose();
    // The refusal is checked on both sides: the dialog holds no closed shift, and the service
    // still finds the shift open.
    EXPECT_FALSE(dialog.closedShift());
    EXPECT_TRUE(c.service.getOpenShift("T1"));

    dialog.countedField()->setText("980");
    dialog.confirmShiftClose();
    ASSERT_TRUE(dialog.closedShift());
    EXPECT_FALSE(c.service.getOpenShift("T1"));
    // Variance is counted minus expected, 980 - 1000 = -20. The receipt further down shows the
    // same difference without its sign, as a shortage of 20.00.
    EXPECT_DOUBLE_EQ(c.service.getLastClosedShift("T1")->variance, -20);
    settle();
    // Has to be an ASSERT, since the next lines read the first element. It also proves that the
    // refused attempt with "abc" sent nothing.
    ASSERT_EQ(c.outputs->sent.size(), 1u);
    EXPECT_EQ(c.outputs->sent[0].first, "إقفال الوردية " + std::to_string(shift.id) + " — متجري");
    EXPECT_EQ(c.outputs->sent[0].second, (std::vector<std::string>{"0501", "0502"}));
    ASSERT_TRUE(dialog.receiptView());
    // Looks through all the rows for one that has both the label and the amount, so the test does
    // not depend on where the row stands.
    bool shortage = false;
    for (const auto& r : dialog.receiptView()->rows()) shortage = shortage || (r.label == "عجز" && r.value == "20.00");
    EXPECT_TRUE(shortage);
}

TEST(ShiftCloseDialog, AFailedCloseShowsItsErrorAndLeavesTheDialogUsable) {
    Counter c;
    const PosShift shift = c.service.openShift("T1", 1, "سالم", 100);
    ShiftCloseDialog dialog(c.service, shift, c.setup());
    dialog.show();
    loaded(dialog);
    // The trigger aborts any UPDATE of pos_shifts, which makes the close fail inside the database.
    // It is created only after the summary has loaded, so the close is the step that fails and not
    // the opening of the dialog.
    c.book.db().execute("CREATE TRIGGER no_close BEFORE UPDATE ON pos_shifts BEGIN SELECT RAISE(ABORT, 'locked'); END");
    dialog.countedField()->setText("100");
    dialog.confirmShiftClose();
    EXPECT_FALSE(dialog.closedShift());
    // After the failure the closing state must be dropped and the button enabled again, or the
    // user could not try a second time. The shift itself is still open.
    EXPECT_FALSE(dialog.closing());
    EXPECT_TRUE(dialog.confirmButton()->isEnabled());
    EXPECT_TRUE(c.service.getOpenShift("T1"));
}

TEST(ShiftCloseDialog, AFailedSummaryShowsTheErrorAndARetry) {
    Counter c;
    const PosShift shift = c.service.openShift("T1", 1, "سالم", 100);
    // With the table renamed the summary cannot be read. This must happen before the dialog is
    // shown, so that its first load is the one that fails; renaming keeps the table, so it can be
    // put back for the retry.
    c.book.db().execute("ALTER TABLE invoice_payments RENAME TO invoice_payments_away");
    ShiftDetailsDialog dialog(c.service, shift, c.setup());
    dialog.show();
    loaded(dialog);
    EXPECT_FALSE(dialog.hasReceipt());
    EXPECT_FALSE(dialog.errorText().isEmpty());
    // The button must be visible before it is clicked. The click then starts a second load, which
    // is why loaded is called again.
    ASSERT_TRUE(dialog.retryButton()->isVisible());
    c.book.db().execute("ALTER TABLE invoice_payments_away RENAME TO invoice_payments");
    dialog.retryButton()->click();
    loaded(dialog);
    EXPECT_TRUE(dialog.hasReceipt());
}

TEST(ReportDialogFrame, TheFirstPaperFollowsTheSettingsAndBusyBlocksOutputs) {
    Counter c;
    for (const auto& [paper, thermal] : std::initializer_list<std::pair<const char*, bool>>{
             {"a4", false}, {"a5", false}, {"xyz", false}, {"thermal", true}, {"thermal58", true}}) {
        // A new frame for each value, as the settings are handed over when it is built. An unknown
        // name such as xyz counts as sheet paper.
        ReportDialogFrame frame(c.setup({{"print.shift_paper", paper}}));
        EXPECT_EQ(frame.thermalPaper(), thermal) << paper;
        // Until setReport is called the button keeps its A4 text, even where the setting asks for
        // thermal paper.
        EXPECT_EQ(frame.printButton()->text(), "طباعة A4") << "no receipt yet: " << paper;
    }
    ReportDialogFrame frame(c.setup({{"print.shift_paper", "thermal"}}));
    ReportInput in;
    in.title = "تقرير";
    // Empty figures still build a summary, which is enough for the frame to have a receipt.
    // setReport takes it directly, so there is no load to wait for.
    in.summary = buildShiftSummary({}, {});
    frame.setReport(in);
    EXPECT_EQ(frame.printButton()->text(), "طباعة حرارية");
    frame.choosePaper(false);
    EXPECT_EQ(frame.printButton()->text(), "طباعة A4");
    frame.printReportA4();
    EXPECT_EQ(c.outputs->printed, 1);
    // No receipt printer set: the thermal print goes to the print dialog as a PDF.
    frame.choosePaper(true);
    frame.printReportThermal();
    EXPECT_EQ(c.outputs->printed, 2);
    // Both prints are over by now, so the frame must have left its busy state and given the print
    // button back.
    EXPECT_FALSE(frame.busy());
    EXPECT_TRUE(frame.printButton()->isEnabled());
}

TEST(DailySalesReportDialog, APickedDayReloadsThatDayAndNothingPastTomorrowIsTaken) {
    Counter c;
    c.sale(1, 80);
    // Opens on the day before the sale, so the net sales start at 0.00 and the later 80.00 can
    // only come from the reload.
    DailySalesReportDialog dialog(c.service, c.setup(), "2026-03-09");
    dialog.show();
    loaded(dialog);
    ASSERT_TRUE(dialog.receiptView());
    // Asks the dialog for its receipt view on each call, so it reads the rows shown at that moment
    // and not those from before a reload. With no matching row it gives an empty string, which
    // equals neither expected figure.
    const auto netSales = [&] {
        for (const auto& r : dialog.receiptView()->rows())
            if (r.kind == ReceiptRowKind::total && r.label == "صافي المبيعات") return r.value;
        return std::string();
    };
    EXPECT_EQ(netSales(), "0.00");
    // The company's day, said so: not this till's shift.
    bool titled = false;
    for (const QLabel* l : dialog.findChildren<QLabel*>()) titled = titled || l->text() == QString::fromStdString(tesvar::tr(std::string(kCompanyDayReportTitle)));
    EXPECT_TRUE(titled);
    DatePickRequest asked;
    // The driver answers in place of the date picker, so nothing waits for a user. It captures
    // asked by reference and must not outlive this test; the driver that was set before is kept to
    // be restored.
    const auto previous = setDatePickerDriver([&](QWidget*, const DatePickRequest& r) -> std::optional<QDate> {
        asked = r;
        return QDate(2026, 3, 10);
    });
    dialog.pickDailyReportDate();
    loaded(dialog);
    EXPECT_EQ(asked.first, QDate(2020, 1, 1));
    EXPECT_EQ(dialog.date(), "2026-03-10");
    EXPECT_EQ(netSales(), "80.00");
    // The picked day lies far past the limit, so the dialog must fall back to tomorrow, counted
    // from todayIsoDate and not from the Counter's clock.
    setDatePickerDriver([](QWidget*, const DatePickRequest&) -> std::optional<QDate> { return QDate(2100, 1, 1); });
    dialog.pickDailyReportDate();
    loaded(dialog);
    EXPECT_EQ(dialog.date(), addDaysIso(todayIsoDate(), 1));
    // The driver is shared by whatever runs later in the same process, so the earlier one goes
    // back.
    setDatePickerDriver(previous);
}

// The 80 mm receipt: a value wider than its column (the device's code has no space to wrap at) is printed
// whole on its own line under its label, each of its lines inside the paper; a short value stays beside it.
TEST(ReportThermalLayout, ADeviceCodeIsPrintedWholeInsideThePaper) {
    ReportInput input;
    input.title = "تقرير إغلاق الوردية";
    // One value of twenty characters without a space and one short value, so that both ways of
    // placing a value appear on the same receipt.
    input.pairs = {{"الجهاز", "AB12CD34EF567890ABCD"}, {"نقد بداية الوردية", "500.00"}};
    ReportThermalLayout view(input);
    view.show();
    QApplication::processEvents();
    QLabel* code = nullptr;
    QLabel* cash = nullptr;
    for (QLabel* l : view.findChildren<QLabel*>()) {
        QString text = l->text();
        // U+200B is a zero-width space: it marks where a line may break and takes no room.
        // Removing it lets the label be found by the plain code whether or not its text holds such
        // marks.
        text.remove(QChar(0x200B));
        if (text == "AB12CD34EF567890ABCD") code = l;
        if (text == "500.00") cash = l;
    }
    ASSERT_TRUE(code && cash);
    // Every line of the code fits its label, the label fits the paper, and its lines are all shown.
    const QRect onPaper(code->mapTo(&view, QPoint(0, 0)), code->size());
    EXPECT_TRUE(view.rect().contains(onPaper));
    // heightForWidth gives the height the wrapped text needs at this width; a lower label would
    // hide its last line.
    EXPECT_GE(code->height(), code->heightForWidth(code->width()));
    // Lays the label's text out again at the label's own width, since a QLabel does not tell how
    // wide its separate lines are.
    QTextLayout lines(code->text(), code->font());
    lines.beginLayout();
    for (QTextLine line = lines.createLine(); line.isValid(); line = lines.createLine()) {
        // The width must be set before naturalTextWidth is read, as it decides where the line
        // breaks. A piece that cannot break would come out wider than the label; the extra 1
        // allows for rounding.
        line.setLineWidth(code->contentsRect().width());
        EXPECT_LE(line.naturalTextWidth(), code->contentsRect().width() + 1);
    }
    lines.endLayout();
    // The short value is on its label's line, the code under its own.
    EXPECT_EQ(cash->parentWidget()->layout()->inherits("QHBoxLayout"), true);
    // The layout that holds the value tells how it stands: a horizontal one puts it beside its
    // label, a vertical one beneath.
    EXPECT_EQ(code->parentWidget()->layout()->inherits("QVBoxLayout"), true);
}

// Where a label's text is drawn across the view: its first and last inked columns.
std::pair<int, int> inkSpanOf(QWidget* view, QLabel* label) {
    const QImage image = label->grab().toImage();
    // Starts with first past the right edge and last before the left one, so any inked pixel moves
    // both. A label with no ink keeps first greater than last.
    int first = image.width(), last = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            // Ink is a pixel that is more than half opaque and darker than mid grey, so the pale
            // edges of smoothed letters do not count.
            if (qAlpha(p) > 128 && qGray(p) < 128) first = std::min(first, x), last = std::max(last, x);
        }
    // The picture's columns start at the label's left edge; adding the label's place in the view
    // makes spans of labels with different parents comparable.
    const int left = label->mapTo(view, QPoint(0, 0)).x();
    return {left + first, left + last};
}

// Sales by group on both papers and in both languages: the headings «العدد» and «القيمة» stand apart, each whole
// inside the paper, and every figure stands under its own heading, in the reading order of the language.
TEST(ReportGroupColumns, TheHeadingsStandApartAndTheFiguresUnderThemOnBothPapersInBothLanguages) {
    struct Case {
        const char* language;
        bool receipt;
    } cases[] = {{"ar", true}, {"en", true}, {"ar", false}, {"en", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.language) + (c.receipt ? " 80 mm" : " A4"));
        // Set before the layout is built and before tr is asked for the headings, so both use the
        // same language.
        setUiLanguage(c.language);
        ReportInput input;
        input.title = "تقرير إغلاق الوردية";
        input.summary.sections.push_back(SummarySection{.title = "المبيعات"});
        // The first value is long on purpose: 123456.5 is shown as 123,456.50 and presses on the
        // columns beside it.
        input.summary.groupSales = {{"مشروبات", 8, 123456.5}, {"حلويات", 4, 240}};
        std::unique_ptr<QWidget> view;
        if (c.receipt) view = std::make_unique<ReportThermalLayout>(input);
        else view = std::make_unique<ReportA4Layout>(input);
        view->show();
        QApplication::processEvents();
        // Finds a label by its exact text. Passing a row limits the search to that row's own
        // labels, so a short text like "8" cannot match elsewhere on the paper.
        const auto cell = [&](const std::string& text, QWidget* row = nullptr) -> QLabel* {
            for (QLabel* l : view->findChildren<QLabel*>())
                if (l->text() == QString::fromStdString(text) && (!row || l->parentWidget() == row)) return l;
            return nullptr;
        };
        // Turns a label's rectangle into view coordinates; labels in different rows have different
        // parents, so their own positions cannot be compared.
        const auto box = [&](QLabel* l) { return QRect(l->mapTo(view.get(), QPoint(0, 0)), l->size()); };
        QLabel* group = cell(tesvar::tr("المجموعة"));
        QLabel* count = cell(tesvar::tr("العدد"));
        QLabel* value = cell(tesvar::tr("القيمة"));
        QLabel* drinks = cell("مشروبات");
        ASSERT_TRUE(group && count && value && drinks);
        QLabel* drinksCount = cell("8", drinks->parentWidget());
        QLabel* drinksValue = cell("123,456.50", drinks->parentWidget());
        ASSERT_TRUE(drinksCount && drinksValue);
        for (QLabel* l : {group, count, value, drinks, drinksCount, drinksValue}) {
            SCOPED_TRACE(l->text().toStdString());
            EXPECT_TRUE(view->rect().contains(box(l)));
            // Measures the text as a single line: if it is wider than the label's inner width,
            // part of it is not shown.
            EXPECT_LE(QFontMetrics(l->font()).horizontalAdvance(l->text()), l->contentsRect().width()) << "the text is cut";
        }
        EXPECT_FALSE(box(count).intersects(box(value)));
        EXPECT_FALSE(box(group).intersects(box(count)));
        EXPECT_FALSE(box(drinks).intersects(box(drinksCount)));
        EXPECT_FALSE(box(drinksCount).intersects(box(drinksValue)));
        // Each figure in its heading's column.
        EXPECT_EQ(box(drinksCount).left(), box(count).left());
        EXPECT_EQ(box(drinksCount).right(), box(count).right());
        EXPECT_EQ(box(drinksValue).left(), box(value).left());
        EXPECT_EQ(box(drinksValue).right(), box(value).right());
        // Name, count, value in the reading direction.
        const bool rtl = std::string(c.language) == "ar";
        // Compares the answer with rtl, so one line covers both directions: in Arabic the name
        // must be to the right of the count, in English it must not.
        EXPECT_EQ(box(group).center().x() > box(count).center().x(), rtl);
        EXPECT_EQ(box(count).center().x() > box(value).center().x(), rtl);
        // A name starts at its column's reading edge and a value ends at the other, whatever its script: an
        // Arabic group name on the English paper, a figure on the Arabic one.
        const auto readingStart = [&](QLabel* l) {
            // The gap between the reading edge and the nearest ink. On the English paper, a box
            // starting at column 10 with ink from column 12 gives 2; in Arabic the gap is taken
            // from the right edge instead.
            const auto [first, last] = inkSpanOf(view.get(), l);
            return rtl ? box(l).right() - last : first - box(l).left();
        };
        // The same gap at the opposite edge, where the values are expected to end.
        const auto readingEnd = [&](QLabel* l) {
            const auto [first, last] = inkSpanOf(view.get(), l);
            return rtl ? first - box(l).left() : box(l).right() - last;
        };
        for (QLabel* l : {group, drinks}) EXPECT_LE(readingStart(l), 4) << l->text().toStdString();
        for (QLabel* l : {value, drinksValue}) EXPECT_LE(readingEnd(l), 4) << l->text().toStdString();
    }
    // The language holds for the whole process, and other tests here expect Arabic texts.
    setUiLanguage("ar");
}

TEST(OpenShiftDialog, StartsFromTheLastCountAndReadsTypedCash) {
    PosShift last;
    last.countedCash = 1250.5;
    last.status = "closed";
    OpenShiftDialog dialog(QColor(Qt::darkBlue), last, "T1", "", "2026-03-10 09:00");
    EXPECT_EQ(dialog.cashField()->text(), "1250.50");
    dialog.cashField()->setText("1,250.50");
    EXPECT_DOUBLE_EQ(dialog.cash(), 1250.5);
    // Arabic-Indic digits for 300 must be read as a number and not as text that is none.
    dialog.cashField()->setText("٣٠٠");
    EXPECT_DOUBLE_EQ(dialog.cash(), 300);
    // «لاحقاً» and Escape put the question away.
    dialog.show();
    // Found by its object name, so the button's wording can change or be translated without
    // breaking the test.
    auto* later = dialog.findChild<QPushButton*>("open-shift-later");
    ASSERT_TRUE(later);
    later->click();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_FALSE(dialog.isVisible());
    // The click has hidden the dialog, so it is shown again before Escape is tried.
    dialog.show();
    QTest::keyClick(dialog.cashField(), Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
}

TEST(OpenShiftDialog, NamesTheDeviceByTheCodeItShowsEverywhere) {
    OpenShiftDialog dialog(QColor(Qt::darkBlue), std::nullopt, "3FA9C01B22D4E5F60718", "سارة", "2026-03-10 09:00");
    QStringList facts;
    for (QLabel* l : dialog.findChildren<QLabel*>()) facts << l->text();
    // value(0) gives an empty string when no label matches, so a missing device line fails the
    // next check instead of reading past the list.
    const QString device = facts.filter(QString::fromUtf8("الجهاز: ")).value(0);
    EXPECT_TRUE(device.contains(QStringLiteral("KV-3FA9-C01B-22D4-E5F6-0718"))) << device.toStdString();
    // The hyphen after 3FA9 splits this run in the grouped form, so finding it whole would mean
    // the raw code is shown.
    EXPECT_FALSE(device.contains(QStringLiteral("3FA9C01B"))) << "not the bare run of digits";
}

}  // namespace
}  // namespace tesvar
