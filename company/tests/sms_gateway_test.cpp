// The SMS gateway client against a fake provider over verified TLS on 127.0.0.1: the settings checks, the
// request of each gateway shape, the journal of every outcome, the provider key kept out of the journal,
// the audit trail and the program's output, and the settings dialog's state.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "access/audit/audit_log.h"
#include "access/settings/settings_store.h"
#include "accounting/tests/company_fixture.h"
#include "company/messaging/sms_gateway.h"
#include "company/messaging/sms_settings_state.h"
#include "company/messaging/testing/sms_fake_gateway.h"
#include "core/errors/errors.h"
#include "core/secrets/secret_store.h"
#include "core/testing/temp_folder.h"
#include "core/testing/test_certificates.h"
#include "core/testing/test_home.h"
#include "database/gateway/data_gateway.h"
#include "database/gateway/server_database.h"
#include "database/schema/schema.h"
#include "database/sync/synced_database.h"
#include "database/testing/manual_clock.h"
#include "dataserver/testing/test_server.h"

namespace tesvar {
namespace {

using testing::CompanyFile;
using testing::FakeSmsGateway;
using testing::FakeSmsReply;

// Builds settings directly from a map, without a database. A key left out stays absent, which lets
// the cases tell a missing value from an empty one.
SmsSettings settingsOf(std::map<std::string, std::string, std::less<>> values) {
    SmsSettings s;
    s.values = std::move(values);
    return s;
}

TEST(SmsSettingsProblems, ListsWhatIsMissingInOrder) {
    struct Case {
        std::map<std::string, std::string, std::less<>> values;
        std::vector<std::string> problems;
    };
    // The lists are compared in order. With no settings the method counts as POST, so a body
    // template is asked for as well as an address; GET needs none. The method is read without
    // regard to case, but the address must start with lower-case https. A body of blanks counts as
    // missing, and PUT reports the method alone. A header must have a valid name and must name
    // {key} instead of holding the key itself.
    const std::vector<Case> cases = {
        {{}, {"عنوان مزوّد الرسائل", "قالب جسم الطلب"}},
        {{{"sms.url", "http://sms.example/send"}, {"sms.body", "x"}}, {"العنوان يجب أن يكون https"}},
        {{{"sms.url", "HTTPS://sms.example/send"}, {"sms.body", "x"}}, {"العنوان يجب أن يكون https"}},
        {{{"sms.url", "https://sms.example/send"}, {"sms.method", "get"}}, {}},
        {{{"sms.url", "https://sms.example/send"}, {"sms.method", "post"}, {"sms.body", "  "}}, {"قالب جسم الطلب"}},
        {{{"sms.url", "https://sms.example/send"}, {"sms.method", "PUT"}}, {"الطريقة GET أو POST"}},
        // An empty method is what the dialog shows as POST, and is sent so.
        {{{"sms.url", "https://sms.example/send"}, {"sms.method", ""}, {"sms.body", "{msg}"}}, {}},
        {{{"sms.url", "https://s/x"}, {"sms.method", "GET"}, {"sms.auth_header", "Authorization: Bearer {key}"}}, {}},
        {{{"sms.url", "https://s/x"}, {"sms.method", "GET"}, {"sms.auth_header", "Bad Name: {key}"}},
         {"ترويسة التوثيق غير صالحة"}},
        {{{"sms.url", "https://s/x"}, {"sms.method", "GET"}, {"sms.auth_header", "Authorization: Bearer abc123"}},
         {"اكتب {key} في الترويسة وضع المفتاح في حقله"}},
    };
    for (const auto& c : cases) EXPECT_EQ(smsSettingsProblems(settingsOf(c.values)), c.problems);
    const SmsSettings header = settingsOf({{"sms.url", "https://s/x"}, {"sms.method", "GET"}, {"sms.auth_header", "X-Key: {key}"}});
    // A line break inside the key would end the header and start another one, so the key is
    // checked together with the header.
    EXPECT_EQ(smsSettingsProblems(header, "k\r\nX-Injected: 1"), std::vector<std::string>{"ترويسة التوثيق غير صالحة"});
    // The explicit length of 3 keeps the zero byte; without it the string would stop at "k" and
    // the case would test nothing.
    EXPECT_EQ(smsSettingsProblems(header, std::string("k\0x", 3)), std::vector<std::string>{"ترويسة التوثيق غير صالحة"});
}

TEST(SmsRequest, BuildsTheWorkedGatewayShapes) {
    // A JSON POST with a header key.
    const SmsSettings json = settingsOf({{"sms.url", "https://sms.example/api/send"},
                                         {"sms.body", R"({"to":"{to}","from":"{sender}","text":"{msg}"})"},
                                         {"sms.auth_header", "Authorization: Bearer {key}"},
                                         {"sms.sender", "CLINIC"}});
    // The leading 0 of the number gives way to 966, so 0501234567 is sent as 966501234567. The
    // message holds quotes and a line break, which must not end the JSON string early.
    const SmsRequest a = buildSmsRequest(json, "0501234567", "موعدك \"غداً\"\nالساعة 5", "k-123");
    EXPECT_EQ(a.method, "POST");
    EXPECT_EQ(a.url, "https://sms.example/api/send");
    ASSERT_EQ(a.headers.size(), 2u);
    EXPECT_EQ(a.headers[0], std::make_pair(std::string("Authorization"), std::string("Bearer k-123")));
    EXPECT_EQ(a.headers[1], std::make_pair(std::string("Content-Type"), std::string("application/json")));
    // In a raw string the backslashes are real characters, so this compares the escaped text as it
    // travels. Parsing it below must give the original message back.
    EXPECT_EQ(*a.body, R"({"to":"966501234567","from":"CLINIC","text":"موعدك \"غداً\"\nالساعة 5"})");
    EXPECT_EQ(nlohmann::json::parse(*a.body)["text"], "موعدك \"غداً\"\nالساعة 5");
    // The backslash must be escaped as well. Left alone, it would join the character after it and
    // change the message or break the JSON.
    const SmsRequest slash = buildSmsRequest(json, "0501234567", "قال \"مرحبا\"\\\n", "k");
    EXPECT_EQ(nlohmann::json::parse(*slash.body)["text"], "قال \"مرحبا\"\\\n");

