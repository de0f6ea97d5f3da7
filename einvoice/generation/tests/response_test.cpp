// The authority's answers: the status each gives the document, the stored form, and the readable texts
// (every headline, the messages of nested lists each once, the search of a body that does not decode).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/format/untrusted_text.h"
#include "einvoice/generation/zatca_response.h"

namespace tesvar {
namespace {

TEST(ZatcaAnswerStatus, OnlyARefusalOfTheRequestRejectsTheDocument) {
    struct Case {
        int status;
        const char* body;
        const char* expected;
    };
    const Case cases[] = {
        {200, "{}", "accepted"},
        {202, "{\"warningMessages\":[]}", "reported_with_warnings"},
        {409, "Invoice was already submitted", "accepted"},
        {400, "{\"errorMessages\":[{\"code\":\"x\",\"message\":\"Duplicate invoice\"}]}", "accepted"},
        {202, "previously submitted", "accepted"},
        {400, "{\"errorMessages\":[]}", "rejected"},
        {404, "", "rejected"},
        {409, "", "rejected"},
        {413, "", "rejected"},
        {401, "", "failed"},
        {403, "", "failed"},
        {429, "", "failed"},
        {500, "", "failed"},
        {503, "Service Unavailable", "failed"},
        {303, "", "failed"},
    };
    for (const Case& c : cases) EXPECT_EQ(zatcaAnswerStatus(c.status, c.body), c.expected) << c.status << " " << c.body;
}

TEST(StorableZatcaResponse, TheClearedInvoiceIsDroppedAndTheTextCut) {
    EXPECT_EQ(storableZatcaResponse(R"({"clearanceStatus":"CLEARED","clearedInvoice":"PD94","validationResults":{}})"),
              R"({"clearanceStatus":"CLEARED","validationResults":{}})");
    EXPECT_EQ(storableZatcaResponse("not json {"), "not json {");
    EXPECT_EQ(storableZatcaResponse("[1, 2]"), "[1, 2]");
    EXPECT_EQ(storableZatcaResponse(std::string(5000, 'x')).size(), 4000u);
    // Characters, not bytes: an Arabic text is cut whole.
    const std::string arabic = [] {
        std::string s;
        for (int i = 0; i < 4100; ++i) s += "ب";
        return s;
    }();
    EXPECT_EQ(storableZatcaResponse(arabic), arabic.substr(0, 8000));
}

TEST(FormatZatcaMessage, TheCodeStandsOnceInBrackets) {
    struct Case {
        const char* code;
        const char* message;
        const char* expected;
    };
    const Case cases[] = {
        {"", "  a message ", "• a message"},
        {"BR-01", "text", "• [BR-01] text"},
        {"BR-01", "[BR-01] - text", "• [BR-01] text"},
        {"BR-01", "[BR-01]: text", "• [BR-01] text"},
        {"BR-01", "[BR-01] — text", "• [BR-01] text"},
        {"BR-01", "", "• [BR-01]"},
    };
    for (const Case& c : cases) EXPECT_EQ(formatZatcaMessage(c.code, c.message), c.expected);
}

TEST(ZatcaStatusHeadline, EveryRuleInItsOrder) {
    struct Case {
        int status;
        const char* body;
        const char* starts;  // the expected text starts with this
    };
    const Case cases[] = {
        {202, "", "(202) قبلت الهيئة الفاتورة مع ملاحظات"},
        {200, "", "(200) قبلت الهيئة الفاتورة."},
        {400, "Already-Generated", "(400) شهادة الإنتاج صدرت لهذا الطلب"},
        {400, "bad OrganizationIdentifier", "(400) الرقم الضريبي في طلب الشهادة"},
        {400, "the organization identifier", "(400) الرقم الضريبي في طلب الشهادة"},
        {406, "", "(406) لم تقبل الهيئةُ صيغة الطلب"},
        {409, "already submitted", "(409) هذه الفاتورة وصلت الهيئة من قبل"},  // the duplicate text before 409
        {409, "", "(409) هذا الجهاز مربوطٌ لدى الهيئة من قبل."},
        {400, "OTP expired", "(400) رمز OTP مُستعمَلٌ أو منتهٍ"},
        {400, "BR-KSA-84", "(400) في الفاتورة صنفٌ خاضعٌ للضريبة"},
        {400, "", "(400) ردَّت الهيئة بلا سبب"},
        {401, "", "(401) الشهادة لا تطابق المفتاح الحالي"},
        {403, "", "(403) ممنوع"},
        {400, "x", "(400) الفاتورة أو الطلب مرفوض شكلاً.\nx"},
        {404, "", "(404) المسار غير موجود"},
        {413, "", "(413) حجم الطلب أكبر من المسموح."},
        {429, "", "(429) طلباتٌ كثيرة في وقتٍ قصير"},
        {418, "teapot", "(418) teapot"},
        {503, "", "(503) عطلٌ لدى الهيئة — أعد المحاولة لاحقاً."},
        {0, "", "رمز الحالة 0 بلا تفاصيل"},
    };
    for (const Case& c : cases) {
        const std::string text = zatcaStatusHeadline(c.status, c.body);
        EXPECT_EQ(text.rfind(c.starts, 0), 0u) << c.status << " " << c.body << "\n" << text;
    }
}

// An answer of 8 MiB with no message in it is shown by its start, cut at a whole character, not whole.
TEST(ZatcaStatusHeadline, AHugeAnswerWithoutAMessageIsShownByItsStart) {
    std::string body;
    while (body.size() < (std::size_t{8} << 20)) body += "خطأ في الخادم ";
    const std::string shown = zatcaStatusHeadline(500, body);
    EXPECT_LT(shown.size(), 2000u);
    EXPECT_EQ(shown.substr(shown.size() - 4), " …");
    EXPECT_EQ(describeZatcaResponse("500", body), shown);
    EXPECT_EQ(zatcaStatusHeadline(500, "short"), zatcaStatusHeadline(500, "short "));
    EXPECT_EQ(zatcaStatusHeadline(500, "short").find("…"), std::string::npos);
}

TEST(DescribeZatcaResponse, MessagesOnceUnderTheHeadlineWithHints) {
    struct Case {
        const char* name;
        const char* code;
        const char* body;
        std::string expected;
    };
    const std::string rejected = "(400) الفاتورة أو الطلب مرفوض شكلاً.";
    const std::string hint = "عنوان الزبون ناقص (الشارع أو المدينة) — أكمله في بطاقة الزبون لتختفي الملاحظة من فواتيره القادمة.";
    const Case cases[] = {
        {"no code, no body", nullptr, "", "رمز الحالة 0 بلا تفاصيل"},
        {"not a number", "abc", "  ", "رمز الحالة 0 بلا تفاصيل"},
        {"a body that is no JSON", "500", " gateway down ", "(500) عطلٌ لدى الهيئة — أعد المحاولة لاحقاً.\ngateway down"},
        {"nested lists, the same error in two objects once",
         "400",
         R"({"validationResults":{"errorMessages":[{"code":"BR-01","message":"[BR-01] - missing"}],
             "nested":[{"errorMessages":[{"code":"BR-01","message":"missing"},{"code":null,"message":"plain"}]}],
             "warningMessages":[{"code":"BR-KSA-10","message":"address"}]}})",
         rejected + "\n\n• [BR-01] missing\n• [BR-KSA-10] address\n• plain\n\n" + hint},
        {"a list body", "400", R"([{"errorMessages":[{"code":"E1","message":"one"}]}])", rejected + "\n\n• [E1] one"},
        {"broken JSON: the messages are found by the search", "400",
         R"({"errorMessages":[{"code":"E2","category":"x","message":"two \"quoted\" \u0645"},{"code":"","message":""}],)",
         rejected + "\n\n• [E2] two \"quoted\" م"},
        {"accepted with warnings", "202", R"({"warningMessages":[{"code":"W1","message":"note"}]})",
         "(202) قبلت الهيئة الفاتورة مع ملاحظات لا تمنع القبول — لا حاجة لإعادة إرسالها، وتُراعى الملاحظات في الفواتير "
         "القادمة.\n\n• [W1] note"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(describeZatcaResponse(c.code ? c.code : "", c.body), c.expected);
    }
}

