/*
 * Seeds a new company's database and checks both what is written and when seeding is refused. The
 * fixture opens a file in a temp folder and builds the schema before each test; the tests then
 * seed it and read the rows back with plain SQL. Where seeding is refused or breaks midway, row
 * counts taken before and after show that nothing stayed behind. A second seed into the same file
 * is refused, so tests that need several starting states open a separate file for each.
 */
#include <gtest/gtest.h>

#include "database/schema/permission_catalogue.h"
#include "database/schema/role_permissions.h"
#include "access/settings/default_company_settings.h"
#include "database/gateway/local_database.h"
#include "database/schema/schema.h"
#include "company/opening/company_seed.h"
#include "core/testing/temp_folder.h"
#include "core/errors/errors.h"

namespace tesvar {
namespace {

class CompanySeedTest : public ::testing::Test {
protected:
    void SetUp() override {
        db.open();
        // SQLite then no longer waits for the disk at each commit. Losing a temp file in a power
        // cut costs nothing, and the tests run faster.
        db.execute("PRAGMA synchronous = OFF");
        ensureSchema(db);
    }
    // A table name cannot be bound as a parameter, so it is joined into the SQL. Pass only fixed
    // names or names read from sqlite_master.
    std::int64_t count(const std::string& table) { return queryInt(db, "SELECT COUNT(*) FROM " + table); }
    // Every table's row count, for "nothing changed" comparisons.
    std::string fingerprint() {
        // Gives text such as "branches=1;units=10;". The order by name makes two results
        // comparable as strings, and SQLite's own sqlite_ tables are left out. Only counts are
        // compared, so a value changed inside an existing row does not show here.
        std::string out;
        for (const Row& t : db.query("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY name"))
            out += t.text("name") + "=" + std::to_string(count(t.text("name"))) + ";";
        return out;
    }

