// The insurance work that must stay quick on a large file or a long bill:
// - the import of a 40 000-row ICD-10-AM style CSV whose descriptions are quoted and hold commas, into a
//   local company file in one batch (goal: under 5 s);
// - the coverage split of a 50-line bill with a co-pay cap, an annual limit, an exclusion and an approval cap,
//   with its totals.
// - the patients list's search over 200 000 patient files: an exact file number, three digits of a mobile
//   and a word of a name (goal: under 50 ms each, the first one included; 84–118 ms CPU before the
//   patients' text index), and the save of a new file with its drawn number.
// - the NPHIES claim message of 50 items and 10 diagnoses with visit and doctor: its rows read from a
//   company file, the Bundle built and written as compact JSON (goal: under 5 ms).
// - a poll reply of 500 ClaimResponses, each with ten adjudicated items, read from its text: parsed within
//   the reply limits and every outcome taken out (goal: under 200 ms).
// - the insurers' ageing over 200 000 claims of 20 payers in every status (goal: under 300 ms), and the
//   claims list of 1 000 rows with their patient, payer and visit (goal: under 150 ms); the claims list's
//   page, whole, of the partly accepted claims and of a payer's open claims, on 1 000 and on 10 000 claims
//   whose newest 1 000 are the same (goal: the larger file costs at most 1.5 times the smaller).
// - one poll of the waiting hall's page with 20 doctors and 600 visits of the day and 200 calls: the new
//   calls and the boards (goal: under 20 ms), with the statements one poll costs.
// - the checkout's write of an insured visit with five orders (two sales with their journals, the bill, its
//   lines and the claim draft) on a file holding 100 000 invoices (goal: under 300 ms), with its statements.
// - the hospital's beds board of 500 beds in 10 wards, 300 of them taken, on a file holding 50 000 past
//   admissions: the beds with their admitted patients and the counts (goal: under 30 ms), with the statements
//   one load costs.
// - the drug code of a scanned GTIN among 30 000 drug codes, leading zeros ignored (goal: under 1 ms a
//   lookup), and one scanned pack read into its dispensing line on that file (goal: under 20 ms).
// - the clinic dashboard's load on a file with a year of data: 50 000 visits, 120 000 orders and 40 000
//   bills (goal: under 300 ms), with the statements one load sends.
// - the admission file of a 90-day stay with 1 000 nursing notes, 3 000 doses over 30 orders, its bed moves
//   and 90 services: everything the file shows in one load (goal: under 50 ms).
// - the laboratory's and radiology's worklists with no filter on 100 000 orders and 50 000 samples (goal:
//   under 100 ms each), and the laboratory's on 1 000 000 orders and after 900 000 finished ones, each beside
//   its rule read over every order (medians of 3 before the orders kept their state: 92 ms, 1 054 ms and
//   366 ms; with it 56 ms, 929 ms and 66 ms), and the first page of 200 rows the screen reads on those three
//   files (13.0 ms, 112 ms and 12.8 ms; the whole list beside it 45.5 ms, 553 ms and 37.8 ms, where it read
//   38.6 ms, 696 ms and 44.4 ms on the same machine before the list came a page at a time).
// Each import runs on a fresh copy of a company file; the copy is made outside the timed part. The heap
// keeps its freed pages as the program's does (keepFreedHeapPages): a list read anew on every refresh is
// measured as the program reads it, not with the page faults of a heap that hands everything back.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <memory>

#include "core/dates/dates.h"
#include "core/device/heap_settings.h"
#include "core/testing/temp_folder.h"
#include "database/gateway/data_gateway.h"
#include "database/schema/text_indexes.h"
#include "health/billing/clinic_billing.h"
#include "health/clinic/patient_store.h"
#include "health/hospital/hospital_service.h"
#include "health/insurance/claim_records.h"
#include "health/insurance/code_import.h"
#include "health/insurance/coverage_split.h"
#include "health/insurance/nphies/nphies_reply.h"
#include "health/insurance/nphies/nphies_service.h"
#include "health/lab/lab_service.h"
#include "health/lab/order_worklist_state.h"
#include "health/lab/radiology_service.h"
#include "health/reception/queue_board_service.h"
#include "health/reports/clinic_dashboard.h"
#include "health/visits/visit_reads.h"
#include "database/testing/counting_gateway.h"
#include "health/pharmacy/dispense_lines.h"
#include "health/pharmacy/dispense_posting.h"
#include "trade/documents/document_service.h"
#include "health/pharmacy/rasd_store.h"
#include "health/testing/health_fixture.h"
#include "health/tests/billing_fixture.h"
#include "trade/documents/einvoice_handover.h"

