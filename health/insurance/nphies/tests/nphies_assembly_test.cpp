// The messages of a company's records, end to end on a real file: the golden Bundles (fixed clock and UUIDs)
// of an eligibility request, a professional claim with visit, doctor, two diagnoses and a dental item, a claim
// without visit, doctor or diagnoses, an inpatient claim, a prior authorisation without visit and a poll;
// each also meets the bundle rules. Then the parties a message names and the rows it cannot do without.
#include <gtest/gtest.h>

#include "core/errors/errors.h"
#include "database/gateway/data_gateway.h"
#include "health/insurance/nphies/nphies_request_check.h"
#include "health/insurance/nphies/nphies_service.h"
#include "health/insurance/nphies/tests/nphies_test_support.h"
#include "health/testing/health_fixture.h"

namespace tesvar {
namespace {

using testing::countingBytes;
using testing::expectGolden;
using testing::expectMeetsRules;

// A clinic's records for the messages: one insured patient with a dental visit, an inpatient stay and the
// claims and prior authorisation made of them.
struct Clinic {
    // The zone is the first member, so it holds before the company is built and until after it is
    // destroyed. The expected timestamps rest on it: noon in Riyadh, three hours ahead of UTC, is
    // written as 09:00:00Z.
    testing::ScopedTimeZone zone{"Asia/Riyadh"};
    testing::HealthCompany company;
    // These ids stay 0 until the constructor has inserted the rows. addClaim reads patient,
    // coverage and payer from here, so the three must be set before the first claim is added.
    std::int64_t payer = 0, coverage = 0, patient = 0, dentalVisit = 0, ward = 0;
    std::int64_t visitClaim = 0, bareClaim = 0, inpatientClaim = 0, priorAuth = 0;

