// Renders the end-of-day screen over the Thursday of the worked example, offscreen, in Arabic and in
// English: before the run, and after it with the closed day and the next day's late departure:
//   QT_QPA_PLATFORM=offscreen hotel-night-audit-shot <folder>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>

#include <cstdio>

#include "company/opening/company_seed.h"
#include "core/text/translation.h"
#include "hotel/checkin/guest_reporting_handover.h"
#include "hotel/lists/hotel_lists.h"
#include "hotel/screens/night_audit_screen.h"
#include "hotel/testing/hotel_fixture.h"

using namespace tesvar;

namespace {

// The pictures need no government queue: the reports are left out.
class NoReports : public HotelGuestReporting {
public:
    void queueShomoosGuests(DataGateway&, std::string_view, std::int64_t) override {}
    void queueTourismDailyReport(DataGateway&, const std::string&) override {}
};

// The worker's answer arrives through the event loop, so the loop is turned by hand here until
// done() holds or 60 seconds have passed; main goes on in either case. The five passes at the end
// let the layout and paint events of the last redraw run before the picture is grabbed.
template <class Done>
void pump(Done done) {
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < 60000) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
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
    // Set once before the loop, so the passes for both languages run with it.
    setHotelGuestReporting([](const HotelContext&) -> std::shared_ptr<HotelGuestReporting> {
        return std::make_shared<NoReports>();
    });

    int written = 0;
    for (const char* language : {"ar", "en"}) {
        // A new fixture for each language: the first pass closes its day, and the second must
        // start from a day still open.
        testing::HotelFixture hotel;
        seedCompanyData(hotel.db(), CompanyValues{});
        buildNightAuditExample(hotel);
        setUiLanguage(language);
        QApplication::setLayoutDirection(std::string(language) == "ar" ? Qt::RightToLeft : Qt::LeftToRight);
        NightAuditScreen screen([&hotel] { return hotel.context(); });
        // Answers yes at once, as nobody is there to press a button.
        screen.setConfirm([](QWidget*, const std::string&) { return true; });
        screen.resize(1280, 560);
        screen.show();
        pump([&] { return screen.loadsShown() >= 1; });
        if (screen.grab().save(QStringLiteral("%1/night-audit-before-%2.png").arg(out).arg(language))) ++written;
        screen.runAudit();
        // Waits for two loads: the first is the one already pictured, the second follows the run
        // and holds its result.
        pump([&] { return screen.runsAnswered() >= 1 && screen.loadsShown() >= 2; });
        if (screen.grab().save(QStringLiteral("%1/night-audit-after-%2.png").arg(out).arg(language))) ++written;
    }
    std::printf("%d pictures in %s\n", written, out.toLocal8Bit().constData());
    // Two languages with two pictures each make 4; a single failed save gives exit code 1.
    return written == 4 ? 0 : 1;
}
