/*
 * Drives three dialogs without a user: the recent invoices list, the WhatsApp recipients prompt
 * and the profit breakdown. Documents are inserted straight into a TradeBook, the dialog reads
 * them back on a worker, and the test waits with loaded() before it looks at rows or labels.
 * Actions leave the dialog through RecentInvoicesHooks, which here append one text line per call
 * to a log, so a test can tell a permitted action from a refused one. One test holds the list read
 * at a gate to check the order of overlapping reads, and the last one writes screenshots on
 * request.
 */
#include "pos/recent/screens/recent_invoices_dialog.h"

#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include "core/text/translation.h"

#include "database/testing/thread_recording_gateway.h"
#include "pos/dialogs/profit_breakdown_dialog.h"
#include "trade/documents/tests/trade_fixture.h"
#include "ui/testing/ui_thread_probe.h"
#include "ui/tests/ui_screens_test_util.h"

namespace tesvar {
namespace {

using testing::TradeBook;

const QColor kAccent(0x1F, 0x6F, 0x5C);

// Stores one document of the given kind. Date and creation time are fixed, so rows differ only in
// number, kind, amount and shift; std::nullopt leaves the document without a shift.
void insert(TradeBook& book, const std::string& kind, const std::string& no, double net, std::optional<std::int64_t> shift) {
    // The bound values follow the column list, number before kind, which is the reverse of this
    // function's parameters.
    book.db().execute("INSERT INTO invoices (doc_no, kind, doc_date, net_total, shift_id, created_at) "
                      "VALUES (?, ?, '2026-03-07', ?, ?, '2026-03-07T10:00:00')",
                      {no, kind, net, shift ? Value(*shift) : Value()});
}

// Waits for the list read on the worker to arrive.
void loaded(const RecentInvoicesDialog& dialog) {
    // A fatal assertion returns from the function it stands in, so a timeout here marks the test
    // as failed but does not stop the caller.
    ASSERT_TRUE(testing::waitUntil([&] { return !dialog.loading(); }));
}

// Builds hooks that grant exactly the named rights and record what the dialog asks for. The rights
// are copied into the closure, but the log is held by pointer, so it has to be declared before the
// dialog and outlive it.
RecentInvoicesHooks hooksWith(std::set<std::string> rights, std::vector<std::string>* log) {
    RecentInvoicesHooks h;
    h.may = [rights](std::string_view k) { return rights.count(std::string(k)) > 0; };
    // This hook receives an id and not a row, so its log line carries the id while the others
    // carry the document number. It is also the only one to record its flag, as "thermal" or
    // "page".
    h.reprint = [log](QWidget*, std::int64_t id, bool thermal) {
        log->push_back("reprint " + std::to_string(id) + (thermal ? " thermal" : " page"));
    };
    h.returnFromInvoice = [log](const RecentInvoiceRow& r, bool) { log->push_back("return " + r.docNo); };
    h.convertQuote = [log](const RecentInvoiceRow& r) { log->push_back("convert " + r.docNo); };
    h.sendWhatsApp = [log](QWidget*, const RecentInvoiceRow& r, bool) { log->push_back("wa " + r.docNo); };
    return h;
}

// Shift 3 holds a sale, a return and a quote, and shift 2 one more sale, so the same data shows
// both the filter and the footer arithmetic. Only the reprint right is granted.
TEST(RecentInvoicesDialog, TheShiftChipTheFooterAndTheRowButtons) {
    TradeBook book;
    insert(book, "sale", "S1", 100, 3);
    insert(book, "sale_return", "R1", 30, 3);
    insert(book, "quote", "Q1", 500, 3);
    insert(book, "sale", "S0", 40, 2);
    std::vector<std::string> log;
    RecentInvoicesDialog dialog(&book.db(), {}, 3, kAccent, hooksWith({"pos.reprint"}, &log));
    loaded(dialog);
    ASSERT_TRUE(dialog.shiftChip());
    EXPECT_EQ(dialog.shiftChip()->text().toStdString(), "وردية اليوم");
    EXPECT_EQ(dialog.rows().size(), 3u);
    EXPECT_EQ(dialog.countLabel()->text().toStdString(), "3 فواتير");
    // 100 for the sale less 30 for the return gives 70. The quote of 500 is among the three
    // counted rows but adds no money.
    EXPECT_EQ(dialog.totalLabel()->text().toStdString(), "الإجمالي: 70.00");
    // No return right: no return button anywhere; WhatsApp on the one sale only; reprint on every row.
    EXPECT_EQ(dialog.findChildren<QToolButton*>("recent-return").size(), 0);
    EXPECT_EQ(dialog.findChildren<QToolButton*>("recent-whatsapp").size(), 1);
    EXPECT_EQ(dialog.findChildren<QToolButton*>("recent-reprint").size(), 3);
    // Only the quote Q1 can be converted, so one button exists for the three rows.
    EXPECT_EQ(dialog.findChildren<QToolButton*>("recent-convert").size(), 1);

    // The chip's label changes at once, while the rows come from a new read; that is why the label
    // is checked before the wait and the row count after it.
    dialog.shiftChip()->click();
    EXPECT_EQ(dialog.shiftChip()->text().toStdString(), "كل الفواتير");
    loaded(dialog);
    EXPECT_EQ(dialog.rows().size(), 4u);
    // S0 belongs to shift 2, so this search can find it only because the chip was switched to all
    // invoices just before.
    dialog.searchField()->setText("S0");
    loaded(dialog);
    ASSERT_EQ(dialog.rows().size(), 1u);
    dialog.reprintRow(dialog.rows()[0]);
    EXPECT_EQ(log, std::vector<std::string>{"reprint " + std::to_string(dialog.rows()[0].id) + " thermal"});
    dialog.returnRow(dialog.rows()[0]);  // refused: the right is missing
    EXPECT_EQ(log.size(), 1u);
    // A refused return must leave the dialog open, so its result stays at the initial value and
    // the log does not grow.
    EXPECT_NE(dialog.result(), QDialog::Accepted);
}

// The reverse set of rights: returns are allowed and reprints are not.
TEST(RecentInvoicesDialog, ReprintNeedsItsRightAndReturnClosesFirst) {
    TradeBook book;
    insert(book, "sale", "S1", 100, std::nullopt);
    std::vector<std::string> log;
    RecentInvoicesDialog dialog(&book.db(), {}, std::nullopt, kAccent, hooksWith({"inv.sale_return"}, &log));
    loaded(dialog);
    EXPECT_FALSE(dialog.shiftChip());  // no shift, no chip
    EXPECT_EQ(dialog.findChildren<QToolButton*>("recent-reprint").size(), 0);
    // Calling the action directly gets round the absent button, which shows that the right is
    // tested in the action as well as when the buttons are built.
    dialog.reprintRow(dialog.rows()[0]);
    EXPECT_TRUE(log.empty());
    // With the right present, the same call accepts the dialog and reaches the hook with the row's
    // number.
    dialog.returnRow(dialog.rows()[0]);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(log, std::vector<std::string>{"return S1"});
}

// With no documents the dialog shows its own label in place of rows, and the footer still prints a
// formatted zero.
TEST(RecentInvoicesDialog, AnEmptyListSaysSo) {
    TradeBook book;
    std::vector<std::string> log;
    RecentInvoicesDialog dialog(&book.db(), {}, std::nullopt, kAccent, hooksWith({}, &log));
    loaded(dialog);
    ASSERT_TRUE(dialog.findChild<QLabel*>("recent-empty"));
    EXPECT_EQ(dialog.totalLabel()->text().toStdString(), "الإجمالي: 0.00");
}

// The list is read on a worker: while a read stands at the gate the UI thread answers and the dialog shows its
// loading bar; a search typed meanwhile starts its own read, and only the one started last is shown.
TEST(RecentInvoicesDialog, ReadsOnAWorkerAndShowsOnlyTheLatestSearch) {
    TradeBook book;
    insert(book, "sale", "S1", 100, std::nullopt);
    insert(book, "sale", "S2", 40, std::nullopt);
    // The wrapper and the gate are declared before the dialog, so they are destroyed after it and
    // stay valid for its reads.
    testing::ThreadRecordingGateway recorded(book.db());
    testing::TestGate gate;
    // The text matches the FROM clause of the list query, so the read stops there until the gate
    // opens.
    recorded.holdAt("FROM invoices i", &gate);
    std::vector<std::string> log;
    RecentInvoicesDialog dialog(&recorded, {}, std::nullopt, kAccent, hooksWith({"pos.reprint"}, &log));
    dialog.show();
    // Once the gate is reached the read is certainly under way, so the loading checks below do not
    // depend on timing.
    ASSERT_TRUE(gate.waitReached());
    EXPECT_TRUE(testing::uiThreadAnswers());
    EXPECT_TRUE(dialog.loading());
    ASSERT_TRUE(dialog.findChild<QWidget*>("recent-loading"));
    EXPECT_TRUE(dialog.findChild<QWidget*>("recent-loading")->isVisible());
    // Typed while the first read is still held, so two reads overlap: the unfiltered one would
    // bring S1 and S2, the later one S2 alone.
    dialog.searchField()->setText("S2");
    gate.open();
    loaded(dialog);
    // Shows that the held statement did not run on the thread that owns the widgets.
    EXPECT_FALSE(gate.passedOnTestThread());
    ASSERT_EQ(dialog.rows().size(), 1u);
    EXPECT_EQ(dialog.rows()[0].docNo, "S2");
    // A single invoice has its own wording without a digit, unlike the counted form used for
    // three.
    EXPECT_EQ(dialog.countLabel()->text().toStdString(), "فاتورة واحدة");
    testing::settleBackground();  // the first read's late answer changes nothing
    ASSERT_EQ(dialog.rows().size(), 1u);
}

// Setting the field replaces the prefilled phone. Arabic and Latin commas both separate numbers,
// surrounding spaces are dropped, and the empty piece between two commas yields no recipient.
TEST(WhatsAppRecipientsDialog, ReadsEveryNumberAndWarnsWhenNotLinked) {
    WhatsAppRecipientsDialog dialog("إرسال الفاتورة عبر واتساب", "0501112222", false);
    ASSERT_TRUE(dialog.notReadyNote());
    EXPECT_EQ(dialog.notReadyNote()->text().toStdString(), "واتساب غير مربوط الآن — يُحفظ في الصادر ويُرسل عند ربطه");
    dialog.field()->setText(" 0501 ، 0502,, 0503 ");
    EXPECT_EQ(dialog.recipients(), (std::vector<std::string>{"0501", "0502", "0503"}));
    WhatsAppRecipientsDialog ready("x", "", true);
    EXPECT_FALSE(ready.notReadyNote());
}

TEST(ProfitBreakdownDialog, ShowsTheDocumentDiscountAboveTheNetProfit) {
    // Two cartons of 12 pieces sell at 60 each and a piece costs 4, so a carton costs 48 and earns
    // 12. Two earn 24, and the discount of 10 leaves 14.
    DocumentLine l = testing::itemLine(1, 2, 60, 15);
    l.unit_factor = 12;
    ProfitBreakdownDialog dialog({l}, {{1, 4}}, 10, kAccent);
    EXPECT_EQ(dialog.documentDiscountLabel()->text().toStdString(), "10.00");
    EXPECT_EQ(dialog.netProfitLabel()->text().toStdString(), "14.00");
    // The dialog is never shown, so the layout has to be run by hand before the labels' positions
    // can be compared.
    dialog.layout()->activate();
    EXPECT_LT(dialog.documentDiscountLabel()->geometry().y(), dialog.netProfitLabel()->geometry().y());
    ProfitBreakdownDialog empty({}, {}, 0, kAccent);
    ASSERT_TRUE(empty.findChild<QLabel*>("profit-empty"));
    EXPECT_EQ(empty.netProfitLabel()->text().toStdString(), "0.00");
}

// Screenshots of the recent invoices and the profit breakdown, Arabic and English (when TESVAR_SHOTS_DIR is set).
TEST(RecentInvoicesDialog, Screenshots) {
    const char* dir = std::getenv("TESVAR_SHOTS_DIR");
    if (!dir) GTEST_SKIP();
    TradeBook book;
    insert(book, "sale", "INV-1041", 345, 3);
    insert(book, "sale_return", "RS-0007", 57.5, 3);
    insert(book, "quote", "QT-0112", 1200, 3);
    std::vector<std::string> log;
    DocumentLine a = testing::itemLine(1, 2, 60, 15, "قهوة عربية");
    a.unit_factor = 12;
    a.unit_name = "كرتون";
    DocumentLine b = testing::itemLine(2, 3, 8, 15, "شاي أخضر");
    b.unit_name = "علبة";
    // Language and direction are set before the dialogs are built, because their texts are made
    // during construction.
    for (const std::string lang : {"ar", "en"}) {
        setUiLanguage(lang);
        QApplication::setLayoutDirection(lang == "ar" ? Qt::RightToLeft : Qt::LeftToRight);
        RecentInvoicesDialog dialog(&book.db(), {}, 3, kAccent, hooksWith({"pos.reprint", "inv.sale_return"}, &log));
        dialog.show();
        loaded(dialog);
        // Lets the pending show and layout events run, so the picture has the final arrangement.
        QCoreApplication::processEvents();
        dialog.grab().save(QString::fromStdString(std::string(dir) + "/recent-" + lang + ".png"));
        ProfitBreakdownDialog profit({a, b}, {{1, 4}, {2, 5}}, 12, kAccent);
        profit.show();
        QCoreApplication::processEvents();
        profit.grab().save(QString::fromStdString(std::string(dir) + "/profit-" + lang + ".png"));
    }
    // Both settings belong to the whole process; the other tests here compare Arabic texts, so
    // Arabic is put back.
    setUiLanguage("ar");
    QApplication::setLayoutDirection(Qt::RightToLeft);
}

}  // namespace
}  // namespace tesvar