    testing::TempFolder folder;
    // Declared after the folder because its path comes from it. Destruction runs in reverse, so
    // the database goes before the folder that holds it.
    LocalDatabase db{folder.file("company.db")};
    CompanyValues values{.companyName = "مؤسسة النخبة", .managerPassword = "s3cret"};
};

TEST_F(CompanySeedTest, FirstDayRowsOfANewCompany) {
    EXPECT_FALSE(hasCompanyData(db));
    seedCompanyData(db, values);
    EXPECT_TRUE(hasCompanyData(db));

    const auto defaults = defaultCompanySettings(values.companyName, values.currencyCode);
    // At least as many, not exactly as many: seeding may store settings beyond the defaults. The
    // loop below then compares each default by its key.
    EXPECT_GE(count("settings"), static_cast<std::int64_t>(defaults.size()));
    for (const auto& [k, v] : defaults) EXPECT_EQ(queryScalar(db, "SELECT v FROM settings WHERE k = ?", {k})->toText(), v) << k;

    struct Expected {
        const char* table;
        std::int64_t rows;
    };
    // Role 1 holds every permission key, and each default role adds one row per key of its own.
    // With 5 keys in all and two default roles of 2 and 3 keys, the expected count would be 5 + 2
    // + 3 = 10.
    std::int64_t rolePerms = static_cast<std::int64_t>(allPermissionKeys().size());
    for (const DefaultRole& r : defaultRolePermissions()) rolePerms += static_cast<std::int64_t>(r.keys.size());
    // These counts are exact, so a row added to or taken from the seed must be matched here. Only
    // role_perms follows the catalogue by itself.
    for (const Expected& e : {Expected{"currencies", 2}, Expected{"units", 10}, Expected{"branches", 1},
                              Expected{"warehouses", 3}, Expected{"item_groups", 1}, Expected{"partners", 1},
                              Expected{"rest_tables", 8}, Expected{"payment_terms", 3}, Expected{"sequences", 22},
                              Expected{"hr_pay_items", 4}, Expected{"hr_leave_types", 11}, Expected{"roles", 29},
                              Expected{"role_perms", rolePerms}, Expected{"users", 1}, Expected{"accounts", 66}}) {
        EXPECT_EQ(count(e.table), e.rows) << e.table;
    }
    EXPECT_EQ(queryScalar(db, "SELECT v FROM settings WHERE k = 'company.name'")->toText(), "مؤسسة النخبة");
    // 3.75 has an exact binary form, so comparing doubles for equality holds here.
    EXPECT_EQ(queryDouble(db, "SELECT rate FROM currencies WHERE code = 'USD'"), 3.75);
    EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM role_perms WHERE role_id = 1"), static_cast<std::int64_t>(allPermissionKeys().size()));
    EXPECT_EQ(queryScalar(db, "SELECT name FROM roles WHERE id = 2")->toText(), "محاسب");
    EXPECT_EQ(queryScalar(db, "SELECT name FROM roles WHERE id = 29")->toText(), "مشرف ميداني");
    const Row admin = db.query("SELECT username, full_name, role_id, branch_id, security_level, is_active, password_hash FROM users")[0];
    EXPECT_EQ(admin.text("username"), "admin");
    EXPECT_EQ(admin.text("full_name"), "مدير النظام");
    EXPECT_EQ(admin["security_level"], Value(9));
    // The stored hash must not contain the password as it was typed.
    EXPECT_EQ(admin.text("password_hash").find("s3cret"), std::string::npos);
    // The chart: ids are positions, parents are ids, the level is the code's length.
    const Row a501 = db.query("SELECT id, parent_id, level FROM accounts WHERE code = '501'")[0];
    // Parent 43 is the 43rd account of the chart, so an account inserted before it shifts this
    // number.
    EXPECT_EQ(a501["parent_id"], Value(43));
    EXPECT_EQ(a501["level"], Value(3));
    // Joins the table to itself to read the parent by its code, which stays right even when ids
    // shift: 1231 has four digits, so level 4, under 123.
    const Row a1231 = db.query("SELECT a.level, p.code AS parent FROM accounts a JOIN accounts p ON p.id = a.parent_id WHERE a.code = '1231'")[0];
    EXPECT_EQ(a1231["level"], Value(4));
    EXPECT_EQ(a1231.text("parent"), "123");
    EXPECT_TRUE(db.query("SELECT parent_id FROM accounts WHERE code = '9'")[0]["parent_id"].isNull());
}

// Turns each tax rate into one line of text, with "NULL" spelled out so that it differs from an
// empty string. The id only sets the order and is not part of the text, so two files compare equal
// even if their rows are numbered differently.
std::string taxRateRows(DataGateway& db) {
    std::string out;
    for (const Row& r : db.query("SELECT code, name, rate, kind, account_id, is_default, is_active, notes FROM tax_rates ORDER BY id")) {
        for (const Value& v : r.values()) out += (v.isNull() ? std::string("NULL") : v.toText()) + "|";
        out += "\n";
    }
    return out;
}

// A new company can carry VAT from its first document: it has the very rate an older file gets from its
// upgrade.
TEST_F(CompanySeedTest, ANewCompanyHasTheDefaultVatRateThatOlderFilesGet) {
    seedCompanyData(db, values);
    EXPECT_EQ(taxRateRows(db), "VAT|ضريبة القيمة المضافة|15.0|vat|NULL|1|1|NULL|\n");

    LocalDatabase upgraded(folder.file("upgraded.db"));
    upgraded.open();
    ensureSchema(upgraded);
    // Stands for a file that kept its rate as a plain setting: the text '15' must come out as the
    // same 15.0 row that a new company gets.
    upgraded.execute("INSERT INTO settings (k, v) VALUES ('tax.rate', '15')");
    seedDefaultTaxRate(upgraded);
    EXPECT_EQ(taxRateRows(upgraded), taxRateRows(db));
}

TEST_F(CompanySeedTest, AFileThatAlreadyHasATaxRateKeepsItAlone) {
    // is_active is not given, so the 1 expected for it below is the column's default. Seeding must
    // not add the VAT row beside this one.
    db.execute("INSERT INTO tax_rates (code, name, rate, kind, is_default) VALUES ('Z', 'صفر', 0, 'vat', 1)");
    seedCompanyData(db, values);
    EXPECT_EQ(taxRateRows(db), "Z|صفر|0.0|vat|NULL|1|1|NULL|\n");
}

// Only an administrator made without a password is held to set one at the first sign-in.
TEST_F(CompanySeedTest, AnAdministratorWithoutAPasswordMustSetOne) {
    struct Case {
        std::string password;
        std::int64_t mustChange;
    };
    for (const Case& c : {Case{"s3cret", 0}, Case{"", 1}}) {
        // Each case needs its own file, because a file that has been seeded refuses a second seed.
        testing::TempFolder own;
        LocalDatabase file(own.file("c.db"));
        file.open();
        ensureSchema(file);
        seedCompanyData(file, CompanyValues{.managerPassword = c.password});
        EXPECT_EQ(queryInt(file, "SELECT must_change_pwd FROM users WHERE username = 'admin'"), c.mustChange)
            << "password «" << c.password << "»";
    }
}

TEST_F(CompanySeedTest, UsdBaseCurrencyAndNoChart) {
    values.currencyCode = "USD";
    values.currencyName = "دولار أمريكي";
    values.seedChart = false;
    // Accounts alone do not count as company data, so seeding goes ahead. It must still clear this
    // row although no chart is wanted, hence the count of 0 below.
    db.execute("INSERT INTO accounts (code, name) VALUES ('x', 'left from an earlier attempt')");
    seedCompanyData(db, values);
    // The default seed writes two currencies; with USD itself as the base there is just one row.
    EXPECT_EQ(count("currencies"), 1);
    EXPECT_EQ(count("accounts"), 0);
}

TEST_F(CompanySeedTest, SeedingTwiceIsRefusedAndTheFirstSeedStays) {
    seedCompanyData(db, values);
    const std::string before = fingerprint();
    // Caught by hand rather than with EXPECT_THROW because the message the user sees is checked
    // too.
    try {
        seedCompanyData(db, values);
        FAIL() << "no exception";
    } catch (const DbException& e) {
        EXPECT_EQ(e.message(), "القاعدة مُهيّأة مسبقاً");
    }
    EXPECT_EQ(fingerprint(), before);
}

TEST_F(CompanySeedTest, AFailingStatementLeavesAnEmptyUnseededFile) {
    const std::string before = fingerprint();
    std::vector<SqlStatement> statements = companySeedStatements(values);
    ASSERT_GT(statements.size(), 60u);
    // Breaks the 50th statement, so 49 good ones run first and must all be undone. The size check
    // above keeps the index inside the list.
    statements[49] = SqlStatement("INSERT INTO no_such_table VALUES (1)");
    EXPECT_THROW(db.batch(statements), DbException);
    EXPECT_EQ(fingerprint(), before);
    EXPECT_FALSE(hasCompanyData(db));
}

TEST_F(CompanySeedTest, NeverDeletesARealCompanysData) {
    struct Case {
        const char* setup;
    };
    // One row in any of these four tables is enough to refuse seeding. Each case fills a single
    // table, so a rule that forgot one of them would fail on its own line.
    for (const Case& c : {Case{"INSERT INTO partners (code, name, kind) VALUES ('C1', 'عميل', 'customer')"},
                          Case{"INSERT INTO items (code, name) VALUES ('I1', 'مادة')"},
                          Case{"INSERT INTO invoices (kind, doc_no, doc_date) VALUES ('sale', '1', '2026-01-01')"},
                          Case{"INSERT INTO journals (doc_no, doc_date) VALUES ('1', '2026-01-01')"}}) {
        testing::TempFolder f;
        LocalDatabase other(f.file("other.db"));
        other.open();
        other.execute("PRAGMA synchronous = OFF");
        ensureSchema(other);
        other.execute(c.setup);
        EXPECT_THROW(seedCompanyData(other, values), DbException) << c.setup;
        // No user and no setting means the refusal came before anything was kept.
        EXPECT_EQ(queryInt(other, "SELECT COUNT(*) FROM users"), 0) << c.setup;
        EXPECT_EQ(queryInt(other, "SELECT COUNT(*) FROM settings"), 0) << c.setup;
    }
}

TEST_F(CompanySeedTest, CompanyDataRules) {
    EXPECT_FALSE(hasCompanyData(db));
    db.execute("INSERT INTO accounts (code, name) VALUES ('1', 'x')");
    EXPECT_FALSE(hasCompanyData(db));  // accounts alone: an empty company
    db.execute("INSERT INTO journals (doc_no, doc_date) VALUES ('1', '2026-01-01')");
    EXPECT_TRUE(hasCompanyData(db));
    // A count that cannot be read does not pass for an empty company.
    testing::TempFolder f;
    // Opened without ensureSchema, so the tables to be counted do not exist and the query itself
    // fails.
    LocalDatabase bare(f.file("bare.db"));
    bare.open();
    EXPECT_THROW(hasCompanyData(bare), DbException);
}

}  // namespace
}  // namespace tesvar
