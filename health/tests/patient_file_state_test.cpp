// What the patients list and the patient file show, from their state: the newest search wins, the row's
// subtitle, the exemption note's order, the amount-due chip, card lines, the first 10 visits and 30 results,
// and the payment-method entries.
#include <gtest/gtest.h>

#include <memory>

#include "health/clinic/patient_file_state.h"
#include "health/clinic/patient_store.h"
#include "health/testing/health_fixture.h"

namespace tesvar {
namespace {

using testing::HealthCompany;

// The token decides, not the order of arrival: beginSearch hands out an int for each search, and
// applySearch takes an answer only for the newest one and returns whether it did. The later token
// is answered first here, so a state that simply kept the last answer to arrive would end on the
// rows of "10".
TEST(PatientListState, AnAnswerANewerSearchOvertookIsDropped) {
    HealthCompany company;
    PatientListState state(company.context());
    Patient a, b;
    a.name = "من 10";
    b.name = "من 1001";
    const int early = state.beginSearch("10");
    const int late = state.beginSearch("1001");
    EXPECT_TRUE(state.applySearch(late, {b}));
    EXPECT_FALSE(state.applySearch(early, {a})) << "\"10\" answering after \"1001\"";
    ASSERT_EQ(state.rows().size(), 1u);
    EXPECT_EQ(state.rows().front().name, "من 1001");
    EXPECT_EQ(state.text(), "1001");
    EXPECT_TRUE(state.canCreate());
    // Creating a file needs more than the view right: the same check that holds for the fixture's
    // default context fails when only clinic.patients.view is granted.
    EXPECT_FALSE(PatientListState(company.context(std::set<std::string>{"clinic.patients.view"})).canCreate());
}

// The parts are joined by " · " and a missing one leaves no stray separator. The second argument
// is today's date, passed in so that ages can be checked: born 1990-03-21, the patient is still 34
// on 2025-02-28 because the birthday is three weeks away.
TEST(PatientListState, RowSubtitleShowsOnlyThePartsThatExist) {
    struct Case {
        const char* what;
        Patient patient;
        std::string subtitle;
    };
    Patient full;
    full.englishName = "Sarah";
    full.idNo = "1023456789";
    full.mobile = "0551234567";
    full.birthDate = "1990-03-21";
    Patient iqama;
    iqama.idType = "iqama";
    iqama.idNo = "2123456789";
    // A birth date that can't be read drops the age from the subtitle; the rest of the line still
    // appears.
    iqama.birthDate = "not a date";
    Patient leap;
    // Born on 29 February, the patient gains a year on 1 March in a year without that day: 24 on
    // 2025-02-28, and 25 on 2025-03-01 in the check after the table.
    leap.birthDate = "2000-02-29";
    for (const Case& c : std::vector<Case>{
             {"every part", full, "Sarah · هوية وطنية: 1023456789 · 0551234567 · 34 سنة"},
             {"no age without a date", iqama, "إقامة: 2123456789"},
             {"29 February", leap, "24 سنة"},
             {"nothing", Patient{}, ""}})
        EXPECT_EQ(patientRowSubtitle(c.patient, "2025-02-28"), c.subtitle) << c.what;
    EXPECT_EQ(patientRowSubtitle(leap, "2025-03-01"), "25 سنة");
    Patient p;
    p.fileNo = "1001";
    p.name = "سارة";
    EXPECT_EQ(patientRowTitle(p), "1001 — سارة");
}

// The order of the tests matters because one patient can meet several: the switched-off setting
// beats a citizen's identity number, and the Saudi nationality beats a passport as identity type.
// Only when nothing applies does the note say that the patient is not exempt.
TEST(PatientFileState, ExemptionNoteTakesTheFirstThatApplies) {
    HealthCompany company;
    struct Case {
        const char* what;
        // Empty means that the key is absent from the settings, which is not the same as "0": the
        // citizen row has no setting and is still exempt, so the rule is on by default.
        std::optional<std::string> setting;
        std::string basis, nationality, idType, idNo, spouse;
        ClinicLine note;
    };
    // The two spouse rows differ on purpose. With nothing typed the note asks for the number; with
    // 12345 typed it states the format, ten digits starting with 1.
    const std::vector<Case> cases = {
        {"rule off whatever the form holds", "0", "auto", "", "national", "1023456789", "",
         {"الإعفاء معطّل في إعدادات العيادات", ClinicTone::muted}},
        {"citizen by national id", std::nullopt, "auto", "", "national", "1023456789", "", {"معفى من الضريبة — مواطن", ClinicTone::success}},
        {"nationality السعودية, any id type", "1", "auto", "السعودية", "passport", "1023456789", "",
         {"معفى من الضريبة — مواطن", ClinicTone::success}},
        {"spouse id empty", "1", "spouse", "", "national", "", "", {"اكتب هوية الزوج المواطن", ClinicTone::warning}},
        {"spouse id 12345", "1", "spouse", "", "national", "", "12345", {"هوية الزوج المواطن عشرة أرقام تبدأ بالرقم 1", ClinicTone::warning}},
        {"a resident", "1", "auto", "", "iqama", "2123456789", "", {"غير معفى من الضريبة", ClinicTone::muted}},
    };
    for (const Case& c : cases) {
        HealthContext context = company.context();
        // A new map for each case replaces the fixture's settings in a copy of the context, so
        // that one row's setting can't leak into the next.
        auto settings = std::make_shared<LedgerSettings>();
        if (c.setting) settings->emplace("clinic.citizen_vat_exempt", *c.setting);
        context.settings = settings;
        // The state is built on a blank record while the values under test go in through vatNote's
        // argument: the note follows what the form holds at the moment, not the record that was
        // opened.
        PatientFileState state(context, Patient{});
        Patient typed;
        typed.vatBasis = c.basis;
        if (!c.nationality.empty()) typed.nationality = c.nationality;
        typed.idType = c.idType;
        if (!c.idNo.empty()) typed.idNo = c.idNo;
        if (!c.spouse.empty()) typed.citizenSpouseId = c.spouse;
        EXPECT_EQ(state.vatNote(typed), c.note) << c.what;
    }
}

TEST(PatientFileState, TitleDueChipCardsVisitsAndResults) {
    HealthCompany company;
    // Card validity is judged against the company's clock, so it is pinned: on 2025-06-15 a card
    // that ran out on 2025-06-14 is no longer valid, whatever day the test runs.
    company.setNow("2025-06-15 10:00:00");
    PatientFileState fresh(company.context(), Patient{});
    EXPECT_EQ(fresh.title(), "ملف مريض جديد");
    Patient p;
    p.id = 5;
    p.fileNo = "1001";
    PatientFileState state(company.context(), p);
    EXPECT_EQ(state.title(), "ملف 1001");
    // The chip appears only for an amount that is still above zero at two decimals. 0.004 would
    // read 0.00 and gets none, a credit of -20 gets none either, and 230 is written as 230.00.
    for (const auto& [due, chip] : std::vector<std::pair<double, std::optional<std::string>>>{
             {0, std::nullopt}, {-20, std::nullopt}, {0.004, std::nullopt}, {230, "مستحق: 230.00"}}) {
        PatientFileData data;
        data.due = due;
        state.apply(data);
        EXPECT_EQ(state.dueChip(), chip) << due;
    }

    PatientCoverage card;
    card.payerName = "بوبا";
    card.memberNo = "M-7";
    card.className = "VIP";
    card.isPrimary = true;
    card.isActive = true;
    card.relation = "child";
    card.expiryDate = "2025-12-31";
    EXPECT_EQ(state.cardTitle(card), "بوبا — M-7 (VIP) · أساسية");
    EXPECT_EQ(state.cardSubtitle(card), "سارية حتى 2025-12-31 · ابن/ابنة");
    EXPECT_TRUE(state.cardValidToday(card));
    // Each card below is a copy of the one before it with a few fields changed, so a differing
    // answer can be traced to those fields. Changing an earlier card also changes the later ones.
    PatientCoverage expired = card;
    expired.className.reset();
    expired.isPrimary = false;
    expired.expiryDate = "2025-06-14";
    EXPECT_EQ(state.cardTitle(expired), "بوبا — M-7");
    EXPECT_FALSE(state.cardValidToday(expired));
    PatientCoverage open = expired;
    // With no expiry date the subtitle shows a dash in its place, and the card counts as valid
    // with no end.
    open.expiryDate.reset();
    EXPECT_EQ(state.cardSubtitle(open), "سارية حتى — · ابن/ابنة");
    EXPECT_TRUE(state.cardValidToday(open)) << "started, active and no expiry";
    PatientCoverage off = open;
    // Only the active flag differs from the card before, so this alone makes a card invalid today.
    off.isActive = false;
    EXPECT_FALSE(state.cardValidToday(off));

    // Cash is there even without cards. Its id is empty, which is how a caller tells it from a
    // card.
    EXPECT_EQ(paymentChoiceEntries({}), (std::vector<PaymentChoiceEntry>{{std::nullopt, "نقدي"}}));
    card.id = 3;
    expired.id = 4;
    // The entries follow the order of the cards given and carry their ids. The expired card 4 is
    // listed as well: building the entries doesn't filter by validity.
    EXPECT_EQ(paymentChoiceEntries({card, expired}),
              (std::vector<PaymentChoiceEntry>{{std::nullopt, "نقدي"}, {3, "تأمين: بوبا — M-7 (VIP)"}, {4, "تأمين: بوبا — M-7"}}));

    // Visits and results as the store gives them.
    PatientStore store(company.context());
    Patient saved;
    saved.name = "سارة";
    store.savePatient(saved);
    const auto doctor = company.db().execute("INSERT INTO doctors (name) VALUES ('د. سالم')");
    // Twelve visits go past the limit of ten. Days below 10 get a leading zero so that the dates
    // have the form 2025-05-01 and sort correctly as text; the newest, 2025-05-12, has to come
    // first.
    for (int day = 1; day <= 12; ++day)
        company.db().execute("INSERT INTO visits (patient_id, doctor_id, visit_date) VALUES (?, ?, ?)",
                             {*saved.id, doctor, "2025-05-" + std::string(day < 10 ? "0" : "") + std::to_string(day)});
    const auto service = company.addService({.code = "LAB", .category = "lab"});
    // The lowest id is the visit inserted first, that of 2025-05-01, which is why this date stands
    // on the result lines checked below.
    const auto visit = company.db().query("SELECT id FROM visits ORDER BY id LIMIT 1").front()["id"];
    const auto order = company.db().execute("INSERT INTO visit_orders (visit_id, service_id) VALUES (?, ?)", {visit, service});
    const auto sample = company.db().execute(
        "INSERT INTO lab_samples (order_id, visit_id, barcode, status) VALUES (?, ?, 'B1', 'verified')", {order, visit});
    // The loop goes through these in turn by i % 5, so T0 to T4 show one flag each: H gives ↑, L
    // gives ↓ and A gives !, all three in the danger tone, while N and an empty flag add no mark
    // and stay plain.
    const std::vector<std::string> flags = {"H", "L", "A", "N", ""};
    // Forty results go past the limit of thirty.
    for (int i = 0; i < 40; ++i) {
        const auto test = company.db().execute("INSERT INTO lab_tests (service_id, seq, name) VALUES (?, ?, ?)",
                                               {service, i, "T" + std::to_string(i)});
        company.db().execute("INSERT INTO lab_results (sample_id, test_id, value, flag, unit) VALUES (?, ?, '5', ?, 'mg')",
                             {sample, test, flags[static_cast<std::size_t>(i) % flags.size()]});
    }
    PatientFileState file(company.context(), saved);
    // load is called on the class with a context and an id and returns plain data; the lines below
    // exist only once apply has handed that data to the state.
    file.apply(PatientFileState::load(company.context(), *saved.id));
    const auto visits = file.visitLines();
    ASSERT_EQ(visits.size(), 10u);
    EXPECT_EQ(visits.front().text, "• 2025-05-12 — د. سالم");
    const auto results = file.resultLines();
    ASSERT_EQ(results.size(), 30u);
    EXPECT_EQ(results[0], (ClinicLine{"• 2025-05-01 — T0: 5 mg ↑", ClinicTone::danger}));
    EXPECT_EQ(results[1], (ClinicLine{"• 2025-05-01 — T1: 5 mg ↓", ClinicTone::danger}));
    EXPECT_EQ(results[2], (ClinicLine{"• 2025-05-01 — T2: 5 mg !", ClinicTone::danger}));
    EXPECT_EQ(results[3], (ClinicLine{"• 2025-05-01 — T3: 5 mg", ClinicTone::plain}));
    EXPECT_EQ(results[4], (ClinicLine{"• 2025-05-01 — T4: 5 mg", ClinicTone::plain}));

    EXPECT_TRUE(file.showsMedicalRecord());
    // The medical part depends on the rights in the context, not on the record: it is the same
    // saved patient, now with the view right alone.
    EXPECT_FALSE(PatientFileState(company.context(std::set<std::string>{"clinic.patients.view"}), saved).showsMedicalRecord());
}

// The list's search and the file's save run on the company file; the trimmed record is what is stored.
TEST(PatientFileState, TheListFindsFilesAndTheFormSavesTheRecordTrimmed) {
    HealthCompany company;
    Patient typed;
    typed.name = "سارة";
    typed.englishName = "  Sarah ";
    typed.mobile = "   ";
    typed.alertNote = " ربو ";
    typed.idNo = "1023456789";
    PatientFileState fresh(company.context(), Patient{});
    // toSave only prepares the record: it trims, clears blank fields and fills in the defaults.
    // Writing it is the separate call to save below.
    const Patient p = fresh.toSave(typed);
    EXPECT_EQ(p.englishName, "Sarah");
    EXPECT_FALSE(p.mobile) << "a blank field is cleared";
    EXPECT_EQ(p.alertNote, "ربو");
    EXPECT_EQ(p.idType, "national") << "no identity type chosen";
    EXPECT_EQ(p.vatBasis, "auto") << "no exemption basis chosen";
    // The id and the file number are read from the returned record, since the one passed in is
    // const and stays without them.
    const Patient saved = PatientFileState::save(company.context(), p);
    ASSERT_TRUE(saved.id);
    EXPECT_FALSE(saved.fileNo.empty()) << "a new file is numbered";
    EXPECT_EQ(queryScalar(company.db(), "SELECT name_en FROM patients WHERE id = ?", {*saved.id})->toText(), "Sarah");
    // A cleared field is stored as NULL, not as an empty text.
    EXPECT_TRUE(queryScalar(company.db(), "SELECT mobile FROM patients WHERE id = ?", {*saved.id})->isNull());

    // The stored record keeps what the form does not show; the typed fields replace the rest.
    PatientFileState existing(company.context(), saved);
    Patient retyped = saved;
    retyped.name = "سارة علي";
    retyped.idType = "iqama";
    // The state was built on the saved record, so id and file number come through and the save
    // below updates that file. The search after it relies on this: it expects one file under the
    // number, with the new name.
    const Patient again = existing.toSave(retyped);
    EXPECT_EQ(again.id, saved.id);
    EXPECT_EQ(again.fileNo, saved.fileNo);
    EXPECT_EQ(again.idType, "iqama");
    PatientFileState::save(company.context(), again);

    const auto found = PatientListState::findFiles(company.context(), saved.fileNo);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found.front().name, "سارة علي");
    EXPECT_TRUE(PatientListState::findFiles(company.context(), "لا أحد").empty());
    // The record itself is valid and was saved a moment ago with full rights, so the exception can
    // only come from the context's rights.
    EXPECT_THROW(PatientFileState::save(company.context(std::set<std::string>{"clinic.patients.view"}), again), std::exception)
        << "the save re-tests the right";