namespace tesvar {
namespace {

constexpr int kCodeRows = 40000;

const std::string& codeListFile() {
    static testing::TempFolder folder;
    static const std::string path = [] {
        const std::string p = folder.file("icd10am.csv");
        std::ofstream out(p);
        out << "Code,Display,Display AR\n";
        for (int i = 0; i < kCodeRows; ++i)
            out << "\"K" << i << ".9\",\"Condition " << i << ", unspecified, of the \"\"upper\"\" part\",\"حالة " << i
                << "، غير محددة\"\n";
        return p;
    }();
    return path;
}

void BM_CodeImport40000QuotedRows(benchmark::State& state) {
    const std::string& csv = codeListFile();
    std::int64_t written = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto company = std::make_unique<testing::HealthCompany>();
        const HealthContext context = company->context();
        state.ResumeTiming();
        written = runCodeImport(context, "icd10am", csv).written;
        benchmark::DoNotOptimize(written);
        state.PauseTiming();
        if (queryInt(company->db(), "SELECT COUNT(*) FROM ref_codes WHERE system = 'icd10am' AND code LIKE 'K%'") < kCodeRows)
            state.SkipWithError("rows missing");
        company.reset();
        state.ResumeTiming();
    }
    state.counters["rows"] = static_cast<double>(written);
}
BENCHMARK(BM_CodeImport40000QuotedRows)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Split50LineBill(benchmark::State& state) {
    std::vector<CoverageLine> lines;
    const char* categories[] = {"consultation", "lab", "radiology", "procedure", "dental"};
    for (int i = 0; i < 50; ++i)
        lines.push_back({.ref = i + 1, .category = categories[i % 5], .amount = 50.0 + i * 7.35, .vatRate = 15,
                         .needsAuth = i % 7 == 0, .authApproved = i % 14 == 0,
                         .approvedCap = i % 14 == 0 ? std::optional<double>(60) : std::nullopt});
    PolicyClass k(1);
    k.copayPct = 20;
    k.copayMax = 150;
    k.authOver = 400;
    k.excludedCategories = {"dental"};
    PatientCoverage card;
    card.isActive = true;
    card.startDate = "2025-01-01";
    card.expiryDate = "2025-12-31";
    double total = 0;
    for (auto _ : state) {
        const CoverageSplit split = splitBillByCoverage(lines, 5000.0, k, card, std::string("2025-06-01"));
        total = coveragePayerTotal(split) + coveragePatientTotal(split);
        benchmark::DoNotOptimize(total);
    }
    state.counters["bill_total"] = total;
}
BENCHMARK(BM_Split50LineBill)->Unit(benchmark::kMicrosecond);

constexpr int kPatientFiles = 200000;

// One company file holding 200 000 patients (file numbers 1001 up, a mobile each, names drawn from common
// words), made once for every search benchmark.
testing::HealthCompany& patientCompany() {
    static testing::HealthCompany* company = [] {
        auto* c = new testing::HealthCompany();
        const char* first[] = {"محمد", "أحمد", "سارة", "نورة", "خالد", "فهد", "مريم", "عمر", "ريم", "سلطان"};
        const char* family[] = {"القحطاني", "الشهري", "العتيبي", "الحربي", "الغامدي", "الزهراني", "الدوسري"};
        c->db().transaction([&] {
            for (int i = 0; i < kPatientFiles; ++i) {
                const std::string name = std::string(first[i % 10]) + " " + first[(i / 10) % 10] + " " + family[(i / 7) % 7];
                char mobile[16];
                std::snprintf(mobile, sizeof mobile, "05%08d", (i * 7919) % 100000000);
                c->db().execute(
                    "INSERT INTO patients (file_no, name, name_en, id_type, id_no, mobile, is_active) VALUES (?, ?, ?, 'national', ?, ?, 1)",
                    {std::to_string(1001 + i), name, "Patient " + std::to_string(i), std::to_string(1000000000 + i), std::string(mobile)});
            }
        });
        // Opening the company works off what was saved into the text indexes, so the first search finds
        // them up to date.
        catchUpTextIndexes(c->db());
        return c;
    }();
    return *company;
}

void patientSearchBench(benchmark::State& state, const std::string& text) {
    PatientStore store(patientCompany().context());
    std::size_t found = 0;
    for (auto _ : state) {
        found = store.searchPatients(text).size();
        benchmark::DoNotOptimize(found);
    }
    if (found == 0) state.SkipWithError("nothing found");
    state.counters["rows"] = static_cast<double>(found);
}
void BM_SearchPatientsExactFileNo(benchmark::State& state) {
    patientSearchBench(state, "150000");
    state.SetLabel("goal 50 ms; before: 116 ms real, 84 ms CPU");
}
void BM_SearchPatientsMobileDigits(benchmark::State& state) {
    patientSearchBench(state, "123");
    state.SetLabel("goal 50 ms; before: 139 ms real, 110 ms CPU");
}
void BM_SearchPatientsNameWord(benchmark::State& state) {
    patientSearchBench(state, "الحربي");
    state.SetLabel("goal 50 ms; before: 182 ms real, 118 ms CPU");
}
BENCHMARK(BM_SearchPatientsExactFileNo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchPatientsMobileDigits)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchPatientsNameWord)->Unit(benchmark::kMillisecond);

void BM_SaveNewPatientOf200000(benchmark::State& state) {
    PatientStore store(patientCompany().context());
    std::string fileNo;
    // Every run (a repetition included) adds its patients to the same file: the identity numbers go on from
    // the last run's, never a number another patient holds.
    static int n = 0;
    for (auto _ : state) {
        Patient p;
        p.name = "مريض جديد";
        p.idNo = "2" + std::to_string(100000000 + n++);
        store.savePatient(p);
        fileNo = p.fileNo;
    }
    state.counters["file_no"] = std::stod(fileNo);
}
BENCHMARK(BM_SaveNewPatientOf200000)->Unit(benchmark::kMillisecond)->Iterations(20);

