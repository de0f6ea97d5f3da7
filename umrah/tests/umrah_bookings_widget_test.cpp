// The bookings list, the quote form and the booking detail over a real company file: filters, the form's
// rooms, lines and summary, its refusals that keep it open, and the detail's buttons by status and right.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <map>
#include <set>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScreen>
#include <QTest>
#include <QToolButton>

#include "core/format/numbers.h"
#include "database/gateway/data_gateway.h"
#include "ui/testing/widget_fit.h"
#include "ui/tests/ui_screens_test_util.h"
#include "ui/widgets/edit_form_dialog.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/theme.h"
#include "umrah/bookings/umrah_booking_service.h"
#include "umrah/screens/umrah_booking_detail.h"
#include "umrah/screens/umrah_costs_panel.h"
#include "umrah/screens/umrah_reports_screen.h"
#include "umrah/screens/umrah_work_list_screen.h"
#include "umrah/screens/umrah_requests_screen.h"
#include "umrah/screens/umrah_journey_screen.h"
#include "umrah/requests/umrah_request_service.h"
#include "core/files/xlsx_reader.h"
#include "core/testing/temp_folder.h"
#include <QTabWidget>
#include <sys/stat.h>
#include "umrah/screens/umrah_bookings_screen.h"
#include "umrah/testing/umrah_fixture.h"
#include "printing/screens/print_preview_dialog.h"
#include "printing/tests/pdf_reader.h"

namespace tesvar {
namespace {

using testing::settleBackground;
using testing::UmrahFixture;
using testing::waitUntil;

// Gives an empty string while no toast is up, so a wait can poll it from before the message
// appears. The text is returned as a copy, and the toast's pointer is not kept.
std::string deskToast(QWidget* w) {
    const ToastMessage* toast = MessageArea::of(w)->current();
    return toast ? toast->text : std::string();
}

// Googletest builds a new Desk for each test, so the rows one test writes are not seen by the
// next. The sums and room lists below rest on the package set up here: quad at 1250, double at
// 2000, VAT at 15 percent, and no price for the single room.
struct Desk : ::testing::Test {
    UmrahFixture f;
    std::int64_t package = 0, departure = 0;
    void SetUp() override {
        f.company().addStandardChart();
        f.db().execute("INSERT INTO warehouses (id, code, name) VALUES (1, 'W1', 'الرئيسي')");
        package = f.addPackage("باقة رمضان", 1250);
        f.db().execute("UPDATE umr_packages SET price_double = 2000, vat_rate = 15 WHERE id = ?", {package});
        departure = f.addDeparture(package);
    }
    // Saves through the service with everyone in a quad room and returns the booking's id.
    // Discount and validity date are left unset, which the editing test relies on when it expects
    // those two fields to be empty.
    std::int64_t quote(std::vector<std::int64_t> pilgrims, const std::string& name = "أحمد", const std::string& mobile = {}) {
        UmrahQuoteInput in;
        in.departureId = departure;
        in.contactName = name;
        in.contactMobile = mobile;
        for (auto p : pilgrims) in.pilgrims.emplace_back(p, "quad");
        return UmrahBookingService(f.context()).saveUmrahQuote(in);
    }
    // Makes a pilgrim the booking has nothing to warn about: a passport number, an expiry years
    // after the departure, and both documents. A detail opened on a quote of such pilgrims has no
    // notes, so confirming it raises no question.
    std::int64_t ready(const std::string& name) {
        const std::int64_t p = f.addPilgrim(name, "P" + name);
        f.db().execute("UPDATE umr_pilgrims SET passport_expiry = '2030-01-01' WHERE id = ?", {p});
        f.addDocument(p, "passport");
        f.addDocument(p, "photo");
        return p;
    }
};

TEST_F(Desk, ListFiltersByChipAndSearchesOnlyOnEnter) {
    const std::int64_t a = quote({ready("أ")}, "سالم", "0501112222");
    const std::int64_t b = quote({ready("ب"), ready("ج")}, "فهد");
    UmrahBookingService(f.context()).confirmUmrahBooking(b);
    UmrahBookingsScreen screen([this] { return f.context(); });
    screen.show();
    // Loads finish in the background, so loadsShown serves as the test's clock: after an action
    // the test waits for the next count before it reads the rows. Reading sooner would see the
    // previous list.
    ASSERT_TRUE(waitUntil([&] { return screen.loadsShown() >= 1; }));
    EXPECT_EQ(screen.titleLabel()->text().toStdString(), "حجوزات العمرة والحج — 2");
    ASSERT_TRUE(screen.chip("")->isChecked());
    QTest::mouseClick(screen.chip("confirmed"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return screen.loadsShown() >= 2; }));
    ASSERT_EQ(screen.rows().size(), 1u);
    EXPECT_EQ(screen.rows()[0]["id"].intValue(), b);
    EXPECT_TRUE(screen.chip("confirmed")->isChecked());
    // The chips exclude one another: choosing a status releases the chip for the whole list.
    EXPECT_FALSE(screen.chip("")->isChecked());
    QTest::mouseClick(screen.chip(""), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return screen.loadsShown() >= 3; }));
    EXPECT_EQ(screen.rows().size(), 2u);
    // These digits lie inside the first booking's mobile, 050-1112-222, and the second booking has
    // no mobile, so a match finds exactly one row.
    screen.searchField()->setText("1112");
    // Lets background work finish first. Without this an unchanged count could just mean that a
    // search had started and was not shown yet.
    settleBackground();
    EXPECT_EQ(screen.loadsShown(), 3);  // typing alone does not search
    QTest::keyClick(screen.searchField(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return screen.loadsShown() >= 4; }));
    ASSERT_EQ(screen.rows().size(), 1u);
    EXPECT_EQ(screen.rows()[0]["id"].intValue(), a);
}

