// The insurance store on a real company file: the reads, the annual limit by service year, the answer of
// prior authorisations per order, and the set-up saves with their rights, partners and refusals.
#include <gtest/gtest.h>

#include <cstdio>

#include "core/errors/errors.h"
#include "database/gateway/data_gateway.h"
#include "health/insurance/claim_records.h"
#include "health/insurance/insurance_store.h"
#include "health/testing/health_fixture.h"

namespace tesvar {
namespace {

using testing::HealthCompany;

// The refusal comes from the constructors themselves, before any read is asked for, so a store
// that exists has its gateway.
TEST(InsuranceStoreReads, WithoutADatabaseTheStoresCannotBeMade) {
    // The unary plus turns both lambdas into plain function pointers. Without it they would have
    // two different types and could not share one braced list.
    for (auto make : {+[] { InsuranceStore s(HealthContext{}); }, +[] { ClaimStore s(HealthContext{}); }}) {
        try {
            make();
            // Reached when nothing was thrown; without it a constructor that accepts the empty
            // context would pass unnoticed.
            ADD_FAILURE() << "made without a gateway";
        } catch (const DbException& e) {
            EXPECT_EQ(e.message(), "لا يوجد اتصال بقاعدة البيانات");
        }
    }
}

TEST(InsuranceStoreReads, PayersCardsAndAGonePayer) {
    HealthCompany company;
    // The inactive payer is added first and sorts last by name, which lets the two lists below
    // prove both the filter and the order.
    const auto zulu = company.addPayer({.name = "زين", .active = false});
    const auto alpha = company.addPayer({.name = "أكسا"});
    const auto policy = company.addPolicy(alpha, "P-9");
    const auto k = company.addClass(policy, {.name = "VIP"});
    const auto patient = company.addPatient();
    // Four cards for one patient: a secondary one with policy and class, a later one without them,
    // an inactive one, and one whose payer is deleted further down.
    const auto older = company.addCoverage({.patientId = patient, .payerId = alpha, .policyId = policy, .classId = k, .primary = false});
    const auto primary = company.addCoverage({.patientId = patient, .payerId = alpha});
    const auto closed = company.addCoverage({.patientId = patient, .payerId = alpha, .active = false});
    const auto orphan = company.addCoverage({.patientId = patient, .payerId = zulu});
    InsuranceStore store(company.context());

    // Without an argument the list holds active payers; passing false adds the inactive ones in
    // the same order by name.
    std::vector<std::string> names;
    for (const Payer& p : store.listPayers()) names.push_back(p.name);
    EXPECT_EQ(names, std::vector<std::string>({"أكسا"}));
    names.clear();
    for (const Payer& p : store.listPayers(false)) names.push_back(p.name);
    EXPECT_EQ(names, std::vector<std::string>({"أكسا", "زين"}));

    // The names of payer and class and the policy number are read along with the card, from the
    // rows it refers to.
    const auto card = store.getPatientCoverageById(older);
    ASSERT_TRUE(card);
    EXPECT_EQ(card->payerName, "أكسا");
    EXPECT_EQ(card->className, "VIP");
    EXPECT_EQ(card->policyNo, "P-9");

    // Deleted with plain SQL, as the store's own calls are not what is tested here. Lookups by an
    // id that is gone answer with an empty optional and do not throw.
    company.db().execute("DELETE FROM payers WHERE id = ?", {zulu});
    EXPECT_FALSE(store.getPatientCoverageById(orphan)) << "a card whose payer is gone is not found";
    EXPECT_FALSE(store.getPayerById(zulu));
    EXPECT_FALSE(store.getPolicyClassById(999));

    // The card of the deleted payer stays out of both lists, so it is missing even when inactive
    // cards are asked for. Among the rest, the card added first comes last.
    std::vector<std::int64_t> ids;
    for (const PatientCoverage& c : store.listPatientCoverages(patient)) ids.push_back(*c.id);
    EXPECT_EQ(ids, std::vector<std::int64_t>({primary, older}));
    ids.clear();
    for (const PatientCoverage& c : store.listPatientCoverages(patient, false)) ids.push_back(*c.id);
    EXPECT_EQ(ids, std::vector<std::int64_t>({closed, primary, older}));
}

// The members are initialised in the order they are declared, and each initialiser uses the ones
// above it: the company must come first and the payer before its policy. Reordering them would
// read members that do not exist yet.
struct AnnualLimitFixture {
    HealthCompany company;
    std::int64_t payer = company.addPayer({});
    std::int64_t policy = company.addPolicy(payer);
    std::int64_t patient = company.addPatient();
    // Adds a new class and a new card on each call, all for the same patient and policy. The card
    // is read back through the store, so the tests hand over a record as the store itself returns
    // it.
    PatientCoverage cardWithLimit(double limit) {
        const auto k = company.addClass(policy, {.annualLimit = limit});
        const auto id = company.addCoverage({.patientId = patient, .payerId = payer, .policyId = policy, .classId = k});
        return *InsuranceStore(company.context()).getPatientCoverageById(id);
    }
};

// For 2025 the draft, submitted and accepted claims count: 1000 + 1500 + 1500 = 4000, which leaves
// 6000 of 10000. The rejected 1000 and the cancelled 500 use up nothing.
TEST(InsuranceStoreLimit, TheUsedAmountCountsLiveClaimsOfTheServiceYear) {
    AnnualLimitFixture f;
    const PatientCoverage card = f.cardWithLimit(10000);
    const auto id = *card.id;
    for (auto [status, total] : {std::pair{"draft", 1000.0}, {"submitted", 1500.0}, {"accepted", 1500.0},
                                 {"rejected", 1000.0}, {"cancelled", 500.0}})
        f.company.addClaim({.coverageId = id, .total = total, .status = status, .createdAt = "2025-03-01T09:00:00.000"});
    // A claim of the year before. It must not lower the 2025 figure, and it is the whole use of
    // 2024: 10000 - 700 = 9300.
    f.company.addClaim({.coverageId = id, .total = 700, .createdAt = "2024-11-01T09:00:00.000"});
    InsuranceStore store(f.company.context());
    EXPECT_EQ(store.remainingAnnualLimit(card, "2025-06-01"), 6000.0);
    EXPECT_EQ(store.remainingAnnualLimit(card, "2024-02-01"), 9300.0) << "the year is the date's, not today's";

    // Use is now 4000 + 8000 = 12000 against a limit of 10000; the result stops at 0 and does not
    // become -2000.
    f.company.addClaim({.coverageId = id, .total = 8000, .createdAt = "2025-04-01T09:00:00.000"});
    EXPECT_EQ(store.remainingAnnualLimit(card, "2025-06-01"), 0.0) << "used past the limit leaves 0";

    // An empty result means that no limit applies, while 0.0 means that nothing is left. Callers
    // have to keep the two apart.
    EXPECT_EQ(store.remainingAnnualLimit(f.cardWithLimit(0), "2025-06-01"), std::nullopt) << "0 is no limit";
    // The same card with its claims, but without a class: the limit belongs to the class, so there
    // is none to measure against.
    PatientCoverage noClass = card;
    noClass.classId.reset();
    EXPECT_EQ(store.remainingAnnualLimit(noClass, "2025-06-01"), std::nullopt);
    noClass.classId = 999;
    EXPECT_EQ(store.remainingAnnualLimit(noClass, "2025-06-01"), std::nullopt) << "a class that is gone";
}

// All three claims were created in January 2026, and two of them belong to the last day of 2025.
// The date of the visit or of the dispense decides the year before the creation time does.
TEST(InsuranceStoreLimit, AClaimCountsInTheYearOfItsVisitOrDispense) {
    AnnualLimitFixture f;
    const PatientCoverage card = f.cardWithLimit(1000);
    const auto id = *card.id;
    const auto newYearsEve = f.company.addVisit(f.patient, "2025-12-31", id);
    f.company.addClaim({.coverageId = id, .total = 100, .createdAt = "2026-01-02T08:00:00.000", .visitId = newYearsEve});
    // Written ten minutes after midnight for medicine dispensed the evening before, so the
    // creation time alone would put it in the wrong year.
    const auto pharmacy = f.company.addClaim({.coverageId = id, .total = 40, .createdAt = "2026-01-01T00:10:00.000"});
    f.company.addDispenseOfClaim(pharmacy, "2025-12-31");
    // Has neither a visit nor a dispense, so its creation time gives the year.
    f.company.addClaim({.coverageId = id, .total = 7, .createdAt = "2026-01-03T08:00:00.000"});
    InsuranceStore store(f.company.context());
    // 2025 holds 100 from the visit and 40 from the dispense: 1000 - 140 = 860. 2026 holds the 7
    // alone: 1000 - 7 = 993.
    EXPECT_EQ(store.remainingAnnualLimit(card, "2025-12-31"), 860.0);
    EXPECT_EQ(store.remainingAnnualLimit(card, "2026-01-05"), 993.0);
}

// Whoever checks the limit and then adds a claim in one transaction needs the read to see that
// transaction's own rows.
TEST(InsuranceStoreLimit, TheReadJoinsTheCallersTransaction) {
    AnnualLimitFixture f;
    const PatientCoverage card = f.cardWithLimit(1000);
    InsuranceStore store(f.company.context());
    EXPECT_THROW(f.company.db().transaction([&] {
        // Written with SQL and without a status, so the column's default has to be one that
        // counts: 1000 - 250 = 750.
        f.company.db().execute(
            "INSERT INTO claims (patient_id, coverage_id, payer_id, total, created_at) VALUES (?, ?, ?, 250, '2025-05-05')",
            {f.patient, *card.id, f.payer});
        EXPECT_EQ(store.remainingAnnualLimit(card, "2025-06-01"), 750.0) << "the uncommitted claim counts";
        // Leaving the block by an exception rolls the transaction back, and the exception still
        // reaches the caller. The read after it finds the full 1000 again.
        throw std::runtime_error("roll back");
    }), std::runtime_error);
    EXPECT_EQ(store.remainingAnnualLimit(card, "2025-06-01"), 1000.0);
}

// One company holds all the requests, and one call asks for all the orders, so an answer taken
// from a neighbouring item or request would show up in the map.
TEST(InsuranceStoreApprovals, EachOrderIsAnsweredByItsOwnItem) {
    HealthCompany company;
    using Item = HealthCompany::PriorAuthItemRow;
    // The first item has no status or figure of its own and goes by its approved request. The
    // second says rejected, and that wins over the request's status.
    company.addPriorAuth("approved", {{.orderId = 1, .amount = 100}, {.orderId = 2, .amount = 50, .status = "rejected"}});
    company.addPriorAuth("approved", {{.orderId = 3, .amount = 100, .status = "approved", .approvedAmount = 100}});
    // In a partial reply the items carry the decision: the figure on an item becomes the cap, here
    // 200 of the 300 asked for and 40 of 90.
    company.addPriorAuth("partial", {{.orderId = 4, .amount = 300, .status = "approved", .approvedAmount = 200},
                                     {.orderId = 5, .amount = 80, .status = "rejected", .approvedAmount = 0},
                                     {.orderId = 6, .amount = 90, .approvedAmount = 40}});
    // No item has a figure, only the request has a total. It is handed out in item order, each
    // item taking at most its own amount: 100 of 150, then the 50 that is left, then 0, which
    // counts as not approved.
    company.addPriorAuth("partial", {{.orderId = 7, .amount = 100}, {.orderId = 8, .amount = 100}, {.orderId = 9, .amount = 100}},
                         150);
    // Two requests around the service date of 2025-06-01, the last argument being the expiry day:
    // one ends the day before, the other on the day itself.
    company.addPriorAuth("approved", {{.orderId = 10, .amount = 100}}, 0, "2025-05-31");
    company.addPriorAuth("approved", {{.orderId = 11, .amount = 100}}, 0, "2025-06-01");
    // Three separate requests for one order, none of them an approval, so the order has no
    // approved answer to fall back on.
    for (const char* s : {"pending", "sent", "rejected"}) company.addPriorAuth(s, {Item{.orderId = 12, .amount = 10}});
    // The withdrawn request is the later of the two. Taking simply the newest row would lose the
    // approval that still stands.
    company.addPriorAuth("approved", {{.orderId = 13, .amount = 100}});
    company.addPriorAuth("cancelled", {{.orderId = 13, .amount = 100}});
    InsuranceStore store(company.context());
    // Order 14 is in no request. It is missing from the expected map as well, so callers must be
    // ready for an order without an entry.
    const auto answers = store.approvalOfOrders({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}, "2025-06-01");
    const std::map<std::int64_t, OrderApproval> expected = {
        {1, {true, std::nullopt}},  // approved in full, no figure on the item: no cap
        {2, {false, std::nullopt}}, // its item was rejected
        {3, {true, 100.0}},
        {4, {true, 200.0}},
        {5, {false, std::nullopt}},
        {6, {true, 40.0}},          // a figure on a pending item of a partial reply
        {7, {true, 100.0}},         // the partial total shared in order: 100, 50, 0
        {8, {true, 50.0}},
        {9, {false, 0.0}},
        {10, {false, std::nullopt}},  // expired the day before the service
        {11, {true, std::nullopt}},   // valid through its expiry day
        {12, {false, std::nullopt}},  // the latest of pending, sent, rejected
        {13, {true, std::nullopt}},   // a withdrawn request does not answer over the approval
    };
    // The whole maps are compared, so an extra or missing order fails as much as a wrong answer.
    EXPECT_EQ(answers, expected);
}

// The partner's code is INS- followed by the payer's code, or by the payer's id when it has no
// code; a code already taken gets a number at its end.
TEST(InsuranceStoreSetup, ANewPayerGetsItsPartnerAndAccountInOneTransaction) {
    HealthCompany company;
    // The receivable account checked below needs a chart of accounts to be placed in.
    company.addStandardChart();
    InsuranceStore store(company.context());
    // savePayer cleans up the record it is given as well as the row: the spaces around code and
    // name are gone from both afterwards, and the new id and partner id are filled in.
    Payer b12{.code = " B12 ", .name = " بوبا "};
    store.savePayer(b12);
    Payer noCode{.name = "التعاونية"};
    store.savePayer(noCode);
    // Occupies INS-X with a partner that no payer made. The next payer with code X therefore gets
    // INS-X-2, and the one after it INS-X-3. Two payers may share a code; it is the partner codes
    // that have to differ.
    company.db().execute("INSERT INTO partners (code, name, kind) VALUES ('INS-X', 'x', 'customer')");
    Payer taken{.code = "X", .name = "ميدغلف"};
    store.savePayer(taken);
    Payer takenAgain{.code = "X", .name = "ملاذ"};
    store.savePayer(takenAgain);
    // Built after the saves, because the payer without a code has its id only from then on.
    const std::pair<Payer*, std::string> expected[] = {{&b12, "INS-B12"},
                                                       {&noCode, "INS-" + std::to_string(*noCode.id)},
                                                       {&taken, "INS-X-2"},
                                                       {&takenAgain, "INS-X-3"}};
    for (const auto& [payer, code] : expected) {
        ASSERT_TRUE(payer->partnerId) << code;
        const Row partner = company.db().query("SELECT * FROM partners WHERE id = ?", {*payer->partnerId}).front();
        EXPECT_EQ(partner.text("code"), code);
        EXPECT_EQ(partner.text("kind"), "customer");
        EXPECT_EQ(partner.text("is_taxable"), "1");
        EXPECT_EQ(partner.text("notes"), "شركة تأمين طبي");
        EXPECT_FALSE(partner["account_id"].isNull()) << code << " has its receivable account";
        // The link must be in the payer's row too, not just in the record in memory.
        EXPECT_EQ(queryInt(company.db(), "SELECT partner_id FROM payers WHERE id = ?", {*payer->id}), *payer->partnerId);
    }
    EXPECT_EQ(b12.name, "بوبا");
    EXPECT_EQ(company.db().query("SELECT code, name FROM payers WHERE id = ?", {*b12.id}).front().text("code"), "B12");

    // Counted before the second save. The record now has its id and partner, so saving it is an
    // edit and must leave the number of partners alone.
    const auto partners = queryInt(company.db(), "SELECT COUNT(*) FROM partners");
    b12.name = "بوبا العربية";
    store.savePayer(b12);
    EXPECT_EQ(queryInt(company.db(), "SELECT COUNT(*) FROM partners"), partners) << "a second save makes no partner";
    // Renaming the payer does not rename its partner; the partner keeps the name it was created
    // with.
    EXPECT_EQ(company.db().query("SELECT name FROM partners WHERE id = ?", {*b12.partnerId}).front().text("name"), "بوبا");
}

// The dump of the company file is compared before and after, so a stray row in a table nobody
// thought of is found too.
TEST(InsuranceStoreSetup, ARefusedOrFailedSaveLeavesTheFileAsItWas) {
    HealthCompany company;
    company.addStandardChart();
    const std::string before = company.dump();
    struct Case {
        const char* what;
        Payer payer;
        // No value means that rights are not restricted; a set grants just the rights it names.
        std::optional<std::set<std::string>> rights;
        std::string message;
    };
    const Case cases[] = {
        {"blank name", {.name = "  "}, std::nullopt, "اسم الشركة مطلوب"},
        {"NPHIES link without its id", {.name = "بوبا", .nphiesId = " ", .gateway = "intermediary"}, std::nullopt,
         "الربط بنفيس يحتاج معرّف الشركة في نفيس"},
        {"without ins.setup", {.name = "بوبا"}, std::set<std::string>{"ins.claims"},
         "لا تملك صلاحية: إعداد شركات التأمين والوثائق والأسعار"},
    };
    for (const Case& c : cases) {
        InsuranceStore store(company.context(c.rights));
        // savePayer writes into its argument, and the cases are const, so each run works on a
        // copy.
        Payer payer = c.payer;
        try {
            store.savePayer(payer);
            ADD_FAILURE() << c.what;
        } catch (const BusinessRuleError& e) {
            EXPECT_EQ(std::string(e.what()), c.message) << c.what;
        }
        EXPECT_EQ(company.dump(), before) << c.what;
    }

    // The payer row is written last of all (its partner id): a failure there takes back the partner and its
    // account as well.
    company.db().execute("CREATE TRIGGER refuse_payer_link BEFORE UPDATE OF partner_id ON payers "
                         "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    // Dumped again now that the trigger is in place; the comparison below starts from this state.
    const std::string armed = company.dump();
    InsuranceStore store(company.context());
    Payer payer{.code = "B12", .name = "بوبا"};
    // The failure in the database comes out as DbException, not as the BusinessRuleError of a
    // refused input.
    EXPECT_THROW(store.savePayer(payer), DbException);
    EXPECT_EQ(company.dump(), armed);
    // The insert was rolled back, so an id left in the record would point to no row, and a retry
    // would look like an edit.
    EXPECT_FALSE(payer.id) << "the record gets back what it had";
    EXPECT_FALSE(payer.partnerId);
}

// Blank required texts are refused, optional ones are stored as NULL, and the limits of the
// percentage are checked on both sides.
TEST(InsuranceStoreSetup, PoliciesAndClassesAreCheckedAndStored) {
    HealthCompany company;
    const auto payer = company.addPayer({});
    InsuranceStore store(company.context());
    InsurancePolicy blank{.payerId = payer, .policyNo = " "};
    EXPECT_THROW(store.saveInsurancePolicy(blank), BusinessRuleError);
    // The number is saved without its spaces. The holder made of spaces and the end date left out
    // both become NULL, so later reads have one form of empty to deal with.
    InsurancePolicy policy{.payerId = payer, .policyNo = " P-1 ", .name = "شركة", .holderName = " ", .startDate = "2025-01-01"};
    const auto policyId = store.saveInsurancePolicy(policy);
    const Row row = company.db().query("SELECT * FROM insurance_policies WHERE id = ?", {policyId}).front();
    EXPECT_EQ(row.text("policy_no"), "P-1");
    EXPECT_TRUE(row["holder_name"].isNull());
    EXPECT_TRUE(row["end_date"].isNull());

    struct Case {
        double pct;
        bool accepted;
    };
    // Both ends of the range are allowed: 0 and 100 pass, while 100.5 and -1 are just outside. The
    // name is filled in, so the percentage alone decides.
    for (const Case& c : {Case{100, true}, Case{0, true}, Case{100.5, false}, Case{-1, false}}) {
        // A new record each time, so every accepted case is an insert. The two accepted ones share
        // the name A under one policy, so class names may repeat.
        PolicyClass k(policyId);
        k.name = "A";
        k.copayPct = c.pct;
        if (c.accepted) {
            EXPECT_NO_THROW(store.savePolicyClass(k)) << c.pct;
        } else {
            try {
                store.savePolicyClass(k);
                ADD_FAILURE() << c.pct;
            } catch (const BusinessRuleError& e) {
                EXPECT_EQ(std::string(e.what()), "نسبة التحمّل بين ٠ و١٠٠");
            }
        }
    }
    PolicyClass named(policyId);
    // The refused record is completed and used again below.
    EXPECT_THROW(store.savePolicyClass(named), BusinessRuleError) << "a class needs its name";
    named.name = "B";
    // Categories are kept in one column as a comma-separated text in sorted order, whatever order
    // they were given in.
    named.excludedCategories = {"radiology", "lab"};
    const auto id = store.savePolicyClass(named);
    EXPECT_EQ(company.db().query("SELECT excluded_categories, auth_categories FROM policy_classes WHERE id = ?", {id})
                  .front()
                  .text("excluded_categories"),
              "lab,radiology");
}

// Follows one price list from loading through a refused save to a good one. All entries are saved
// together or not at all.
TEST(InsuranceStorePrices, OneBatchWhereABadEntryWritesNothing) {
    HealthCompany company;
    const auto payer = company.addPayer({});
    const auto a = company.addService({.code = "C1", .name = "كشف", .category = "consultation", .price = 200});
    const auto b = company.addService({.code = "L1", .name = "سكر", .category = "lab", .price = 50});
    const auto c = company.addService({.code = "L2", .name = "دهون", .category = "lab", .price = 80});
    const auto stopped = company.addService({.code = "X1", .category = "other", .active = false});
    // The inactive service gets a contract price as well; it serves the last check of this test.
    company.db().execute("INSERT INTO payer_prices VALUES (?, ?, 1250.5), (?, ?, 40), (?, ?, 60), (?, ?, 9)",
                         {payer, a, payer, b, payer, c, payer, stopped});
    InsuranceStore store(company.context());
    // Prices arrive as text ready for editing. Both lab services sort by name, which puts L2
    // before L1, so index 1 below is L2 and index 2 is L1.
    std::vector<ContractPriceEntry> entries = store.loadContractPrices(payer);
    ASSERT_EQ(entries.size(), 3u) << "inactive services are not shown";
    EXPECT_EQ(entries[0].code, "C1");
    // Thousands are grouped and the decimals are not padded: 1250.5 reads "1,250.5".
    EXPECT_EQ(entries[0].entry, "1,250.5");
    EXPECT_EQ(entries[1].code, "L2") << "by category, then name";
    EXPECT_EQ(entries[1].entry, "60");
    EXPECT_EQ(entries[2].entry, "40");

    const std::string before = company.dump();
    // One bad text in the middle of the batch. The message has to name the service by code and
    // name, since the user is looking at a whole list.
    entries[1].entry = "12a";
    try {
        store.saveContractPrices(payer, entries);
        ADD_FAILURE();
    } catch (const BusinessRuleError& e) {
        EXPECT_EQ(std::string(e.what()), "سعر العقد غير صحيح: L2 — دهون");
    }
    EXPECT_EQ(company.dump(), before);
    EXPECT_THROW(InsuranceStore(company.context(std::set<std::string>{})).saveContractPrices(payer, entries),
                 BusinessRuleError);

    entries[0].entry = "1,250.5";  // the pre-filled text saves as it reads
    entries[1].entry = " ";        // removes the price: the general price applies
    entries[2].entry = "0";        // a price of 0, not the general price
    store.saveContractPrices(payer, entries);
    // The price of the inactive service is still 9: it was not among the entries, and a save
    // touches just the services it is given. A missing key means the general price, a value of 0
    // means free.
    EXPECT_EQ(store.payerPriceMap(payer), (std::map<std::int64_t, double>{{a, 1250.5}, {b, 0}, {stopped, 9}}));
}

// Loading stops at 300 services, so the last one of 301 is not on the screen. Saving that screen
// must not be taken as clearing what it did not show.
TEST(InsuranceStorePrices, ServicesPastTheFirst300KeepTheirPrices) {
    HealthCompany company;
    const auto payer = company.addPayer({});
    std::int64_t last = 0;
    for (int i = 0; i < 301; ++i) {
        char code[16];
        // Padding to three digits makes the text order equal to the number order, so S300 is
        // surely the one cut off.
        std::snprintf(code, sizeof code, "S%03d", i);
        last = company.addService({.code = code, .name = std::string("خدمة ") + code, .category = "lab"});
    }
    // The price goes to S300, the service that will not be loaded.
    company.db().execute("INSERT INTO payer_prices VALUES (?, ?, 77)", {payer, last});
    InsuranceStore store(company.context());
    std::vector<ContractPriceEntry> entries = store.loadContractPrices(payer);
    ASSERT_EQ(entries.size(), 300u);
    EXPECT_EQ(entries.back().code, "S299");
    // The 300 entries are blank, and a blank entry removes a price. S300 is not among them, so its
    // 77 stays.
    store.saveContractPrices(payer, entries);
    EXPECT_EQ(store.payerPriceMap(payer), (std::map<std::int64_t, double>{{last, 77}}));
}

// Records the action and the entity of each audit call, in the order the calls are made.
TEST(InsuranceStoreSetup, PayerClassAndPriceSavesAreAudited) {
    HealthCompany company;
    std::vector<std::string> rows;
    HealthContext context = company.context();
    // The callback holds a reference to the vector, which is declared before the store and so
    // outlives it.
    context.audit = [&rows](std::string_view action, std::string_view entity, std::optional<std::int64_t>,
                            std::string_view) { rows.push_back(std::string(action) + " " + std::string(entity)); };
    InsuranceStore store(context);
    Payer payer{.name = "بوبا"};
    // This one call gives two audit entries, the partner's before the payer's.
    store.savePayer(payer);
    InsurancePolicy policy{.payerId = *payer.id, .policyNo = "P"};
    store.saveInsurancePolicy(policy);
    PolicyClass k(*policy.id);
    k.name = "A";
    store.savePolicyClass(k);
    store.saveContractPrices(*payer.id, {{.serviceId = 1, .entry = "10"}});
    // An empty price removes the contract price, and this is audited as an update just like
    // setting one.
    store.setPayerPrice(*payer.id, 1, std::nullopt);
    const std::vector<std::string> expected = {"create partners",          "create payers",      "create insurance_policies",
                                               "create policy_classes",    "update payer_prices", "update payer_prices"};
    EXPECT_EQ(rows, expected);
}

}  // namespace
}  // namespace tesvar