// A claim of 50 lines and 10 diagnoses on a visit with its doctor, and the message built from it.
void BM_NphiesClaimMessage50Items10Diagnoses(benchmark::State& state) {
    testing::HealthCompany company;
    DataGateway& db = company.db();
    company.setSetting("nphies.provider_id", "10000");
    company.setSetting("nphies.base_url", "https://clinic.example/fhir");
    const std::int64_t payer = db.execute("INSERT INTO payers (name, name_en, nphies_id) VALUES ('بوبا', 'Bupa', '7000001')");
    const std::int64_t patient = db.execute(
        "INSERT INTO patients (file_no, name, name_en, id_type, id_no, gender, birth_date) VALUES "
        "('F-1', 'أحمد', 'Ahmad Ali Saleh', 'national', '1012345678', 'male', '1985-03-02')");
    const std::int64_t coverage = db.execute(
        "INSERT INTO patient_coverages (patient_id, payer_id, member_no) VALUES (?, ?, 'M-1')", {patient, payer});
    const std::int64_t doctor = db.execute("INSERT INTO doctors (name, license_no) VALUES ('د. سالم', 'SCFHS-1')");
    const std::int64_t visit = db.execute(
        "INSERT INTO visits (visit_no, patient_id, doctor_id, visit_date) VALUES ('V1', ?, ?, '2024-05-16')", {patient, doctor});
    const std::int64_t claim = db.execute(
        "INSERT INTO claims (claim_no, visit_id, patient_id, coverage_id, payer_id) VALUES ('CL-1', ?, ?, ?, ?)",
        {visit, patient, coverage, payer});
    for (int i = 1; i <= 50; ++i)
        db.execute("INSERT INTO claim_items (claim_id, seq, std_code, display, qty, unit_price, net, payer_share, vat, "
                   "patient_share) VALUES (?, ?, ?, 'Service', 2, 50.5, 101, 80.8, 12.12, 20.2)",
                   {claim, i, "8360" + std::to_string(i) + "-00-00"});
    for (int i = 1; i <= 10; ++i)
        db.execute("INSERT INTO claim_diagnoses (claim_id, seq, code, display, is_primary) VALUES (?, ?, ?, 'Diagnosis', ?)",
                   {claim, i, "J0" + std::to_string(i), i == 1 ? 1 : 0});
    NphiesService service(company.context());
    std::size_t bytes = 0;
    for (auto _ : state) {
        const NphiesSettings settings = loadNphiesSettings(db, {});
        FhirMessageBuilder builder = service.makeBuilder(settings);
        const std::string body = service.buildClaimMessage(settings, builder, claim).dump();
        bytes = body.size();
        benchmark::DoNotOptimize(body.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_NphiesClaimMessage50Items10Diagnoses)->Unit(benchmark::kMillisecond);

std::string pollReplyText(int responses) {
    FhirJson entries = FhirJson::array();
    entries.push_back({{"fullUrl", "urn:uuid:3e1f8c2a-8d4b-4f6e-a1c3-7b9d2e4f6a8c"},
                       {"resource",
                        {{"resourceType", "MessageHeader"},
                         {"id", "3e1f8c2a-8d4b-4f6e-a1c3-7b9d2e4f6a8c"},
                         {"eventCoding", {{"code", "poll-response"}}},
                         {"response", {{"identifier", "00000000-0000-4000-8000-000000000000"}, {"code", "ok"}}}}}});
    const auto category = [](const char* code) {
        return FhirJson{{"coding", FhirJson::array({{{"system", "http://terminology.hl7.org/CodeSystem/adjudication"}, {"code", code}}})}};
    };
    for (int i = 1; i <= responses; ++i) {
        FhirJson items = FhirJson::array();
        for (int seq = 1; seq <= 10; ++seq)
            items.push_back({{"itemSequence", seq},
                             {"adjudication", FhirJson::array({{{"category", category("eligible")}, {"amount", {{"value", 115.0}, {"currency", "SAR"}}}},
                                                               {{"category", category("benefit")}, {"amount", {{"value", 80.456}, {"currency", "SAR"}}}}})}});
        entries.push_back(
            {{"fullUrl", "http://payer.example/ClaimResponse/cr-" + std::to_string(i)},
             {"resource",
              {{"resourceType", "ClaimResponse"},
               {"id", "cr-" + std::to_string(i)},
               {"extension", FhirJson::array({{{"url", "http://nphies.sa/fhir/ksa/nphies-fs/StructureDefinition/extension-adjudication-outcome"},
                                               {"valueCodeableConcept", {{"coding", FhirJson::array({{{"code", "approved"}}})}}}}})},
               {"identifier", FhirJson::array({{{"system", "http://payer.example/claimresponse"}, {"value", "PAYER-" + std::to_string(i)}}})},
               {"status", "active"},
               {"request", {{"type", "Claim"}, {"identifier", {{"value", "CL-" + std::to_string(i)}}}}},
               {"outcome", "complete"},
               {"disposition", "Claim fully adjudicated"},
               {"item", items},
               {"total", FhirJson::array({{{"category", category("benefit")}, {"amount", {{"value", 804.56}, {"currency", "SAR"}}}}})}}}});
    }
    return FhirJson{{"resourceType", "Bundle"}, {"id", "b1c2e9a4-5f3d-4c1e-9a7b-1d2e3f4a5b6c"}, {"type", "message"}, {"entry", entries}}
        .dump();
}

void BM_NphiesPollReply500ClaimResponses(benchmark::State& state) {
    const std::string text = pollReplyText(500);
    std::size_t outcomes = 0;
    for (auto _ : state) {
        const std::vector<NphiesOutcome> read = readNphiesReply(parseNphiesReplyBody(text));
        outcomes = read.size();
        benchmark::DoNotOptimize(read.data());
    }
    if (outcomes != 500) state.SkipWithError("not every ClaimResponse was read");
    state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_NphiesPollReply500ClaimResponses)->Unit(benchmark::kMillisecond);

constexpr int kClaims = 200000;

// 200 000 claims of 20 payers, spread over the nine statuses and a year of creation dates, with a patient
// and a visit each of 2 000; made once for the ageing and the list.
testing::HealthCompany& claimsCompany() {
    static testing::HealthCompany* company = [] {
        auto* c = new testing::HealthCompany();
        c->setNow("2025-07-31 09:00:00");
        const char* statuses[] = {"draft", "ready", "queued", "submitted", "accepted", "partial", "rejected", "paid", "cancelled"};
        c->db().transaction([&] {
            for (int p = 0; p < 20; ++p) c->addPayer({.name = "شركة " + std::to_string(p)});
            for (int i = 0; i < 2000; ++i) {
                c->db().execute("INSERT INTO patients (file_no, name) VALUES (?, ?)", {std::to_string(i), "مريض " + std::to_string(i)});
                c->db().execute("INSERT INTO visits (patient_id, doctor_id, visit_date) VALUES (?, 1, '2025-06-01')", {i + 1});
            }
            for (int i = 0; i < kClaims; ++i) {
                char created[32];
                std::snprintf(created, sizeof created, "2024-%02d-%02dT10:00:00.000", 8 + (i % 5), 1 + (i % 28));
                c->db().execute(
                    "INSERT INTO claims (claim_no, patient_id, coverage_id, payer_id, visit_id, status, total, vat, paid_total, "
                    "created_at) VALUES (?, ?, 1, ?, ?, ?, ?, ?, 0, ?)",
                    {"CL" + std::to_string(i + 1), 1 + i % 2000, 1 + i % 20, 1 + i % 2000, statuses[i % 9], 100.0 + i % 900,
                     15.0, std::string(created)});
            }
        });
        return c;
    }();
    return *company;
}

// Before each claim's open amount was worked once (not once for each band it could fall in): 322–514 ms.
void BM_PayerAgingOf200000Claims(benchmark::State& state) {
    ClaimStore store(claimsCompany().context());
    std::size_t rows = 0;
    for (auto _ : state) {
        const Rows aging = store.payerAgingBalances();
        rows = aging.size();
        benchmark::DoNotOptimize(aging.data());
    }
    if (rows != 20) state.SkipWithError("a payer is missing");
}
BENCHMARK(BM_PayerAgingOf200000Claims)->Unit(benchmark::kMillisecond);

void BM_ListClaims1000Rows(benchmark::State& state) {
    ClaimStore store(claimsCompany().context());
    std::size_t rows = 0;
    for (auto _ : state) {
        const std::vector<ClaimListRow> list = store.listClaims();
        rows = list.size();
        benchmark::DoNotOptimize(list.data());
    }
    if (rows != 1000) state.SkipWithError("not 1 000 rows");
}
BENCHMARK(BM_ListClaims1000Rows)->Unit(benchmark::kMillisecond);

void BM_ListClaims1000SubmittedOfOnePayer(benchmark::State& state) {
    ClaimStore store(claimsCompany().context());
    std::size_t rows = 0;
    for (auto _ : state) {
        rows = store.listClaims(std::string("submitted"), 4).size();
        benchmark::DoNotOptimize(rows);
    }
    if (rows == 0) state.SkipWithError("nothing listed");
}
BENCHMARK(BM_ListClaims1000SubmittedOfOnePayer)->Unit(benchmark::kMillisecond);

// The claims list's page on a file of 1 000 claims and on one of 10 000 whose newest 1 000 are the same
// claims (a mix of the nine statuses, three items each, a refused item on each partly accepted one and a
// follow-up claim naming some of them, an answer logged for each sent one) and whose older claims are settled
// history: the whole list, the list filtered to the partly accepted claims and a payer's open claims on the
// payer-payment screen each read the same rows from both files (goal: ×10 claims costs at most ×1.5).
testing::HealthCompany& claimsPageCompany(int claims) {
    static std::map<int, testing::HealthCompany*> companies;
    testing::HealthCompany*& company = companies[claims];
    if (company) return *company;
    company = new testing::HealthCompany();
    testing::HealthCompany& c = *company;
    const char* statuses[] = {"draft", "ready", "queued", "submitted", "accepted", "partial", "rejected", "paid", "cancelled"};
    c.db().transaction([&] {
        for (int p = 0; p < 20; ++p) c.addPayer({.name = "شركة " + std::to_string(p)});
        for (int i = 0; i < 2000; ++i) {
            c.db().execute("INSERT INTO patients (file_no, name) VALUES (?, ?)", {std::to_string(i), "مريض " + std::to_string(i)});
            c.db().execute("INSERT INTO visits (patient_id, doctor_id, visit_date) VALUES (?, 1, '2025-06-01')", {i + 1});
        }
        for (int i = 0; i < claims; ++i) {
            // The newest 1 000 are numbered from 0 in both files.
            const int recent = i - (claims - 1000);
            const std::string status = recent < 0 ? "paid" : statuses[recent % 9];
            // A draft four claims after a partly accepted one claims its refused item again.
            const Value followed = recent >= 4 && recent % 9 == 0 && recent % 2 == 0 ? Value(i + 1 - 4) : Value();
            const std::int64_t claim = c.db().execute(
                "INSERT INTO claims (claim_no, patient_id, coverage_id, payer_id, visit_id, status, total, vat, paid_total, "
                "created_at, related_claim_id) VALUES (?, ?, 1, ?, ?, ?, ?, 15, 0, '2025-06-01T10:00:00.000', ?)",
                {"CL" + std::to_string(i + 1), 1 + i % 2000, 1 + i % 20, 1 + i % 2000, status, 100.0 + i % 900, followed});
            for (int seq = 1; seq <= 3; ++seq)
                c.db().execute("INSERT INTO claim_items (claim_id, seq, std_code, display, net, adjudication) VALUES (?, ?, "
                               "'83600-00-00', 'Consultation', 100, ?)",
                               {claim, seq, status == "partial" && seq == 3 ? Value("rejected") : Value("approved")});
            if (status != "draft" && status != "ready")
                c.db().execute("INSERT INTO nphies_messages (direction, message_type, entity, entity_id, status) VALUES "
                               "('in', 'claim-response', 'claim', ?, 'complete')",
                               {claim});
        }
    });
    return c;
}

void BM_ClaimsListNewestPage(benchmark::State& state) {
    const int claims = static_cast<int>(state.range(0));
    ClaimStore store(claimsPageCompany(claims).context());
    std::size_t rows = 0;
    for (auto _ : state) {
        switch (state.range(1)) {
        case 0: rows = store.listClaims().size(); break;
        case 1: rows = store.listClaims(std::string("partial")).size(); break;
        default: rows = store.openClaimsOfPayer(4).size(); break;
        }
        benchmark::DoNotOptimize(rows);
    }
    // The same page from either file.
    const std::size_t expected = state.range(1) == 0 ? 1000 : state.range(1) == 1 ? 111 : 17;
    if (rows != expected) state.SkipWithError(("listed " + std::to_string(rows)).c_str());
    state.counters["rows"] = static_cast<double>(rows);
}
// Second argument: 0 the whole list, 1 «مقبولة جزئياً», 2 a payer's open claims.
BENCHMARK(BM_ClaimsListNewestPage)
    ->ArgsProduct({{1000, 10000}, {0, 1, 2}})
    ->ArgNames({"claims", "shown"})
    ->Unit(benchmark::kMillisecond);

// The payer-payment dialog's list of a payer's open claims, the newest 1 000, where the payer has 100 000 and
// 1 000 000 claims, half of them open (×1 and ×10 back to back; goal: ×10 claims costs at most ×1.5). Before the
// newest of each open status were read apart it read and sorted every open claim of the payer: 6.2–7.5 ms at
// 100 000, 44–47 ms at 1 000 000.
testing::HealthCompany& payerClaimsCompany(int claims) {
    static std::map<int, testing::HealthCompany*> companies;
    testing::HealthCompany*& company = companies[claims];
    if (company) return *company;
    company = new testing::HealthCompany();
    testing::HealthCompany& c = *company;
    c.db().transaction([&] {
        c.addPayer({.name = "شركة"});
        c.db().execute("INSERT INTO patients (file_no, name) VALUES ('1', 'مريض')");
        c.db().execute(
            "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < ?) INSERT INTO claims (claim_no, "
            "patient_id, coverage_id, payer_id, status, total, vat, paid_total, created_at) SELECT 'CL' || x, 1, 1, 1, "
            "CASE x % 6 WHEN 0 THEN 'submitted' WHEN 1 THEN 'accepted' WHEN 2 THEN 'partial' ELSE 'paid' END, 100, 15, 0, "
            "'2025-06-01T10:00:00.000' FROM n",
            {claims});
    });
    c.db().execute("ANALYZE");
    return c;
}

void BM_PaymentDialogOpenClaimsOfAPayer(benchmark::State& state) {
    ClaimStore store(payerClaimsCompany(static_cast<int>(state.range(0))).context());
    std::size_t rows = 0;
    for (auto _ : state) {
        rows = store.openClaimsOfPayer(1).size();
        benchmark::DoNotOptimize(rows);
    }
    if (rows != 1000) state.SkipWithError(("listed " + std::to_string(rows)).c_str());
}
BENCHMARK(BM_PaymentDialogOpenClaimsOfAPayer)->ArgNames({"claims"})->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_HallPoll20Doctors600Visits(benchmark::State& state) {
    testing::HealthCompany company;
    const std::string today = company.context().today();
    const std::int64_t patient = company.addPatient("F-1");
    std::vector<std::int64_t> doctors;
    for (int d = 0; d < 20; ++d) doctors.push_back(company.addDoctor({.name = "د. " + std::to_string(d)}));
    const char* statuses[] = {"waiting", "waiting", "in_progress", "done", "billed", "cancelled"};
    company.db().transaction([&] {
        for (int v = 0; v < 600; ++v) {
            const std::int64_t visit = company.addQueueVisit({patient, doctors[v % 20], today, v / 20 + 1, statuses[v % 6]});
            if (v % 3 == 0) company.addQueueCall(visit);
        }
    });
    testing::CountingGateway counting(company.db());
    HealthContext context = company.context();
    context.gateway = std::shared_ptr<DataGateway>(std::shared_ptr<void>(), &counting);
    QueueBoardService service(context);
    const std::int64_t lastSeen = service.highestQueueCallId() - 5;
    std::size_t boards = 0;
    std::size_t perPoll = 0;
    for (auto _ : state) {
        counting.reset();
        const QueuePollResult result = runQueuePoll(service, lastSeen, today);
        perPoll = counting.statements();
        boards = result.boards.size();
        benchmark::DoNotOptimize(result.calls.data());
    }
    if (boards != 20) state.SkipWithError("a doctor's card is missing");
    state.counters["statements_per_poll"] = static_cast<double>(perPoll);
}
BENCHMARK(BM_HallPoll20Doctors600Visits)->Unit(benchmark::kMillisecond);

// The reception home's reload: the day's 300 visits with their billing states, on a file holding a year of
// 300 visits a day, each with an order and every other one with a bill.
void BM_ReceptionReload300VisitsOnAYearFile(benchmark::State& state) {
    testing::HealthCompany company;
    const std::string today = company.context().today();
    const std::int64_t patient = company.addPatient("F-1");
    std::vector<std::int64_t> doctors;
    for (int d = 0; d < 10; ++d) doctors.push_back(company.addDoctor({.name = "د. " + std::to_string(d)}));
    const std::int64_t service = company.addService({.code = "CON"});
    company.db().transaction([&] {
        for (int day = 0; day < 365; ++day) {
            const std::string date = addDaysIso(today, -day);
            for (int v = 0; v < 300; ++v) {
                const std::int64_t visit = company.addQueueVisit({patient, doctors[v % 10], date, v / 10 + 1, day == 0 ? "waiting" : "billed"});
                company.db().execute("INSERT INTO visit_orders (visit_id, service_id, unit_price) VALUES (?, ?, 100)", {visit, service});
                if (v % 2 == 0)
                    company.db().execute("INSERT INTO clinic_bills (visit_id, patient_id, bill_date) VALUES (?, ?, ?)", {visit, patient, date});
            }
        }
    });
    const HealthContext context = company.context();
    std::size_t shown = 0;
    for (auto _ : state) {
        const auto visits = visitsOfDay(context, today);
        const auto billing = visitBillingStates(context, today);
        shown = visits.size() + billing.size();
        benchmark::DoNotOptimize(shown);
    }
    if (shown != 600) state.SkipWithError("the day's visits are not all shown");
}
BENCHMARK(BM_ReceptionReload300VisitsOnAYearFile)->Unit(benchmark::kMillisecond);

// One checkout of an insured visit with five orders, on a file of 100 000 posted sales; each round bills a
// fresh visit made outside the timed part.
void BM_WriteClinicBillFiveOrdersOn100000Invoices(benchmark::State& state) {
    testing::BillingClinic clinic;
    DataGateway& db = clinic.file.db();
    std::vector<std::int64_t> services{clinic.consultation};
    for (const char* code : {"LAB", "XR", "ECG", "US"}) services.push_back(clinic.addService(code, 150));
    const std::int64_t item = queryInt(db, "SELECT item_id FROM service_catalog WHERE id = ?", {clinic.consultation});
    db.transaction([&] {
        for (int i = 1; i <= 100000; ++i) {
            const std::int64_t invoice = db.execute(
                "INSERT INTO invoices (doc_no, kind, doc_date, payment_method, net_total, paid_amount, is_posted, status, warehouse_id) "
                "VALUES (?, 'sale', ?, 'cash', 115, 115, 1, 'open', 1)",
                {"OLD-" + std::to_string(i), addDaysIso("2025-06-15", -(i % 365))});
            db.execute("INSERT INTO invoice_lines (invoice_id, item_id, qty, price, tax_rate, total) VALUES (?, ?, 1, 100, 15, 115)",
                       {invoice, item});
        }
    });
    testing::CountingGateway counting(db);
    HealthContext context = clinic.file.context();
    context.gateway = std::shared_ptr<DataGateway>(std::shared_ptr<void>(), &counting);
    RecordingEInvoiceQueue queue;
    ClinicBillingService service(context, &queue);
    std::size_t statements = 0;
    std::int64_t billed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::int64_t visit = clinic.addVisit(true);
        for (const std::int64_t s : services) clinic.addOrder(visit, s);
        counting.reset();
        state.ResumeTiming();
        service.writeClinicBill({.visitId = visit, .paymentMethod = "card", .paidNow = 20});
        statements = counting.statements();
        ++billed;
    }
    if (queryInt(db, "SELECT COUNT(*) FROM claims") != billed) state.SkipWithError("a bill without its claim");
    state.counters["statements_per_save"] = static_cast<double>(statements);
}
BENCHMARK(BM_WriteClinicBillFiveOrdersOn100000Invoices)->Unit(benchmark::kMillisecond);
void BM_BedsBoard500BedsOver50000PastAdmissions(benchmark::State& state) {
    testing::HealthCompany company;
    const std::int64_t doctor = company.addDoctor({});
    company.db().transaction([&] {
        for (int p = 0; p < 5000; ++p)
            company.db().execute("INSERT INTO patients (file_no, name) VALUES (?, ?)", {"H" + std::to_string(p), "مريض " + std::to_string(p)});
        for (int w = 0; w < 10; ++w) {
            const std::int64_t ward = company.addWard({.name = "قسم " + std::to_string(w)});
            for (int b = 1; b <= 50; ++b) company.addBed(ward, "B-" + std::to_string(b));
        }
        for (int a = 0; a < 50000; ++a)
            company.db().execute(
                "INSERT INTO admissions (adm_no, patient_id, visit_id, doctor_id, ward_id, bed_id, admit_at, status, discharge_at) "
                "VALUES (?, ?, ?, ?, ?, ?, '2024-01-01T08:00:00.000', 'discharged', '2024-01-05T08:00:00.000')",
                {"A" + std::to_string(a + 1), a % 5000 + 1, a + 1, doctor, a % 10 + 1, a % 500 + 1});
        for (int b = 1; b <= 300; ++b) {
            company.db().execute(
                "INSERT INTO admissions (patient_id, visit_id, doctor_id, ward_id, bed_id, admit_at, status) "
                "VALUES (?, ?, ?, ?, ?, '2025-06-10T08:00:00.000', 'admitted')",
                {b, 60000 + b, doctor, (b - 1) / 50 + 1, b});
            company.db().execute("UPDATE beds SET status = 'occupied' WHERE id = ?", {b});
        }
    });
    testing::CountingGateway counting(company.db());
    HealthContext context = company.context();
    context.gateway = std::shared_ptr<DataGateway>(std::shared_ptr<void>(), &counting);
    HospitalService service(context);
    std::size_t perLoad = 0, taken = 0, beds = 0;
    for (auto _ : state) {
        counting.reset();
        const BedBoard board = loadBedsBoard(service);
        perLoad = counting.statements();
        beds = board.beds.size();
        taken = static_cast<std::size_t>(bedCount(board.counts, "occupied"));
        benchmark::DoNotOptimize(board.beds.data());
    }
    if (beds != 500 || taken != 300) state.SkipWithError("the board does not show every bed");
    state.counters["statements_per_load"] = static_cast<double>(perLoad);
}
BENCHMARK(BM_BedsBoard500BedsOver50000PastAdmissions)->Unit(benchmark::kMillisecond);
// 30 000 drug codes stored with 13 digits (no leading zero), looked up by the 14-digit GTINs packs carry.
std::string benchGtin(int n) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "0628%09d", n);
    const int check = gs1CheckDigit(digits);
    return std::string(digits) + std::to_string(check);
}

