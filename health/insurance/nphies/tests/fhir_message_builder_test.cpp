// The message builder on rows made in the test: UUIDs, timestamps and the accounting period across time
// zones, item nets, tax and rounding, names, identity kinds, genders, coverage class and period, the care
// setting of a visit, the care team's sequence, and the Bundle's header by destination.
#include <gtest/gtest.h>

#include <set>

#include "core/format/money.h"
#include "health/insurance/nphies/fhir_message_builder.h"
#include "health/insurance/nphies/tests/nphies_test_support.h"

namespace tesvar {
namespace {

using testing::countingBytes;
using testing::expectMeetsRules;
using testing::ScopedTimeZone;
using testing::utcMoment;

// Builds a Row from name and value pairs, in the order written. A cell given as Value() is a
// column that exists and holds null, while a name left out is no column at all; the tests use
// both, so keep the difference when adding cells. Names are not checked for duplicates.
Row makeRow(std::initializer_list<std::pair<std::string, Value>> cells) {
    auto columns = std::make_shared<Row::Columns>();
    std::vector<Value> values;
    for (const auto& [name, value] : cells) {
        columns->push_back(name);
        values.push_back(value);
    }
    // Both lists grew by one entry per cell, so the value at position n belongs to the column name
    // at position n.
    return Row(std::move(columns), std::move(values));
}

const NphiesProviderIdentity kProvider{.licenseId = "10000", .name = "Dar Clinic", .identifierBase = "http://dar.example"};

// Fixes the clock at the given UTC moment and takes the bytes for UUIDs from the test's own
// source, so expected dates and times can be written out as literals.
FhirMessageBuilder builderAt(const std::string& utc) { return FhirMessageBuilder(kProvider, utcMoment(utc), countingBytes()); }

// The smallest parts a claim is built from here: coverage 5, patient 3 and payer 2 carry nothing
// but an id. Tests that put a whole Bundle together give their full rows these same ids, so that
// the claim's references find their entries. Doctor, visit and diagnoses are absent unless passed.
ClaimMessageParts claimOf(Rows items, Rows diagnoses = {}, std::optional<Row> doctor = std::nullopt,
                          std::optional<Row> visit = std::nullopt) {
    // Designated initialisers must follow the order in which the struct declares its members, so a
    // new field cannot be put just anywhere. Fields not named here, such as use, keep their
    // defaults; tests that need another value set it on the result.
    return ClaimMessageParts{.claimType = "professional",
                             .coverage = makeRow({{"id", 5}}),
                             .doctor = std::move(doctor),
                             .diagnoses = std::move(diagnoses),
                             .resourceId = "cl-1",
                             .identifierValue = "CL1",
                             .items = std::move(items),
                             .patient = makeRow({{"id", 3}}),
                             .payer = makeRow({{"id", 2}}),
                             .visit = std::move(visit)};
}

// The first item has a display text and a net, the second only a code and a quantity, and there
// are two organisations of which one is the insurer. The expected lines show what the summary does
// with each gap.
TEST(FhirMessageBuilder, AMessageReadsAsLinesAClerkUnderstands) {
    const FhirJson bundle = FhirJson::parse(R"({"resourceType": "Bundle", "entry": [
        {"resource": {"resourceType": "MessageHeader"}},
        {"resource": {"resourceType": "Claim", "use": "claim", "identifier": [{"value": "CL7"}],
                      "type": {"coding": [{"code": "professional"}]}, "subType": {"coding": [{"code": "emr"}]},
                      "item": [{"productOrService": {"coding": [{"code": "83600-00-10", "display": "كشف طوارئ"}]},
                                "quantity": {"value": 1}, "net": {"value": 230.0, "currency": "SAR"}},
                               {"productOrService": {"coding": [{"code": "X1"}]}, "quantity": {"value": 2}}],
                      "total": {"value": 230.0, "currency": "SAR"}}},
        {"resource": {"resourceType": "Patient", "name": [{"text": "Mona Ali"}], "identifier": [{"value": "1012345678"}]}},
        {"resource": {"resourceType": "Organization", "type": [{"coding": [{"code": "prov"}]}], "name": "Clinic"}},
        {"resource": {"resourceType": "Organization", "type": [{"coding": [{"code": "ins"}]}], "name": "Bupa"}},
        {"resource": {"resourceType": "Coverage", "identifier": [{"value": "M-77"}]}}]})");
    // The sub-type emr gives the heading its care setting, while the type professional adds no
    // word of its own. Only the organisation coded ins is named as the company. Item 1 puts its
    // code in brackets after the display text; item 2 has no display, so the code stands in for
    // it, and having no net it gets no net part. 230.0 is written as 230.00.
    EXPECT_EQ(fhirMessageSummary(bundle),
              (std::vector<std::string>{"مطالبة CL7 — طوارئ", "المريض: Mona Ali — الهوية 1012345678",
                                        "الشركة: Bupa", "رقم العضوية: M-77", "1. كشف طوارئ (83600-00-10) — الكمية 1 — الصافي 230.00",
                                        "2. X1 — الكمية 2", "الإجمالي: 230.00 ريال"}));
    // A lone prior authorisation, and messages that say none of this.
    EXPECT_EQ(fhirMessageSummary(FhirJson::parse(R"({"resourceType": "Claim", "use": "preauthorization",
                                                     "identifier": [{"value": "PA3"}], "type": {"coding": [{"code": "oral"}]},
                                                     "subType": {"coding": [{"code": "op"}]}})")),
              (std::vector<std::string>{"طلب موافقة مسبقة PA3 — أسنان · عيادات خارجية"}));
    // An entry that is text instead of a list, and a message that is a list instead of an object,
    // both give no lines rather than an exception.
    EXPECT_TRUE(fhirMessageSummary(FhirJson::parse(R"({"resourceType": "Bundle", "entry": "x"})")).empty());
    EXPECT_TRUE(fhirMessageSummary(FhirJson::parse("[1, 2]")).empty());
    // A claim is still summarised when its fields have the wrong type: the text quantity and the
    // number in place of the identifier list cost their own details, yet two lines come out.
    EXPECT_TRUE(fhirMessageSummary(FhirJson::parse(R"({"resourceType": "Claim", "item": [{"quantity": "a"}], "identifier": 5})")).size() == 2u);
}

