// Renders the facility card dialog (a card of another device, with an error), a link check whose token
// step failed, the mapping screen, the uploaded days and the send result, offscreen, in Arabic and in English,
// against the fake ministry on loopback:
//   QT_QPA_PLATFORM=offscreen TESVAR_TEST=1 ntmp-screens-shot <folder>
#include <QApplication>
#include <QDir>
#include <QSignalSpy>
#include <QVBoxLayout>

#include <cstdio>
#include <filesystem>

#include "core/dates/dates.h"
#include "core/testing/temp_folder.h"
#include "core/text/translation.h"
#include "database/gateway/local_database.h"
#include "database/schema/schema.h"
#include "tourism/ntmp/ministry_matcher.h"
#include "tourism/screens/account_mapping_screen.h"
#include "tourism/screens/facility_card_dialog.h"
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
    }
    std::printf("%d pictures in %s\n", written, out.toLocal8Bit().constData());
    return written == 12 ? 0 : 1;
}
