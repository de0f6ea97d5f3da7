// One table of figures that end in exactly half a halala, run through the computation of every area: the
// trading documents, the cash voucher, the hotel folio's invoice, the payslip and the posted payroll run, the
// end-of-service days, the rent schedule, the insurance coverage split and the claim a billed visit makes. Each figure must round up to the same halala the money
// rule gives, and every journal the areas post must balance to the halala. A binary product that lies just
// below the half (2 936.925 is held as 2 936.92499…) is what this catches: one area rounding it down is
// enough to fail its row.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "accounting/journals/journal_service.h"
#include "accounting/posting/posting_engine.h"
#include "accounting/tests/company_fixture.h"
#include "core/format/money.h"
#include "core/format/numbers.h"
#include "database/gateway/data_gateway.h"
#include "health/billing/clinic_billing.h"
#include "health/insurance/coverage_split.h"
#include "health/tests/billing_fixture.h"
#include "hotel/folio/folio_service.h"
#include "hotel/setup/hotel_setup_service.h"
#include "hotel/testing/hotel_fixture.h"
#include "hotel/tests/folio_test_support.h"
#include "hr/payroll/payroll_service.h"
#include "hr/settlements/settlement_rules.h"
#include "hr/testing/payroll_fixture.h"
#include "property/records/rent_schedule.h"