// Sources of all zero and all one bits show which bits the builder sets itself, whatever the
// random source returns.
TEST(FhirMessageBuilder, UuidsAreVersionFourFromTheRandomSource) {
    // In a version 4 UUID the seventh byte has its high half fixed to 4 and the ninth its top two
    // bits fixed to binary 10. From 0x00 these become 0x40 and 0x80, which is why the third group
    // reads 4000 and the fourth 8000.
    FhirMessageBuilder zeros(kProvider, utcMoment("2024-05-01 07:30:15"),
                             [](unsigned char* out, std::size_t n) { std::fill(out, out + n, 0x00); });
    EXPECT_EQ(zeros.newUuid(), "00000000-0000-4000-8000-000000000000");
    // From 0xFF the same two bytes become 0x4F and 0xBF, so the groups read 4fff and bfff.
    // Together with the zeros case this shows that the fixed bits are both set and cleared as
    // needed, and that the other bits pass through untouched.
    FhirMessageBuilder ones(kProvider, utcMoment("2024-05-01 07:30:15"),
                            [](unsigned char* out, std::size_t n) { std::fill(out, out + n, 0xFF); });
    EXPECT_EQ(ones.newUuid(), "ffffffff-ffff-4fff-bfff-ffffffffffff");
    // With no third argument the builder uses its default byte source. Its values cannot be
    // foretold, so only the form and the absence of repeats are checked; with 122 free bits, a
    // repeat among 200 would point to a broken source and not to chance.
    FhirMessageBuilder real(kProvider, utcMoment("2024-05-01 07:30:15"));
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        const std::string id = real.newUuid();
        EXPECT_TRUE(testing::isGuidV4(id)) << id;
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 200u);
}

TEST(FhirMessageBuilder, TimestampIsUtcAndPeriodAndDatesAreLocal) {
    // Asia/Riyadh is three hours ahead of UTC with no summer time. The zone is set for this test's
    // scope, so the local dates expected below do not depend on the machine's own zone.
    ScopedTimeZone riyadh("Asia/Riyadh");
    // The period is the first day of the local month. The last case is the other side of the
    // boundary: 20:59:59 UTC is 23:59:59 in Riyadh, the final second of the year, so date and
    // period both stay in December.
    struct Case {
        std::string utc, timestamp, date, period;
    } cases[] = {
        {"2024-05-17 09:00:00", "2024-05-17T09:00:00Z", "2024-05-17", "2024-05-01"},
        // 01:30 on 1 June in Riyadh is still 31 May in UTC.
        {"2024-05-31 22:30:00", "2024-05-31T22:30:00Z", "2024-06-01", "2024-06-01"},
        {"2024-12-31 20:59:59", "2024-12-31T20:59:59Z", "2024-12-31", "2024-12-01"},
    };
    for (const Case& c : cases) {
        FhirMessageBuilder builder = builderAt(c.utc);
        EXPECT_EQ(builder.messageTimestamp(), c.timestamp);
        EXPECT_EQ(builder.builderDate(), c.date);
        // The claim has no visit, so there is no visit date to take and the item's service date
        // must come from the builder's clock.
        const FhirJson claim = builder.buildClaim(claimOf({makeRow({{"qty", 1}, {"unit_price", 10}})}));
        EXPECT_EQ(claim["created"], c.timestamp);
        // The period is read as the last extension because its position varies: a claim with a
        // visit has the encounter extension in front of it.
        EXPECT_EQ(claim["extension"].back()["valueDate"], c.period) << c.utc;
        EXPECT_EQ(claim["item"][0]["servicedDate"], c.date) << "no visit: the builder's local date";
    }
}

