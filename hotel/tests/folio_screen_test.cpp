// The reservation folio page on a real company file: a charge posted, a payment received and the payment
// corrected with the keyboard alone; a cancellation that leaves a deposit warns about it; a refused action is
// followed by a load, so the page shows what the file holds.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QKeyEvent>
#include <QTest>

#include "core/format/money.h"
#include "database/gateway/data_gateway.h"
#include "hotel/checkin/guest_reporting_handover.h"
#include "hotel/folio/folio_service.h"
#include "hotel/reservations/reservation_service.h"
#include "hotel/setup/hotel_setup_service.h"
#include "trade/partners/partner_service.h"
#include "hotel/screens/reservation_folio_screen.h"
#include "hotel/testing/hotel_fixture.h"
#include "hotel/testing/no_guest_reports.h"
#include "hotel/tests/folio_test_support.h"
#include "ui/tests/ui_screens_test_util.h"
#include "ui/widgets/feedback.h"

namespace tesvar {
namespace {

using testing::HotelFixture;
using testing::waitUntil;

using NoReports = testing::NoGuestReports;

// A company file with one stay and the folio page on it. The hotel is declared before the screen,
// so the screen is destroyed first, while the context it asks for can still be made. The screen's
// context function holds this fixture's address, so the fixture must stay where it is.
struct PageFixture {
    HotelFixture hotel;
    std::int64_t type = 0, stay = 0;
    // Read anew each time the page asks for a context. A test that needs fewer rights replaces the
    // set before open(), so the first load already works with them.
    std::set<std::string> rights = {"hotel.view", "hotel.reserve", "hotel.frontdesk", "hotel.cashier", "hotel.rates",
                                    "hotel.void"};
    std::unique_ptr<ReservationFolioScreen> screen;

