// Rent invoicing on a real company file: each instalment a credit sale to the tenant posted to 413 and 414,
// its lines, VAT and notes, the service items and accounts made once, the row claimed once, the row's VAT
// made the invoice's, the refusals leaving the file as it was, the due run, and the hand-over to the
// e-invoice queue only after the outermost commit.

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "core/errors/errors.h"
#include "core/format/money.h"
#include "core/format/numbers.h"
#include "database/gateway/data_gateway.h"
#include "property/invoicing/property_invoicer.h"
#include "property/leases/lease_service.h"
#include "property/records/rent_schedule.h"
#include "property/testing/property_fixture.h"
#include "reports/ledger/testing/statement_open_amount.h"
#include "trade/doclist/testing/invoice_list_view.h"
#include "trade/documents/einvoice_handover.h"

namespace tesvar {
namespace {

using testing::PropertyFixture;

// Gives the text of the ValidationError the action throws, or "(accepted)" when it returns
// normally, so a case can compare one string whichever way it went. An exception of another type
// is not caught here: it leaves the helper and fails the test.
std::string refusal(const std::function<void()>& action) {
    try {
        action();
    } catch (const ValidationError& e) {
        return e.what();
    }
    return "(accepted)";
}

// Googletest builds a new object of this fixture for each test, so every test starts with its own
// PropertyFixture and may edit rows freely. SetUp adds the warehouse because issuing an invoice is
// refused without one, as the refusal cases show.
class RentInvoicing : public ::testing::Test {
protected:
    void SetUp() override {
        property.addWarehouse();
        building = property.addBuilding("برج النخيل", "B001");
        unit = property.addUnit(building, "101");
        tenant = property.addTenant("سالم");
    }
    // A lease of the fixture's one unit for the whole of 2025 in four quarterly instalments:
    // 12,000 a year makes 3,000 of rent each, and services of 2,000 a year add 500 to each. A test
    // that wants another lease beside it adds a unit of its own.
    std::int64_t lease(bool commercial, double services = 0, std::optional<std::string> ejar = std::nullopt) {
        return property.addLease({.unitId = unit, .tenantId = tenant, .startDate = "2025-01-01", .endDate = "2025-12-31",
                                  .annualRent = 12000, .annualServices = services, .frequency = "quarterly",
                                  .commercial = commercial, .ejarNo = ejar});
    }
    // Instalments are numbered from 1 within their lease, so row(l, 1) is the one due on the first
    // day.
    std::int64_t row(std::int64_t leaseId, int no) {
        return queryInt(property.db(), "SELECT id FROM prop_rent_schedule WHERE lease_id = ? AND no = ?", {leaseId, no});
    }
    // Ordered by id, the order the lines were written in, because the tests tell the rent line
    // from the services line by position alone.
    Rows lines(std::int64_t invoiceId) {
        return property.db().query("SELECT * FROM invoice_lines WHERE invoice_id = ? ORDER BY id", {invoiceId});
    }
    // Credit less debit, so revenue comes out positive. An account with no journal lines, or a
    // code that does not exist, gives 0 through COALESCE instead of a null.
    double accountCredit(const std::string& code) {
        return queryDouble(property.db(),
                           "SELECT COALESCE(SUM(jl.credit - jl.debit), 0) FROM journal_lines jl JOIN accounts a ON a.id = jl.account_id "
                           "WHERE a.code = ?",
                           {code});
    }