// Each row is first sent as a claim of its own and then all of them together, so that an error in
// a line and an error in the total show up separately.
TEST(FhirMessageBuilder, ItemNetTaxAndRounding) {
    // In the first case a net of 0 counts as no net: 3 × 33.335 = 100.005, which rounds to 100.01,
    // and the price alone rounds to 33.34. In the second the VAT is 12, which is 15% of the
    // payer's 80; the same rate on the whole line of 100 would give 15. A payer share of 0 in the
    // last case does not lower the net, which stays 1 × 50.
    struct Case {
        const char* what;
        Row item;
        double net, tax, unitPrice;
    } cases[] = {
        {"no net: qty × price, half away from zero",
         makeRow({{"qty", 3}, {"unit_price", 33.335}, {"net", 0}}), 100.01, 0, 33.34},
        {"the payer's VAT, not the rate on the whole line",
         makeRow({{"qty", 1}, {"unit_price", 100}, {"net", 100}, {"payer_share", 80}, {"vat", 12}, {"patient_share", 20}}),
         100, 12, 100},
        {"the pharmacy line", makeRow({{"qty", 3}, {"unit_price", 12.5}, {"net", 37.5}, {"payer_share", 30}, {"vat", 4.5},
                                       {"patient_share", 7.5}}),
         37.5, 4.5, 12.5},
        {"amounts as text with separators", makeRow({{"qty", "1"}, {"unit_price", "1,250.50"}, {"net", "1,250.50"}}), 1250.5, 0, 1250.5},
        {"text that is no number counts 0", makeRow({{"qty", "two"}, {"unit_price", "x"}, {"net", "y"}}), 0, 0, 0},
        {"payer share 0 with VAT", makeRow({{"qty", 1}, {"unit_price", 50}, {"payer_share", 0}, {"vat", 7.5}}), 50, 7.5, 50},
    };
    FhirMessageBuilder builder = builderAt("2024-05-17 09:00:00");
    Rows items;
    double total = 0;
    for (const Case& c : cases) {
        // A claim with this one row, so item 0 is the case at hand.
        const FhirJson claim = builder.buildClaim(claimOf({c.item}));
        const FhirJson& item = claim["item"][0];
        EXPECT_DOUBLE_EQ(item["net"]["value"].get<double>(), c.net) << c.what;
        // The tax extension is expected in second place on each of these items, also where the tax
        // is 0. Anything new put before it in the builder moves this index.
        EXPECT_EQ(item["extension"][1]["url"], nphiesExtensionUrl("extension-tax"));
        EXPECT_DOUBLE_EQ(item["extension"][1]["valueMoney"]["value"].get<double>(), c.tax) << c.what;
        EXPECT_EQ(item["extension"][1]["valueMoney"]["currency"], "SAR");
        EXPECT_DOUBLE_EQ(item["unitPrice"]["value"].get<double>(), c.unitPrice) << c.what;
        // Rows and expected nets are gathered in the same order for the joint claim after the
        // loop.
        items.push_back(c.item);
        total += c.net;
    }
    const FhirJson claim = builder.buildClaim(claimOf(items));
    // The expected nets add up to 100.01 + 100 + 37.5 + 1250.5 + 0 + 50 = 1538.01. The sum is
    // rounded before comparing because adding doubles can leave a tiny remainder below the halala.
    EXPECT_DOUBLE_EQ(claim["total"]["value"].get<double>(), roundToHalalas(total));
    EXPECT_DOUBLE_EQ(claim["item"][0]["quantity"]["value"].get<double>(), 3) << "the quantity as read";
    EXPECT_EQ(claim["item"].size(), items.size());
    // Sequences count from 1, so the sixth item, at index 5, has sequence 6.
    EXPECT_EQ(claim["item"][5]["sequence"], 6);
}

// The system name is matched exactly as written. A null counts as procedures, but a name the
// builder does not know, including SBS in capitals, goes to services, so null and unknown are
// separate cases.
TEST(FhirMessageBuilder, ItemCodeSystemsAndTooth) {
    const std::pair<Value, std::string> cases[] = {
        {Value(), "procedures"}, {"sbs", "procedures"}, {"sfda", "medication-codes"}, {"ada", "oral-health-op"},
        {"dental", "oral-health-op"}, {"SBS", "services"}, {"loinc", "services"}};
    FhirMessageBuilder builder = builderAt("2024-05-17 09:00:00");
    for (const auto& [system, expected] : cases) {
        // The tooth number is present but null, which must leave bodySite out altogether.
        const FhirJson claim = builder.buildClaim(claimOf({makeRow({{"std_system", system}, {"std_code", "1"}, {"tooth_no", Value()}})}));
        EXPECT_EQ(claim["item"][0]["productOrService"]["coding"][0]["system"], nphiesCodeSystem(expected)) << system.toText();
        EXPECT_FALSE(claim["item"][0].contains("bodySite"));
    }
    // The tooth comes from the row as the number 11 and is sent as the text "11".
    const FhirJson dental = builder.buildClaim(claimOf({makeRow({{"tooth_no", 11}})}));
    EXPECT_EQ(dental["item"][0]["bodySite"]["coding"][0]["code"], "11");
    EXPECT_EQ(dental["item"][0]["bodySite"]["coding"][0]["system"], nphiesCodeSystem("fdi-oral-region"));
}