// An answer nested 20 000 deep (40 KB) is never walked: its messages are searched as text, and it is stored
// as it came, cut to its length.
TEST(DescribeZatcaResponse, DeepAnswersAreSearchedNotWalked) {
    const std::string deep = std::string(20000, '[') + R"({"errorMessages":[{"code":"E3","message":"deep"}]})" +
                             std::string(20000, ']');
    EXPECT_EQ(describeZatcaResponse("400", deep), "(400) الفاتورة أو الطلب مرفوض شكلاً.\n\n• [E3] deep");
    const std::string object = "{\"clearedInvoice\":\"PD94\",\"a\":" + std::string(20000, '[') + std::string(20000, ']') + "}";
    EXPECT_EQ(storableZatcaResponse(object), object.substr(0, 4000));
}

TEST(ScanZatcaMessages, AMessageOfAnotherObjectIsNotTaken) {
    EXPECT_TRUE(scanZatcaMessages(R"({"code":"A"},{"message":"b"})").empty());
    EXPECT_EQ(scanZatcaMessages(R"(["code" : "A", "message" : "b", {)"), std::vector<std::string>{"• [A] b"});
    EXPECT_EQ(unescapeJsonText(R"( bad \x )"), R"(bad \x)");
}

// What the search takes: the first message member after each code within its object, skipping a "message"
// that is no member and codes whose object holds none.
TEST(ScanZatcaMessages, TheFirstMessageMemberAfterEachCodeWithinItsObject) {
    EXPECT_EQ(scanZatcaMessages(R"({"code":"A","message" x,"code":"B","note":"y","message":"m"})"),
              (std::vector<std::string>{"• [A] m"}));
    EXPECT_EQ(scanZatcaMessages(R"({"code":"A","message":"a"},{"code":"B"},{"code":"C","message":"c {in} text"})"),
              (std::vector<std::string>{"• [A] a", "• [C] c {in} text"}));
    EXPECT_EQ(scanZatcaMessages(R"({"code" :"A" , "message": "a\" b"})"), (std::vector<std::string>{"• [A] a\" b"}));
    EXPECT_TRUE(scanZatcaMessages(R"({"code":"A","message":"unclosed)").empty());
}

