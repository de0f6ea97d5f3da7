// Every booking and folio dialog of the desk, opened on a laptop's screen (1370 × 850; the same program
// also runs on the desk's 1280 × 720 and on a wide 1600 × 1000) in the Arabic interface, shows each of its
// parts whole, as it opens and once a guest is chosen and a stay quoted: nothing reaches outside the dialog, every field is wide enough
// for what it holds or its hint, no drop-down, button or one-line label is cut. A picture of each is kept
// under TESVAR_SHOTS when that is set, to look at.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QPointer>
#include <QScreen>

#ifndef TESVAR_TEST_SCREEN_WIDTH
#define TESVAR_TEST_SCREEN_WIDTH 1370
#endif
#ifndef TESVAR_TEST_SCREEN_HEIGHT
#define TESVAR_TEST_SCREEN_HEIGHT 850
#endif

#include "core/text/translation.h"
#include "database/gateway/data_gateway.h"
#include "hotel/booking/group_stay_state.h"
#include "hotel/screens/booking_dialogs.h"
#include "hotel/screens/reservation_folio_screen.h"
#include "hotel/lists/hotel_lists.h"
#include "hotel/testing/hotel_fixture.h"
#include "hotel/testing/no_guest_reports.h"
#include "hotel/tests/folio_test_support.h"
#include "ui/testing/widget_fit.h"
#include "ui/widgets/feedback.h"
#include "ui/tests/ui_screens_test_util.h"