TEST_F(Desk, NewQuoteButtonFollowsTheRight) {
    UmrahBookingsScreen viewer([this] { return f.contextWith({"umrah.view"}); });
    // Without the right the button is not created at all, rather than hidden or disabled, so
    // callers have to expect null.
    EXPECT_EQ(viewer.newButton(), nullptr);
    UmrahBookingsScreen booker([this] { return f.contextWith({"umrah.view", "umrah.book"}); });
    EXPECT_NE(booker.newButton(), nullptr);
}

TEST_F(Desk, QuoteFormRoomsLinesSummaryAndSave) {
    UmrahBookingForm form([this] { return f.context(); }, std::nullopt);
    form.show();
    ASSERT_TRUE(waitUntil([&] { return form.loaded(); }));
    // A new quote proposes a date three days ahead: the fixture's day is 2025-03-10, which gives
    // 2025-03-13.
    EXPECT_EQ(form.validUntilField()->text().toStdString(), "2025-03-13");
    QTest::mouseClick(form.saveButton(), Qt::LeftButton);
    settleBackground();
    EXPECT_EQ(deskToast(&form), "اختر الرحلة");
    EXPECT_TRUE(form.isVisible());

    const std::int64_t p = f.addPilgrim("سارة");
    const Row pilgrim = f.db().query("SELECT * FROM umr_pilgrims WHERE id = ?", {p}).front();
    form.addPilgrim(pilgrim);  // no package yet: all six rooms, the first is "quad"
    ASSERT_EQ(form.lines().size(), 1u);
    EXPECT_EQ(form.lines()[0].room, "quad");
    // Adding a pilgrim who is already on the quote changes nothing, so one person cannot take two
    // lines.
    form.addPilgrim(pilgrim);
    EXPECT_EQ(form.lines().size(), 1u);
    form.selectDeparture(departure);
    // Choosing a departure starts a load of its package. The priced rooms are known once that load
    // is in, so the drop-down must not be read before it.
    ASSERT_TRUE(waitUntil([&] { return form.package().has_value(); }));
    // The lines drawn before the package are hidden and deleted later; delete them now so that the line found is
    // the one drawn with the package's rooms.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    auto* room = form.findChild<DropdownField*>(QStringLiteral("room"));
    ASSERT_NE(room, nullptr);
    ASSERT_EQ(room->count(), 2);  // only the priced rooms
    EXPECT_EQ(room->itemText(0).toStdString(), "رباعية — 1,250.00");
    EXPECT_EQ(room->itemText(1).toStdString(), "ثنائية — 2,000.00");
    form.setLineRoom(0, "double");
    // The discount comes off before VAT: 2,000.00 − 100.50 = 1,899.50, 15 percent of that is
    // 284.925, shown as 284.93, and the two add up to 2,184.43.
    form.discountField()->setText("100.5");
    EXPECT_EQ(form.summaryLabel()->text().toStdString(),
              "المجموع 2,000.00 − الحسم 100.50 + الضريبة 284.93 = 2,184.43");
    // A refused save keeps the form open with its input.
    form.setLineRoom(0, "single");
    QTest::mouseClick(form.saveButton(), Qt::LeftButton);
    // The single room has no price and is not in the drop-down, but setLineRoom still takes it, so
    // the refusal comes on saving. The toast arrives later than the click, hence the wait.
    ASSERT_TRUE(waitUntil([&]() -> bool { return deskToast(&form) == "لا سعر لغرفة مفردة في الباقة"; }));
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.lines()[0].room, "single");
    form.setLineRoom(0, "double");
    QTest::mouseClick(form.saveButton(), Qt::LeftButton);
    // savedId stays empty until a save succeeds, so it tells a finished save from the refused one
    // above. The form closes on success.
    ASSERT_TRUE(waitUntil([&] { return form.savedId().has_value(); }));
    EXPECT_FALSE(form.isVisible());
    const Row b = f.db().query("SELECT * FROM umr_bookings WHERE id = ?", {*form.savedId()}).front();
    // No contact name was entered in this form: it is the name of the pilgrim who was added.
    EXPECT_EQ(b.text("contact_name"), "سارة");
    // The stored total has to equal the one the summary showed before saving, so the form and the
    // saved booking agree to the cent.
    EXPECT_DOUBLE_EQ(toDoubleOrZero(b["total"]), 2184.43);
    EXPECT_EQ(b.text("quote_valid_until"), "2025-03-13");
}

// The application's font at a desktop's size for as long as it lives, then the one before.
struct DesktopFont {
    // A member's initializer runs before the constructor's body, so this holds the font from
    // before setFont changes it.
    QFont before = QApplication::font();
    explicit DesktopFont(qreal points) {
        QFont font = before;
        font.setPointSizeF(points);
        QApplication::setFont(font);
    }
    ~DesktopFont() { QApplication::setFont(before); }
    // A copy would put the old font back when it ended, while the first object still counted on
    // the new one.
    DesktopFont(const DesktopFont&) = delete;
    DesktopFont& operator=(const DesktopFont&) = delete;
};

