// The patient store on a real company file: the refusals of a save (each leaves the file as it was), the
// identity check on normalised numbers, file numbering with a number another save took first, the search
// order, the amount due after collections, the visits and results the file shows, the cards' primary flag,
// and a program log that never carries a patient's name, identity number or mobile.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "accounting/journals/journal_service.h"
#include "accounting/ledger/account_service.h"
#include "accounting/vouchers/invoice_settlement.h"
#include "core/errors/errors.h"
#include "database/gateway/data_gateway.h"
#include "database/testing/forwarding_gateway.h"
#include "health/clinic/patient_store.h"
#include "health/testing/health_fixture.h"

namespace tesvar {
namespace {

using testing::HealthCompany;

// An empty fileNo asks savePatient to draw the next number, while a filled one is kept as typed.
// An idNo of std::nullopt means the file carries no identity number, so it cannot clash on one.
Patient patientNamed(const std::string& name, std::optional<std::string> idNo = std::nullopt, std::string fileNo = {}) {
    Patient p;
    p.name = name;
    p.idNo = std::move(idNo);
    p.fileNo = std::move(fileNo);
    return p;
}

// Each refusal is checked from three sides: the message, the dump of the company file before and
// after, and the Patient object itself, which savePatient takes by reference and fills in on
// success.
TEST(PatientStoreSave, RefusalsWriteNothingAndLeaveTheRecordAsPassed) {
    HealthCompany company;
    PatientStore store(company.context());
    // These two files hold what the refused ones collide with: the identity 1023456789, drawn on
    // by three of the rows below, and the typed file number 7000.
    Patient first = patientNamed("سارة", "1023456789");
    store.savePatient(first);
    Patient second = patientNamed("نورة", std::nullopt, "7000");
    store.savePatient(second);

    // One refused save. rights is std::nullopt where the refusal has to come from the data; a set
    // narrows the user to the rights named in it.
    struct Refusal {
        const char* what;
        Patient patient;
        std::optional<std::set<std::string>> rights;
        std::string message;
    };
    // The three identity rows write one number in three ways: outer spaces, Arabic-Indic digits
    // and dashes. All of them must reduce to 1023456789 before the comparison, or a second file
    // for the same person would slip in.
    const std::vector<Refusal> refusals = {
        {"blank name", patientNamed("   "), std::nullopt, std::string(kPatientNameRequired)},
        {"spaces around another's id", patientNamed("علي", " 1023456789 "), std::nullopt, std::string(kPatientIdTaken)},
        {"Arabic-Indic digits of another's id", patientNamed("علي", "١٠٢٣٤٥٦٧٨٩"), std::nullopt, std::string(kPatientIdTaken)},
        {"dashes in another's id", patientNamed("علي", "1-023-456-789"), std::nullopt, std::string(kPatientIdTaken)},
        {"typed file number of another", patientNamed("علي", std::nullopt, " 7000 "), std::nullopt, std::string(kPatientFileNoTaken)},
        {"no right to edit", patientNamed("علي"), std::set<std::string>{std::string(kPatientsViewRight)},
         std::string(kPatientEditRefused)},
    };
    for (const Refusal& r : refusals) {
        // Taken before the limited store is built, so a write made while building it would show up
        // as a difference too.
        const std::string before = company.dump();
        PatientStore limited(company.context(r.rights));
        // savePatient gets a copy, which leaves r.patient as the untouched original for the
        // comparison at the end of the loop.
        Patient p = r.patient;
        try {
            limited.savePatient(p);
            // ADD_FAILURE does not throw, so the dump and record checks still run for this row and
            // the loop goes on to the next one. An exception of another type than
            // BusinessRuleError would leave the loop and fail the test.
            ADD_FAILURE() << r.what << ": saved";
        } catch (const BusinessRuleError& e) {
            EXPECT_EQ(e.what(), r.message) << r.what;
        }
        EXPECT_EQ(company.dump(), before) << r.what;
        EXPECT_EQ(p, r.patient) << r.what << ": the record is as it was passed";
    }

    // The file's own number and its own identity are no clash; the typed text is stored trimmed.
    first.idNo = " ١٠٢٣٤٥٦٧٨٩ ";
    store.savePatient(first);
    // Normalising serves the comparison, not the storage: the Arabic-Indic digits come back as
    // typed, less the two outer spaces.
    EXPECT_EQ(store.getPatientById(*first.id)->idNo, "١٠٢٣٤٥٦٧٨٩");
}

// The number drawn is the largest digits-only number plus one, and 1001 on a file without
// patients. Numbers with other characters have to be left out before the cast, because SQLite
// casts a text by its leading digits: "99999X" would read as 99999 and push the next number to
// 100000.
TEST(PatientStoreSave, FileNumbersCountOnlyDigitOnlyNumbers) {
    HealthCompany company;
    PatientStore store(company.context());
    Patient p = patientNamed("محمد");
    store.savePatient(p);
    EXPECT_EQ(p.fileNo, "1001") << "the first file";

    // Of these four, 2500 is the one made of digits alone, so the next number is 2501; "2024-17",
    // "99999X" and "ABC" do not count.
    for (const char* taken : {"2500", "2024-17", "99999X", "ABC"}) company.addPatient(taken);
    Patient next = patientNamed("أحمد");
    store.savePatient(next);
    EXPECT_EQ(next.fileNo, "2501");
    Patient typed = patientNamed("عمر", std::nullopt, "C-12");
    store.savePatient(typed);
    EXPECT_EQ(store.getPatientById(*typed.id)->fileNo, "C-12") << "a typed number is kept";

    // An existing file whose number was blanked gets the next one.
    Patient blank = *store.getPatientById(*typed.id);
    // The file keeps its id, so this save is an update, yet the blank number is filled as on a new
    // file. The largest digits-only number is by now the 2501 saved above, which gives 2502.
    blank.fileNo = "";
    store.savePatient(blank);
    EXPECT_EQ(blank.fileNo, "2502");
}

// Answers the first read of the largest file number as it stood before another device saved "2501", as a
// device whose read went stale would see it.
class StaleFileNumberRead : public testing::ForwardingGateway {
public:
    explicit StaleFileNumberRead(DataGateway& inner) : ForwardingGateway(inner, "stale") {}
    // Recognises the read by a piece of its SQL text, so this literal has to stay in step with the
    // statement the store sends. The first match is answered with a made-up row; other statements,
    // and the same read when it is repeated, go on to the real gateway.
    Rows query(std::string_view sql, const Args& args = {}) override {
        if (!stale_ && sql.find("MAX(CAST(file_no") != std::string_view::npos) {
            // Set before returning, so that the repeated read sees the real table. Without it each
            // new draw would get 2500 again and run into the same taken number.
            stale_ = true;
            auto columns = std::make_shared<Row::Columns>(Row::Columns{"m"});
            return {Row(columns, {Value(2500)})};
        }
        return ForwardingGateway::query(sql, args);
    }

private:
    // True once the stale answer has been given.
    bool stale_ = false;
};

// The first read answers 2500, so the store tries 2501, which the table already holds. It reads
// again, this time gets the real 2501, and saves 2502. The count of 3, two files added beforehand
// and this one, shows that the failed attempt left no row behind.
TEST(PatientStoreSave, ANumberTakenBetweenReadAndInsertIsDrawnAgainOnce) {
    HealthCompany company;
    company.addPatient("2500");
    company.addPatient("2501");  // the other device's save
    HealthContext context = company.context();
    // Just the gateway of the context is replaced. The fixture and the count at the end go
    // straight to company.db() and do not pass through the stale read.
    context.gateway = std::make_shared<StaleFileNumberRead>(company.db());
    PatientStore store(context);
    Patient p = patientNamed("فهد");
    store.savePatient(p);
    EXPECT_EQ(p.fileNo, "2502");
    EXPECT_EQ(queryInt(company.db(), "SELECT COUNT(*) FROM patients"), 3);
}

// Follows one file through two saves at different times: the first derives the English name and
// sets the creation time, the second changes the VAT basis and must leave that time alone.
TEST(PatientStoreSave, EnglishNameBasisAndCreationTime) {
    HealthCompany company;
    company.setNow("2025-03-20 09:30:00");
    PatientStore store(company.context());
    Patient p = patientNamed("محمد");
    p.citizenSpouseId = "1023456789";  // kept only with the basis spouse
    store.savePatient(p);
    // No English name was given. The store derives it from the Arabic one and writes it back into
    // the caller's record as well as into the row.
    EXPECT_EQ(p.englishName, "Mohammed");
    const Row stored = company.db().query("SELECT * FROM patients WHERE id = ?", {*p.id}).front();
    EXPECT_EQ(stored.text("name_en"), "Mohammed");
    EXPECT_TRUE(stored["vat_basis"].isNull());
    EXPECT_TRUE(stored["citizen_spouse_id"].isNull());
    // The first 16 characters reach as far as the minutes, so the seconds play no part. The stored
    // form has a "T" between date and time although the clock was set with a space.
    EXPECT_EQ(stored.text("created_at").substr(0, 16), "2025-03-20T09:30");

    company.setNow("2025-04-01 10:00:00");
    // A fresh context and store are taken after the clock has moved; p still carries its id, so
    // this save updates the row.
    PatientStore later(company.context());
    p.vatBasis = "spouse";
    // With the basis "spouse" the number is kept, and in normalised form: the dash goes and the
    // Arabic-Indic digits become 1023456789. The patient's own id_no differs here, as it is stored
    // the way it was typed.
    p.citizenSpouseId = "١-٠٢٣٤٥٦٧٨٩";
    later.savePatient(p);
    const Row again = company.db().query("SELECT * FROM patients WHERE id = ?", {*p.id}).front();
    EXPECT_EQ(again.text("created_at").substr(0, 16), "2025-03-20T09:30") << "written once, by the first save";
    EXPECT_EQ(again.text("vat_basis"), "spouse");
    EXPECT_EQ(again.text("citizen_spouse_id"), "1023456789");
}

// Three active and two inactive files, arranged so that "1001" occurs as an exact file number,
// inside a name, inside an active file's mobile and inside an inactive file's mobile.
TEST(PatientStoreSearch, ExactNumbersFirstActiveOnlyNewestWhenBlank) {
    HealthCompany company;
    PatientStore store(company.context());
    auto add = [&](const std::string& name, const std::string& fileNo, std::optional<std::string> mobile, bool active = true) {
        Patient p = patientNamed(name, std::nullopt, fileNo);
        p.mobile = std::move(mobile);
        p.isActive = active;
        store.savePatient(p);
        return *p.id;
    };
    // This mobile serves two searches: it contains "1001" in the middle and "999" at the end.
    add("أمل", "5", "0551001999");
    add("بدر 1001", "6", std::nullopt);
    // Saved third and last in the alphabet of the three active names, so its first place in the
    // "1001" search can come only from the exact file number.
    const auto exact = add("يوسف", "1001", std::nullopt);
    add("ثامر", "7", "0501001000", false);
    const auto retired = add("جميل", "9999", std::nullopt, false);

    std::vector<std::string> names;
    for (const Patient& p : store.searchPatients(" 1001 ")) names.push_back(p.name);
    EXPECT_EQ(names, (std::vector<std::string>{"يوسف", "أمل", "بدر 1001"})) << "exact file number, then by name";
    EXPECT_TRUE(store.searchPatients("9999").empty()) << "an inactive file is never listed";
    // The one hit is the mobile 0551001999. The file numbered 9999 contains the digits as well but
    // is inactive.
    EXPECT_EQ(store.searchPatients("999").size(), 1u) << "three digits of a mobile";
    const auto newest = store.searchPatients("   ");
    ASSERT_EQ(newest.size(), 3u);
    // Two files were saved after this one, but both are inactive, so it is the newest of those
    // listed.
    EXPECT_EQ(newest.front().id, exact) << "blank: newest first";
    EXPECT_TRUE(store.searchPatients("%").empty()) << "a typed wildcard is a plain character";
    (void)retired;
}

// The search through the patients' text index against the full comparison of every file, on a file where one
// family name is shared by more files than the index's reading by ids takes (so the names are walked), with
// equal names, exact numbers, inactive files, quotes, wildcards, Latin case and texts too short for trigrams.
TEST(PatientStoreSearch, TheTextIndexGivesTheRowsOfTheFullComparison) {
    HealthCompany company;
    DataGateway& db = company.db();
    const char* first[] = {"محمد", "سارة", "خالد", "ريم"};
    // One transaction for all the rows spares a commit for each insert. The rows go in by plain
    // SQL, not through savePatient, so they hold exactly the values given here.
    db.transaction([&] {
        // Names repeat every four rows and every fiftieth file is inactive: 42 of the 2100, which
        // leaves 2058 active files with the shared family name. The file "نسبة 50% الحربي" below
        // makes it 2059.
        for (int i = 0; i < 2100; ++i)
            db.execute("INSERT INTO patients (file_no, name, name_en, id_no, mobile, is_active) VALUES (?, ?, ?, ?, ?, ?)",
                       {"H" + std::to_string(i), std::string(first[i % 4]) + " الحربي", "Harbi " + std::to_string(i),
                        std::to_string(2000000000 + i), "055" + std::to_string(1000000 + i * 37), i % 50 == 0 ? 0 : 1});
        // Rows for single edge cases: an exact file number, the same digits in a name and a
        // mobile, quotes, a literal percent sign, mixed Latin case, and "1001" as an identity
        // number. is_active is left to the table's default.
        const std::vector<std::vector<Value>> odd = {
            {"1001", "يوسف", Value(), Value(), Value()},
            {"1002", "بدر 1001", "Badr", "1234567890", "0501001999"},
            {"1003", "سارة \"الصغيرة\"", "Sara AL-Qahtani", Value(), "0559990000"},
            {"1004", "نسبة 50% الحربي", Value(), Value(), Value()},
            {"1005", "1001 محمد", "x1001", "1001", Value()},
        };
        for (const auto& row : odd)
            db.execute("INSERT INTO patients (file_no, name, name_en, id_no, mobile) VALUES (?, ?, ?, ?, ?)",
                       {row[0], row[1], row[2], row[3], row[4]});
    });
    PatientStore store(company.context());
    // Returns the ids in the order the store lists them, so comparing two such vectors checks the
    // sorting as well as the hits.
    auto searched = [&](const std::string& text, int limit) {
        std::vector<std::int64_t> ids;
        for (const Patient& p : store.searchPatients(text, limit)) ids.push_back(*p.id);
        return ids;
    };
    // Every active file compared with the text: the exact numbers first, then by name and file.
    auto compared = [&](const std::string& text, int limit) {
        // Builds the LIKE pattern with the wildcards escaped: "50%" becomes "%50\%%". Unescaped,
        // it would match any text containing 50. Going byte by byte is fine for Arabic, as no byte
        // of a multi-byte UTF-8 character equals an ASCII one.
        std::string like = "%";
        for (char c : text) {
            if (c == '%' || c == '_' || c == '\\') like.push_back('\\');
            like.push_back(c);
        }
        like.push_back('%');
        std::vector<std::int64_t> ids;
        // The id as last sort key makes the order complete. Hundreds of files share one name, and
        // without it their order would be open and the two lists could differ by chance.
        for (const Row& r : db.query("SELECT id FROM patients WHERE is_active = 1 AND (file_no = ? OR id_no = ? OR "
                                     "mobile LIKE ? ESCAPE '\\' OR name LIKE ? ESCAPE '\\' OR name_en LIKE ? ESCAPE '\\') "
                                     "ORDER BY CASE WHEN file_no = ? OR id_no = ? THEN 0 ELSE 1 END, name, id LIMIT ?",
                                     {text, text, like, like, like, text, text, limit}))
            ids.push_back(r.integer("id"));
        return ids;
    };
    const struct {
        std::string text;
        int limit;
        // Number of matches before the limit, or simply the limit where more files match; the
        // check takes the smaller of the two. "Harbi 20" matches 20, 200 to 209 and 2000 to 2099,
        // which is 111, less the inactive 200, 2000 and 2050: 108, of which 5 are returned.
        std::size_t rows;
    } cases[] = {
        {"الحربي", 100, 100},         // shared by 2 000 files and more: the names walked
        {"الحربي", 3000, 2059},       // every active one, the file with a wildcard in its name among them
        {"سارة الحربي", 40, 40},      // a space inside the text
        {"1001", 100, 30},            // exact file and identity numbers first, then names and mobiles
        {"1234567890", 100, 1},       // an exact identity number alone
        {"999", 100, 9},              // three digits of mobiles
        {"sara al", 100, 1},          // Latin letters in either case
        {"\"الصغيرة\"", 100, 1},      // quotes are plain characters
        {"50%", 100, 1},              // so is a wildcard
        {"0%الحربي", 100, 0},
        {"Harbi 20", 5, 108},
        {"Harbi 2099", 100, 1},
        {"لا أحد", 100, 0},
        {"ري", 100, 525},             // two characters: too short for the index, compared as before
        {"H0", 100, 0},               // the exact file number of an inactive file
    };
    for (const auto& c : cases) {
        const auto ids = searched(c.text, c.limit);
        EXPECT_EQ(ids, compared(c.text, c.limit)) << c.text;
        // The fixed count guards against both searches being wrong in the same way, for instance
        // both returning nothing.
        EXPECT_EQ(ids.size(), std::min<std::size_t>(c.rows, static_cast<std::size_t>(c.limit))) << c.text;
    }

    // A renamed file is found by its new name at once, and no longer by its old one.
    Patient renamed = store.searchPatients("Harbi 2099").front();
    // The file with "Harbi 2099" was called "ريم الحربي" until now (2099 % 4 is 3), so this takes
    // it out of the family name's matches.
    renamed.name = "ريان المطيري";
    store.savePatient(renamed);
    EXPECT_EQ(searched("المطيري", 100), (std::vector<std::int64_t>{*renamed.id}));
    EXPECT_EQ(searched("محمد الحربي", 3000), compared("محمد الحربي", 3000));
    EXPECT_EQ(searched("ريان", 100), compared("ريان", 100));

    // Both statements read through an index: the named files by their ids, or the names in order.
    auto plan = [&](bool walkNames) {
        // EXPLAIN QUERY PLAN returns one row for each step of the plan without running the search
        // itself. The values bound here just fill the eight placeholders. The detail texts are
        // joined so that the checks can look for a step by name.
        std::string out;
        for (const Row& r : db.query("EXPLAIN QUERY PLAN " + patientTextSearchSql(walkNames),
                                     {"\"الحربي\"", "%x%", "x", "x", "%x%", "%x%", "%x%", 100}))
            out += r.text("detail") + "\n";
        return out;
    };
    const std::string byIds = plan(false), walked = plan(true);
    // Reading by ids starts from the text index and fetches each named file by its primary key. A
    // "SCAN patients" step would mean the whole table is read after all.
    EXPECT_NE(byIds.find("search_patients VIRTUAL TABLE"), std::string::npos) << byIds;
    EXPECT_NE(byIds.find("INTEGER PRIMARY KEY"), std::string::npos) << byIds;
    EXPECT_EQ(byIds.find("SCAN patients"), std::string::npos) << byIds;
    // The walk reads the names in index order. A "TEMP B-TREE" step would mean SQLite has to
    // collect and sort the rows first, which is the cost this statement is there to avoid.
    EXPECT_NE(walked.find("INDEX ix_patients_name"), std::string::npos) << walked;
    EXPECT_EQ(walked.find("TEMP B-TREE"), std::string::npos) << walked;

    // A file without the text index answers the same by comparing every file.
    db.execute("DROP TABLE search_patients");
    // The store that has been using the index is queried again after the table is dropped, so it
    // must notice that the index is gone. The rows counts are not checked here because the rename
    // has changed them: 2059 for the family name is now 2058.
    for (const auto& c : cases) EXPECT_EQ(searched(c.text, c.limit), compared(c.text, c.limit)) << c.text;
}

// Follows the amount due step by step: 0 without bills, 345 - 115 = 230 after the first bill, 230
// - 130 = 100 after the receipt, and 100 - 100 = 0 after the return.
TEST(PatientStoreBalance, CollectionsAndReturnsClearTheAmountDue) {
    HealthCompany company;
    company.addStandardChart();
    company.addAccount("121050", "مريض", "121");
    const auto partner = company.addPartner("PT-1", "customer", "121050");
    PatientStore store(company.context());
    Patient p = patientNamed("سارة");
    p.partnerId = partner;
    store.savePatient(p);
    const auto visit = company.addVisit(*p.id, "2025-03-20");
    // Makes a credit invoice and ties it to the patient and the visit through a clinic_bills row.
    // The invoice comes first because the row needs its id, which is also returned for the
    // collection and the return to refer to.
    auto bill = [&](const std::string& no, double net, double paid) {
        const auto invoice = company.addCreditInvoice({.docNo = no, .date = "2025-03-20", .partnerId = partner, .net = net, .paid = paid});
        company.db().execute(
            "INSERT INTO clinic_bills (visit_id, patient_id, bill_date, patient_invoice_id) VALUES (?, ?, '2025-03-20', ?)",
            {visit, *p.id, invoice});
        return invoice;
    };
    EXPECT_EQ(store.patientOutstandingBalance(*p.id), 0);
    const auto first = bill("S-1", 345, 115);
    // Paid 100 of 100.004: a remainder below half a hundredth must not show as a debt.
    bill("S-2", 100.004, 100);
    EXPECT_DOUBLE_EQ(store.patientOutstandingBalance(*p.id), 230) << "0.004 counts nothing";

    // The qualified call picks the context of the CompanyFile base, which JournalService takes,
    // and not the health context that company.context() gives the patient store.
    JournalService journals(&company.db(), company.CompanyFile::context());
    const auto cash = AccountService(&company.db()).findAccountByCode("1311")->id.value();
    const auto journal = journals.postCashVoucher(cash, "2025-03-21", "", true, partner, 130,
                                                  company.id("121050"), std::nullopt);
    // The voucher names the partner but no invoice. This call assigns its 130 to S-1, and the
    // balance is read after both steps.
    recordInvoiceCollections(company.db(), journal, {{first, 130}}, "2025-03-21");
    EXPECT_DOUBLE_EQ(store.patientOutstandingBalance(*p.id), 100) << "a receipt voucher counts";
    // sourceId points the return at S-1, the invoice that still has 100 open.
    company.addCreditInvoice({.kind = "sale_return", .docNo = "SR-1", .date = "2025-03-22", .partnerId = partner, .net = 100,
                              .sourceId = first});
    EXPECT_DOUBLE_EQ(store.patientOutstandingBalance(*p.id), 0) << "so does a return";
}

// Rows are inserted in an order that differs from the expected one, so that a listing in plain id
// order would fail.
TEST(PatientStoreFile, VisitsAndVerifiedResultsInTheirOrder) {
    HealthCompany company;
    PatientStore store(company.context());
    Patient p = patientNamed("سارة");
    store.savePatient(p);
    const auto doctor = company.db().execute("INSERT INTO doctors (name) VALUES ('د. سالم')");
    auto visit = [&](const std::string& date, std::int64_t doctorId) {
        return company.db().execute("INSERT INTO visits (patient_id, doctor_id, visit_date) VALUES (?, ?, ?)",
                                    {*p.id, doctorId, date});
    };
    const auto older = visit("2025-03-01", doctor);
    const auto sameDayA = visit("2025-03-10", doctor);
    // No doctor has the id 999. The visit must still be listed, with an empty doctor name, and as
    // it has no diagnoses its dx is null rather than an empty text.
    const auto sameDayB = visit("2025-03-10", 999);  // its doctor row is gone
    company.db().execute("INSERT INTO visit_diagnoses (visit_id, code) VALUES (?, 'J06.9'), (?, 'R50.9')", {sameDayA, sameDayA});

    const Rows visits = store.listPatientVisits(*p.id);
    ASSERT_EQ(visits.size(), 3u);
    EXPECT_EQ(toIntOrZero(visits[0]["id"]), sameDayB) << "same date: highest id first";
    EXPECT_TRUE(visits[0]["doctor_name"].isNull());
    EXPECT_TRUE(visits[0]["dx"].isNull());
    // Both codes of a visit come in one field, joined by an Arabic comma and a space, so two
    // diagnoses do not turn into two visit rows.
    EXPECT_EQ(visits[1].text("dx"), "J06.9، R50.9");
    EXPECT_EQ(visits[1].text("doctor_name"), "د. سالم");
    EXPECT_EQ(toIntOrZero(visits[2]["id"]), older);

    const auto service = company.addService({.code = "CBC", .name = "صورة دم", .category = "lab"});
    // Hb is inserted first but has seq 2, and WBC second with seq 1. Sorting by id would put Hb on
    // top; the expected order follows seq.
    const auto hb = company.db().execute("INSERT INTO lab_tests (service_id, seq, name) VALUES (?, 2, 'Hb')", {service});
    const auto wbc = company.db().execute("INSERT INTO lab_tests (service_id, seq, name) VALUES (?, 1, 'WBC')", {service});
    // Builds the whole chain a result hangs on: an order for the visit, a sample for the order,
    // and one result for each of the two tests. Each step needs the id returned by the one before.
    auto sample = [&](std::int64_t visitId, const std::string& status, const std::string& barcode) {
        const auto order = company.db().execute("INSERT INTO visit_orders (visit_id, service_id) VALUES (?, ?)", {visitId, service});
        const auto id = company.db().execute(
            "INSERT INTO lab_samples (order_id, visit_id, barcode, status) VALUES (?, ?, ?, ?)", {order, visitId, barcode, status});
        company.db().execute("INSERT INTO lab_results (sample_id, test_id, value, flag) VALUES (?, ?, '13', 'N'), (?, ?, '12', 'H')",
                             {id, hb, id, wbc});
        return id;
    };
    sample(older, "verified", "B1");
    sample(sameDayA, "verified", "B2");
    sample(sameDayB, "resulted", "B3");  // not verified: not shown
    const Rows results = store.listPatientLabResults(*p.id);
    // Two verified samples with two results each. The two results of B3 are left out because its
    // status is "resulted".
    ASSERT_EQ(results.size(), 4u);
    EXPECT_EQ(results[0].text("visit_date"), "2025-03-10");
    EXPECT_EQ(results[0].text("test_name"), "WBC") << "by the test's order";
    EXPECT_EQ(results[1].text("test_name"), "Hb");
    EXPECT_EQ(results[0].text("service_name"), "صورة دم");
    EXPECT_EQ(results[2].text("visit_date"), "2025-03-01");
}

// The refused cards come first and must leave the file as it was; the accepted ones then show how
// the primary flag moves from card to card.
TEST(PatientStoreCards, RefusalsAndOnePrimaryCard) {
    HealthCompany company;
    PatientStore store(company.context());
    Patient p = patientNamed("سارة");
    store.savePatient(p);
    const auto payer = company.addPayer({});
    // Put in by the fixture as both inactive and primary, so that the first save below has a flag
    // to clear on a card that is no longer in use.
    const auto inactive = company.addCoverage({.patientId = *p.id, .payerId = payer, .active = false, .primary = true});

    // Gives an active card marked primary; a case that needs another flag changes it after the
    // call.
    auto card = [&](std::string member, std::optional<std::string> start = {}, std::optional<std::string> expiry = {}) {
        PatientCoverage c;
        c.patientId = *p.id;
        c.payerId = payer;
        c.memberNo = std::move(member);
        c.startDate = std::move(start);
        c.expiryDate = std::move(expiry);
        c.isPrimary = true;
        c.isActive = true;
        return c;
    };
    struct Refusal {
        const char* what;
        PatientCoverage card;
        std::optional<std::set<std::string>> rights;
        std::string message;
    };
    // The cards refused here are marked primary too, so the unchanged dump also shows that a
    // refused save did not clear the flag of the existing card.
    const std::vector<Refusal> refusals = {
        {"blank member number", card("  "), std::nullopt, std::string(kMemberNoRequired)},
        {"expiry five months before start", card("M1", "2025-06-01", "2025-01-01"), std::nullopt, std::string(kExpiryBeforeStart)},
        {"no right to edit", card("M1"), std::set<std::string>{std::string(kPatientsViewRight)}, std::string(kPatientEditRefused)},
    };
    for (const Refusal& r : refusals) {
        const std::string before = company.dump();
        PatientStore limited(company.context(r.rights));
        PatientCoverage c = r.card;
        try {
            limited.savePatientCoverage(c);
            ADD_FAILURE() << r.what << ": saved";
        } catch (const BusinessRuleError& e) {
            EXPECT_EQ(e.what(), r.message) << r.what;
        }
        EXPECT_EQ(company.dump(), before) << r.what;
    }

    PatientCoverage a = card(" M-1 ", "2025-01-01", "2025-01-01");  // equal dates are accepted
    store.savePatientCoverage(a);
    PatientCoverage b = card("M-2");
    store.savePatientCoverage(b);
    // In id order these are the fixture's card, M-1 and M-2. Saving M-1 cleared the first, saving
    // M-2 cleared M-1, so one flag is left. The member number " M-1 " was stored trimmed.
    const Rows flags = company.db().query("SELECT id, is_primary, member_no FROM patient_coverages ORDER BY id");
    ASSERT_EQ(flags.size(), 3u);
    EXPECT_EQ(toIntOrZero(flags[0]["is_primary"]), 0) << "an inactive card loses the flag too";
    EXPECT_EQ(toIntOrZero(flags[1]["is_primary"]), 0);
    EXPECT_EQ(toIntOrZero(flags[2]["is_primary"]), 1);
    EXPECT_EQ(flags[1].text("member_no"), "M-1");
    PatientCoverage plain = card("M-3");
    plain.isPrimary = false;
    store.savePatientCoverage(plain);
    EXPECT_EQ(queryInt(company.db(), "SELECT is_primary FROM patient_coverages WHERE id = ?", {*b.id}), 1)
        << "a non-primary card changes no other";
    const auto listed = store.listPatientCoverages(*p.id, false);
    // Passing false lists the inactive card as well: it and M-1, M-2 and M-3 make four, with the
    // inactive one at the end.
    ASSERT_EQ(listed.size(), 4u);
    EXPECT_EQ(listed.front().id, b.id) << "primary first";
    EXPECT_EQ(listed.back().id, inactive);
}

// Runs a save, a refused save and two searches while stderr is captured, then looks for the
// patient's data in what was written.
TEST(PatientStoreLog, NoNameIdentityOrMobileReachesTheProgramLog) {
    HealthCompany company;
    PatientStore store(company.context());
    ::testing::internal::CaptureStderr();
    Patient p = patientNamed("زينب الحربي", "1099887766");
    p.mobile = "0559876543";
    store.savePatient(p);
    // The refusal is run as well, since an error path could log the very number that clashed.
    Patient clash = patientNamed("زينب", "1099887766");
    EXPECT_THROW(store.savePatient(clash), BusinessRuleError);
    store.searchPatients("زينب");
    store.searchPatients("0559876543");
    const std::string log = ::testing::internal::GetCapturedStderr();
    // Parts of the name are looked for separately, so a log line with just the first or the family
    // name is caught. Latin letters are included because savePatient derives an English name from
    // the Arabic one.
    for (const char* secret : {"زينب", "الحربي", "1099887766", "0559876543", "Zynb"})
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
}

}  // namespace
}  // namespace tesvar