    // The business date is 5 March. A stay in house arrived on the 2nd; with another status it
    // arrives on the 9th, still ahead. Both leave on the 12th, so the departure is early unless a
    // test makes its own stay.
    explicit PageFixture(const std::string& status = "in_house") {
        testing::seedCompany(hotel);
        hotel.setBusinessDate("2024-03-05");
        type = hotel.addRoomType("STD", 300);
        stay = hotel.addStay({.guest = "منصور", .status = status, .typeId = type, .roomId = hotel.addRoom("204", type),
                              .arrival = status == "in_house" ? "2024-03-02" : "2024-03-09", .departure = "2024-03-12"});
    }
    void open() {
        screen = std::make_unique<ReservationFolioScreen>([this] { return hotel.contextWith(rights); }, stay, nullptr,
                                                          std::make_shared<NoReports>());
        screen->resize(1280, 720);
        screen->show();
        // Loading does not end within show(), so the tests may touch the page only after a first
        // load was shown and no work is pending.
        ASSERT_TRUE(waitUntil([&] { return screen->loadsShown() >= 1 && screen->pending() == 0; }));
    }
    void settle() { ASSERT_TRUE(waitUntil([&] { return screen->pending() == 0; })); }
    QDialog* dialogNamed(const QString& name) {
        QDialog* found = nullptr;
        // A dialog opens some time after the key or click that asks for it, and the one before it
        // may still be up, so the search is repeated until the open dialog is visible and carries
        // the expected object name.
        waitUntil([&] {
            found = screen->openDialog();
            return found && found->isVisible() && found->objectName() == name;
        });
        return found;
    }
    // The shown one: a page drawn before is hidden at once and deleted later.
    QPushButton* button(const char* name) {
        // Buttons are found by object name, which is their Arabic label. A null result means that
        // no such button is visible, and the tests use it to show that an action is not offered.
        for (QPushButton* b : screen->findChildren<QPushButton*>(QString::fromUtf8(name)))
            if (b->isVisible()) return b;
        return nullptr;
    }
    QString title() {
        for (QLabel* l : screen->findChildren<QLabel*>(QStringLiteral("title")))
            if (l->isVisible()) return l->text();
        return {};
    }
    // The text of the message now showing, or an empty string when there is none. Further messages
    // wait behind it until advance() is called.
    std::string toast() {
        const ToastMessage* t = MessageArea::of(screen.get())->current();
        return t ? t->text : std::string();
    }
};

// Typed one key at a time, Arabic letters and digits included.
void typeText(QWidget* field, const QString& text) {
    for (const QChar ch : text) {
        // The key code is 0 and the character travels in the event's text, which is what a line
        // edit inserts. This way letters and digits without a key code of their own can be typed
        // too.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(field, &press);
        QApplication::sendEvent(field, &release);
    }
}

// Selects and removes what the field holds before typing, for fields that open with a value or are
// filled a second time. typeText alone would add to the old text.
void typeInto(QWidget* field, const QString& text) {
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Backspace);
    typeText(field, text);
}

TEST(FolioScreen, PostReceiveAndCorrectWithTheKeyboardOnly) {
    PageFixture f;
    f.open();
    EXPECT_EQ(f.title().toStdString(), "حجز R" + std::to_string(f.stay) + " — منصور");

    // Post: the focus on «ترحيل», Space opens the dialog, the price is typed, Enter posts.
    QPushButton* post = f.button("ترحيل");
    ASSERT_NE(post, nullptr);
    // The focus is set by hand, but from here keys do the work: Space presses the focused button,
    // as it does for a user without a mouse.
    post->setFocus();
    QTest::keyClick(post, Qt::Key_Space);
    QDialog* dialog = f.dialogNamed(QString::fromUtf8("ترحيل على الحساب"));
    ASSERT_NE(dialog, nullptr);
    QWidget* price = dialog->findChild<QWidget*>(QStringLiteral("price"));
    // Waiting for the focus also checks that the dialog opens on the price, so that a user can
    // type at once.
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == price; }));
    typeInto(price, QString::fromUtf8("١٬٢٥٠"));  // Arabic-Indic digits and separator, as an Arabic keyboard types them
    QTest::keyClick(price, Qt::Key_Return);
    f.settle();
    // An idle page may not have taken over the new lines yet, so the test waits for the state
    // itself before it reads from it.
    ASSERT_TRUE(waitUntil([&] { return !f.screen->state().lines.empty(); }));
    ASSERT_EQ(f.screen->state().lines.size(), 1u);
    // Money is compared in whole halalas, which avoids comparing doubles: 1,250 typed is 125000.
    EXPECT_EQ(toHalalas(f.screen->state().lines[0].total), 125000);

    // Receive: the amount opens on the balance; Enter takes it.
    QPushButton* receive = f.button("قبض");
    receive->setFocus();
    QTest::keyClick(receive, Qt::Key_Space);
    dialog = f.dialogNamed(QString::fromUtf8("قبض على النافذة 1"));
    ASSERT_NE(dialog, nullptr);
    QWidget* amount = dialog->findChild<QWidget*>(QStringLiteral("amount"));
    // The field is filled with the window's balance, the 1250 just posted, so Enter without typing
    // receives the full sum.
    EXPECT_EQ(qobject_cast<QLineEdit*>(amount)->text(), QStringLiteral("1250.00"));
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == amount; }));
    QTest::keyClick(amount, Qt::Key_Return);
    f.settle();
    ASSERT_TRUE(waitUntil([&] { return f.screen->state().lines.size() == 2; }));
    const std::int64_t paid = f.screen->state().lines[1].id;
    EXPECT_EQ(f.screen->state().lines[1].kind, "payment");

    // Correct: the arrows reach the payment's row, Enter opens its sheet and the correction, Enter again.
    QTableWidget* table = nullptr;
    // Every load can leave a hidden table of the same name waiting to be deleted, so the visible
    // one is picked.
    for (QTableWidget* t : f.screen->findChildren<QTableWidget*>(QStringLiteral("lines")))
        if (t->isVisible()) table = t;
    ASSERT_NE(table, nullptr);
    table->setFocus();
    QTest::keyClick(table, Qt::Key_Home);
    QTest::keyClick(table, Qt::Key_Down);
    // Home goes to the charge and Down to the payment. The row is checked before Enter, since on
    // row 0 the test would go on to correct the charge.
    ASSERT_EQ(table->currentRow(), 1);
    QTest::keyClick(table, Qt::Key_Return);
    dialog = f.dialogNamed(QStringLiteral("lineSheet"));
    ASSERT_NE(dialog, nullptr);
    // Enter goes to whichever widget has the focus, so the test first waits until that is the
    // correction button of the sheet.
    ASSERT_TRUE(waitUntil([&] {
        auto* focused = qobject_cast<QPushButton*>(QApplication::focusWidget());
        return focused && focused->text() == QString::fromUtf8("تصحيح بقيد عكسي");
    }));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    dialog = f.dialogNamed(QString::fromUtf8("سبب التصحيح"));
    ASSERT_NE(dialog, nullptr);
    QWidget* reason = dialog->findChild<QWidget*>(QStringLiteral("reason"));
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == reason; }));
    typeText(reason, QString::fromUtf8("قبض مكرر"));
    QTest::keyClick(reason, Qt::Key_Return);
    f.settle();
    ASSERT_TRUE(waitUntil([&] { return f.screen->state().lines.size() == 3; }));
    // A correction deletes nothing. The payment stays with voided set to 1 and a third line points
    // back to it through void_of; 1250 and its reversal leave the window's payments at 0.
    EXPECT_EQ(queryInt(f.hotel.db(), "SELECT voided FROM htl_folio_lines WHERE id = ?", {paid}), 1);
    EXPECT_EQ(queryInt(f.hotel.db(), "SELECT COUNT(*) FROM htl_folio_lines WHERE void_of = ?", {paid}), 1);
    EXPECT_EQ(toHalalas(f.screen->state().windows[0].payments), 0);
}

