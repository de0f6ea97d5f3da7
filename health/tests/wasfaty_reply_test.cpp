// Wasfaty without the network: the settings problems, the request's address and headers, the error texts
// of failed replies, the tolerant reading of fetched prescriptions (plain, wrapped, FHIR R4), the stored
// payload and the decoding of reply bodies.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "health/pharmacy/pharmacy_errors.h"
#include "core/text/translation.h"
#include "health/pharmacy/wasfaty_records.h"

namespace tesvar {
namespace {

using json = nlohmann::ordered_json;
using Headers = std::vector<std::pair<std::string, std::string>>;

// These texts are compared whole with what the settings code returns, so a changed word there must
// be changed here too. Where several apply they are expected in the order endpoint, pharmacy
// number, key.
const char* const kEndpointProblem = "عنوان واجهة وصفتي غير مضبوط (https)";
const char* const kPharmacyProblem = "رقم الصيدلية في وصفتي غير مضبوط";
const char* const kKeyProblem = "مفتاح وصفتي غير مضبوط في متغيّر البيئة TESVAR_WASFATY_SECRET";
// One text covers three sources: the header template, the key put into it and the pharmacy number.
const char* const kHeaderProblem = "ترويسة مفتاح وصفتي أو رقم الصيدلية فيها محارف ممنوعة";

// Starts from settings that work as they stand, and each entry of extra replaces the base value
// under the same key. Passing an empty wasfaty.pharmacy_id therefore tests a link without a
// pharmacy number, while an untouched key keeps PH-001. The environment is replaced as a whole,
// not merged.
WasfatySettings linkSettings(WasfatySettingsMap extra = {}, EnvironmentMap env = {{"TESVAR_WASFATY_SECRET", "s3cr3t"}}) {
    WasfatySettingsMap map = {{"wasfaty.endpoint", "https://h.test/api"}, {"wasfaty.pharmacy_id", "PH-001"}};
    for (auto& [k, v] : extra) map[k] = v;
    return WasfatySettings(map, env);
}

TEST(WasfatySettings, ProblemsAreListedInOrderAndRaisedTogether) {
    struct Case {
        const char* label;
        WasfatySettingsMap settings;
        EnvironmentMap env;
        std::vector<std::string> problems;
    };
    const EnvironmentMap key = {{"TESVAR_WASFATY_SECRET", "s3cr3t"}};
    const std::vector<Case> cases = {
        {"all set", {{"wasfaty.endpoint", "https://h.test"}, {"wasfaty.pharmacy_id", "PH-1"}}, key, {}},
        {"plain http and no pharmacy", {{"wasfaty.endpoint", "http://h.test"}}, key, {kEndpointProblem, kPharmacyProblem}},
        {"https in capitals is not https", {{"wasfaty.endpoint", "HTTPS://h.test"}, {"wasfaty.pharmacy_id", "1"}}, key, {kEndpointProblem}},
        {"the default header needs the key", {{"wasfaty.endpoint", "https://h.test"}, {"wasfaty.pharmacy_id", "1"}}, {}, {kKeyProblem}},
        {"an empty key is no key", {{"wasfaty.endpoint", "https://h.test"}, {"wasfaty.pharmacy_id", "1"}},
         {{"TESVAR_WASFATY_SECRET", ""}}, {kKeyProblem}},
        {"a header without {key} needs none",
         {{"wasfaty.endpoint", "https://h.test"}, {"wasfaty.pharmacy_id", "1"}, {"wasfaty.auth_header", "X-Api-Key: fixed"}}, {}, {}},
        {"everything missing", {}, {}, {kEndpointProblem, kPharmacyProblem, kKeyProblem}},
        {"a header name that is no token",
         {{"wasfaty.endpoint", "https://h.test"}, {"wasfaty.pharmacy_id", "1"}, {"wasfaty.auth_header", "Api Key: {key}"}}, key,
         {kHeaderProblem}},
        {"a line break in the header",
         {{"wasfaty.endpoint", "https://h.test"}, {"wasfaty.pharmacy_id", "1"}, {"wasfaty.auth_header", "X-Key: a\r\nX-Evil: 1"}}, key,
         {kHeaderProblem}},
        {"a line break in the key", {{"wasfaty.endpoint", "https://h.test"}, {"wasfaty.pharmacy_id", "1"}},
         {{"TESVAR_WASFATY_SECRET", "abc\nX-Evil: 1"}}, {kHeaderProblem}},
        {"a NUL in the key", {{"wasfaty.endpoint", "https://h.test"}, {"wasfaty.pharmacy_id", "1"}},
         {{"TESVAR_WASFATY_SECRET", std::string("ab\0c", 4)}}, {kHeaderProblem}},
        {"a line break in the pharmacy id", {{"wasfaty.endpoint", "https://h.test"}, {"wasfaty.pharmacy_id", "1\r\nX: y"}}, key,
         {kHeaderProblem}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const WasfatySettings settings(c.settings, c.env);
        EXPECT_EQ(settings.checkWasfatySettings(), c.problems);
        // An empty list and a silent requireWasfatyConfigured must go together, so that the two
        // methods cannot disagree about the same settings.
        if (c.problems.empty()) {
            EXPECT_NO_THROW(settings.requireWasfatyConfigured());
            continue;
        }
        std::string joined;
        // The separator goes in front of each text except the first, so two problems give two
        // lines with no line break at the end.
        for (const auto& p : c.problems) joined += (joined.empty() ? "" : "\n") + p;
        try {
            settings.requireWasfatyConfigured();
            // Reached only when the call returned normally. Without this line a method that
            // stopped throwing would pass the case unnoticed.
            ADD_FAILURE() << "not refused";
        } catch (const StateFailure& e) {
            // The text from what() carries the prefix "Bad state: ", while message(), used further
            // down, gives the bare text. Code that shows the reason to a user wants the latter.
            EXPECT_EQ(std::string(e.what()), "Bad state: " + joined);
        }
    }
    EXPECT_TRUE(linkSettings().isWasfatyLinked());
    // The scheme, the user part before the @, the path and the query all fall away, but the port
    // stays: a gateway on 8443 is a different host from the one on the default port.
    EXPECT_EQ(linkSettings({{"wasfaty.endpoint", "https://user@gw.example.sa:8443/api/v1?x=1"}}).wasfatyKeyHost(), "gw.example.sa:8443");
    EXPECT_EQ(linkSettings({{"wasfaty.billing", "patient"}}).wasfatyBillingMode(), "patient");
    // A value that is not exactly "patient" falls back to "account" without an error.
    EXPECT_EQ(linkSettings({{"wasfaty.billing", "Patient"}}).wasfatyBillingMode(), "account");
}

// The settings dialog opens on the patient paying only for the exact setting that says so.
TEST(WasfatySettings, OnlyTheExactPatientSettingBillsThePatient) {
    const struct {
        std::optional<std::string> billing;
        bool patient;
    } cases[] = {{"patient", true}, {"Patient", false}, {"account", false}, {"", false}, {std::nullopt, false}};
    for (const auto& c : cases) {
        WasfatySettingsMap map;
        // A null case leaves the key out of the map altogether, which is a different input from
        // the stored empty text; both must read as not billing the patient.
        if (c.billing) map.emplace("wasfaty.billing", *c.billing);
        EXPECT_EQ(WasfatySettings(map).wasfatyBillsPatient(), c.patient) << c.billing.value_or("<missing>");
    }
}

TEST(WasfatySettings, AddressesEncodeTheirValuesAndJoinWithOneSlash) {
    struct Case {
        const char* label;
        WasfatySettingsMap settings;
        std::string pathKey, nationalId, rx, url;
    };
    // Values are percent-encoded byte by byte before they enter the path. The slash in "RX 12/3"
    // becomes %2F, as it would otherwise open another path segment, and the Arabic digit ٥, two
    // bytes in UTF-8, becomes %D9%A5. A number typed as "{id}&x=1" ends up as %7Bid%7D%26x%3D1, so
    // it neither pulls in the national id nor adds a query parameter. A stored path of nothing but
    // spaces counts as not set.
    const std::vector<Case> cases = {
        {"the default fetch", {}, "wasfaty.fetch_path", "1012345678", "RX-55", "https://h.test/api/prescriptions/RX-55?national_id=1012345678"},
        {"trailing slashes and a path without one, a space and a slash encoded",
         {{"wasfaty.endpoint", "https://h.test/api//"}, {"wasfaty.fetch_path", "prescriptions/{rx}?national_id={id}"}},
         "wasfaty.fetch_path", "1012345678", "RX 12/3", "https://h.test/api/prescriptions/RX%2012%2F3?national_id=1012345678"},
        {"the default dispense", {}, "wasfaty.dispense_path", "1012345678", "RX/1", "https://h.test/api/prescriptions/RX%2F1/dispense"},
        {"the pharmacy placeholder", {{"wasfaty.fetch_path", "/ph/{pharmacy}/rx/{rx}"}}, "wasfaty.fetch_path", "1", "٥٥",
         "https://h.test/api/ph/PH-001/rx/%D9%A5%D9%A5"},
        {"a value holding a placeholder is not replaced again", {}, "wasfaty.fetch_path", "1", "{id}&x=1",
         "https://h.test/api/prescriptions/%7Bid%7D%26x%3D1?national_id=1"},
        {"an empty stored path takes the default", {{"wasfaty.fetch_path", "   "}}, "wasfaty.fetch_path", "2", "R",
         "https://h.test/api/prescriptions/R?national_id=2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(linkSettings(c.settings).wasfatyUrl(c.pathKey, c.nationalId, c.rx), c.url);
    }
}

TEST(WasfatySettings, HeadersComeInTheirOrderWithTheKeyFilledIn) {
    struct Case {
        const char* label;
        WasfatySettingsMap settings;
        Headers auth;  // between Content-Type and X-Pharmacy-Id
        bool pharmacy = true;
    };
    // The template is split at its colon and both sides are trimmed: " X-Api-Key :{key}-v2 " gives
    // the name X-Api-Key and the value s3cr3t-v2. With no colon, or nothing before it, there is no
    // name to send and the header is left out. An unsafe template drops only the auth header; the
    // other three are still expected.
    const std::vector<Case> cases = {
        {"the default header", {}, {{"Authorization", "Bearer s3cr3t"}}},
        {"another name, no space after the colon", {{"wasfaty.auth_header", " X-Api-Key :{key}-v2 "}}, {{"X-Api-Key", "s3cr3t-v2"}}},
        {"no {key}: sent as stored", {{"wasfaty.auth_header", "X-Client: tesvar"}}, {{"X-Client", "tesvar"}}},
        {"no colon: no auth header", {{"wasfaty.auth_header", "Bearer {key}"}}, {}},
        {"a leading colon: no auth header", {{"wasfaty.auth_header", ":x"}}, {}},
        {"without a pharmacy id", {{"wasfaty.pharmacy_id", ""}}, {{"Authorization", "Bearer s3cr3t"}}, false},
        {"an unsafe header is never sent", {{"wasfaty.auth_header", "X-Key: a\nb"}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Headers expected = {{"Accept", "application/json"}, {"Content-Type", "application/json; charset=utf-8"}};
        expected.insert(expected.end(), c.auth.begin(), c.auth.end());
        // The pharmacy number comes last and is left out when empty, not sent as an empty header.
        // Headers is a list of pairs, so the comparison below also fails on a changed order.
        if (c.pharmacy) expected.emplace_back("X-Pharmacy-Id", "PH-001");
        EXPECT_EQ(linkSettings(c.settings).wasfatyHeaders(), expected);
    }
}

TEST(WasfatyReplies, FailedRepliesReadAsTheirTexts) {
    // Long enough that the error text leaves it out, where the short "Bad gateway" is quoted. The
    // exact limit lies somewhere between the two and is not pinned here.
    const std::string longText(250, 'x');
    // For 401 and 403 the body is ignored and the user is pointed at the key and the pharmacy
    // number. Otherwise the detail comes from message, error_description or error, or from a reply
    // that is itself a short text. An error that is an object is written out as JSON, as in
    // {"code":7}. An empty message, an empty text or an array leaves just the status number,
    // without a trailing colon.
    const std::vector<std::tuple<int, json, std::string>> cases = {
        {401, json{{"message", "bad key"}}, "رفضت وصفتي الدخول — تحقّق من المفتاح ورقم الصيدلية"},
        {403, json("nope"), "رفضت وصفتي الدخول — تحقّق من المفتاح ورقم الصيدلية"},
        {500, json{{"message", "x"}}, "وصفتي (500): x"},
        {500, json{{"error_description", "down"}, {"error", "e"}}, "وصفتي (500): down"},
        {400, json{{"error", {{"code", 7}}}}, "وصفتي (400): {\"code\":7}"},
        {409, json{{"message", ""}}, "وصفتي (409)"},
        {502, json(longText), "وصفتي (502)"},
        {502, json("Bad gateway"), "وصفتي (502): Bad gateway"},
        {302, json(""), "وصفتي (302)"},
        {500, json::array({1}), "وصفتي (500)"},
    };
    for (const auto& [status, reply, text] : cases) EXPECT_EQ(wasfatyErrorText(status, reply), text) << reply.dump();
}

// Each reply is flattened to one string, so a case shows at a glance which field moved. Three
// outcomes are kept apart: a prescription, no prescription at all ("none"), and a refusal with its
// reason ("closed:"), which covers both closed statuses and unusable quantities.
TEST(WasfatyReplies, PlainWrappedAndFhirRepliesReadAsPrescriptions) {
    struct Case {
        const char* label;
        std::string reply;
        std::string expected;  // "ext|id|patient|prescriber|drug:qty:code:dose;…", "none" or "closed:<message>"
    };
    // Number and identity fall back to the call's RX9 and 1099 when the reply has none. A quantity
    // of 0 or none reads as one pack, and "1,000" as 1000. The text "1e309" overflows a double and
    // is refused as not finite; -3 and 1e12 lie outside 0 to 10000. A plain reply that is on hold
    // is refused, but in a bundle such requests are skipped, so the number comes from RX-77 and
    // not from the completed OLD before it. A bundle without requests is "none"; requests without
    // a drug give an empty list.
    const std::vector<Case> cases = {
        {"the notes' nested reply",
         R"({"data":{"prescription":{"status":"Active","prescription_no":"RX-55","patient":{"national_id":"1012345678","name":"سارة"},
            "doctor":"Dr A","facility":"H1","items":[{"drug_name":"Amoxicillin 500","sfda_code":"123-45","quantity":"2","dose":"1×3"},
            {"name":"X","status":"dispensed"}]}}})",
         "RX-55|1012345678|سارة|Dr A — H1|Amoxicillin 500:2:123-45:1×3"},
        {"number and identity from the request; a thousands comma; 0 and missing read 1; Arabic-Indic digits",
         R"({"result":{"status":"active","drugs":[{"name":"A","qty":"1,000"},{"trade_name":"B","packs":0},{"medication":"C"},
            {"name":"D","quantity":"٢٫٥"},{"name":"  "},"not an object"]}})",
         "RX9|1099|-|-|A:1000:-:-;B:1:-:-;C:1:-:-;D:2.5:-:-"},
        // A quantity that is no finite number of packs refuses the prescription with the reason; before, a
        // negative count and "nan" became one pack and "1e309" infinitely many.
        {"a negative quantity", R"({"items":[{"name":"A","quantity":2},{"name":"D","quantity":-3}]})",
         "closed:الوصفة RX9: كمية الدواء «D» «-3» خارج المدى المقبول (من 0 إلى 10000) — لم تُحفظ الوصفة"},
        {"an infinite one", R"({"items":[{"name":"D","qty":"1e309"}]})",
         "closed:الوصفة RX9: كمية الدواء «D» «1e309» ليس رقماً محدوداً — لم تُحفظ الوصفة"},
        {"not a number", R"({"items":[{"name":"D","packs":"nan"}]})",
         "closed:الوصفة RX9: كمية الدواء «D» «nan» ليس رقماً — لم تُحفظ الوصفة"},
        {"more packs than a prescription holds", R"({"items":[{"name":"D","quantity":1e12}]})",
         "closed:الوصفة RX9: كمية الدواء «D» «1000000000000.0» خارج المدى المقبول (من 0 إلى 10000) — لم تُحفظ الوصفة"},
        {"a FHIR request alike",
         R"({"resourceType":"Bundle","entry":[{"resource":{"resourceType":"MedicationRequest","groupIdentifier":{"value":"RX-78"},
            "medicationCodeableConcept":{"text":"P"},"dispenseRequest":{"quantity":{"value":"Infinity"}}}}]})",
         "closed:الوصفة RX-78: كمية الدواء «P» «Infinity» ليس رقماً — لم تُحفظ الوصفة"},
        {"texts inside objects; the patient's id from the top level", R"({"patient_id":"2011","patient_name":"Ali",
            "doctor":{"display":"Dr C"},"items":[{"name":{"text":"E"},"code":123,"sig":"daily"}]})",
         "RX9|2011|Ali|Dr C|E:1:123:daily"},
        {"a completed prescription is closed", R"({"data":{"status":"Completed"}})", "closed:الوصفة RX9 حالتها في وصفتي: completed"},
        {"an expired one too", R"({"state":"EXPIRED"})", "closed:الوصفة RX9 حالتها في وصفتي: expired"},
        {"on hold is not dispensable", R"({"status":"on-hold","items":[{"name":"A"}]})", "closed:الوصفة RX9 حالتها في وصفتي: on-hold"},
        {"a draft neither", R"({"status":"Draft"})", "closed:الوصفة RX9 حالتها في وصفتي: draft"},
        {"nor a stopped one", R"({"status":"stopped"})", "closed:الوصفة RX9 حالتها في وصفتي: stopped"},
        {"not an object", R"([1,2])", "none"},
        {"a text", R"("hello")", "none"},
        {"wrappers nine deep are not followed",
         R"({"data":{"data":{"data":{"data":{"data":{"data":{"data":{"data":{"data":{"items":[{"name":"A"}]}}}}}}}}}})", "none"},
        {"wrappers eight deep are",
         R"({"data":{"data":{"data":{"data":{"data":{"data":{"data":{"data":{"items":[{"name":"A"}]}}}}}}}}})",
         "RX9|1099|-|-|A:1:-:-"},
        {"a FHIR bundle: only the active request, R4 names, the patient's given and family names",
         R"({"resourceType":"Bundle","entry":[{"resource":{"resourceType":"Patient","identifier":[{"value":"1012345678"}],
            "name":[{"given":["Sara","M"],"family":"Ali"}]}},
            {"resource":{"resourceType":"MedicationRequest","status":"completed","groupIdentifier":{"value":"OLD"},
              "medicationCodeableConcept":{"text":"Old"}}},
            {"resource":{"resourceType":"MedicationRequest","status":"active","groupIdentifier":{"value":"RX-77"},
              "requester":{"display":"Dr B"},"medicationCodeableConcept":{"coding":[{"code":"777-1","display":"Panadol 500"}]},
              "dispenseRequest":{"quantity":{"value":"1,000"}},"dosageInstruction":[{"text":"1x2"}]}},
            {"resource":{"resourceType":"MedicationRequest","status":"on-hold","medicationCodeableConcept":{"text":"Held"}}},
            {"resource":{"resourceType":"MedicationRequest","status":"draft","medicationCodeableConcept":{"text":"Draft"}}},
            {"resource":{"resourceType":"MedicationRequest","medicationCodeableConcept":{"text":"No status"},
              "dispenseRequest":{"quantity":{"value":0}}}},
            {"resource":{"resourceType":"MedicationRequest","status":"active","medication":{"concept":{"text":"R5 form"}}}},
            {"no resource":true}]})",
         "RX-77|1012345678|Sara M Ali|Dr B|Panadol 500:1000:777-1:1x2;No status:1:-:-"},
        {"a bundle without requests", R"({"resourceType":"Bundle","entry":[{"resource":{"resourceType":"Patient"}}]})", "none"},
        {"a bundle whose requests name no drug", R"({"resourceType":"Bundle","entry":[{"resource":{"resourceType":"MedicationRequest"}}]})",
         "RX9|1099|-|-|"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::string got;
        try {
            const auto p = parseWasfatyReply(json::parse(c.reply), "1099", "RX9");
            if (!p) {
                got = "none";
            } else {
                // The status is the program's own word, not the platform's: a reply saying
                // "Active" and one with no status both become "open".
                EXPECT_EQ(p->status, "open");
                // The dash marks a missing value, so an empty text that slipped through would look
                // different and fail the case.
                got = p->extNo + "|" + p->idNo + "|" + p->patientName.value_or("-") + "|" + p->prescriber.value_or("-") + "|";
                for (std::size_t i = 0; i < p->drugs.size(); ++i) {
                    const WasfatyDrug& d = p->drugs[i];
                    char qty[32];
                    // The %g format drops needless zeros: 2.0 prints as 2 and 2.5 stays 2.5, which
                    // keeps the expected strings short.
                    std::snprintf(qty, sizeof qty, "%g", d.qty);
                    got += (i ? ";" : "") + d.drug + ":" + qty + ":" + d.sfdaCode.value_or("-") + ":" + d.dose.value_or("-");
                    // Parsing does not know the company's items. The item id stays empty until
                    // mapWasfatyDrugsToItems fills it.
                    EXPECT_FALSE(d.itemId);
                }
            }
        } catch (const StateFailure& e) {
            got = "closed:" + e.message();
        }
        EXPECT_EQ(got, c.expected);
    }
}