// A family of four is read at once, in the program's own look: every line of the quote inside its list's
// view, none scrolled away, and each line's room drop-down and its caption whole inside the line.
TEST_F(Desk, QuoteFormShowsFourPilgrimsWithoutScrolling) {
    // The theme and font guards are declared before the form, so they are destroyed after it, and
    // both restore the application's look even when an ASSERT leaves the test early.
    const testing::RestoreThemeOnExit theme;
    applyTheme(false);
    // A desktop's usual 11 pt rather than the test platform's 9: the lines follow their texts' height.
    const DesktopFont font(11);
    UmrahBookingForm form([this] { return f.context(); }, std::nullopt);
    form.show();
    ASSERT_TRUE(waitUntil([&] { return form.loaded(); }));
    // No departure is chosen, so the lines are drawn without a package and offer the full set of
    // rooms.
    for (const char* name : {"سارة", "فهد", "نورة", "عبدالله"})
        form.addPilgrim(f.db().query("SELECT * FROM umr_pilgrims WHERE id = ?", {f.addPilgrim(name)}).front());
    ASSERT_EQ(form.lines().size(), 4u);
    // Lines from earlier drawings wait for deletion under the same object names. They go first, so
    // that findChild returns the current ones, and processEvents then lets the layout settle
    // before positions are measured.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
    auto* scroll = form.findChild<QScrollArea*>(QStringLiteral("pilgrimLines"));
    ASSERT_NE(scroll, nullptr);
    // The viewport is the part of the list that can be seen, while the lines sit on the widget
    // scrolled beneath it. Both are mapped to the form's coordinates, so a line inside this
    // rectangle is in full view.
    const QRect view(scroll->viewport()->mapTo(&form, QPoint(0, 0)), scroll->viewport()->size());
    for (int i = 0; i < 4; ++i) {
        auto* line = form.findChild<QWidget*>(QStringLiteral("line%1").arg(i));
        ASSERT_NE(line, nullptr) << i;
        EXPECT_TRUE(view.contains(QRect(line->mapTo(&form, QPoint(0, 0)), line->size()))) << "line " << i + 1 << " is scrolled away";
        // Every cut part becomes a failure of its own, so one run names them together instead of
        // stopping at the first.
        for (const std::string& cut : testing::cutParts(line)) ADD_FAILURE() << "line " << i + 1 << ": " << cut;
    }
    // Keeps the form from passing by growing: four lines in view are of no use if the form itself
    // is taller than the screen.
    EXPECT_LE(form.frameGeometry().height(), form.screen()->availableGeometry().height());
    // A picture is saved when the environment variable names a folder. The outcome of the test
    // does not depend on it.
    if (const QByteArray shots = qgetenv("TESVAR_SHOTS"); !shots.isEmpty())
        form.grab().save(QString::fromUtf8(shots) + QStringLiteral("/umrah-quote-four-pilgrims.png"));
}

// The rooms' prices are the package's, before VAT, which the summary then adds: the rooms' caption says so.
TEST_F(Desk, QuoteFormSaysItsRoomPricesAreBeforeVat) {
    UmrahBookingForm form([this] { return f.context(); }, std::nullopt);
    form.show();
    ASSERT_TRUE(waitUntil([&] { return form.loaded(); }));
    form.selectDeparture(departure);
    ASSERT_TRUE(waitUntil([&] { return form.package().has_value(); }));
    form.addPilgrim(f.db().query("SELECT * FROM umr_pilgrims WHERE id = ?", {f.addPilgrim("سارة")}).front());
    // The captions are collected first, so that a failure can print the whole list beside the one
    // that was expected.
    QStringList captions;
    for (QLabel* l : form.findChildren<QLabel*>()) captions << l->text();
    EXPECT_TRUE(captions.contains(QString::fromUtf8("الغرفة (السعر قبل الضريبة)"))) << captions.join("|").toStdString();
    EXPECT_TRUE(form.summaryLabel()->text().contains(QString::fromUtf8("+ الضريبة")));
}

TEST_F(Desk, EditingAQuoteFillsTheForm) {
    const std::int64_t id = quote({ready("أ")}, "سالم", "0501112222");
    UmrahBookingForm form([this] { return f.context(); }, id);
    // Two loads have to finish: the booking's own and that of its departure's package. A new form
    // has no package until a departure is picked, but here the departure comes with the quote.
    ASSERT_TRUE(waitUntil([&] { return form.loaded() && form.package().has_value(); }));
    EXPECT_EQ(form.windowTitle().toStdString(), "تعديل عرض السعر");
    EXPECT_EQ(form.contactMobileField()->text().toStdString(), "0501112222");
    // A quote without a discount shows an empty field rather than a zero. The empty validity date
    // likewise stays empty: the three-day proposal belongs to new quotes and must not slip into a
    // saved one.
    EXPECT_EQ(form.discountField()->text().toStdString(), "");
    EXPECT_EQ(form.validUntilField()->text().toStdString(), "");
    ASSERT_EQ(form.lines().size(), 1u);
    EXPECT_EQ(form.departureId(), departure);
}

// One row of the table below: the booking's state and money, the user's rights, and the buttons
// that should result.
struct DetailCase {
    const char* name;
    std::string status;
    double total, paid;
    std::set<std::string> rights;
    // Compared as an ordered list, so the names must follow the order in which the test asks for
    // them: edit, confirm, pay, cancel.
    std::vector<std::string> shown;
};