namespace tesvar {
namespace {

using testing::HotelFixture;
using testing::waitUntil;

struct ArabicDesk {
    HotelFixture hotel;
    std::int64_t standard = 0, stay = 0;
    Qt::LayoutDirection directionBefore = QApplication::layoutDirection();
    ArabicDesk() {
        testing::seedCompany(hotel);
        setUiLanguage("ar");
        QApplication::setLayoutDirection(Qt::RightToLeft);
        hotel.setBusinessDate("2024-03-05");
        standard = hotel.addRoomType("STD", 350, 1);
        hotel.addRoomType("SUITE", 900, 2);
        hotel.addRoom("101", standard);
        hotel.addGuest("عبدالرحمن بن عبدالعزيز بن محمد آل عبداللطيف القحطاني",
                       {.mobile = std::string("0559876543"), .idNo = std::string("1098765432")});
        stay = hotel.addStay({.guest = "نورة القحطاني", .status = "in_house", .typeId = standard, .roomId = hotel.addRoom("204", standard),
                              .arrival = "2024-03-02", .departure = "2024-03-12"});
        // Another stay in the house, the room a charge may be routed to, under a long family name.
        hotel.addStay({.guest = "سعد بن عبدالله القحطاني", .status = "in_house", .typeId = standard, .roomId = hotel.addRoom("102", standard),
                       .arrival = "2024-03-03", .departure = "2024-03-09"});
    }
    ~ArabicDesk() { QApplication::setLayoutDirection(directionBefore); }
};

void expectWhole(QDialog* dialog, const std::string& name) {
    SCOPED_TRACE(name);
    QApplication::processEvents();
    const QRect screen = dialog->screen()->availableGeometry();
    ASSERT_EQ(screen.size(), QSize(TESVAR_TEST_SCREEN_WIDTH, TESVAR_TEST_SCREEN_HEIGHT)) << "the test's screen";
    EXPECT_LE(dialog->frameGeometry().width(), screen.width());
    EXPECT_LE(dialog->frameGeometry().height(), screen.height());
    if (const QByteArray shots = qgetenv("TESVAR_SHOTS"); !shots.isEmpty())
        dialog->grab().save(QString::fromUtf8(shots) + QStringLiteral("/") + QString::fromStdString(name) +
                            QStringLiteral("-%1x%2.png").arg(screen.width()).arg(screen.height()));
    for (const std::string& cut : testing::cutParts(dialog)) ADD_FAILURE() << name << ": " << cut;
}

TEST(DeskDialogsOnALaptop, TheBookingDialogsShowEveryFieldWhole) {
    ArabicDesk desk;
    const auto context = [&] { return desk.hotel.context(); };
    for (const bool walkIn : {false, true}) {
        ReservationEditorDialog dialog(context, walkIn, std::nullopt, std::nullopt);
        dialog.show();
        ASSERT_TRUE(waitUntil([&] { return !dialog.state().loading() && dialog.pending() == 0; }));
        const std::string name = walkIn ? "walk-in" : "new-reservation";
        expectWhole(&dialog, name);
        // A guest with a long name chosen, three nights quoted and a room picked: the guest's line, the
        // quote and the payment row as the clerk meets them.
        auto* search = dialog.findChild<QLineEdit*>(QStringLiteral("guestSearch"));
        ASSERT_TRUE(search);
        search->setText(QStringLiteral("0559"));
        Q_EMIT search->textEdited(search->text());
        ASSERT_TRUE(waitUntil([&] { return dialog.pending() == 0 && dialog.state().shownResults().size() == 1; }));
        auto* results = dialog.findChild<QListWidget*>(QStringLiteral("guestResults"));
        Q_EMIT results->itemActivated(results->item(0));
        ASSERT_TRUE(dialog.state().guest());
        dialog.findChild<QDateEdit*>(QStringLiteral("departure"))->setDate(QDate(2024, 3, 8));
        ASSERT_TRUE(waitUntil([&] { return dialog.pending() == 0; }));
        auto* room = dialog.findChild<QComboBox*>(QStringLiteral("room"));
        if (room->count() > 1) room->setCurrentIndex(1);
        ASSERT_TRUE(waitUntil([&] { return dialog.pending() == 0; }));
        expectWhole(&dialog, name + "-guest-chosen");
    }
    {
        const std::optional<Reservation> stay = ReservationService(desk.hotel.context()).loadReservation(desk.stay);
        ReservationEditorDialog dialog(context, false, stay, std::nullopt);
        dialog.show();
        ASSERT_TRUE(waitUntil([&] { return !dialog.state().loading() && dialog.pending() == 0; }));
        expectWhole(&dialog, "edit-reservation");
    }
    {
        // A group's stay booked in its leader's name, put back to the guest's search to take its member: the
        // field, its results and the form below all whole.
        GroupRequest request;
        request.name = "وفد الرياض";
        request.responsibleGuestId = desk.hotel.addGuest("قائد الوفد", {.idNo = std::string("1012345678")});
        request.arrival = "2024-03-06";
        request.departure = "2024-03-09";
        request.blocks = {{desk.standard, 1, 350}};
        const std::int64_t group = ReservationService(desk.hotel.context()).createGroup(request, 1);
        const Reservation member = loadGroupStays(desk.hotel.context(), group).stays.front();
        ReservationEditorDialog dialog(context, false, member, std::nullopt);
        dialog.show();
        ASSERT_TRUE(waitUntil([&] { return !dialog.state().loading() && dialog.pending() == 0; }));
        expectWhole(&dialog, "edit-group-stay");
        auto* line = dialog.findChild<QPushButton*>(QStringLiteral("guestLine"));
        ASSERT_TRUE(line && line->isEnabled()) << "a group's booked stay takes its member";
        line->click();
        auto* search = dialog.findChild<QLineEdit*>(QStringLiteral("guestSearch"));
        ASSERT_TRUE(search && search->isVisibleTo(&dialog));
        search->setText(QStringLiteral("ال"));
        Q_EMIT search->textEdited(search->text());
        ASSERT_TRUE(waitUntil([&] { return dialog.pending() == 0 && !dialog.state().shownResults().empty(); }));
        expectWhole(&dialog, "edit-reservation-guest-search");
    }
    {
        GroupBookingDialog dialog(context);
        dialog.show();
        ASSERT_TRUE(waitUntil([&] { return !dialog.state().loading(); }));
        expectWhole(&dialog, "group-booking");
    }
    {
        GuestCardDialog dialog(context, std::nullopt, "نزيل جديد");
        dialog.show();
        expectWhole(&dialog, "guest-card");
    }
}

TEST(DeskDialogsOnALaptop, TheFolioDialogsShowEveryFieldWhole) {
    ArabicDesk desk;
    const std::set<std::string> rights = {"hotel.view", "hotel.reserve", "hotel.frontdesk", "hotel.cashier", "hotel.rates", "hotel.void"};
    ReservationFolioScreen screen([&] { return desk.hotel.contextWith(rights); }, desk.stay, nullptr,
                                  std::make_shared<testing::NoGuestReports>());
    screen.resize(1370, 850);
    screen.show();
    ASSERT_TRUE(waitUntil([&] { return screen.loadsShown() >= 1 && screen.pending() == 0; }));
    struct Case {
        const char* name;
        std::function<void()> open;
    } cases[] = {
        {"post-charge", [&] { screen.openPostChargeDialog(); }},
        {"payment", [&] { screen.openPaymentDialog(false); }},
        {"refund", [&] { screen.openPaymentDialog(true); }},
        {"window-payer", [&] { screen.openWindowPayerDialog(); }},
        {"move-room", [&] { screen.trigger(FolioAction::moveRoom); }},
        {"note", [&] { screen.trigger(FolioAction::note); }},
        {"routing", [&] { screen.trigger(FolioAction::routing); }},
        {"fixed-charges", [&] { screen.trigger(FolioAction::fixedCharges); }},
    };
    for (const Case& c : cases) {
        c.open();
        QDialog* dialog = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            dialog = screen.openDialog();
            return dialog && dialog->isVisible() && screen.pending() == 0;
        })) << c.name;
        expectWhole(dialog, c.name);
        // Each drop-down showing its widest entry: a code, a room or a stay is read whole once chosen.
        for (QComboBox* box : dialog->findChildren<QComboBox*>()) {
            int widest = -1;
            for (int i = 0; i < box->count(); ++i)
                if (widest < 0 || box->fontMetrics().horizontalAdvance(box->itemText(i)) >
                                      box->fontMetrics().horizontalAdvance(box->itemText(widest)))
                    widest = i;
            if (widest >= 0) box->setCurrentIndex(widest);
        }
        expectWhole(dialog, std::string(c.name) + "-widest-entries");
        // Routed to another room: the receiving stay's room and guest read whole once chosen.
        if (auto* target = dialog->findChild<QComboBox*>(QStringLiteral("target"))) {
            const int room = target->findData(QStringLiteral("room"));
            ASSERT_GE(room, 0);
            target->setCurrentIndex(room);
            Q_EMIT target->activated(room);
            auto* receiver = dialog->findChild<QComboBox*>(QStringLiteral("receiver"));
            ASSERT_TRUE(waitUntil([&] { return receiver->isVisibleTo(dialog); }));
            ASSERT_GE(receiver->count(), 1);
            receiver->setCurrentIndex(0);
            Q_EMIT receiver->activated(0);
            ASSERT_TRUE(waitUntil([&] { return receiver->currentText().contains(QStringLiteral("القحطاني")); }));
            expectWhole(dialog, std::string(c.name) + "-to-a-room");
        }
        dialog->reject();
        ASSERT_TRUE(waitUntil([&] { return screen.openDialog() != dialog || !dialog->isVisible(); }));
        testing::settleBackground();
    }
}

