// The insurance work that must stay quick on a large file or a long bill:
// - the import of a 40 000-row ICD-10-AM style CSV whose descriptions are quoted and hold commas, into a
//   local company file in one batch (goal: under 5 s);
// - the coverage split of a 50-line bill with a co-pay cap, an annual limit, an exclusion and an approval cap,
//   with its totals.
// - the patients list's search over 200 000 patient files: an exact file number, three digits of a mobile
//   and a word of a name (goal: under 100 ms each), and the save of a new file with its drawn number.
// - the NPHIES claim message of 50 items and 10 diagnoses with visit and doctor: its rows read from a
//   company file, the Bundle built and written as compact JSON (goal: under 5 ms).
// - a poll reply of 500 ClaimResponses, each with ten adjudicated items, read from its text: parsed within
//   the reply limits and every outcome taken out (goal: under 200 ms).
// - the insurers' ageing over 200 000 claims of 20 payers in every status (goal: under 300 ms), and the
//   claims list of 1 000 rows with their patient, payer and visit (goal: under 150 ms).
// - one poll of the waiting hall's page with 20 doctors and 600 visits of the day and 200 calls: the new
//   calls and the boards (goal: under 20 ms), with the statements one poll costs.
// - the drug code of a scanned GTIN among 30 000 drug codes, leading zeros ignored (goal: under 1 ms a
//   lookup), and one scanned pack read into its dispensing line on that file (goal: under 20 ms).
// Each import runs on a fresh copy of a company file; the copy is made outside the timed part.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <memory>

#include "core/dates/dates.h"
#include "core/testing/temp_folder.h"
#include "database/gateway/data_gateway.h"
#include "health/clinic/patient_store.h"
#include "health/insurance/claim_records.h"
#include "health/insurance/code_import.h"
#include "health/insurance/coverage_split.h"
#include "health/insurance/nphies/nphies_reply.h"
#include "health/insurance/nphies/nphies_service.h"
#include "health/reception/queue_board_service.h"
#include "health/visits/visit_reads.h"
#include "database/testing/counting_gateway.h"
#include "health/pharmacy/dispense_lines.h"
#include "health/pharmacy/dispense_posting.h"
#include "trade/documents/document_service.h"
#include "health/pharmacy/rasd_store.h"
#include "health/testing/health_fixture.h"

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
void BM_SearchPatientsExactFileNo(benchmark::State& state) { patientSearchBench(state, "150000"); }
void BM_SearchPatientsMobileDigits(benchmark::State& state) { patientSearchBench(state, "123"); }
void BM_SearchPatientsNameWord(benchmark::State& state) { patientSearchBench(state, "الحربي"); }
BENCHMARK(BM_SearchPatientsExactFileNo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchPatientsMobileDigits)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchPatientsNameWord)->Unit(benchmark::kMillisecond);

void BM_SaveNewPatientOf200000(benchmark::State& state) {
    PatientStore store(patientCompany().context());
    std::string fileNo;
    int n = 0;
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
    int n = 0;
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

BENCHMARK_MAIN();