TEST_F(Desk, DetailButtonsFollowStatusAndRights) {
    const std::set<std::string> all = {"umrah.view", "umrah.book", "umrah.collect", "umrah.ops", "umrah.visa"};
    // The two completed rows mark the edge of what counts as owed. 1000 − 999.996 leaves 0.004,
    // less than a cent, and offers no payment; 1000 − 999.99 leaves 0.01 and does.
    const std::vector<DetailCase> cases = {
        {"quote", "quote", 1000, 0, all, {"edit", "confirm", "cancel"}},
        {"confirmed", "confirmed", 1000, 0, all, {"pay", "cancel"}},
        {"confirmed, collect only", "confirmed", 1000, 0, {"umrah.view", "umrah.collect"}, {"pay"}},
        {"completed, 0.004 left", "completed", 1000, 999.996, all, {}},
        {"completed, 0.01 left", "completed", 1000, 999.99, all, {"pay"}},
        {"cancelled", "cancelled", 1000, 0, all, {}},
    };
    for (const DetailCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::int64_t id = f.addBooking(departure, {.status = c.status, .pilgrims = {f.addPilgrim("م")}});
        // The amounts are written straight to the row, since a remainder of 0.004 is easier to set
        // than to reach through payments.
        f.db().execute("UPDATE umr_bookings SET total = ?, paid = ? WHERE id = ?", {c.total, c.paid, id});
        // The rights are captured by value, so the context function holds its own set whenever the
        // detail calls it for a load.
        UmrahBookingDetail detail([this, rights = c.rights] { return f.contextWith(rights); }, id);
        ASSERT_TRUE(waitUntil([&] { return detail.loadsShown() >= 1; }));
        std::vector<std::string> shown;
        for (const char* name : {"edit", "confirm", "pay", "cancel"})
            if (detail.button(name)) shown.emplace_back(name);
        EXPECT_EQ(shown, c.shown);
        // This button needs both a confirmed booking and the umrah.ops right. The collect-only row
        // is confirmed but lacks the right, so it has to be missing there.
        const bool rooms = detail.content()->findChild<QToolButton*>(QStringLiteral("roomsAndBus")) != nullptr;
        EXPECT_EQ(rooms, c.status == "confirmed" && c.rights.contains("umrah.ops"));
        // Just the row with 0.01 left meets both conditions. Its caption has to state the
        // remainder, so the user sees why a completed booking still asks for money.
        if (c.shown == std::vector<std::string>{"pay"} && c.status == "completed")
            EXPECT_EQ(detail.button("pay")->text().toStdString(), "قبض دفعة (المتبقي 0.01)");
        // A quote's pilgrim without passport or documents shows its warnings; a cancelled booking hides them.
        bool warned = false;
        for (QLabel* l : detail.content()->findChildren<QLabel*>())
            warned = warned || l->text().startsWith(QStringLiteral("⚠"));
        EXPECT_EQ(warned, c.status != "cancelled");
    }
}

TEST_F(Desk, RoomsAndBusDialogClearsWithFourEmptyFields) {
    const std::int64_t id = f.addBooking(departure, {.pilgrims = {f.addPilgrim("م")}});
    const std::int64_t bp = f.bookingPilgrims(id).front();
    // The seat is left empty on purpose: the label checked below has to show a dash for it beside
    // bus 3.
    UmrahBookingService(f.context()).saveRoomsAndBus(bp, "101", "202", "3", "");
    UmrahBookingDetail detail([this] { return f.context(); }, id);
    ASSERT_TRUE(waitUntil([&] { return detail.loadsShown() >= 1; }));
    bool busShown = false;
    for (QLabel* l : detail.content()->findChildren<QLabel*>())
        busShown = busShown || l->text().contains(QString::fromUtf8("الحافلة 3 مقعد —"));
    EXPECT_TRUE(busShown);
    detail.editRoomsAndBus(0);
    EditFormDialog* dialog = nullptr;
    // editRoomsAndBus is not asked for its dialog here, so the test finds it among the top-level
    // windows by name. The visibility check skips a closed one that has not been deleted yet.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QStringLiteral("roomsAndBusDialog") && w->isVisible()) dialog = qobject_cast<EditFormDialog*>(w);
    ASSERT_NE(dialog, nullptr);
    for (QLineEdit* field : dialog->findChildren<QLineEdit*>()) field->setText(QString());
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return detail.loadsShown() >= 2; }));
    const Row r = f.db().query("SELECT * FROM umr_booking_pilgrims WHERE id = ?", {bp}).front();
    // Emptied fields are stored as null and not as empty text, so an unassigned room or seat has
    // one form in the table.
    for (const char* column : {"room_makkah", "room_madinah", "bus_no", "seat_no"}) EXPECT_TRUE(r[column].isNull()) << column;
}