// An answer of 8 MiB that starts with "{" but is no JSON is shown as its headline and text, with the one
// message it holds at its end found.
TEST(DescribeZatcaResponse, ALargeAnswerThatIsNoJsonIsShownWithItsMessages) {
    std::string body = R"({"code":"A",)";
    while (body.size() < (std::size_t{8} << 20)) body += R"("code":"B","message" x,)";
    body += R"({"code":"Z","message":"last"})";
    body.resize(body.size() - 1);
    const std::string shown = describeZatcaResponse("400", body);
    EXPECT_EQ(shown, "(400) الفاتورة أو الطلب مرفوض شكلاً.\n\n• [Z] last");
}

// An answer the JSON reader refuses (here cut short) is searched for its messages: every one of many is found,
// and bytes that are no UTF-8 reach the user replaced, not as they came.
TEST(ScanZatcaMessages, ACutShortAnswerOfManyMessagesGivesEachAndOnlyUtf8) {
    std::string body = R"({"validationResults":{"errorMessages":[)";
    for (int i = 0; i < 2000; ++i)
        body += (i ? "," : "") + std::string(R"({"type":"ERROR","code":"BR-)") + std::to_string(i) +
                R"(","message":"السطر )" + std::to_string(i) + R"( \"خطأ\""})";
    body += R"(,{"code":"BR-X","message":"bad \xff byte)" + std::string("\xff") + R"("})";
    body.resize(body.size() - 1);
    const std::vector<std::string> lines = scanZatcaMessages(body);
    ASSERT_EQ(lines.size(), 2001u);
    EXPECT_EQ(lines[0], "• [BR-0] السطر 0 \"خطأ\"");
    EXPECT_EQ(lines[1999], "• [BR-1999] السطر 1999 \"خطأ\"");
    EXPECT_EQ(replaceInvalidUtf8(lines[2000]), lines[2000]);
    EXPECT_EQ(lines[2000].find('\xff'), std::string::npos) << lines[2000];
}

}  // namespace
}  // namespace tesvar

