// HR expiry alerts on a real company file with a clock standing still: the window of hr.alert_days (and 60
// for a text that is no number), ended employees left out, the latest document per dependent and kind, the
// card's own passport in place of its document, establishment documents, fixed-term contract ends, and
// probation ends from the window to 30 days past until a final decision; the collector with other rules;
// the marker key of two companies of one name; and the daily notice shown once a day, never for a document
// due only today, also across two starts through the device preferences of a temporary application folder.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "core/files/preferences.h"
#include "database/gateway/data_gateway.h"
#include "hr/alerts/hr_alerts.h"
#include "hr/records/hr_rules.h"
#include "hr/performance/performance_repository.h"
#include "hr/testing/hr_fixture.h"

namespace tesvar {
namespace {

using testing::HrCompany;

std::vector<std::string> linesOf(const std::vector<HrAlert>& alerts) {
    std::vector<std::string> out;
    for (const HrAlert& a : alerts) out.push_back(a.kind + "|" + a.label + "|" + a.who + "|" + a.date + "|" + std::to_string(a.days));
    return out;
}

struct AlertFile {
    HrCompany s;
    std::int64_t salem = 0;
    AlertFile() {
        s.setNow("2025-06-10 09:00:00");
        s.setHrSetting("hr.alert_days", "60");
        salem = s.addEmployee({.code = "1", .name = "سالم", .nationality = "EG"});
        s.db().execute("UPDATE hr_employees SET id_type = 'iqama', id_expiry = NULL WHERE id = ?", {salem});
    }
    void card(const char* idExpiry, const char* passportExpiry) {
        s.db().execute("UPDATE hr_employees SET id_expiry = ?, passport_expiry = ? WHERE id = ?", {idExpiry, passportExpiry, salem});
    }
    std::int64_t dependent(const char* name, const char* idExpiry = nullptr) {
        return s.db().execute("INSERT INTO hr_dependents (employee_id, name, id_expiry) VALUES (?, ?, ?)",
                              {salem, std::string(name), idExpiry ? Value(std::string(idExpiry)) : Value()});
    }
};

TEST(HrExpiryAlerts, TheWindowAndTheCardDates) {
    struct Case {
        const char* setting;
        const char* idExpiry;
        bool listed;
    };
    const Case cases[] = {
        {"60", "2025-08-09", true}, {"60", "2025-08-10", false}, {"abc", "2025-08-09", true}, {"abc", "2025-08-10", false},
        {"", "2025-08-09", true},   {"10", "2025-06-20", true},  {"10", "2025-06-21", false}, {"0", "2020-01-01", true},
    };
    for (const Case& c : cases) {
        AlertFile f;
        f.s.setHrSetting("hr.alert_days", c.setting);
        f.card(c.idExpiry, "2024-06-10");
        std::vector<std::string> expected{"passport|جواز سفر|سالم|2024-06-10|-365"};
        const std::int64_t days = *daysBetweenDates("2025-06-10", c.idExpiry);
        const std::string id = std::string("id|إقامة|سالم|") + c.idExpiry + "|" + std::to_string(days);
        // Most overdue first.
        if (c.listed) expected.insert(days < -365 ? expected.begin() : expected.end(), id);
        EXPECT_EQ(linesOf(hrExpiryAlerts(f.s.context())), expected) << c.setting << " " << c.idExpiry;
    }
}

TEST(HrExpiryAlerts, DocumentsAndDependents) {
    AlertFile f;
    f.card("2026-01-01", "2025-07-01");
    const std::int64_t lina = f.dependent("لينا", "2025-06-01");
    f.s.addDocument(f.salem, "passport", "2025-06-15");  // the card's passport date counts, not this
    f.s.db().execute("INSERT INTO hr_documents (employee_id, dependent_id, kind, expiry_date) VALUES (?, ?, 'iqama', '2024-05-01')", {f.salem, lina});
    f.s.db().execute("INSERT INTO hr_documents (employee_id, dependent_id, kind, expiry_date) VALUES (?, ?, 'iqama', '2025-05-01')", {f.salem, lina});
    f.s.addDocument(f.salem, "license", "2025-06-10");
    f.s.db().execute("INSERT INTO hr_company_docs (kind, name, expiry_date) VALUES ('cr', NULL, '2025-06-12')");
    f.s.db().execute("INSERT INTO hr_company_docs (kind, name, expiry_date) VALUES ('cr', ' ', '2025-07-12')");
    f.s.db().execute("INSERT INTO hr_company_docs (kind, name, expiry_date) VALUES ('municipal', 'فرع جدة', '2025-09-01')");
    const std::vector<HrAlert> alerts = hrExpiryAlerts(f.s.context());
    std::map<std::string, std::string> byKind;
    for (const HrAlert& a : alerts) byKind[a.kind] += a.who + "|" + a.date + "|" + std::to_string(a.days) + ";";
    EXPECT_EQ(byKind["doc"], "لينا — سالم|2025-05-01|-40;سالم|2025-06-10|0;");
    EXPECT_EQ(byKind["passport"], "سالم|2025-07-01|21;");
    EXPECT_EQ(byKind["dependent"], "لينا — سالم|2025-06-01|-9;");
    EXPECT_EQ(byKind["company"], "المنشأة|2025-07-12|32;");
    EXPECT_FALSE(byKind.contains("id"));
    for (std::size_t i = 1; i < alerts.size(); ++i) EXPECT_LE(alerts[i - 1].days, alerts[i].days);
    // The report's rules from the same collector: every document, the own identity ones too.
    const std::vector<HrAlert> all = collectHrExpiries(
        f.s.context(), HrExpiryRules{.window = 90, .latestPerKind = false, .ownIdentityDocuments = true});
    EXPECT_EQ(std::count_if(all.begin(), all.end(), [](const HrAlert& a) { return a.kind == "doc"; }), 4);
}

TEST(HrExpiryAlerts, AnEndedEmployeeGivesNothing) {
    AlertFile f;
    f.card("2025-06-01", "2025-06-01");
    f.dependent("لينا", "2025-06-01");
    f.s.addDocument(f.salem, "license", "2025-06-01");
    f.s.db().execute("UPDATE hr_employees SET status = 'ended' WHERE id = ?", {f.salem});
    EXPECT_TRUE(hrExpiryAlerts(f.s.context()).empty());
}

TEST(HrExpiryAlerts, ContractEndsAndProbation) {
    struct Case {
        const char* start;
        std::int64_t days;
        const char* decision;  // "" for none
        std::optional<std::string> alert;
    };
    // Today 2025-06-10; 90 days from 2025-03-01 end on 2025-05-29. From 2025-02-08 the end lies 33 days past,
    // beyond the 30 kept; from 2025-05-13 it lies 61 days ahead, beyond the window.
    const Case cases[] = {
        {"2025-03-01", 90, "", "2025-05-29|-12"},        {"2025-03-01", 90, "extend", "2025-05-29|-12"},
        {"2025-03-01", 90, "confirm", std::nullopt},     {"2025-03-01", 90, "terminate", std::nullopt},
        {"2025-02-08", 90, "", std::nullopt},        {"2025-03-12", 90, "", "2025-06-09|-1"},
        {"2025-05-13", 90, "", std::nullopt},            {"2025-05-11", 90, "", "2025-08-08|59"},
        {"2025-03-01", 0, "", std::nullopt},
    };
    for (const Case& c : cases) {
        AlertFile f;
        const std::int64_t contract = f.s.addContract(f.salem, "active", c.start);
        f.s.db().execute("UPDATE hr_contracts SET probation_days = ?, probation_ext = 0, kind = 'indefinite' WHERE id = ?", {c.days, contract});
        if (*c.decision)
            f.s.db().execute("INSERT INTO hr_probation_reviews (employee_id, contract_id, review_date, decision) VALUES (?, ?, '2025-04-01', ?)",
                             {f.salem, contract, std::string(c.decision)});
        std::optional<std::string> got;
        for (const HrAlert& a : hrExpiryAlerts(f.s.context()))
            if (a.kind == "probation") got = a.date + "|" + std::to_string(a.days);
        EXPECT_EQ(got, c.alert) << c.start << " " << c.decision;
    }
    AlertFile f;
    const std::int64_t contract = f.s.addContract(f.salem, "active", "2024-01-01");
    f.s.db().execute("UPDATE hr_contracts SET kind = 'fixed', end_date = '2025-07-31' WHERE id = ?", {contract});
    EXPECT_EQ(linesOf(hrExpiryAlerts(f.s.context())), (std::vector<std::string>{"contract|عقد محدد المدة|سالم|2025-07-31|51"}));
}

TEST(HrDailyNotice, TheMarkerKeyTellsTwoCompaniesOfOneNameApart) {
    const std::string a = hrAlertMarkerKey("مؤسسة النور", "/srv/shared/nour.tesvar");
    const std::string b = hrAlertMarkerKey("مؤسسة النور", "/srv/shared/nour-2025.tesvar");
    EXPECT_NE(a, b);
    EXPECT_EQ(a.rfind("hr.alerted_on:مؤسسة النور@", 0), 0u);
    EXPECT_EQ(a.size(), std::string("hr.alerted_on:مؤسسة النور@").size() + 12);
    EXPECT_EQ(a, hrAlertMarkerKey("مؤسسة النور", "/srv/shared/nour.tesvar"));
}

TEST(HrDailyNotice, ShownOnceADayAndNeverForADocumentDueOnlyToday) {
    AlertFile f;
    f.card("2025-06-10", "2026-01-01");  // due today only: nothing to report
    std::map<std::string, std::string> prefs;
    const HrNoticeMarker marker{[&](const std::string& k) -> std::optional<std::string> {
                                    const auto it = prefs.find(k);
                                    return it == prefs.end() ? std::nullopt : std::optional<std::string>(it->second);
                                },
                                [&](const std::string& k, const std::string& v) { prefs[k] = v; }};
    int shown = 0;
    const auto show = [&](const HrDailyNotice&) { ++shown; };
    const std::string key = hrAlertMarkerKey("النور", "a.tesvar");
    EXPECT_FALSE(runHrDailyNotice(f.s.context(), key, marker, show));
    EXPECT_TRUE(prefs.empty());

    f.s.addDocument(f.salem, "license", "2025-06-01");
    HrTask late;
    late.employee_id = f.salem;
    late.title = "تجديد";
    late.due_date = "2025-06-08";
    late.steps = {{.title = "اليوم", .due_date = "2025-06-10"}, {.title = "أمس", .due_date = "2025-06-09"}};
    PerformanceRepository(f.s.context()).saveHrTask(late);
    const std::optional<HrDailyNotice> notice = runHrDailyNotice(f.s.context(), key, marker, show);
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->lines, (std::vector<std::string>{"مهام أو مراحل متأخرة: 2", "مهام أو مراحل موعدها اليوم: 1", "وثائق منتهية: 1"}));
    EXPECT_EQ(prefs[key], "2025-06-10");
    // A second start that day shows nothing; another company of the same name still gets its notice.
    EXPECT_FALSE(runHrDailyNotice(f.s.context(), key, marker, show));
    EXPECT_TRUE(runHrDailyNotice(f.s.context(), hrAlertMarkerKey("النور", "b.tesvar"), marker, show));
    EXPECT_EQ(shown, 2);
    f.s.setNow("2025-06-11 08:00:00");
    EXPECT_TRUE(runHrDailyNotice(f.s.context(), key, marker, show));
}

// Two starts of the program on one day: each opens the device preferences of the application folder afresh,
// and only the first shows the notice; the marker lands in preferences.json, readable by its owner alone.
TEST(HrDailyNotice, TwoStartsOnOneDayShowOneNotice) {
    namespace fs = std::filesystem;
    const fs::path home = fs::temp_directory_path() / ("hr-notice-" + std::to_string(::getpid()));
    fs::create_directories(home);
    const char* old = std::getenv("TESVAR_HOME");
    const std::string kept = old ? old : "";
    ::setenv("TESVAR_HOME", home.c_str(), 1);
    AlertFile f;
    f.s.addDocument(f.salem, "license", "2025-06-01");
    const std::string key = hrAlertMarkerKey("النور", "nour.tesvar");
    int shown = 0;
    for (int start = 0; start < 2; ++start) {
        auto preferences = std::make_shared<DevicePreferences>(devicePreferences());
        const HrNoticeMarker marker{[preferences](const std::string& k) { return preferences->text(k); },
                                    [preferences](const std::string& k, const std::string& v) { preferences->setText(k, v); }};
        runHrDailyNotice(f.s.context(), key, marker, [&](const HrDailyNotice& n) {
            ++shown;
            EXPECT_EQ(n.lines, std::vector<std::string>{"وثائق منتهية: 1"});
        });
    }
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(devicePreferences().text(key), "2025-06-10");
    struct stat info {};
    ASSERT_EQ(::stat(devicePreferences().file().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    if (old) ::setenv("TESVAR_HOME", kept.c_str(), 1);
    else ::unsetenv("TESVAR_HOME");
    fs::remove_all(home);
}

}  // namespace
}  // namespace tesvar