    // Rows go in by dependence: payer, policy and class before the coverage, clinics before
    // doctors, doctors before visits, visits before claims. The value execute returns is used as
    // the new row's id in the inserts that follow, so a step moved up would bind a 0.
    Clinic() {
        // The clock is set before anything is inserted, because message times and ids are derived
        // from it. Noon on this day is 1715936400000 in epoch milliseconds, the number the
        // eligibility ids below end with.
        company.setNow("2024-05-17 12:00:00");
        // Two practice codes are set on purpose: the general one and one for the dental specialty.
        // The dentist's claim must show 22.00, while the internal ward has no setting of its own
        // and falls back to 08.00.
        for (const auto& [k, v] : std::map<std::string, std::string>{{"nphies.provider_id", "10000"},
                                                                     {"nphies.provider_name", "Dar Al Shifa Clinic"},
                                                                     {"nphies.base_url", "https://dar-alshifa.example/fhir/"},
                                                                     {"nphies.practice_code", "08.00"},
                                                                     {"nphies.practice.dental", "22.00"}})
            company.setSetting(k, v);
        DataGateway& db = company.db();
        // The payer's nphies_id is its licence on the exchange. A test below sets it to NULL to
        // see the endpoint and identifier come out empty, so the fixture must start with a value.
        payer = db.execute("INSERT INTO payers (code, name, name_en, nphies_id, gateway) VALUES ('B1', 'بوبا العربية', "
                           "'Bupa Arabia', '7000001', 'nphies')");
        const std::int64_t policy = company.addPolicy(payer, "P-100");
        const std::int64_t klass = company.addClass(policy, {.name = "Gold"});
        // The patient has a name in both languages, an id number and a Gregorian birth date, so
        // the fixture's requests start without gaps. The gap cases take these away one at a time.
        patient = db.execute(
            "INSERT INTO patients (file_no, name, name_en, id_type, id_no, gender, birth_date, mobile) VALUES "
            "('F-1', 'أحمد علي سالم', 'Ahmad Ali Saleh', 'iqama', '2123456789', 'male', '1985-03-02', '0551234567')");
        // The card runs for the whole of 2024, so the eligibility date used below, 2024-05-17,
        // falls inside it. The member number is one of the values the gap check looks for.
        coverage = db.execute(
            "INSERT INTO patient_coverages (patient_id, payer_id, policy_id, class_id, member_no, start_date, expiry_date) "
            "VALUES (?, ?, ?, ?, 'M-3001', '2024-01-01', '2024-12-31')",
            {patient, payer, policy, klass});
        const std::int64_t dental = db.execute("INSERT INTO clinics (name, specialty) VALUES ('الأسنان', 'dental')");
        // The specialty is what separates the two clinics: dental has a practice code setting and
        // internal has none, which gives the messages one case of each.
        ward = db.execute("INSERT INTO clinics (name, specialty) VALUES ('الباطنة', 'internal')");
        const std::int64_t dentist = db.execute(
            "INSERT INTO doctors (name, name_en, clinic_id, license_no) VALUES ('د. سالم عمر', 'Dr. Salem Omar', ?, 'SCFHS-5521')",
            {dental});
        // This doctor has no English name, unlike the dentist, so the inpatient claim is built
        // from a doctor known by the Arabic name alone.
        const std::int64_t physician =
            db.execute("INSERT INTO doctors (name, clinic_id, license_no) VALUES ('د. هند', ?, 'SCFHS-7730')", {ward});
        // The visit is dated a day before the clock, so a date taken from the visit can be told
        // from one taken from today. It starts without rows in visit_diagnoses; the dental prior
        // authorisation test adds its own.
        dentalVisit = db.execute("INSERT INTO visits (visit_no, patient_id, doctor_id, clinic_id, coverage_id, visit_date, visit_type, "
                                 "chief_complaint) VALUES ('V1', ?, ?, ?, ?, '2024-05-16', 'new', 'Toothache two days')",
                                 {patient, dentist, dental, coverage});
        const std::int64_t stay = db.execute(
            "INSERT INTO visits (visit_no, patient_id, doctor_id, clinic_id, coverage_id, visit_date, visit_type) "
            "VALUES ('V2', ?, ?, ?, ?, '2024-05-10', 'inpatient')",
            {patient, physician, ward, coverage});

        // The two items add up to the claim's expected total: 100 + 250.5 = 350.5. In each, net is
        // payer share plus patient share, 80 + 20 and 200.4 + 50.1, and the VAT is 15% of the
        // payer share alone: 12 and 30.06.
        visitClaim = addClaim("CL-1001", "professional", dentalVisit, std::nullopt);
        addItem(visitClaim, 1, "sbs", "83600-00-00", "Consultation", 1, 100, 100, 80, 12, 20, "");
        // The tooth number is passed as text and must come out as the item's bodySite code. The
        // other item passes an empty string, which addItem turns into an empty Value.
        addItem(visitClaim, 2, "ada", "97411-00-00", "Tooth extraction", 1, 250.5, 250.5, 200.4, 30.06, 50.1, "11");
        addDiagnosis(visitClaim, 1, "K02.1", "Caries of dentine", 1);
        addDiagnosis(visitClaim, 2, "K04.0", "Pulpitis", 0);

        // This row links the drug's registration number to its GTIN. The GTIN is stored with 13
        // digits so that the message has to pad it to 14, and the pharmacy test deletes the row to
        // see what happens without it.
        db.execute("INSERT INTO drug_codes (item_id, sfda_code, gtin) VALUES (1, '0412-220-03', '6285101000249')");
        // With neither visit nor authorisation this claim drops the Practitioner and the Encounter
        // from its Bundle. The amounts still agree: 3 × 12.5 = 37.5, split 30 and 7.5, with VAT
        // 4.5 as 15% of 30.
        bareClaim = addClaim("CL-1002", "pharmacy", std::nullopt, std::nullopt);
        addItem(bareClaim, 1, "sfda", "0412-220-03", "Amoxicillin 500 mg", 3, 12.5, 37.5, 30, 4.5, 7.5, "");

        // The authorisation must exist before the inpatient claim that refers to it. Its
        // payer_ref, not its own auth_no, is what the claim is expected to carry as preAuthRef.
        const std::int64_t stayAuth = db.execute(
            "INSERT INTO prior_auths (auth_no, visit_id, patient_id, coverage_id, status, payer_ref) VALUES "
            "('PA-7', ?, ?, ?, 'approved', 'AUTH-7781')",
            {stay, patient, coverage});
        inpatientClaim = addClaim("CL-1003", "institutional", stay, stayAuth);
        // The stored net is 0 although the item has a price. The message is expected to show
        // 100.01, which is 3 × 33.335 = 100.005 rounded to two decimals and also the stored payer
        // share.
        addItem(inpatientClaim, 1, "sbs", "96199-00-00", "Ward day", 3, 33.335, 0, 100.01, 0, 0, "");
        addDiagnosis(inpatientClaim, 1, "J18.9", "Pneumonia, unspecified", 1);

        // No VAT rate is given for this service, yet the test expects 15% in the message, so the
        // case covers a catalogue row that leaves the rate to its default.
        const std::int64_t mri = db.execute(
            "INSERT INTO service_catalog (code, name, std_system, std_code, price) VALUES ('MRI', 'MRI knee', 'sbs', "
            "'90901-00-00', 1800)");
        // The spaces around the justification are there to be trimmed: the test compares the text
        // without them. No visit is bound, so this request has no doctor, encounter or diagnoses
        // to draw on.
        priorAuth = db.execute(
            "INSERT INTO prior_auths (auth_no, patient_id, coverage_id, justification, total_requested) VALUES "
            "('PA-8', ?, ?, '  Knee pain for six weeks, no relief  ', 1800)",
            {patient, coverage});
        // Amount is the total for the line, not the price of one. With a quantity of 2 the message
        // must show a unit price of 1800 / 2 = 900 and tax on the full 1800. The line has no code
        // of its own.
        db.execute("INSERT INTO prior_auth_items (prior_auth_id, service_id, qty, amount) VALUES (?, ?, 2, 1800)", {priorAuth, mri});
    }

