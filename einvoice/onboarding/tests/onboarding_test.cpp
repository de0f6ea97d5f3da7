// The onboarding calls against the fake gateway on 127.0.0.1: a whole link from request to production
// certificate, the requests as the authority reads them, each refused answer, the empty-answer retry with
// its waits, the credential writer's rules, the rights, and a production certificate that could not be
// stored.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <mutex>
#include <nlohmann/json.hpp>

#include "core/errors/errors.h"
#include "core/files/base64.h"
#include "core/secrets/settings_vault.h"
#include "core/net/http_client.h"
#include "einvoice/generation/tests/fake_gateway.h"
#include "einvoice/generation/tests/generation_fixture.h"
#include "einvoice/onboarding/csr_request.h"
#include "einvoice/onboarding/onboarding_calls.h"
#include "einvoice/onboarding/tests/onboarding_fixture.h"
#include "einvoice/xml/invoice_hash.h"

namespace tesvar {
namespace {

using namespace testing;
namespace fs = std::filesystem;

std::string header(const HttpRequest& r, const std::string& name) {
    for (const auto& [n, v] : r.headers)
        if (n == name) return v;
    return {};
}

std::vector<std::string> headerNames(const HttpRequest& r) {
    std::vector<std::string> names;
    for (const auto& h : r.headers) names.push_back(h.first);
    return names;
}

TEST_F(Onboarding, AWholeLinkFromRequestToProductionCertificateThenASaleIsReported) {
    ZatcaService s = service();
    saveNewRequest(s);
    EXPECT_TRUE(isDeviceBoundValue(storedColumn("private_key"))) << "the key is sealed bound to the device";
    const std::string key = credentialText(s.loadZatcaCredentials(), "private_key");
    ASSERT_EQ(key.rfind("-----BEGIN EC PRIVATE KEY-----", 0), 0u);

    const ZatcaSubmitResult compliance = s.requestComplianceCsid("123456");
    ASSERT_TRUE(compliance.ok) << compliance.message.value_or("");
    EXPECT_EQ(compliance.status, "compliance_ok");
    const FakeIssued issued = gateway.issued();
    ZatcaCredentials c = s.loadZatcaCredentials();
    EXPECT_EQ(credentialText(c, "compliance_cert"), issued.complianceToken);
    EXPECT_EQ(credentialText(c, "compliance_secret"), issued.complianceSecret);
    EXPECT_EQ(credentialText(c, "request_id"), issued.requestId);
    EXPECT_TRUE(isDeviceBoundValue(storedColumn("compliance_secret")));
    EXPECT_EQ(credentialText(c, "private_key"), key) << "a compliance save keeps the key";

    std::vector<std::pair<int, int>> progress;
    const ComplianceCheckResult checks = s.runComplianceChecks([&](int done, int total) { progress.emplace_back(done, total); });
    EXPECT_EQ(checks.passed, 6);
    EXPECT_EQ(checks.failed, 0);
    EXPECT_TRUE(checks.lines.empty());
    EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{1, 6}, {2, 6}, {3, 6}, {4, 6}, {5, 6}, {6, 6}}));
    EXPECT_EQ(queryInt(*file.db(), "SELECT COUNT(*) FROM zatca_docs"), 0) << "samples never join the device's chain";

    const ZatcaSubmitResult production = s.requestProductionCsid();
    ASSERT_TRUE(production.ok) << production.message.value_or("");
    EXPECT_EQ(production.status, "production_ok");
    c = s.loadZatcaCredentials();
    EXPECT_EQ(credentialText(c, "production_cert"), gateway.issued().productionToken);
    EXPECT_EQ(credentialText(c, "compliance_cert"), issued.complianceToken);
    for (const char* column : {"private_key", "compliance_secret", "production_secret"})
        EXPECT_TRUE(isDeviceBoundValue(storedColumn(column))) << column << " is not sealed for the device";
    EXPECT_EQ(storedColumn("production_secret").find(gateway.issued().productionSecret), std::string::npos);

    // Every request as the authority reads it.
    const auto sent = http.requests();
    ASSERT_EQ(sent.size(), 8u);
    EXPECT_EQ(sent[0].url, gateway.baseUrl() + "/compliance");
    EXPECT_EQ(headerNames(sent[0]), (std::vector<std::string>{"accept", "accept-version", "content-type", "OTP"}));
    EXPECT_EQ(header(sent[0], "OTP"), "123456");
    EXPECT_EQ(nlohmann::json::parse(sent[0].body).at("csr"), encodeBase64(credentialText(c, "csr")));
    const std::string complianceBasic = "Basic " + encodeBase64(issued.complianceToken + ":" + issued.complianceSecret);
    for (int i = 1; i <= 6; ++i) {
        EXPECT_EQ(sent[i].url, gateway.baseUrl() + "/compliance/invoices");
        EXPECT_EQ(headerNames(sent[i]),
                  (std::vector<std::string>{"accept", "accept-language", "accept-version", "content-type", "authorization"}));
        EXPECT_EQ(header(sent[i], "authorization"), complianceBasic);
        const auto body = nlohmann::ordered_json::parse(sent[i].body);
        std::vector<std::string> keys;
        for (const auto& [k, v] : body.items()) keys.push_back(k);
        EXPECT_EQ(keys, (std::vector<std::string>{"invoiceHash", "uuid", "invoice"}));
    }
    EXPECT_EQ(sent[7].url, gateway.baseUrl() + "/production/csids");
    EXPECT_EQ(header(sent[7], "authorization"), complianceBasic);
    EXPECT_TRUE(nlohmann::json::parse(sent[7].body).at("compliance_request_id").is_number());

    // The samples: hash, signature and QR as the authority checks them, on a chain of their own.
    const auto received = gateway.requests();
    std::string previous = initialPreviousHash();
    for (int i = 1; i <= 6; ++i) {
        EXPECT_TRUE(received[i].hashMatches && received[i].signatureVerifies && received[i].qrMatches) << i;
        const auto xml = decodeBase64(nlohmann::json::parse(received[i].body).at("invoice").get<std::string>());
        const std::string text(xml->begin(), xml->end());
        EXPECT_NE(text.find(previous), std::string::npos) << "sample " << i << " names the previous sample's hash";
        previous = nlohmann::json::parse(received[i].body).at("invoiceHash").get<std::string>();
    }

    // Linked: a sale is signed with the production certificate and reported.
    const std::int64_t sale = file.addSale(1);
    const ZatcaSubmitResult reported = s.submitZatcaOnce(sale);
    EXPECT_TRUE(reported.ok) << reported.message.value_or("");
    EXPECT_EQ(reported.status, "accepted");
    EXPECT_TRUE(gateway.requests().back().credentialsMatch);
    EXPECT_EQ(queryInt(*file.db(), "SELECT icv FROM zatca_docs WHERE invoice_id = ?", {sale}), 1);
}