TEST(FolioScreen, CashReceivedShowsTheChangeOfWhatWasHandedOverAndRefusesLess) {
    PageFixture f;
    f.open();
    const HotelContext context = f.hotel.contextWith(f.rights);
    // The charge is posted through the service and not through the page, so the page knows nothing
    // of it until reload() has finished.
    FolioService(context).postCharge(HotelSetupService(context).transactionCodeByCode("BRKF"), f.stay, 1250);
    f.screen->reload();
    ASSERT_TRUE(waitUntil([&] { return f.screen->state().lines.size() == 1 && f.screen->pending() == 0; }));

    f.button("قبض")->click();
    QDialog* dialog = f.dialogNamed(QString::fromUtf8("قبض على النافذة 1"));
    ASSERT_NE(dialog, nullptr);
    // Two separate fields: the amount to receive, already filled with 1250, and the cash handed
    // over, which serves to work out the change.
    auto* tendered = dialog->findChild<QLineEdit*>(QStringLiteral("tendered"));
    auto* change = dialog->findChild<QLabel*>(QStringLiteral("change"));
    ASSERT_NE(tendered, nullptr);
    ASSERT_NE(change, nullptr);
    EXPECT_TRUE(tendered->isVisible()) << "cash is the method a receipt opens on";
    EXPECT_FALSE(change->isVisible()) << "nothing handed over yet, no change to show";

    // Arabic-Indic digits are read here as well: 1300 handed over for 1250 leaves 50.00 to give
    // back.
    typeInto(tendered, QString::fromUtf8("١٣٠٠"));
    EXPECT_TRUE(change->isVisible());
    EXPECT_EQ(change->text().toStdString(), "الباقي للنزيل: 50.00");

    // Less than the amount: said as it is typed and refused on the button, nothing recorded.
    typeInto(tendered, QStringLiteral("1200"));
    // The same label turns from change to shortfall: 1250 - 1200 = 50.00 missing.
    EXPECT_EQ(change->text().toStdString(), "المبلغ المستلم أقل من المطلوب بـ 50.00");
    // The search starts at the dialog, because the page has a button of the same name that would
    // open a receipt and not confirm this one.
    dialog->findChild<QPushButton*>(QString::fromUtf8("قبض"))->click();
    f.settle();
    // The single line is the charge posted at the start, so the refused receipt wrote nothing. The
    // dialog is still open and the cash can be typed again.
    EXPECT_EQ(queryInt(f.hotel.db(), "SELECT COUNT(*) FROM htl_folio_lines"), 1);
    EXPECT_TRUE(dialog->isVisible());

    typeInto(tendered, QStringLiteral("1300"));
    dialog->findChild<QPushButton*>(QString::fromUtf8("قبض"))->click();
    f.settle();
    ASSERT_TRUE(waitUntil([&] { return f.screen->state().lines.size() == 2; }));
    EXPECT_EQ(toHalalas(f.screen->state().lines[1].total), 125000) << "the amount is recorded, not what was handed over";
}

