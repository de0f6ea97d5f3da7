/*
 * Tests which reads the query cache accepts, which writes drop them, and how long and how many it
 * keeps. The fixture drives the cache with a clock that moves only when a test advances it, so
 * lifetimes are checked to the millisecond without waiting. Reads enter through put, which takes
 * the generation noted beforehand, and leave through get, invalidateFor or expiry.
 */
#include <gtest/gtest.h>

#include "database/sync/query_cache.h"
#include "database/testing/manual_clock.h"

namespace tesvar {
namespace {

using namespace std::chrono_literals;

// All rows share one set of column names through the shared pointer; only the values are held per
// row.
Rows rowsOf(int n) {
    auto columns = std::make_shared<Row::Columns>(Row::Columns{"id", "name"});
    Rows rows;
    for (int i = 0; i < n; ++i) rows.emplace_back(columns, std::vector<Value>{Value(i), Value("صنف")});
    return rows;
}

class QueryCacheTest : public ::testing::Test {
protected:
    testing::ManualClock time;
    // Must be declared after time, whose clock it is built with.
    QueryCache cache{time.clock()};

    // Uses the SQL text as the key too and passes the current generation, so the entry never
    // counts as overtaken by a write.
    void store(const std::string& sql, int rows = 1) { cache.put(sql, sql, rowsOf(rows), cache.generation()); }
    bool has(const std::string& sql) { return cache.get(sql).has_value(); }
};

TEST_F(QueryCacheTest, OnlyReadsOfMasterDataTablesAreCacheable) {
    struct Case {
        const char* sql;
        bool cacheable;
    };
    // A single table outside the cached set, such as stock, rules out the whole read. Forms like a
    // comma join or a quoted name are refused even over cached tables, and so is the word "update"
    // inside a literal.
    const Case cases[] = {
        {"SELECT * FROM items", true},
        {"select i.* from Items i JOIN units u ON u.id = i.unit_id", true},
        {"SELECT * FROM items WHERE id IN (SELECT item_id FROM item_prices)", true},
        {"SELECT * FROM items i JOIN stock s ON s.item_id = i.id", false},
        {"SELECT * FROM invoices", false},
        {"WITH x AS (SELECT * FROM items) SELECT * FROM x", false},
        {"SELECT * FROM items, units", false},
        {"SELECT * FROM \"items\"", false},
        {"SELECT * FROM items WHERE created < CURRENT_DATE", false},
        {"SELECT random() FROM items", false},
        {"SELECT 1", false},
        {"SELECT * FROM items WHERE name = 'update'", false},
    };
    for (const Case& c : cases) EXPECT_EQ(QueryCache::cacheableTables(c.sql).has_value(), c.cacheable) << c.sql;
    EXPECT_EQ(QueryCache::cachedTables().size(), 24u);
}

TEST_F(QueryCacheTest, WriteDropsTheReadsOfItsTableOnly) {
    store("SELECT * FROM items");
    store("SELECT * FROM items i JOIN units u ON u.id = i.unit_id");
    store("SELECT * FROM units");
    cache.invalidateFor("UPDATE invoices SET total = 1");
    EXPECT_EQ(cache.size(), 3u) << "a table that is not cached drops nothing";
    // Table names match regardless of case and leading blanks. Both entries that read items go,
    // the join included, which leaves 1 of 3.
    cache.invalidateFor("  update ITEMS set name = ?");
    EXPECT_FALSE(has("SELECT * FROM items"));
    EXPECT_FALSE(has("SELECT * FROM items i JOIN units u ON u.id = i.unit_id"));
    EXPECT_TRUE(has("SELECT * FROM units"));
    cache.invalidateFor("CREATE INDEX ix ON units (code)");
    EXPECT_EQ(cache.size(), 0u) << "a statement without a write target empties everything";
}

TEST_F(QueryCacheTest, LimitsAndLifetime) {
    store("SELECT * FROM items", 500);
    store("SELECT * FROM units", 501);
    store("SELECT * FROM accounts", 0);
    EXPECT_TRUE(has("SELECT * FROM items"));
    EXPECT_FALSE(has("SELECT * FROM units")) << "more than 500 rows";
    EXPECT_FALSE(has("SELECT * FROM accounts")) << "an empty result is asked again";

    // An entry lives 120,000 ms and is gone at exactly that age. The lookup 1 ms earlier does not
    // prolong it.
    time.advance(119'999ms);
    EXPECT_TRUE(has("SELECT * FROM items"));
    time.advance(1ms);
    EXPECT_FALSE(has("SELECT * FROM items"));
    EXPECT_EQ(cache.size(), 0u) << "an expired entry is removed when looked up";

    for (int i = 0; i < 3000; ++i) store("SELECT * FROM items WHERE id = " + std::to_string(i));
    EXPECT_EQ(cache.size(), 3000u);
    store("SELECT * FROM units");
    EXPECT_EQ(cache.size(), 1u) << "the 3001st entry empties the map first";
    EXPECT_TRUE(has("SELECT * FROM units"));
}

TEST_F(QueryCacheTest, ResultOfAReadOvertakenByAWriteIsNotStored) {
    const auto noted = cache.generation();
    // The write hits units while the read is of items, yet the put is refused: the generation is
    // shared by all tables.
    cache.invalidateFor("UPDATE units SET name = 'x'");  // while the read of items was on its way
    cache.put("k", "SELECT * FROM items", rowsOf(2), noted);
    EXPECT_FALSE(cache.get("k"));
    cache.put("k", "SELECT * FROM items", rowsOf(2), cache.generation());
    EXPECT_TRUE(cache.get("k"));
}

TEST_F(QueryCacheTest, CallersGetTheirOwnRows) {
    store("SELECT * FROM items", 2);
    Rows first = *cache.get("SELECT * FROM items");
    // Spoils the returned copy in two ways; the second get must still see both rows intact.
    first[0] = Row();
    first.pop_back();
    const Rows again = *cache.get("SELECT * FROM items");
    ASSERT_EQ(again.size(), 2u);
    EXPECT_EQ(again[0]["name"], Value("صنف"));
}

}  // namespace
}  // namespace tesvar