// A line is sent so that it adds up to the halala: net = quantity × unit price − discount, the net being
// what the claim holds and the unit price rounded up to make it so.
TEST(FhirMessageBuilder, ALineAddsUpAsSent) {
    // In the first case 3 × 16.96 = 50.88, so a discount of 0.01 brings it to 50.87. The second
    // shows why the price goes up and not to the nearest: 16.953 would become 16.95, and 3 × 16.95
    // = 50.85 is already below the net of 50.86, which no discount could mend. With 16.96 the
    // discount is 0.02. The last case does the same with a quantity below 1: 0.6 × 12.5 = 7.5, no
    // discount.
    struct Case {
        Row item;
        double unitPrice, net;
        std::optional<double> discount;
    } cases[] = {
        {makeRow({{"qty", 3}, {"unit_price", 16.955}, {"net", 50.87}}), 16.96, 50.87, 0.01},
        {makeRow({{"qty", 3}, {"unit_price", 16.953}, {"net", 50.86}}), 16.96, 50.86, 0.02},
        {makeRow({{"qty", 3}, {"unit_price", 12.5}, {"net", 37.5}}), 12.5, 37.5, std::nullopt},
        {makeRow({{"qty", 0.6}, {"unit_price", 12.5}, {"net", 7.5}}), 12.5, 7.5, std::nullopt},
    };
    FhirMessageBuilder builder = builderAt("2024-05-17 09:00:00");
    for (const Case& c : cases) {
        // The item is copied, not held by reference: the claim is a temporary that is gone at the
        // end of this statement.
        const FhirJson item = builder.buildClaim(claimOf({c.item}))["item"][0];
        SCOPED_TRACE(item.dump());
        EXPECT_DOUBLE_EQ(item["unitPrice"]["value"].get<double>(), c.unitPrice);
        EXPECT_DOUBLE_EQ(item["net"]["value"].get<double>(), c.net);
        std::optional<double> discount;
        // The discount is looked up by its address and not by position, because a line that adds
        // up without one carries no such extension. It then stays nullopt, which is different from
        // a discount of 0.
        for (const FhirJson& e : item["extension"])
            if (e["url"] == nphiesExtensionUrl("extension-discount")) discount = e["valueMoney"]["value"].get<double>();
        EXPECT_EQ(discount, c.discount);
        // The sum is checked on the values as sent, in halalas, so that no binary fraction can
        // blur it. For the first case: 5088 − 1 = 5087.
        EXPECT_EQ(amountTimes(item["unitPrice"]["value"].get<double>(), item["quantity"]["value"].get<double>()) -
                      toHalalas(discount.value_or(0)),
                  toHalalas(c.net));
    }
}

TEST(FhirMessageBuilder, PatientNamesIdentityKindsAndGenders) {
    FhirMessageBuilder builder = builderAt("2024-05-17 09:00:00");
    // The last word of the English name is the family name and the words before it are the given
    // names. A single word is the family name, and given is then left out instead of sent empty.
    // The text loses its outer spaces but keeps the double space inside. An empty or null English
    // name makes the Arabic one the text, with no family or given split from it.
    struct Name {
        Value nameEn;
        std::string text;
        std::optional<std::string> family;
        std::optional<std::vector<std::string>> given;
    } names[] = {
        {"  Ahmad  Ali Saleh ", "Ahmad  Ali Saleh", "Saleh", std::vector<std::string>{"Ahmad", "Ali"}},
        {"Ahmad", "Ahmad", "Ahmad", std::nullopt},
        {"", "أحمد علي", std::nullopt, std::nullopt},
        {Value(), "أحمد علي", std::nullopt, std::nullopt},
    };
    for (const Name& n : names) {
        const FhirJson p = builder.buildPatient(makeRow({{"id", 3}, {"name", "أحمد علي"}, {"name_en", n.nameEn}}));
        const FhirJson& name = p["name"][0];
        EXPECT_EQ(name["use"], "official");
        EXPECT_EQ(name["text"], n.text);
        EXPECT_EQ(name.contains("family"), n.family.has_value()) << n.text;
        if (n.family) EXPECT_EQ(name["family"], *n.family);
        // Presence is compared before content, so a given list that appears where none is expected
        // fails as well.
        EXPECT_EQ(name.contains("given"), n.given.has_value()) << n.text;
        if (n.given) EXPECT_EQ(name["given"].get<std::vector<std::string>>(), *n.given);
        // The Arabic name goes beside the English one, as written.
        if (n.family) {
            ASSERT_EQ(p["name"].size(), 2u);
            // The whole object is compared, so the second name may hold nothing beyond use and
            // text.
            EXPECT_EQ(p["name"][1], (FhirJson{{"use", "official"}, {"text", "أحمد علي"}}));
        } else {
            // Without an English name the Arabic one is already the first entry and must not be
            // sent twice.
            EXPECT_EQ(p["name"].size(), 1u);
        }
    }
    // The match is case-sensitive and falls back to the national identity: IQAMA in capitals and a
    // null both give NI. The number is the same in each case, so the kind is shown to come from
    // id_type and not from the number.
    const std::tuple<Value, std::string, std::string> kinds[] = {
        {"iqama", "PRC", "iqama"},          {"passport", "PPN", "passportnumber"}, {"border", "BN", "bordernumber"},
        {"national", "NI", "nationalid"},  {"IQAMA", "NI", "nationalid"},       {Value(), "NI", "nationalid"}};
    for (const auto& [idType, code, system] : kinds) {
        const FhirJson p = builder.buildPatient(makeRow({{"id", 3}, {"id_type", idType}, {"id_no", "2123456789"}}));
        EXPECT_EQ(p["identifier"][0]["type"]["coding"][0]["code"], code) << idType.toText();
        EXPECT_EQ(p["identifier"][0]["system"], nphiesIdentifierSystem(system));
        EXPECT_EQ(p["identifier"][0]["value"], "2123456789");
    }
    // Only the exact words male and female pass through; a short form such as F is not
    // interpreted, and a null gives unknown as well.
    const std::pair<Value, std::string> genders[] = {{"male", "male"}, {"female", "female"}, {"F", "unknown"}, {Value(), "unknown"}};
    for (const auto& [gender, expected] : genders)
        EXPECT_EQ(builder.buildPatient(makeRow({{"id", 3}, {"gender", gender}}))["gender"], expected);
    // An empty mobile and a null birth date must remove their elements, since FHIR does not allow
    // elements with empty values.
    const FhirJson bare = builder.buildPatient(makeRow({{"id", 3}, {"mobile", ""}, {"birth_date", Value()}}));
    EXPECT_FALSE(bare.contains("telecom"));
    EXPECT_FALSE(bare.contains("birthDate"));
    EXPECT_FALSE(bare.contains("extension")) << "the newer editions' occupation stays out";
}