TEST(FolioScreen, ACancelledStayWithADepositWarnsAndAFailedActionReloads) {
    PageFixture f("confirmed");
    // Recorded before open(), so the first load already shows a booking that holds money.
    FolioService(f.hotel.context()).recordFolioPayment(f.stay, "cash", 250);
    f.open();
    ASSERT_NE(f.button("إلغاء الحجز"), nullptr);

    // A refusal still reloads: the interim invoice of a window without charges.
    const int loads = f.screen->loadsShown();
    f.screen->issueInterimInvoice();
    f.settle();
    EXPECT_GT(f.screen->loadsShown(), loads);
    EXPECT_EQ(f.toast(), kFolioNoUninvoiced);
    // Puts the refusal away, otherwise it would still be the current message when the test waits
    // for the one about the cancellation.
    MessageArea::of(f.screen.get())->advance();

    f.button("إلغاء الحجز")->click();
    QDialog* dialog = f.dialogNamed(QString::fromUtf8("سبب الإلغاء"));
    ASSERT_NE(dialog, nullptr);
    QWidget* reason = dialog->findChild<QWidget*>(QStringLiteral("reason"));
    typeText(reason, QString::fromUtf8("طلب النزيل"));
    QTest::keyClick(reason, Qt::Key_Return);
    f.settle();
    // The reservation is tested for presence before its status is read, as the state may be
    // without one while the condition is polled.
    ASSERT_TRUE(waitUntil([&] { return f.screen->state().reservation && f.screen->state().reservation->status == "cancelled"; }));
    ASSERT_TRUE(waitUntil([&] { return f.toast() == "أُلغي الحجز"; }));
    MessageArea::of(f.screen.get())->advance();
    // Two messages were queued: the success comes first and the warning about the 250.00 shows
    // once the first is put away.
    EXPECT_EQ(f.toast(), "على الحجز عربون 250.00 — ردّه أو حوّله رسماً");
    // Cancelled: reinstating and the record remain.
    EXPECT_NE(f.button("إعادة الحجز"), nullptr);
    EXPECT_NE(f.button("السجل"), nullptr);
    EXPECT_EQ(f.button("التوجيه"), nullptr);
}

TEST(FolioScreen, WithoutTheCashierNoMoneyButtonsAndNoRouting) {
    PageFixture f;
    // Neither hotel.cashier nor hotel.void is in the set, and it is replaced before the page
    // opens.
    f.rights = {"hotel.view", "hotel.frontdesk"};
    f.open();
    for (const char* hidden : {"ترحيل", "قبض", "ردّ مبلغ", "نافذة جديدة", "التوجيه", "رسوم ثابتة"})
        EXPECT_EQ(f.button(hidden), nullptr) << hidden;
    // These buttons need no cashier. Finding them also proves that the page was drawn, so the
    // missing ones above are missing because of the rights.
    for (const char* shown : {"مغادرة مبكرة", "مرافق", "تنبيه / تتبّع", "السجل"}) EXPECT_NE(f.button(shown), nullptr) << shown;
}


