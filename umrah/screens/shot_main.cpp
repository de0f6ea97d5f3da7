// Renders the Umrah set-up screen (its three tabs), the pilgrim editor, the bookings list, the quote form
// and the booking detail over a small agency, offscreen, in Arabic and in English:
//   QT_QPA_PLATFORM=offscreen umrah-shot <folder>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTabWidget>
#include <QThread>

#include <cstdio>

#include "core/text/translation.h"
#include "database/gateway/data_gateway.h"
#include "ui/widgets/edit_form_dialog.h"
#include "umrah/bookings/umrah_booking_service.h"
#include "umrah/pilgrims/pilgrim_repository.h"
#include "umrah/screens/umrah_booking_detail.h"
#include "umrah/screens/umrah_bookings_screen.h"
#include "umrah/screens/umrah_journey_screen.h"
#include "umrah/journey/umrah_journey_service.h"
#include "umrah/screens/pilgrims_screen.h"
#include "umrah/screens/umrah_setup_screen.h"
#include "umrah/setup/umrah_repository.h"
#include "umrah/testing/umrah_fixture.h"
#include "ui/widgets/theme.h"

using namespace tesvar;

namespace {

// Runs the event loop until `done` holds or 60 seconds have passed. Answers reach the screens as
// events, so sleeping alone would never let them in. A timeout is not reported: the caller goes on
// and pictures whatever is there.
template <class Done>
void waitFor(Done done) {
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < 60000) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    // The condition can hold before layout and painting have caught up, so a few more rounds
    // follow.
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

}  // namespace