TEST(WasfatyReplies, ThePayloadKeepsItsKeyOrderAndReadsBack) {
    const std::vector<WasfatyDrug> drugs = {{"Panadol", "SF-1", 2, "1x3", 17}, {"Amoxil", std::nullopt, 0.5, std::nullopt, std::nullopt}};
    const std::string payload = wasfatyDrugsToPayload(drugs);
    // The payload is compared as text, so key order counts. Quantities are doubles and print as
    // 2.0, and a missing value is written as null, so each entry has all five keys.
    EXPECT_EQ(payload, R"([{"drug":"Panadol","sfda_code":"SF-1","qty":2.0,"dose":"1x3","item_id":17},)"
                       R"({"drug":"Amoxil","sfda_code":null,"qty":0.5,"dose":null,"item_id":null}])");
    EXPECT_EQ(wasfatyDrugsFromPayload(payload), drugs);
    EXPECT_TRUE(wasfatyDrugsFromPayload("").empty());
    // An empty or broken payload reads as no drugs instead of throwing, so a caller cannot tell it
    // from a prescription saved without any.
    EXPECT_TRUE(wasfatyDrugsFromPayload("{broken").empty());
    // Numbers stored as texts are still read: "3" becomes the quantity 3 and "9" the item id 9.
    // The missing drug name becomes an empty text, while the code and dose stay unset.
    const auto loose = wasfatyDrugsFromPayload(R"([{"qty":"3","item_id":"9"}])");
    ASSERT_EQ(loose.size(), 1u);
    EXPECT_EQ(loose[0], (WasfatyDrug{"", std::nullopt, 3, std::nullopt, 9}));
}