    // A GET whose address holds the values form-encoded; no body, no content type.
    const SmsSettings get = settingsOf({{"sms.url", "https://sms.example/send?user=u&to={to}&msg={msg}&sender={sender}"},
                                        {"sms.method", "get"}, {"sms.sender", "CLINIC"}});
    const SmsRequest b = buildSmsRequest(get, "0501234567", "مرحبا بك", "");
    EXPECT_EQ(b.method, "GET");
    // Each UTF-8 byte outside the plain set becomes a percent code and a blank becomes "+". The
    // fixed parts of the address, such as user=u, stay as they were written.
    EXPECT_EQ(b.url, "https://sms.example/send?user=u&to=966501234567&msg=%D9%85%D8%B1%D8%AD%D8%A8%D8%A7+%D8%A8%D9%83&sender=CLINIC");
    EXPECT_FALSE(b.body);
    EXPECT_TRUE(b.headers.empty());
    // Pins the edges of the encoding: the star is encoded, the tilde is not, and "&" becomes %26
    // so that it cannot start a new field.
    EXPECT_EQ(smsFormEncode("a*b~c d&"), "a%2Ab~c+d%26");

    // A form body when the content type names no json.
    const SmsSettings form = settingsOf({{"sms.url", "https://s/x"}, {"sms.body", "to={to}&text={msg}"},
                                         {"sms.content_type", "application/x-www-form-urlencoded"}});
    // The same template filling as for JSON, but the content type decides the escaping: "a b&c"
    // becomes a+b%26c.
    EXPECT_EQ(*buildSmsRequest(form, "0501234567", "a b&c", "").body, "to=966501234567&text=a+b%26c");