namespace tesvar {
namespace {

// A price whose 15 % ends in exactly half a halala (its halalas are 10 more than a multiple of 20), and that
// 15 % rounded half away from zero.
struct HalfHalala {
    const char* what;
    double price;
    Halalas vat;  // 15 % of the price, rounded
};

const HalfHalala kHalves[] = {
    {"0.015", 0.10, 2},
    {"4.995", 33.30, 500},
    {"10.005", 66.70, 1001},
    {"2 936.925", 19579.50, 293693},
    {"1 000 000.005", 6666666.70, 100000001},
    {"14 999 999.985", 99999999.90, 1499999999},
};

// Every journal of the file, debit and credit each summed in halalas: none differs by a halala.
void expectEveryJournalBalances(DataGateway& db) {
    const Rows journals = db.query("SELECT journal_id, debit, credit FROM journal_lines ORDER BY journal_id");
    std::map<std::int64_t, Halalas> difference;
    for (const Row& r : journals)
        difference[toIntOrZero(r["journal_id"])] += toHalalas(toDoubleOrZero(r["debit"])) - toHalalas(toDoubleOrZero(r["credit"]));
    EXPECT_FALSE(difference.empty()) << "something was posted";
    for (const auto& [journal, halalas] : difference) EXPECT_EQ(halalas, 0) << "journal " << journal;
}

// The halalas on the journal's lines of one account, debit less credit.
Halalas accountHalalas(DataGateway& db, std::int64_t journal, const std::string& code) {
    Halalas sum = 0;
    for (const Row& r : db.query("SELECT jl.debit, jl.credit FROM journal_lines jl JOIN accounts a ON a.id = jl.account_id "
                                 "WHERE jl.journal_id = ? AND a.code = ?",
                                 {journal, code}))
        sum += toHalalas(toDoubleOrZero(r["debit"])) - toHalalas(toDoubleOrZero(r["credit"]));
    return sum;
}

TEST(HalfHalalaAcrossAreas, TradingDocumentsTaxTheHalfUpAndBalance) {
    struct Kind {
        const char* kind;
        bool customer;
        const char* vatAccount;  // output VAT of the standard chart for sales, input VAT for purchases
        Halalas vatSign;         // the VAT account's side: a sale credits it, a purchase debits it
    };
    const Kind kinds[] = {{"sale", true, "224", -1},
                          {"purchase", false, "124", 1},
                          {"sale_return", true, "224", 1},
                          {"purchase_return", false, "124", -1}};
    for (const HalfHalala& h : kHalves) {
        for (const Kind& k : kinds) {
            SCOPED_TRACE(std::string(h.what) + " " + k.kind);
            testing::CompanyFile company;
            company.addStandardChart();
            company.addAccount("121001", "زبون", "121");
            company.addAccount("221001", "مورد", "221", "liability");
            const std::int64_t partner = k.customer ? company.addPartner("121001", "customer", "121001")
                                                    : company.addPartner("221001", "vendor", "221001");
            TradeDocument d;
            d.id = 1;
            d.kind = k.kind;
            d.doc_no = "7";
            d.doc_date = "2025-05-01";
            d.accountsKnown = true;
            d.partner_id = partner;
            d.payment_method = "credit";
            DocumentLine l;
            l.item_id = company.addItem("P1");
            l.qty = 1;
            l.price = h.price;
            l.tax_rate = 15;
            d.lines.push_back(l);
            EXPECT_EQ(toHalalas(documentVatTotal(d)), h.vat);
            EXPECT_EQ(toHalalas(documentNetTotal(d)), toHalalas(h.price) + h.vat);
            DocumentPostingEngine engine(&company.db(), company.context());
            const auto journal = engine.postDocumentJournal(d, 5);
            ASSERT_TRUE(journal);
            EXPECT_EQ(accountHalalas(company.db(), *journal, k.vatAccount), k.vatSign * h.vat);
            EXPECT_EQ(std::abs(accountHalalas(company.db(), *journal, k.customer ? "121001" : "221001")),
                      toHalalas(h.price) + h.vat);
            expectEveryJournalBalances(company.db());
        }
    }
}

// A receipt of the price with its rounded VAT, the VAT split out of it: the VAT inside is the same halala.
TEST(HalfHalalaAcrossAreas, ACashVoucherSplitsTheSameVatOutAndBalances) {
    for (const HalfHalala& h : kHalves) {
        SCOPED_TRACE(h.what);
        testing::CompanyFile company;
        company.addStandardChart();
        company.addAccount("121001", "زبون", "121");
        const Halalas gross = toHalalas(h.price) + h.vat;
        JournalService journals(&company.db(), company.context());
        CashVoucherOptions options;
        options.vatRate = 15;
        options.vatAccountId = company.id("224");
        const std::int64_t journal = journals.postCashVoucher(company.id("1311"), "2025-05-01", "سند", true, std::nullopt,
                                                              fromHalalas(gross), company.id("121001"), std::nullopt, options);
        EXPECT_EQ(taxInsideHalalas(gross, 15), h.vat);
        EXPECT_EQ(-accountHalalas(company.db(), journal, "224"), h.vat);
        EXPECT_EQ(accountHalalas(company.db(), journal, "1311"), gross);
        expectEveryJournalBalances(company.db());
    }
}

// A night charged at the price without VAT becomes an invoice whose VAT is the rounded half, and its journal
// and the folio's own balance.
TEST(HalfHalalaAcrossAreas, AFolioWindowsInvoiceTaxesTheHalfUpAndBalances) {
    for (const HalfHalala& h : kHalves) {
        SCOPED_TRACE(h.what);
        testing::HotelFixture hotel;
        testing::seedCompany(hotel);
        hotel.setSetting("hotel.rates_include_vat", "0");
        hotel.setSetting("hotel.muni_rate", "0");
        const std::int64_t type = hotel.addRoomType("STD", 450);
        const std::int64_t room = hotel.addRoom("204", type);
        const std::int64_t guest = hotel.addGuest("فهد العتيبي", {.mobile = "0551234567"});
        const std::int64_t stay = hotel.addStay({.guestId = guest, .status = "in_house", .typeId = type, .roomId = room,
                                                 .arrival = "2024-03-03", .departure = "2024-03-04"});
        FolioService folios(hotel.context());
        const std::int64_t window = folios.listFolioWindows(stay)[0].id;
        folios.postCharge(HotelSetupService(hotel.context()).transactionCodeByCode("ROOM"), stay, h.price,
                          {.description = std::string("إقامة ليلة"), .byAudit = true, .businessDate = "2024-03-03",
                           .actor = HotelActor::system});
        const auto invoice = folios.invoiceFolioWindow(window);
        ASSERT_TRUE(invoice);
        const Row head = hotel.db().query("SELECT tax_value, net_total FROM invoices WHERE id = ?", {invoice->invoiceId})[0];
        EXPECT_EQ(toHalalas(toDoubleOrZero(head["tax_value"])), h.vat);
        EXPECT_EQ(toHalalas(toDoubleOrZero(head["net_total"])), toHalalas(h.price) + h.vat);
        expectEveryJournalBalances(hotel.db());
    }
}

// Half a month of a basic wage of 0.3 × the price is the same half halala: the payslip's line rounds up and
// its totals are the sums of its lines.
TEST(HalfHalalaAcrossAreas, APayslipsProratedLineRoundsTheHalfUp) {
    for (const HalfHalala& h : kHalves) {
        SCOPED_TRACE(h.what);
        testing::PayrollCompany company;
        const std::int64_t employee = company.addStaffMember({.code = "E1", .name = "علي", .join = "2026-03-17"});
        const double basic = fromHalalas(toHalalas(h.price) * 3 / 10);
        company.addPayLine(employee, "BASIC", basic, "2024-01-01");
        const PayrollEmployee pay = PayrollService(company.context()).computeEmployee(company.employee(employee), "2026-03");
        Halalas basicPay = 0, earnings = 0, deductions = 0;
        for (const PayrollLine& l : pay.lines) {
            if (l.code == "BASIC") basicPay = toHalalas(l.amount);
            if (isEarningLine(l)) earnings += toHalalas(l.amount);
            if (isDeductionLine(l)) deductions += toHalalas(l.amount);
        }
        EXPECT_EQ(basicPay, h.vat);
        EXPECT_EQ(toHalalas(pay.gross), earnings);
        EXPECT_EQ(toHalalas(pay.deductions), deductions);
        EXPECT_EQ(toHalalas(pay.net), earnings - deductions);
    }
}

// The same half month in a run of the payroll, approved and posted: the payslip's net is the rounded half,
// and the salary journal debits and credits it to the halala.
TEST(HalfHalalaAcrossAreas, APostedPayrollRunPaysTheHalfUpAndBalances) {
    for (const HalfHalala& h : kHalves) {
        SCOPED_TRACE(h.what);
        testing::PayrollCompany company;
        company.addAccount("5101", "الرواتب", "", "expense");
        company.setHrSetting("acc.salaries", "5101");
        const std::int64_t employee =
            company.addStaffMember({.code = "E1", .name = "علي", .join = "2026-03-17", .inGosi = false});
        company.addPayLine(employee, "BASIC", fromHalalas(toHalalas(h.price) * 3 / 10), "2024-01-01");
        company.db().execute("UPDATE hr_employees SET id_number = '1000000008', iban = 'SA0380000000608010167519' WHERE id = ?",
                             {employee});
        const PayrollService payroll(company.context());
        const std::int64_t run = payroll.createRun(std::nullopt, std::nullopt, "2026-03").first;
        payroll.approveRun(run, 1);
        EXPECT_EQ(toHalalas(queryDouble(company.db(), "SELECT net FROM hr_run_emps WHERE run_id = ? AND employee_id = ?",
                                        {run, employee})),
                  h.vat);
        const std::int64_t journal = payroll.postRun(run, std::nullopt, "2026-03-31", 1);
        EXPECT_EQ(accountHalalas(company.db(), journal, "5101"), h.vat);
        expectEveryJournalBalances(company.db());
    }
}

// The settlement pays days of the monthly wage: 4.5 days of a wage of the price is its 15 %.
TEST(HalfHalalaAcrossAreas, ASettlementsDaysOfWageRoundTheHalfUp) {
    for (const HalfHalala& h : kHalves) {
        SCOPED_TRACE(h.what);
        EXPECT_EQ(daysOfMonthlyWage(4.5, h.price), h.vat);
        EXPECT_EQ(daysOfMonthlyWage(-4.5, h.price), -h.vat) << "owed by the employee: away from zero too";
    }
}

// A commercial lease of the price a month: every instalment's VAT rounds the half up and the rows add up to
// the year's rent.
TEST(HalfHalalaAcrossAreas, ARentScheduleTaxesEachInstalmentsHalfUp) {
    for (const HalfHalala& h : kHalves) {
        SCOPED_TRACE(h.what);
        const auto rows = buildRentSchedule(true, "2025-12-31", "monthly", "2025-01-01", fromHalalas(12 * toHalalas(h.price)), 0);
        ASSERT_EQ(rows.size(), 12u);
        Halalas rent = 0;
        for (const RentScheduleRow& r : rows) {
            EXPECT_EQ(toHalalas(r.amount), toHalalas(h.price)) << r.no;
            EXPECT_EQ(toHalalas(r.vat), h.vat) << r.no;
            rent += toHalalas(r.amount);
        }
        EXPECT_EQ(rent, 12 * toHalalas(h.price));
    }
}

// A co-pay of 15 % of a service of the price: the patient's share rounds the half up, the payer's is the
// rest, and the two add up to the service.
TEST(HalfHalalaAcrossAreas, ACoverageSplitsCoPayRoundsTheHalfUpAndAddsUp) {
    for (const HalfHalala& h : kHalves) {
        SCOPED_TRACE(h.what);
        PolicyClass policy(1);
        policy.copayPct = 15;
        PatientCoverage card;
        card.id = 1;
        card.isActive = true;
        const std::vector<CoverageLine> lines{CoverageLine{.ref = 1, .category = "consultation", .amount = h.price, .vatRate = 0}};
        const CoverageSplit split = splitBillByCoverage(lines, std::nullopt, policy, card, std::nullopt, false);
        ASSERT_EQ(split.shares.size(), 1u);
        EXPECT_EQ(toHalalas(split.shares[0].patientAmount), h.vat);
        EXPECT_EQ(toHalalas(split.shares[0].payerAmount), toHalalas(h.price) - h.vat);
        EXPECT_EQ(toHalalas(coveragePayerTotal(split)) + toHalalas(coveragePatientTotal(split)), toHalalas(h.price));
    }
}

// A visit billed with a co-pay of 15 %: the claim asks the payer the service less the patient's rounded half
// and the VAT of that share, the claim and the bill agree, and every journal of the bill balances.
TEST(HalfHalalaAcrossAreas, AClaimOfABilledVisitAsksThePayersShareAndBalances) {
    for (const HalfHalala& h : kHalves) {
        SCOPED_TRACE(h.what);
        testing::BillingClinic clinic({.copayPct = 15});
        const std::int64_t service = clinic.addService("HH", h.price);
        const std::int64_t visit = clinic.addVisit(true);
        clinic.addOrder(visit, service);
        ClinicBillRequest request;
        request.visitId = visit;
        request.paidNow = 1e9;
        const std::int64_t bill = ClinicBillingService(clinic.file.context()).writeClinicBill(request);
        DataGateway& db = clinic.file.db();
        const Row billed = db.query("SELECT payer_share, vat_payer, claim_id FROM clinic_bills WHERE id = ?", {bill}).at(0);
        const Row claim = db.query("SELECT total, vat, patient_share FROM claims WHERE id = ?", {billed["claim_id"]}).at(0);
        const Halalas payer = toHalalas(h.price) - h.vat;
        EXPECT_EQ(toHalalas(toDoubleOrZero(claim["patient_share"])), h.vat);
        EXPECT_EQ(toHalalas(toDoubleOrZero(claim["total"])), payer);
        EXPECT_EQ(toHalalas(toDoubleOrZero(claim["vat"])), percentOfHalalas(payer, 15));
        EXPECT_EQ(toHalalas(toDoubleOrZero(billed["payer_share"])), payer);
        EXPECT_EQ(toHalalas(toDoubleOrZero(billed["vat_payer"])), percentOfHalalas(payer, 15));
        expectEveryJournalBalances(db);
    }
}

}  // namespace
}  // namespace tesvar
