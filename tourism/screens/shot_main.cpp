// Renders the facility card dialog (a card of another device, with an error), a link check whose token
// step failed, the mapping screen, the uploaded days and the send result, the ministry's financial reports,
// the official bodies' queue and the link settings, offscreen, in Arabic and in English,
// against the fake ministry on loopback:
//   QT_QPA_PLATFORM=offscreen TESVAR_TEST=1 ntmp-screens-shot <folder>
#include <QApplication>
#include <QDir>
#include <QSignalSpy>
#include <QVBoxLayout>

#include <cstdio>
#include <filesystem>

#include "access/settings/settings_store.h"
#include "core/dates/dates.h"
#include "core/testing/temp_folder.h"
#include "core/text/translation.h"
#include "database/gateway/local_database.h"
#include "database/schema/schema.h"
#include "tourism/ntmp/ministry_matcher.h"
#include "tourism/screens/account_mapping_screen.h"
#include "tourism/screens/facility_card_dialog.h"
#include "tourism/screens/link_settings_screen.h"
#include "tourism/screens/ministry_reports_screen.h"
#include "tourism/screens/official_bodies_screen.h"
#include "tourism/screens/ntmp_link_card.h"
#include "tourism/screens/ntmp_send_result_dialog.h"
#include "tourism/screens/uploaded_days_screen.h"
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

    // A small hotel chart and a ministry chart for the mapping screen and the match result.
    db->execute("DELETE FROM accounts");
    db->execute("INSERT INTO accounts (id, code, name, parent_id, level, category, nature) VALUES "
                "(1, '1', 'الأصول', NULL, 1, 'asset', 'debit'), (2, '1101', 'صندوق الاستقبال', 1, 2, 'asset', 'debit'), "
                "(3, '1102', 'بنك الراجحي', 1, 2, 'asset', 'debit'), (4, '4', 'الإيرادات', NULL, 1, 'revenue', 'credit'), "
                "(5, '4101', 'إيرادات الغرف', 4, 2, 'revenue', 'credit'), (6, '4201', 'إيرادات المطعم', 4, 2, 'revenue', 'credit'), "
                "(7, '5', 'المصروفات', NULL, 1, 'expense', 'debit'), (8, '5101', 'رواتب موظفي الغرف', 7, 2, 'expense', 'debit'), "
                "(9, '6101', 'الكهرباء', 7, 2, 'expense', 'debit'), (10, '6102', 'نثريات', 7, 2, 'expense', 'debit')");
    db->execute("INSERT INTO ntmp_accounts (account_number, name, name_ar, normal_balance) VALUES "
                "('1101', 'Cash on hand', 'النقدية في الصندوق', 'DEBIT'), ('1102', 'Cash at banks', 'النقدية لدى البنوك', 'DEBIT'), "
                "('4101', 'Room revenue', 'إيرادات الغرف', 'CREDIT'), ('4201', 'Food revenue', 'إيرادات الطعام', 'CREDIT'), "
                "('5101', 'Rooms salaries', 'رواتب قسم الغرف', 'DEBIT'), ('6501', 'Electricity', 'الكهرباء', 'DEBIT'), "
                "('6103', 'Other admin expenses', 'مصاريف إدارية أخرى', 'DEBIT')");
    db->execute("INSERT INTO ntmp_map (account_id, account_number, source) VALUES (2, '1101', 'manual'), (7, '5101', 'auto')");
    const MappingProposal proposal = MinistryMatcher(db).proposeMappings();
    // Uploaded days of each kind for the uploaded days screen and the send result.
    const std::string today = todayIsoDate();
    const auto dayBefore = [&](int n) { return addDaysIso(today, -n); };
    db->batch({SqlStatement("INSERT INTO ntmp_docs (branch_id, doc_date, status, lines, total_debit, total_credit, hold_reason, "
                            "request_id) VALUES (1, ?, 'sent', 42, 18450.5, 18450.5, NULL, 'req-7781'), "
                            "(2, ?, 'sent', 12, 1150, 1150, 'كانت مرفوعةً من قبل', 'req-7779'), "
                            "(1, ?, 'held', 0, 0, 0, 'حسابات بلا مطابقة مع دليل الوزارة: 6102 نثريات', NULL), "
                            "(1, ?, 'failed', 18, 2300, 2300, 'عطل لدى الوزارة (503) — يُعاد لاحقاً', 'req-7702'), "
                            "(2, ?, 'changed', 9, 870, 870, ?, 'req-7650'), (1, ?, 'empty', 0, 0, 0, NULL, NULL)",
                            {dayBefore(1), dayBefore(1), dayBefore(2), dayBefore(3), dayBefore(4), kNtmpChangedReason, dayBefore(5)})});

    // The reports ask a second fake that knows the card's current secret and answers with a nested report.
    std::filesystem::create_directories(folder.path() / "reports");
    testing::FakeMinistry reportsMinistry(folder.path().string() + "/reports");
    reportsMinistry.addFacility("F-1", "rotated-elsewhere");
    SettingsMap reportSettings = settings;
    reportSettings["ntmp.base_url"] = reportsMinistry.baseUrl();
    NtmpClientOptions reportOptions = options;
    reportOptions.caFile = reportsMinistry.caFile();
    const std::string reportBody =
        R"({"data":{"result":{"period":"2026-10","revenue":{"rooms":184500.5,"foodAndBeverage":42300.0},)"
        R"("expenses":{"payroll":61200.0,"utilities":9800.25},"netProfit":155800.25,"occupancyPct":71.4,"audited":false}}})";
    // Queue rows of each kind for the official bodies, and a settings store for the link settings.
    db->execute("INSERT INTO htl_guests (id, name) VALUES (1, 'أحمد العتيبي'), (2, 'سارة القحطاني')");
    db->execute("INSERT INTO htl_room_types (id, code, name) VALUES (1, 'STD', 'قياسية')");
    db->execute("INSERT INTO htl_reservations (id, conf_no, guest_id, type_id, status, arrival, departure) VALUES "
                "(1, 'R-2041', 1, 1, 'in_house', '2026-10-14', '2026-10-17')");
    db->execute("INSERT INTO htl_gov_queue (target, event, res_id, guest_id, payload, status, attempts, response, ref, ref_date, "
                "created_at) VALUES "
                "('shomoos', 'checkin', 1, 1, '{}', 'sent', 1, NULL, 'DEMO-48213', NULL, '2026-10-14T14:05:09'), "
                "('shomoos', 'companion', 1, 2, '{}', 'failed', 2, 'رقم الهوية مطلوب', NULL, NULL, '2026-10-14T14:06:40'), "
                "('shomoos', 'extend', 1, 1, '{}', 'pending', 0, NULL, NULL, NULL, '2026-10-15T09:12:00'), "
                "('tourism', 'daily', NULL, NULL, '{}', 'pending', 0, NULL, NULL, '2026-10-14', '2026-10-15T00:30:00')");
    SettingsStore linkStore(db, "KV-1A2B-3C4D-5E6F-7A8B-9C0D");
    loadSettings(linkStore);
    linkStore.updateMap([&](SettingsMap& m) {
        m["hotel.shomoos_mode"] = "live";
        m["hotel.shomoos_facility"] = "SH-1120";
        m["hotel.shomoos_user"] = "frontdesk";
        m["hotel.shomoos_url"] = "https://shomoos.example";
        m["module.tourism.enabled"] = "1";
        m["ntmp.enabled"] = "1";
    });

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
        {
            auto state = std::make_shared<AccountMappingState>(db, settings, [](std::string_view) { return true; }, options);
            AccountMappingScreen screen(state, nullptr, true);
            screen.resize(1280, 760);
            screen.show();
            while (screen.working()) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
            state->unmappedOnly = false;
            screen.loadMappingScreen();
            while (screen.working()) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
            for (int i = 0; i < 20; ++i) QApplication::processEvents();
            written += screen.grab().save(out + "/account-mapping-" + language + ".png") ? 1 : 0;
        }
        {
            MatchAllResultDialog dialog(proposal);
            dialog.show();
            QApplication::processEvents();
            written += dialog.grab().save(out + "/match-all-" + language + ".png") ? 1 : 0;
        }
        {
            auto state = std::make_shared<UploadedDaysState>(db, settings, [](std::string_view) { return true; },
                                                             NtmpServiceOptions{options, {}});
            UploadedDaysScreen screen(state);
            screen.resize(1280, 620);
            screen.show();
            while (screen.working()) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
            for (int i = 0; i < 20; ++i) QApplication::processEvents();
            written += screen.grab().save(out + "/uploaded-days-" + language + ".png") ? 1 : 0;
        }
        {
            NtmpRunResult result;
            result.sent = 2;
            result.held = 1;
            result.failed = 1;
            const Rows days = db->query("SELECT * FROM ntmp_docs WHERE status IN ('sent', 'held', 'failed') ORDER BY doc_date");
            NtmpSendResultDialog dialog(result, days, [] {});
            dialog.show();
            QApplication::processEvents();
            written += dialog.grab().save(out + "/send-result-" + language + ".png") ? 1 : 0;
        }
        {
            reportsMinistry.script(testing::FakeRoute::reports, testing::FakeAnswer{.status = 200, .body = reportBody});
            auto state = std::make_shared<MinistryReportsState>(db, reportSettings, [](std::string_view) { return true; },
                                                                reportOptions);
            MinistryReportsScreen screen(state);
            screen.resize(1280, 620);
            screen.show();
            while (screen.working()) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
            screen.showReport();
            while (screen.working()) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
            for (int i = 0; i < 20; ++i) QApplication::processEvents();
            written += screen.grab().save(out + "/ministry-reports-" + language + ".png") ? 1 : 0;
        }
        {
            auto state = std::make_shared<OfficialBodiesState>(db, HotelSettings{{"hotel.shomoos_mode", "demo"}});
            OfficialBodiesScreen screen(state);
            screen.resize(1280, 520);
            screen.show();
            while (screen.working()) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
            for (int i = 0; i < 20; ++i) QApplication::processEvents();
            written += screen.grab().save(out + "/official-bodies-" + language + ".png") ? 1 : 0;
        }
        {
            auto state = std::make_shared<LinkSettingsState>(linkStore, [](std::string_view) { return true; }, true);
            state->testResult = GovSendResult{true, "الخدمة تُجيب (404) — يكتمل الإرسال حين يصل توثيق شموس", {}};
            LinkSettingsScreen screen(state);
            screen.resize(1180, 1400);
            screen.show();
            for (int i = 0; i < 5; ++i) QApplication::processEvents();
            while (screen.working()) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
            for (int i = 0; i < 20; ++i) QApplication::processEvents();
            written += screen.grab().save(out + "/link-settings-" + language + ".png") ? 1 : 0;
        }
    }
    std::printf("%d pictures in %s\n", written, out.toLocal8Bit().constData());
    return written == 18 ? 0 : 1;
}