// The leader's room takes another room's charges: his check-out is refused, and the refusal is read whole
// inside the folio's window, opened over the desk's window as the rack opens it and opened on its own.
TEST(DeskDialogsOnALaptop, ARefusedCheckOutIsReadInsideTheFolio) {
    ArabicDesk desk;
    const std::int64_t member = desk.hotel.db().query("SELECT id FROM htl_reservations WHERE id <> ? AND status = 'in_house'", {desk.stay})
                                    .front()["id"].intValue();
    desk.hotel.addRoutingRule(member, std::nullopt, 1, desk.stay);
    // The desk's window fills the screen, its frame and title bar included, as the program places it.
    QWidget main;
    main.setLayoutDirection(Qt::RightToLeft);
    main.show();
    const QRect free = main.screen()->availableGeometry();
    main.resize(free.size() - (main.frameGeometry().size() - main.geometry().size()));
    main.move(free.topLeft());
    QApplication::processEvents();
    ASSERT_EQ(main.frameGeometry(), free);
    const std::set<std::string> rights = {"hotel.view", "hotel.reserve", "hotel.frontdesk", "hotel.cashier"};
    for (QWidget* from : {static_cast<QWidget*>(&main), static_cast<QWidget*>(nullptr)}) {
        const std::string name = from ? "over-the-desk" : "on-its-own";
        SCOPED_TRACE(name);
        QPointer<ReservationFolioScreen> folio =
            openReservationFolio(from, [&] { return desk.hotel.contextWith(rights); }, desk.stay, {});
        ASSERT_TRUE(folio);
        ASSERT_TRUE(waitUntil([&] { return folio->loadsShown() >= 1 && folio->pending() == 0; }));
        folio->setConfirm([](QWidget*, const std::string&, const std::string&) { return true; });
        folio->trigger(FolioAction::departure);
        const MessageArea* area = MessageArea::of(folio);
        ASSERT_TRUE(waitUntil([&] { return area->current() && folio->pending() == 0; }));
        ASSERT_EQ(area->current()->text, kCheckOutRoutedHere);
        QApplication::processEvents();
        const QRect screen = folio->screen()->availableGeometry();
        if (from) EXPECT_EQ(folio->frameGeometry(), main.frameGeometry()) << "the folio's window stands where the desk's does";
        EXPECT_TRUE(screen.contains(folio->frameGeometry())) << "the folio's window reaches off the screen";
        const QRect toast(area->mapTo(folio, QPoint(0, 0)), area->size());
        EXPECT_TRUE(folio->rect().contains(toast)) << "the refusal reaches outside its window";
        EXPECT_TRUE(screen.contains(QRect(area->mapToGlobal(QPoint(0, 0)), area->size()))) << "the refusal reaches off the screen";
        // Nothing of the folio lies over it: no part of the window drawn after it covers it.
        const QList<QObject*>& siblings = area->parentWidget()->children();
        for (qsizetype i = siblings.indexOf(const_cast<MessageArea*>(area)) + 1; i < siblings.size(); ++i)
            if (auto* w = qobject_cast<QWidget*>(siblings[i]); w && w->isVisible() && w->geometry().intersects(area->geometry()))
                ADD_FAILURE() << "the refusal lies under " << w->metaObject()->className() << " " << w->objectName().toStdString();
        for (const std::string& cut : testing::cutParts(folio)) ADD_FAILURE() << "folio: " << cut;
        if (const QByteArray shots = qgetenv("TESVAR_SHOTS"); !shots.isEmpty())
            folio->grab().save(QString::fromUtf8(shots) + QStringLiteral("/check-out-refused-%1-%2x%3.png")
                                                              .arg(QString::fromStdString(name)).arg(screen.width()).arg(screen.height()));
        folio->close();
        ASSERT_TRUE(waitUntil([&] { return !folio; }));
        testing::settleBackground();
    }
}

}  // namespace
}  // namespace tesvar