    // A header without ":" past its first character sends none.
    for (const char* header : {":x {key}", "Bearer {key}"}) {
        SmsSettings s = get;
        s.values["sms.auth_header"] = header;
        EXPECT_TRUE(buildSmsRequest(s, "0501234567", "x", "k").headers.empty()) << header;
    }
}

TEST(SmsRequest, ValuesAreNeverScannedAgainSoAMessageReadingKeyIsSentAsWritten) {
    const SmsSettings s = settingsOf({{"sms.url", "https://s/send?to={to}&m={msg}"},
                                      {"sms.body", R"({"text":"{msg}","who":"{sender}"})"},
                                      {"sms.sender", "{key}"},
                                      {"sms.auth_header", "Authorization: Bearer {key}"}});
    // Number, sender and message all contain placeholder text. Filling one placeholder after
    // another over the whole template would replace the {key} brought in by the message with the
    // real key; a single pass leaves it as text.
    const SmsRequest r = buildSmsRequest(s, "{key}", "{key} {to}", "secret-1");
    EXPECT_EQ(*r.body, R"({"text":"{key} {to}","who":"{key}"})");
    EXPECT_EQ(r.url.find("secret-1"), std::string::npos);
    EXPECT_EQ(r.body->find("secret-1"), std::string::npos);
    // The header template is the one place here that names {key}, so it alone receives the secret.
    EXPECT_EQ(r.headers[0].second, "Bearer secret-1");
}

TEST(FillMessageTemplate, FillsOncePlaceholdersLeftAreRemovedAndBlanksJoined) {
    const std::vector<std::pair<std::string, std::string>> values = {{"name", "سارة"}, {"clinic", "عيادة النور"}};
    // {offer} has no value and disappears. The double blank after the clinic becomes one, and the
    // blank left at the end is removed.
    EXPECT_EQ(fillMessageTemplate("{clinic}  ترحب بـ {name} {offer}", values), "عيادة النور ترحب بـ سارة");
    // Here the removed placeholder stands in the middle, leaving two blanks side by side that are
    // joined into one.
    EXPECT_EQ(fillMessageTemplate("{name}  مرحبا {unknown} {clinic}", {{"name", "سارة"}, {"clinic", "عيادة"}}),
              "سارة مرحبا عيادة");
    // A value holding a placeholder is not expanded; "{أ|ب}" is no placeholder.
    EXPECT_EQ(fillMessageTemplate("أهلاً {name} {أ|ب}", {{"name", "{offer}"}}), "أهلاً {offer} {أ|ب}");
    EXPECT_EQ(templateCompanyName({{"company.name", "عيادة النور"}}), "عيادة النور");
    EXPECT_EQ(templateCompanyName({}), "");
}

// A company file, a fake provider and a sender that trusts the fake's authority.
class SmsSend : public ::testing::Test {
protected:
    SmsSend() : fake_(folder_.path()) {
        // The empty deleter is needed because file_ owns the database; a normal shared_ptr would
        // delete it a second time. The pointer is therefore good only while file_ lives.
        gateway_ = std::shared_ptr<DataGateway>(&file_.db(), [](DataGateway*) {});
        sender_.gateway = gateway_;
        // The fake's certificate comes from an authority made for the test, which no system list
        // knows. Without this file every send would fail the TLS check.
        sender_.transport.caFile = fake_.caFile();
        sender_.transport.connectTimeout = std::chrono::milliseconds(5000);
        sender_.transport.replyTimeout = std::chrono::milliseconds(5000);
        sender_.providerKey = [] { return std::string("test-key"); };
    }
    // An empty marker asks for no particular text in the answer, so the status alone decides.
    SmsSettings jsonSettings(const std::string& marker = {}) {
        return settingsOf({{"sms.url", fake_.url("/api/send")},
                           {"sms.body", R"({"to":"{to}","text":"{msg}"})"},
                           {"sms.auth_header", "Authorization: Bearer {key}"},
                           {"sms.success", marker}});
    }
    // Oldest first, so back() is the row of the latest send.
    Rows log() { return file_.db().query("SELECT * FROM sms_log ORDER BY id"); }