TEST(FolioScreen, FixedChargesRoutingAndNotesDialogs) {
    PageFixture f;
    f.open();

    // Fixed charges: the amount typed with a thousands separator is added, listed, and deleted at once.
    f.button("رسوم ثابتة")->click();
    QDialog* dialog = f.dialogNamed(QString::fromUtf8("الرسوم الثابتة"));
    ASSERT_NE(dialog, nullptr);
    QWidget* amount = dialog->findChild<QWidget*>(QStringLiteral("amount"));
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == amount; }));
    typeText(amount, QStringLiteral("1,250"));
    QTest::keyClick(amount, Qt::Key_Return);
    f.settle();
    ASSERT_TRUE(waitUntil([&] { return queryInt(f.hotel.db(), "SELECT COUNT(*) FROM htl_fixed_charges") == 1; }))
        << f.toast();
    const Row charge = f.hotel.db().query("SELECT * FROM htl_fixed_charges")[0];
    // The separator typed is read as part of the number: 1,250 is stored as 1250.00.
    EXPECT_EQ(toHalalas(charge["amount"].realValue()), 125000);
    EXPECT_EQ(charge.text("freq"), "daily");
    EXPECT_EQ(charge.text("from_date"), "2024-03-05");
    // With no dates typed, the charge runs from the business date to the last night of the stay.
    // The departure is 12 March, so the last day charged is the 11th.
    EXPECT_EQ(charge.text("to_date"), "2024-03-11");
    // The emptied field shows that the dialog has taken the amount and is ready for the next
    // charge. It stays open, which is why the same pointer is used further on.
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<QLineEdit*>(amount)->text().isEmpty(); }));
    QPushButton* del = nullptr;
    // The assignment inside the condition is meant: it keeps the button once found. The list is
    // drawn after the charge is saved, so its first row's delete button may take a moment to
    // appear.
    ASSERT_TRUE(waitUntil([&] { return (del = dialog->findChild<QPushButton*>(QStringLiteral("delete-0"))) != nullptr; }));
    del->click();
    // Checked without waiting, because the deletion is done within the click.
    EXPECT_EQ(queryInt(f.hotel.db(), "SELECT COUNT(*) FROM htl_fixed_charges"), 0);
    // Closed so that the next search does not find this dialog still open.
    dialog->reject();

    // Routing: the editor starts on window 2 for a stay with one window; the rule is added, the dialog stays
    // open with it listed, and closing it loads the page again.
    const int loads = f.screen->loadsShown();
    f.button("التوجيه")->click();
    dialog = f.dialogNamed(QString::fromUtf8("التوجيه"));
    ASSERT_NE(dialog, nullptr);
    dialog->findChild<QPushButton*>(QString::fromUtf8("إضافة قاعدة"))->click();
    f.settle();
    ASSERT_TRUE(waitUntil([&] { return queryInt(f.hotel.db(), "SELECT COUNT(*) FROM htl_routing") == 1; }));
    EXPECT_EQ(queryInt(f.hotel.db(), "SELECT to_win FROM htl_routing"), 2);
    EXPECT_TRUE(dialog->isVisible());
    dialog->findChild<QPushButton*>(QString::fromUtf8("إغلاق"))->click();
    ASSERT_TRUE(waitUntil([&] { return f.screen->loadsShown() > loads && f.screen->pending() == 0; }));

    // A note: an empty text is refused and the dialog stays; a text saves and closes it.
    f.button("تنبيه / تتبّع")->click();
    dialog = f.dialogNamed(QString::fromUtf8("تنبيه أو تتبّع"));
    ASSERT_NE(dialog, nullptr);
    QWidget* body = dialog->findChild<QWidget*>(QStringLiteral("body"));
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == body; }));
    // Enter on the empty field tries to save, which is how the refusal is brought about.
    QTest::keyClick(body, Qt::Key_Return);
    f.settle();
    // The refusal shows on the dialog, which stays open with what was typed.
    ASSERT_TRUE(waitUntil([&] { return MessageArea::of(dialog)->current() != nullptr; }));
    // The message is looked for on the dialog's own message area, not with toast(), which reads
    // the page's.
    EXPECT_EQ(MessageArea::of(dialog)->current()->text, kNoteBodyRefusal);
    EXPECT_TRUE(dialog->isVisible());
    typeText(body, QString::fromUtf8("يطلب غرفة هادئة"));
    QTest::keyClick(body, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return f.screen->state().notes.size() == 1 && f.screen->pending() == 0; }));
    // Nothing was chosen for when the note shows, so this is the dialog's starting value.
    EXPECT_EQ(f.screen->state().notes[0].text("show_on"), "checkin");
}