testing::HealthCompany& drugCodeFile() {
    static testing::HealthCompany* file = [] {
        auto* f = new testing::HealthCompany();
        f->setNow("2026-06-15 10:00:00");
        std::vector<SqlStatement> rows;
        for (int i = 1; i <= 30000; ++i) {
            rows.push_back({"INSERT INTO items (id, code, name) VALUES (?, ?, ?)", {i, "D" + std::to_string(i), "دواء " + std::to_string(i)}});
            rows.push_back({"INSERT INTO drug_codes (item_id, gtin) VALUES (?, ?)", {i, benchGtin(i).substr(1)}});
        }
        f->db().batch(rows);
        return f;
    }();
    return *file;
}

void BM_ItemIdForGtinOf30000DrugCodes(benchmark::State& state) {
    RasdStore store(drugCodeFile().context());
    int n = 0;
    for (auto _ : state) {
        n = n % 30000 + 1;
        if (store.itemIdForGtin(benchGtin(n)) != n) state.SkipWithError("the GTIN found no drug code");
    }
}
BENCHMARK(BM_ItemIdForGtinOf30000DrugCodes)->Unit(benchmark::kMicrosecond);

void BM_ScanDispensePackIntoItsLine(benchmark::State& state) {
    const HealthContext context = drugCodeFile().context();
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        DispenseLinesState lines{PharmacyService(context), RasdStore(context)};
        n = n % 30000 + 1;
        const std::string code = "]d201" + benchGtin(n) + "17271231" + "10LOT7" + std::string(1, kGs1GroupSeparator) + "21SN" +
                                 std::to_string(n);
        state.ResumeTiming();
        const PackScanResult result = lines.scanDispensePack(code);
        if (!result.accepted || lines.lines().size() != 1) state.SkipWithError("the pack was not read into its line");
    }
}
BENCHMARK(BM_ScanDispensePackIntoItsLine)->Unit(benchmark::kMicrosecond);
// The laboratory's and radiology's worklists, no filter, on a file of 100 000 orders (60 000 lab, 40 000
// radiology) over a year of visits, 50 000 samples and 30 000 reports, most of them verified (goal: under
// 100 ms each); the laboratory's also on ten times that file (1 000 000 orders, 190 000 waiting), and on the
// first file with 900 000 finished orders of earlier years added (the same 19 000 waiting): the list costs
// what waits, not what was ever ordered. Each laboratory row has its baseline beside it: the same rule read
// over every order, as the list read it before the orders kept their state. The first-page rows are what the
// screens read when they open: the page is chosen among the waiting orders on their visit date alone, so
// ten times the waiting orders costs about ten times the time, with no more rows read whole.
void fillWorklistOrders(testing::HealthCompany& c, int scale, int finishedVisits) {
    std::vector<std::int64_t> doctors;
    for (int d = 0; d < 20; ++d) doctors.push_back(c.addDoctor({.name = "د. " + std::to_string(d)}));
    const std::int64_t lab = c.addService({.code = "CBC", .name = "صورة دم", .category = "lab"});
    const std::int64_t rad = c.addService({.code = "XR", .name = "أشعة صدر", .category = "radiology"});
    c.addService({.code = "CON", .name = "كشف"});
    const char* sampleStatus[] = {"verified", "verified", "verified", "verified", "verified", "verified", "verified",
                                  "verified", "resulted", "collected", "rejected", "verified"};
    const int patients = 20000 * scale;
    c.db().transaction([&] {
        for (int p = 0; p < patients; ++p)
            c.db().execute("INSERT INTO patients (file_no, name) VALUES (?, ?)", {std::to_string(1001 + p), "مريض " + std::to_string(p)});
        int samples = 0, reports = 0;
        for (int i = 0; i < 50000 * scale; ++i) {
            const std::string date = addDaysIso("2025-06-15", -(i % 365));
            const std::int64_t visit = c.db().execute(
                "INSERT INTO visits (patient_id, doctor_id, visit_date, status) VALUES (?, ?, ?, ?)",
                {1 + i % patients, doctors[i % 20], date, i % 50 == 0 ? "cancelled" : "done"});
            for (int k = 0; k < 2; ++k) {
                const int n = i * 2 + k;
                const bool isLab = n % 5 < 3;
                const std::int64_t order = c.db().execute(
                    "INSERT INTO visit_orders (visit_id, service_id, status) VALUES (?, ?, ?)",
                    {visit, isLab ? lab : rad, n % 3 == 0 ? "billed" : "ordered"});
                if (isLab && samples < 50000 * scale && n % 6 != 1) {
                    ++samples;
                    c.db().execute("INSERT INTO lab_samples (order_id, visit_id, barcode, status) VALUES (?, ?, ?, ?)",
                                   {order, visit, labSampleBarcode(order), sampleStatus[n % 12]});
                } else if (!isLab && reports < 30000 * scale && n % 4 != 1) {
                    ++reports;
                    c.db().execute("INSERT INTO rad_reports (order_id, visit_id, status) VALUES (?, ?, ?)",
                                   {order, visit, n % 10 == 3 ? "reported" : "verified"});
                }
            }
        }
        // Earlier years: every order billed and its sample or report verified.
        for (int i = 0; i < finishedVisits; ++i) {
            const std::string date = addDaysIso("2024-06-15", -(i % 1825));
            const std::int64_t visit = c.db().execute(
                "INSERT INTO visits (patient_id, doctor_id, visit_date, status) VALUES (?, ?, ?, 'billed')",
                {1 + i % patients, doctors[i % 20], date});
            for (int k = 0; k < 2; ++k) {
                const bool isLab = (i * 2 + k) % 5 < 3;
                const std::int64_t order = c.db().execute("INSERT INTO visit_orders (visit_id, service_id, status) VALUES (?, ?, 'billed')",
                                                          {visit, isLab ? lab : rad});
                if (isLab)
                    c.db().execute("INSERT INTO lab_samples (order_id, visit_id, barcode, status) VALUES (?, ?, ?, 'verified')",
                                   {order, visit, labSampleBarcode(order)});
                else
                    c.db().execute("INSERT INTO rad_reports (order_id, visit_id, status) VALUES (?, ?, 'verified')", {order, visit});
            }
        }
    });
    c.db().execute("ANALYZE");
}