TEST(WasfatyReplies, BodiesDecodeAsUtf8ThenJsonWithinTheirDepth) {
    EXPECT_EQ(*decodeWasfatyBody(R"({"a":[1]})"), json::parse(R"({"a":[1]})"));
    // A body that is no JSON comes back as a JSON text holding it, which lets wasfatyErrorText
    // quote a gateway's plain answer.
    EXPECT_EQ(*decodeWasfatyBody("<html>Bad gateway</html>"), json("<html>Bad gateway</html>"));
    // The lone byte E9 is not valid UTF-8 and becomes the replacement character, EF BF BD, while
    // the proper pair C3 A9 after it is kept.
    EXPECT_EQ(*decodeWasfatyBody("caf\xE9 \xC3\xA9"), json("caf\xEF\xBF\xBD \xC3\xA9"));
    // The bytes must be repaired before the JSON is parsed. The parser rejects invalid UTF-8, so
    // in the other order this reply would come back as raw text with its quotes still on.
    EXPECT_EQ(*decodeWasfatyBody("\"\xFF\""), json("\xEF\xBF\xBD"));
    // Gives brackets opened and then closed, so nested(3) is [[[]]].
    const auto nested = [](int levels) { return std::string(levels, '[') + std::string(levels, ']'); };
    EXPECT_TRUE(decodeWasfatyBody(nested(64)).has_value());
    // The limit is 64 levels inclusive. Deeper bodies give an empty optional, which differs from a
    // body that is no JSON: that one still has a value.
    EXPECT_FALSE(decodeWasfatyBody(nested(65)).has_value());
    EXPECT_FALSE(decodeWasfatyBody(nested(100)).has_value());
    // Brackets inside texts are no nesting.
    EXPECT_TRUE(decodeWasfatyBody("{\"a\":\"" + std::string(100, '[') + "\"}").has_value());
}

}  // namespace
}  // namespace tesvar