// Takes one stay from the question through the check-out to the printed invoice. The stay is the
// test's own: its departure is the business date and its only charge, 350, lies on a window the
// company pays.
TEST(FolioScreen, TheCheckOutAsksWithItsLinesAndToastsTheInvoices) {
    PageFixture f;
    // A company with its own ledger account, as the customers screen saves it.
    LedgerContext ledger;
    // Grants what saving a partner needs and nothing else.
    ledger.hasPermission = [](std::string_view key) { return key == "partners.edit"; };
    Partner partner;
    partner.name = "شركة النور";
    partner.code = "CO-1";
    const std::int64_t company = PartnerService(&f.hotel.db(), ledger).savePartner(partner);
    const std::int64_t stay = f.hotel.addStay({.guest = "سالم", .status = "in_house", .typeId = f.type,
                                               .roomId = f.hotel.addRoom("305", f.type), .rate = 350,
                                               .arrival = "2024-03-04", .departure = "2024-03-05", .partnerId = company});
    HotelSetupService(f.hotel.context()).ensureTransactionCodeItems(HotelActor::system);
    FolioService folio(f.hotel.context());
    const FolioWindow companyWindow = folio.ensureFolioWindow(stay, 2);
    // The payer is set by hand before the charge is posted, so the 350 is the company's debt and
    // not the guest's when the stay leaves.
    folio.setWindowPayer(companyWindow.id, company);
    // The room charge is posted as the night audit does it, under the system actor and dated 4
    // March, the night that was slept, although the business date is already the 5th.
    folio.postCharge(HotelSetupService(f.hotel.context()).transactionCodeByCode("ROOM"), stay, 350,
                     {.window = 2, .byAudit = true, .businessDate = std::string("2024-03-04"), .actor = HotelActor::system});
    f.hotel.db().execute("INSERT INTO htl_notes (res_id, kind, body, show_on, done) VALUES (?, 'alert', 'المفتاح مع الأمن', 'checkout', 0)",
                         {stay});
    // open() passes this id to the page, so it must be changed before that call. The stay the
    // fixture made is left alone.
    f.stay = stay;
    std::vector<std::pair<std::string, std::string>> asked;
    f.open();
    // Stands in for the question box: it notes the title and text and answers yes, so the
    // check-out goes on without a modal dialog blocking the test.
    f.screen->setConfirm([&](QWidget*, const std::string& message, const std::string& title) {
        asked.emplace_back(title, message);
        return true;
    });
    ASSERT_NE(f.button("مغادرة"), nullptr);  // the departure is the business date: not early
    f.button("مغادرة")->click();
    ASSERT_TRUE(waitUntil([&] { return !asked.empty(); }));
    EXPECT_EQ(asked[0].first, "مغادرة غرفة 305");
    // The total is the company's 350.00, the note comes from the open alert marked for checkout,
    // and the last line tells what a yes will do.
    EXPECT_EQ(asked[0].second,
              "الرصيد الكلي: 350.00 (نوافذ الشركات تبقى ذمة عليها).\n⚠ المفتاح مع الأمن\nتُصدر فاتورة لكل نافذة وتُرسل للهيئة.");
    // One charge on one window gives one invoice, and its sum is named as left on the company.
    ASSERT_TRUE(waitUntil([&] { return f.toast() == "غادر — فاتورة واحدة · على الشركة 350.00"; })) << f.toast();
    ASSERT_TRUE(waitUntil([&] { return f.screen->state().reservation->status == "checked_out" && f.screen->pending() == 0; }));
    // Closed: the record only, and no money buttons.
    EXPECT_NE(f.button("السجل"), nullptr);
    EXPECT_EQ(f.button("مغادرة"), nullptr);
    EXPECT_EQ(f.button("ترحيل"), nullptr);

    // The departed stay's page prints its invoice, once the program has lent its print dialog.
    std::vector<std::int64_t> printed;
    // The printer is shared by the program and not held by the page. It captures the local list by
    // reference, so it has to be taken back before the test ends.
    setFolioInvoicePrinter([&printed](QWidget*, std::int64_t id) { printed.push_back(id); });
    const int loads = f.screen->loadsShown();
    f.screen->reload();
    // The page was drawn before the printer was set, so the button is looked for after a fresh
    // load.
    ASSERT_TRUE(waitUntil([&] { return f.screen->loadsShown() > loads && f.screen->pending() == 0; }));
    ASSERT_NE(f.button("طباعة الفاتورة"), nullptr);
    f.button("طباعة الفاتورة")->click();
    ASSERT_TRUE(waitUntil([&] { return !printed.empty(); }));
    // MAX passes over lines without an invoice, so the query gives the id of the invoice this stay
    // was given, to compare with the id handed to the printer.
    const std::int64_t invoice = queryInt(f.hotel.db(), "SELECT MAX(invoice_id) FROM htl_folio_lines l JOIN htl_folios w ON w.id = l.folio_id "
                                                        "WHERE w.res_id = ?", {stay});
    EXPECT_EQ(printed, std::vector<std::int64_t>{invoice});
    // An empty function takes the printer away again, so no later call reaches the list that goes
    // out of scope here.
    setFolioInvoicePrinter({});
}


TEST(FolioScreen, TheOpenerHearsWhenThePageCloses) {
    PageFixture f;
    QWidget window;
    window.resize(1280, 720);
    window.show();
    int closed = 0;
    // The page is held by a QPointer, which turns null when the page is deleted. A plain pointer
    // would be left dangling after the close.
    QPointer<ReservationFolioScreen> page = openReservationFolio(
        &window, [&f] { return f.hotel.contextWith(f.rights); }, f.stay, [&closed] { ++closed; });
    ASSERT_TRUE(waitUntil([&] { return page && page->loadsShown() >= 1 && page->pending() == 0; }));
    // The folio opens as a window of its own, although it was asked for from another one.
    EXPECT_TRUE(page->isWindow());
    QPushButton* close = nullptr;
    for (QPushButton* b : page->findChildren<QPushButton*>(QString::fromUtf8("إغلاق")))
        if (b->isVisible()) close = b;
    ASSERT_NE(close, nullptr);
    close->click();
    // The opener is told within the click, exactly once. The page itself is deleted later, which
    // is why the next check has to wait.
    EXPECT_EQ(closed, 1);
    ASSERT_TRUE(waitUntil([&] { return page.isNull(); }));
}

}  // namespace
}  // namespace tesvar