// The detail's print keys: the booking prints with its number, its four pilgrims and its money down to what
// remains; a payment's key prints its receipt voucher as posted. Both through the print preview, whose PDF
// is read back.
TEST_F(Desk, ThePrintKeysMakeTheBookingAndItsReceiptAsPdf) {
    const std::vector<std::string> names{"سالم", "نورة", "فهد", "ريم"};
    std::vector<std::int64_t> pilgrims;
    for (const std::string& n : names) pilgrims.push_back(ready(n));
    const std::int64_t id = quote(pilgrims, "عبدالرحمن القحطاني");
    UmrahBookingService(f.context()).confirmUmrahBooking(id);
    // This payment is what gives the detail a receipt to print. It has to come after the
    // confirmation, because a quote offers no payment.
    UmrahBookingService(f.context()).takeUmrahPayment(id, "cash", 1500);
    const Row booking = f.db().query("SELECT * FROM umr_bookings WHERE id = ?", {id}).front();
    const std::string number = booking.text("booking_no");
    ASSERT_FALSE(number.empty());
    // Makes sure something remains to be printed. Four quad rooms come to 5,000.00, VAT adds
    // 750.00, and the payment of 1,500.00 leaves 4,250.00 of 5,750.00.
    ASSERT_GT(booking.number("total"), 1500);

    QWidget host;
    host.resize(860, 640);
    // The host window is the parent and deletes the detail when it goes out of scope, so the test
    // must not delete it.
    auto* detail = new UmrahBookingDetail([this] { return f.context(); }, id, &host);
    host.show();
    ASSERT_TRUE(waitUntil([&] { return detail->loadsShown() >= 1; }));
    testing::TempFolder folder;

    struct Case {
        const char* key;  // the button's object name
        std::vector<std::string> phrases;
    };
    // The expected amounts are formatted from the stored row, so the printed page is compared with
    // what was saved and not with a second calculation.
    std::vector<std::string> bookingPhrases{"حجز عمرة", number, "عبدالرحمن القحطاني", formatAmount(booking.number("subtotal")),
                                            formatAmount(booking.number("total")), "1,500.00",
                                            formatAmount(booking.number("total") - 1500)};
    bookingPhrases.insert(bookingPhrases.end(), names.begin(), names.end());
    const std::vector<Case> cases{
        {"printBooking", bookingPhrases},
        {"printReceipt", {"سند قبض", "1,500.00", number}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // The click hands back no pointer, so the widgets alive beforehand are noted and the
        // preview is the dialog that was not among them. The noted pointers are compared and not
        // dereferenced, so it does not matter if one of them dies meanwhile.
        std::set<QWidget*> before;
        for (QWidget* w : QApplication::allWidgets()) before.insert(w);
        QAbstractButton* key = detail->content()->findChild<QAbstractButton*>(QString::fromLatin1(c.key));
        ASSERT_NE(key, nullptr);
        // The preview has to open without waiting for an answer: a dialog that ran its own event
        // loop here would keep mouseClick from returning, and the test would hang.
        QTest::mouseClick(key, Qt::LeftButton);
        PrintPreviewDialog* preview = nullptr;
        for (QWidget* w : QApplication::allWidgets())
            if (auto* d = qobject_cast<PrintPreviewDialog*>(w); d && !before.count(w)) preview = d;
        ASSERT_NE(preview, nullptr);
        const std::string path = testing::writePdf(folder, preview->buildPreviewPdf(), std::string(c.key) + ".pdf");
        // Four pilgrims with their money, or one voucher, have to fit on a single page.
        EXPECT_EQ(testing::pdfPageCount(path), 1);
        const QString text = testing::pdfRawText(path);
        for (const std::string& phrase : c.phrases) EXPECT_TRUE(testing::pdfTextHas(text, phrase)) << phrase;
        // Closes this case's preview, so that it is not left open beside the next one.
        delete preview;
    }
}

TEST_F(Desk, ConfirmingAReadyQuoteAsksNothing) {
    const std::int64_t id = quote({ready("أ")});
    UmrahBookingDetail detail([this] { return f.context(); }, id);
    ASSERT_TRUE(waitUntil([&] { return detail.loadsShown() >= 1; }));
    EXPECT_TRUE(detail.data().notes.empty());
    // Nobody answers a question in this test. If one came up, the second load would not follow and
    // the wait below would run out.
    detail.confirmBooking();
    ASSERT_TRUE(waitUntil([&] { return detail.loadsShown() >= 2; }));
    EXPECT_EQ(detail.data().booking->text("status"), "confirmed");
    EXPECT_NE(detail.button("pay"), nullptr);
}

// Confirmed in a shown detail, the booking's page is drawn again: no two of its visible buttons overlap and
// every action shows once.
TEST_F(Desk, AfterConfirmingTheButtonsStandApartAndShowOnce) {
    // The style sheet is kept as well and put back at the end, after the inner block has destroyed
    // the detail, so no live widget of this test is restyled.
    const QString sheetBefore = qApp->styleSheet();
    const testing::RestoreThemeOnExit theme;  // the look the next test expects
    applyTheme(false);
    const std::int64_t id = quote({ready("أ"), ready("ب")});
    {
        UmrahBookingDetail detail([this] { return f.context(); }, id);
        detail.resize(860, 640);
        detail.show();
        ASSERT_TRUE(waitUntil([&] { return detail.loadsShown() >= 1; }));
        detail.confirmBooking();
        ASSERT_TRUE(waitUntil([&] { return detail.loadsShown() >= 2; }));
        // Confirming draws the page again. The buttons of the old drawing must be gone before
        // counting, or an action could appear twice.
        testing::settleBackground();
        std::vector<QRect> shown;
        std::map<QString, int> names;
        for (QAbstractButton* b : detail.findChildren<QAbstractButton*>()) {
            if (!b->isVisible()) continue;
            // The buttons can have different parents, so their positions are mapped to the
            // detail's coordinates before they are compared.
            const QRect at(b->mapTo(&detail, QPoint(0, 0)), b->size());
            // Checking against the buttons seen so far covers each pair once.
            for (const QRect& other : shown)
                EXPECT_FALSE(at.intersects(other)) << b->objectName().toStdString() << " overlaps another button";
            shown.push_back(at);
            // A button without an object name still takes part in the overlap check; it is left
            // out of the count by name.
            if (!b->objectName().isEmpty()) ++names[b->objectName()];
        }
        for (const char* name : {"pay", "cancel"}) EXPECT_EQ(names[QString::fromLatin1(name)], 1) << name;
        // operator[] adds a missing name with 0, so this holds when no confirm button was seen.
        EXPECT_EQ(names[QStringLiteral("confirm")], 0);
    }
    qApp->setStyleSheet(sheetBefore);
}

TEST_F(Desk, CostsPanelTotalsAndARefusedCostKeepsItsDialog) {
    UmrahCostsPanel panel([this] { return f.context(); }, departure);
    ASSERT_TRUE(waitUntil([&] { return panel.loadsShown() >= 1; }));
    EXPECT_EQ(panel.titleLabel()->text().toStdString(), "تكاليف الرحلة DP-0001 — 0.00 (قبل الضريبة)");
    EditFormDialog* dialog = panel.showNewCostDialog();
    // A QPointer turns null when its object is deleted. Should the refused save destroy the
    // dialog, the check below fails cleanly instead of reading a dead pointer.
    QPointer<EditFormDialog> alive = dialog;
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);  // no amount
    // The refusal is shown inside the dialog and not on the panel behind it, so the toast is
    // looked up from the dialog.
    ASSERT_TRUE(waitUntil([&]() -> bool { return deskToast(dialog) == "المبلغ يجب أن يكون أكبر من صفر"; }));
    EXPECT_TRUE(alive && alive->isVisible());
    const auto fields = dialog->findChildren<QLineEdit*>(QString::fromUtf8("المبلغ قبل الضريبة"));
    ASSERT_FALSE(fields.isEmpty());
    fields.last()->setText("1500.456");
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return panel.loadsShown() >= 2; }));
    ASSERT_EQ(panel.rows().size(), 1u);
    // The amount typed has three decimals: 1500.456 is rounded to 1,500.46 in the total, and the
    // title follows from the reload after the save.
    EXPECT_EQ(panel.titleLabel()->text().toStdString(), "تكاليف الرحلة DP-0001 — 1,500.46 (قبل الضريبة)");
}