    Patient woman, man;
    woman.gender = "female";
    man.gender = "male";
    // Only "female" has an icon of its own; a patient with no gender set shares the one for
    // "male".
    EXPECT_EQ(patientRowIcon(woman), "user-circle");
    EXPECT_EQ(patientRowIcon(man), "user");
    EXPECT_EQ(patientRowIcon(Patient{}), "user");
}

// The same token rule as for the list's search: beginLoad numbers the loads, and applyLoad refuses
// one that a later beginLoad has overtaken. The amounts 50 and 10 tell which of the two answers
// was kept.
TEST(PatientFileState, AnOvertakenLoadOfTheFileIsDropped) {
    HealthCompany company;
    Patient p;
    p.name = "بدر";
    const Patient saved = PatientFileState::save(company.context(), p);
    PatientFileState state(company.context(), saved);
    const auto early = state.beginLoad();
    const auto late = state.beginLoad();
    PatientFileData newer;
    newer.due = 50;
    PatientFileData older;
    older.due = 10;
    EXPECT_TRUE(state.applyLoad(late, newer));
    EXPECT_FALSE(state.applyLoad(early, older)) << "the first load answering last";
    EXPECT_EQ(state.data().due, 50);
}

// The card dialog's choices read the payer's policies and the policy's classes again, and a choice higher up
// clears the ones below it; the save stores the card with its subscriber's texts trimmed.
TEST(InsuranceCardState, ChoicesReadTheirListsAndTheSaveStoresTheCard) {
    HealthCompany company;
    Patient p;
    p.name = "أمل";
    const std::int64_t patient = *PatientFileState::save(company.context(), p).id;
    EXPECT_TRUE(InsuranceCardState::activePayers(company.context()).empty());
    const std::int64_t bupa = company.addPayer({});
    const std::int64_t tawuniya = company.addPayer({.name = "التعاونية"});
    company.addPayer({.name = "موقوفة", .active = false});
    // One policy for this payer and two for the other, so that the size of the list alone shows
    // whose policies were read.
    const std::int64_t bupaPolicy = company.addPolicy(bupa, "B-1");
    const std::int64_t gold = company.addClass(bupaPolicy, {.name = "ذهبية", .copayPct = 10});
    company.addPolicy(tawuniya, "T-1");
    company.addPolicy(tawuniya, "T-2");

    const auto payers = InsuranceCardState::activePayers(company.context());
    ASSERT_EQ(payers.size(), 2u) << "an inactive payer is not offered";
    const PatientCoverage fresh = InsuranceCardState::newCard(patient, payers);
    EXPECT_EQ(fresh.patientId, patient);
    // A new card starts on the first payer of the list, as the patient's own, primary and active.
    EXPECT_EQ(fresh.payerId, payers.front().id.value_or(0));
    EXPECT_EQ(fresh.relation, "self");
    EXPECT_TRUE(fresh.isPrimary && fresh.isActive);

    PatientCoverage card = fresh;
    // Set explicitly, since the test doesn't rely on which payer the list puts first; the policy
    // and class chosen below belong to this one.
    card.payerId = bupa;
    InsuranceCardState state(company.context(), card, payers);
    // Reads the policies of the card's payer. The classes stay empty until a policy is chosen,
    // because they belong to the policy.
    state.load();
    ASSERT_EQ(state.policies().size(), 1u);
    EXPECT_TRUE(state.classes().empty()) << "no policy chosen yet";
    state.choosePolicy(bupaPolicy);
    ASSERT_EQ(state.classes().size(), 1u);
    state.card().classId = gold;
    EXPECT_FALSE(state.asksSubscriber());
    state.choosePayer(tawuniya);
    EXPECT_EQ(state.policies().size(), 2u);
    EXPECT_TRUE(state.classes().empty());
    EXPECT_FALSE(state.card().policyId) << "another payer clears the policy";
    EXPECT_FALSE(state.card().classId) << "and the class";
    // Going back to the first payer doesn't bring back the earlier policy and class, so both are
    // chosen again before the save.
    state.choosePayer(bupa);
    state.choosePolicy(bupaPolicy);
    state.card().classId = gold;
    state.card().relation = "spouse";
    // The subscriber is asked for when the relation is "spouse", and not for "self", as the check
    // further up shows.
    EXPECT_TRUE(state.asksSubscriber());

    // The form's texts go in as arguments: the name loses its outer spaces, and an identity number
    // of one space is stored as no value at all.
    const PatientCoverage typed = state.toSave("M-7", std::string("  خالد  "), std::string(" "));
    EXPECT_EQ(typed.subscriberName, "خالد");
    EXPECT_FALSE(typed.subscriberIdNo);
    const PatientCoverage saved = InsuranceCardState::save(company.context(), typed);
    ASSERT_TRUE(saved.id);
    EXPECT_EQ(queryInt(company.db(), "SELECT class_id FROM patient_coverages WHERE id = ?", {*saved.id}), gold);
    EXPECT_EQ(queryScalar(company.db(), "SELECT subscriber_name FROM patient_coverages WHERE id = ?", {*saved.id})->toText(), "خالد");

    // The same card and payers, but the view right alone: whether it can be saved depends on the
    // context.
    InsuranceCardState reader(company.context(std::set<std::string>{"clinic.patients.view"}), saved, payers);
    EXPECT_FALSE(reader.canSave());
    EXPECT_TRUE(state.canSave());
}

}  // namespace
}  // namespace tesvar

namespace tesvar {
namespace {

// The patient form names what an insurance claim checks of the patient before the check refuses the claim.
TEST(PatientClaimFields, TheFieldsAClaimNeedsThatThePatientLacks) {
    Patient full;
    full.englishName = "Ahmad Ali";
    full.idNo = "2123456789";
    full.gender = "male";
    full.birthDate = "1985-03-02";
    EXPECT_TRUE(missingClaimFields(full).empty());
    Patient bare = full;
    bare.birthDate.reset();
    // Two spaces count as missing, just like the birth date that was reset. The list keeps a fixed
    // order whatever is missing: English name, identity number, gender, birth date.
    bare.idNo = "  ";
    EXPECT_EQ(missingClaimFields(bare), (std::vector<std::string>{"رقم الهوية", "الميلاد"}));
    EXPECT_EQ(missingClaimFields(Patient{}), (std::vector<std::string>{"الاسم بالإنجليزية", "رقم الهوية", "الجنس", "الميلاد"}));
}

}  // namespace
}  // namespace tesvar