namespace tesvar {
namespace {

// In UTF-8 the lead bytes D8 to DB cover U+0600 to U+06FF, the basic Arabic block; ص, for one, is
// D8 B5. Continuation bytes run from 80 to BF, so they cannot be mistaken for a lead byte, and
// signs such as « or the long dash do not count as Arabic.
bool holdsArabic(const std::string& text) {
    // The unsigned type matters: where plain char is signed these bytes are negative, and the
    // comparison with 0xD8 would never hold.
    for (unsigned char c : text)
        if (c >= 0xD8 && c <= 0xDB) return true;
    return false;
}

TEST(PharmacyTexts, EveryTextShownHasItsEnglish) {
    // The list is kept by hand, so a new text needs its line here to be covered. Several entries
    // carry filled-in values, such as RX-1, 502 or a date, because the translation has to
    // recognise the sentence around them and not just fixed strings.
    const std::vector<std::string> texts = {
        "باركود غير مقروء — ليس رمز GS1 صالحاً", "هذه العلبة مقروءة من قبل", "هذه العلبة صُرفت من قبل (A1)",
        "GTIN 06287012345679 غير مربوط بصنف — اضبطه من «رمز SFDA للصنف»", "العلبة منتهية الصلاحية (2026-06-14)", "الرصيد",
        "حُفظ الرمز", "رمز SFDA للصنف", "رمز SFDA", "الاسم العلمي", "يحتاج موافقة مسبقة", "إلغاء", "حفظ",
        "عنوان واجهة وصفتي غير مضبوط (https)", "رقم الصيدلية في وصفتي غير مضبوط",
        "مفتاح وصفتي غير مضبوط في متغيّر البيئة TESVAR_WASFATY_SECRET", "ترويسة مفتاح وصفتي أو رقم الصيدلية فيها محارف ممنوعة",
        "رفضت وصفتي الدخول — تحقّق من المفتاح ورقم الصيدلية", "وصفتي (502)", "وصفتي (500): busy",
        "الوصفة RX-1 حالتها في وصفتي: completed", "لم توجد الوصفة RX-1 لهذه الهوية في وصفتي", "الوصفة RX-1 بلا أدوية قابلة للصرف",
        "الوصفة RX-1 ليست لهذه الهوية", "الوصفة RX-1 صُرفت من قبل", "الوصفة غير موجودة", "الوصفة مغلقة",
        "رقم الوصفة وهوية المريض مطلوبان", "انتهت مهلة الاتصال بوصفتي — لم يُحفظ شيء", "تعذّر الاتصال بوصفتي — تحقّق من الشبكة والعنوان",
        "ردّ وصفتي أكبر من المسموح — لم يُقرأ", "ردّ وصفتي متداخل أكثر من المسموح — لم يُقرأ", "فشل الاتصال بوصفتي",
        "صرف", "استلام", "إرجاع", "إتلاف", "وصفتي — مطالبات الصرف",
    };
    for (const std::string& text : texts) {
        const std::string english = translateToEnglish(text);
        // Only leftover Arabic letters are looked for; the English wording itself is not compared.
        EXPECT_FALSE(holdsArabic(english)) << text << " → " << english;
    }
}

}  // namespace
}  // namespace tesvar
