// The link screen's lists and texts on a real company file: status labels, the period's documents with
// their filters, the linked devices, the key check of the stored certificate, and the period rebuild that
// pages through every document.
#include <gtest/gtest.h>

#include "einvoice/onboarding/link_lists.h"
#include "einvoice/onboarding/tests/onboarding_fixture.h"

namespace tesvar {
namespace {

using namespace testing;

TEST(SubmissionStatusLabel, EveryStatusHasItsLabelAndColour) {
    struct Case {
        std::optional<std::string> status;
        const char* label;
        const char* color;
    };
    const Case cases[] = {
        {"accepted", "أُرسلت", "#1B6E4B"},
        {"cleared", "أُرسلت", "#1B6E4B"},
        {"reported_with_warnings", "أُرسلت بملاحظات", "#8A6A1F"},
        {"rejected", "مرفوضة", "#9A3B2E"},
        {"failed", "لم تُرسل", "#8A6A1F"},
        {"ready", "بانتظار الإرسال", "#5B6672"},
        {"draft", "بانتظار الإرسال", "#5B6672"},
        {"Accepted", "بانتظار الإرسال", "#5B6672"},
        {std::nullopt, "بانتظار الإرسال", "#5B6672"},
    };
    for (const Case& c : cases) {
        const SubmissionStatusLabel l = submissionStatusLabel(c.status);
        EXPECT_EQ(l.label, c.label) << c.status.value_or("none");
        EXPECT_EQ(l.color, c.color) << c.status.value_or("none");
    }
}

TEST_F(Onboarding, PeriodInvoicesByDateAndStatusNewestFirst) {
    DataGateway& db = *file.db();
    std::vector<std::int64_t> ids;
    const char* dates[] = {"2026-03-01", "2026-03-02", "2026-03-03", "2026-03-04", "2026-03-05", "2026-03-05"};
    const char* statuses[] = {"accepted", "cleared", "failed", "ready", "rejected", nullptr};
    for (int i = 0; i < 6; ++i) {
        const std::int64_t id = file.addSale(1);
        db.execute("UPDATE invoices SET doc_date = ? WHERE id = ?", {std::string(dates[i]), id});
        if (statuses[i]) db.execute("INSERT INTO zatca_docs (invoice_id, uuid, status, icv) VALUES (?, 'u', ?, ?)", {id, std::string(statuses[i]), i + 1});
        ids.push_back(id);
    }
    db.execute("UPDATE invoices SET kind = 'purchase' WHERE id = ?", {file.addSale(1)});
    auto idsOf = [](const Rows& rows) {
        std::vector<std::int64_t> out;
        for (const Row& r : rows) out.push_back(valueToIntOrZero(r["id"]));
        return out;
    };
    EXPECT_EQ(idsOf(listPeriodInvoices(db, std::nullopt, 20, std::nullopt, std::nullopt)),
              (std::vector<std::int64_t>{ids[5], ids[4], ids[3], ids[2], ids[1], ids[0]}));
    EXPECT_EQ(idsOf(listPeriodInvoices(db, std::nullopt, 20, true, std::nullopt)), (std::vector<std::int64_t>{ids[1], ids[0]}));
    EXPECT_EQ(idsOf(listPeriodInvoices(db, std::nullopt, 20, false, std::nullopt)),
              (std::vector<std::int64_t>{ids[5], ids[3], ids[2]}));
    EXPECT_EQ(idsOf(listPeriodInvoices(db, std::string("2026-03-02"), 20, std::nullopt, std::string("2026-03-03T23:00:00"))),
              (std::vector<std::int64_t>{ids[2], ids[1]}));
    EXPECT_EQ(idsOf(listPeriodInvoices(db, std::nullopt, 2, std::nullopt, std::nullopt)), (std::vector<std::int64_t>{ids[5], ids[4]}));
    EXPECT_EQ(periodInvoiceLimit(std::nullopt, std::nullopt, std::nullopt), 20);
    EXPECT_EQ(periodInvoiceLimit(std::nullopt, false, std::nullopt), 400);
    EXPECT_EQ(periodInvoiceLimit(std::string("2026-01-01"), std::nullopt, std::nullopt), 400);
    const Rows row = listPeriodInvoices(db, std::string("2026-03-01"), 20, true, std::string("2026-03-01"));
    ASSERT_EQ(row.size(), 1u);
    EXPECT_EQ(row.front().text("status"), "accepted");
    EXPECT_EQ(row.front().text("icv"), "1");
}

TEST_F(Onboarding, DevicesKeyCheckAndEnvironmentLabel) {
    ZatcaService s = service();
    saveNewRequest(s);
    file.db()->execute("INSERT INTO zatca_certs (id, csr, device_id, production_cert, updated_at) VALUES (99, 'x', ?, 'P', '2000-01-01')",
                       {std::string(kDeviceB)});
    const Rows devices = listLinkedDevices(*file.db());
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0].text("device_id"), kDeviceA);
    EXPECT_EQ(devices[0].text("has_production"), "0");
    EXPECT_EQ(devices[1].text("has_production"), "1");