    // The ids below are filled in by SetUp and belong to this fixture's database; they mean
    // nothing in another PropertyFixture.
    PropertyFixture property;
    std::int64_t building = 0, unit = 0, tenant = 0;
};

TEST_F(RentInvoicing, ACommercialInstalmentBecomesOneCreditSaleOnRentAndServicesRevenue) {
    const std::int64_t l = lease(true, 2000, std::string("EJ-77"));
    const std::int64_t r = row(l, 1);
    LeaseService leases(property.context());
    const std::int64_t invoice = leases.issueRentInvoice(r);

    const Row doc = property.db().query("SELECT * FROM invoices WHERE id = ?", {invoice}).front();
    EXPECT_EQ(doc.text("kind"), "sale");
    EXPECT_EQ(doc.text("payment_method"), "credit");
    EXPECT_EQ(toIntOrZero(doc["partner_id"]), tenant);
    // The notes join the lease number, the Ejar number and the instalment number. A lease without
    // an Ejar number drops that middle part, which the residential test checks.
    EXPECT_EQ(doc.text("notes"), "عقد L-2025-0001 — إيجار EJ-77 — دفعة 1");
    // 3,000 of rent and 500 of services make 3,500; 15 % VAT adds 525, so the tenant is billed
    // 4,025. Only the 3,500 goes to the two revenue accounts checked below.
    EXPECT_NEAR(toDoubleOrZero(doc["net_total"]), (3000 + 500) * 1.15, 0.001);
    const Rows ls = lines(invoice);
    ASSERT_EQ(ls.size(), 2u);
    EXPECT_EQ(ls[0].text("line_name"), "إيجار برج النخيل وحدة 101 (2025-01-01 — 2025-03-31)");
    EXPECT_EQ(ls[1].text("line_name"), "رسوم خدمات (2025-01-01 — 2025-03-31)");
    for (const Row& line : ls) EXPECT_DOUBLE_EQ(toDoubleOrZero(line["tax_rate"]), 15);
    EXPECT_NEAR(accountCredit("413"), 3000, 0.001);
    EXPECT_NEAR(accountCredit("414"), 500, 0.001);

    const Row stored = property.db().query("SELECT * FROM prop_rent_schedule WHERE id = ?", {r}).front();
    EXPECT_EQ(toIntOrZero(stored["invoice_id"]), invoice);
    EXPECT_EQ(stored.text("status"), "invoiced");
    EXPECT_NEAR(toDoubleOrZero(stored["vat"]), 525, 0.001);

    // Issuing the row again gives the same invoice and writes nothing.
    const std::string before = property.invoicingFootprint();
    EXPECT_EQ(leases.issueRentInvoice(r), invoice);
    EXPECT_EQ(property.invoicingFootprint(), before);
    // The items and accounts made with the first invoice serve the next one.
    leases.issueRentInvoice(row(l, 2));
    EXPECT_EQ(queryInt(property.db(), "SELECT COUNT(*) FROM items WHERE code IN ('PRP-RENT', 'PRP-SVC')"), 2);
    EXPECT_EQ(queryInt(property.db(), "SELECT COUNT(*) FROM accounts WHERE code IN ('413', '414')"), 2);
    EXPECT_EQ(queryScalar(property.db(), "SELECT item_type FROM items WHERE code = 'PRP-RENT'")->toText(), "service");
    // Invoiced from the leases, never sold from the till's tiles.
    EXPECT_EQ(queryInt(property.db(), "SELECT COUNT(*) FROM items WHERE code GLOB 'PRP-*' AND show_in_pos <> 0"), 0);
}

TEST_F(RentInvoicing, AResidentialInstalmentWithoutServicesIsOneLineWithoutVatAndAPaidRowBecomesPartial) {
    const std::int64_t l = lease(false);
    const std::int64_t r = row(l, 1);
    // The payment is written straight into the row because a real collection would invoice the
    // instalment itself. With 100 paid of 3,000, the issue has to leave the row "partial": plain
    // "invoiced" would hide that money had already come in.
    property.db().execute("UPDATE prop_rent_schedule SET paid = 100 WHERE id = ?", {r});
    const std::int64_t invoice = LeaseService(property.context()).issueRentInvoice(r);
    const Rows ls = lines(invoice);
    ASSERT_EQ(ls.size(), 1u);
    EXPECT_DOUBLE_EQ(toDoubleOrZero(ls[0]["tax_rate"]), 0);
    EXPECT_EQ(queryScalar(property.db(), "SELECT notes FROM invoices WHERE id = ?", {invoice})->toText(),
              "عقد L-2025-0001 — دفعة 1");
    EXPECT_EQ(queryScalar(property.db(), "SELECT status FROM prop_rent_schedule WHERE id = ?", {r})->toText(), "partial");
}

TEST_F(RentInvoicing, TheRowsVatBecomesTheInvoicesTaxSoTheRowClosesWithTheReceivable) {
    const std::int64_t l = lease(true);
    const std::int64_t r = row(l, 1);
    // Two parts whose VAT rounds differently taken together and one by one.
    property.db().execute("UPDATE prop_rent_schedule SET amount = 100.03, services = 100.03, vat = 30.01 WHERE id = ?", {r});
    // On each part alone 15 % of 100.03 is 15.0045, which rounds to 15.00, so two lines would make
    // 30.00. On both together 15 % of 200.06 is 30.009, which rounds to 30.01, the figure in the
    // row. An invoice taxed line by line would come out a halala short, and the row could never
    // close exactly against the receivable.
    const std::int64_t invoice = LeaseService(property.context()).issueRentInvoice(r);
    const double net = queryDouble(property.db(), "SELECT net_total FROM invoices WHERE id = ?", {invoice});
    const double rowTotal = queryDouble(property.db(), "SELECT amount + services + vat FROM prop_rent_schedule WHERE id = ?", {r});
    EXPECT_NEAR(rowTotal, net, 0.0001);
}

// Instalments whose total or VAT sits on a half halala: the invoice bills the row's own figures, to the
// halala, and the VAT posted is the row's VAT.
TEST_F(RentInvoicing, AnInvoiceBillsTheRowToTheHalalaAndPostsItsVat) {
    struct Case {
        const char* name;
        double amount, services, vat;
    };
    // The VAT is written out as the row holds it. In the first case 15 % of 9,671.30 is 1,450.695,
    // held as 1,450.70, which brings the invoice to 11,122.00; in the second 15 % of 19,579.50 is
    // 2,936.925, held as 2,936.93.
    const Case cases[] = {
        {"an invoice of 11 122.00", 9671.30, 0, 1450.70},
        {"VAT of 2 936.93", 19579.50, 0, 2936.93},
        {"VAT of 0.015 on rent and services", 0.05, 0.05, 0.02},
    };
    const std::int64_t l = lease(true);
    // Each case takes the next instalment of the one lease, since an invoiced row would only give
    // back its stored invoice. A quarterly lease has four rows, so a fifth case would need another
    // lease.
    int no = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::int64_t r = row(l, no++);
        property.db().execute("UPDATE prop_rent_schedule SET amount = ?, services = ?, vat = ? WHERE id = ?",
                              {c.amount, c.services, c.vat, r});
        const std::int64_t invoice = LeaseService(property.context()).issueRentInvoice(r);
        // Each figure becomes whole halalas before the addition, so the expected total is exact
        // integer arithmetic: 967130 + 0 + 145070 = 1112200 in the first case.
        const Halalas billed = toHalalas(c.amount) + toHalalas(c.services) + toHalalas(c.vat);
        EXPECT_EQ(toHalalas(queryDouble(property.db(), "SELECT net_total FROM invoices WHERE id = ?", {invoice})), billed);
        EXPECT_EQ(toHalalas(queryDouble(property.db(), "SELECT tax_value FROM invoices WHERE id = ?", {invoice})),
                  toHalalas(c.vat));
        EXPECT_EQ(toHalalas(queryDouble(property.db(), "SELECT vat FROM prop_rent_schedule WHERE id = ?", {r})), toHalalas(c.vat));
        const Row sums = property.db().query(
            "SELECT SUM(jl.debit) AS d, SUM(jl.credit) AS c FROM journal_lines jl JOIN invoices i ON i.journal_id = jl.journal_id "
            "WHERE i.id = ?", {invoice}).front();
        EXPECT_EQ(toHalalas(toDoubleOrZero(sums["d"])), billed);
        EXPECT_EQ(toHalalas(toDoubleOrZero(sums["c"])), billed) << "the journal balances to the halala";
    }
}

// Runs the refusals in a fixed order on one row. The preparations pile up, so a case moved or
// added in between changes what the later ones meet: once the amount is 0.004, for example, only a
// check made before the amount check can still be reached.
TEST_F(RentInvoicing, RefusalsLeaveTheFileAsItWas) {
    const std::int64_t l = lease(false);
    const std::int64_t r = row(l, 1);
    struct Case {
        const char* name;
        std::function<void()> prepare;
        std::function<void()> action;
        // The exact text expected, except that "(refused)" stands for any refusal whatever its
        // wording.
        std::string message;
    };
    // Each case keeps what the one before it prepared; every check runs before the one the next case trips.
    const std::vector<Case> cases{
        {"no right", [] {}, [&] { LeaseService(property.contextWith({"property.view"})).issueRentInvoice(r); },
         "(refused)"},
        {"missing row", [] {}, [&] { LeaseService(property.context()).issueRentInvoice(999999); }, "الدفعة غير موجودة"},
        {"nothing to invoice", [&] { property.db().execute("UPDATE prop_rent_schedule SET amount = 0.004 WHERE id = ?", {r}); },
         [&] { LeaseService(property.context()).issueRentInvoice(r); }, "لا مبلغ للفوترة"},
        {"no warehouse", [&] { property.db().execute("DELETE FROM warehouses"); },
         [&] { LeaseService(property.context()).issueRentInvoice(r); }, "عرّف مستودعاً واحداً على الأقل في تسفار"},
        {"tenant gone", [&] { property.db().execute("UPDATE prop_leases SET tenant_partner_id = 999999 WHERE id = ?", {l}); },
         [&] { LeaseService(property.context()).issueRentInvoice(r); }, "لا يُفوتر قسطٌ عقده أو وحدته أو مستأجره غير موجود"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare();
        // Taken after prepare, so that the case's own change to the file is not counted against
        // the action.
        const std::string before = property.invoicingFootprint();
        const std::string got = refusal(c.action);
        if (c.message == "(refused)") EXPECT_NE(got, "(accepted)");
        else EXPECT_EQ(got, c.message);
        EXPECT_EQ(property.invoicingFootprint(), before);
    }
    // A code the invoicer does not know is refused by name; no account is made up for it.
    EXPECT_EQ(refusal([&] { PropertyInvoicer(property.context()).ensurePropertyAccount("999"); }), "حساب غير معروف: 999");
}

// The lookup goes by code alone: a company that already has a 413 under its own name gets that
// account's id back, and the name is not overwritten with the standard one. Account 227 is asked
// for through the same call and carries the standard name.
TEST_F(RentInvoicing, AnExistingAccountOrItemOfAPropertyCodeIsUsedUnchanged) {
    const std::int64_t mine = property.company().addAccount("413", "إيجارات خاصة");
    EXPECT_EQ(PropertyInvoicer(property.context()).ensurePropertyAccount("413"), mine);
    EXPECT_EQ(queryScalar(property.db(), "SELECT name FROM accounts WHERE id = ?", {mine})->toText(), "إيجارات خاصة");
    const std::int64_t deposits = PropertyInvoicer(property.context()).ensurePropertyAccount("227");
    EXPECT_EQ(queryScalar(property.db(), "SELECT name FROM accounts WHERE id = ?", {deposits})->toText(), "تأمينات المستأجرين");
}

TEST_F(RentInvoicing, TheDueRunInvoicesRowsDueByTheDateOfLiveLeasesOnly) {
    const std::int64_t live = lease(false);  // quarterly: due 01-01, 04-01, 07-01, 10-01
    const std::int64_t otherUnit = property.addUnit(building, "102");
    // The ended lease has the same dates, rent and frequency as the live one, on a unit of its
    // own.
    const std::int64_t ended = property.addLeaseRow(otherUnit, tenant, "2025-01-01", "2025-12-31", 12000, "ended", "quarterly");
    LeaseService leases(property.context());
    // On 31 March only the January instalment has fallen due. A day later April's joins it, and
    // January's is skipped because it already has an invoice, so the second run also gives 1.
    EXPECT_EQ(leases.invoiceDueRentRows("2025-03-31"), 1);
    EXPECT_EQ(leases.invoiceDueRentRows("2025-04-01"), 1) << "a row due on the day is due";
    EXPECT_EQ(leases.invoiceDueRentRows("2025-04-01"), 0) << "invoiced rows are not found again";
    EXPECT_EQ(queryInt(property.db(), "SELECT COUNT(*) FROM prop_rent_schedule WHERE lease_id = ? AND invoice_id IS NOT NULL", {live}), 2);
    EXPECT_EQ(queryInt(property.db(), "SELECT COUNT(*) FROM prop_rent_schedule WHERE lease_id = ? AND invoice_id IS NOT NULL", {ended}), 0);
    EXPECT_EQ(property.count("invoices"), 2);
}

// A desk claims a row by writing "invoicing@" and the time into its status. The claim here is from
// 09:50: at 10:00 it is ten minutes old and still holds the row, at 10:06 it is sixteen minutes
// old and is taken over. The context is asked for again after each change of `now`, so every
// service works with the time just set.
TEST_F(RentInvoicing, ARowAnotherDeskIsInvoicingIsLeftToItAndAClaimLeftBehindIsTakenOverLater) {
    const std::int64_t l = lease(false);
    const std::int64_t r = row(l, 1);
    property.now = "2025-06-15T10:00:00";
    property.db().execute("UPDATE prop_rent_schedule SET status = 'invoicing@2025-06-15T09:50:00' WHERE id = ?", {r});
    const std::string before = property.invoicingFootprint();
    EXPECT_EQ(refusal([&] { LeaseService(property.context()).issueRentInvoice(r); }),
              "الدفعة قيد الفوترة على جهاز آخر — أعد المحاولة بعد قليل");
    EXPECT_EQ(property.invoicingFootprint(), before);
    // The due run leaves that row to the desk invoicing it and goes on with the next one.
    EXPECT_EQ(LeaseService(property.context()).invoiceDueRentRows("2025-04-01"), 2);
    EXPECT_EQ(property.count("invoices"), 1);
    // A quarter of an hour on, the claim of a program that stopped halfway no longer holds the row.
    property.now = "2025-06-15T10:06:00";
    const std::int64_t invoice = LeaseService(property.context()).issueRentInvoice(r);
    EXPECT_EQ(queryInt(property.db(), "SELECT invoice_id FROM prop_rent_schedule WHERE id = ?", {r}), invoice);
    // The claim text must be gone from the status once the invoice is saved, otherwise the row
    // would still look held.
    EXPECT_EQ(queryScalar(property.db(), "SELECT status FROM prop_rent_schedule WHERE id = ?", {r})->toText(), "invoiced");
}

// The claim overwrites the row's status, so a save that fails has to bring back the value that
// stood there before. The row starts as "partial" with 50 paid to make this visible: coming back
// as "due", or keeping the claim, would fail the last check.
TEST_F(RentInvoicing, AFailedIssueGivesTheRowBackAsItWas) {
    const std::int64_t l = lease(false);
    const std::int64_t r = row(l, 1);
    property.db().execute("UPDATE prop_rent_schedule SET paid = 50, status = 'partial' WHERE id = ?", {r});
    // The posting fails inside the save: the tenant has lost its ledger account.
    property.db().execute("UPDATE partners SET account_id = NULL WHERE id = ?", {tenant});
    // Only the fact of a failure matters here, not its type or text, since it arises in the
    // posting and not in one of the invoicer's own refusals.
    EXPECT_ANY_THROW(LeaseService(property.context()).issueRentInvoice(r));
    EXPECT_EQ(property.count("invoices"), 0);
    EXPECT_EQ(queryScalar(property.db(), "SELECT status FROM prop_rent_schedule WHERE id = ?", {r})->toText(), "partial");
}

TEST_F(RentInvoicing, TheQueueGetsAnInvoiceOnlyAfterTheOutermostCommit) {
    const std::int64_t l = lease(true);
    auto queue = std::make_shared<RecordingEInvoiceQueue>();
    PropertyContext context = property.context();
    // The test keeps its own pointer to the queue it puts in the context, and reads from it what
    // was handed over and when.
    context.einvoice = queue;

    // Inside an action that fails after the invoice was saved, nothing is handed over and nothing stays.
    const std::string before = property.invoicingFootprint();
    EXPECT_THROW(withPropertyEInvoices(context,
                                       [&](PendingEInvoices& pending) {
                                           // Passing `pending` makes this issue part of the
                                           // surrounding action: the invoice's id is only noted
                                           // there, and withPropertyEInvoices hands the noted ids
                                           // over after its own commit. Without the argument the
                                           // issue is itself the outermost action, as in the call
                                           // further down.
                                           LeaseService(context).issueRentInvoice(row(l, 1), &pending);
                                           EXPECT_EQ(pending.ids().size(), 1u);
                                           EXPECT_TRUE(queue->calls().empty()) << "not before the commit";
                                           throw ValidationError("later step failed");
                                       }),
                 ValidationError);
    EXPECT_TRUE(queue->calls().empty());
    EXPECT_EQ(property.invoicingFootprint(), before);

    // The rollback freed the row, so the same instalment can now be issued normally, and its id is
    // the first the queue ever receives.
    const std::int64_t invoice = LeaseService(context).issueRentInvoice(row(l, 1));
    EXPECT_EQ(queue->calls(), std::vector<std::int64_t>{invoice});
    // January's instalment is already invoiced, so the run adds only April's: one more call, two
    // in all.
    LeaseService(context).invoiceDueRentRows("2025-04-01");
    EXPECT_EQ(queue->calls().size(), 2u);
}

// Builds on the invoicing fixture, with its unit and tenant, for tests of collectRent. A
// collection invoices any instalment it pays that has no invoice yet, so these tests check
// invoices, receipts and row statuses together.
class RentCollection : public RentInvoicing {
protected:
    // Twelve instalments of 1,000 each with no VAT, which keeps the expected figures of the
    // collections round.
    std::int64_t monthly() {
        return property.addLease({.unitId = unit, .tenantId = tenant, .startDate = "2025-01-01", .endDate = "2025-12-31",
                                  .annualRent = 12000});
    }
    // Paid amount and status of the first four instalments in order. A lease cut down to three
    // rows gives three pairs, so the expected list must be as short.
    std::vector<std::pair<double, std::string>> rows(std::int64_t leaseId) {
        std::vector<std::pair<double, std::string>> out;
        for (const Row& r : property.db().query("SELECT paid, status FROM prop_rent_schedule WHERE lease_id = ? ORDER BY no LIMIT 4", {leaseId}))
            out.emplace_back(toDoubleOrZero(r["paid"]), r.text("status"));
        return out;
    }
    // Debit less credit on the tenant's own ledger account: positive is what the tenant owes,
    // negative is credit in the tenant's favour. The sign is the opposite of accountCredit's.
    double tenantBalance() {
        return queryDouble(property.db(),
                           "SELECT COALESCE(SUM(jl.debit - jl.credit), 0) FROM journal_lines jl JOIN partners p ON p.account_id = jl.account_id "
                           "WHERE p.id = ?",
                           {tenant});
    }
};

TEST_F(RentCollection, TheAmountPaysTheOpenInstalmentsOldestFirstInvoicingEachFirst) {
    using R = std::vector<std::pair<double, std::string>>;
    struct Case {
        double amount;
        R expected;
        // For 1,500 two instalments are invoiced, so 2,000 is debited and 1,500 credited, leaving
        // 500. An instalment the money does not reach is not invoiced and adds nothing.
        double tenantOwes;  // what the invoices issued leave on the tenant's account after the receipt
        // How many instalments the lease keeps; the rows beyond it are deleted before the
        // collection. The default keeps the whole year.
        int openRows = 12;
    };
    const std::vector<Case> cases{
        {1500, {{1000, "paid"}, {500, "partial"}, {0, "due"}, {0, "due"}}, 500},
        {999.996, {{1000, "paid"}, {0, "due"}, {0, "due"}, {0, "due"}}, 0},
        // 5,000 over 3,000 open: every open instalment paid, 2,000 left to the tenant's credit.
        {5000, {{1000, "paid"}, {1000, "paid"}, {1000, "paid"}}, -2000, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.amount);
        // The previous case's lease and schedule are removed and the unit is set vacant, so that
        // the next lease can take it.
        property.db().execute("DELETE FROM prop_rent_schedule");
        property.db().execute("DELETE FROM prop_leases");
        property.db().execute("UPDATE prop_units SET status = 'vacant'");
        // The journals of earlier cases stay in the file and the tenant is the same, so only the
        // change from this balance belongs to the case.
        const double before = tenantBalance();
        const std::int64_t l = monthly();
        property.db().execute("DELETE FROM prop_rent_schedule WHERE lease_id = ? AND no > ?", {l, c.openRows});
        const std::int64_t payment = LeaseService(property.context()).collectRent(l, "cash", "", c.amount);
        EXPECT_EQ(rows(l), c.expected);
        const Row p = property.db().query("SELECT * FROM prop_payments WHERE id = ?", {payment}).front();
        // The payment is stored in whole halalas: 999.996 is saved as 1,000.00, which is also why
        // it closes the first instalment with nothing left over.
        EXPECT_NEAR(toDoubleOrZero(p["amount"]), roundToHalalas(c.amount), 1e-9);
        EXPECT_NEAR(tenantBalance() - before, c.tenantOwes, 0.001);
        const Row voucher = property.db().query("SELECT * FROM journals WHERE id = ?", {p["journal_id"]}).front();
        EXPECT_EQ(voucher.text("description"), "تحصيل إيجار — عقد " +
                                                   queryScalar(property.db(), "SELECT lease_no FROM prop_leases WHERE id = ?", {l})->toText() +
                                                   " — سالم — ");
    }
}

TEST_F(RentCollection, RefusalsLeaveTheFileUnchanged) {
    const std::int64_t l = monthly();
    PropertyContext narrowBox = property.context();
    // The user has every other right of the normal context but may use only box 999999, so the
    // refusal comes from the cash box scope and not from a missing right.
    narrowBox.scopes.allowedCashBoxes = std::set<std::int64_t>{999999};
    struct Case {
        const char* name;
        std::function<void()> action;
        std::string message;
    };
    const std::vector<Case> cases{
        {"no amount", [&] { LeaseService(property.context()).collectRent(l, "cash", "", 0); }, "أدخل المبلغ"},
        {"no lease", [&] { LeaseService(property.context()).collectRent(999999, "cash", "", 100); }, "العقد غير موجود"},
        {"box not the user's", [&] { LeaseService(narrowBox).collectRent(l, "cash", "", 100); }, "الصندوق أو المصرف خارج ما يُسمح لك به"},
        {"no right", [&] { LeaseService(property.contextWith({"property.view", "property.leases"})).collectRent(l, "cash", "", 100); },
         propertyRightRefusal("property.collect")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The number of payments is added to the footprint, so a refused collection that still
        // left a payment row behind would be noticed.
        const std::string before = property.invoicingFootprint() + std::to_string(property.count("prop_payments"));
        EXPECT_EQ(refusal(c.action), c.message);
        EXPECT_EQ(property.invoicingFootprint() + std::to_string(property.count("prop_payments")), before);
    }
}

TEST_F(RentCollection, TheCollectionsInvoicesReachTheQueueAfterItsCommitAndItIsAudited) {
    const std::int64_t l = monthly();
    auto queue = std::make_shared<RecordingEInvoiceQueue>();
    std::vector<std::string> audit;
    PropertyContext context = property.context();
    context.einvoice = queue;
    context.audit = [&](std::string_view action, std::string_view, std::optional<std::int64_t>, std::string_view details) {
        // Only the collection's own entries are kept, as other actions may report through the same
        // callback.
        if (action == "collect") audit.push_back(std::string(action) + " " + std::string(details));
    };
    const std::int64_t payment = LeaseService(context).collectRent(l, "cash", "", 1500);
    // 1,500 pays the first instalment of 1,000 and half of the second, so both are invoiced and
    // both ids reach the queue, while the audit holds one entry for the single collection.
    EXPECT_EQ(queue->calls().size(), 2u);
    ASSERT_EQ(audit.size(), 1u);
    EXPECT_EQ(audit[0], "collect payment " + std::to_string(payment) + " amount 1,500.00");
}

// A collection pays the instalments' invoices, as a receipt voucher settles a sale: the invoice list reads
// each paid one paid with no second collection offered, and the one partly paid owes only the rest.
TEST_F(RentCollection, TheCollectedInstalmentsInvoicesReadPaidAndOfferNoSecondCollection) {
    const std::int64_t l = monthly();
    const std::int64_t issued = LeaseService(property.context()).issueRentInvoice(row(l, 1));  // invoiced before
    // The first instalment already has its invoice, so the collection pays that one and issues an
    // invoice only for the second, of which 500 stays open.
    LeaseService(property.context()).collectRent(l, "cash", "", 1500);
    const std::int64_t second = queryInt(property.db(), "SELECT invoice_id FROM prop_rent_schedule WHERE id = ?", {row(l, 2)});
    ASSERT_GT(second, 0);

    testing::InvoiceListView first = testing::invoiceListView(property.db(), issued);
    ASSERT_TRUE(first.listed);
    EXPECT_EQ(toHalalas(first.remaining), 0);
    EXPECT_EQ(first.status, "مسدّدة");
    EXPECT_FALSE(first.offersCollection);
    EXPECT_FALSE(first.amongCreditInvoices);
    testing::InvoiceListView partly = testing::invoiceListView(property.db(), second);
    EXPECT_EQ(toHalalas(partly.remaining), 50000);
    // The list has no separate word for part payment here: with 500 of 1,000 still open the
    // invoice reads as unpaid, and collecting the rest is still offered.
    EXPECT_EQ(partly.status, "غير مسدّدة");
    EXPECT_TRUE(partly.offersCollection);

    // The 500 goes to the oldest open instalment, the second, and closes it exactly. Nothing is
    // left to reach the third, so no further invoice is issued and the two receipts of 2,000 in
    // all match the two invoices.
    LeaseService(property.context()).collectRent(l, "bank", "TR-7", 500);
    partly = testing::invoiceListView(property.db(), second);
    EXPECT_EQ(toHalalas(partly.remaining), 0);
    EXPECT_FALSE(partly.offersCollection);
    // The tenant's statement agrees with the list: the two invoices and the two receipts leave nothing owed.
    EXPECT_EQ(toHalalas(tenantBalance()), 0);
}

// The tenant's statement shows open of each instalment's invoice what the invoice list shows open of it.
TEST_F(RentCollection, TheTenantsStatementAgreesWithTheInvoiceList) {
    const std::int64_t l = monthly();
    LeaseService(property.context()).collectRent(l, "cash", "", 1500);
    const std::int64_t first = queryInt(property.db(), "SELECT invoice_id FROM prop_rent_schedule WHERE id = ?", {row(l, 1)});
    const std::int64_t second = queryInt(property.db(), "SELECT invoice_id FROM prop_rent_schedule WHERE id = ?", {row(l, 2)});
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);
    // One invoice fully paid and one half paid: the comparison covers both an open amount of zero
    // and one of 500.
    for (const std::int64_t invoice : {first, second}) {
        const testing::InvoiceListView view = testing::invoiceListView(property.db(), invoice);
        EXPECT_EQ(toHalalas(testing::statementOpenAmount(property.gateway(), invoice).invoice), toHalalas(view.remaining))
            << "invoice " << invoice;
    }
    // The account as a whole owes the same 500, because the first invoice is settled and the later
    // instalments are not yet invoiced.
    EXPECT_EQ(toHalalas(testing::statementOpenAmount(property.gateway(), second).account), 50000);
}

}  // namespace
// Instalments whose VAT ends in exactly half a halala: the row, the invoice and the posted VAT carry the same
// rounded-up figure, and the invoice's journal balances to the halala.
TEST_F(RentInvoicing, HalfHalalaVatIsBilledAndPostedAsTheRowHoldsIt) {
    struct Case {
        const char* name;
        double amount, services;
        // Expected figures in whole halalas, written out and not computed, so that a rounding
        // error in the code under test cannot repeat itself in the expectation.
        Halalas vat, total;
    };
    const Case cases[] = {
        {"an instalment of 19 579.50", 19579.50, 0, 293693, 2251643},
        {"rent and services of 100.05", 50.02, 50.03, 1501, 11506},
        {"small", 0.05, 0.05, 2, 12},
    };
    const std::int64_t l = lease(true);
    int no = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::int64_t r = row(l, ++no);
        // The VAT comes from instalmentVat this time, taken on rent and services together. For
        // 50.02 and 50.03 that is 15 % of 100.05, or 15.0075, rounded to 15.01; each part alone
        // would round to 7.50 and make 15.00.
        property.db().execute("UPDATE prop_rent_schedule SET amount = ?, services = ?, vat = ? WHERE id = ?",
                              {c.amount, c.services, instalmentVat(true, c.amount, c.services), r});
        EXPECT_EQ(toHalalas(queryDouble(property.db(), "SELECT vat FROM prop_rent_schedule WHERE id = ?", {r})), c.vat);
        const std::int64_t invoice = LeaseService(property.context()).issueRentInvoice(r);
        const Row head = property.db().query("SELECT net_total, tax_value, journal_id FROM invoices WHERE id = ?", {invoice}).at(0);
        EXPECT_EQ(toHalalas(head["net_total"].realValue()), c.total) << "billed";
        EXPECT_EQ(toHalalas(head["tax_value"].realValue()), c.vat) << "the invoice's VAT";
        // Issuing writes the invoice's VAT back to the row, so the row is read again to show that
        // the figure did not move.
        EXPECT_EQ(toHalalas(queryDouble(property.db(), "SELECT vat FROM prop_rent_schedule WHERE id = ?", {r})), c.vat)
            << "the row after invoicing";
        const Row sums = property.db().query("SELECT SUM(debit) AS d, SUM(credit) AS c FROM journal_lines WHERE journal_id = ?",
                                             {head["journal_id"]}).at(0);
        EXPECT_EQ(toHalalas(sums["d"].realValue()), toHalalas(sums["c"].realValue())) << "the journal balances";
        EXPECT_EQ(toHalalas(sums["d"].realValue()), c.total);
    }
}