    // Visit and authorisation are optional and go into the row as they are, so std::nullopt gives
    // a claim without them. The fixed created_at lies on the day before the clock, which lets a
    // test see which of the two dates a message uses.
    std::int64_t addClaim(const std::string& no, const std::string& type, std::optional<std::int64_t> visit,
                          std::optional<std::int64_t> auth) {
        return company.db().execute(
            "INSERT INTO claims (claim_no, claim_type, visit_id, patient_id, coverage_id, payer_id, prior_auth_id, created_at) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, '2024-05-16T18:00:00.000')",
            {no, type, visit, patient, coverage, payer, auth});
    }
    // The amounts are six doubles in a row, so a swapped pair would compile. Their order is
    // quantity, unit price, net, payer share, VAT and patient share, with the tooth last.
    void addItem(std::int64_t claim, int seq, const std::string& system, const std::string& code, const std::string& display,
                 double qty, double price, double net, double payerShare, double vat, double patientShare,
                 const std::string& tooth) {
        company.db().execute(
            "INSERT INTO claim_items (claim_id, seq, std_system, std_code, display, qty, unit_price, net, payer_share, vat, "
            "patient_share, tooth_no) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            {claim, seq, system, code, display, qty, price, net, payerShare, vat, patientShare,
             tooth.empty() ? Value() : Value(tooth)});
    }
    // The primary mark is the integer 1 or 0 stored in is_primary, and seq gives the diagnosis its
    // place on the claim.
    void addDiagnosis(std::int64_t claim, int seq, const std::string& code, const std::string& display, int primary) {
        company.db().execute("INSERT INTO claim_diagnoses (claim_id, seq, code, display, is_primary) VALUES (?, ?, ?, ?, ?)",
                             {claim, seq, code, display, primary});
    }