TEST_F(Desk, ReportsTabsFollowTheRightAndTheNusukFileIsPrivateAndAudited) {
    // Declared before the screen that writes to it through a reference, so it outlives that
    // screen.
    std::vector<std::string> audit;
    UmrahReportsScreen viewer([this] { return f.contextWith({"umrah.view"}); });
    EXPECT_EQ(viewer.tabs()->count(), 1);
    EXPECT_FALSE(viewer.nusukButton()->isEnabled());

    const std::int64_t id = quote({ready("أ"), ready("ب")});
    UmrahBookingService(f.context()).confirmUmrahBooking(id);
    auto context = [this, &audit] {
        UmrahContext c = f.context();
        // Takes the fixture's full context and swaps in an audit function that records action,
        // entity, id and details as one line. A missing id is written as 0.
        c.audit = [&audit](std::string_view action, std::string_view entity, std::optional<std::int64_t> entityId,
                           std::string_view details) {
            audit.push_back(std::string(action) + "|" + std::string(entity) + "|" + std::to_string(entityId.value_or(0)) +
                            "|" + std::string(details));
        };
        return c;
    };
    UmrahReportsScreen screen(context);
    screen.show();
    ASSERT_TRUE(waitUntil([&] { return screen.loadsShown() >= 1; }));
    EXPECT_EQ(screen.tabs()->count(), 3);
    // One row, since the company has a single departure here. The profit is loaded with the
    // screen, while the sheet needs a departure chosen first.
    ASSERT_EQ(screen.profit().rows.size(), 1u);
    screen.selectDeparture(departure);
    ASSERT_TRUE(waitUntil([&] { return screen.loadsShown() >= 2; }));
    EXPECT_EQ(screen.sheet().rows.size(), 2u);
    EXPECT_TRUE(screen.nusukButton()->isEnabled());
    testing::TempFolder folder;
    std::string suggested;
    // The function passed in stands where the save dialog would be: it receives the suggested name
    // and returns the path, or nothing when the user cancels.
    const auto path = screen.exportNusuk([&](QWidget*, const std::string& name) -> std::optional<std::string> {
        suggested = name;
        return folder.file(name);
    });
    ASSERT_TRUE(path);
    EXPECT_EQ(suggested, "Nusuk-2025-03-10.xlsx");
    struct stat st {};
    ASSERT_EQ(::stat(path->c_str(), &st), 0);
    // The file lists pilgrims, so its owner alone may read or write it. The mask drops the
    // file-type bits that stat puts in the same field.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // One heading row and the two pilgrims. The audit line below counts the pilgrims alone and so
    // ends in 2.
    EXPECT_EQ(readSpreadsheetRows(*path).size(), 3u);
    ASSERT_FALSE(audit.empty());
    EXPECT_EQ(audit.back(), "export|umr_departures|" + std::to_string(departure) + "|Nusuk: 2");
    // A cancelled save dialog writes nothing and no audit row.
    const auto before = audit.size();
    EXPECT_FALSE(screen.exportNusuk([](QWidget*, const std::string&) { return std::optional<std::string>(); }));
    EXPECT_EQ(audit.size(), before);
}

