// The source of a migration: how it is opened and counted, how its rows are written with the target's
// columns, and what a hostile or damaged file gets.

#include <filesystem>

#include "accounting/migration/tests/migration_fixture.h"
#include "core/errors/errors.h"

namespace tesvar {
namespace {

using testing::CompanyFile;
using testing::fileBytes;
using testing::OlderFile;

// Checks the source side of a migration: which files are refused, that opening one leaves it
// unchanged, how the target file is recognised, how rows are counted, and how a row of an older
// file becomes an INSERT for the current schema. Most tests build a small file from SQL, open it
// with openMigrationSource and look at the result. errorOf turns an expected throw into its
// message so that exact texts can be compared; an empty string means nothing was thrown, and
// DbException is caught first to read its own message().
std::string errorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const DbException& e) {
        return e.message();
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

TEST(MigrationSource, MissingDamagedAndForeignFilesAreRefusedBeforeAnythingIsRead) {
    testing::TempFolder folder;
    const std::string missing = folder.file("nothing.db");
    EXPECT_EQ(errorOf([&] { openMigrationSource(missing); }), std::string(kMigrationSourceMissing) + missing);

    const std::string text = folder.file("notes.db");
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the file is opened as a source.
    std::ofstream(text) << "not a database at all, but long enough to look like a header of some file";
    EXPECT_EQ(errorOf([&] { openMigrationSource(text); }), kMigrationSourceDamaged);

    // A real file with one page overwritten in the middle of a table's tree.
    CompanyFile company;
    // 400 rows with 200 characters of filler each come to more than 80,000 bytes, so the table
    // spreads over many pages and reaches past the offset where the damage begins.
    for (int i = 0; i < 400; ++i)
        company.db().execute("INSERT INTO units (name, name_lat) VALUES (?, ?)", {"وحدة " + std::to_string(i), std::string(200, 'x')});
    // Closed before the raw writes, so that the database has no connection still holding or
    // writing pages.
    company.db().close();
    {
        std::fstream f(company.path(), std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(0, std::ios::end);
        const auto size = static_cast<std::int64_t>(f.tellp());
        // Starts at byte 32768 and steps by 65536, and the condition keeps the whole 4096-byte
        // block inside the file. The beginning of the file is untouched, so its header still looks
        // valid and the damage has to be found further in.
        for (std::int64_t at = 8 * 4096; at + 4096 <= size; at += 16 * 4096) {
            f.seekp(at + 100);
            const std::string junk(3000, '\x7f');
            f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
        }
    }
    EXPECT_EQ(errorOf([&] { openMigrationSource(company.path()); }), kMigrationSourceDamaged);
}

TEST(MigrationSource, TheSourceIsOpenedReadOnlyAndItsSchemaRunsNothing) {
    OlderFile older({"CREATE TABLE accounts (id INTEGER PRIMARY KEY, code TEXT, name TEXT)",
                     "INSERT INTO accounts (code, name) VALUES ('1', 'الأصول')",
                     "CREATE TABLE log (x TEXT)",
                     // Would write on any write to the source; the migration never makes one.
                     "CREATE TRIGGER t_accounts AFTER INSERT ON accounts BEGIN INSERT INTO log VALUES ('written'); END",
                     "CREATE VIEW warehouses AS SELECT 1 AS id, 'W1' AS code, 'مستودع' AS name"});
    // The bytes are taken before the first opening and compared after the migration, so a write by
    // either would show.
    const std::string before = fileBytes(older.path());
    auto source = openMigrationSource(older.path());
    // Both a row insert and a schema change must be refused, since each would alter the source.
    EXPECT_THROW(source->execute("INSERT INTO accounts (code, name) VALUES ('2', 'x')"), DbException);
    EXPECT_THROW(source->execute("CREATE TABLE more (x)"), DbException);
    // The empty log shows that the trigger on accounts did not run with the refused insert.
    EXPECT_EQ(queryInt(*source, "SELECT COUNT(*) FROM log"), 0);
    source->close();

    CompanyFile target;
    MigrationOptions options = testing::everything();
    // This older file has no journal or stock tables to take balances from.
    options.balances = false;
    const MigrationResult result = runMigration(target.db(), "", older.path(), options, {});
    EXPECT_EQ(result.warehouses, 1) << "a view reads like a table";
    EXPECT_EQ(fileBytes(older.path()), before) << "the source is never written";
}

TEST(MigrationSource, TheOpenCompanyFileIsRecognisedByIdentity) {
    CompanyFile target;
    testing::TempFolder folder;
    const std::string link = folder.file("link.db");
    // The link has another name in another folder, so comparing path strings would not recognise
    // it as the open file.
    std::filesystem::create_symlink(target.path(), link);
    const std::string dotted = std::filesystem::path(target.path()).parent_path().string() + "/./company.db";
    // The same file under its own path, through a link, and with a '/./' in the path: each must be
    // recognised and refused as a source.
    for (const std::string& same : {target.path(), link, dotted}) {
        EXPECT_TRUE(isSameDatabaseFile(target.path(), same)) << same;
        EXPECT_EQ(errorOf([&] { runMigration(target.db(), "", same, testing::everything(), {}); }), kMigrationIntoItself) << same;
    }
    // Two files whose names differ only in letter case are two files here.
    const std::string upper = std::filesystem::path(target.path()).parent_path().string() + "/COMPANY.db";
    // This needs a file system that tells letter case apart. On one that doesn't, both names would
    // mean the same file.
    std::filesystem::copy_file(target.path(), upper);
    EXPECT_FALSE(isSameDatabaseFile(target.path(), upper));
    // A check that cannot be made refuses.
    EXPECT_TRUE(isSameDatabaseFile(target.path(), folder.file("gone.db")));
}

TEST(MigrationSource, CountsOfAnOlderFileGiveZeroForWhatItLacks) {
    OlderFile older({"CREATE TABLE items (id INTEGER PRIMARY KEY, code TEXT, name TEXT)",
                     "CREATE TABLE invoices (id INTEGER PRIMARY KEY, kind TEXT, doc_no TEXT, doc_date TEXT)",
                     "CREATE TABLE journals (id INTEGER PRIMARY KEY, source_type TEXT, doc_no TEXT, doc_date TEXT)",
                     "INSERT INTO items (code, name) VALUES ('A', 'a'), ('B', 'b')",
                     "INSERT INTO invoices (kind) VALUES ('sale'), ('sale_return'), ('purchase'), ('stock_in'), ('quote'), ('transfer')",
                     "INSERT INTO journals (source_type) VALUES ('receipt'), ('expense'), ('manual'), ('sale'), ('closing')"});
    auto source = openMigrationSource(older.path());
    // The file has only three tables, so partners, accounts and the others must come back as 0 and
    // not as an error.
    const auto counts = countSourceRows(*source);
    // Of the six invoices, three count as invoices and one as stock_in, while the quote and the
    // transfer are in no group. Of the five journals, two count as vouchers and two as journals.
    const std::map<std::string, std::int64_t> want = {{"items", 2},    {"partners", 0}, {"accounts", 0},  {"item_groups", 0},
                                                      {"units", 0},    {"warehouses", 0}, {"invoices", 3}, {"stock_in", 1},
                                                      {"stock_out", 0}, {"vouchers", 2},  {"journals", 2}};
    // Comparing whole maps also fails on a missing or an extra key, so a new group has to be added
    // here.
    EXPECT_EQ(counts, want);
}

TEST(MigrationSource, ColumnsAndDefaultsComeFromTheSchemaText) {
    const ColumnDefaults users = tableColumnDefaults("users");
    ASSERT_FALSE(users.empty());
    EXPECT_EQ(users.front().first, "username") << "id is never written";
    // nullopt means the column is not listed, while an empty Value means it is listed with a null
    // default. Keeping them apart lets the last_login check prove that the column exists.
    const auto value = [&](const ColumnDefaults& c, const std::string& name) -> std::optional<Value> {
        for (const auto& [n, v] : c)
            if (n == name) return v;
        return std::nullopt;
    };
    EXPECT_EQ(value(users, "allowed_warehouses"), Value(""));
    EXPECT_EQ(value(users, "security_level"), Value(0));
    EXPECT_EQ(value(users, "last_login"), Value());
    const ColumnDefaults items = tableColumnDefaults("items");
    EXPECT_EQ(value(items, "tax_rate"), Value(15));
    EXPECT_EQ(value(items, "unit1"), Value("قطعة"));
    const ColumnDefaults prices = tableColumnDefaults("item_prices");
    EXPECT_EQ(prices.size(), 3u) << "the composite key line is no column";
    EXPECT_THROW(tableColumnDefaults("no_such_table"), DbException);

    // A row of an older file: a column it lacks takes the default, a null in a DEFAULT '' column becomes '',
    // a column the schema does not know is dropped, an override wins even when null.
    CompanyFile target;
    MigrationEngine engine(target.db());
    OlderFile older({"CREATE TABLE users (id INTEGER PRIMARY KEY, username TEXT, password_hash TEXT, allowed_warehouses TEXT, "
                     "shoe_size INTEGER, role_id INTEGER)",
                     "INSERT INTO users VALUES (7, 'sara', 'h', NULL, 42, 3)"});
    auto source = openMigrationSource(older.path());
    const Row row = source->query("SELECT * FROM users").front();
    // role_id is overridden with null although the source row has 3, and 'nonsense' is an override
    // for a column the schema doesn't have, which must be dropped like shoe_size.
    const SqlStatement s = buildInsertFromSource(engine, "users", row, {{"role_id", Value()}, {"nonsense", 1}});
    EXPECT_EQ(s.sql.find("shoe_size"), std::string::npos);
    EXPECT_EQ(s.sql.find("nonsense"), std::string::npos);
    // Running the statement on the real target proves more than its text does: the columns and
    // arguments have to line up for the insert to succeed.
    const std::int64_t id = target.db().execute(s.sql, s.args);
    const Row copy = target.db().query("SELECT * FROM users WHERE id = ?", {id}).front();
    // The source id 7 is not carried over; the target assigns its own, which is why references
    // need translating.
    EXPECT_NE(id, 7);
    EXPECT_EQ(copy.text("username"), "sara");
    EXPECT_EQ(copy["allowed_warehouses"], Value(""));
    EXPECT_EQ(copy["security_level"], Value(0));
    EXPECT_TRUE(copy["role_id"].isNull());
}

TEST(MigrationSource, IdListsAreTranslatedOrRestrictToNothing) {
    const std::map<std::int64_t, std::int64_t> ids = {{3, 7}, {4, 9}};
    struct Case {
        std::optional<std::string> text;
        std::string want;
    };
    // With 3→7 and 4→9, '3,x,5' keeps only 7. '5' has an id but no match and becomes '0', because
    // an empty list would lift the restriction instead of allowing nothing. Text without any id
    // stays empty, and ' 4 , 3' gives '9,7' in the order of the source.
    for (const Case& c : std::vector<Case>{{"3,x,5", "7"}, {"5", "0"}, {"", ""}, {std::nullopt, ""}, {"a, b", ""}, {" 4 , 3", "9,7"}})
        EXPECT_EQ(mapIdList(c.text, ids), c.want) << c.text.value_or("(null)");
    EXPECT_EQ(placeholdersFor(3), "?, ?, ?");
    EXPECT_EQ(placeholdersFor(0), "");
}

}  // namespace
}  // namespace tesvar