TEST_F(Onboarding, TheCallsGoToTheEnvironmentOfTheSettings) {
    struct Case {
        const char* setting;
        const char* path;
    };
    for (const Case c : {Case{"", "core"}, Case{"production", "core"}, Case{"simulation", "simulation"},
                         Case{"sandbox", "developer-portal"}}) {
        settings["zatca.environment"] = c.setting;
        ZatcaService s = service();
        saveNewRequest(s);
        EXPECT_TRUE(s.requestComplianceCsid("123456").ok) << c.setting;
        EXPECT_EQ(gateway.requests().back().environment, c.path) << c.setting;
    }
    EXPECT_EQ(zatcaBaseUrl({}), "https://gw-fatoora.zatca.gov.sa/e-invoicing/core");
}

TEST_F(Onboarding, ComplianceAnswersGiveTheirStatus) {
    struct Case {
        const char* what;
        std::vector<FakeReply> replies;
        const char* otp;
        const char* status;
        std::optional<std::string> code;
        const char* messageHas;
        int posts;
    };
    const std::string token = R"({"binarySecurityToken":"VE9LRU4=","secret":"s","requestID":77,"errors":[]})";
    const std::vector<Case> cases = {
        {"automatic", {}, "123456", "compliance_ok", std::nullopt, "صدرت", 1},
        {"wrong OTP", {}, "999999", "compliance_failed", "400", "رمز OTP مُستعمَلٌ أو منتهٍ", 1},
        {"already onboarded", {{409, R"({"message":"EGS already onboarded"})"}}, "123456", "already_onboarded", "409",
         "هذا الجهاز مربوطٌ لدى الهيئة من قبل", 1},
        {"token in a refusal", {{400, token}}, "123456", "compliance_ok", std::nullopt, "صدرت", 1},
        {"no token", {{200, R"({"dispositionMessage":"NOT ISSUED","secret":"S3CR3T"})"}}, "123456", "compliance_empty", std::nullopt,
         "ردَّت الهيئة بلا شهادة — راجع رمز OTP والبيئة\n{\"dispositionMessage\":\"NOT ISSUED\"}", 1},
        {"empty refusals asked three times", {{500, ""}, {500, ""}, {503, ""}}, "123456", "compliance_failed", "503",
         "عطلٌ لدى الهيئة", 3},
        {"an answer after one empty refusal", {{400, ""}, {.automatic = true}}, "123456", "compliance_ok", std::nullopt,
         "صدرت", 2},
        {"undecodable success", {{200, "<html>"}}, "123456", "failed", std::nullopt, "", 1},
    };
    for (const Case& c : cases) {
        ZatcaService s = service();
        saveNewRequest(s);
        const std::size_t before = gateway.requests().size();
        waits.clear();
        gateway.script(c.replies);
        const ZatcaSubmitResult r = s.requestComplianceCsid(c.otp);
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(r.ok, std::string(c.status) == "compliance_ok") << c.what;
        EXPECT_EQ(r.code, c.code) << c.what;
        EXPECT_NE(r.message.value_or("").find(c.messageHas), std::string::npos) << c.what << ": " << r.message.value_or("");
        EXPECT_EQ(gateway.requests().size() - before, static_cast<std::size_t>(c.posts)) << c.what;
        std::vector<long> expectedWaits;
        if (c.posts >= 2) expectedWaits.push_back(2000);
        if (c.posts >= 3) expectedWaits.push_back(4000);
        EXPECT_EQ(waits, expectedWaits) << c.what;
        gateway.script({});
    }
    // No request stored: nothing is sent.
    CompanyFile empty;
    ZatcaService bare(empty.db(), settings, options());
    EXPECT_EQ(bare.requestComplianceCsid("123456").status, "no_csr");
}