testing::HealthCompany& worklistCompany() {
    static testing::HealthCompany* company = [] {
        auto* c = new testing::HealthCompany();
        fillWorklistOrders(*c, 1, 0);
        return c;
    }();
    return *company;
}

// The larger files are made only when their benchmark runs, and removed at exit.
testing::HealthCompany& tenfoldWorklistCompany() {
    static const std::unique_ptr<testing::HealthCompany> company = [] {
        auto c = std::make_unique<testing::HealthCompany>();
        fillWorklistOrders(*c, 10, 0);
        return c;
    }();
    return *company;
}

testing::HealthCompany& worklistCompanyWithHistory() {
    static const std::unique_ptr<testing::HealthCompany> company = [] {
        auto c = std::make_unique<testing::HealthCompany>();
        fillWorklistOrders(*c, 1, 450000);
        return c;
    }();
    return *company;
}

// The laboratory's list read whole, its rule read over every order (as the list read it before the orders
// kept their state, and ordered as it then was), or the first page the screen reads.
enum class WorklistRead { whole, everyOrder, firstPage };

void labWorklistBench(benchmark::State& state, testing::HealthCompany& company, WorklistRead read) {
    LabService lab(company.context());
    std::size_t rows = 0;
    for (auto _ : state) {
        if (read == WorklistRead::everyOrder) {
            const Rows found = company.db().query(labWorklistSql(false, false));
            std::vector<OrderWorkRow> out;
            out.reserve(found.size());
            for (const Row& row : found) out.push_back(orderWorkRowFromRow(row, true));
            sortOrderWorkRows(out);
            rows = out.size();
        } else if (read == WorklistRead::firstPage) {
            rows = lab.listLabWorklistPage(std::nullopt, std::nullopt, OrderWorklistState::kPageRows).size();
        } else {
            rows = lab.listLabWorklist().size();
        }
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["orders"] = static_cast<double>(queryInt(company.db(), "SELECT COUNT(*) FROM visit_orders"));
    state.counters["samples"] = static_cast<double>(queryInt(company.db(), "SELECT COUNT(*) FROM lab_samples"));
}

void BM_LabWorklist100000Orders(benchmark::State& state) { labWorklistBench(state, worklistCompany(), WorklistRead::whole); }
void BM_LabWorklist100000OrdersEveryOrderRead(benchmark::State& state) {
    labWorklistBench(state, worklistCompany(), WorklistRead::everyOrder);
}
void BM_LabWorklist1000000Orders(benchmark::State& state) { labWorklistBench(state, tenfoldWorklistCompany(), WorklistRead::whole); }
void BM_LabWorklist1000000OrdersEveryOrderRead(benchmark::State& state) {
    labWorklistBench(state, tenfoldWorklistCompany(), WorklistRead::everyOrder);
}
void BM_LabWorklist100000OrdersAfter900000Finished(benchmark::State& state) {
    labWorklistBench(state, worklistCompanyWithHistory(), WorklistRead::whole);
}
void BM_LabWorklist100000OrdersAfter900000FinishedEveryOrderRead(benchmark::State& state) {
    labWorklistBench(state, worklistCompanyWithHistory(), WorklistRead::everyOrder);
}
// What the screen reads when it opens or reloads: the first 200 rows in the list's order.
void BM_LabWorklistFirstPage100000Orders(benchmark::State& state) {
    labWorklistBench(state, worklistCompany(), WorklistRead::firstPage);
    state.SetLabel("before: the whole list, 53-98 ms (92 ms before the kept open flag)");
}
void BM_LabWorklistFirstPage1000000Orders(benchmark::State& state) {
    labWorklistBench(state, tenfoldWorklistCompany(), WorklistRead::firstPage);
    state.SetLabel("goal about 10x the 100 000 orders' page; before: the whole list, 1.8-3.0 s");
}
void BM_LabWorklistFirstPage100000OrdersAfter900000Finished(benchmark::State& state) {
    labWorklistBench(state, worklistCompanyWithHistory(), WorklistRead::firstPage);
    state.SetLabel("goal: as without the history; before: 263 ms for the same 19 000 open rows (54 ms without)");
}
BENCHMARK(BM_LabWorklist100000Orders)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LabWorklist100000OrdersEveryOrderRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LabWorklist1000000Orders)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LabWorklist1000000OrdersEveryOrderRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LabWorklist100000OrdersAfter900000Finished)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LabWorklist100000OrdersAfter900000FinishedEveryOrderRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LabWorklistFirstPage100000Orders)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LabWorklistFirstPage1000000Orders)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LabWorklistFirstPage100000OrdersAfter900000Finished)->Unit(benchmark::kMillisecond);