// The sheet's departure is picked in its report page's own chooser (a cancelled departure is not offered), the
// Nusuk button follows the departure shown, and each page's «تصدير Excel» saves the agency's own 0600 file with
// its audit row.
TEST_F(Desk, TheSheetPicksItsDepartureOnItsPageAndEachPageSavesTheAgencysFile) {
    f.addDeparture(package, "2025-05-01", "2025-05-10", "cancelled");
    const std::int64_t id = quote({ready("أ"), ready("ب")});
    UmrahBookingService(f.context()).confirmUmrahBooking(id);
    std::vector<std::string> audit;
    // The context function reads this flag through a reference each time it is called. Setting it
    // to false later takes the gateway away from a screen that is already open.
    bool open = true;
    UmrahReportsScreen screen([this, &audit, &open] {
        UmrahContext c = f.context();
        if (!open) c.gateway = nullptr;
        c.audit = [&audit](std::string_view action, std::string_view entity, std::optional<std::int64_t> entityId,
                           std::string_view details) {
            audit.push_back(std::string(action) + "|" + std::string(entity) + "|" + std::to_string(entityId.value_or(0)) +
                            "|" + std::string(details));
        };
        return c;
    });
    testing::TempFolder folder;
    std::vector<std::string> suggested;
    // Files are numbered in the order they are asked for, so the first export is 1.xlsx and the
    // second 2.xlsx, while the suggested names are kept for comparison.
    screen.setExportSavePath([&](QWidget*, const std::string& name) -> std::optional<std::string> {
        suggested.push_back(name);
        return folder.file(std::to_string(suggested.size()) + ".xlsx");
    });
    screen.show();
    ASSERT_TRUE(waitUntil([&] { return screen.loadsShown() >= 1; }));
    DropdownField* chooser = screen.sheetPage()->choiceField();
    ASSERT_NE(chooser, nullptr);
    // Two entries for one departure on offer: it stands at index 1, and index 0 is the state with
    // no departure picked, in which the Nusuk button is disabled.
    ASSERT_EQ(chooser->count(), 2);
    const std::string code = f.db().query("SELECT code FROM umr_departures WHERE id = ?", {departure})[0].text("code");
    // The departure's date after the package's Arabic name is isolated, or it reads «01-04-2025».
    EXPECT_EQ(chooser->itemText(1).toStdString(), code + " — باقة رمضان — \u20662025-04-01\u2069");
    EXPECT_FALSE(screen.nusukButton()->isEnabled());

    // Sends the signal a user's pick would send. In a Qt combo box, changing the index from code
    // does not raise activated, so the page would not react.
    emit chooser->activated(1);
    ASSERT_TRUE(waitUntil([&] { return screen.nusukButton()->isEnabled(); }));
    EXPECT_EQ(screen.sheet().rows.size(), 2u);

    struct Case {
        GenericReportScreen* page;
        std::string audit;
    };
    // The profit page covers the cancelled departure too, so it counts 2 although the chooser
    // offers one. Its report belongs to no single departure, and the missing id appears as 0.
    const std::vector<Case> cases{
        {screen.sheetPage(), "export|umr_departures|" + std::to_string(departure) + "|كشف الرحلة: 2"},
        {screen.profitPage(), "export|umr_departures|0|ربح الرحلات: 2"},  // both departures
    };
    for (const Case& c : cases) {
        ASSERT_NE(c.page, nullptr);
        const std::size_t before = suggested.size();
        c.page->exportToExcel();
        // Exactly one path is asked for per export. The file's number on the next line is taken
        // from this count, so an extra request would point the check at the wrong file.
        ASSERT_EQ(suggested.size(), before + 1) << c.audit;
        const std::string path = folder.file(std::to_string(suggested.size()) + ".xlsx");
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0) << c.audit;
        EXPECT_EQ(st.st_mode & 0777, 0600u) << c.audit;
        ASSERT_FALSE(audit.empty());
        EXPECT_EQ(audit.back(), c.audit);
    }
    EXPECT_EQ(suggested, (std::vector<std::string>{umrahExportFileName(departureSheetTable({}), "2025-03-10"),
                                                   umrahExportFileName(tripProfitTable({}), "2025-03-10")}));
    EXPECT_EQ(readSpreadsheetRows(folder.file("1.xlsx")).size(), 3u);

    // Without an open database every tab's load fails and the screen keeps the rows it had.
    open = false;
    // The count is read before the reload, so the wait ends on the failed load itself. A load that
    // fails still raises loadsShown.
    const int shown = screen.loadsShown();
    screen.reload();
    ASSERT_TRUE(waitUntil([&] { return screen.loadsShown() > shown; }));
    // A failed load must not empty the screen: the sheet, both profit rows and the chosen
    // departure are kept, and the button stays enabled with them.
    EXPECT_EQ(screen.sheet().rows.size(), 2u);
    EXPECT_EQ(screen.profit().rows.size(), 2u);
    EXPECT_TRUE(screen.nusukButton()->isEnabled());
}

TEST_F(Desk, WorkListCountsEveryRowAndShowsThirty) {
    // Leaves two days after the fixture's day. It is the second departure after the one from
    // SetUp, hence DP-0002 in the rows counted below.
    const std::int64_t soon = f.addDeparture(package, "2025-03-12", "2025-03-20");
    std::vector<std::int64_t> many;
    for (int i = 0; i < 45; ++i) many.push_back(f.addPilgrim("م" + std::to_string(i)));
    const std::int64_t b = f.addBooking(soon, {.pilgrims = many});
    // Leaves 1,000.00 to pay on one booking. The card shows that as the number of bookings and
    // their sum.
    f.db().execute("UPDATE umr_bookings SET total = 1500, paid = 500 WHERE id = ?", {b});
    UmrahWorkListScreen screen([this] { return f.context(); });
    screen.show();
    ASSERT_TRUE(waitUntil([&] { return screen.loadsShown() >= 1; }));
    EXPECT_EQ(screen.cardText("visas"), "تأشيرات لم تصدر\n45");
    EXPECT_EQ(screen.cardText("unpaid"), "حجوزات عليها متبقٍ\n1 · 1,000.00");
    settleBackground();  // the first, empty drawing is gone
    const auto sections = screen.findChildren<QLabel*>(QStringLiteral("section-visas"));
    ASSERT_FALSE(sections.isEmpty());
    QLabel* section = sections.last();
    EXPECT_EQ(section->text().toStdString(), "تأشيرات لم تصدر (45)");
    // The labels are matched by the start of their text, which the 45 pilgrims share, since they
    // are in one booking on one departure.
    int visaRows = 0;
    for (QLabel* l : screen.findChildren<QLabel*>())
        if (l->text().startsWith(QString::fromUtf8("BK-00001 · DP-0002"))) ++visaRows;
    // The card and the section's title count all 45, while the list stops at 30, so the heading
    // cannot be derived from the rows drawn.
    EXPECT_EQ(visaRows, 30);
}