TEST_F(Onboarding, ProductionAnswersAndTheRequestIdAsNumberOrText) {
    struct Case {
        const char* what;
        FakeReply reply;
        const char* status;
        bool hint;
    };
    const std::vector<Case> cases = {
        {"not yet checked", {400, R"({"code":"Missing-ComplianceSteps","message":"steps"})"}, "production_failed", true},
        {"organization identifier", {400, R"({"message":"Invalid OrganizationIdentifier"})"}, "production_failed", false},
        {"already generated", {400, R"({"message":"Already-Generated"})"}, "production_failed", false},
        {"no token", {200, R"({"dispositionMessage":"x"})"}, "production_empty", false},
    };
    const std::string hint = "\nالأرجح أنّ فحوص الامتثال لم تُجتَز بعد: أرسل نموذجاً من كل نوع فاتورةٍ أعلنته في الطلب.";
    for (const Case& c : cases) {
        ZatcaService s = service();
        saveNewRequest(s);
        ASSERT_TRUE(s.requestComplianceCsid("123456").ok);
        gateway.script({c.reply});
        const ZatcaSubmitResult r = s.requestProductionCsid();
        EXPECT_EQ(r.status, c.status) << c.what;
        const std::string message = r.message.value_or("");
        EXPECT_EQ(message.size() >= hint.size() && message.compare(message.size() - hint.size(), hint.size(), hint) == 0, c.hint)
            << c.what << ": " << message;
        gateway.script({});
    }

    ZatcaService s = service();
    saveNewRequest(s);
    EXPECT_EQ(s.requestProductionCsid().status, "no_compliance");
    ZatcaCredentialUpdate update;
    update.complianceCert = "Q0VSVA==";
    update.complianceSecret = "secret";
    s.saveZatcaCredentials(update);
    EXPECT_EQ(s.requestProductionCsid().status, "no_request_id");
    for (const auto& [id, number] : {std::pair{"12345", true}, std::pair{"REQ-9", false}}) {
        ZatcaCredentialUpdate withId;
        withId.requestId = id;
        s.saveZatcaCredentials(withId);
        s.requestProductionCsid();
        const auto sent = nlohmann::json::parse(http.requests().back().body).at("compliance_request_id");
        EXPECT_EQ(sent.is_number(), number) << id;
        EXPECT_EQ(number ? sent.dump() : sent.get<std::string>(), id);
    }
}

