// The Umrah items and accounts made on first use, the warehouse choice and the partner search, on a real
// company file with the chart the agency has (or lacks).

#include <gtest/gtest.h>

#include "core/errors/errors.h"
#include "database/gateway/data_gateway.h"
#include "umrah/setup/umrah_setup_service.h"
#include "umrah/testing/umrah_fixture.h"

namespace tesvar {
namespace {

using testing::UmrahFixture;

// The self-join adds the parent's code as parent_code, and because it is a LEFT JOIN an account
// without a parent still comes back. front() takes the first row without checking that there is
// one, so call this only for a code that is already in the chart.
Row accountRow(UmrahFixture& f, const std::string& code) {
    return f.db().query("SELECT a.*, p.code AS parent_code FROM accounts a LEFT JOIN accounts p ON p.id = a.parent_id "
                        "WHERE a.code = ?", {code}).front();
}

TEST(UmrahLedger, FreshChartMakesTheAccountsUnderTheirParentsOnce) {
    UmrahFixture f;
    f.company().addStandardChart();
    UmrahSetupService setup(f.context());
    const std::int64_t cost = setup.ensureUmrahItem("UMR-COST");
    // Account 513 is not asked for by name here: making the item is what brings it into the chart,
    // so reading it back checks the side effect of the call above.
    const Row a513 = accountRow(f, "513");
    EXPECT_EQ(a513.text("name"), "تكاليف رحلات العمرة والحج");
    EXPECT_EQ(a513.text("parent_code"), "5");
    // The level is compared with that of account 5 rather than with a fixed number, so the check
    // holds whatever level the standard chart gives the parent.
    EXPECT_EQ(a513["level"].intValue(), accountRow(f, "5")["level"].intValue() + 1);
    EXPECT_EQ(a513.text("nature"), "debit");
    EXPECT_EQ(a513.text("category"), "expense");
    const Row item = f.db().query("SELECT * FROM items WHERE id = ?", {cost}).front();
    EXPECT_EQ(item.text("code"), "UMR-COST");
    EXPECT_EQ(item.text("name"), "تكاليف رحلة عمرة");
    EXPECT_EQ(item.text("unit1"), "خدمة");
    EXPECT_EQ(item.text("item_type"), "service");
    EXPECT_DOUBLE_EQ(toDoubleOrZero(item["tax_rate"]), 0.0);
    // Both links of the cost item must hold the id of the same account, 513, not its code.
    EXPECT_EQ(item["purchase_account_id"], a513["id"]);
    EXPECT_EQ(item["inventory_account_id"], a513["id"]);

    // The dump is taken after the first call and compared after the second, so a repeat must
    // return the same id and also leave the company data exactly as it was.
    const std::string after = f.company().dump();
    EXPECT_EQ(setup.ensureUmrahItem("UMR-COST"), cost);
    EXPECT_EQ(f.company().dump(), after);

    // The second item code leads to another account with the opposite nature: 415 under 41, credit
    // and revenue, where 513 was debit and expense.
    const std::int64_t pkg = setup.ensureUmrahItem("UMR-PKG");
    const Row a415 = accountRow(f, "415");
    EXPECT_EQ(a415.text("parent_code"), "41");
    EXPECT_EQ(a415.text("nature"), "credit");
    EXPECT_EQ(a415.text("category"), "revenue");
    const Row pkgItem = f.db().query("SELECT * FROM items WHERE id = ?", {pkg}).front();
    EXPECT_EQ(pkgItem.text("unit1"), "معتمر");
    // Invoiced from the bookings, never sold from the till's tiles.
    EXPECT_EQ(pkgItem["show_in_pos"].intValue(), 0);
    EXPECT_EQ(item["show_in_pos"].intValue(), 0);
    EXPECT_EQ(pkgItem["sales_account_id"], a415["id"]);
    // Three calls for two item codes must end in exactly two accounts; a duplicate of either would
    // raise the count to three.
    EXPECT_EQ(queryInt(f.db(), "SELECT COUNT(*) FROM accounts WHERE code IN ('513', '415')"), 2);
}

TEST(UmrahLedger, ChartWithoutParentsAndHandMadeRowsAreUsedAsTheyAre) {
    UmrahFixture f;  // no chart at all: no 5, no 41
    UmrahSetupService setup(f.context());
    setup.ensureUmrahItem("UMR-PKG");
    const Row a415 = accountRow(f, "415");
    // With no account 41 to hang from, 415 is still made, as a root with a null parent and level
    // 1, instead of the call failing.
    EXPECT_TRUE(a415["parent_id"].isNull());
    EXPECT_EQ(a415["level"].intValue(), 1);

    // The name and the "asset" argument both differ from what the service gives its own 513, so
    // getting this id back with the name unchanged shows that an existing code is enough for the
    // row to be used as it stands.
    const std::int64_t handMade = f.company().addAccount("513", "حساب يدوي", "", "asset");
    EXPECT_EQ(setup.ensureUmrahAccount("513"), handMade);
    EXPECT_EQ(accountRow(f, "513").text("name"), "حساب يدوي");

    // A second company is needed because the first one now has a 513. Here the item exists and the
    // account does not, and the zero count shows that finding the item ends the work before an
    // account is made.
    UmrahFixture g;
    const std::int64_t ownItem = g.company().addItem("UMR-COST", "service");
    EXPECT_EQ(UmrahSetupService(g.context()).ensureUmrahItem("UMR-COST"), ownItem);
    EXPECT_EQ(queryInt(g.db(), "SELECT COUNT(*) FROM accounts WHERE code = '513'"), 0);
}

TEST(UmrahLedger, InsideACallersTransactionALaterFailureLeavesNoAccountOrItem) {
    UmrahFixture f;
    f.company().addStandardChart();
    const std::string before = f.company().dump();
    EXPECT_THROW(f.db().transaction([&] {
        UmrahSetupService(f.context()).ensureUmrahItem("UMR-COST");
        // The throw comes after the item and its account were made, so the equal dumps below hold
        // only if those writes belong to the caller's transaction and roll back with it. A commit
        // inside the service would leave them behind.
        throw DbException("later step failed");
    }),
                 DbException);
    EXPECT_EQ(f.company().dump(), before);
}

TEST(UmrahLedger, WarehouseIsTheSmallestIdOrARefusal) {
    UmrahFixture f;
    // Clears whatever warehouses the company starts with, so the refusal for an empty table is met
    // first and the ids inserted later are the only candidates.
    f.db().execute("DELETE FROM warehouses");
    UmrahSetupService setup(f.context());
    try {
        // A plain try block is used because the message text is checked as well as the exception
        // type; ADD_FAILURE is reached only when nothing was thrown.
        setup.defaultUmrahWarehouse();
        ADD_FAILURE();
    } catch (const ValidationError& e) {
        EXPECT_EQ(e.message(), "عرّف مستودعاً واحداً على الأقل في تسفار");
    }
    // Id 9 goes in first and is active, id 4 goes in second and is inactive. The answer 4
    // therefore shows that neither insertion order nor is_active counts, only the smaller id.
    f.db().execute("INSERT INTO warehouses (id, code, name, is_active) VALUES (9, 'W9', 'نهائي', 1)");
    f.db().execute("INSERT INTO warehouses (id, code, name, is_active) VALUES (4, 'W4', 'موقوف', 0)");
    EXPECT_EQ(setup.defaultUmrahWarehouse(), 4);
}

TEST(UmrahLedger, PartnerSearchBindsItsTextAndKeepsToTheKind) {
    UmrahFixture f;
    const auto add = [&](const std::string& code, const std::string& name, const std::string& kind, int active) {
        f.db().execute("INSERT INTO partners (code, name, kind, is_active, mobile) VALUES (?, ?, ?, ?, '0555')",
                       {code, name, kind, active});
    };
    // The names are chosen so that name order differs from insertion order: C2 must be listed
    // before C1. C3 is an inactive customer and must stay out of the results.
    add("C1", "بكر", "customer", 1);
    add("C2", "أحمد", "both", 1);
    add("V1", "ثابت", "vendor", 1);
    add("C3", "خالد", "customer", 0);
    UmrahSetupService setup(f.context());
    const auto names = [](const Rows& rows) {
        std::vector<std::string> out;
        for (const Row& r : rows) out.push_back(r.text("name"));
        return out;
    };
    // Text of spaces only acts like no text at all. The flag picks the side: false gives
    // customers, true gives vendors, and a partner of kind "both" appears in either list.
    EXPECT_EQ(names(setup.searchUmrahPartners("   ", false)), (std::vector<std::string>{"أحمد", "بكر"}));
    EXPECT_EQ(names(setup.searchUmrahPartners("", true)), (std::vector<std::string>{"أحمد", "ثابت"}));
    // "V1" occurs only in the code column, so this match shows that the search looks at codes as
    // well as names.
    EXPECT_EQ(names(setup.searchUmrahPartners("V1", true)), (std::vector<std::string>{"ثابت"}));
    // Pasted into the statement, this text could turn the filter into one that is true for each
    // row; bound as a value, it is merely a string that no partner contains.
    EXPECT_TRUE(setup.searchUmrahPartners("' OR 1=1 --", false).empty());
    // The column list is compared in order, so adding, dropping or moving a column in the search's
    // SELECT breaks this check.
    EXPECT_EQ(setup.searchUmrahPartners("C", false).front().columns(),
              (Row::Columns{"id", "code", "name", "mobile"}));
}

}  // namespace
}  // namespace tesvar