// Fills a small agency, then pictures the same screens once per language. The data is saved in
// order of dependence, since later records use the ids of earlier ones.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    applyTheme(false);  // the program's look: its style sheet, buttons and fields
    QFont font(QStringLiteral("Noto Sans Arabic"));
    font.setPointSize(10);
    QApplication::setFont(font);
    // Without an argument the pictures go to the current folder.
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(out);

    // Must outlive the screens: contextFor below holds it by reference.
    tesvar::testing::UmrahFixture agency;
    UmrahRepository repo(agency.context());
    const std::int64_t ramadan = repo.savePackage({{"name", "عمرة رمضان الاقتصادية"}, {"nights_makkah", 5}, {"nights_madinah", 3},
                                                   {"meals", "BB"}, {"price_quad", 3450}, {"price_double", 4800}},
                                                  std::nullopt);
    repo.savePackage({{"name", "حج التميز"}, {"kind", "hajj"}, {"nights_makkah", 10}, {"meals", "FB"}, {"price_quad", 28500}},
                     std::nullopt);
    // Eight days lie between the two dates, matching the package's 5 and 3 nights.
    const std::int64_t dep = repo.saveDeparture(
        {{"package_id", ramadan}, {"depart_date", "2025-03-12"}, {"return_date", "2025-03-20"}, {"capacity", 45}}, std::nullopt);
    repo.saveDeparture({{"package_id", ramadan}, {"depart_date", "2025-03-22"}, {"return_date", "2025-03-30"}}, std::nullopt);
    repo.saveAgent({{"name", "وكالة النور"}, {"commission_rate", 5}, {"city", "الرياض"}, {"mobile", "0500000000"}}, std::nullopt);
    PilgrimRepository pilgrims(agency.context());
    const std::int64_t husband = pilgrims.savePilgrim({{"name", "عبدالله سالم"}, {"name_en", "abdullah salem"}}, std::nullopt);
    // Saved after the husband because her mahram_id is his id. Hers is the record opened in the
    // editor below, so she has a mahram and passport data to show.
    const std::int64_t wife = pilgrims.savePilgrim({{"name", "فاطمة علي"}, {"name_en", "fatima ali"}, {"gender", "female"},
                                                    {"passport_no", "a1234567"}, {"passport_expiry", "2027-05-01"},
                                                    {"mahram_id", husband}, {"mahram_relation", "husband"}},
                                                   std::nullopt);
    // Two document kinds are received, so the checklist in the picture has ticked chips.
    pilgrims.addPilgrimDocument(wife, "passport");
    pilgrims.addPilgrimDocument(wife, "photo");
    agency.addBooking(dep, {.pilgrims = {husband, wife}});

    // Accounts and a warehouse are put in place before a booking is confirmed and paid.
    agency.company().addStandardChart();
    agency.db().execute("INSERT INTO warehouses (code, name) VALUES ('W1', 'المستودع الرئيسي')");
    // Takes whichever departure the list puts first; front() needs a list that isn't empty, which
    // the departures saved above provide. The quotes and the journey grid share this id.
    const std::int64_t later = repo.listDepartures().front()["id"].intValue();
    UmrahBookingService bookings(agency.context());
    UmrahQuoteInput quote;
    quote.departureId = later;
    quote.contactName = "عبدالله سالم";
    quote.contactMobile = "0551234567";
    quote.discount = 150;
    quote.pilgrims = {{husband, "quad"}, {wife, "double"}};
    // The order matters: the quote is saved, then confirmed, then paid, each step using the id
    // from the first.
    const std::int64_t confirmed = bookings.saveUmrahQuote(quote);
    bookings.confirmUmrahBooking(confirmed);
    bookings.takeUmrahPayment(confirmed, "cash", 3000);
    const std::int64_t son = pilgrims.savePilgrim({{"name", "سالم عبدالله"}, {"passport_no", "b7654321"},
                                                   {"passport_expiry", "2025-06-01"}}, std::nullopt);
    // The same input is used again with another pilgrim and no discount; departure and contact
    // carry over. This second booking is never confirmed, so it serves for the quote form and the
    // quote's detail.
    quote.pilgrims = {{son, "quad"}};
    quote.discount = 0;
    const std::int64_t open = bookings.saveUmrahQuote(quote);
    UmrahJourneyService(agency.context()).completeJourneyStage(agency.bookingPilgrims(confirmed).front() + 0, "visa");

    // Counts the pictures that were really saved; a failed save leaves it as it was.
    int written = 0;
    for (const char* language : {"ar", "en"}) {
        // Language and direction are set before the screens are made, because texts are translated
        // while widgets are being built.
        setUiLanguage(language);
        QApplication::setLayoutDirection(std::string(language) == "ar" ? Qt::RightToLeft : Qt::LeftToRight);
        const UmrahContextSource contextFor = [&agency] { return agency.context(); };
        UmrahSetupScreen screen(contextFor);
        screen.resize(1000, 600);
        screen.show();
        waitFor([&] { return screen.loadsShown() >= 1; });
        for (int tab = 0; tab < screen.tabs()->count(); ++tab) {
            screen.tabs()->setCurrentIndex(tab);
            // Lets the newly chosen tab be laid out before it is grabbed.
            for (int i = 0; i < 5; ++i) QApplication::processEvents();
            if (screen.grab().save(QStringLiteral("%1/umrah-setup-%2-%3.png").arg(out).arg(tab + 1).arg(language))) ++written;
        }
        // Relies on the wait above: front() needs the packages to have been loaded.
        EditFormDialog* packageDialog = screen.showPackageEditor(screen.lists().packages.front());
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
        if (packageDialog->grab().save(QStringLiteral("%1/umrah-package-editor-%2.png").arg(out).arg(language))) ++written;
        packageDialog->reject();

        // Filled by hand and on this thread, so that openPilgrimEditor can be called directly and
        // returns the dialog to grab.
        PilgrimEditorLoad load;
        load.pilgrim = pilgrims.getPilgrim(wife);
        load.agents = repo.listAgents(true);
        load.documents = pilgrims.receivedDocumentKinds(wife);
        load.mahramName = pilgrims.pilgrimName(husband);
        EditFormDialog* editor = openPilgrimEditor(&screen, contextFor, load);
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
        if (editor->grab().save(QStringLiteral("%1/umrah-pilgrim-editor-%2.png").arg(out).arg(language))) ++written;
        // Closes the dialog through its cancel path, so nothing is saved and the next language
        // starts from the same data.
        editor->reject();

        PilgrimsScreen list(contextFor);
        list.resize(1000, 400);
        list.show();
        waitFor([&] { return list.loadsShown() >= 1; });
        if (list.grab().save(QStringLiteral("%1/umrah-pilgrims-%2.png").arg(out).arg(language))) ++written;

        UmrahBookingsScreen bookingsList(contextFor);
        bookingsList.resize(1000, 400);
        bookingsList.show();
        waitFor([&] { return bookingsList.loadsShown() >= 1; });
        if (bookingsList.grab().save(QStringLiteral("%1/umrah-bookings-%2.png").arg(out).arg(language))) ++written;

        UmrahBookingForm form(contextFor, open);
        form.show();
        // The form counts as ready when its package is known too, not just when loaded() turns
        // true.
        waitFor([&] { return form.loaded() && form.package().has_value(); });
        if (form.grab().save(QStringLiteral("%1/umrah-quote-form-%2.png").arg(out).arg(language))) ++written;
        form.reject();

        UmrahJourneyScreen journeyGrid(contextFor);
        journeyGrid.resize(1300, 700);
        journeyGrid.show();
        journeyGrid.selectDeparture(later);
        // Waits for pilgrims and not for a load count, since the grid fills after the departure is
        // selected.
        waitFor([&] { return !journeyGrid.pilgrims().empty(); });
        if (journeyGrid.grab().save(QStringLiteral("%1/umrah-journey-%2.png").arg(out).arg(language))) ++written;

        for (const std::int64_t shown : {confirmed, open}) {
            UmrahBookingDetail detail(contextFor, shown);
            detail.resize(860, 640);
            detail.show();
            waitFor([&] { return detail.loadsShown() >= 1; });
            // The file name carries the state and the language, for example
            // umrah-booking-quote-ar.png.
            if (detail.grab().save(QStringLiteral("%1/umrah-booking-%2-%3.png").arg(out).arg(shown == open ? "quote" : "confirmed").arg(language)))
                ++written;
        }
        // The screens of this round still exist here, so events left over reach them before the
        // end of the loop body destroys them.
        for (int i = 0; i < 20; ++i) QApplication::processEvents();
    }
    std::printf("%d pictures in %s\n", written, out.toLocal8Bit().constData());
    // One language gives 11 pictures: 3 tabs, the package editor, the pilgrim editor, the
    // pilgrims, the bookings, the quote form, the journey grid and 2 booking details. Two
    // languages make 22. Adding a picture or a tab means changing this number, or the program ends
    // with 1.
    return written == 22 ? 0 : 1;
}