TEST_F(Onboarding, TheCredentialWriterKeepsOrVoidsTheCertificates) {
    ZatcaService s = service();
    // An unclaimed row of an older save goes when the device saves its own.
    file.db()->execute("INSERT INTO zatca_certs (id, csr, environment) VALUES (5, 'old', 'sandbox')");
    ZatcaCredentialUpdate request;
    request.csr = "CSR-1";
    request.privateKey = makeKey().sec1Pem;
    request.environment = "simulation";
    s.saveZatcaCredentials(request);
    EXPECT_EQ(queryInt(*file.db(), "SELECT COUNT(*) FROM zatca_certs"), 1);
    ZatcaCredentialUpdate certificates;
    certificates.complianceCert = "COMPLIANCE";
    certificates.complianceSecret = "cs";
    certificates.requestId = "1";
    certificates.productionCert = "PRODUCTION";
    certificates.productionSecret = "ps";
    s.saveZatcaCredentials(certificates);

    ZatcaCredentialUpdate complianceOnly;
    complianceOnly.complianceCert = "COMPLIANCE-2";
    s.saveZatcaCredentials(complianceOnly);
    ZatcaCredentials c = s.loadZatcaCredentials();
    EXPECT_EQ(credentialText(c, "csr"), "CSR-1");
    EXPECT_EQ(credentialText(c, "private_key"), *request.privateKey);
    EXPECT_EQ(credentialText(c, "production_cert"), "PRODUCTION");
    EXPECT_EQ(credentialText(c, "production_secret"), "ps");
    EXPECT_EQ(credentialText(c, "compliance_cert"), "COMPLIANCE-2");
    EXPECT_EQ(credentialText(c, "environment"), "simulation");
    EXPECT_EQ(credentialText(c, "device_id"), kDeviceA);

    for (const char* what : {"new key", "new environment"}) {
        s.saveZatcaCredentials(certificates);
        ZatcaCredentialUpdate change;
        if (std::string(what) == "new key") change.privateKey = makeKey().sec1Pem;
        else change.environment = std::string(credentialText(s.loadZatcaCredentials(), "environment") == "production" ? "sandbox" : "production");
        s.saveZatcaCredentials(change);
        c = s.loadZatcaCredentials();
        for (const char* column : {"compliance_cert", "compliance_secret", "production_cert", "production_secret", "request_id"})
            EXPECT_EQ(credentialText(c, column), "") << what << " keeps " << column;
        EXPECT_EQ(credentialText(c, "csr"), "CSR-1") << what;
    }
}