    testing::TempFolder folder_;
    CompanyFile file_;
    FakeSmsGateway fake_;
    std::shared_ptr<DataGateway> gateway_;
    SmsSender sender_;
};

TEST_F(SmsSend, JournalsEveryOutcomeAndOnlyAnAcceptedAnswerIsSent) {
    // Longer than the journal keeps. The stored response is 500 characters: "200 " takes 4, which
    // leaves 496 of the body.
    const std::string long2000(2000, 'x');
    struct Case {
        FakeSmsReply reply;
        std::string marker;
        bool sent;
        std::string response;  // empty: only the start is checked
        std::string responseStart;
    };
    // A message counts as sent only with a 2xx status and, when a marker is set, with that marker
    // in the body: 200 with "queued" fails if "accepted" is asked for, while 202 without a marker
    // passes. A redirect is a failure. So is a body that is not valid UTF-8 or a dropped
    // connection, and both are journalled as not having reached the provider.
    const std::vector<Case> cases = {
        {{200, R"({"status":"queued"})"}, "queued", true, R"(200 {"status":"queued"})", {}},
        {{200, R"({"status":"queued"})"}, "accepted", false, R"(200 {"status":"queued"})", {}},
        {{202, "ok"}, "", true, "202 ok", {}},
        {{500, "boom"}, "", false, "500 boom", {}},
        {{302, "", "https://elsewhere.example/"}, "", false, "302 ", {}},
        {{200, long2000}, "", true, "200 " + long2000.substr(0, 496), {}},
        {{200, std::string("bad \xff\xfe utf8")}, "", false, {}, "لم يصل الطلب إلى مزوّد الرسائل 127.0.0.1:"},
        {{.status = 200, .body = std::string(400, 'y'), .location = {}, .hold = false, .drop = true}, "", false, {},
         "لم يصل الطلب إلى مزوّد الرسائل 127.0.0.1:"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        fake_.script({cases[i].reply});
        const bool sent = sendSms(sender_, "0501234567", "مرحبا", "reminder",
                                  {.settings = jsonSettings(cases[i].marker), .refId = 40 + static_cast<int>(i), .userId = 7});
        EXPECT_EQ(sent, cases[i].sent) << i;
        const Row row = log().back();
        EXPECT_EQ(row.text("status"), cases[i].sent ? "sent" : "failed") << i;
        EXPECT_EQ(row.text("to_no"), "966501234567");
        EXPECT_EQ(row.text("kind"), "reminder");
        EXPECT_EQ(row.text("ref_id"), std::to_string(40 + i));
        EXPECT_EQ(row.text("user_id"), "7");
        // An empty expectation is skipped. Failures to reach the provider name the port, which the
        // fake picks, so only the start of their text is compared.
        if (!cases[i].response.empty()) EXPECT_EQ(row.text("response"), cases[i].response) << i;
        if (!cases[i].responseStart.empty()) EXPECT_EQ(row.text("response").rfind(cases[i].responseStart, 0), 0u) << row.text("response");
    }
    // The redirect was not followed: every request reached the fake's own path.
    for (const auto& r : fake_.requests()) EXPECT_EQ(r.path, "/api/send");
    EXPECT_EQ(fake_.requests().front().header("Authorization"), "Bearer test-key");
    EXPECT_EQ(fake_.requests().front().body, R"({"to":"966501234567","text":"مرحبا"})");
}

TEST_F(SmsSend, AReplyPastTheLimitFailsAndARefusedConnectionToo) {
    sender_.transport.connectTimeout = std::chrono::milliseconds(2000);
    // The fake holds its reply until release() is called, so this limit of 300 ms is what ends the
    // wait.
    sender_.transport.replyTimeout = std::chrono::milliseconds(300);
    fake_.script({{.status = 200, .body = "late", .location = {}, .hold = true, .drop = false}});
    EXPECT_FALSE(sendSms(sender_, "0501234567", "x", "test", {.settings = jsonSettings()}));
    fake_.release();
    EXPECT_EQ(log().back().text("status"), "failed");
    EXPECT_EQ(log().back().text("response"), "لم يصل الطلب إلى مزوّد الرسائل 127.0.0.1:" +
                                                 fake_.url("").substr(std::string("https://127.0.0.1:").size()) + ": انتهت المهلة");

    SmsSettings closed = jsonSettings();
    // Nothing is expected to listen on port 1, so the connection is refused at once and gets
    // another text than a timeout.
    closed.values["sms.url"] = "https://127.0.0.1:1/send";
    EXPECT_FALSE(sendSms(sender_, "0501234567", "x", "test", {.settings = closed}));
    EXPECT_EQ(log().back().text("response"), "لم يصل الطلب إلى مزوّد الرسائل 127.0.0.1:1: تعذّر الاتصال");
}

TEST_F(SmsSend, AProviderWhoseCertificateNoTrustedAuthoritySignedIsNotSentTo) {
    testing::TempFolder other;
    // A second authority made the same way but with its own key, so the fake's certificate does
    // not lead back to it.
    sender_.transport.caFile = testing::makeTestCertificates(other.path()).caFile;
    EXPECT_FALSE(sendSms(sender_, "0501234567", "x", "test", {.settings = jsonSettings()}));
    // The handshake ends before any HTTP is sent, so the fake sees no request, and neither number
    // nor key leaves the program. The attempt is journalled all the same.
    EXPECT_TRUE(fake_.requests().empty());
    EXPECT_EQ(log().back().text("status"), "failed");
    EXPECT_EQ(log().back().text("response").rfind("لم يصل الطلب إلى مزوّد الرسائل 127.0.0.1:", 0), 0u);
}

TEST_F(SmsSend, ATestRunSendsToThisMachineOnly) {
    SmsSettings real = jsonSettings();
    real.values["sms.url"] = "https://sms.example/api/send";
    // The leading 00 marks an international number: it is dropped and no 966 is put in front,
    // giving 999500000001. The row is written although the host is refused.
    EXPECT_FALSE(sendSms(sender_, "00999500000001", "x", "test", {.settings = real}));
    EXPECT_EQ(log().back().text("response"), "لم يصل الطلب إلى مزوّد الرسائل sms.example: وضع الاختبار لا يرسل إلا إلى هذا الجهاز");
    EXPECT_EQ(log().back().text("to_no"), "999500000001");
}

TEST_F(SmsSend, IncompleteSettingsAreRefusedBeforeAnythingIsWritten) {
    const std::string before = file_.dump();
    // Incomplete settings raise an error, whereas a provider that fails gives false and a journal
    // row. The message joins the problems in the order in which they are listed.
    try {
        sendSms(sender_, "0501234567", "x", "test", {.settings = settingsOf({{"sms.url", "http://x"}, {"sms.method", "PUT"}})});
        FAIL();
    } catch (const BusinessRuleError& e) {
        EXPECT_STREQ(e.what(), "إعداد الرسائل ناقص: العنوان يجب أن يكون https، الطريقة GET أو POST");
    }
    // The whole file is compared, so even a failed row in sms_log would show.
    EXPECT_EQ(file_.dump(), before);
    EXPECT_TRUE(fake_.requests().empty());
}

TEST_F(SmsSend, ReadsTheStoredSettingsAndTheNewestLogFirst) {
    // Stored in the database because the sends below pass no settings of their own and must read
    // them from there.
    for (const auto& [k, v] : jsonSettings().values) file_.setSetting(k, v);
    fake_.script({{200, "ok"}, {500, "no"}});
    EXPECT_TRUE(sendSms(sender_, "0501234567", "one", "campaign"));
    // Plus sign and blanks are dropped, and a number that already starts with 966 keeps it.
    EXPECT_FALSE(sendSms(sender_, "+966 50 123 4568", "two", "campaign"));
    const std::vector<SmsLogRow> rows = recentSmsLog(*gateway_);
    ASSERT_EQ(rows.size(), 2u);
    // recentSmsLog gives the newest first, the opposite order of the fixture's log().
    EXPECT_EQ(rows[0].body, "two");
    EXPECT_EQ(rows[0].toNo, "966501234568");
    EXPECT_EQ(rows[0].status, "failed");
    EXPECT_EQ(rows[1].status, "sent");
}

TEST_F(SmsSend, TheKeyReachesNoJournalNoAuditRowNoToastAndNoProgramOutput) {
    testing::ScopedEnv key("TESVAR_SMS_KEY", "test-key");
    // With no key callback set, the sender takes the key from this environment variable, which
    // lasts only for the scope of the test.
    sender_.providerKey = {};
    // The audit gateway is global state, so it is taken away again at the end; otherwise it would
    // point into this fixture's file after the file is gone.
    setAuditGateway(gateway_);
    auto store = std::make_shared<SettingsStore>(gateway_);
    loadSettings(*store);
    SmsSettingsState state(*store->snapshot(), sender_, 3);
    state.setField("sms.url", fake_.url("/send?api_key={key}&to={to}"));
    state.setField("sms.method", "GET");
    state.setField("sms.auth_header", "X-Api-Key: {key}");
    // Has to come before the test messages: they go only to a host whose address has been saved.
    state.saveSmsDialogValues(*store);
    state.setTestNumber("0501234567");
    ::testing::internal::CaptureStderr();
    ::testing::internal::CaptureStdout();
    // The second reply repeats the key, as a provider's error text may. What is journalled must
    // have it masked.
    fake_.script({{200, "accepted"}, {500, "rejected test-key"}});
    const auto first = state.sendSmsDialogTest();
    const auto second = state.sendSmsDialogTest();
    // Reading the captured text also ends the capture, so both are read before any check can
    // print.
    const std::string output = ::testing::internal::GetCapturedStderr() + ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(first && second);
    EXPECT_TRUE(*first);
    EXPECT_FALSE(*second);
    // The key went to the provider, in the header and where the address named it.
    EXPECT_EQ(fake_.requests()[0].header("X-Api-Key"), "test-key");
    // Shows that the checks below mean something: the key really was in use, in the header and in
    // the address.
    EXPECT_NE(fake_.requests()[0].rawQuery.find("api_key=test-key"), std::string::npos);

    EXPECT_EQ(output.find("test-key"), std::string::npos);
    // Number and message text belong to the patient or customer, so they are kept out of the
    // output just as the key is.
    EXPECT_EQ(output.find("966501234567"), std::string::npos);
    EXPECT_EQ(output.find("رسالة تجريبية"), std::string::npos);
    for (const Row& row : file_.db().query("SELECT * FROM audit_log"))
        for (const Value& v : row.values()) EXPECT_EQ(v.toText().find("test-key"), std::string::npos) << v.toText();
    ASSERT_EQ(log().size(), 2u);
    for (const Row& row : log()) {
        EXPECT_EQ(row.text("kind"), "test");
        for (const Value& v : row.values()) EXPECT_EQ(v.toText().find("test-key"), std::string::npos) << v.toText();
    }
    // The reply was "500 rejected test-key"; only the key is replaced, and the rest stays readable
    // for whoever looks for the cause.
    EXPECT_EQ(log()[1].text("response"), "500 rejected (قيمة محمية)");
    // The texts the user sees are fixed ones.
    for (std::string_view toast : {kSmsTestSent, kSmsTestNotSent, kSmsSettingsSaved})
        EXPECT_EQ(std::string(toast).find("test-key"), std::string::npos);
    // The audit row of the address keeps it only up to its query.
    const std::string details = queryScalar(file_.db(), "SELECT details FROM audit_log WHERE details LIKE 'sms.url%'")->toText();
    // There was no earlier value, hence the dash. All that follows "?" is replaced, since a query
    // may carry credentials.
    EXPECT_EQ(details, "sms.url: — ← " + fake_.url("/send?") + "(قيمة محمية)");
    setAuditGateway(nullptr);
}

TEST_F(SmsSend, TheDialogStateOpensWithDefaultsSavesTrimmedAndTestsOnlyTheSavedHost) {
    auto store = std::make_shared<SettingsStore>(gateway_);
    loadSettings(*store);
    SmsSettingsState state(*store->snapshot(), sender_, std::nullopt);
    EXPECT_EQ(state.field("sms.method"), "POST");
    EXPECT_EQ(state.field("sms.reminder_template"),
              "{clinic}\nتذكير بموعدك عند {doctor} يوم {date} الساعة {time}.\nللإلغاء اتصل بنا.");
    EXPECT_EQ(state.field("sms.url"), "");

    // An empty test number does nothing.
    EXPECT_FALSE(state.sendSmsDialogTest());
    // A literal credential in the header is refused and nothing is saved.
    const std::string before = file_.dump();
    state.setField("sms.auth_header", "Authorization: Bearer abc");
    EXPECT_THROW(state.saveSmsDialogValues(*store), ValidationError);
    EXPECT_EQ(file_.dump(), before);

    // Unsaved address on another host: the key must not go there.
    state.setField("sms.auth_header", "Authorization: Bearer {key}");
    state.setField("sms.url", fake_.url("/send"));
    state.setField("sms.body", " {\"t\":\"{msg}\"} ");
    state.setTestNumber(" 0501234567 ");
    // No address is saved yet, so the fake's host matches nothing and the test is refused before
    // anything is sent.
    try {
        state.sendSmsDialogTest();
        FAIL();
    } catch (const BusinessRuleError& e) {
        EXPECT_STREQ(e.what(), "احفظ عنوان المزوّد قبل التجربة");
    }
    // The dialog showed POST; an empty method is saved as it is and still sent as POST further
    // down.
    state.setField("sms.method", "");
    state.setProviderKey(" typed-key ");
    state.saveSmsDialogValues(*store);
    // The fallback "missing" tells an empty value that was stored from one that was never written.
    EXPECT_EQ(getSetting(*store, "sms.method", "missing"), "");
    EXPECT_EQ(getSetting(*store, "sms.body"), "{\"t\":\"{msg}\"}");
    // The typed key is trimmed and goes to the device's secret store; the next check makes sure
    // that no setting holds it.
    EXPECT_EQ(deviceSecretStore().readSecret("sms.key"), "typed-key");
    EXPECT_EQ(queryInt(file_.db(), "SELECT COUNT(*) FROM settings WHERE v LIKE '%typed-key%'"), 0);

    // The saved host may now be tried with unsaved values of the same host.
    state.setField("sms.url", fake_.url("/other"));
    fake_.script({{200, "ok"}});
    EXPECT_EQ(state.sendSmsDialogTest(), std::optional<bool>(true));
    EXPECT_EQ(fake_.requests().back().path, "/other");
    EXPECT_EQ(fake_.requests().back().method, "POST");
    EXPECT_EQ(log().back().text("kind"), "test");
    EXPECT_EQ(log().back().text("body"), "رسالة تجريبية من البرنامج");
    // One row: the refused attempt above was not journalled.
    EXPECT_EQ(state.recentLog().size(), 1u);
    // The next opening shows POST again for the stored empty method.
    SmsSettingsState reopened(*store->snapshot(), sender_, std::nullopt);
    EXPECT_EQ(reopened.field("sms.method"), "POST");
    // The device's secret store is not part of the fixture, so the key is removed here and not
    // left to later tests.
    deviceSecretStore().deleteSecret("sms.key");
}

// Two devices of one company on the data server journal their messages in the server's sms_log, each row
// with its own number and outcome.
TEST(SmsOnTheServer, TwoDevicesJournalTheirMessagesInTheCompanysLog) {
    testing::TestDataServer server;
    // Reads the server itself, past both devices' local copies, so a row counts only once it has
    // arrived there. The schema must exist before the devices open.
    ServerDatabase direct(server.url(), testing::TestDataServer::kKey, testing::TestDataServer::kCompany);
    ensureSchema(direct);
    testing::TempFolder folder;
    FakeSmsGateway fake(folder.path());
    const auto device = [&](const std::string& code, const std::string& name) {
        testing::ManualClock time;
        // No scheduler, so nothing is synchronised on a timer while the test runs.
        SyncedDatabase::Options options{.clock = time.clock(), .scheduler = false};
        options.deviceCode = [code] { return code; };
        // Each device has its own folder. The callbacks capture folder and code by value because
        // the gateway keeps them after this function has returned.
        const std::filesystem::path where = folder.path() / name;
        options.branchFolder = [where] { return where; };
        options.pause = [](std::chrono::milliseconds) {};
        auto gateway = std::make_shared<SyncedDatabase>(
            std::make_shared<ServerDatabase>(server.url(), testing::TestDataServer::kKey, testing::TestDataServer::kCompany),
            options);
        gateway->open();
        // Opening starts work in the background; waiting here lets it finish before the first
        // message is journalled.
        gateway->waitForBackgroundWork();
        return gateway;
    };
    const SmsSettings settings = settingsOf({{"sms.url", fake.url("/send?to={to}&m={msg}")}, {"sms.method", "GET"}});
    fake.script({{200, "ok"}, {500, "no"}});
    for (const auto& [code, name] : std::vector<std::pair<std::string, std::string>>{{"SMSAAAAASMSAAAAASMSA", "one"},
                                                                                    {"SMSBBBBBSMSBBBBBSMSB", "two"}}) {
        SmsSender sender;
        sender.gateway = device(code, name);
        sender.transport.caFile = fake.caFile();
        // Neither the address nor a header names {key}, so an empty key is enough.
        sender.providerKey = [] { return std::string(); };
        sendSms(sender, "00999500000001", name, "campaign", {.settings = settings, .refId = std::nullopt, .userId = std::nullopt});
    }
    // In order of the server's ids, with the first device's message first because it was sent
    // first.
    const Rows rows = direct.query("SELECT body, status, response, to_no FROM sms_log ORDER BY id");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].text("body"), "one");
    EXPECT_EQ(rows[0].text("status"), "sent");
    EXPECT_EQ(rows[1].text("body"), "two");
    EXPECT_EQ(rows[1].text("status"), "failed");
    EXPECT_EQ(rows[1].text("response"), "500 no");
    EXPECT_EQ(rows[1].text("to_no"), "999500000001");
}

