// Renders the four tabs of the hotel set-up over a small hotel, offscreen, in Arabic and in English:
//   QT_QPA_PLATFORM=offscreen hotel-setup-shot <folder>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTabWidget>
#include <QThread>

#include <cstdio>

#include "core/text/translation.h"
#include "database/gateway/data_gateway.h"
#include "hotel/screens/hotel_setup_screen.h"
#include "hotel/setup/hotel_setup_service.h"
#include "hotel/testing/hotel_fixture.h"
#include "ui/widgets/edit_form_dialog.h"

using namespace tesvar;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QFont font(QStringLiteral("Noto Sans Arabic"));
    font.setPointSize(10);
    // Set before any widget exists, so all of them are measured and drawn with it.
    QApplication::setFont(font);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    // Creates missing parent folders too, and accepts a folder that is already there.
    QDir().mkpath(out);

    // Declared ahead of the store and the screens, which use it by reference, so it outlives them.
    testing::HotelFixture hotel;
    HotelSetupService setup(hotel.context());
    RoomType standard;
    standard.name = "غرفة مزدوجة";
    standard.name_en = "Double room";
    standard.base_rate = 350;
    // A variable named std does not hide the namespace: the name before :: is looked up among
    // namespaces and types only, so std::string further down still works.
    const std::int64_t std = setup.saveRoomType(standard);
    RoomType suite;
    suite.name = "جناح ملكي";
    suite.capacity = 4;
    suite.base_rate = 1200;
    const std::int64_t royal = setup.saveRoomType(suite);
    setup.createRoomRange(std::nullopt, 101, 106, std);
    setup.createRoomRange(std::nullopt, 201, 202, royal);
    // Comes after createRoomRange, as the update would otherwise match no row.
    hotel.db().execute("UPDATE htl_rooms SET hk_status = 'dirty' WHERE room_no = '103'");
    // This program does not create the RACK plan; it counts on the fixture's database having it,
    // and the price below hangs on its id.
    const std::int64_t rack = queryInt(hotel.db(), "SELECT id FROM htl_rate_plans WHERE code = 'RACK'");
    setup.saveSeason("2025-03-01", "رمضان", "2025-03-30");
    setup.saveRatePrice(rack, std, std::nullopt, 380, 450);
    TransactionCode spa;
    spa.code = "SPA";
    spa.name = "جلسة سبا";
    spa.price = 250;
    setup.saveTransactionCode(spa);

    SettingsStore store(hotel.gateway());
    int written = 0;
    for (const char* language : {"ar", "en"}) {
        // Language and direction are set before the screen is built, because texts are translated
        // as widgets are made.
        setUiLanguage(language);
        QApplication::setLayoutDirection(std::string(language) == "ar" ? Qt::RightToLeft : Qt::LeftToRight);
        HotelSetupScreen screen([&hotel] { return hotel.context(); }, store);
        screen.resize(1100, 640);
        screen.show();
        QElapsedTimer waited;
        waited.start();
        // The load is answered through the event loop, so the wait has to keep processing events;
        // it gives up after 60 seconds.
        while (screen.loadsShown() < 1 && waited.elapsed() < 60000) {
            QApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(1);
        }
        for (int tab = 0; tab < screen.tabs()->count(); ++tab) {
            screen.tabs()->setCurrentIndex(tab);
            // A few rounds let the new tab be laid out before it is grabbed.
            for (int i = 0; i < 5; ++i) QApplication::processEvents();
            const QString file = QStringLiteral("%1/hotel-setup-%2-%3.png").arg(out).arg(tab + 1).arg(language);
            if (screen.grab().save(file)) ++written;
        }
        // The two dialog pictures are taken in the Arabic pass only and are not added to written.
        if (std::string(language) == "ar") {
            // Two of the dialogs as they open.
            EditFormDialog* type = screen.openRoomTypeEditor(screen.state().data().roomTypes.front());
            for (int i = 0; i < 5; ++i) QApplication::processEvents();
            type->grab().save(QStringLiteral("%1/hotel-setup-type-dialog-ar.png").arg(out));
            type->reject();
            EditFormDialog* codeDialog =
                screen.showTransactionCodeDialog(std::nullopt, CodesTabState::newCode(), TransactionCodeInput{});
            for (int i = 0; i < 5; ++i) QApplication::processEvents();
            codeDialog->grab().save(QStringLiteral("%1/hotel-setup-code-dialog-ar.png").arg(out));
            codeDialog->reject();
            for (int i = 0; i < 20; ++i) QApplication::processEvents();
        }
    }
    std::printf("%d pictures in %s\n", written, out.toLocal8Bit().constData());
    // Two languages times four tabs make 8; a picture that could not be saved lowers the count and
    // the exit code becomes 1.
    return written == 8 ? 0 : 1;
}