namespace tesvar {
namespace {

TEST(ClearedQrText, TheQrOfTheClearedTextWhateverItsPrefixes) {
    struct Case {
        const char* name;
        std::string xml;
        std::string expected;
    };
    const std::string refs =
        R"(<cac:AdditionalDocumentReference><cbc:ID>ICV</cbc:ID><cbc:UUID>7</cbc:UUID></cac:AdditionalDocumentReference>)"
        R"(<cac:AdditionalDocumentReference><cbc:ID>QR</cbc:ID><cac:Attachment>)"
        R"(<cbc:EmbeddedDocumentBinaryObject mimeCode="text/plain"> AQID </cbc:EmbeddedDocumentBinaryObject>)"
        R"(</cac:Attachment></cac:AdditionalDocumentReference>)";
    const std::string ns =
        R"( xmlns="urn:oasis:names:specification:ubl:schema:xsd:Invoice-2" )"
        R"(xmlns:cac="urn:oasis:names:specification:ubl:schema:xsd:CommonAggregateComponents-2" )"
        R"(xmlns:cbc="urn:oasis:names:specification:ubl:schema:xsd:CommonBasicComponents-2")";
    std::string hundredThousand;
    for (int i = 0; i < 100000; ++i)
        hundredThousand += "<cac:AdditionalDocumentReference><cbc:ID>ICV</cbc:ID></cac:AdditionalDocumentReference>";
    std::string otherPrefixes = refs;
    for (auto [from, to] : {std::pair<std::string, std::string>{"cac:", "a:"}, {"cbc:", "b:"}}) {
        for (std::size_t at = otherPrefixes.find(from); at != std::string::npos; at = otherPrefixes.find(from, at))
            otherPrefixes.replace(at, from.size(), to);
    }
    const Case cases[] = {
        {"as this system writes it", "<Invoice" + ns + ">" + refs + "</Invoice>", "AQID"},
        {"other prefixes",
         R"(<Invoice xmlns="urn:oasis:names:specification:ubl:schema:xsd:Invoice-2" )"
         R"(xmlns:a="urn:oasis:names:specification:ubl:schema:xsd:CommonAggregateComponents-2" )"
         R"(xmlns:b="urn:oasis:names:specification:ubl:schema:xsd:CommonBasicComponents-2">)" +
             otherPrefixes + "</Invoice>",
         "AQID"},
        {"no QR reference", "<Invoice" + ns + "></Invoice>", ""},
        {"a QR reference without the object, the next one with it",
         "<Invoice" + ns + "><cac:AdditionalDocumentReference><cbc:ID> QR </cbc:ID></cac:AdditionalDocumentReference>" + refs +
             "</Invoice>",
         "AQID"},
        {"the object of a reference that is not the QR is not the QR",
         "<Invoice" + ns + "><cac:AdditionalDocumentReference><cbc:ID>PIH</cbc:ID><cac:Attachment>"
         "<cbc:EmbeddedDocumentBinaryObject>UElI</cbc:EmbeddedDocumentBinaryObject></cac:Attachment>"
         "</cac:AdditionalDocumentReference></Invoice>",
         ""},
        // Each reference read once: the XPath that looked below every reference took minutes on this one.
        {"a hundred thousand references before the QR", "<Invoice" + ns + ">" + hundredThousand + refs + "</Invoice>", "AQID"},
        {"not XML", "not xml <", ""},
        {"empty", "", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(clearedQrText(c.xml), c.expected) << c.name;
}

// A cleared invoice as a hostile answer could carry it: the QR's text made of nested internal entities (each
// ten of the one before), or one element with a hundred thousand attributes.
TEST(ClearedQrText, AnEntityBombOrAnAttributeFloodIsRefusedAndAPlainInvoiceStillGivesItsQr) {
    const std::string ns =
        R"( xmlns="urn:oasis:names:specification:ubl:schema:xsd:Invoice-2" )"
        R"(xmlns:cac="urn:oasis:names:specification:ubl:schema:xsd:CommonAggregateComponents-2" )"
        R"(xmlns:cbc="urn:oasis:names:specification:ubl:schema:xsd:CommonBasicComponents-2")";
    auto invoice = [&](const std::string& prolog, const std::string& qr, const std::string& attributes = {}) {
        return prolog + "<Invoice" + ns + attributes +
               "><cac:AdditionalDocumentReference><cbc:ID>QR</cbc:ID><cac:Attachment>"
               "<cbc:EmbeddedDocumentBinaryObject mimeCode=\"text/plain\">" + qr +
               "</cbc:EmbeddedDocumentBinaryObject></cac:Attachment></cac:AdditionalDocumentReference></Invoice>";
    };
    std::string entities = "<!DOCTYPE Invoice [<!ENTITY l0 \"AQID\">";
    for (int i = 1; i <= 6; ++i) {
        entities += "<!ENTITY l" + std::to_string(i) + " \"";
        for (int k = 0; k < 10; ++k) entities += "&l" + std::to_string(i - 1) + ";";
        entities += "\">";
    }
    entities += "]>";
    // Read as it was before, this gave a QR text of four million characters.
    EXPECT_EQ(clearedQrText(invoice("<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + entities, "&l6;")), "");
    // One entity is enough to be refused: the authority's documents never declare a document type.
    EXPECT_EQ(clearedQrText(invoice("<!DOCTYPE Invoice [<!ENTITY q \"AQID\">]>", "&q;")), "");
    std::string flood;
    for (int i = 0; i < 100000; ++i) flood += " a" + std::to_string(i) + "=\"\"";
    EXPECT_EQ(clearedQrText(invoice("", "AQID", flood)), "");
    EXPECT_EQ(clearedQrText(invoice("", "AQID\xff")), "");

    // What the authority sends: a declaration, a comment, the QR.
    EXPECT_EQ(clearedQrText(invoice("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- cleared -->\n", " AQID ")), "AQID");
}

TEST(ZatcaResponse, AnAnswerThatIsNoUtf8IsStoredAsValidText) {
    const std::string stored = storableZatcaResponse("Bad gateway \xff\xfe \xC0\xAF end");
    EXPECT_TRUE(isValidUtf8(stored));
    EXPECT_EQ(stored, "Bad gateway \xEF\xBF\xBD\xEF\xBF\xBD \xEF\xBF\xBD\xEF\xBF\xBD end");
    EXPECT_TRUE(isValidUtf8(storableZatcaResponse("{\"message\": \"x\"} \xff")));
}

}  // namespace
}  // namespace tesvar