TEST(FhirMessageBuilder, CoverageClassAndPeriod) {
    FhirMessageBuilder builder = builderAt("2024-05-17 09:00:00");
    const Row payer = makeRow({{"id", 2}});
    // Each end of the period is sent only if the row has it, and with neither there is no period.
    // The class hangs on the policy number, which is its value: a class name without a policy
    // gives no class, while a policy without a class name gives a class with no name. In the
    // expected JSON the extra pair of braces around system and code makes coding a list of one
    // object.
    struct Case {
        Value start, expiry, policy, className;
        std::optional<FhirJson> period;
        std::optional<FhirJson> klass;
    } cases[] = {
        {"2024-01-01", "2024-12-31", "P-9", "Gold", FhirJson{{"start", "2024-01-01"}, {"end", "2024-12-31"}},
         FhirJson{{"type", {{"coding", {{{"system", hl7CodeSystem("coverage-class")}, {"code", "plan"}}}}}}, {"value", "P-9"}, {"name", "Gold"}}},
        {Value(), "2024-12-31", "P-9", Value(), FhirJson{{"end", "2024-12-31"}},
         FhirJson{{"type", {{"coding", {{{"system", hl7CodeSystem("coverage-class")}, {"code", "plan"}}}}}}, {"value", "P-9"}}},
        {Value(), Value(), Value(), "Gold", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const FhirJson coverage = builder.buildCoverage(makeRow({{"id", 5}, {"patient_id", 3}, {"member_no", "M-3"},
                                                                 {"relation", Value()}, {"start_date", c.start},
                                                                 {"expiry_date", c.expiry}, {"policy_no", c.policy},
                                                                 {"class_name", c.className}}),
                                                        payer);
        // Presence first, because indexing a missing key on a const JSON object is not allowed.
        EXPECT_EQ(coverage.contains("period"), c.period.has_value());
        if (c.period) EXPECT_EQ(coverage["period"], *c.period);
        EXPECT_EQ(coverage.contains("class"), c.klass.has_value());
        if (c.klass) EXPECT_EQ(coverage["class"][0], *c.klass);
        // The relation is null in each of these rows, and the builder takes that to mean the
        // patient is the policy holder.
        EXPECT_EQ(coverage["relationship"]["coding"][0]["code"], "self");
        EXPECT_EQ(coverage["identifier"][0]["system"], "http://dar.example/memberid");
    }
}

// One visit type drives two codes that have to agree: the claim's sub-type and the encounter's
// class. A type that is neither inpatient nor emergency, including Inpatient with a capital,
// counts as an outpatient visit.
TEST(FhirMessageBuilder, VisitTypeGivesSubTypeAndEncounterClass) {
    FhirMessageBuilder builder = builderAt("2024-05-17 09:00:00");
    const std::tuple<Value, std::string, std::string> cases[] = {
        {"inpatient", "ip", "IMP"}, {"emergency", "emr", "EMER"}, {"new", "op", "AMB"}, {"follow_up", "op", "AMB"},
        {"Inpatient", "op", "AMB"}};
    for (const auto& [type, subType, cls] : cases) {
        // The visit is dated one day before the builder's clock, so the service date below can
        // only have come from the visit.
        const Row visit = makeRow({{"id", 8}, {"visit_no", "V8"}, {"patient_id", 3}, {"visit_date", "2024-05-16"}, {"visit_type", type}});
        const FhirJson claim = builder.buildClaim(claimOf({makeRow({{"qty", 1}})}, {}, std::nullopt, visit));
        EXPECT_EQ(claim["subType"]["coding"][0]["code"], subType) << type.toText();
        // With a visit the encounter reference is the first extension; the fault table for the
        // bundle rules relies on this when it removes the one at index 1 as the period.
        EXPECT_EQ(claim["extension"][0]["url"], nphiesExtensionUrl("extension-encounter"));
        EXPECT_EQ(claim["item"][0]["servicedDate"], "2024-05-16");
        EXPECT_EQ(builder.buildEncounter(visit)["class"]["code"], cls);
        // The encounter is finished unless the use is preauthorization, where the visit's care is
        // still to come and the status is planned.
        EXPECT_EQ(builder.buildEncounter(visit)["status"], "finished");
        EXPECT_EQ(builder.buildEncounter(visit, "preauthorization")["status"], "planned");
    }
    // With no visit the sub-type is still sent, as op.
    EXPECT_EQ(builder.buildClaim(claimOf({}))["subType"]["coding"][0]["code"], "op");
}

TEST(FhirMessageBuilder, CareTeamAndDiagnosisSequences) {
    FhirMessageBuilder builder = builderAt("2024-05-17 09:00:00");
    // The same flag arrives as a number, as text, as a fraction and as null. The first three count
    // as primary and null as secondary. The builder does not limit a claim to one principal
    // diagnosis; it follows the rows.
    const Rows diagnoses = {makeRow({{"code", "J06.9"}, {"is_primary", 1}}), makeRow({{"code", "R50"}, {"is_primary", "1"}}),
                            makeRow({{"code", "R51"}, {"is_primary", 1.7}}), makeRow({{"code", "R52"}, {"is_primary", Value()}})};
    const Row doctor = makeRow({{"id", 4}, {"name", "د. سالم"}, {"practice_code", "08.00"}});
    const FhirJson with = builder.buildClaim(claimOf({makeRow({{"qty", 1}}), makeRow({{"qty", 2}})}, diagnoses, doctor));
    // The practice code is text and keeps its leading zero and its decimals.
    EXPECT_EQ(with["careTeam"][0]["qualification"]["coding"][0]["code"], "08.00");
    // Each item points to the one care team member and to the four diagnoses by their sequences,
    // which count from 1 in row order.
    for (const FhirJson& item : with["item"]) {
        EXPECT_EQ(item["careTeamSequence"], FhirJson::array({1}));
        EXPECT_EQ(item["diagnosisSequence"], FhirJson::array({1, 2, 3, 4}));
    }
    const char* types[] = {"principal", "principal", "principal", "secondary"};
    for (int n = 0; n < 4; ++n) EXPECT_EQ(with["diagnosis"][n]["type"][0]["coding"][0]["code"], types[n]) << n;

    // Without a doctor the care team and the items' references to it are both left out, whereas
    // missing diagnoses leave empty lists in both places. Code reading the claim can therefore
    // index diagnosis but has to ask for careTeam first.
    const FhirJson without = builder.buildClaim(claimOf({makeRow({{"qty", 1}})}));
    EXPECT_FALSE(without.contains("careTeam"));
    EXPECT_FALSE(without["item"][0].contains("careTeamSequence")) << "no sequence names a care team that is not there";
    EXPECT_EQ(without["item"][0]["diagnosisSequence"], FhirJson::array());
    EXPECT_EQ(without["diagnosis"], FhirJson::array());
}

TEST(FhirMessageBuilder, ProfilesAndSupportingInfo) {
    // The type selects the profile by exact spelling. Oral with a capital and an empty type both
    // fall back to professional, and the flag only switches the ending between claim and
    // priorauth.
    const std::tuple<std::string, bool, std::string> cases[] = {
        {"institutional", false, "institutional-claim"}, {"oral", true, "oral-priorauth"}, {"vision", false, "vision-claim"},
        {"pharmacy", true, "pharmacy-priorauth"},        {"Oral", false, "professional-claim"}, {"", true, "professional-priorauth"}};
    for (const auto& [type, priorAuth, profile] : cases)
        EXPECT_EQ(FhirMessageBuilder::claimProfileUrl(type, priorAuth),
                  "http://nphies.sa/fhir/ksa/nphies-fs/StructureDefinition/" + profile + "|1.0.0");
    FhirMessageBuilder builder = builderAt("2024-05-17 09:00:00");
    ClaimMessageParts parts = claimOf({});
    // The use changes more than its own field: the identifier's system becomes the one for
    // authorisations, as checked below.
    parts.use = "preauthorization";
    parts.supportingInfo = "  needs an MRI  ";
    // An empty reference has to act like none, so that the insurance entry holds no empty
    // preAuthRef.
    parts.preAuthRef = "";
    const FhirJson claim = builder.buildClaim(parts);
    EXPECT_EQ(claim["supportingInfo"][0]["valueString"], "needs an MRI");
    EXPECT_EQ(claim["identifier"][0]["system"], "http://dar.example/authorization");
    EXPECT_FALSE(claim["insurance"][0].contains("preAuthRef"));
    // Text of spaces only is empty once trimmed, and then the whole supportingInfo list goes, not
    // just its value.
    parts.supportingInfo = "   ";
    EXPECT_FALSE(builder.buildClaim(parts).contains("supportingInfo"));
}

TEST(FhirMessageBuilder, BundleHeaderByDestination) {
    FhirMessageBuilder builder = builderAt("2024-05-17 09:00:00");
    // Two messages from one builder: the ids must be new each time, while the timestamp stays
    // equal because the builder keeps the moment it was given.
    const FhirJson first = buildPollMessage(builder);
    const FhirJson second = buildPollMessage(builder);
    expectMeetsRules(first);
    EXPECT_NE(first["id"], second["id"]);
    EXPECT_NE(first["entry"][0]["resource"]["id"], second["entry"][0]["resource"]["id"]);
    EXPECT_EQ(first["timestamp"], second["timestamp"]);
    // A poll is addressed to NPHIES itself. The message to a payer below must take another
    // endpoint even though that payer's licence is null.
    const FhirJson& poll = first["entry"][0]["resource"]["destination"][0];
    EXPECT_EQ(poll["endpoint"], "http://nphies.sa");
    EXPECT_EQ(poll["receiver"]["identifier"]["value"], "NPHIES");

    // A payer without a licence: the payer-licence path with an empty licence, not NPHIES itself.
    const FhirJson toPayer = buildEligibilityMessage(builder, makeRow({{"id", 5}, {"patient_id", 3}, {"member_no", "M-3"}}),
                                                     makeRow({{"id", 3}, {"name", "x"}}),
                                                     makeRow({{"id", 2}, {"name", "Bupa"}, {"nphies_id", Value()}}),
                                                     "2024-05-17", utcMoment("2024-05-17 09:00:00"));
    // Built all the same, yet the exchange refuses an empty licence: the rules name it.
    const std::vector<std::string> refused = testing::nphiesBundleProblems(toPayer);
    // Only the presence of this one problem is checked, so further findings on the same message do
    // not break the test.
    EXPECT_NE(std::find(refused.begin(), refused.end(),
                        "empty text at Bundle.entry[0].resource.destination[0].receiver.identifier.value"),
              refused.end());
    const FhirJson& d = toPayer["entry"][0]["resource"]["destination"][0];
    EXPECT_EQ(d["endpoint"], "http://nphies.sa/license/payer-license/");
    EXPECT_EQ(d["receiver"]["identifier"]["value"], "");
    // The id is made of the coverage id 5 and the moment in milliseconds: 2024-05-17 09:00:00 UTC
    // is 1715936400 seconds after 1970.
    const std::string focusUrl = "http://dar.example/CoverageEligibilityRequest/elig-5-1715936400000";
    EXPECT_EQ(toPayer["entry"][1]["fullUrl"], focusUrl);
    // The header's focus has to repeat the fullUrl of the request letter for letter, or the
    // reference leads nowhere.
    EXPECT_EQ(toPayer["entry"][0]["resource"]["focus"][0]["reference"], focusUrl);
    std::vector<std::string> order;
    // The request comes right after the header and what it refers to comes behind it, the two
    // organisations first.
    for (const FhirJson& e : toPayer["entry"]) order.push_back(e["resource"]["resourceType"]);
    EXPECT_EQ(order, (std::vector<std::string>{"MessageHeader", "CoverageEligibilityRequest", "Organization", "Organization",
                                               "Patient", "Coverage"}));
}

// Tests the checker that other tests lean on: two well-formed messages must pass, and each single
// fault put into a copy must be noticed.
TEST(BundleRules, CatchTheFaultsTheyAreFor) {
    FhirMessageBuilder builder = builderAt("2024-05-17 09:00:00");
    const Row visit = makeRow({{"id", 8}, {"visit_no", "V8"}, {"patient_id", 3}, {"visit_date", "2024-05-16"}, {"visit_type", "new"}});
    const Row doctor = makeRow({{"id", 4}, {"name", "د. سالم"}, {"practice_code", "08.00"}, {"license_no", "SCFHS-1"}});
    // Here the item has a price and a code and the diagnosis list has one row, unlike the sparse
    // claims above, because this message has to satisfy the rules in full.
    ClaimMessageParts parts = claimOf({makeRow({{"qty", 1}, {"unit_price", 10}, {"std_code", "83600-00-00"}})},
                                      {makeRow({{"code", "J06.9"}, {"is_primary", 1}})}, doctor, visit);
    const Row coverage = makeRow({{"id", 5}, {"patient_id", 3}, {"member_no", "M-3"}});
    const Row payer = makeRow({{"id", 2}, {"name", "Bupa"}, {"nphies_id", "7000"}});
    // The order of this list fixes the positions the faults use: 0 header, 1 claim, 2 provider, 3
    // payer, 4 patient, 5 coverage, 6 practitioner, 7 encounter. Reordering it means renumbering
    // the faults.
    const FhirJson good = builder.buildMessageBundle(
        "claim-request", builder.buildClaim(parts),
        {builder.buildProviderOrganization(), builder.buildPayerOrganization(payer),
         builder.buildPatient(makeRow({{"id", 3}, {"name", "x"}, {"id_no", "1000000001"}})), builder.buildCoverage(coverage, payer),
         builder.buildPractitioner(doctor), builder.buildEncounter(visit)},
        std::string("7000"));
    // This must hold before the faults mean anything: were the message already refused, each fault
    // below would appear to be caught.
    expectMeetsRules(good);
    // The same visit asked for as an oral prior authorisation, with the visit's chief complaint.
    ClaimMessageParts oralParts = parts;
    // Type and use are given twice, here for the claim and again to buildEncounter, and the two
    // must agree, since the encounter's profile and status depend on them.
    oralParts.claimType = "oral";
    oralParts.use = "preauthorization";
    oralParts.identifierValue = "PA-1";
    oralParts.chiefComplaint = "Toothache";
    const FhirJson oral = builder.buildMessageBundle(
        "priorauth-request", builder.buildClaim(oralParts),
        {builder.buildProviderOrganization(), builder.buildPayerOrganization(payer),
         builder.buildPatient(makeRow({{"id", 3}, {"name", "x"}, {"id_no", "1000000001"}})), builder.buildCoverage(coverage, payer),
         builder.buildPractitioner(doctor), builder.buildEncounter(visit, "preauthorization", "oral")},
        std::string("7000"));
    expectMeetsRules(oral);
    // Each fault changes one thing. Some are values that would be right elsewhere: planned suits a
    // prior authorisation but not this claim, and the plain endpoint suits a poll but not a payer.
    // The diagnosis sequence 1, 2 is wrong because there is a single diagnosis, and the care team
    // fault leaves the items pointing at a team that was removed.
    struct Fault {
        const char* what;
        std::function<void(FhirJson&)> make;
    } faults[] = {
        {"null", [](FhirJson& b) { b["entry"][2]["resource"]["name"] = nullptr; }},
        {"header id", [](FhirJson& b) { b["entry"][0]["resource"]["id"] = "msg-1"; }},
        {"order", [](FhirJson& b) { std::swap(b["entry"][1], b["entry"][2]); }},
        {"dangling reference", [](FhirJson& b) { b["entry"].erase(b["entry"].begin() + 5); }},
        {"fullUrl", [](FhirJson& b) { b["entry"][3]["fullUrl"] = "urn:uuid:x"; }},
        {"profile", [](FhirJson& b) { b["entry"][4]["resource"]["meta"]["profile"][0] = "http://nphies.sa/x"; }},
        {"subType case", [](FhirJson& b) { b["entry"][1]["resource"]["subType"]["coding"][0]["code"] = "OP"; }},
        {"diagnosis sequence", [](FhirJson& b) { b["entry"][1]["resource"]["item"][0]["diagnosisSequence"] = {1, 2}; }},
        {"care team", [](FhirJson& b) { b["entry"][1]["resource"].erase("careTeam"); }},
        {"money", [](FhirJson& b) { b["entry"][1]["resource"]["item"][0]["net"]["currency"] = "USD"; }},
        {"period", [](FhirJson& b) { b["entry"][1]["resource"]["extension"].erase(1); }},
        {"destination", [](FhirJson& b) { b["entry"][0]["resource"]["destination"][0]["endpoint"] = "http://nphies.sa"; }},
        {"encounter status", [](FhirJson& b) { b["entry"][7]["resource"]["status"] = "planned"; }},
        {"item system", [](FhirJson& b) { b["entry"][1]["resource"]["item"][0]["productOrService"]["coding"][0]["system"] = "x"; }},
    };
    for (const Fault& f : faults) {
        // A fresh copy for each fault, so that none can be caught thanks to the one before it.
        FhirJson broken = good;
        f.make(broken);
        // Only that something is reported is checked, not which rule spoke; the fault's name tells
        // which one went unnoticed.
        EXPECT_FALSE(testing::nphiesBundleProblems(broken).empty()) << f.what;
    }
    // Captured by reference in the table below, so it has to be declared before the table and live
    // as long.
    const std::string medication = "http://nphies.sa/terminology/CodeSystem/medication-codes";
    // These start from the oral prior authorisation, because they concern what that kind of
    // message asks for: its own encounter profile, its sub-type and exactly one chief complaint.
    const Fault profileFaults[] = {
        {"generic encounter profile", [](FhirJson& b) { b["entry"][7]["resource"]["meta"]["profile"][0] = nphiesProfileUrl("encounter"); }},
        {"emergency sub-type", [](FhirJson& b) { b["entry"][1]["resource"]["subType"]["coding"][0]["code"] = "emr"; }},
        {"no chief complaint", [](FhirJson& b) { b["entry"][1]["resource"].erase("supportingInfo"); }},
        {"two chief complaints",
         [](FhirJson& b) { b["entry"][1]["resource"]["supportingInfo"].push_back(b["entry"][1]["resource"]["supportingInfo"][0]); }},
        {"empty identifier", [](FhirJson& b) { b["entry"][6]["resource"]["identifier"][0]["value"] = ""; }},
        {"no practitioner identifier", [](FhirJson& b) { b["entry"][6]["resource"].erase("identifier"); }},
        {"registration number as medication code",
         [&](FhirJson& b) {
             // System and code are replaced together, so the system is a known one and the code is
             // not empty; what must be noticed is that the code does not belong to that system.
             b["entry"][1]["resource"]["item"][0]["productOrService"]["coding"][0] = {{"system", medication}, {"code", "0003-116216-39502"}};
         }},
        {"empty item code", [](FhirJson& b) { b["entry"][1]["resource"]["item"][0]["productOrService"]["coding"][0]["code"] = ""; }},
    };
    for (const Fault& f : profileFaults) {
        FhirJson broken = oral;
        f.make(broken);
        EXPECT_FALSE(testing::nphiesBundleProblems(broken).empty()) << f.what;
    }
}

}  // namespace
}  // namespace tesvar