// Collections whose owners' shares end in half a halala: the shares and the office's fee are whole halalas,
// the owners' part never exceeds what was collected net of VAT, and every journal balances to the halala.
TEST_F(RentInvoicing, HalfHalalaOwnerSharesOfACollectionBalance) {
    struct Case {
        const char* name;
        bool commercial;
        double collected, shareA, shareB, fee;
    };
    // Half of 1,000.01 is 500.005: rounding both owners' halves up would pay out 1,000.02, a
    // halala more than was collected. In the commercial case 1,150.23 includes VAT, and the net is
    // 1,000.20. In the last case the two shares make 66.66 %, so part of the 0.07 belongs to
    // neither owner.
    const Case cases[] = {
        {"two owners of a residential unit", false, 1000.01, 50, 50, 2.5},
        {"a commercial collection", true, 1150.23, 33.3, 66.7, 7.5},
        {"a third each", false, 0.07, 33.33, 33.33, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case works on a PropertyFixture of its own, apart from the one the test class
        // holds, so the sums over all journals below cover that case alone.
        PropertyFixture local;
        local.addWarehouse();
        const std::int64_t b = local.addBuilding("برج", "B9");
        const std::int64_t u = local.addUnit(b, "1");
        local.addShare(u, local.addOwner("مالك أ", c.fee), c.shareA);
        local.addShare(u, local.addOwner("مالك ب", c.fee), c.shareB);
        const std::int64_t t = local.addTenant("مستأجر");
        const std::int64_t l = local.addLease({.unitId = u, .tenantId = t, .startDate = "2025-01-01", .endDate = "2025-12-31",
                                               .annualRent = 12000, .annualServices = 0, .frequency = "monthly",
                                               .commercial = c.commercial});
        LeaseService(local.context()).collectRent(l, "cash", "", c.collected);
        const Rows journals =
            local.db().query("SELECT journal_id, SUM(debit) AS d, SUM(credit) AS c FROM journal_lines GROUP BY journal_id");
        // Without this check the loops below would pass on an empty ledger.
        ASSERT_FALSE(journals.empty());
        for (const Row& j : journals)
            EXPECT_EQ(toHalalas(toDoubleOrZero(j["d"])), toHalalas(toDoubleOrZero(j["c"]))) << "journal " << j.text("journal_id");
        // Balanced totals are not enough: two lines of 500.005 add up to a clean 1,000.01. Each
        // debit and credit must therefore equal its own rounded value, which shows that no
        // fraction of a halala was posted.
        for (const Row& line : local.db().query("SELECT debit, credit FROM journal_lines")) {
            EXPECT_DOUBLE_EQ(toDoubleOrZero(line["debit"]), roundToHalalas(toDoubleOrZero(line["debit"])));
            EXPECT_DOUBLE_EQ(toDoubleOrZero(line["credit"]), roundToHalalas(toDoubleOrZero(line["credit"])));
        }
    }
}

}  // namespace tesvar
