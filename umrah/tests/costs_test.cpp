// Trip costs on a real company file: the refusals (kind, amount in halalas, VAT range, departure, warehouse)
// that leave the file as it was, a cost without a supplier that touches nothing of the ledger, and a cost
// with one that is a credit purchase invoice saved with its row.

#include <gtest/gtest.h>

#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "database/gateway/data_gateway.h"
#include "umrah/costs/umrah_cost_service.h"
#include "umrah/testing/umrah_fixture.h"

namespace tesvar {
namespace {

using testing::UmrahFixture;
using testing::expectRefused;

// Each test gets a new TripCosts, so the ids, document numbers and counts checked below start from
// a file holding one vendor and one departure. That departure is the first one added, which is why
// later texts expect DP-0001.
struct TripCosts : ::testing::Test {
    UmrahFixture f;
    std::int64_t departure = 0, supplier = 0;
    void SetUp() override {
        // The order follows the references: account 221001 names 221 from the standard chart, and
        // the vendor names 221001.
        f.company().addStandardChart();
        f.company().addAccount("221001", "فندق", "221", "liability");
        supplier = f.company().addPartner("V1", "vendor", "221001");
        departure = f.addDeparture(f.addPackage("P"), "2025-03-01");
    }
    UmrahCostService service() { return UmrahCostService(f.context()); }
    // Kept out of SetUp because the last refusal case needs a file with no warehouse. A test that
    // saves a cost with a supplier calls this first.
    void addWarehouse() { f.db().execute("INSERT INTO warehouses (code, name) VALUES ('W1', 'الرئيسي')"); }
};

TEST_F(TripCosts, RefusalsLeaveTheFileAsItWas) {
    struct Case {
        std::string kind;
        double amount, vat;
        std::int64_t departure;
        std::optional<std::int64_t> supplier;
        std::string message;
    };
    // Each row breaks one rule and keeps the other values valid, so the message can come from that
    // rule alone. 0.004 is above zero as typed but rounds to 0.00 at two decimals, so it gets the
    // zero refusal. The last row differs from a valid cost only in having a supplier, which makes
    // the missing warehouse matter.
    const std::vector<Case> cases = {
        {"x", 100, 15, departure, {}, "نوع تكلفة غير معروف"},
        {"hotel", 0, 15, departure, {}, "المبلغ يجب أن يكون أكبر من صفر"},
        {"hotel", -5, 15, departure, {}, "المبلغ يجب أن يكون أكبر من صفر"},
        {"hotel", 0.004, 15, departure, {}, "المبلغ يجب أن يكون أكبر من صفر"},
        {"hotel", 100, -15, departure, {}, "نسبة الضريبة بين 0 و100"},
        {"hotel", 100, 150, departure, {}, "نسبة الضريبة بين 0 و100"},
        {"hotel", 100, 15, 999, {}, "الرحلة غير موجودة"},
        {"hotel", 100, 15, departure, supplier, "عرّف مستودعاً واحداً على الأقل في تسفار"},
    };
    for (const Case& c : cases)
        expectRefused(f, [&] { service().saveUmrahCost(c.departure, "x", c.kind, c.supplier, c.amount, c.vat); }, c.message);
    // The values here are valid, so the only thing left to refuse is the missing umrah.costs
    // right.
    expectRefused(f, [&] { UmrahCostService(f.contextWith({"umrah.view"})).saveUmrahCost(departure, "", "hotel", {}, 1, 15); },
                  umrahRightRefusal("umrah.costs"));
    // Text that is not a number falls back to 15, while a typed 0 stays 0. A zero rate must
    // therefore not be treated as an empty field.
    EXPECT_DOUBLE_EQ(typedCostVatRate("abc"), 15);
    EXPECT_DOUBLE_EQ(typedCostVatRate("0"), 0);
}

TEST_F(TripCosts, WithoutSupplierNothingOfTheLedgerIsTouched) {
    // The blank description is replaced by the label of the kind, and the amount is rounded to two
    // decimals before it is stored: 1500.456 becomes 1500.46.
    const std::int64_t id = service().saveUmrahCost(departure, "  ", "meals", std::nullopt, 1500.456, 15);
    const Row row = service().listDepartureCosts(departure).front();
    EXPECT_EQ(row["id"].intValue(), id);
    EXPECT_TRUE(row["invoice_id"].isNull());
    EXPECT_EQ(row.text("description"), "إعاشة");
    EXPECT_DOUBLE_EQ(toDoubleOrZero(row["amount"]), 1500.46);
    EXPECT_EQ(costRowSubtitle(row), "بلا مورد — غير مرحّلة");
    // The cost item and account 513 are created on the supplier path only. These zeros pair with
    // the counts of 1 in the next test.
    EXPECT_EQ(queryInt(f.db(), "SELECT COUNT(*) FROM items"), 0);
    EXPECT_EQ(queryInt(f.db(), "SELECT COUNT(*) FROM invoices"), 0);
    EXPECT_EQ(queryInt(f.db(), "SELECT COUNT(*) FROM accounts WHERE code = '513'"), 0);
}

TEST_F(TripCosts, WithSupplierACreditPurchaseIsSavedWithTheRow) {
    addWarehouse();
    service().saveUmrahCost(departure, "", "hotel", supplier, 1500.456, 15);
    // The second cost uses the same vendor at rate 0, to show that the item and account are reused
    // and that a zero rate reaches the invoice.
    service().saveUmrahCost(departure, "حافلات", "transport", supplier, 800, 0);
    const Rows rows = service().listDepartureCosts(departure);
    ASSERT_EQ(rows.size(), 2u);
    const Row inv = f.db().query("SELECT * FROM invoices WHERE id = ?", {rows[0]["invoice_id"]}).front();
    EXPECT_EQ(inv.text("kind"), "purchase");
    EXPECT_EQ(inv.text("payment_method"), "credit");
    EXPECT_EQ(inv["partner_id"].intValue(), supplier);
    // The notes carry the kind, the trip code and the date, while the line name below stops at the
    // trip code.
    EXPECT_EQ(inv.text("notes"), "فنادق — رحلة DP-0001 (2025-03-01)");
    const Row line = f.db().query("SELECT * FROM invoice_lines WHERE invoice_id = ?", {inv["id"]}).front();
    EXPECT_EQ(line.text("line_name"), "فنادق — رحلة DP-0001");
    // The price is the rounded amount itself, so the 15 percent is not taken out of it. Had it
    // been, the price would be about 1304.75.
    EXPECT_DOUBLE_EQ(toDoubleOrZero(line["price"]), 1500.46);
    EXPECT_EQ(costRowSubtitle(rows[0]), "فاتورة مشتريات " + inv.text("doc_no") + " على جهة V1");
    // Two costs were saved, yet there is one item and one account, so the second save found what
    // the first had created.
    EXPECT_EQ(queryInt(f.db(), "SELECT COUNT(*) FROM items WHERE code = 'UMR-COST'"), 1);
    EXPECT_EQ(queryInt(f.db(), "SELECT COUNT(*) FROM accounts WHERE code = '513'"), 1);
    const Row second = f.db().query("SELECT * FROM invoices WHERE id = ?", {rows[1]["invoice_id"]}).front();
    EXPECT_DOUBLE_EQ(toDoubleOrZero(second["tax_value"]), 0);
    EXPECT_EQ(costRowTitle(rows[1]), "نقل — حافلات");
}

TEST_F(TripCosts, AFailedRowAfterItsInvoiceLeavesNoInvoiceAndGivesTheNumberBack) {
    addWarehouse();
    // The trigger fails the insert of the cost row, so what was written before it in the same save
    // has to be undone. The dump compares the whole file and would show a leftover invoice, item
    // or account.
    f.db().execute("CREATE TRIGGER t BEFORE INSERT ON umr_costs BEGIN SELECT RAISE(ABORT, 'x'); END");
    const std::string before = f.company().dump();
    EXPECT_ANY_THROW(service().saveUmrahCost(departure, "", "hotel", supplier, 100, 15));
    EXPECT_EQ(f.company().dump(), before);
    f.db().execute("DROP TRIGGER t");
    service().saveUmrahCost(departure, "", "hotel", supplier, 100, 15);
    // A second company file that has seen no failure gives the number a first invoice should get.
    // Equal numbers on both files show that the failed save used none up, without fixing the
    // number's format here.
    UmrahFixture other;
    other.company().addStandardChart();
    other.company().addAccount("221001", "فندق", "221", "liability");
    const std::int64_t vendor = other.company().addPartner("V1", "vendor", "221001");
    other.db().execute("INSERT INTO warehouses (code, name) VALUES ('W1', 'x')");
    UmrahCostService(other.context()).saveUmrahCost(other.addDeparture(other.addPackage("P")), "", "hotel", vendor, 100, 15);
    EXPECT_EQ(f.db().query("SELECT doc_no FROM invoices").front().text("doc_no"),
              other.db().query("SELECT doc_no FROM invoices").front().text("doc_no"));
}

}  // namespace
}  // namespace tesvar