void radiologyWorklistBench(benchmark::State& state, bool firstPage) {
    RadiologyService rad(worklistCompany().context());
    std::size_t rows = 0;
    for (auto _ : state) {
        rows = firstPage ? rad.listRadiologyWorklistPage(std::nullopt, std::nullopt, OrderWorklistState::kPageRows).size()
                         : rad.listRadiologyWorklist().size();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["orders"] = static_cast<double>(queryInt(worklistCompany().db(), "SELECT COUNT(*) FROM visit_orders"));
}
void BM_RadiologyWorklist100000Orders(benchmark::State& state) { radiologyWorklistBench(state, false); }
void BM_RadiologyWorklistFirstPage100000Orders(benchmark::State& state) { radiologyWorklistBench(state, true); }
BENCHMARK(BM_RadiologyWorklist100000Orders)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RadiologyWorklistFirstPage100000Orders)->Unit(benchmark::kMillisecond);

// The dashboard of a doctor on the last day of a year of 50 000 visits (about 137 a day across 20 doctors, of
// every status and type), 120 000 orders and 40 000 bills with their sales, samples, reports and prescriptions.
void BM_ClinicDashboardOnAYearOf50000Visits(benchmark::State& state) {
    testing::HealthCompany company;
    DataGateway& db = company.db();
    const std::int64_t patient = company.addPatient("F-1");
    std::vector<std::int64_t> doctors;
    for (int d = 0; d < 20; ++d) doctors.push_back(company.addDoctor({.name = "د. " + std::to_string(d)}));
    const std::int64_t consult = company.addService({.code = "CON", .price = 200});
    const std::int64_t lab = company.addService({.code = "LAB", .category = "lab", .price = 80});
    const std::int64_t rad = company.addService({.code = "RAD", .category = "radiology", .price = 300});
    const char* statuses[] = {"waiting", "in_progress", "done", "billed", "billed", "cancelled"};
    const char* types[] = {"new", "follow_up", "new", "emergency", "new", "physio", "new", "inpatient"};
    const std::string last = "2025-12-31";
    db.transaction([&] {
        for (int v = 0; v < 50000; ++v) {
            const std::string date = addDaysIso(last, -(v % 365));
            const std::int64_t visit = db.execute(
                "INSERT INTO visits (patient_id, doctor_id, visit_date, status, visit_type, coverage_id) VALUES (?, ?, ?, ?, ?, ?)",
                {patient, doctors[v % 20], date, statuses[v % 6], types[v % 8], v % 3 == 0 ? Value(1) : Value()});
            const std::int64_t services[] = {consult, lab, rad};
            // 2 orders a visit, 4 for every fifth: 120 000 in all.
            for (int o = 0; o < (v % 5 == 0 ? 4 : 2); ++o) {
                const std::int64_t service = services[o % 3];
                const std::int64_t order = db.execute(
                    "INSERT INTO visit_orders (visit_id, service_id, qty, unit_price, status) VALUES (?, ?, 1, 100, ?)",
                    {visit, service, v % 6 >= 3 ? "billed" : "ordered"});
                if (service == lab && v % 2 == 0)
                    db.execute("INSERT INTO lab_samples (order_id, visit_id, barcode, status) VALUES (?, ?, ?, ?)",
                               {order, visit, "S" + std::to_string(order), v % 4 == 0 ? "verified" : "pending"});
                if (service == rad && v % 2 == 0)
                    db.execute("INSERT INTO rad_reports (order_id, visit_id, status) VALUES (?, ?, 'verified')", {order, visit});
            }
            if (v % 5 < 4) {
                const std::int64_t invoice = db.execute(
                    "INSERT INTO invoices (doc_no, kind, doc_date, paid_amount) VALUES (?, 'sale', ?, 46)", {"S-" + std::to_string(v), date});
                db.execute("INSERT INTO clinic_bills (visit_id, patient_id, bill_date, gross, payer_share, patient_invoice_id) "
                           "VALUES (?, ?, ?, 230, 184, ?)",
                           {visit, patient, date, invoice});
            }
            if (v % 4 == 0) db.execute("INSERT INTO prescriptions (visit_id, status) VALUES (?, 'open')", {visit});
        }
    });
    testing::CountingGateway counting(db);
    std::size_t statements = 0;
    double visits = 0;
    for (auto _ : state) {
        counting.reset();
        const ClinicDashboardData data = computeClinicDashboard(counting, last, doctors.front());
        statements = counting.statements();
        visits = data.figure("visits");
        benchmark::DoNotOptimize(data.trend.data());
    }
    if (visits <= 0) state.SkipWithError("the last day shows no visits");
    state.counters["statements_per_load"] = static_cast<double>(statements);
}
BENCHMARK(BM_ClinicDashboardOnAYearOf50000Visits)->Unit(benchmark::kMillisecond);