    ZatcaCredentials c = s.loadZatcaCredentials();
    EXPECT_TRUE(certificateKeyMatches(c)) << "no certificate: nothing to warn about";
    EXPECT_EQ(certificateStatusLine(c), std::nullopt);
    ASSERT_TRUE(s.requestComplianceCsid("123456").ok);
    c = s.loadZatcaCredentials();
    EXPECT_TRUE(certificateKeyMatches(c));
    const std::string line = certificateStatusLine(c).value_or("");
    EXPECT_EQ(line.rfind("المُصدِر: CN=Fake Gateway CA · الرقم التسلسلي: ", 0), 0u) << line;
    EXPECT_NE(line.find(" · معرّف الطلب: " + gateway.issued().requestId), std::string::npos) << line;
    // A certificate of another key warns; one that does not read does not.
    ZatcaCredentials other = c;
    other["compliance_cert"] = certificate.pem;
    EXPECT_FALSE(certificateKeyMatches(other));
    other["compliance_cert"] = "bm90IGEgY2VydGlmaWNhdGU=";
    EXPECT_TRUE(certificateKeyMatches(other));
    EXPECT_EQ(certificateStatusLine(other), "تعذّرت قراءة الشهادة — ولّد طلباً جديداً وأعد التفعيل");

    for (const auto& [value, label] : std::vector<std::pair<std::optional<std::string>, std::string>>{
             {std::nullopt, "الإنتاج (فعلي)"}, {"production", "الإنتاج (فعلي)"}, {"simulation", "المحاكاة"},
             {"sandbox", "التجربة (Sandbox) — لا تصلح لفواتير فعلية"}}) {
        SettingsMap m;
        if (value) m["zatca.environment"] = *value;
        EXPECT_EQ(environmentLabel(m), label);
    }
}

TEST_F(Onboarding, TheRebuildLeavesFinalDocumentsAndPagesThroughEveryOther) {
    // A linked device: the production certificate of the fake's own CA.
    ZatcaService s = service();
    saveNewRequest(s);
    ASSERT_TRUE(s.requestComplianceCsid("123456").ok);
    ASSERT_EQ(s.runComplianceChecks().passed, 6);
    ASSERT_TRUE(s.requestProductionCsid().ok);
    DataGateway& db = *file.db();
    // 1 203 documents: the first 700 accepted with an old text, the rest never generated.
    db.transaction([&] {
        for (int i = 0; i < 1203; ++i) {
            const std::int64_t id = file.addSale(1);
            if (i < 700) db.execute("INSERT INTO zatca_docs (invoice_id, uuid, status, xml, qr, icv) VALUES (?, 'u', 'accepted', '<old/>', 'x', ?)", {id, i + 1});
        }
    });
    SettingsMap phaseOne = settings;
    phaseOne["zatca.phase"] = "phase1";
    EXPECT_EQ(restampPeriodDocuments(s, db, phaseOne, std::nullopt, std::nullopt).message, "المرحلة الثانية غير مفعّلة");

    int repairs = 0;
    const RestampResult r = restampPeriodDocuments(s, db, settings, std::nullopt, std::nullopt, [&] { ++repairs; });
    EXPECT_EQ(r.message, std::nullopt);
    EXPECT_EQ(repairs, 1);
    EXPECT_EQ(r.prepared, 503);
    EXPECT_EQ(r.stampFailed, 0);
    EXPECT_EQ(r.restamped, 0);
    EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM zatca_docs WHERE status = 'accepted' AND xml = '<old/>'"), 700)
        << "what reached the authority keeps its text";
    // A second press finds every document signed with the current certificate.
    const RestampResult again = restampPeriodDocuments(s, db, settings, std::nullopt, std::nullopt);
    EXPECT_EQ(again.prepared, 0);
    EXPECT_EQ(again.unchanged, 503);
}

}  // namespace
}  // namespace tesvar