TEST_F(Onboarding, OnboardingNeedsTheRightAndADeviceCode) {
    Options o = options();
    o.hasPermission = [](std::string_view key) { return key == "zatca.send"; };
    ZatcaService withoutRight(file.db(), settings, o);
    EXPECT_THROW(withoutRight.saveZatcaCredentials({}), BusinessRuleError);
    EXPECT_THROW(withoutRight.requestComplianceCsid("123456"), BusinessRuleError);
    EXPECT_THROW(withoutRight.requestProductionCsid(), BusinessRuleError);
    EXPECT_THROW(withoutRight.runComplianceChecks(), BusinessRuleError);
    o.hasPermission = {};
    EXPECT_THROW(ZatcaService(file.db(), settings, o).saveZatcaCredentials({}), BusinessRuleError);

    SettingsMap noCode = settings;
    noCode.erase("device.code");
    ZatcaService withoutCode(file.db(), noCode, options());
    try {
        withoutCode.saveZatcaCredentials({});
        FAIL() << "saved without a device code";
    } catch (const ValidationError& e) {
        EXPECT_EQ(e.message(), kPhaseTwoNeedsDeviceCode);
    }
    EXPECT_EQ(queryInt(*file.db(), "SELECT COUNT(*) FROM zatca_certs"), 0);
    EXPECT_TRUE(gateway.requests().empty());
}

TEST_F(Onboarding, ChecksRunTheDeclaredTypesAndExplainEachFailure) {
    struct Case {
        SettingsMap change;
        bool standard, simplified;
    };
    const std::vector<Case> types = {
        {{{"zatca.declared_types", "0100"}}, false, true},
        {{{"zatca.declared_types", "11000"}, {"zatca.invoice_type", "tax"}}, true, false},
        {{{"zatca.invoice_type", "simplified"}}, false, true},
        {{{"zatca.invoice_type", "simplified_tax"}}, true, true},
        {{{"zatca.declared_types", "0000"}, {"zatca.invoice_type", "tax"}}, false, false},
    };
    for (const Case& c : types) {
        SettingsMap s = settings;
        for (const auto& [k, v] : c.change) s[k] = v;
        EXPECT_EQ(declaredInvoiceTypes(s), std::make_pair(c.standard, c.simplified));
    }
    SettingsMap seller = settings;
    seller["zatca.tax_number"] = "399999999900003";
    EXPECT_EQ(complianceTestDocument(seller, "388").partner_vat, "311111111100003");
    seller["zatca.tax_number"] = "311111111100003";
    EXPECT_EQ(complianceTestDocument(seller, "381").partner_vat, "399999999900003");
    EXPECT_EQ(complianceTestDocument(seller, "381").source_doc_no, "COMPLIANCE-SRC");
    EXPECT_EQ(complianceTestDocument(seller, "388").source_doc_no, "");

    ZatcaService s = service();
    EXPECT_EQ(s.runComplianceChecks().lines, std::vector<std::string>{"أصدر شهادة الامتثال أولاً"});
    saveNewRequest(s);
    ASSERT_TRUE(s.requestComplianceCsid("123456").ok);
    settings["zatca.declared_types"] = "0000";
    EXPECT_EQ(service().runComplianceChecks().lines,
              std::vector<std::string>{"لم يُحدَّد نوع الفواتير المُعلَن — أعد توليد طلب الشهادة"});
    settings["zatca.declared_types"] = "1000";
    gateway.script({{400, R"({"validationResults":{"status":"ERROR"}})"},
                    {200, R"({"validationResults":{"status": "ERROR"}})"},
                    {409, R"({"message":"Submitted before"})"}});
    const ComplianceCheckResult r = service().runComplianceChecks();
    EXPECT_EQ(r.passed, 1);
    EXPECT_EQ(r.failed, 2);
    ASSERT_EQ(r.lines.size(), 2u);
    EXPECT_EQ(r.lines[0].rfind("standard-compliant: (400) الفاتورة أو الطلب مرفوض شكلاً.", 0), 0u) << r.lines[0];
    EXPECT_EQ(r.lines[1].rfind("standard-credit-note: (200) ", 0), 0u) << r.lines[1];
}