    // A new service is made from the company's context on each call. The test of two checks a
    // second apart relies on this: it moves the clock and then asks for another service.
    NphiesService service() { return NphiesService(company.context()); }
    // Settings are read from the database at the time of the call. A test that keeps the returned
    // object goes on with those values even if the rows change afterwards.
    NphiesSettings settings() { return loadNphiesSettings(company.db(), {}); }
};

TEST(NphiesMessages, GoldenBundles) {
    Clinic clinic;
    NphiesService service = clinic.service();
    const NphiesSettings settings = clinic.settings();
    // Each message gets a builder with a countingBytes source of its own, so the generated ids do
    // not depend on how many messages were built before. A case can be added or moved without
    // changing the expected Bundles of the others.
    auto fresh = [&] { return service.makeBuilder(settings, countingBytes()); };

    // The name serves twice, as the trace shown on failure and as the key of the stored golden, so
    // renaming a case points it at a different golden. The lambdas capture by reference and run
    // while clinic, service and settings are alive.
    struct Golden {
        const char* name;
        std::function<FhirJson(FhirMessageBuilder&)> build;
    } goldens[] = {
        {"eligibility-request", [&](FhirMessageBuilder& b) { return service.buildEligibilityMessage(b, clinic.coverage, "2024-05-17"); }},
        {"claim-visit-doctor-dental", [&](FhirMessageBuilder& b) { return service.buildClaimMessage(settings, b, clinic.visitClaim); }},
        {"claim-without-visit", [&](FhirMessageBuilder& b) { return service.buildClaimMessage(settings, b, clinic.bareClaim); }},
        {"claim-inpatient", [&](FhirMessageBuilder& b) { return service.buildClaimMessage(settings, b, clinic.inpatientClaim); }},
        {"priorauth-without-visit", [&](FhirMessageBuilder& b) { return service.buildPriorAuthMessage(settings, b, clinic.priorAuth); }},
        {"poll-request", [&](FhirMessageBuilder& b) { return buildPollMessage(b); }},
    };
    // The rules are checked before the comparison, so a golden that was stored from a Bundle
    // breaking them still fails here. Matching the stored text alone would not show that.
    for (const Golden& g : goldens) {
        SCOPED_TRACE(g.name);
        FhirMessageBuilder builder = fresh();
        const FhirJson bundle = g.build(builder);
        expectMeetsRules(bundle);
        expectGolden(bundle, g.name);
    }
}

TEST(NphiesMessages, WhatEachMessageCarries) {
    Clinic clinic;
    NphiesService service = clinic.service();
    const NphiesSettings settings = clinic.settings();
    // One builder serves the four messages here, since the assertions look at content and position
    // and not at generated ids.
    FhirMessageBuilder builder = service.makeBuilder(settings, countingBytes());

    const FhirJson visit = service.buildClaimMessage(settings, builder, clinic.visitClaim);
    // Positions in the Bundle are fixed: entry 0 is the message header and entry 1 the Claim. With
    // a visit there are eight entries and entry 7 is the Encounter; without one the last two fall
    // away and six remain.
    const FhirJson& claim = visit["entry"][1]["resource"];
    EXPECT_EQ(visit["entry"].size(), 8u);
    EXPECT_EQ(claim["careTeam"][0]["qualification"]["coding"][0]["code"], "22.00") << "the dental clinic's practice code";
    // The second extension of an item is its tax. It must be the 12 stored on the item, 15% of the
    // payer's 80; working it out again from the net of 100 would give 15.
    EXPECT_EQ(claim["item"][0]["extension"][1]["valueMoney"]["value"], 12.0) << "the payer's VAT, not 15";
    EXPECT_EQ(claim["item"][1]["bodySite"]["coding"][0]["code"], "11");
    EXPECT_EQ(claim["total"]["value"], 350.5);
    EXPECT_EQ(claim["created"], "2024-05-17T09:00:00Z");

    const FhirJson bare = service.buildClaimMessage(settings, builder, clinic.bareClaim);
    const FhirJson& pharmacy = bare["entry"][1]["resource"];
    EXPECT_EQ(bare["entry"].size(), 6u) << "no Practitioner, no Encounter";
    EXPECT_EQ(pharmacy["extension"].size(), 1u) << "only the accounting period";
    // The claim row was created on the 16th and has no visit to date the service, so the day of
    // the clock, the 17th, is used.
    EXPECT_EQ(pharmacy["item"][0]["servicedDate"], "2024-05-17");
    EXPECT_EQ(pharmacy["item"][0]["extension"][1]["valueMoney"]["value"], 4.5);
    // No doctor means no care team, and an item pointing at a care team member that is not there
    // would refer to nothing. The key has to be absent, not empty.
    EXPECT_FALSE(pharmacy["item"][0].contains("careTeamSequence"));
    EXPECT_FALSE(pharmacy.contains("prescription")) << "no MedicationRequest references";

    const FhirJson stay = service.buildClaimMessage(settings, builder, clinic.inpatientClaim);
    EXPECT_EQ(stay["entry"][1]["resource"]["subType"]["coding"][0]["code"], "ip");
    // The number is the payer's reference on the linked authorisation, sent as a list with one
    // element.
    EXPECT_EQ(stay["entry"][1]["resource"]["insurance"][0]["preAuthRef"], FhirJson::array({"AUTH-7781"}));
    EXPECT_EQ(stay["entry"][1]["resource"]["item"][0]["net"]["value"], 100.01);
    EXPECT_EQ(stay["entry"][7]["resource"]["class"]["code"], "IMP");
    // The ward's specialty has no practice code setting, so the general code stands in. The dental
    // claim above is the opposite case.
    EXPECT_EQ(stay["entry"][1]["resource"]["careTeam"][0]["qualification"]["coding"][0]["code"], "08.00");

    const FhirJson auth = service.buildPriorAuthMessage(settings, builder, clinic.priorAuth);
    const FhirJson& request = auth["entry"][1]["resource"];
    EXPECT_EQ(request["use"], "preauthorization");
    EXPECT_EQ(request["type"]["coding"][0]["code"], "professional");
    EXPECT_EQ(request["supportingInfo"][0]["valueString"], "Knee pain for six weeks, no relief");
    EXPECT_EQ(request["item"][0]["unitPrice"]["value"], 900.0);
    EXPECT_EQ(request["item"][0]["extension"][1]["valueMoney"]["value"], 270.0) << "the service's 15% on 1800";
    // The key is present with an empty list when there is no visit or diagnosis, so a reader of
    // the message can index it without first testing for it.
    EXPECT_EQ(request["diagnosis"], FhirJson::array());
    EXPECT_EQ(request["item"][0]["productOrService"]["coding"][0]["code"], "90901-00-00")
        << "an item without a code of its own takes the catalogue's";
}

TEST(NphiesMessages, TwoEligibilityChecksASecondApartDiffer) {
    Clinic clinic;
    const NphiesSettings settings = clinic.settings();
    NphiesService first = clinic.service();
    // No byte source is passed, so the ids of the Bundle and its header are not the counted ones.
    // They have to differ between the two messages for the comparisons below to hold.
    FhirMessageBuilder one = first.makeBuilder(settings);
    const FhirJson a = first.buildEligibilityMessage(one, clinic.coverage, "2024-05-17");
    // One second is enough, because the request id ends in epoch milliseconds: 1715936400000
    // becomes 1715936401000. The second service is made after the clock has moved.
    clinic.company.setNow("2024-05-17 12:00:01");
    NphiesService second = clinic.service();
    FhirMessageBuilder two = second.makeBuilder(settings);
    const FhirJson b = second.buildEligibilityMessage(two, clinic.coverage, "2024-05-17");
    expectMeetsRules(a);
    expectMeetsRules(b);
    const FhirJson& ra = a["entry"][1]["resource"];
    const FhirJson& rb = b["entry"][1]["resource"];
    EXPECT_EQ(ra["id"], "elig-" + std::to_string(clinic.coverage) + "-1715936400000");
    EXPECT_EQ(rb["id"], "elig-" + std::to_string(clinic.coverage) + "-1715936401000");
    // The business identifier repeats the resource id, so a reply naming the request by either
    // value points to the same check.
    EXPECT_EQ(ra["identifier"][0]["value"], ra["id"]);
    EXPECT_NE(a["id"], b["id"]);
    EXPECT_NE(a["entry"][0]["resource"]["id"], b["entry"][0]["resource"]["id"]);
    // A payer without a licence is asked all the same, at the payer-licence path with an empty licence.
    clinic.company.db().execute("UPDATE payers SET nphies_id = NULL");
    // The builder and service from the second check are used again, so the changed licence must be
    // read from the database when the message is built and not remembered from before.
    const FhirJson c = second.buildEligibilityMessage(two, clinic.coverage, "2024-05-17");
    EXPECT_EQ(c["entry"][0]["resource"]["destination"][0]["endpoint"], "http://nphies.sa/license/payer-license/");
    EXPECT_EQ(c["entry"][3]["resource"]["identifier"][0]["value"], "");
    // Built all the same, but the empty licence is invalid: the exchange would refuse it, so it is not sent.
    EXPECT_FALSE(testing::nphiesBundleProblems(c).empty());
    // Building and sending are separate steps: the message is assembled with the empty licence,
    // and the check made before sending names this one gap and no other.
    EXPECT_EQ(outgoingRequestProblems(c), std::vector<std::string>{"معرّف الشركة في نفيس فارغ"});
}

TEST(NphiesMessages, APriorAuthorisationOfADentalVisit) {
    Clinic clinic;
    DataGateway& db = clinic.company.db();
    const std::int64_t auth = db.execute(
        "INSERT INTO prior_auths (auth_no, visit_id, patient_id, coverage_id) VALUES ('PA-9', ?, ?, ?)",
        {clinic.dentalVisit, clinic.patient, clinic.coverage});
    // The catalogue row gives the code system but no code, so the 'X-1' on the authorisation's own
    // line is the one that can be used. The MRI case shows the other direction.
    const std::int64_t service = db.execute("INSERT INTO service_catalog (code, name, std_system) VALUES ('RCT', 'Root canal', 'ada')");
    // The tooth is recorded on the visit's order. The authorisation line reaches it through
    // order_id, and the message shows it as bodySite 36.
    const std::int64_t order = db.execute("INSERT INTO visit_orders (visit_id, service_id, tooth_no) VALUES (?, ?, '36')",
                                          {clinic.dentalVisit, service});
    // A quantity of 0 would make amount divided by quantity meaningless, so the expected unit
    // price is the whole 700.
    db.execute("INSERT INTO prior_auth_items (prior_auth_id, order_id, service_id, std_code, qty, amount) VALUES (?, ?, ?, 'X-1', 0, 700)",
               {auth, order, service});
    // The secondary diagnosis is inserted first on purpose. If the message followed insertion
    // order, K04.1 would lead and the expectation on the primary would fail.
    db.execute("INSERT INTO visit_diagnoses (visit_id, code, is_primary) VALUES (?, 'K04.1', 0)", {clinic.dentalVisit});
    db.execute("INSERT INTO visit_diagnoses (visit_id, code, is_primary) VALUES (?, 'K04.0', 1)", {clinic.dentalVisit});
    NphiesService nphies = clinic.service();
    const NphiesSettings settings = clinic.settings();
    FhirMessageBuilder builder = nphies.makeBuilder(settings, countingBytes());
    const FhirJson bundle = nphies.buildPriorAuthMessage(settings, builder, auth);
    expectMeetsRules(bundle);
    const FhirJson& request = bundle["entry"][1]["resource"];
    EXPECT_EQ(request["type"]["coding"][0]["code"], "oral");
    EXPECT_EQ(request["meta"]["profile"][0], "http://nphies.sa/fhir/ksa/nphies-fs/StructureDefinition/oral-priorauth|1.0.0");
    EXPECT_EQ(request["diagnosis"][0]["diagnosisCodeableConcept"]["coding"][0]["code"], "K04.0") << "the primary first";
    EXPECT_EQ(request["item"][0]["productOrService"]["coding"][0]["code"], "X-1");
    EXPECT_EQ(request["item"][0]["bodySite"]["coding"][0]["code"], "36");
    EXPECT_EQ(request["item"][0]["unitPrice"]["value"], 700.0) << "no quantity: the whole amount";
    EXPECT_EQ(bundle["entry"][7]["resource"]["status"], "planned");
}

// Prior authorisations of each care setting, as the exchange's profiles fix them: a dental or eye visit is
// ambulatory with sub-type "op" and the authorisation encounter profile, an emergency included; an oral
// request carries the visit's chief complaint; a stay is institutional; every item carries its tax.
TEST(NphiesMessages, PriorAuthorisationsMeetTheirProfiles) {
    struct Case {
        const char* name;
        const char* specialty;
        const char* visitType;
        const char* complaint;
        const char* type;
        const char* subType;
        const char* encounterProfile;
        const char* encounterClass;
    } cases[] = {
        {"dental visit", "dental", "new", "Pain lower left molar", "oral", "op", "encounter-auth-AMB", "AMB"},
        {"dental emergency", "dental", "emergency", "Swelling since last night", "oral", "op", "encounter-auth-AMB", "AMB"},
        {"eye emergency", "eye", "emergency", nullptr, "vision", "op", "encounter-auth-AMB", "AMB"},
        {"eye follow-up", "eye", "follow_up", "Blurred vision", "vision", "op", "encounter-auth-AMB", "AMB"},
        {"inpatient stay", "internal", "inpatient", nullptr, "institutional", "ip", "encounter", "IMP"},
        {"medical emergency", "internal", "emergency", nullptr, "professional", "emr", "encounter", "EMER"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Clinic clinic;
        DataGateway& db = clinic.company.db();
        // The case's specialty is put on a new clinic with its own doctor, because the request
        // type follows from it: dental gives oral and eye gives vision. The fixture's clinics stay
        // as they are.
        const std::int64_t clinicId = db.execute("INSERT INTO clinics (name, specialty) VALUES ('x', ?)", {c.specialty});
        const std::int64_t doctor = db.execute(
            "INSERT INTO doctors (name, name_en, clinic_id, license_no) VALUES ('د. ريم', 'Dr. Reem', ?, 'SCFHS-9001')", {clinicId});
        const std::int64_t visit = db.execute(
            "INSERT INTO visits (visit_no, patient_id, doctor_id, clinic_id, coverage_id, visit_date, visit_type, chief_complaint) "
            "VALUES ('V9', ?, ?, ?, ?, '2024-05-16', ?, ?)",
            {clinic.patient, doctor, clinicId, clinic.coverage, c.visitType, c.complaint ? Value(c.complaint) : Value()});
        // One primary diagnosis is enough for the message rules, and it is the same code in each
        // case so that only specialty, visit type and complaint vary.
        db.execute("INSERT INTO visit_diagnoses (visit_id, code, is_primary) VALUES (?, 'K04.0', 1)", {visit});
        const std::int64_t auth = db.execute(
            "INSERT INTO prior_auths (auth_no, visit_id, patient_id, coverage_id, justification) VALUES ('PA-9', ?, ?, ?, 'Needed')",
            {visit, clinic.patient, clinic.coverage});
        const std::int64_t service = db.execute(
            "INSERT INTO service_catalog (code, name, std_system, std_code, vat_rate) VALUES ('S', 'Procedure', 'sbs', '97411-00-00', 15)");
        db.execute("INSERT INTO prior_auth_items (prior_auth_id, service_id, qty, amount) VALUES (?, ?, 1, 700)", {auth, service});
        NphiesService nphies = clinic.service();
        const NphiesSettings settings = clinic.settings();
        FhirMessageBuilder builder = nphies.makeBuilder(settings, countingBytes());
        const FhirJson bundle = nphies.buildPriorAuthMessage(settings, builder, auth);
        const FhirJson& request = bundle["entry"][1]["resource"];
        const FhirJson& encounter = bundle["entry"][7]["resource"];
        EXPECT_EQ(request["type"]["coding"][0]["code"], c.type);
        EXPECT_EQ(request["subType"]["coding"][0]["code"], c.subType);
        EXPECT_EQ(encounter["meta"]["profile"][0], nphiesProfileUrl(c.encounterProfile));
        EXPECT_EQ(encounter["class"]["code"], c.encounterClass);
        // The rate is on the service, 15, and the line's amount is 700, so the tax is 700 × 15 /
        // 100 = 105 whatever the care setting.
        EXPECT_EQ(request["item"][0]["extension"][1]["valueMoney"]["value"], 105.0) << "15% of 700";
        const FhirJson& info = request["supportingInfo"];
        // The vision profiles close supportingInfo to attachments and information: the visit's complaint
        // stays out of them.
        if (c.complaint && std::string(c.type) != "vision") {
            // The complaint comes first and the justification second, with sequence numbers
            // counted from 1. Without a complaint, or for a vision request, the justification is
            // the single entry.
            ASSERT_EQ(info.size(), 2u);
            EXPECT_EQ(info[0]["category"]["coding"][0]["code"], "chief-complaint");
            EXPECT_EQ(info[0]["code"]["text"], c.complaint);
            EXPECT_EQ(info[1]["sequence"], 2);
            EXPECT_EQ(info[1]["valueString"], "Needed");
        } else {
            ASSERT_EQ(info.size(), 1u);
            EXPECT_EQ(info[0]["category"]["coding"][0]["code"], "info");
        }
        // Only an oral request without a complaint is refused, and then before it is sent.
        const std::vector<std::string> gaps = outgoingRequestProblems(bundle);
        if (!c.complaint && std::string(c.type) == "oral") EXPECT_EQ(gaps, std::vector<std::string>{"الشكوى الرئيسية للزيارة فارغة"});
        else EXPECT_EQ(gaps, std::vector<std::string>{});
        expectMeetsRules(bundle);
    }
}

// What a request lacks is named before it leaves; the message rules of the exchange say the same.
TEST(NphiesMessages, GapsAreNamedBeforeSending) {
    // Each case is one SQL change to a complete set of records and the text expected for it. The
    // priorAuth flag picks which message is built, because the complaint is asked of the oral
    // authorisation and not of the claim.
    struct Case {
        const char* name;
        const char* change;
        std::string gap;
        bool priorAuth = false;
    } cases[] = {
        {"doctor without licence", "UPDATE doctors SET license_no = NULL", "الرقم المهني للطبيب (الهيئة السعودية للتخصصات) فارغ"},
        {"patient without id", "UPDATE patients SET id_no = NULL", "رقم هوية المريض فارغ"},
        {"patient without any name", "UPDATE patients SET name_en = '  ', name = ' '", "اسم المريض فارغ"},
        {"card without member number", "UPDATE patient_coverages SET member_no = ''", "رقم العضوية فارغ"},
        {"service without code", "UPDATE claim_items SET std_code = NULL", "الخدمة «Consultation» بلا رمز موحّد"},
        {"oral request without complaint", "UPDATE visits SET chief_complaint = NULL", "الشكوى الرئيسية للزيارة فارغة", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Clinic clinic;
        DataGateway& db = clinic.company.db();
        // The complaint is filled in first so that the case that clears it starts from a request
        // without gaps, like the others.
        db.execute("UPDATE visits SET chief_complaint = 'Toothache' WHERE id = ?", {clinic.dentalVisit});
        const std::int64_t auth = db.execute(
            "INSERT INTO prior_auths (auth_no, visit_id, patient_id, coverage_id) VALUES ('PA-9', ?, ?, ?)",
            {clinic.dentalVisit, clinic.patient, clinic.coverage});
        const std::int64_t service =
            db.execute("INSERT INTO service_catalog (code, name, std_system, std_code) VALUES ('RCT', 'Root canal', 'ada', 'D-1')");
        db.execute("INSERT INTO prior_auth_items (prior_auth_id, service_id, qty, amount) VALUES (?, ?, 1, 700)", {auth, service});
        NphiesService nphies = clinic.service();
        const NphiesSettings settings = clinic.settings();
        // The message is built anew on each call with a new builder, so the second call reads the
        // rows as they are after the change.
        auto build = [&] {
            FhirMessageBuilder builder = nphies.makeBuilder(settings, countingBytes());
            return c.priorAuth ? nphies.buildPriorAuthMessage(settings, builder, auth)
                               : nphies.buildClaimMessage(settings, builder, clinic.visitClaim);
        };
        const FhirJson before = build();
        // The request must be complete before the change. Otherwise a gap found afterwards could
        // have been there all along and would prove nothing about the change.
        EXPECT_EQ(outgoingRequestProblems(before), std::vector<std::string>{});
        expectMeetsRules(before);
        // These updates have no WHERE, so they reach further than the row named in the gap:
        // clearing std_code touches both items of the visit's claim. This is why the expected gap
        // is searched for in the list and not compared with all of it.
        db.execute(c.change);
        const FhirJson after = build();
        const std::vector<std::string> gaps = outgoingRequestProblems(after);
        EXPECT_NE(std::find(gaps.begin(), gaps.end(), c.gap), gaps.end()) << (gaps.empty() ? "no gap" : gaps.front());
        // A missing name is left out of this check, so for that case the test claims only that our
        // own check names it, not that the exchange's rules do.
        if (c.gap != "اسم المريض فارغ")
            EXPECT_FALSE(testing::nphiesBundleProblems(after).empty()) << "the exchange's rules refuse it too";
        try {
            requireSendableRequest(after);
            ADD_FAILURE() << "not refused";
        } catch (const BusinessRuleError& e) {
            // The refusal is a fixed opening followed by the first gaps, joined by a middle dot.
            // At most three are written out; a fourth would be in the list but not in the text.
            EXPECT_EQ(std::string(e.what()), kRequestNotSent + gaps.front() + (gaps.size() > 1 ? " · " + gaps[1] : std::string()) +
                                                 (gaps.size() > 2 ? " · " + gaps[2] : std::string()));
        }
    }
}

// A medication is named by the GTIN of its concept, never by the drug's registration number.
TEST(NphiesMessages, PharmacyItemsCarryTheGtin) {
    Clinic clinic;
    NphiesService service = clinic.service();
    const NphiesSettings settings = clinic.settings();
    FhirMessageBuilder builder = service.makeBuilder(settings, countingBytes());
    const FhirJson bundle = service.buildClaimMessage(settings, builder, clinic.bareClaim);
    const FhirJson& coding = bundle["entry"][1]["resource"]["item"][0]["productOrService"]["coding"][0];
    EXPECT_EQ(coding["system"], "http://nphies.sa/terminology/CodeSystem/medication-codes");
    EXPECT_EQ(coding["code"], "06285101000249") << "the 13-digit GTIN written with 14 digits";
    expectMeetsRules(bundle);
    // A prior authorisation asking only for a medication is a pharmacy request naming the drug by its GTIN.
    DataGateway& db = clinic.company.db();
    // The catalogue holds the registration number as the code and a VAT rate of 0. The line of 3
    // at 12.5 comes to 37.5, and the GTIN has to be found through drug_codes as it is for the
    // claim.
    const std::int64_t drug = db.execute(
        "INSERT INTO service_catalog (code, name, std_system, std_code, price, vat_rate) VALUES ('AMX', 'Amoxicillin 500 mg', "
        "'sfda', '0412-220-03', 12.5, 0)");
    const std::int64_t auth = db.execute("INSERT INTO prior_auths (auth_no, patient_id, coverage_id) VALUES ('PA-12', ?, ?)",
                                         {clinic.patient, clinic.coverage});
    db.execute("INSERT INTO prior_auth_items (prior_auth_id, service_id, qty, amount) VALUES (?, ?, 3, 37.5)", {auth, drug});
    FhirMessageBuilder forAuth = service.makeBuilder(settings, countingBytes());
    const FhirJson pharmacyAuth = service.buildPriorAuthMessage(settings, forAuth, auth);
    const FhirJson& request = pharmacyAuth["entry"][1]["resource"];
    EXPECT_EQ(request["type"]["coding"][0]["code"], "pharmacy");
    EXPECT_EQ(request["meta"]["profile"][0], nphiesProfileUrl("pharmacy-priorauth"));
    EXPECT_EQ(request["item"][0]["productOrService"]["coding"][0]["code"], "06285101000249");
    expectMeetsRules(pharmacyAuth);
    EXPECT_EQ(outgoingRequestProblems(pharmacyAuth), std::vector<std::string>{});

    // A drug whose GTIN is not known keeps its number and is refused before sending.
    clinic.company.db().execute("DELETE FROM drug_codes");
    // A builder is made after the deletion. The old number then stays in the message, so that the
    // gap text can name the drug while the request is held back.
    FhirMessageBuilder again = service.makeBuilder(settings, countingBytes());
    const FhirJson unknown = service.buildClaimMessage(settings, again, clinic.bareClaim);
    EXPECT_EQ(unknown["entry"][1]["resource"]["item"][0]["productOrService"]["coding"][0]["code"], "0412-220-03");
    EXPECT_EQ(outgoingRequestProblems(unknown), std::vector<std::string>{"الدواء «Amoxicillin 500 mg» بلا رمز GTIN من 14 رقمًا"});
    EXPECT_FALSE(testing::nphiesBundleProblems(unknown).empty());
    // Thirteen digits get a leading zero, and fourteen pass once the spaces around them are
    // trimmed. A value with hyphens, one of 7 digits and one of 15 all give no GTIN, so a
    // registration number is not taken for one.
    EXPECT_EQ(medicationGtin("6285101000249"), "06285101000249");
    EXPECT_EQ(medicationGtin(" 06285101000249 "), "06285101000249");
    EXPECT_EQ(medicationGtin("0003-116216-39502"), std::nullopt);
    EXPECT_EQ(medicationGtin("1234567"), std::nullopt);
    EXPECT_EQ(medicationGtin("123456789012345"), std::nullopt);
}

TEST(NphiesMessages, TheCoveragesPartiesAndMissingRows) {
    Clinic clinic;
    DataGateway& db = clinic.company.db();
    // A claim recorded for another patient still names the coverage's own patient.
    const std::int64_t other = clinic.company.addPatient("F-2");
    // The claim's own patient_id is changed and the coverage is left alone. Entry 4 of this Bundle
    // is the Patient, and its id must still be the coverage's patient, since the member number
    // belongs to that person.
    db.execute("UPDATE claims SET patient_id = ? WHERE id = ?", {other, clinic.bareClaim});
    NphiesService service = clinic.service();
    const NphiesSettings settings = clinic.settings();
    FhirMessageBuilder builder = service.makeBuilder(settings, countingBytes());
    const FhirJson bundle = service.buildClaimMessage(settings, builder, clinic.bareClaim);
    EXPECT_EQ(bundle["entry"][4]["resource"]["id"], std::to_string(clinic.patient));

    // No visit and an unknown visit both give an empty optional and no exception, so a message can
    // be built without a doctor. For a real visit the row also has the practice code worked out
    // from the clinic's specialty.
    EXPECT_EQ(service.loadVisitDoctor(std::nullopt, settings), std::nullopt);
    EXPECT_EQ(service.loadVisitDoctor(9999, settings), std::nullopt);
    EXPECT_EQ(service.loadVisitRow(9999), std::nullopt);
    EXPECT_EQ(service.loadVisitDoctor(clinic.dentalVisit, settings)->text("practice_code"), "22.00");

    // Only NphiesException is caught here; an error of another type leaves the lambda and fails
    // the test. A call that succeeds returns a text of its own, so it cannot be taken for the
    // refusal.
    auto refusal = [&](auto build) {
        try {
            build();
        } catch (const NphiesException& e) {
            return e.message();
        }
        return std::string("no refusal");
    };
    EXPECT_EQ(refusal([&] { service.buildClaimMessage(settings, builder, 9999); }), kNphiesRowNotFound);
    EXPECT_EQ(refusal([&] { service.buildPriorAuthMessage(settings, builder, 9999); }), kNphiesRowNotFound);
    // Here the coverage is still there but its payer is gone. A row that is missing behind the one
    // asked for is refused with the same text as an unknown id.
    db.execute("DELETE FROM payers");
    EXPECT_EQ(refusal([&] { service.buildEligibilityMessage(builder, clinic.coverage, "2024-05-17"); }), kNphiesRowNotFound);
    // The count covers the builds that succeeded and those that were refused. Logging belongs to
    // sending, so viewing or checking a message leaves no trace in the log.
    EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM nphies_messages"), 0) << "nothing is logged by the assembly";
}

}  // namespace
}  // namespace tesvar
