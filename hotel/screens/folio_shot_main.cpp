// Renders the reservation folio page of a stay with three windows (the guest's, a company's and a third for
// a companion's extras), offscreen, in Arabic and in English:
//   QT_QPA_PLATFORM=offscreen hotel-folio-shot <folder>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>

#include <cstdio>

#include "company/opening/company_seed.h"
#include "core/text/translation.h"
#include "database/gateway/data_gateway.h"
#include "hotel/checkin/guest_reporting_handover.h"
#include "hotel/folio/folio_service.h"
#include "hotel/reservations/reservation_service.h"
#include "hotel/screens/reservation_folio_screen.h"
#include "hotel/setup/hotel_setup_service.h"
#include "hotel/testing/hotel_fixture.h"

using namespace tesvar;

namespace {

// Builds one stay with a three-window folio for each language, opens the folio screen on it and
// saves three pictures: the folio as first shown, window 2, and the dialog for posting a charge.
// NoReports fills the screen's reporting slot with empty methods, so guest and tourism reports go
// nowhere. The stay is written through the hotel's own services before the screen exists, and pump
// then turns the event loop until the screen has shown its load and has nothing pending. The exit
// code is 0 only when all six pictures were saved.
class NoReports : public HotelGuestReporting {
public:
    void queueShomoosGuests(DataGateway&, std::string_view, std::int64_t) override {}
    void queueTourismDailyReport(DataGateway&, const std::string&) override {}
};

template <class Done>
void pump(Done done) {
    QElapsedTimer waited;
    waited.start();
    // The condition is tested before the clock, so one that already holds costs no wait; after 60
    // seconds the run goes on regardless.
    while (!done() && waited.elapsed() < 60000) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    // Lets repaints queued by the last answer finish before the caller grabs.
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

// A stay in house in 204 for «شركة النور», three nights posted, breakfast and laundry, a payment on the guest's
// window, a note and a companion.
std::int64_t buildStay(testing::HotelFixture& hotel) {
    seedCompanyData(hotel.db(), CompanyValues{});
    hotel.setBusinessDate("2024-03-05");
    const std::int64_t type = hotel.addRoomType("STD", 350);
    const std::int64_t company = hotel.addCompany("شركة النور");
    const std::int64_t guest = hotel.addGuest("منصور العتيبي", {.mobile = std::string("0501234567"),
                                                                .idNo = std::string("1012345678")});
    const std::int64_t stay = hotel.addStay({.guestId = guest, .status = "in_house", .typeId = type,
                                             .roomId = hotel.addRoom("204", type), .rate = 350,
                                             .arrival = "2024-03-02", .departure = "2024-03-07", .adults = 2,
                                             .partnerId = company});
    HotelContext context = hotel.context();
    FolioService folio(context);
    HotelSetupService setup(context);
    const TransactionCode room = setup.transactionCodeByCode("ROOM");
    // The stay runs from the 2nd to the 7th, but only the nights before the business date, the
    // 5th, are posted: 3 x 350 on window 2. Each charge carries its own night as business date and
    // is marked as posted by the audit, with the system as actor.
    for (const char* night : {"2024-03-02", "2024-03-03", "2024-03-04"})
        folio.postCharge(room, stay, 350, {.window = 2, .description = std::string("إقامة ليلة ") + night,
                                           .byAudit = true, .businessDate = std::string(night),
                                           .actor = HotelActor::system});
    // The payer is set by the window's id, not by its number 2, so the window is fetched first.
    folio.setWindowPayer(folio.ensureFolioWindow(stay, 2).id, company);
    folio.postCharge(setup.transactionCodeByCode("BRKF"), stay, 57.5, {.window = 1, .qty = 2});
    // This charge is what puts a third window on the folio; no payer is set for it here.
    folio.postCharge(setup.transactionCodeByCode("LNDRY"), stay, 46, {.window = 3});
    folio.recordFolioPayment(stay, "cash", 100);
    ReservationService reservations(context);
    reservations.addReservationNote(stay, "alert", std::nullopt, "يطلب غرفة هادئة", "checkout", 1);
    reservations.addReservationNote(stay, "trace", std::string("التدبير"), "مناشف إضافية", "", 1);
    // A companion is a guest record of its own, so it is added first and its id is linked to the
    // stay.
    reservations.addCompanion(stay, hotel.addGuest("سارة العتيبي", {.idNo = std::string("1098765432")}));
    return stay;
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
        testing::HotelFixture hotel;
        const std::int64_t stay = buildStay(hotel);
        setUiLanguage(language);
        QApplication::setLayoutDirection(std::string(language) == "ar" ? Qt::RightToLeft : Qt::LeftToRight);
        // The screen gets a context with just these six rights; what it offers under them is what
        // the pictures show.
        std::set<std::string> rights = {"hotel.view", "hotel.reserve", "hotel.frontdesk", "hotel.cashier",
                                        "hotel.rates", "hotel.void"};
        // The rights are copied into the source, but the hotel is held by reference and so has to
        // outlive the screen.
        ReservationFolioScreen screen([&hotel, rights] { return hotel.contextWith(rights); }, stay, nullptr,
                                      std::make_shared<NoReports>());
        screen.resize(1280, 720);
        screen.show();
        pump([&] { return screen.loadsShown() >= 1 && screen.pending() == 0; });
        if (screen.grab().save(QStringLiteral("%1/folio-%2.png").arg(out).arg(language))) ++written;
        screen.selectWindow(2);
        // Choosing a window brings another load, so the count must reach 2. Waiting for 1 would
        // hold at once and could picture the previous window.
        pump([&] { return screen.loadsShown() >= 2 && screen.pending() == 0; });
        if (screen.grab().save(QStringLiteral("%1/folio-company-%2.png").arg(out).arg(language))) ++written;
        screen.openPostChargeDialog();
        pump([&] { return screen.openDialog() != nullptr && screen.pending() == 0; });
        // If no dialog came up before the time limit, the picture is left out of the count and the
        // run ends with exit code 1.
        if (screen.openDialog() && screen.openDialog()->grab().save(QStringLiteral("%1/folio-post-%2.png").arg(out).arg(language)))
            ++written;
        // Closes the dialog as cancelled, then lets outstanding work finish before the screen and
        // its hotel are destroyed.
        if (screen.openDialog()) screen.openDialog()->reject();
        pump([&] { return screen.pending() == 0; });
    }
    std::printf("%d pictures in %s\n", written, out.toLocal8Bit().constData());
    // Three pictures in each of two languages.
    return written == 6 ? 0 : 1;
}
