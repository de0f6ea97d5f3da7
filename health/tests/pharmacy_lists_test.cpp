// The pharmacy tabs' lists on a real company file: which prescriptions wait, which batches expire, which
// items run short, which dispenses a period holds; and the reading of a typed Wasfaty drug line.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/format/numbers.h"
#include "database/gateway/data_gateway.h"
#include "health/pharmacy/pharmacy_lists.h"
#include "health/testing/health_fixture.h"

namespace tesvar {
namespace {

// Fills a company file with plain inserts and compares the rows PharmacyLists gives back; taking
// one column out as a vector checks which rows come and in what order in a single comparison. Each
// database test opens a file of its own, so rows of one cannot enter the lists of another. The
// expiry limits count from 2025-06-15, so the dates around them must move with that day. The last
// test reads typed text only and needs no file.
std::vector<std::string> listColumn(const Rows& rows, const char* column) {
    std::vector<std::string> out;
    for (const Row& r : rows) out.push_back(r.text(column));
    return out;
}

TEST(PharmacyLists, PrescriptionsWaitingToBeDispensed) {
    testing::HealthCompany file;
    auto& db = file.db();
    const auto sara = file.addPatient("F-10"), omar = file.addPatient("F-20");
    // The percent sign in the name lets the searches below tell a literal match from a wildcard.
    db.execute("UPDATE patients SET name = 'سارة 100%' WHERE id = ?", {sara});
    // The status is set on the visit after it is made, because the list looks at the visit's
    // status as well as the prescription's.
    const auto visitOf = [&](std::int64_t patient, const char* status) {
        const auto v = file.addVisit(patient, "2025-06-15");
        db.execute("UPDATE visits SET status = ? WHERE id = ?", {status, v});
        return v;
    };
    const auto rx = [&](std::int64_t visit, const char* no, const char* status) {
        return db.execute("INSERT INTO prescriptions (visit_id, rx_no, status) VALUES (?, ?, ?)", {visit, no, status});
    };
    // Of these five, R-3 is left out because it is dispensed and R-4 because its visit is
    // cancelled, though the prescription itself is open. All visits fall on one day, and the ones
    // entered later come first: R-5, R-2, R-1.
    rx(visitOf(sara, "waiting"), "R-1", "open");
    rx(visitOf(sara, "done"), "R-2", "partial");
    rx(visitOf(omar, "done"), "R-3", "dispensed");
    rx(visitOf(omar, "cancelled"), "R-4", "open");
    rx(visitOf(omar, "done"), "R-5", "open");
    struct Case {
        const char* text;
        std::vector<std::string> numbers;
    };
    PharmacyLists lists(file.context());
    // Blank text means no filter. A lone "%" finds only the patient whose name holds one, and "_"
    // finds nothing; as wildcards both would return all three. R-3 stays hidden even when asked
    // for by its number.
    for (const Case& c : std::vector<Case>{{"", {"R-5", "R-2", "R-1"}},
                                           {"   ", {"R-5", "R-2", "R-1"}},
                                           {"F-20", {"R-5"}},
                                           {" R-2 ", {"R-2"}},
                                           {"100%", {"R-2", "R-1"}},
                                           {"0%", {"R-2", "R-1"}},
                                           {"%", {"R-2", "R-1"}},
                                           {"_", {}},
                                           {"R-3", {}}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(listColumn(lists.searchPrescriptionsToDispense(c.text), "rx_no"), c.numbers);
    }
}

// The list marks a prescription already partly dispensed; an open one waits whole.
TEST(PharmacyLists, APartlyDispensedPrescriptionIsMarked) {
    testing::HealthCompany file;
    auto& db = file.db();
    const auto patient = file.addPatient("F-10");
    for (const char* status : {"open", "partial"}) {
        const auto visit = file.addVisit(patient, "2025-06-15");
        db.execute("INSERT INTO prescriptions (visit_id, rx_no, status) VALUES (?, ?, ?)", {visit, std::string("R-") + status, status});
    }
    // Keyed by number so that the order of the list plays no part here.
    std::map<std::string, bool> marked;
    for (const Row& r : PharmacyLists(file.context()).searchPrescriptionsToDispense(""))
        marked[r.text("rx_no")] = prescriptionIsPartlyDispensed(r);
    EXPECT_EQ(marked, (std::map<std::string, bool>{{"R-open", false}, {"R-partial", true}}));
}

TEST(PharmacyLists, BatchesNearExpiryAndItemsBelowMinimum) {
    testing::HealthCompany file;
    auto& db = file.db();
    const auto a = file.addItem("A"), b = file.addItem("B"), c = file.addItem("C"), off = file.addItem("D");
    // Writes one movement; what is left of a batch is qty_in less qty_out. A null expiry becomes
    // NULL while "" stays an empty text, and both must count as having no expiry.
    const auto move = [&](std::int64_t item, const char* expiry, double in, double out) {
        db.execute("INSERT INTO stock_moves (doc_type, doc_id, doc_date, item_id, warehouse_id, qty_in, qty_out, expiry) "
                   "VALUES ('purchase', 1, '2025-06-01', ?, 1, ?, ?, ?)",
                   {item, in, out, expiry ? Value(expiry) : Value()});
    };
    move(a, "2025-06-01", 5, 0);           // expired: kept
    move(a, "2025-09-13", 3, 1);           // the 90th day
    move(b, "2025-09-14", 4, 0);           // the 91st day
    // Leaves 0.00005, which has to be treated as empty and not as a remaining batch.
    move(b, "2025-07-01", 2, 1.99995);     // nothing left
    move(c, "", 9, 0);                     // no expiry
    move(c, nullptr, 9, 0);
    move(c, "2025-07-01", 1, 0);
    PharmacyLists lists(file.context());
    const Rows expiring = lists.listExpiringBatches(90);
    // Earliest first. The 2025-07-01 in the middle is C's batch, as B's of the same day is used
    // up. The 90th day is included: 15 days to the end of June, 31, 31 and 13 make 2025-09-13.
    EXPECT_EQ(listColumn(expiring, "expiry"), (std::vector<std::string>{"2025-06-01", "2025-07-01", "2025-09-13"}));
    // A's later batch, 3 in and 1 out.
    EXPECT_DOUBLE_EQ(toDoubleOrZero(expiring[2]["qty"]), 2);

    // D gets a minimum too and has no stock, so only its inactive state, set next, keeps it off
    // the list.
    db.execute("UPDATE items SET min_qty = 5 WHERE id IN (?, ?, ?)", {a, b, off});
    db.execute("UPDATE items SET is_active = 0 WHERE id = ?", {off});
    // A holds 3 in each of two warehouses. Either one alone is below 5, so the list is empty only
    // if the warehouses are added up before comparing.
    db.execute("INSERT INTO stock (item_id, warehouse_id, qty) VALUES (?, 1, 3), (?, 2, 3), (?, 1, 9)", {a, a, b});
    // A: 6 on hand of 5; B: 9; C has no minimum; D is inactive. Lower A's stock below its minimum.
    EXPECT_TRUE(lists.listBelowMinimumStock().empty());
    // A now has 3 + 1 = 4 of 5.
    db.execute("UPDATE stock SET qty = 1 WHERE item_id = ? AND warehouse_id = 2", {a});
    // E never gets a stock row; it must be listed with 0 on hand and not drop out for want of one.
    const auto e = file.addItem("E");
    db.execute("UPDATE items SET min_qty = 1 WHERE id = ?", {e});
    const Rows below = lists.listBelowMinimumStock();
    EXPECT_EQ(listColumn(below, "code"), (std::vector<std::string>{"A", "E"}));
    EXPECT_DOUBLE_EQ(toDoubleOrZero(below[0]["on_hand"]), 4);
    EXPECT_DOUBLE_EQ(toDoubleOrZero(below[1]["on_hand"]), 0);
}

TEST(PharmacyLists, ExpiringBatchesAreReadThroughTheExpiryIndex) {
    testing::HealthCompany file;
    std::string plan;
    // Asks SQLite for the plan of the very SQL the list runs, with its two values bound: the day
    // and the span. A change to that query or to the index which ends its use fails here, although
    // the rows would still be right.
    for (const Row& r : file.db().query(std::string("EXPLAIN QUERY PLAN ") + expiringBatchesSql(), {"2025-06-15", "+90 days"}))
        plan += r.text("detail") + "\n";
    EXPECT_NE(plan.find("ix_moves_expiry"), std::string::npos) << plan;
}

TEST(PharmacyLists, DispensesOfAPeriod) {
    testing::HealthCompany file;
    const auto patient = file.addPatient("F-7");
    // The 14th and the 16th lie just outside the period, whose two ends are both included. One
    // dispense of the 15th has no patient and must be listed all the same.
    for (const auto& [date, who] : std::vector<std::pair<const char*, std::optional<std::int64_t>>>{
             {"2025-06-14", patient}, {"2025-06-15", patient}, {"2025-06-15", std::nullopt}, {"2025-06-16", patient}})
        file.db().execute("INSERT INTO pharmacy_dispenses (dispense_date, patient_id) VALUES (?, ?)", {date, Value(who)});
    const Rows today = PharmacyLists(file.context()).listPharmacyDispenses("2025-06-15", "2025-06-15");
    // The rows are indexed below, so a wrong count has to stop the test. The dispense entered last
    // comes first, which puts the one without a patient at 0.
    ASSERT_EQ(today.size(), 2u);
    EXPECT_TRUE(today[0]["file_no"].isNull());
    EXPECT_EQ(today[1].text("file_no"), "F-7");
}

TEST(PharmacyLists, ADispensesSharesAreReadWithTheirVat) {
    testing::HealthCompany file;
    DataGateway& db = file.db();
    // 100 before VAT, 20 % on the patient: the patient's invoice nets 23.00, the payer's 92.00. A dispense
    // without invoices (nothing owed) shows its stored shares.
    db.execute("INSERT INTO invoices (doc_no, kind, doc_date, net_total) VALUES ('S1', 'sale', '2025-06-15', 23)");
    // Read before the next invoice goes in, while the highest id is still the patient's.
    const std::int64_t patientInvoice = queryInt(db, "SELECT MAX(id) FROM invoices");
    db.execute("INSERT INTO invoices (doc_no, kind, doc_date, net_total) VALUES ('S2', 'sale', '2025-06-15', 92)");
    const std::int64_t payerInvoice = queryInt(db, "SELECT MAX(id) FROM invoices");
    // The stored shares are before VAT and the invoices include it: 20 × 1.15 = 23 and 80 × 1.15 =
    // 92.
    db.execute("INSERT INTO pharmacy_dispenses (dispense_date, gross, patient_share, payer_share, patient_invoice_id, payer_invoice_id) "
               "VALUES ('2025-06-15', 100, 20, 80, ?, ?)",
               {patientInvoice, payerInvoice});
    db.execute("INSERT INTO pharmacy_dispenses (dispense_date, gross, patient_share, payer_share) VALUES ('2025-06-15', 0, 0, 0)");
    const Rows rows = PharmacyLists(file.context()).listPharmacyDispenses("2025-06-15", "2025-06-15");
    ASSERT_EQ(rows.size(), 2u);
    // Row 1 is the dispense with invoices, since the later entry is listed first; its totals come
    // from the invoices and not from the shares of 20 and 80.
    EXPECT_DOUBLE_EQ(toDoubleOrZero(rows[1]["patient_total"]), 23);
    EXPECT_DOUBLE_EQ(toDoubleOrZero(rows[1]["payer_total"]), 92);
    EXPECT_DOUBLE_EQ(toDoubleOrZero(rows[1]["patient_share"]), 20);  // the stored share is unchanged
    EXPECT_DOUBLE_EQ(toDoubleOrZero(rows[0]["patient_total"]), 0);
}

TEST(PharmacyLists, TypedWasfatyDrugLines) {
    struct Case {
        const char* line;
        // Empty when the line holds no drug at all, as with blanks only.
        std::optional<std::pair<std::string, double>> read;
    };
    // A quantity counts only as a number above zero at the end, after ×, x, X or *, with or
    // without spaces. Otherwise the whole text is the name and the quantity is 1: "Vitamin X" has
    // no number after its X, and "Brufen × 0" keeps its ending. The letters x inside "Xanax" do
    // not split the name; only the X before the 3 does.
    for (const Case& c : std::vector<Case>{{"Panadol 500 × 2", std::make_pair(std::string("Panadol 500"), 2.0)},
                                           {"X x 1.5", std::make_pair(std::string("X"), 1.5)},
                                           {"Amoxil", std::make_pair(std::string("Amoxil"), 1.0)},
                                           {"Zyrtec*10", std::make_pair(std::string("Zyrtec"), 10.0)},
                                           {"  Xanax X 3 ", std::make_pair(std::string("Xanax"), 3.0)},
                                           {"Vitamin X", std::make_pair(std::string("Vitamin X"), 1.0)},
                                           {"Brufen × 0", std::make_pair(std::string("Brufen × 0"), 1.0)},
                                           {"Brufen × two", std::make_pair(std::string("Brufen × two"), 1.0)},
                                           {"   ", std::nullopt}}) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(parseWasfatyDrugLine(c.line), c.read);
    }
}

}  // namespace
}  // namespace tesvar