TEST(SmsLogRows, TitleCutsFractionsAndSubtitleHoldsTheResponse) {
    SmsLogRow row;
    row.toNo = "966501234567";
    row.kind = "test";
    row.createdAt = "2025-03-07T09:05:03.123";
    row.body = "نص";
    row.response = "200 ok";
    // The fraction .123 is cut away and the time ends at the seconds; the other parts are joined
    // with middle dots.
    EXPECT_EQ(smsLogRowTitle(row), "966501234567 · test · 2025-03-07T09:05:03");
    EXPECT_EQ(smsLogRowSubtitle(row), "نص\n200 ok");
}

TEST(SecretSettings, ThePortalTokenAndTheSmsHeaderAreProtectedInAuditRows) {
    EXPECT_TRUE(isSecretSettingKey("portal.token"));
    EXPECT_TRUE(isSecretSettingKey("sms.auth_header"));
    // The old value stands before the arrow and the new one after it. For a secret key both are
    // masked, so the row shows that it changed but not to what.
    EXPECT_EQ(settingChangeDetails("portal.token", std::string("abc"), "def"), "portal.token: (قيمة محمية) ← (قيمة محمية)");
    // An address is masked only after its "?". The new one has no query and is shown whole.
    EXPECT_EQ(settingChangeDetails("sms.url", std::string("https://a/x?k=1"), "https://b/y"),
              "sms.url: https://a/x?(قيمة محمية) ← https://b/y");
}

}  // namespace
}  // namespace tesvar
