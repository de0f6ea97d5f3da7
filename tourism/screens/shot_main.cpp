// Renders the facility card dialog (a card of another device, with an error) and a link check whose token
// step failed, offscreen, in Arabic and in English, against the fake ministry on loopback:
//   QT_QPA_PLATFORM=offscreen TESVAR_TEST=1 ntmp-screens-shot <folder>
#include <QApplication>
#include <QDir>
#include <QSignalSpy>
#include <QVBoxLayout>

#include <cstdio>
#include <filesystem>

#include "core/testing/temp_folder.h"
#include "core/text/translation.h"
#include "database/gateway/local_database.h"
#include "database/schema/schema.h"
#include "tourism/screens/facility_card_dialog.h"
#include "tourism/screens/ntmp_link_card.h"
#include "tourism/testing/fake_ministry.h"

using namespace tesvar;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QFont font(QStringLiteral("Noto Sans Arabic"));
    font.setPointSize(10);
    QApplication::setFont(font);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(out);

    testing::TempFolder folder;
    testing::FakeMinistry ministry(folder.path().string());
    ministry.addFacility("F-1", "current");
    auto db = std::make_shared<LocalDatabase>(folder.file("company.db"));
    db->open();
    ensureSchema(*db);
    db->execute("DELETE FROM branches");
    db->execute("INSERT INTO branches (id, code, name) VALUES (1, 'B1', 'فندق النخيل'), (2, 'B2', 'مطعم الواحة')");
    SettingsMap settings{{"device.code", "KV-1A2B-3C4D-5E6F-7A8B-9C0D"}, {"ntmp.enabled", "1"}, {"ntmp.base_url", ministry.baseUrl()}};
    NtmpClientOptions options;
    options.caFile = ministry.caFile();
    options.resolves = [](const std::string&) { return true; };
    NtmpClient(db, settings, options).saveFacilityCard(1, "F-1", "rotated-elsewhere", "7000123");
    db->execute("INSERT INTO ntmp_facilities (branch_id, license_no, facility_id, device_id) VALUES (2, '7000124', 'F-2', 'KV-9F8E-7D6C')");

    int written = 0;
    for (const char* language : {"ar", "en"}) {
        setUiLanguage(language);
        QApplication::setLayoutDirection(std::string(language) == "ar" ? Qt::RightToLeft : Qt::LeftToRight);
        {
            const Rows cards = NtmpClient(db, settings, options).listNtmpFacilities();
            FacilityCardDialog dialog(db, settings, cards.back(), options);
            dialog.state().setFacilityIdText("");
            dialog.save();
            while (dialog.saving()) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
            dialog.show();
            QApplication::processEvents();
            written += dialog.grab().save(out + "/facility-card-" + language + ".png") ? 1 : 0;
        }
        {
            QWidget page;
            page.resize(1100, 300);
            auto* layout = new QVBoxLayout(&page);
            auto* card = new NtmpLinkCard([&] { return std::make_unique<NtmpClient>(db, settings, options); }, 1, true, {}, &page);
            layout->addWidget(card);
            layout->addStretch(1);
            page.show();
            QSignalSpy loaded(card, &NtmpLinkCard::loaded);
            while (loaded.count() < 1) loaded.wait(1000);
            card->loadLinkCheck(true);
            while (loaded.count() < 2) loaded.wait(1000);
            QApplication::processEvents();
            written += page.grab().save(out + "/link-check-" + language + ".png") ? 1 : 0;
        }
    }
    std::printf("%d pictures in %s\n", written, out.toLocal8Bit().constData());
    return written == 4 ? 0 : 1;
}