void BM_AdmissionFileOf90Days1000Notes3000Doses(benchmark::State& state) {
    testing::HealthCompany company;
    const std::int64_t doctor = company.addDoctor({});
    const std::int64_t service = company.addService({.code = "STAY", .category = "other", .price = 500});
    const std::int64_t ward = company.addWard({.serviceId = service});
    const std::int64_t bed = company.addBed(ward, "B-01");
    const std::int64_t patient = company.addPatient("H-1");
    const std::int64_t admission =
        company.addAdmission({.patientId = patient, .doctorId = doctor, .bedId = bed, .admitAt = "2025-03-01T08:00:00.000"});
    const std::int64_t visit = queryInt(company.db(), "SELECT visit_id FROM admissions WHERE id = ?", {admission});
    company.db().transaction([&] {
        // Other stays on the same file, so the reads must find this one's rows by their keys.
        for (int a = 0; a < 200; ++a) {
            const std::int64_t other = company.addAdmission({.patientId = patient, .doctorId = doctor, .status = "discharged"});
            for (int n = 0; n < 20; ++n)
                company.db().execute("INSERT INTO nursing_notes (admission_id, at, shift, pulse) VALUES (?, '2024-01-01T08:00', 'صباحي', 80)",
                                     {other});
        }
        for (int n = 0; n < 1000; ++n)
            company.db().execute(
                "INSERT INTO nursing_notes (admission_id, at, shift, temp, pulse, bp_sys, bp_dia, note, user_id) "
                "VALUES (?, datetime('2025-03-01 08:00', '+' || ? || ' hours'), 'صباحي', 37.1, 80, 120, 80, 'مستقر', 1)",
                {admission, n * 2});
        for (int o = 0; o < 30; ++o) {
            const std::int64_t order = company.db().execute(
                "INSERT INTO med_orders (admission_id, drug, dose, route, frequency, start_at, status, doctor_id) "
                "VALUES (?, ?, '500 mg', 'IV', 'q8h', '2025-03-01T09:00', ?, ?)",
                {admission, "دواء " + std::to_string(o), o < 20 ? "active" : "stopped", doctor});
            for (int d = 0; d < 100; ++d)
                company.db().execute(
                    "INSERT INTO med_admin (med_order_id, at, status, user_id) VALUES (?, datetime('2025-03-01 09:00', '+' || ? || ' hours'), ?, 1)",
                    {order, d * 21, d % 10 == 0 ? "held" : "given"});
        }
        for (int s = 0; s < 90; ++s)
            company.db().execute("INSERT INTO visit_orders (visit_id, service_id, qty, unit_price, status) VALUES (?, ?, 1, 500, 'ordered')",
                                 {visit, service});
    });
    HospitalService hospital(company.context());
    std::size_t shown = 0;
    for (auto _ : state) {
        const AdmissionFile file = loadAdmissionFile(hospital, admission);
        shown = file.notes.size() + file.doses.size() + file.orders.size() + file.visitOrders.size();
        benchmark::DoNotOptimize(shown);
    }
    if (shown != 1000 + 3000 + 30 + 90) state.SkipWithError("the admission file does not show everything");
}
BENCHMARK(BM_AdmissionFileOf90Days1000Notes3000Doses)->Unit(benchmark::kMillisecond);

