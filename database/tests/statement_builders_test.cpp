#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>
#include <ctime>

#include "database/gateway/local_database.h"
#include "database/schema/statement_builders.h"
#include "core/testing/temp_folder.h"
#include "core/errors/errors.h"
#include "core/format/money.h"

namespace tesvar {
namespace {

TEST(StatementBuildersTest, InsertKeepsTheCallersColumnOrderAndBindsNull) {
    const SqlStatement st = buildInsertStatement("items", {{"name", "قلم"}, {"code", nullptr}, {"price", 2.5}});
    EXPECT_EQ(st.sql, "INSERT INTO items (name, code, price) VALUES (?, ?, ?)");
    EXPECT_EQ(st.args, (Args{"قلم", nullptr, 2.5}));
}

TEST(StatementBuildersTest, UpdatePutsTheWhereArgumentsAfterTheValues) {
    const SqlStatement st = buildUpdateStatement("items", {{"name", "قلم"}, {"price", 3}}, "id = ? AND is_active = ?", {7, 1});
    EXPECT_EQ(st.sql, "UPDATE items SET name = ?, price = ? WHERE id = ? AND is_active = ?");
    EXPECT_EQ(st.args, (Args{"قلم", 3, 7, 1}));
}

TEST(StatementBuildersTest, SettingStatementReplacesOneKey) {
    const SqlStatement st = settingStatement("sequences.per_terminal", "1");
    EXPECT_EQ(st.sql, "INSERT OR REPLACE INTO settings (k, v) VALUES (?, ?)");
    EXPECT_EQ(st.args, (Args{"sequences.per_terminal", "1"}));
}

TEST(StatementBuildersTest, NamesThatAreNotPlainIdentifiersAreRefused) {
    const char* bad[] = {"", "1items", "items; DROP TABLE users", "items name", "\"items\"", "ite-ms", "بنود", "items\n"};
    for (const char* name : bad) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(isSafeIdentifier(name));
        EXPECT_THROW(buildInsertStatement(name, {{"a", 1}}), DbException);
        EXPECT_THROW(buildInsertStatement("items", {{name, 1}}), DbException);
        EXPECT_THROW(buildUpdateStatement(name, {{"a", 1}}, "id = ?", {1}), DbException);
        EXPECT_THROW(buildUpdateStatement("items", {{"a", 1}, {name, 2}}, "id = ?", {1}), DbException);
    }
    for (const char* good : {"items", "_x", "hr_run_emps", "A1_b2"}) EXPECT_TRUE(isSafeIdentifier(good)) << good;
    EXPECT_THROW(buildInsertStatement("items", {}), DbException);
    EXPECT_THROW(buildUpdateStatement("items", {}, "id = ?", {1}), DbException);
}

TEST(StatementBuildersTest, SaveRowByIdInsertsWithoutIdAndUpdatesWithOne) {
    testing::TempFolder folder;
    LocalDatabase db(folder.file("c.db"));
    db.open();
    db.execute("CREATE TABLE items (id INTEGER PRIMARY KEY AUTOINCREMENT, code TEXT, name TEXT)");
    const std::int64_t first = saveRowById(db, "items", std::nullopt, {{"code", "A"}, {"name", "a"}});
    const std::int64_t second = saveRowById(db, "items", 0, {{"code", "B"}, {"name", "b"}});
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);
    EXPECT_EQ(saveRowById(db, "items", 1, {{"name", "a2"}}), 1);
    EXPECT_EQ(queryScalar(db, "SELECT name FROM items WHERE id = 1")->toText(), "a2");
    // An id that no row has is still returned, and nothing is inserted.
    EXPECT_EQ(saveRowById(db, "items", 12, {{"name", "x"}}), 12);
    EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM items"), 2);
    // A refused name leaves the table as it was.
    EXPECT_THROW(saveRowById(db, "items", std::nullopt, {{"name) VALUES ('x'); --", "y"}}), DbException);
    EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM items"), 2);
}

// The query's rounding and the code's agree on amounts that end in half a halala, on differences of stored
// figures that binary floating point leaves just below or above a halala, and on large and negative amounts.
TEST(StatementBuildersTest, AnAmountRoundedInAQueryIsTheHalalasOfTheCode) {
    testing::TempFolder folder;
    LocalDatabase db(folder.file("c.db"));
    db.open();
    const std::string rounded = "SELECT " + sqlRoundedAmount("? - ?");
    const struct {
        double a, b;
    } cases[] = {{1.005, 0},        {2.675, 0},       {0.005, 0},      {-0.005, 0},     {0.0049999, 0},
                 {100.005, 100},    {100.01, 100.005}, {0.1 + 0.2, 0.3}, {1000000.005, 0}, {25834.435, 0},
                 {2936.925, 0},     {229.655, 0},     {-1.015, 0},     {903.33, 903.32}, {999999999999.99, 0}};
    for (const auto& c : cases) {
        const double inQuery = queryScalar(db, rounded, {c.a, c.b})->realValue();
        EXPECT_EQ(toHalalas(inQuery), toHalalas(c.a - c.b)) << c.a << " - " << c.b;
        EXPECT_EQ(inQuery, roundToHalalas(c.a - c.b)) << c.a << " - " << c.b;
    }
    EXPECT_EQ(sqlRoundedAmount("net_total - paid_amount"), "(ROUND(ROUND((net_total - paid_amount) * 100, 5)) / 100.0)");
    EXPECT_TRUE(queryScalar(db, "SELECT " + sqlRoundedAmount("NULL"))->isNull()) << "nothing stays nothing";
}

