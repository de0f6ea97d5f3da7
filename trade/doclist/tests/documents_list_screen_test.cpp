// The documents list and the credit invoices screen as widgets: what they load and show, the payment filter
// buttons, the menu of a row, and the total left to collect.
#include <gtest/gtest.h>

#include <algorithm>

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QLineEdit>
#include <QTimer>
#include <QLabel>
#include <QPushButton>

#include <cstdlib>
#include <functional>
#include <map>

#include "core/errors/errors.h"
#include "core/text/translation.h"
#include "trade/doclist/screens/documents_list_screen.h"
#include "trade/documents/tests/trade_fixture.h"
#include "ui/widgets/data_table_view.h"

namespace tesvar::testing {
namespace {

const QColor kSales(0x1E, 0x63, 0xB5);

// Runs everything the widgets have queued, so a test can read them as a user would see them.
// processEvents alone does not carry out deleteLater outside a running event loop, hence the
// explicit DeferredDelete pass. The two steps repeat because deleting a widget can post new
// events, which the next pass delivers.
void runQueued() {
    for (int pass = 0; pass < 3; ++pass) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Does nothing unless TESVAR_SHOT_DIR is set, so an ordinary run writes no files. When it is set,
// the screen is also resized to a fixed size, which makes pictures of different runs comparable.
// No check should therefore depend on the width or height of the screen after this call.
void keepPicture(QWidget& screen, const char* name) {
    if (const char* dir = std::getenv("TESVAR_SHOT_DIR")) {
        screen.resize(1300, 520);
        screen.grab().save(QString::fromUtf8(dir) + "/" + name + ".png");
    }
}

// Answers the next modal dialog when the event loop turns to it.
void onNextDialog(std::function<void(QDialog*)> answer) {
    // The timer must be set before the call that opens the dialog: that call blocks in the
    // dialog's own event loop, and it is there that the timer fires. If the event loop runs in
    // between, for instance through runQueued, the timer fires with no dialog open and the
    // assertion fails. The answer is captured by value because the parameter is gone by then.
    QTimer::singleShot(0, [answer] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        // A fatal assertion leaves only the lambda it stands in; the test marks a failure but goes
        // on after the dialog call.
        ASSERT_NE(dialog, nullptr);
        answer(dialog);
    });
}

// Runs the collection dialog of the invoice with the typed amount (empty: the proposed one) and reloads.
bool collectInvoiceAnswer(CreditInvoicesScreen& screen, TradeBook& book, std::int64_t id, const QString& typed) {
    onNextDialog([typed](QDialog* d) {
        auto* amount = d->findChild<QLineEdit*>(QStringLiteral("collect-amount"));
        ASSERT_NE(amount, nullptr);
        if (!typed.isEmpty()) {
            amount->setText(typed);
            // setText emits textChanged but not textEdited, which Qt keeps for input typed by the
            // user. Emitting it by hand lets whatever listens for typing react as it would to a
            // real key press.
            emit amount->textEdited(typed);
        }
        d->accept();
    });
    // Blocks until the dialog is closed; the answer queued above runs inside this call. The dialog
    // is opened directly and not from a button of the screen, so the rows are reloaded afterwards,
    // and only when a collection was made.
    const bool done = collectInvoiceWithDialog(&screen, &book.db(), book.context().ledger, id, std::nullopt, std::nullopt);
    if (done) screen.reload();
    return done;
}

// Saves a credit sale of one unit at 100 to the book's customer, so the amount paid decides what
// is left: 40 paid leaves 60, and 100 paid leaves nothing. With draft set the sale still waits for
// approval. Returns the id of the saved invoice.
std::int64_t creditSale(TradeBook& book, std::int64_t item, double paid, bool draft = false) {
    TradeDocument d = doc("sale", {itemLine(item, 1, 100)});
    d.partner_id = book.customer();
    d.payment_method = "credit";
    d.paid_amount = paid;
    return book.service()->saveTradeDocument(d, std::nullopt, draft);
}

TEST(DocumentsListScreen, LoadsCountsFiltersAndOffersTheRowMenu) {
    TradeBook book(TradeSettings{{"sales.allow_edit_posted", "1"}});
    const auto item = book.addItem("A");
    book.receive(item, 10, 30);
    creditSale(book, item, 100);
    const auto owing = creditSale(book, item, 40);
    const auto draft = creditSale(book, item, 0, true);
    // Gives every document one fixed date within the month of the 2026-01-31 handed to the screen,
    // whatever date the save gave it. What the list loads then does not depend on the day the test
    // runs.
    book.db().execute("UPDATE invoices SET doc_date = '2026-01-10'");
    DocumentsListHooks hooks;
    // Filled by the hook through a reference, so it is declared before the screen that holds the
    // hook and outlives it.
    std::vector<ListTabRequest> opened;
    hooks.openTab = [&](QWidget*, const ListTabRequest& r) { opened.push_back(r); };
    DocumentsListScreen screen(&book.db(), book.context(), "sale", "2026-01-31", hooks, kSales);
    runQueued();
    auto* count = screen.findChild<QLabel*>(QStringLiteral("inv-list-count"));
    ASSERT_TRUE(count);
    // The settled sale, the part-paid one and the draft all count. From three on the text carries
    // a digit; one and two documents are written as words, as the checks for a single row and for
    // two rows show.
    EXPECT_EQ(count->text(), QStringLiteral("3 مستندات"));
    EXPECT_EQ(screen.table()->model()->loadedRows(), 3);
    keepPicture(screen, "doc-list-sales");

    auto* unpaid = screen.findChild<QPushButton*>(QStringLiteral("inv-pay-unpaid"));
    ASSERT_TRUE(unpaid);
    // Of the three sales only the one with 40 of 100 paid passes this filter. The sale paid in
    // full is left out, and so is the draft, although nothing has been paid on it.
    unpaid->click();
    runQueued();
    ASSERT_EQ(screen.state().rows().size(), 1u);
    EXPECT_EQ(toIntOrZero(screen.state().rows().front()["id"]), owing);
    EXPECT_EQ(count->text(), QStringLiteral("مستند واحد"));
    std::vector<std::string> tips;
    for (const auto& b : screen.actionsOf(screen.state().rows().front())) tips.push_back(b.tooltip);
    // The whole vector is compared, so the order of the buttons matters as well as their presence.
    // The labels button is absent because these hooks announce no label screen.
    EXPECT_EQ(tips, (std::vector<std::string>{"سداد بسند قبض", "مرتجع هذه الفاتورة", "حذف"}));
    screen.runAction(RowAction::makeReturn, screen.state().rows().front());
    ASSERT_EQ(opened.size(), 1u);
    // The key is built from the id of the source invoice, and the kind of the new document follows
    // from the list's own: a sale gives a sale_return.
    EXPECT_EQ(opened[0].key, "ret-" + std::to_string(owing));
    EXPECT_EQ(opened[0].args.at("kind"), "sale_return");

    screen.findChild<QPushButton*>(QStringLiteral("inv-pay-all"))->click();
    runQueued();
    for (const auto& r : screen.state().rows())
        if (toIntOrZero(r["id"]) == draft) EXPECT_EQ(statusChip("sale", r).text, "مسودّة");
}

// The sales list open in its tab while a sale is saved in another: choosing the list's tab again shows the
// new sale, without a press of «عرض».
TEST(DocumentsListScreen, ASaleSavedInAnotherTabShowsWhenTheListsTabIsChosenAgain) {
    TradeBook book;
    const auto item = book.addItem("A");
    book.receive(item, 10, 30);
    creditSale(book, item, 100);
    book.db().execute("UPDATE invoices SET doc_date = '2026-01-10'");
    DocumentsListScreen screen(&book.db(), book.context(), "sale", "2026-01-31", {}, kSales);
    screen.show();
    runQueued();
    auto* count = screen.findChild<QLabel*>(QStringLiteral("inv-list-count"));
    ASSERT_TRUE(count);
    EXPECT_EQ(count->text(), QStringLiteral("مستند واحد"));

    // Hiding and showing the widget stands for leaving the tab and coming back. Nothing tells the
    // screen about the sale saved meanwhile, so the second show is what has to bring the new row
    // in.
    screen.hide();  // another tab is chosen, a sale is saved there
    const auto second = creditSale(book, item, 50);
    book.db().execute("UPDATE invoices SET doc_date = '2026-01-12' WHERE id = ?", {second});
    screen.show();
    runQueued();
    EXPECT_EQ(count->text(), QStringLiteral("مستندان"));
    ASSERT_EQ(screen.state().rows().size(), 2u);
    // The state's rows and the table's model are checked apart, since a reload that filled only
    // the state would leave the table showing the old list.
    EXPECT_EQ(screen.table()->model()->loadedRows(), 2);
}

// With the label screen there, sale and purchase rows offer their items' labels as a tab of that screen.
TEST(DocumentsListScreen, ASaleOffersTheLabelsOfItsItemsWhenTheLabelScreenIsThere) {
    TradeBook book;
    const auto item = book.addItem("A");
    book.receive(item, 10, 30);
    const auto sale = creditSale(book, item, 100);
    book.db().execute("UPDATE invoices SET doc_date = '2026-01-10'");
    // Each round builds its own hooks, request list and screen, so nothing opened in one round can
    // satisfy the checks of the other. The round without a label screen ends once the action is
    // found missing; only the other one runs it.
    for (const bool labelScreen : {false, true}) {
        SCOPED_TRACE(labelScreen ? "label screen" : "no label screen");
        DocumentsListHooks hooks;
        std::vector<ListTabRequest> opened;
        hooks.openTab = [&](QWidget*, const ListTabRequest& r) { opened.push_back(r); };
        hooks.labelScreen = labelScreen;
        DocumentsListScreen screen(&book.db(), book.context(), "sale", "2026-01-31", hooks, kSales);
        runQueued();
        ASSERT_EQ(screen.state().rows().size(), 1u);
        const auto actions = screen.actionsOf(screen.state().rows().front());
        const bool offered = std::any_of(actions.begin(), actions.end(), [](const RowActionButton& b) {
            return b.action == RowAction::labels && b.tooltip == "طباعة ملصقات أصناف الفاتورة";
        });
        EXPECT_EQ(offered, labelScreen);
        if (!labelScreen) continue;
        screen.runAction(RowAction::labels, screen.state().rows().front());
        ASSERT_EQ(opened.size(), 1u);
        EXPECT_EQ(opened[0].key, "labels-" + std::to_string(sale));
        EXPECT_EQ(opened[0].screen, "LabelPrintScreen");
        EXPECT_EQ(opened[0].args.at("document_id"), std::to_string(sale));
        // rfind with position 0 can match only at the start, so this reads as "the title starts
        // with"; what follows the prefix is left open.
        EXPECT_EQ(opened[0].title.rfind("ملصقات فاتورة ", 0), 0u);
    }
}

// Converting a quotation: with pos.use it goes to the cashier's cart, without it to a sales invoice in the editor.
TEST(DocumentsListScreen, AQuotationGoesToTheCashierOnlyForAUserWithPosUse) {
    TradeBook book;
    const auto item = book.addItem("A");
    TradeDocument q = doc("quote", {itemLine(item, 2, 50)});
    q.partner_id = book.customer();
    const auto quote = book.service()->saveTradeDocument(q, std::nullopt, false);
    book.db().execute("UPDATE invoices SET doc_date = '2026-01-10'");
    for (const bool posUse : {true, false}) {
        SCOPED_TRACE(posUse ? "pos.use" : "no pos.use");
        InventoryContext context = book.context();
        // Grants every permission except pos.use, which follows the round. That key is thus the
        // only difference between the two rounds. The context is a copy, so the book's own
        // permissions stay as they were.
        context.ledger.hasPermission = [posUse](std::string_view key) { return key != "pos.use" || posUse; };
        DocumentsListHooks hooks;
        std::vector<ListTabRequest> opened;
        std::vector<std::int64_t> sent;
        hooks.openTab = [&](QWidget*, const ListTabRequest& r) { opened.push_back(r); };
        hooks.sendQuotationToCashier = [&](QWidget*, std::int64_t id) { sent.push_back(id); };
        DocumentsListScreen screen(&book.db(), context, "quote", "2026-01-31", hooks, kSales);
        runQueued();
        ASSERT_EQ(screen.state().rows().size(), 1u);
        screen.runAction(RowAction::convert, screen.state().rows().front());
        if (posUse) {
            // Each branch checks both destinations: the one that must receive the quotation and
            // the one that must stay empty. A conversion that went to the cashier and also opened
            // the editor would fail here.
            EXPECT_EQ(sent, std::vector<std::int64_t>{quote});
            EXPECT_TRUE(opened.empty());
        } else {
            EXPECT_TRUE(sent.empty());
            ASSERT_EQ(opened.size(), 1u);
            EXPECT_EQ(opened[0].key, "conv-" + std::to_string(quote));
            EXPECT_EQ(opened[0].args.at("convert_from_id"), std::to_string(quote));
        }
    }
}

// Sales with the e-invoice statuses of the column; the row ids by status ("" for a sale without a document).
std::map<std::string, std::int64_t> salesByEInvoiceStatus(TradeBook& book, std::int64_t item) {
    // Makes five sales that differ only in their e-invoice record. The empty status inserts no row
    // in zatca_docs at all, which is how a sale without a document looks to the list. The uuid is
    // built from the invoice id, so it differs from sale to sale.
    std::map<std::string, std::int64_t> out;
    for (const char* status : {"", "accepted", "rejected", "failed", "ready"}) {
        const auto id = creditSale(book, item, 100);
        if (*status)
            book.db().execute("INSERT INTO zatca_docs (invoice_id, uuid, status) VALUES (?, ?, ?)",
                              {id, "u-" + std::to_string(id), std::string(status)});
        out[status] = id;
    }
    book.db().execute("UPDATE invoices SET doc_date = '2026-01-10'");
    return out;
}

QString einvoiceText(DocumentsListScreen& screen, std::int64_t id) {
    auto* model = screen.table()->model();
    // With n columns the last index, n − 1, is the actions column, so this one is n − 2. A column
    // added after it would shift the index and make the checks read the wrong cell.
    const int column = model->columnCount() - 2;  // "الهيئة" stands before the actions
    // Pairs table row r with state row r, which holds only while the table shows the rows in the
    // state's order. An id that is not loaded gives an empty string, which matches none of the
    // expected labels.
    for (int r = 0; r < model->loadedRows(); ++r)
        if (toIntOrZero(screen.state().rows()[static_cast<std::size_t>(r)]["id"]) == id)
            return model->data(model->index(r, column), Qt::DisplayRole).toString();
    return {};
}

// Returns a copy, so the row stays usable when an action reloads the list and replaces the state's
// rows. An id that is not listed gives an empty Row.
Row rowOf(DocumentsListScreen& screen, std::int64_t id) {
    for (const auto& r : screen.state().rows())
        if (toIntOrZero(r["id"]) == id) return r;
    return {};
}

TEST(DocumentsListScreen, TheEInvoiceColumnLabelsAnswersAndSendsInPhaseTwoOnly) {
    TradeBook book(TradeSettings{{"sales.allow_edit_posted", "1"}});
    const auto item = book.addItem("A");
    book.receive(item, 10, 30);
    const auto ids = salesByEInvoiceStatus(book, item);
    std::vector<std::int64_t> sent, answered;
    std::function<void()> finishSend;
    DocumentsListHooks hooks;
    hooks.resendEInvoice = [&](QWidget*, const Row& row, std::function<void()> done) {
        sent.push_back(toIntOrZero(row["id"]));
        // The callback is kept and not called, so the send stays unfinished until the test calls
        // finishSend. This is what makes the state during a send observable.
        finishSend = std::move(done);
    };
    hooks.showEInvoiceAnswer = [&](QWidget*, const Row& row, std::function<void(bool)> done) {
        answered.push_back(toIntOrZero(row["id"]));
        // Finishes at once with false; the checks below expect that no send follows from it.
        done(false);
    };

    // Outside phase 2 the column is a grey dash and a tap does nothing.
    book.setSetting("zatca.phase", "phase1");
    {
        DocumentsListScreen screen(&book.db(), book.context(), "sale", "2026-01-31", hooks, kSales);
        runQueued();
        // The stored status is "rejected", yet the cell shows a dash: outside phase 2 the phase
        // decides the text, not the record.
        EXPECT_EQ(einvoiceText(screen, ids.at("rejected")), QStringLiteral("—"));
        screen.einvoiceCellTapped(rowOf(screen, ids.at("rejected")));
        screen.einvoiceCellTapped(rowOf(screen, ids.at("")));
        EXPECT_TRUE(sent.empty() && answered.empty());
    }

    book.setSetting("zatca.phase", "phase2");
    DocumentsListScreen screen(&book.db(), book.context(), "sale", "2026-01-31", hooks, kSales);
    runQueued();
    const std::vector<std::pair<std::string, const char*>> labels{
        {"", "لم تُجهَّز"}, {"accepted", "أُرسلت"}, {"rejected", "مرفوضة"}, {"failed", "تعذّر"}, {"ready", "بالانتظار"}};
    for (const auto& [status, label] : labels)
        EXPECT_EQ(einvoiceText(screen, ids.at(status)).toStdString(), label) << status;
    keepPicture(screen, "doc-list-einvoice");

    // A refused or failed document opens the answer; a sent one does nothing; one without a document is sent.
    screen.einvoiceCellTapped(rowOf(screen, ids.at("rejected")));
    screen.einvoiceCellTapped(rowOf(screen, ids.at("failed")));
    screen.einvoiceCellTapped(rowOf(screen, ids.at("accepted")));
    EXPECT_EQ(answered, (std::vector<std::int64_t>{ids.at("rejected"), ids.at("failed")}));
    EXPECT_TRUE(sent.empty());
    screen.einvoiceCellTapped(rowOf(screen, ids.at("")));
    // The hook has run but has not called its callback, so exactly one send is recorded and the
    // state still counts as sending.
    ASSERT_EQ(sent, std::vector<std::int64_t>{ids.at("")});
    EXPECT_TRUE(screen.state().sending);

    // While it runs every row's send is disabled and a second tap starts nothing.
    auto resendOf = [&](std::int64_t id) -> std::optional<RowActionButton> {
        for (const auto& b : screen.actionsOf(rowOf(screen, id)))
            if (b.action == RowAction::resendEInvoice) return b;
        return std::nullopt;
    };
    ASSERT_TRUE(resendOf(ids.at("ready")));
    EXPECT_FALSE(resendOf(ids.at("ready"))->enabled);
    EXPECT_FALSE(resendOf(ids.at("accepted")));
    // The cell is a second way to start a send besides the button, so it needs its own guard; the
    // count must stay at one.
    screen.einvoiceCellTapped(rowOf(screen, ids.at("ready")));
    EXPECT_EQ(sent.size(), 1u);

    // Once it has finished the list reloads with the new status and the sends are offered again.
    book.db().execute("INSERT INTO zatca_docs (invoice_id, uuid, status) VALUES (?, 'u-new', 'accepted')", {ids.at("")});
    // The row inserted just before stands for the authority's answer. Finishing clears the sending
    // flag and reloads within the call: the new label is read straight away, with no runQueued in
    // between.
    finishSend();
    EXPECT_FALSE(screen.state().sending);
    EXPECT_EQ(einvoiceText(screen, ids.at("")).toStdString(), "أُرسلت");
    EXPECT_TRUE(resendOf(ids.at("ready"))->enabled);
    screen.runAction(RowAction::resendEInvoice, rowOf(screen, ids.at("ready")));
    EXPECT_EQ(sent.back(), ids.at("ready"));

    // The labels in English, left to right.
    setUiLanguage("en");
    QApplication::setLayoutDirection(Qt::LeftToRight);
    {
        // A new screen is needed here, because the last resend was never finished and the earlier
        // screen is still sending. Only labels are read from this one.
        DocumentsListScreen english(&book.db(), book.context(), "sale", "2026-01-31", hooks, kSales);
        runQueued();
        const std::vector<std::pair<std::string, const char*>> englishLabels{
            {"", "Sent"} /* sent above */, {"accepted", "Sent"}, {"rejected", "Rejected"}, {"failed", "Failed"},
            {"ready", "Pending"}};
        for (const auto& [status, label] : englishLabels)
            EXPECT_EQ(einvoiceText(english, ids.at(status)).toStdString(), label) << status;
        keepPicture(english, "doc-list-einvoice-en");
    }
    // Language and layout direction belong to the whole process, so both are put back to Arabic;
    // otherwise tests that run later would compare their Arabic texts with English ones.
    setUiLanguage("ar");
    QApplication::setLayoutDirection(Qt::RightToLeft);
}

TEST(CreditInvoicesScreen, ListsWhatIsLeftWithItsTotal) {
    TradeBook book;
    const auto item = book.addItem("A");
    book.receive(item, 10, 30);
    creditSale(book, item, 40);
    creditSale(book, item, 100);
    CreditInvoicesScreen screen(&book.db(), book.context().ledger, false, kSales);
    runQueued();
    // 40 paid of 100 leaves 60 to collect, and the sale paid in full is not listed. The total is
    // therefore 60.00 as well, compared by its ending so that a caption may stand before it.
    ASSERT_EQ(screen.rows().size(), 1u);
    EXPECT_NEAR(screen.rows().front().remaining, 60, 1e-9);
    auto* total = screen.findChild<QLabel*>(QStringLiteral("credit-total"));
    ASSERT_TRUE(total);
    EXPECT_TRUE(total->text().endsWith(QStringLiteral("60.00")));
    keepPicture(screen, "doc-list-credit");
    // The only owing sale belongs to a registered customer, so the walk-in scope is empty. The
    // rows are read without runQueued, since a scope change reloads at once.
    screen.setScope("walkin");
    EXPECT_TRUE(screen.rows().empty());
}

// The screen keeps one collection service for its whole life: every reload, scope change and collection
// uses it. Without a company open the first list load says so, and nothing is listed.
TEST(CreditInvoicesScreen, KeepsOneCollectionServiceAcrossReloads) {
    TradeBook book;
    const auto item = book.addItem("A");
    book.receive(item, 10, 30);
    creditSale(book, item, 40);
    CreditInvoicesScreen screen(&book.db(), book.context().ledger, false, kSales);
    runQueued();
    // Keeps the address, not a copy: equal addresses after a reload and two scope changes show
    // that the same object is still in use.
    CollectionService* first = &screen.openCollectionService();
    screen.reload();
    screen.setScope("registered");
    screen.setScope("all");
    EXPECT_EQ(&screen.openCollectionService(), first);
    EXPECT_EQ(screen.rows().size(), 1u);

    // Building the screen and running its first load without a database must not let an exception
    // out. Asking for the service directly, in contrast, throws a DbException with the message
    // checked below.
    CreditInvoicesScreen closed(nullptr, book.context().ledger, false, kSales);
    runQueued();
    EXPECT_TRUE(closed.rows().empty());
    try {
        closed.openCollectionService();
        ADD_FAILURE() << "a screen without a company has no collection service";
    } catch (const DbException& e) {
        EXPECT_EQ(e.message(), "لا يوجد اتصال بقاعدة البيانات");
    }
}

TEST(DocumentsListScreen, ApprovingAndDeletingFromTheRowAskFirstAndReload) {
    TradeBook book(TradeSettings{{"sales.allow_edit_posted", "1"}});
    const auto item = book.addItem("A");
    book.receive(item, 10, 30);
    const auto draft = creditSale(book, item, 0, true);
    book.db().execute("UPDATE invoices SET doc_date = '2026-01-10'");
    DocumentsListScreen screen(&book.db(), book.context(), "sale", "2026-01-31", {}, kSales);
    runQueued();
    ASSERT_EQ(screen.state().rows().size(), 1u);
    // Declining changes nothing.
    onNextDialog([](QDialog* d) { d->reject(); });
    // The declining answer is queued first, and the status is then read from the database and not
    // from the screen, so a draft approved in spite of the refusal could not hide behind a stale
    // row.
    screen.runAction(RowAction::approve, screen.state().rows().front());
    EXPECT_EQ(book.rows("SELECT status FROM invoices WHERE id = ?", {draft}).front().text("status"), "draft");
    onNextDialog([](QDialog* d) { d->accept(); });
    screen.runAction(RowAction::approve, screen.state().rows().front());
    EXPECT_EQ(book.rows("SELECT status FROM invoices WHERE id = ?", {draft}).front().text("status"), "open");
    EXPECT_EQ(statusChip("sale", screen.state().rows().front()).text, "غير مسدّدة");
    // Ten units were received and the sale holds one, so approval leaves 9. Deleting the approved
    // sale gives the unit back, and the last check finds 10 again.
    EXPECT_DOUBLE_EQ(book.stockQty(item), 9);
    onNextDialog([](QDialog* d) { d->accept(); });
    screen.runAction(RowAction::remove, screen.state().rows().front());
    EXPECT_EQ(book.count("SELECT COUNT(*) FROM invoices WHERE id = ?", {draft}), 0);
    EXPECT_TRUE(screen.state().rows().empty());
    EXPECT_DOUBLE_EQ(book.stockQty(item), 10);
}

TEST(CreditInvoicesScreen, APartCollectionLowersTheRowAndAFullOneRemovesIt) {
    TradeBook book;
    const auto item = book.addItem("A");
    book.receive(item, 10, 30);
    const auto id = creditSale(book, item, 40);
    CreditInvoicesScreen screen(&book.db(), book.context().ledger, false, kSales);
    runQueued();
    ASSERT_EQ(screen.rows().size(), 1u);
    // 60 is owed, as 40 of 100 was paid with the sale. Collecting 25 leaves 35, and the second
    // dialog, left at its proposed amount, takes those 35 and empties the list. Each collection
    // keeps a row of its own, hence two in the end.
    ASSERT_TRUE(collectInvoiceAnswer(screen, book, id, "25"));
    ASSERT_EQ(screen.rows().size(), 1u);
    EXPECT_NEAR(screen.rows().front().remaining, 35, 1e-9);
    ASSERT_TRUE(collectInvoiceAnswer(screen, book, id, ""));  // the proposed amount: everything left
    EXPECT_TRUE(screen.rows().empty());
    EXPECT_EQ(book.count("SELECT COUNT(*) FROM invoice_collections WHERE invoice_id = ?", {id}), 2);
}

TEST(DocumentKindsLogScreen, EverySwitchStartsAFreshListOfTheChosenKind) {
    TradeBook book;
    std::vector<std::string> built;
    DocumentKindsLogScreen log({{"quote", "عروض الأسعار", "log-quotes"}, {"sale_order", "طلبات البيع", "log-orders"}},
                               "المستند المستورَد إلى فاتورة يُقفل تلقائياً",
                               [&](const std::string& kind) -> QWidget* {
                                   // Records each call of the factory, so the final comparison
                                   // shows how often a list was built and for which kind. Going
                                   // back to quotations adds "quote" a second time: lists are not
                                   // kept for reuse.
                                   built.push_back(kind);
                                   return new DocumentsListScreen(&book.db(), book.context(), kind, "2026-01-31", {}, kSales);
                               },
                               kSales);
    runQueued();
    EXPECT_EQ(log.kind(), "quote");
    auto* first = qobject_cast<DocumentsListScreen*>(log.list());
    ASSERT_TRUE(first);
    // The search text marks the first list. A newly built one starts with an empty text, so
    // finding it empty after the return shows that neither the old list nor its filter was carried
    // over.
    first->state().searchText = "X";
    log.findChild<QPushButton*>(QStringLiteral("log-orders"))->click();
    runQueued();
    EXPECT_EQ(log.kind(), "sale_order");
    EXPECT_TRUE(log.findChild<QPushButton*>(QStringLiteral("log-orders"))->isChecked());
    log.findChild<QPushButton*>(QStringLiteral("log-quotes"))->click();
    runQueued();
    auto* again = qobject_cast<DocumentsListScreen*>(log.list());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->state().kind(), "quote");
    EXPECT_TRUE(again->state().searchText.empty());
    EXPECT_EQ(built, (std::vector<std::string>{"quote", "sale_order", "quote"}));
}

}  // namespace
}  // namespace tesvar::testing