// A covered prescription of five drugs, each scanned as one pack, posted as two sales with stock and journals
// and the claim, on a file that already holds 100 000 invoices (goal under 150 ms).
struct DispenseBenchFile {
    testing::HealthCompany file;
    std::vector<std::int64_t> items;
    std::int64_t visit = 0;
};

DispenseBenchFile& dispenseBenchFile() {
    static DispenseBenchFile* f = [] {
        auto* b = new DispenseBenchFile();
        auto& db = b->file.db();
        b->file.addStandardChart();
        db.execute("INSERT INTO warehouses (code, name) VALUES ('1', 'الصيدلية')");
        db.execute("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000) "
                   "INSERT INTO invoices (doc_no, kind, doc_date) SELECT 'OLD-' || i, 'sale', '2025-01-01' FROM n");
        InventoryContext inventory;
        inventory.ledger = b->file.context().ledgerContext();
        DocumentService documents(&db, inventory);
        TradeDocument purchase;
        purchase.kind = "purchase";
        purchase.doc_date = "2025-06-01";
        purchase.warehouse_id = 1;
        for (int i = 0; i < 5; ++i) {
            const auto item = db.execute("INSERT INTO items (code, name, item_type, unit1, tax_rate) VALUES (?, ?, 'stock', 'علبة', 15)",
                                         {"D" + std::to_string(i), "دواء " + std::to_string(i)});
            db.execute("INSERT INTO item_prices (item_id, level, price) VALUES (?, 1, ?)", {item, 10.0 + i});
            db.execute("INSERT INTO drug_codes (item_id, sfda_code, gtin) VALUES (?, ?, ?)",
                       {item, "SF-" + std::to_string(i), "0628701234560" + std::to_string(i)});
            b->items.push_back(item);
            DocumentLine l;
            l.item_id = item;
            l.qty = 1000000;
            l.price = 4;
            l.unit_name = "علبة";
            l.item_name = "دواء";
            purchase.lines.push_back(l);
        }
        documents.saveTradeDocument(purchase, std::nullopt);
        const auto partner = b->file.addPartner("INS", "customer", "121");
        const auto payer = b->file.addPayer({.partnerId = partner});
        const auto cls = b->file.addClass(b->file.addPolicy(payer), {.copayPct = 20});
        const auto patient = b->file.addPatient("F-1");
        const auto coverage = b->file.addCoverage({.patientId = patient, .payerId = payer, .classId = cls});
        b->visit = b->file.addVisit(patient, "2025-06-15", coverage);
        return b;
    }();
    return *f;
}

void BM_PostPharmacyDispense5Lines5Packs(benchmark::State& state) {
    DispenseBenchFile& f = dispenseBenchFile();
    const PharmacyPosting posting(f.file.context());
    // A repetition dispenses from the same file: its packs carry serial numbers no earlier run dispensed.
    static int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        PharmacyDispenseRequest request;
        const auto rx = f.file.db().execute("INSERT INTO prescriptions (visit_id, rx_no) VALUES (?, 'B')", {f.visit});
        request.prescriptionId = rx;
        request.paidNow = 1000;
        ++n;
        for (int i = 0; i < 5; ++i) {
            const auto line = f.file.db().execute(
                "INSERT INTO prescription_lines (prescription_id, drug_name, qty) VALUES (?, 'دواء', ?)", {rx, 1.0});
            request.lines.push_back({f.items[i], 1, line});
            request.packs.push_back({DrugPack{"0628701234560" + std::to_string(i), "SN" + std::to_string(n), std::string("L1"),
                                              std::string("2027-01-31")},
                                     f.items[i]});
        }
        state.ResumeTiming();
        PharmacyDispenseResult result;
        try {
            result = posting.postPharmacyDispense(request);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "iteration %d: %s\n", n, e.what());
            state.SkipWithError("the dispense was refused");
            break;
        }
        if (!result.claimId || !result.patientInvoiceId) state.SkipWithError("the dispense made no claim");
    }
}
BENCHMARK(BM_PostPharmacyDispense5Lines5Packs)->Unit(benchmark::kMillisecond)->Iterations(30);

}  // namespace
}  // namespace tesvar

int main(int argc, char** argv) {
    tesvar::keepFreedHeapPages();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
