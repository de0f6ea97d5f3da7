// The one-press link against the fake gateway: the stage reports and log lines of whole runs, in order.
#include <gtest/gtest.h>

#include "einvoice/onboarding/device_link_run.h"
#include "einvoice/onboarding/tests/onboarding_fixture.h"

namespace tesvar {
namespace {

using namespace testing;

struct LinkRun : Onboarding {
    std::vector<std::string> reports;  // "stage state [note]"
    std::vector<std::string> lines;

    LinkRunResult run(const std::optional<CsrProfile>& profile, const std::string& otp) {
        reports.clear();
        lines.clear();
        LinkRunContext context;
        context.service = [this] { return service(); };
        context.saveSetting = [this](std::string_view key, std::string_view value) { settings[std::string(key)] = value; };
        const char* states[] = {"waiting", "running", "done", "failed"};
        return runDeviceOnboarding(
            context, profile,
            [&](LinkStage s, LinkState state, const std::optional<std::string>& note) {
                reports.push_back(linkStageKey(s) + " " + states[static_cast<int>(state)] + (note ? " " + *note : ""));
            },
            [&](const std::string& l) { lines.push_back(l); }, otp);
    }
    CsrProfile fresh() { return csrProfileFromSettings(settings, /*freshDevice=*/true); }
};

TEST_F(LinkRun, AFreshRunGoesFromANewRequestToTheProductionCertificate) {
    settings["zatca.environment"] = "simulation";
    const CsrProfile profile = fresh();
    const LinkRunResult r = run(profile, " 123456 ");
    ASSERT_TRUE(r.ok) << (r.lines.empty() ? "" : r.lines.back());
    EXPECT_EQ(r.failedStage, std::nullopt);
    EXPECT_EQ(reports, (std::vector<std::string>{
                           "csr running", "data running", "data done", "csr done", "compliance running", "compliance done",
                           "checks running ٠ / ٦", "checks running 1 / 6", "checks running 2 / 6", "checks running 3 / 6",
                           "checks running 4 / 6", "checks running 5 / 6", "checks running 6 / 6", "checks done",
                           "production running", "production done"}));
    const std::vector<std::string> expected = {"✓ وُلِّد طلبُ شهادةٍ جديد برقم جهاز " + profile.deviceSerial,
                                               "طلب شهادة الامتثال…",
                                               "✓ صدرت شهادة الامتثال",
                                               "إجراء فحوص الامتثال…",
                                               "✓ اجتاز 6",
                                               "طلب شهادة الإنتاج…",
                                               "✓ صدرت شهادة الإنتاج — الربط نشط"};
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(r.lines, expected);
    // The request's environment and serial are kept where the next calls and requests read them.
    EXPECT_EQ(settings["zatca.environment"], "simulation");
    EXPECT_EQ(settings[deviceSerialSettingKey(kDeviceA)], profile.deviceSerial);
    for (const FakeGatewayRequest& request : gateway.requests()) EXPECT_EQ(request.environment, "simulation") << request.path;
}

TEST_F(LinkRun, EachWayARunStops) {
    struct Case {
        const char* what;
        std::function<void(LinkRun&)> before;
        bool withProfile;
        const char* otp;
        bool ok;
        std::optional<std::string> failedStage;
        std::vector<std::string> reports;
        std::vector<std::string> lines;        // passed to the line callback
        std::vector<std::string> resultLines;  // returned
    };
    const std::string dataMessage = "العنوان الوطني ناقص في إعدادات الهيئة: المدينة";
    const std::vector<Case> cases = {
        {"no OTP and no compliance certificate", [](LinkRun& t) {
             ZatcaService s = t.service();
             t.saveNewRequest(s);
         }, false, "12", false, "otp",
         {"data running", "data done", "csr done", "compliance failed أدخل رمز OTP من بوابة فاتورة"},
         {}, {"أدخل رمز OTP من بوابة فاتورة"}},
        {"no request", [](LinkRun&) {}, false, "123456", false, "csr",
         {"data running", "data done", "csr failed لم يُولَّد طلب الشهادة"}, {}, {"لم يُولَّد طلب الشهادة (CSR) بعد"}},
        {"address missing", [](LinkRun& t) { t.settings.erase("zatca.city"); }, true, "123456", false, "data",
         {"csr running", "data running", "data failed " + std::string("العنوان الوطني ناقص في إعدادات الهيئة: المدينة")},
         {"", "✖ العنوان الوطني ناقص في إعدادات الهيئة: المدينة"}, {}},
        {"a profile that fails its checks", [](LinkRun& t) { t.settings["zatca.tax_number"] = "12"; }, true, "123456", false, "csr",
         {"csr running", "csr failed الرقم الضريبي يجب أن يكون 15 رقماً"}, {},
         {"الرقم الضريبي يجب أن يكون 15 رقماً · الرقم الضريبي يبدأ وينتهي بالرقم 3"}},
        {"wrong OTP", [](LinkRun& t) { t.gateway.setOtp("654321"); }, true, "123456", false, "compliance",
         {"csr running", "data running", "data done", "csr done", "compliance running",
          "compliance failed (400) رمز OTP مُستعمَلٌ أو منتهٍ — يُصدَر لمرّةٍ واحدة ولمدّةٍ قصيرة. خذ رمزاً جديداً من بوابة فاتورة واضغط «تفعيل الربط» مرّةً واحدة.\n{\"errors\":[\"Invalid OTP\"]}"},
         {"", "طلب شهادة الامتثال…", "✖ (400) رمز OTP مُستعمَلٌ أو منتهٍ — يُصدَر لمرّةٍ واحدة ولمدّةٍ قصيرة. خذ رمزاً جديداً من بوابة فاتورة واضغط «تفعيل الربط» مرّةً واحدة.\n{\"errors\":[\"Invalid OTP\"]}"}, {}},
        {"every check refused", [](LinkRun& t) {
             t.settings["zatca.declared_types"] = "0100";
             t.gateway.script({{.automatic = true}, {400, R"({"status":"ERROR"})"}, {400, R"({"status":"ERROR"})"}, {400, R"({"status":"ERROR"})"}});
         }, true, "123456", false, "checks",
         {"csr running", "data running", "data done", "csr done", "compliance running", "compliance done",
          "checks running ٠ / ٦", "checks running 1 / 3", "checks running 2 / 3", "checks running 3 / 3",
          "checks failed اجتاز 0 · أخفق 3"},
         {"", "طلب شهادة الامتثال…", "✓ صدرت شهادة الامتثال", "إجراء فحوص الامتثال…", "✓ اجتاز 0 · أخفق 3",
          "  • simplified-compliant: (400) الفاتورة أو الطلب مرفوض شكلاً.\n{\"status\":\"ERROR\"}",
          "  • simplified-credit-note: (400) الفاتورة أو الطلب مرفوض شكلاً.\n{\"status\":\"ERROR\"}",
          "  • simplified-debit-note: (400) الفاتورة أو الطلب مرفوض شكلاً.\n{\"status\":\"ERROR\"}",
          "✖ لا تُطلب شهادة الإنتاج قبل اجتياز الفحوص كلِّها"}, {}},
    };
    for (const Case& c : cases) {
        LinkRun& t = *this;
        SettingsMap saved = settings;
        file.db()->execute("DELETE FROM zatca_certs");
        bumpCredentialsGeneration();  // the cache of the last case's row is not this case's
        gateway.setOtp("123456");
        gateway.script({});
        c.before(t);
        std::optional<CsrProfile> profile;
        if (c.withProfile) profile = fresh();
        const LinkRunResult r = run(profile, c.otp);
        EXPECT_EQ(r.ok, c.ok) << c.what;
        EXPECT_EQ(r.failedStage, c.failedStage) << c.what;
        EXPECT_EQ(reports, c.reports) << c.what;
        std::vector<std::string> expectedLines = c.lines;
        if (!expectedLines.empty() && expectedLines.front().empty())
            expectedLines.front() = "✓ وُلِّد طلبُ شهادةٍ جديد برقم جهاز " + profile->deviceSerial;
        EXPECT_EQ(lines, expectedLines) << c.what;
        EXPECT_EQ(r.lines, c.resultLines.empty() ? expectedLines : c.resultLines) << c.what;
        settings = saved;
    }
}

TEST_F(LinkRun, ALinkedDeviceAsksForANewComplianceCertificateAndKeepsItsProductionOne) {
    ASSERT_TRUE(run(fresh(), "123456").ok);
    const std::string production = credentialText(service().loadZatcaCredentials(), "production_cert");
    const std::size_t checksBefore = gateway.requests().size();

    LinkRunResult r = run(std::nullopt, "123456");
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(lines, (std::vector<std::string>{"طلب شهادة الامتثال…", "✓ صدرت شهادة الامتثال", "✓ شهادة الإنتاج موجودة — الربط نشط"}));
    EXPECT_EQ(gateway.requests().size(), checksBefore + 1) << "the checks are not run again";
    EXPECT_EQ(credentialText(service().loadZatcaCredentials(), "production_cert"), production);

    // 409 while a compliance certificate is stored: the run goes on and ends active.
    gateway.script({{409, R"({"message":"already onboarded"})"}});
    r = run(std::nullopt, "123456");
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(lines, (std::vector<std::string>{"طلب شهادة الامتثال…", "✓ الجهاز مربوطٌ من قبل — يُكمَل بشهادته القائمة",
                                               "✓ شهادة الإنتاج موجودة — الربط نشط"}));
}

}  // namespace
}  // namespace tesvar