// The authority's answer to each compliance invoice is read as the JSON it is: its status however the JSON
// is spaced, a "submitted before" only from its messages, and an answer that is no JSON passes nothing.
TEST_F(Onboarding, ComplianceAnswersAreReadAsJson) {
    ZatcaService s = service();
    saveNewRequest(s);
    ASSERT_TRUE(s.requestComplianceCsid("123456").ok);
    settings["zatca.declared_types"] = "1000";
    struct Case {
        const char* what;
        FakeReply reply;
        int passed;
    } cases[] = {
        {"a pass", {200, R"({"validationResults":{"status":"PASS","errorMessages":[]},"reportingStatus":"REPORTED"})"}, 3},
        {"an error spaced as the authority may", {200, "{\n  \"validationResults\" : {\n    \"status\" :  \"ERROR\"\n  }\n}"}, 0},
        {"an error in lower case", {200, R"({"validationResults":{"status":"error"}})"}, 0},
        {"a warning answer not reported", {202, R"({"validationResults":{"status":"WARNING"},"reportingStatus":"NOT_REPORTED"})"}, 0},
        {"submitted before, as its message says", {409, R"({"message":"Submitted before"})"}, 3},
        {"already completed, among its error messages",
         {400, R"({"validationResults":{"status":"ERROR","errorMessages":[{"code":"X","message":"Compliance step already completed"}]}})"},
         3},
        {"a refusal that only echoes the words elsewhere",
         {400, R"({"validationResults":{"status":"ERROR","errorMessages":[{"code":"BR-KSA-F-06","message":"Invalid item"}]},)"
               R"("item":"Service already completed — Submitted before noon"})"},
         0},
        {"an answer that is no JSON", {200, "OK"}, 0},
    };
    for (const Case& c : cases) {
        gateway.script({c.reply, c.reply, c.reply});
        const ComplianceCheckResult r = service().runComplianceChecks();
        EXPECT_EQ(r.passed, c.passed) << c.what;
        EXPECT_EQ(r.failed, 3 - c.passed) << c.what;
    }
}

TEST_F(Onboarding, AProductionCertificateThatCouldNotBeStoredIsKeptInAPrivateFileAndStoredNextTime) {
    ZatcaService s = service();
    saveNewRequest(s);
    ASSERT_TRUE(s.requestComplianceCsid("123456").ok);
    ASSERT_EQ(s.runComplianceChecks().passed, 6);
    file.db()->execute("CREATE TRIGGER no_production BEFORE INSERT ON zatca_certs WHEN NEW.production_cert IS NOT NULL "
                       "BEGIN SELECT RAISE(ABORT, 'read-only'); END");
    const ZatcaSubmitResult r = s.requestProductionCsid();
    EXPECT_EQ(r.status, "production_not_saved");
    const FakeIssued issued = gateway.issued();
    const std::string message = r.message.value_or("");
    EXPECT_NE(message.find(kProductionRecoveryFile), std::string::npos) << message;
    EXPECT_EQ(message.find(issued.productionToken), std::string::npos) << "the certificate is not in the message";
    EXPECT_EQ(message.find(issued.productionSecret), std::string::npos) << "the secret is not in the message";
    const fs::path recovery = appFolder.path() / kProductionRecoveryFile;
    ASSERT_TRUE(fs::exists(recovery));
    struct stat st {};
    ASSERT_EQ(::stat(recovery.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600);
    EXPECT_EQ(readFile(recovery).find(issued.productionSecret), std::string::npos) << "the secret is sealed in the file";

    // The file is writable again: the next load stores the certificate from the file and removes it.
    file.db()->execute("DROP TRIGGER no_production");
    const ZatcaCredentials c = service().loadZatcaCredentials();
    EXPECT_EQ(credentialText(c, "production_cert"), issued.productionToken);
    EXPECT_EQ(credentialText(c, "production_secret"), issued.productionSecret);
    EXPECT_FALSE(fs::exists(recovery));
}

TEST_F(Onboarding, ComplianceSamplesPassTheSchemaAndBothRuleSets) {
    ZatcaService s = service();
    saveNewRequest(s);
    ASSERT_TRUE(s.requestComplianceCsid("123456").ok);
    ASSERT_EQ(s.runComplianceChecks().passed, 6);
    std::vector<std::string> texts;
    for (const FakeGatewayRequest& r : gateway.requests()) {
        if (r.path.find("/compliance/invoices") == std::string::npos) continue;
        const auto xml = decodeBase64(nlohmann::json::parse(r.body).at("invoice").get<std::string>());
        texts.emplace_back(xml->begin(), xml->end());
    }
    ASSERT_EQ(texts.size(), 6u);
    expectAuthorityRulesPass(texts);
}

}  // namespace
}  // namespace tesvar