// Sums and differences of amounts written with two or three decimals, worked in doubles as a query or the
// code works them: the query, the code and the exact sum in thousandths name the same halalas, for figures of
// up to ten million riyals each. The binary noise of such a sum lies just above or below a half halala as often as not.
TEST(StatementBuildersTest, SumsOfAmountsRoundAsTheirExactDecimalSumInAQueryAndInCode) {
    testing::TempFolder folder;
    LocalDatabase db(folder.file("c.db"));
    db.open();
    std::mt19937_64 random(20270101);
    const std::int64_t scales[] = {1'000, 100'000, 10'000'000, 1'000'000'000, 10'000'000'000};
    int differed = 0;
    for (int n = 0; n < 20'000; ++n) {
        const std::int64_t scale = scales[n % 5];
        const int terms = 2 + static_cast<int>(random() % 12);
        std::int64_t thousandths = 0;  // the exact sum
        double sum = 0;
        std::vector<Value> args;
        std::string expression = "0";
        for (int t = 0; t < terms; ++t) {
            // Two or three decimals; every fifth figure ends in a half halala.
            std::int64_t v = static_cast<std::int64_t>(random() % static_cast<std::uint64_t>(scale));
            if (t % 5 != 0) v -= v % 10;
            else v = v - v % 10 + 5;
            if (random() % 3 == 0) v = -v;
            thousandths += v;
            sum += static_cast<double>(v) / 1000;
            expression += " + ?";
            args.emplace_back(static_cast<double>(v) / 1000);
        }
        const std::int64_t magnitude = (std::llabs(thousandths) + 5) / 10;
        const Halalas exact = thousandths < 0 ? -magnitude : magnitude;
        const double inQuery = queryScalar(db, "SELECT " + sqlRoundedAmount(expression), args)->realValue();
        if (toHalalas(sum) != exact || toHalalas(inQuery) != exact || inQuery != fromHalalas(exact)) {
            if (++differed <= 5)
                ADD_FAILURE() << expression << " (" << terms << " terms, scale " << scale << "): exact " << exact
                              << ", code " << toHalalas(sum) << ", query " << inQuery;
        }
    }
    EXPECT_EQ(differed, 0);
}

// yyyy-MM-ddTHH:mm:ss.zzz with three optional extra digits, and nothing else.
bool isLocalIsoTimestamp(const std::string& t) {
    static const std::string shape = "dddd-dd-ddTdd:dd:dd.ddd";
    if (t.size() != shape.size() && t.size() != shape.size() + 3) return false;
    for (std::size_t i = 0; i < t.size(); ++i) {
        const char want = i < shape.size() ? shape[i] : 'd';
        if (want == 'd' ? !(t[i] >= '0' && t[i] <= '9') : t[i] != want) return false;
    }
    return true;
}

TEST(StatementBuildersTest, NowIsoTextIsLocalTimeWithoutZone) {
    bool sawMicroseconds = false;
    for (int i = 0; i < 200; ++i) {
        const std::string t = nowIsoText();
        ASSERT_TRUE(isLocalIsoTimestamp(t)) << t;
        sawMicroseconds |= t.size() == 26;
    }
    EXPECT_TRUE(sawMicroseconds);

    // Local time, not UTC: in a zone three hours east of UTC the hour is the local one.
    const char* savedZone = std::getenv("TZ");
    const std::string saved = savedZone ? savedZone : "";
    setenv("TZ", "AST-3", 1);
    tzset();
    auto localHour = [] {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        char text[20];
        std::strftime(text, sizeof text, "%Y-%m-%dT%H", &local);
        return std::string(text);
    };
    const std::string before = localHour();
    const std::string t = nowIsoText().substr(0, 13);
    const std::string after = localHour();
    if (savedZone) setenv("TZ", saved.c_str(), 1); else unsetenv("TZ");
    tzset();
    EXPECT_TRUE(t == before || t == after) << t << " vs " << before;
}

}  // namespace
}  // namespace tesvar
