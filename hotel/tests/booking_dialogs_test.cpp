// The reservation editor, the guest card and the group dialog as widgets: a stay booked with the keyboard
// only, a refused save that keeps what was typed, and the card that offers a known guest's card instead of
// overwriting it.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTextCharFormat>
#include <QTest>

#include "core/format/sentence.h"
#include "core/text/translation.h"
#include "database/gateway/data_gateway.h"
#include "hotel/checkin/guest_reporting_handover.h"
#include "hotel/screens/booking_dialogs.h"
#include "hotel/testing/hotel_fixture.h"
#include "hotel/tests/folio_test_support.h"
#include "ui/tests/ui_screens_test_util.h"
#include "ui/widgets/feedback.h"

namespace tesvar {
namespace {

using testing::HotelFixture;
using testing::waitUntil;

// Real dialogs are driven with key and mouse events, and the result is checked in the dialog's
// state, in its message and in the company file. Each test builds a DeskHotel, opens a dialog on
// its context and finds the widgets by object name. The dialogs work in the background, so a test
// waits until loading has ended, and in the editor until pending() is 0, before it types or reads
// on. Refusals are read straight after the click, without a wait, while an accepted save is waited
// for through the dialog's result.
std::string toastText(QWidget* w) {
    const ToastMessage* toast = MessageArea::of(w)->current();
    return toast ? toast->text : std::string();
}

template <class W>
W* child(QWidget* parent, const char* name) {
    // Searches the whole tree below the parent, hidden widgets included. ASSERT_NE would not
    // compile in a function that returns a value, so a missing widget is recorded under its name
    // and the null goes back to the caller.
    W* w = parent->findChild<W*>(QString::fromUtf8(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

// One room of the standard type at 350, two suites at 900 and one known guest. The check-in tests
// have a struct of the same name; both sit in unnamed namespaces, so they do not clash.
struct DeskHotel {
    HotelFixture hotel;
    std::int64_t standard = 0, suite = 0, guest = 0;
    DeskHotel() {
        testing::seedCompany(hotel);
        hotel.setBusinessDate("2024-03-05");
        standard = hotel.addRoomType("STD", 350, 1);
        suite = hotel.addRoomType("SUITE", 900, 2);
        hotel.addRoom("101", standard);
        hotel.addRoom("201", suite);
        hotel.addRoom("202", suite);
        // The tests search for "4567", which ends this mobile number and also occurs inside the
        // identity number, so a hit does not tell which of the two was matched.
        guest = hotel.addGuest("نورة القحطاني", {.mobile = std::string("0551234567"), .idNo = std::string("1012345678")});
    }
};

TEST(EditorDialog, BooksAStayWithTheKeyboardOnly) {
    DeskHotel desk;
    // The dialog gets a function that returns the context, and that function refers to desk. The
    // hotel must therefore be declared before the dialog, so that it is destroyed after it.
    ReservationEditorDialog dialog([&] { return desk.hotel.context(); }, false, std::nullopt, std::nullopt);
    dialog.show();
    ASSERT_TRUE(waitUntil([&] { return !dialog.state().loading() && dialog.pending() == 0; }));
    EXPECT_EQ(dialog.windowTitle().toStdString(), tesvar::tr("حجز جديد"));
    EXPECT_TRUE(dialog.isModal());

    auto* search = child<QLineEdit>(&dialog, "guestSearch");
    QTest::keyClicks(search, QStringLiteral("4567"));
    // The result count is part of the condition because pending() could be 0 before the search has
    // begun; one shown row proves that the answer has arrived.
    ASSERT_TRUE(waitUntil([&] { return dialog.pending() == 0 && dialog.state().shownResults().size() == 1; }));
    auto* results = child<QListWidget>(&dialog, "guestResults");
    results->setFocus();
    QTest::keyClick(results, Qt::Key_Return);
    ASSERT_TRUE(dialog.state().guest());
    EXPECT_EQ(dialog.state().guest()->id, desk.guest);

    // Departure three days on: one step up the day section per key.
    auto* departure = child<QDateEdit>(&dialog, "departure");
    // The arrow keys step whichever section is current, so the day has to be chosen first. Two
    // steps lead from the 6th, one night after the arrival, to the 8th.
    departure->setCurrentSection(QDateTimeEdit::DaySection);
    QTest::keyClick(departure, Qt::Key_Up);
    QTest::keyClick(departure, Qt::Key_Up);
    ASSERT_TRUE(waitUntil([&] { return dialog.pending() == 0; }));
    EXPECT_EQ(dialog.state().form().departure, "2024-03-08");

    auto* type = child<QComboBox>(&dialog, "roomType");
    QTest::keyClick(type, Qt::Key_Down);  // the suite
    // Waits for the type as well as for the quiet, so the rate is not read while the form still
    // holds the standard type.
    ASSERT_TRUE(waitUntil([&] { return dialog.pending() == 0 && dialog.state().form().roomTypeId == desk.suite; }));
    // The type's own rate fills the field, here with one decimal, while the summary below writes
    // amounts with two.
    EXPECT_EQ(child<QLineEdit>(&dialog, "rate")->text(), QStringLiteral("900.0"));
    auto* room = child<QComboBox>(&dialog, "room");
    QTest::keyClick(room, Qt::Key_Down);  // 201
    EXPECT_TRUE(dialog.state().form().roomId);
    // Three nights, from the 5th to the 8th, at 900 make 2,700, and the average stays 900. The
    // expected text goes through tr as well, so the comparison is made in the language in use.
    EXPECT_EQ(child<QLabel>(&dialog, "summary")->text().toStdString(),
              tesvar::tr("متوسط الليلة 900.00 · الإجمالي التقديري 2,700.00 شامل الضريبة"));
    EXPECT_TRUE(child<QPushButton>(&dialog, "saveAndCheckIn")->isVisible());

    auto* save = child<QPushButton>(&dialog, "save");
    save->setFocus();
    // Space presses the focused button, which keeps the whole booking free of the mouse.
    QTest::keyClick(save, Qt::Key_Space);
    // A new QDialog's result is 0, the value of Rejected, so Accepted can only come from the
    // finished save.
    ASSERT_TRUE(waitUntil([&] { return dialog.result() == QDialog::Accepted; }));
    ASSERT_TRUE(dialog.savedId());
    // Read from the table and not from the dialog's state, so the checks below cover what was
    // really stored.
    const Row stay = desk.hotel.db().query("SELECT * FROM htl_reservations WHERE id = ?", {*dialog.savedId()})[0];
    EXPECT_EQ(stay["guest_id"].intValue(), desk.guest);
    EXPECT_EQ(stay["type_id"].intValue(), desk.suite);
    EXPECT_EQ(stay.text("arrival"), "2024-03-05");
    EXPECT_EQ(stay.text("departure"), "2024-03-08");
    EXPECT_EQ(stay.text("status"), "confirmed");
    EXPECT_EQ(stay["rate"].realValue(), 900);
}

// On a short screen (here a large font on the test screen) the editor stays inside the screen with its
// buttons in view and its form scrolling; its dates take a typed day and open a calendar in the interface's
// language with the Friday-Saturday weekend.
TEST(EditorDialog, FitsTheScreenAndItsDatesAreTypedOrPickedInArabic) {
    DeskHotel desk;
    // Font and layout direction belong to the whole application, so both are remembered here and
    // put back at the end; otherwise later tests in the same process would run with them.
    const QFont fontBefore = QApplication::font();
    QFont large = fontBefore;
    large.setPixelSize(34);
    QApplication::setFont(large);
    const Qt::LayoutDirection directionBefore = QApplication::layoutDirection();
    QApplication::setLayoutDirection(Qt::RightToLeft);  // the Arabic interface
    {
        ReservationEditorDialog dialog([&] { return desk.hotel.context(); }, false, std::nullopt, std::nullopt);
        dialog.show();
        ASSERT_TRUE(waitUntil([&] { return !dialog.state().loading() && dialog.pending() == 0; }));
        // Lets the layout and resize events run before any geometry is read.
        QApplication::processEvents();
        // The available geometry leaves out areas the desktop keeps for itself, such as a taskbar,
        // so it is stricter than the full screen size.
        const QRect screen = dialog.screen()->availableGeometry();
        EXPECT_LE(dialog.frameGeometry().height(), screen.height());
        for (const char* name : {"save", "saveAndCheckIn"}) {
            auto* button = child<QPushButton>(&dialog, name);
            // The button is checked twice, in screen coordinates and in the dialog's own. A button
            // could lie within the screen's bounds and still be cut off by the edge of the dialog.
            const QRect shown(button->mapToGlobal(QPoint(0, 0)), button->size());
            EXPECT_TRUE(screen.contains(shown)) << name << " is off the screen";
            EXPECT_TRUE(dialog.rect().contains(QRect(button->mapTo(&dialog, QPoint(0, 0)), button->size()))) << name;
        }
        auto* scroll = child<QScrollArea>(&dialog, "formScroll");
        // Content taller than its viewport shows that the large font really made the form too
        // long. Without this, the checks above could pass on a form that simply fits.
        EXPECT_GT(scroll->widget()->height(), scroll->viewport()->height()) << "the form scrolls inside the dialog";

        auto* arrival = child<QDateEdit>(&dialog, "arrival");
        EXPECT_EQ(arrival->text(), QStringLiteral("2024-03-05")) << "a date reads left to right in the Arabic interface";
        QCalendarWidget* calendar = arrival->calendarWidget();
        ASSERT_NE(calendar, nullptr);
        EXPECT_TRUE(arrival->calendarPopup());
        EXPECT_EQ(calendar->locale().language(), QLocale::Arabic);
        EXPECT_EQ(calendar->firstDayOfWeek(), Qt::Sunday);
        // No fixed colour is expected. Friday's is taken as the weekend colour; Saturday must
        // share it, and the neighbours Thursday and Sunday must differ from it.
        const QColor weekend = calendar->weekdayTextFormat(Qt::Friday).foreground().color();
        EXPECT_EQ(calendar->weekdayTextFormat(Qt::Saturday).foreground().color(), weekend);
        EXPECT_NE(calendar->weekdayTextFormat(Qt::Thursday).foreground().color(), weekend);
        EXPECT_NE(calendar->weekdayTextFormat(Qt::Sunday).foreground().color(), weekend);

        auto* departure = child<QDateEdit>(&dialog, "departure");
        departure->setFocus();
        // With the whole text selected, the typed date replaces the old one instead of being
        // entered into a single section.
        departure->selectAll();
        QTest::keyClicks(departure, QStringLiteral("2024-03-09"));
        ASSERT_TRUE(waitUntil([&] { return dialog.pending() == 0; }));
        EXPECT_EQ(dialog.state().form().departure, "2024-03-09");
        EXPECT_EQ(departure->text(), QStringLiteral("2024-03-09"));
    }
    QApplication::setFont(fontBefore);
    QApplication::setLayoutDirection(directionBefore);
}

// Keys as a keyboard sends them: the digits of an Arabic layout come as their own characters.
void typeKeys(QWidget* target, const QString& keys) {
    for (QChar c : keys) {
        // Characters below 128 go as ordinary key clicks. An Arabic digit such as ٠ (U+0660, 1632)
        // has no Latin-1 form, so it is sent as a key event that carries the character as its
        // text.
        if (c.unicode() < 128) QTest::keyClick(target, c.toLatin1());
        else QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

// The stay's dates typed as a desk clerk types them in the Arabic interface: a day typed where the cursor
// is, in the Arabic keyboard's digits; a month typed while the stay's quote for the day typed before it
// comes back; a day before the first one typed as save is pressed straight away, refused with its message and
// nothing saved; then the save of what the fields show.
TEST(EditorDialog, TypedDatesAreTakenWhereverTheCursorIsOrRefusedWithAMessage) {
    DeskHotel desk;
    const Qt::LayoutDirection directionBefore = QApplication::layoutDirection();
    QApplication::setLayoutDirection(Qt::RightToLeft);
    {
        ReservationEditorDialog dialog([&] { return desk.hotel.context(); }, false, std::nullopt, std::nullopt);
        dialog.show();
        // Focus takes effect only in the active window, and the typing below depends on which
        // field has it.
        QApplication::setActiveWindow(&dialog);
        ASSERT_TRUE(waitUntil([&] { return !dialog.state().loading() && dialog.pending() == 0; }));
        QTest::keyClicks(child<QLineEdit>(&dialog, "guestSearch"), QStringLiteral("4567"));
        ASSERT_TRUE(waitUntil([&] { return dialog.pending() == 0 && dialog.state().shownResults().size() == 1; }));
        QTest::keyClick(child<QListWidget>(&dialog, "guestResults"), Qt::Key_Return);
        ASSERT_TRUE(dialog.state().guest());

        auto* arrival = child<QDateEdit>(&dialog, "arrival");
        // The date field's inner line edit is fetched only to place the cursor and read the text;
        // the keys themselves go to the date field.
        auto* arrivalText = arrival->findChild<QLineEdit*>();
        arrival->setFocus();
        arrivalText->setCursorPosition(8);  // before the day
        typeKeys(arrival, QString::fromUtf8("٠٧"));
        ASSERT_TRUE(waitUntil([&] { return dialog.pending() == 0; }));
        // The Arabic digits ٠٧ arrive in the form as an ordinary 07.
        EXPECT_EQ(dialog.state().form().arrival, "2024-03-07");
        // The departure stood at the 6th, which the new arrival on the 7th would have overtaken,
        // so it becomes the 8th and the stay keeps one night.
        EXPECT_EQ(dialog.state().form().departure, "2024-03-08") << "the departure moves past the new arrival";

        auto* departure = child<QDateEdit>(&dialog, "departure");
        auto* departureText = departure->findChild<QLineEdit*>();
        departure->setFocus();
        departureText->setCursorPosition(8);
        typeKeys(departure, QStringLiteral("12"));  // the 12th: its quote starts
        // Checked without a wait: the typed day must be in the form at once, while its quote is
        // still on the way.
        EXPECT_EQ(dialog.state().form().departure, "2024-03-12");
        // In "2024-12-12" as in any date here, position 5 is the start of the month and position 8
        // the start of the day.
        departureText->setCursorPosition(5);
        typeKeys(departure, QStringLiteral("1"));  // December, half typed, as the quote comes back
        // The quote for the 12th is meant to land between the two digits of the month. If its
        // arrival rewrote the field or moved the cursor, the "2" that follows would not complete
        // "12" and the month would come out wrong.
        ASSERT_TRUE(waitUntil([&] { return dialog.pending() == 0; }));
        typeKeys(departure, QStringLiteral("2"));
        ASSERT_TRUE(waitUntil([&] { return dialog.pending() == 0; }));
        EXPECT_EQ(dialog.state().form().departure, "2024-12-12") << departureText->text().toStdString();
        EXPECT_EQ(departureText->text(), QStringLiteral("2024-12-12"));

        // The arrival's day typed as the 1st, before the business date, and save pressed at once.
        arrival->setFocus();
        arrivalText->setCursorPosition(8);
        typeKeys(arrival, QStringLiteral("1"));
        auto* save = child<QPushButton>(&dialog, "save");
        // No wait comes between the key and the click, so the save itself has to deal with a day
        // that is still being typed.
        QTest::mouseClick(save, Qt::LeftButton);
        // The date is put into the sentence first and the finished sentence is then translated, so
        // the message names the earliest day allowed, here the business date.
        EXPECT_EQ(toastText(&dialog), tesvar::tr(fillPlaceholders("لا يُقبل هنا يوم قبل {}", {"2024-03-05"})));
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(queryInt(desk.hotel.db(), "SELECT COUNT(*) FROM htl_reservations"), 0) << "nothing saved on a refused day";
        // The refused 1st gives way to the last day that was accepted, the 7th, so the next save
        // works on a date the user can see.
        EXPECT_EQ(arrivalText->text(), QStringLiteral("2024-03-07")) << "the field shows its day again";

        // The same button pressed again with nothing typed in between: the refusal must leave the
        // dialog ready to save.
        QTest::mouseClick(save, Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return dialog.result() == QDialog::Accepted; }));
        const Row stay = desk.hotel.db().query("SELECT * FROM htl_reservations WHERE id = ?", {*dialog.savedId()})[0];
        EXPECT_EQ(stay.text("arrival"), "2024-03-07");
        EXPECT_EQ(stay.text("departure"), "2024-12-12");
    }
    QApplication::setLayoutDirection(directionBefore);
}

TEST(EditorDialog, ARefusedSaveKeepsWhatWasTyped) {
    DeskHotel desk;
    ReservationEditorDialog dialog([&] { return desk.hotel.context(); }, false, std::nullopt, std::nullopt);
    dialog.show();
    ASSERT_TRUE(waitUntil([&] { return !dialog.state().loading() && dialog.pending() == 0; }));
    // Only a deposit is typed and no guest is chosen, so the save has to stop at the missing
    // guest.
    QTest::keyClicks(child<QLineEdit>(&dialog, "deposit"), QStringLiteral("250"));
    QTest::mouseClick(child<QPushButton>(&dialog, "save"), Qt::LeftButton);
    EXPECT_EQ(toastText(&dialog), tesvar::tr(kEditorChooseGuest));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(child<QLineEdit>(&dialog, "deposit")->text(), QStringLiteral("250"));
    // The refusal must come before anything is written, not only be shown.
    EXPECT_EQ(queryInt(desk.hotel.db(), "SELECT COUNT(*) FROM htl_reservations"), 0);
}

TEST(GuestCardDialog, AKnownNumberOffersThatGuestsCard) {
    DeskHotel desk;
    // Opened without a guest id, so the card starts as a new guest and its title says so.
    GuestCardDialog card([&] { return desk.hotel.context(); }, std::nullopt, "منتحلة");
    card.show();
    EXPECT_EQ(card.windowTitle().toStdString(), tesvar::tr("نزيل جديد"));
    QTest::keyClicks(child<QLineEdit>(&card, "idNo"), QStringLiteral("1012345678"));
    QTest::mouseClick(child<QPushButton>(&card, "save"), Qt::LeftButton);
    // The button already exists while hidden, so it can be fetched now; what the wait looks for is
    // that it becomes visible.
    auto* open = child<QPushButton>(&card, "openKnown");
    ASSERT_TRUE(waitUntil([&] { return open->isVisible(); }));
    // The message names the typed number and the guest who holds it, written as G followed by the
    // guest's id.
    EXPECT_EQ(toastText(&card), tesvar::tr("رقم الهوية 1012345678 مسجّل للنزيل G" + std::to_string(desk.guest)));
    QTest::mouseClick(open, Qt::LeftButton);
    // The known guest's name replacing the one the card was opened with shows that the card has
    // changed over to that guest.
    ASSERT_TRUE(waitUntil([&] { return child<QLineEdit>(&card, "name")->text() == QStringLiteral("نورة القحطاني"); }));
    EXPECT_EQ(card.windowTitle().toStdString(), tesvar::tr("بطاقة النزيل"));
    QTest::mouseClick(child<QPushButton>(&card, "save"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return card.result() == QDialog::Accepted; }));
    EXPECT_EQ(card.savedId(), desk.guest);
    // Still one guest: the second save went to the existing row and the refused first one left no
    // row behind.
    EXPECT_EQ(queryInt(desk.hotel.db(), "SELECT COUNT(*) FROM htl_guests"), 1);
}

TEST(GroupDialog, RefusesACreateWithoutTheResponsiblePerson) {
    DeskHotel desk;
    GroupBookingDialog dialog([&] { return desk.hotel.context(); });
    dialog.show();
    ASSERT_TRUE(waitUntil([&] { return !dialog.state().loading(); }));
    // The group has a name, so the missing responsible person is what the create is refused for.
    child<QLineEdit>(&dialog, "groupName")->setText(QStringLiteral("وفد"));
    QTest::mouseClick(child<QPushButton>(&dialog, "create"), Qt::LeftButton);
    EXPECT_EQ(toastText(&dialog), tesvar::tr(kGroupChooseResponsible));
    EXPECT_EQ(queryInt(desk.hotel.db(), "SELECT COUNT(*) FROM htl_groups"), 0);
}

}  // namespace
}  // namespace tesvar
