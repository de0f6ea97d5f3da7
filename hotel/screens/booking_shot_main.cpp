// Renders the reservation editor offscreen in Arabic and in English, searching and then with a guest chosen
// and a three-night stay quoted, the group booking dialog and a guest card:
//   QT_QPA_PLATFORM=offscreen hotel-booking-shot <folder>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QDateEdit>
#include <QLineEdit>
#include <QListWidget>
#include <QThread>

#include <cstdio>

#include "company/opening/company_seed.h"
#include "core/text/translation.h"
#include "hotel/reservations/reservation_service.h"
#include "hotel/screens/booking_dialogs.h"
#include "hotel/testing/hotel_fixture.h"

using namespace tesvar;

namespace {

// Builds a new hotel fixture for each language, drives the dialogs the way a user would and saves
// a PNG of each state. Answers come back from workers through the event loop, so pump keeps that
// loop turning until a condition on the dialog holds, and each grab follows a pump. Pictures that
// save are counted, and a count short of eight makes the exit code 1.
template <class Done>
void pump(Done done) {
    QElapsedTimer waited;
    waited.start();
    // After 60 seconds the wait ends without an error, and the caller goes on to grab whatever is
    // on show.
    while (!done() && waited.elapsed() < 60000) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    // Extra passes handle the layout and paint events that the last answer may have queued.
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QFont font(QStringLiteral("Noto Sans Arabic"));
    font.setPointSize(10);
    QApplication::setFont(font);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(out);
    int written = 0;
    for (const char* language : {"ar", "en"}) {
        // Declared before the dialogs so that it is destroyed after them: their context sources
        // hold it by reference.
        testing::HotelFixture hotel;
        seedCompanyData(hotel.db(), CompanyValues{});
        hotel.setBusinessDate("2024-03-05");
        const std::int64_t standard = hotel.addRoomType("STD", 350, 1);
        hotel.addRoomType("SUITE", 900, 2);
        hotel.addRoom("101", standard);
        hotel.addRoom("102", standard, {.hkStatus = "dirty"});
        const std::int64_t guest =
            hotel.addGuest("نورة القحطاني", {.mobile = std::string("0551234567"), .idNo = std::string("1012345678")});
        setUiLanguage(language);
        QApplication::setLayoutDirection(std::string(language) == "ar" ? Qt::RightToLeft : Qt::LeftToRight);
        ReservationEditorDialog dialog([&hotel] { return hotel.context(); }, false, std::nullopt, std::nullopt);
        dialog.resize(640, 720);
        dialog.show();
        pump([&] { return !dialog.state().loading() && dialog.pending() == 0; });
        auto* search = dialog.findChild<QLineEdit*>(QStringLiteral("guestSearch"));
        search->setText(QStringLiteral("نورة"));
        // setText() does not emit textEdited, which Qt keeps for typing by the user, so the signal
        // is sent by hand.
        Q_EMIT search->textEdited(search->text());
        pump([&] { return dialog.pending() == 0; });
        if (dialog.grab().save(QStringLiteral("%1/reservation-editor-search-%2.png").arg(out).arg(language))) ++written;
        auto* results = dialog.findChild<QListWidget*>(QStringLiteral("guestResults"));
        // With no match the click is skipped and the run goes on without a chosen guest.
        if (results->count() > 0) Q_EMIT results->itemActivated(results->item(0));
        // Counted from the business date, 5 March, this makes three nights: the 5th, 6th and 7th.
        dialog.findChild<QDateEdit*>(QStringLiteral("departure"))->setDate(QDate(2024, 3, 8));
        pump([&] { return dialog.pending() == 0; });
        if (dialog.grab().save(QStringLiteral("%1/reservation-editor-quoted-%2.png").arg(out).arg(language))) ++written;
        GroupBookingDialog group([&hotel] { return hotel.context(); });
        group.resize(560, 480);
        group.show();
        pump([&] { return !group.state().loading(); });
        if (group.grab().save(QStringLiteral("%1/group-booking-%2.png").arg(out).arg(language))) ++written;
        GuestCardDialog card([&hotel] { return hotel.context(); }, ReservationService(hotel.context()).loadGuest(guest), {});
        card.resize(520, 560);
        card.show();
        // True at once, so only the five closing passes run; the guest was loaded before the card
        // was built.
        pump([] { return true; });
        if (card.grab().save(QStringLiteral("%1/guest-card-%2.png").arg(out).arg(language))) ++written;
    }
    std::printf("%d pictures in %s\n", written, out.toLocal8Bit().constData());
    // Four pictures in each of two languages.
    return written == 8 ? 0 : 1;
}