TEST_F(Desk, RequestsBoardIsReadOnlyWithoutTheRightAndANewRequestLands) {
    UmrahRequestService(f.context()).createUmrahRequest({.departureId = departure, .details = "دواء", .kind = "medical", .priority = 1});
    UmrahRequestsPanel viewer([this] { return f.contextWith({"umrah.view"}); }, std::nullopt, false);
    ASSERT_TRUE(waitUntil([&] { return viewer.loadsShown() >= 1; }));
    EXPECT_EQ(viewer.newButton(), nullptr);
    // Looks for any push button in the panel, so a status action left on a request's card would
    // fail here as well.
    EXPECT_TRUE(viewer.findChildren<QPushButton*>().isEmpty());

    UmrahRequestsPanel panel([this] { return f.context(); }, departure, false);
    ASSERT_TRUE(waitUntil([&] { return panel.loadsShown() >= 1; }));
    ASSERT_EQ(panel.rows().size(), 1u);
    EditFormDialog* dialog = panel.showNewRequestForm();
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);  // no details
    // The dialog stays open after the refusal, and the same one is filled in and saved below.
    ASSERT_TRUE(waitUntil([&]() -> bool { return deskToast(dialog) == "اكتب تفاصيل الطلب"; }));
    const auto fields = dialog->findChildren<QLineEdit*>(QString::fromUtf8("التفاصيل"));
    ASSERT_FALSE(fields.isEmpty());
    fields.last()->setText("الحافلة متأخرة");
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    // The first load was shown when the panel opened. The second comes from the successful save,
    // which reloads the list without the test asking.
    ASSERT_TRUE(waitUntil([&] { return panel.loadsShown() >= 2; }));
    EXPECT_EQ(panel.rows().size(), 2u);
    settleBackground();
    const auto urgent = panel.findChildren<QFrame*>(QStringLiteral("instant_support"));
    ASSERT_FALSE(urgent.isEmpty());
}

TEST_F(Desk, JourneyGridMarksInOrderAndForAll) {
    const std::int64_t b = f.addBooking(departure, {.pilgrims = {f.addPilgrim("سارة"), f.addPilgrim("هند")}});
    // Gives the visa to the first pilgrim alone, so the two rows of the grid start at different
    // stages.
    f.db().execute("UPDATE umr_booking_pilgrims SET visa_status = 'issued' WHERE id = ?", {f.bookingPilgrims(b).front()});
    UmrahJourneyScreen viewer([this] { return f.contextWith({"umrah.view"}); });
    viewer.selectDeparture(departure);
    ASSERT_TRUE(waitUntil([&] { return viewer.loadsShown() >= 1 && !viewer.pilgrims().empty(); }));
    EXPECT_TRUE(viewer.findChildren<QPushButton*>(QStringLiteral("all-hotel")).isEmpty());
    // The visa is the next stage for this pilgrim, and a user with the right could mark it. That
    // leaves the missing right as the reason why nothing is written.
    viewer.tapCell(1, "visa");
    settleBackground();
    EXPECT_EQ(queryInt(f.db(), "SELECT COUNT(*) FROM umr_journey"), 0);  // no right: a tap does nothing

    UmrahJourneyScreen screen([this] { return f.context(); });
    screen.show();
    screen.selectDeparture(departure);
    ASSERT_TRUE(waitUntil([&] { return !screen.pilgrims().empty(); }));
    EXPECT_EQ(screen.titleLabel()->text().toStdString(), "رحلة المعتمر — معتمران · الإنجاز 14%");
    ASSERT_NE(screen.cell(0, "visa"), nullptr);
    // umr_journey is still empty at this point, so this tick comes from the pilgrim's visa_status
    // and not from a stored stage.
    EXPECT_EQ(screen.cell(0, "visa")->toolTip().toStdString(), "تمّت: صدرت التأشيرة");
    EXPECT_EQ(screen.cell(1, "visa")->toolTip().toStdString(), "التالية — انقر لإتمامها");
    // Noted before the tap, because the screen also reloads after a refusal. Both the message and
    // the new load are awaited, so the next action starts on a settled grid.
    const int loads = screen.loadsShown();
    // The second pilgrim has no visa yet, so the hotel is out of order. The refusal names the
    // pilgrim, the missing stage and the one that was tapped.
    screen.tapCell(1, "hotel");
    ASSERT_TRUE(waitUntil([&]() -> bool { return deskToast(&screen) == "هند: أتمّ «التأشيرة» قبل «الفندق»"; }));
    ASSERT_TRUE(waitUntil([&] { return screen.loadsShown() > loads; }));
    // For the group an early stage is not a refusal: whoever is ready gets marked and the others
    // are left and counted. The first pilgrim has the visa and the second does not, which gives
    // one of each.
    screen.completeForAll("hotel", false);
    ASSERT_TRUE(waitUntil([&]() -> bool { return deskToast(&screen) == "أُتمّت لـ 1 — وتُرك 1 لم يُتمّوا ما قبلها"; }));
    // The single row confirms that the refused tap above stored nothing and that the pilgrim left
    // out was not written either.
    EXPECT_EQ(queryInt(f.db(), "SELECT COUNT(*) FROM umr_journey WHERE stage = 'hotel'"), 1);
}

}  // namespace
}  // namespace tesvar

namespace tesvar {
namespace {

// A booking opens beside the main window, not over it: the menu stays at hand, and the same booking asked for
// again comes forward instead of opening twice.
TEST_F(Desk, ABookingOpensBesideTheMainWindowAndOnce) {
    const std::int64_t id = quote({ready("أ")}, "سالم");
    QWidget window;
    window.resize(1370, 850);
    window.show();
    QDialog* dialog = showUmrahBookingDialog(&window, [this] { return f.context(); }, id, {});
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(waitUntil([&] { return dialog->isVisible(); }));
    EXPECT_FALSE(dialog->isModal());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "the main window's menu is not blocked";
    // The same pointer comes back for the same booking, so the open dialog is reused and no second
    // copy can show older data beside it.
    EXPECT_EQ(showUmrahBookingDialog(&window, [this] { return f.context(); }, id, {}), dialog);
    QPointer<QDialog> guard(dialog);
    // Closing has to delete the dialog and not just hide it. The deletion may be deferred, so
    // settleBackground gives it time before the QPointer is checked for null.
    dialog->close();
    settleBackground();
    EXPECT_TRUE(guard.isNull());
}

}  // namespace
}  // namespace tesvar