namespace tesvar {
namespace {

TEST(DescribeOnboardingFailure, AnAnswerWithoutHeadersNeverCameFromTheAuthority) {
    struct Case {
        HttpResponse answer;
        std::string text;
    };
    const std::vector<Case> cases = {
        {{0, "", {}},
         "لم يصل الطلب إلى الهيئة — اعتُرض في الطريق (جدار ناري أو وسيط في الشبكة). جرّب من شبكة أخرى، وتأكّد أن "
         "gw-fatoora.zatca.gov.sa مسموح."},
        {{403, "  \n", {}},
         "لم يصل الطلب إلى الهيئة — اعتُرض في الطريق (جدار ناري أو وسيط في الشبكة). جرّب من شبكة أخرى، وتأكّد أن "
         "gw-fatoora.zatca.gov.sa مسموح."},
        {{400, "", {{"Content-Length", "0"}}},
         "(400) ردَّت الهيئة بلا سبب — حالٌ عابرة في بوّابتها غالباً. أُعيدت المحاولة ولم تُقبل؛ أعد الضغط بعد قليل."},
        {{409, "{}", {}}, "(409) هذا الجهاز مربوطٌ لدى الهيئة من قبل. إن كانت شهادته محفوظةً عندك فالتفعيل يُكمل بها؛ وإلا فولّد طلب شهادة (CSR) برقم جهازٍ جديد.\n{}"},
    };
    for (const Case& c : cases) EXPECT_EQ(describeOnboardingFailure(c.answer), c.text) << c.answer.status;
}

TEST_F(Onboarding, TheClientReadsTheAnswersHeaders) {
    gateway.script({{400, ""}});
    CurlHttpClient curl;
    const HttpResponse answer = curl.send({.url = gateway.baseUrl() + "/compliance", .body = "{}"});
    EXPECT_EQ(answer.status, 400);
    EXPECT_FALSE(answer.headers.empty()) << "the gateway's own answer carries its header fields";
}

}  // namespace
}  // namespace tesvar

namespace tesvar {
namespace {

TEST_F(Onboarding, TheClientRefusesAnInjectedHeaderAndAnOversizedAnswer) {
    ZatcaService s = service();
    saveNewRequest(s);
    const std::size_t before = gateway.requests().size();
    const ZatcaSubmitResult injected = s.requestComplianceCsid("123456\r\nX-Extra: 1");
    EXPECT_EQ(injected.status, "failed");
    EXPECT_EQ(injected.message, "قيمةٌ غير صالحة في الطلب — أعد كتابتها");
    EXPECT_EQ(gateway.requests().size(), before) << "nothing was sent";

    gateway.script({{200, std::string(9 * 1024 * 1024, 'x')}});
    const ZatcaSubmitResult huge = s.requestComplianceCsid("123456");
    EXPECT_EQ(huge.status, "failed");
    EXPECT_EQ(huge.message, "ردّ البوّابة أكبر من المسموح — لم يُقرأ");
}

}  // namespace
}  // namespace tesvar
