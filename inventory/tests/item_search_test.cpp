// The item search: the word split, the condition and match order it builds, and what it finds in a real
// company file.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/errors/errors.h"
#include "inventory/catalogue/item_search.h"
#include "inventory/catalogue/item_service.h"
#include "inventory/tests/catalogue_fixture.h"

namespace tesvar {
namespace {

using testing::CatalogueFile;
using testing::ContextOptions;

// Checks the search from the inside out: first the words, the SQL condition and the match order as
// plain text and arguments, then the answers of ItemService over a real file. The fixture
// ItemSearchInFile gives each of its tests a new file and service, and its find helper reduces an
// answer to the item codes in order. Later tests compare two ways to the same answer, a page
// against the slice of the whole list and the search with its text index against the search after
// that table is dropped. Query plans and recorded statements are read where the way an answer is
// reached matters as much as the answer.
TEST(ItemSearchWords, WordsAreSplitAndTheAttachedAndIsDropped) {
    struct Case {
        std::string text;
        std::vector<std::string> words;
    };
    // Only one leading «و» is dropped, so «والحديد» keeps its article, and a lone «و» stays a
    // word. Runs of spaces and tabs separate words, and a blank text gives an empty list, not one
    // empty word.
    const std::vector<Case> cases = {
        {"و", {"و"}},
        {"وزيت", {"زيت"}},
        {"و زيت", {"و", "زيت"}},
        {"  حديد\t 12  ", {"حديد", "12"}},
        {"وو", {"وو"}},  // two letters stay as they are
        {"والحديد", {"الحديد"}},
        {"   ", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(splitSearchWords(c.text), c.words) << c.text;
}

TEST(ItemSearchFilter, TheConditionOfTwoWordsWithTheirPatterns) {
    // The arguments are no group, security level 9, active items only and the text. The two words
    // differ in length on purpose: four characters look in the barcodes, two do not.
    const ItemSearchFilter filter = buildItemSearchFilter(std::nullopt, 9, true, "حديد 12");
    EXPECT_EQ(filter.where,
              "is_active = 1 AND (name LIKE ? ESCAPE '\\' OR name_lat LIKE ? ESCAPE '\\' OR code LIKE ? ESCAPE '\\' OR "
              "barcode1 LIKE ? ESCAPE '\\' OR barcode2 LIKE ? ESCAPE '\\' OR barcode3 LIKE ? ESCAPE '\\' OR barcode4 LIKE ? "
              "ESCAPE '\\' OR barcode5 LIKE ? ESCAPE '\\' OR barcode6 LIKE ? ESCAPE '\\') AND (name LIKE ? ESCAPE '\\' OR "
              "name_lat LIKE ? ESCAPE '\\' OR code LIKE ? ESCAPE '\\') AND security_level <= ?");
    // The arguments follow the question marks from left to right: nine patterns for «حديد» (two
    // names, code, six barcodes), three for «12», then the level, 13 in all. The 9 in the
    // constructor is a count, while the 9 added last is the security level.
    Args expected(9, Value("%حديد%"));
    for (int i = 0; i < 3; ++i) expected.emplace_back("%12%");
    expected.emplace_back(9);
    EXPECT_EQ(filter.args, expected);

    // A blank text adds no name condition, and with activeOnly false the active test goes too, so
    // only the group and the level remain, in that order.
    const ItemSearchFilter grouped = buildItemSearchFilter(std::int64_t{4}, 0, false, "   ");
    EXPECT_EQ(grouped.where, "group_id = ? AND security_level <= ?");
    EXPECT_EQ(grouped.args, (Args{4, 0}));

    // A typed wildcard is looked for as itself.
    EXPECT_EQ(buildItemSearchFilter(std::nullopt, 9, true, "50%_a").args.front(), Value("%50\\%\\_a%"));
}

TEST(ItemSearchFilter, TheMatchOrderTakesBarcodesFromFourCharacters) {
    // Ranks run from 0 for the exact code through 1 for a code that begins with the text and 2 for
    // a name that does, to 3 for any other match. Three characters leave the barcodes out.
    EXPECT_EQ(itemSearchRankOrder("زيت"),
              "CASE WHEN code = ? THEN 0 WHEN code LIKE ? ESCAPE '\\' THEN 1 WHEN name LIKE ? ESCAPE '\\' OR name_lat LIKE ? "
              "ESCAPE '\\' THEN 2 ELSE 3 END");
    // The first value is the bare text for the equality; the other three are prefixes, with the
    // wildcard at the end only. Adding a comparison to the order text means adding its value here
    // in the same place.
    EXPECT_EQ(itemSearchRankArgs("زيت"), (Args{"زيت", "زيت%", "زيت%", "زيت%"}));
    const std::string four = itemSearchRankOrder("1234");
    EXPECT_NE(four.find("code = ? OR barcode1 = ? OR barcode2 = ?"), std::string::npos);
    EXPECT_NE(four.find("barcode6 LIKE ? ESCAPE '\\' THEN 1"), std::string::npos);
    // 16 values: the exact text for the code and six barcodes, the prefix for the same seven
    // columns, and the prefix for the two names.
    EXPECT_EQ(itemSearchRankArgs("1234").size(), 1u + 6 + 1 + 6 + 2);
}

// Members are created in the order they are declared: service takes the address of file's
// database, so file has to come first.
class ItemSearchInFile : public ::testing::Test {
protected:
    CatalogueFile file;
    ItemService service{&file.db(), file.context()};

    std::vector<std::string> codes(const std::vector<Item>& items) {
        std::vector<std::string> out;
        for (const Item& i : items) out.push_back(i.code);
        return out;
    }
    // The text argument overwrites any text already in options, so callers put only the other
    // filters there.
    std::vector<std::string> find(const std::string& text, ItemSearchOptions options = {}) {
        options.text = text;
        return codes(service.searchItems(options));
    }
};

TEST_F(ItemSearchInFile, EveryWordMustMatchSomewhereInAnyOrder) {
    file.addItem("1", "زيت زيتون بكر");
    file.addItem("2", "زيت ذرة");
    file.addItem("3", "زيتون أخضر", {{"name_lat", "Green olives"}});
    file.addItem("4", "أرز بسمتي");
    // The words are typed in the opposite order from the name. Item 2 has «زيت» but not «بكر», so
    // one matching word is not enough.
    EXPECT_EQ(find("بكر زيت"), (std::vector<std::string>{"1"}));
    EXPECT_EQ(find("زيتون"), (std::vector<std::string>{"3", "1"}));  // a name that starts with the text first
    EXPECT_EQ(find("olives"), (std::vector<std::string>{"3"}));
    // The attached «و» is dropped before the search, so «وأرز» finds the name «أرز بسمتي».
    EXPECT_EQ(find("وأرز"), (std::vector<std::string>{"4"}));
    EXPECT_TRUE(find("سكر").empty());
}

TEST_F(ItemSearchInFile, ExactCodeThenCodePrefixThenNameAndShorterCodesFirst) {
    file.addItem("112", "مسامير 12 ملم");
    file.addItem("12", "مطرقة");
    file.addItem("1200", "مسطرة");
    file.addItem("77", "كابل", {{"barcode4", "12"}});  // a 2-character text does not look at barcodes
    // 12 is the exact code, 1200 begins with it, and 112 only contains it, which puts it last
    // although its code is shorter than 1200. Item 77 has 12 in a barcode alone and does not
    // appear.
    EXPECT_EQ(find("12"), (std::vector<std::string>{"12", "1200", "112"}));

    // With four characters the barcodes count as much as the code, so this item ties with the one
    // whose code is 4455.
    file.addItem("900", "شريط", {{"barcode3", "4455"}});
    file.addItem("4455", "لاصق");
    EXPECT_EQ(find("4455"), (std::vector<std::string>{"900", "4455"}));  // both exact: shorter code first
}

TEST_F(ItemSearchInFile, TheFiltersOptionsAndOrders) {
    const std::int64_t g = file.addGroup("1", "عام");
    file.addItem("1", "قلم أزرق", {{"group_id", g}, {"pos_sort", 2}});
    file.addItem("2", "قلم أحمر", {{"pos_sort", 1}});
    file.addItem("3", "قلم أسود", {{"is_active", 0}});
    file.addItem("4", "قلم سري", {{"security_level", 5}});
    file.addItem("10", "ب قلم");
    // The inactive item 3 is left out, while item 4 with level 5 is within the default level. Item
    // 10 comes last because its name only contains the word and does not begin with it.
    EXPECT_EQ(find("قلم"), (std::vector<std::string>{"1", "2", "4", "10"}));
    EXPECT_EQ(find("قلم", {.securityLevel = 0}), (std::vector<std::string>{"1", "2", "10"}));
    EXPECT_EQ(find("قلم", {.activeOnly = false}), (std::vector<std::string>{"1", "2", "3", "4", "10"}));
    EXPECT_EQ(find("", {.groupId = g}), (std::vector<std::string>{"1"}));
    // Items with a place of their own come first, by that place (2 has 1, 1 has 2); those without
    // one follow in code order.
    EXPECT_EQ(find("", {.posOrder = true}), (std::vector<std::string>{"2", "1", "4", "10"}));
    // A named sort wins over posOrder: «ب قلم» comes first by its first letter, then the pens by
    // their second word.
    EXPECT_EQ(find("", {.posOrder = true, .sortBy = "name"}), (std::vector<std::string>{"10", "2", "1", "4"}));
    // An unknown sort name falls back to the code order, and posOrder does not come back into
    // force.
    EXPECT_EQ(find("", {.posOrder = true, .sortBy = "other"}), (std::vector<std::string>{"1", "2", "4", "10"}));
    // From the order 1, 2, 4, 10 the offset skips the first and the limit takes two.
    EXPECT_EQ(find("", {.limit = 2, .offset = 1}), (std::vector<std::string>{"2", "4"}));
    EXPECT_EQ(find("", {.limit = 0, .offset = 5}).size(), 4u);  // no limit: the offset is not used
    EXPECT_EQ(find("", {.offset = 5}).size(), 4u);
    // An id list that is given but empty means no item at all, unlike one that is not given, which
    // means no restriction.
    EXPECT_TRUE(find("قلم", {.ids = std::vector<std::int64_t>{}}).empty());
    // The ids only restrict the answer; their own order, 2 before 1, does not change the order of
    // the result. The numbers rely on a new file giving its first items the ids 1 and 2.
    EXPECT_EQ(find("", {.ids = std::vector<std::int64_t>{2, 1}}), (std::vector<std::string>{"1", "2"}));

    EXPECT_EQ(service.countItems(std::nullopt, 9, true, "قلم"), 4);
    // Level 0 with inactive items allowed: 3 comes in and 4 goes out, so the size is again 4 but
    // for different items than in the count above.
    EXPECT_EQ(service.searchItemIds(std::nullopt, 0, false, "قلم").size(), 4u);
}

TEST_F(ItemSearchInFile, TypedWildcardsMatchOnlyThemselves) {
    file.addItem("1", "خصم 50% على الكرتونة");
    file.addItem("2", "خصم 50 ريال");
    file.addItem("3", "علبة_صغيرة");
    file.addItem("4", "علبة كبيرة");
    // As a wildcard the percent sign would also let «خصم 50 ريال» in, and the lone «_» and «%»
    // below would match all four items.
    EXPECT_EQ(find("50%"), (std::vector<std::string>{"1"}));
    EXPECT_EQ(find("_"), (std::vector<std::string>{"3"}));
    EXPECT_EQ(find("%"), (std::vector<std::string>{"1"}));
}

TEST_F(ItemSearchInFile, FoundItemsCarryTheirPrices) {
    const std::int64_t id = file.addItem("1", "سكر");
    // The second price is stored as text with a thousands separator and must still be read as
    // 1250.5.
    file.db().execute("INSERT INTO item_prices (item_id, level, price) VALUES (?, 1, 10), (?, 2, '1,250.5')", {id, id});
    file.db().execute("INSERT INTO item_unit_prices (item_id, unit_no, level, price) VALUES (?, 2, 1, 110)", {id});
    file.db().execute("INSERT INTO item_unit_costs (item_id, unit_no, cost) VALUES (?, 2, 90)", {id});
    const auto items = service.searchItems({.text = "سكر"});
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].levelPrices, (std::map<int, double>{{1, 10}, {2, 1250.5}}));
    EXPECT_EQ(items[0].unitPrices.at(2).at(1), 110);
    EXPECT_EQ(items[0].unitCosts.at(2), 90);
    // Switching the unit prices off leaves that map empty, but the level prices are still read, so
    // a caller can save the extra reads without losing the basic price.
    const auto bare = service.searchItems({.text = "سكر", .withUnitPrices = false});
    EXPECT_TRUE(bare[0].unitPrices.empty());
    EXPECT_EQ(bare[0].levelPrices.size(), 2u);

    const auto one = service.getItemById(id);
    ASSERT_TRUE(one);
    EXPECT_EQ(one->levelPrices.at(2), 1250.5);
    EXPECT_EQ(one->unitCosts.at(2), 90);
    // An id that does not exist gives an empty optional, not an error. Adding 100 goes well past
    // the single item of this file.
    EXPECT_FALSE(service.getItemById(id + 100));
}

// A text too short for the text index is paged without comparing every item when the page is certain early;
// every page must be exactly the slice of the whole ordered answer that the LIKE rule gives.
TEST_F(ItemSearchInFile, AShortTextPageIsTheSliceOfTheWholeAnswer) {
    // The items are chosen so that «ب» and «12» fall on each kind of match: exact code, beginning
    // of code or name, inside, at the end and not at all. Inactive and high-level items stand
    // among them, so a page that counts rows before filtering them would be wrong.
    const std::int64_t g = file.addGroup("1", "عام");
    file.addItem("12", "مطرقة");                                        // exact code
    file.addItem("120", "بطاطس");                                       // code begins with 12, name with ب
    file.addItem("1200", "كابل", {{"is_active", 0}});                   // inactive
    file.addItem("9", "بسكويت 12", {{"pos_sort", 3}});                  // name begins with ب
    file.addItem("8", "شاي", {{"name_lat", "Black tea"}});             // Latin name begins with b (case)
    file.addItem("7", "ليمون بلدي", {{"group_id", g}});                 // ب inside
    file.addItem("6", "عنب", {{"pos_sort", 1}});                        // ب at the end
    file.addItem("512", "مسامير");                                      // 12 inside the code
    file.addItem("3312", "حبل", {{"security_level", 5}});               // above a level-0 user
    file.addItem("44", "برتقال");                                       // name begins with ب
    file.addItem("5", "Cable", {{"name_lat", "kebab"}});                // b inside a Latin name
    file.addItem("612", "زبدة", {{"group_id", g}});                     // 12 inside, ب inside
    file.addItem("2", "ملح");                                           // neither
    struct Case {
        std::string text;
        ItemSearchOptions options;
    };
    // The ids in the list are positions of insertion, not codes: id 4 is the item with code 9, and
    // id 12 the one with code 612. Adding an item in the middle of the list above shifts them.
    const std::vector<Case> cases = {
        {"ب", {}},
        {"b", {}},
        {"B", {.activeOnly = false}},
        {"12", {}},
        {"12", {.activeOnly = false}},
        {"12", {.securityLevel = 0}},
        {"ب", {.groupId = g}},
        {"ب", {.posOrder = true}},
        {"ب", {.ids = std::vector<std::int64_t>{1, 2, 4, 6, 7, 10, 12}}},
        {"ب 1", {}},
        {"ب ل", {}},
        {"ظظ", {}},
        {"1", {.activeOnly = false}},
    };
    for (const Case& c : cases) {
        ItemSearchOptions whole = c.options;
        whole.text = c.text;
        // The answer without a limit is the reference. It goes through the same service but not
        // through paging, so each page can be cut from it.
        const std::vector<std::string> all = codes(service.searchItems(whole));
        // Five limits and five offsets give 25 pages for each case. Limit 50 is longer than any
        // answer here, and offset 20 is beyond the end of each of them.
        for (int limit : {1, 2, 3, 5, 50}) {
            for (int offset : {0, 1, 2, 4, 20}) {
                ItemSearchOptions paged = whole;
                paged.limit = limit;
                paged.offset = offset;
                // Both bounds are held to the size, so a page past the end is an empty slice. For
                // «b» with two answers, offset 1 and limit 5 give 1 to 2, which is one item, and
                // offset 4 gives 2 to 2, none.
                const std::size_t from = std::min<std::size_t>(all.size(), static_cast<std::size_t>(offset));
                const std::size_t to = std::min<std::size_t>(all.size(), from + static_cast<std::size_t>(limit));
                const std::vector<std::string> slice(all.begin() + static_cast<std::ptrdiff_t>(from),
                                                     all.begin() + static_cast<std::ptrdiff_t>(to));
                EXPECT_EQ(codes(service.searchItems(paged)), slice) << c.text << " limit " << limit << " offset " << offset;
            }
        }
    }
    // The match order of «ب»: names that begin with it (and the Latin name «Black tea» does not count for
    // an Arabic letter), then the rest by code.
    EXPECT_EQ(find("ب"), (std::vector<std::string>{"9", "44", "120", "6", "7", "612", "3312"}));
    // «Black tea» begins with the letter in the other case and ranks before «kebab», which only
    // contains it. That is why 8 comes before 5.
    EXPECT_EQ(find("b"), (std::vector<std::string>{"8", "5"}));
}

TEST_F(ItemSearchInFile, AShortTextReadsTheNarrowIndexNotTheItems) {
    const ItemSearchFilter filter = buildItemSearchFilter(std::nullopt, 9, true, "12");
    // The values for the WHERE part must come first and those for the ORDER BY after them, since
    // the question marks are filled in the order they stand in the statement.
    Args args = filter.args;
    for (const Value& v : itemSearchRankArgs("12")) args.push_back(v);
    std::string plan;
    for (const Row& r : file.db().query("EXPLAIN QUERY PLAN SELECT id FROM items WHERE " + filter.where + " ORDER BY " +
                                            itemSearchRankOrder("12") + ", LENGTH(code), code LIMIT 200",
                                        args))
        plan += r.text("detail") + "\n";
    // A covering index answers from its own columns without visiting the item rows. A column used
    // by the condition or the order but not held in that index would lose this, and the check
    // would then fail.
    EXPECT_NE(plan.find("COVERING INDEX ix_items_search"), std::string::npos) << plan;
}

TEST(ItemReadsBySlices, FourHundredAndOneIdsTakeTwoStatementsPerTable) {
    CatalogueFile file;
    // Makes 401 rows in one statement, one more than two hundred pairs, so that the last id falls
    // into a second slice.
    file.db().execute(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 401) "
        "INSERT INTO items (code, name) SELECT i, 'مادة' FROM n");
    std::vector<std::int64_t> ids;
    for (const Row& r : file.db().query("SELECT id FROM items ORDER BY id")) ids.push_back(r["id"].intValue());
    ids.push_back(ids.front());  // a repeat is read once
    // The recorder sits between the service and the database, so the query for the ids above, made
    // directly on the file, is not counted.
    testing::RecordingGateway recording(file.db());
    ItemService service(&recording, file.context());
    const auto items = service.getItemsByIds(ids);
    EXPECT_EQ(items.size(), 401u);
    // Two statements cover 401 ids, and the repeated id adds neither a row nor a statement. The
    // count goes by the opening words of the SQL, so rewording a query in the service means
    // changing it here.
    EXPECT_EQ(recording.countStarting("SELECT * FROM items WHERE id IN"), 2u);
    EXPECT_EQ(recording.countStarting("SELECT item_id, level, price FROM item_prices"), 2u);
    EXPECT_EQ(recording.countStarting("SELECT item_id, unit_no, level, price FROM item_unit_prices"), 2u);
    EXPECT_EQ(recording.countStarting("SELECT item_id, unit_no, cost FROM item_unit_costs"), 2u);
    recording.clear();
    // With nothing to read no statement is sent at all; the recorder is cleared first so that the
    // earlier ones do not count.
    EXPECT_TRUE(service.getItemsByIds({}).empty());
    EXPECT_TRUE(recording.statements().empty());
}

TEST(ItemCosts, TheMethodPriceThenTheWarehouseAverageThenTheItemAverage) {
    CatalogueFile file;
    ItemService service(&file.db(), file.context());
    const std::int64_t a = file.addItem("A", "أ", {{"avg_cost", 5.0}, {"last_cost", 0.0}, {"max_cost", 9.0}});
    const std::int64_t b = file.addItem("B", "ب", {{"avg_cost", 4.0}, {"last_cost", 6.0}});
    // Only warehouse 1 has averages: 7 for the first item and 0 for the second. The 0 is there to
    // show that an average of zero is passed over and the item's own is used.
    file.db().execute("INSERT INTO stock (item_id, warehouse_id, qty, avg_cost) VALUES (?, 1, 3, 7), (?, 1, 1, 0)", {a, b});
    struct Case {
        std::string method;
        std::optional<std::int64_t> warehouse;
        double a, b;
    };
    // With last in warehouse 1, the first item has last cost 0 and takes 7, while the second has
    // its 6. Without a warehouse the first falls to its item average 5. With max the first has 9,
    // and the second has neither a maximum nor a warehouse average, so it gets 4.
    for (const Case& c : {Case{"last", 1, 7, 6}, Case{"last", std::nullopt, 5, 6}, Case{"max", 1, 9, 4},
                          Case{"weighted", 1, 7, 4}, Case{"fifo", std::nullopt, 5, 4}}) {
        // The first id is given twice and 999 does not exist: the result has three entries, and
        // the unknown id is present with a cost of 0, so a caller can look up each id it asked
        // for.
        const auto costs = service.itemCostsForMethod({a, b, a, 999}, c.method, c.warehouse);
        EXPECT_EQ(costs.size(), 3u);
        EXPECT_EQ(costs.at(a), c.a) << c.method;
        EXPECT_EQ(costs.at(b), c.b) << c.method;
        EXPECT_EQ(costs.at(999), 0);
    }
}

}  // namespace
}  // namespace tesvar

namespace tesvar {
namespace {

// The text index narrows the search; it must follow every change of the items, whoever makes it, and the
// search must give the same answer without it.
TEST(ItemTextIndex, FollowsInsertsUpdatesAndDeletesMadeOutsideTheService) {
    // The changes below go to the database directly, so nothing in the service can tell the index
    // about them.
    testing::CatalogueFile file;
    ItemService service(&file.db(), file.context());
    auto codes = [&](const std::string& text) {
        std::vector<std::string> out;
        for (const Item& i : service.searchItems({.text = text})) out.push_back(i.code);
        return out;
    };
    const std::int64_t a = file.addItem("1", "زيت زيتون", {{"barcode5", "6281234"}});
    file.addItem("2", "زيت ذرة");
    EXPECT_EQ(codes("زيتون"), (std::vector<std::string>{"1"}));
    // Barcode 6281234 only ends with the typed text: the index has to find a match inside a value,
    // not just at its beginning.
    EXPECT_EQ(codes("1234"), (std::vector<std::string>{"1"}));
    // Changes the name and empties the barcode together. The old words must stop matching and the
    // new ones start, with the same service object still in use.
    file.db().execute("UPDATE items SET name = 'سمن بلدي', barcode5 = NULL WHERE id = ?", {a});
    EXPECT_TRUE(codes("زيتون").empty());
    EXPECT_TRUE(codes("1234").empty());
    EXPECT_EQ(codes("بلدي"), (std::vector<std::string>{"1"}));
    file.db().execute("DELETE FROM items WHERE id = ?", {a});
    EXPECT_TRUE(codes("بلدي").empty());
    EXPECT_EQ(service.countItems(std::nullopt, 9, true, "زيت"), 1);
    // Nothing waits to be taken in any more, and the index holds one row for the one item left, so
    // the deleted item has not stayed behind in either table.
    EXPECT_EQ(file.count("SELECT COUNT(*) FROM search_items_pending"), 0);
    EXPECT_EQ(file.count("SELECT COUNT(*) FROM search_items"), 1);
}

TEST(ItemTextIndex, TheSameAnswerWithoutTheIndexAndTheIndexIsWhatTheSearchUses) {
    testing::CatalogueFile file;
    file.addItem("12", "مسامير حديد 12 ملم", {{"name_lat", "Iron nails"}});
    file.addItem("112", "حديد تسليح");
    file.addItem("7", "IRON bar", {{"barcode2", "5551212"}});
    file.addItem("8", "خصم 50% \"عرض\"");
    // Covers long words, words too short for the index, quotes and a percent sign that must be
    // taken literally, a number inside a barcode and a word that no item has.
    const std::vector<std::string> texts = {"حديد", "حديد 12", "iron", "1212", "12", "\"عرض\"", "50%", "حد", "غيرموجود"};
    std::vector<std::vector<std::string>> indexed;
    ItemService service(&file.db(), file.context());
    for (const auto& t : texts) {
        std::vector<std::string> codes;
        for (const Item& i : service.searchItems({.text = t})) codes.push_back(i.code);
        indexed.push_back(codes);
    }
    // Item 112 begins with the word and 12 has it in the middle, so the longer code comes first:
    // the kind of match counts before the length of the code.
    EXPECT_EQ(indexed[0], (std::vector<std::string>{"112", "12"}));
    EXPECT_EQ(indexed[2], (std::vector<std::string>{"7", "12"}));  // LIKE ignores the case of Latin letters
    EXPECT_EQ(indexed[3], (std::vector<std::string>{"7"}));

    std::string plan;
    // The last argument asks for the index part of the condition, which the calls without it leave
    // out.
    const ItemSearchFilter filter = buildItemSearchFilter(std::nullopt, 9, true, "حديد", true);
    for (const Row& r : file.db().query("EXPLAIN QUERY PLAN SELECT * FROM items WHERE " + filter.where, filter.args))
        plan += r.text("detail") + "\n";
    EXPECT_NE(plan.find("search_items"), std::string::npos) << plan;
    // Finding the index by name is not enough: a plan could use it and still read the whole item
    // table, so that is ruled out separately.
    EXPECT_EQ(plan.find("SCAN items"), std::string::npos) << plan;

    // With the table gone, a new service has to fall back to plain comparisons. The answers kept
    // from before the drop are what it is measured against.
    file.db().execute("DROP TABLE search_items");
    ItemService plain(&file.db(), file.context());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        std::vector<std::string> codes;
        for (const Item& item : plain.searchItems({.text = texts[i]})) codes.push_back(item.code);
        EXPECT_EQ(codes, indexed[i]) << texts[i];
    }
}

// A word in most of the items is compared by LIKE alone, a rare one still through the index; every page,
// order, count and id list is the answer of the search without the index.
TEST(ItemTextIndex, AWordInMostItemsIsComparedWithoutTheIndexAndFindsTheSame) {
    testing::CatalogueFile file;
    // Makes 3000 items that share the first word. Six of them (7, 507, 1007 and so on to 2507)
    // also get the rare word, every eleventh is inactive and the levels go round 0, 1 and 2, so
    // the filters have something to remove in each answer.
    file.db().execute("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 3000) "
                      "INSERT INTO items (code, name, barcode1, security_level, is_active) SELECT x, 'مادة ' || x || "
                      "CASE WHEN x % 500 = 7 THEN ' نادر' ELSE '' END, '628' || printf('%06d', x * 37), x % 3, "
                      "CASE WHEN x % 11 = 0 THEN 0 ELSE 1 END FROM n");
    file.addItem("نادر-1", "صنف آخر");
    ItemService service(&file.db(), file.context());
    // Starts as true so that the first check proves the call wrote false; an untouched flag would
    // fail it.
    bool narrowed = true;
    // The first word is in 3000 of the 3001 items and the second is too short for the index, so
    // narrowing would gain nothing and the condition stays with LIKE.
    const ItemSearchFilter broad = service.searchFilter(std::nullopt, 9, true, "مادة 12", &narrowed);
    EXPECT_FALSE(narrowed);
    EXPECT_EQ(broad.where.find("search_items"), std::string::npos) << broad.where;
    // One rare word is enough to use the index, even beside a word that is in nearly every item.
    const ItemSearchFilter rare = service.searchFilter(std::nullopt, 9, true, "مادة نادر", &narrowed);
    EXPECT_TRUE(narrowed);
    EXPECT_NE(rare.where.find("search_items"), std::string::npos) << rare.where;

    const std::vector<std::string> texts = {"مادة 12", "مادة", "مادة 123", "مادة 2999", "نادر", "مادة نادر", "ادة 7", "628", "مادة 1"};
    // Writes each answer as one line: the first two pages by code and by name, 50 items in match
    // order, the count and the ids. The bars mark where a page ends, so an item that slips to the
    // next page changes the line even if the overall order is the same.
    const auto answers = [&](ItemService& s) {
        std::vector<std::string> out;
        for (const std::string& t : texts) {
            std::string a = t + ":";
            for (const char* sort : {"code", "name"})
                for (int offset : {0, 100}) {
                    ItemSearchOptions o{.text = t};
                    o.sortBy = sort;
                    o.limit = 100;
                    o.offset = offset;
                    for (const Item& i : s.searchItems(o)) a += " " + i.code;
                    a += " |";
                }
            ItemSearchOptions ranked{.text = t};
            ranked.limit = 50;
            for (const Item& i : s.searchItems(ranked)) a += " " + i.code;
            // The count uses level 1 and takes inactive items in, while the ids below use level 9
            // and active items only, so both sets of filters are compared.
            a += " | " + std::to_string(s.countItems(std::nullopt, 1, false, t)) + " |";
            for (std::int64_t id : s.searchItemIds(std::nullopt, 9, true, t)) a += " " + std::to_string(id);
            out.push_back(a);
        }
        return out;
    };
    const std::vector<std::string> indexed = answers(service);
    // The spaces around 12 keep codes such as 112 or 120 from counting. It also makes sure that
    // the comparison below is not between two empty answers.
    EXPECT_NE(indexed[0].find(" 12 "), std::string::npos) << indexed[0].substr(0, 200);
    file.db().execute("DROP TABLE search_items");
    ItemService plain(&file.db(), file.context());
    const std::vector<std::string> compared = answers(plain);
    for (std::size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(indexed[i], compared[i]) << texts[i];
}

TEST(ItemTextIndex, AWordIsOneQuotedPhrase) {
    EXPECT_EQ(textIndexQuery("حديد"), "\"حديد\"");
    // A word of three letters is held to the names and the code, because the comparisons look at
    // barcodes only from four characters. The longer word above has no such limit.
    EXPECT_EQ(textIndexQuery("زيت"), "{name name_lat code} : \"زيت\"");
    // A quote inside the word is doubled, and «OR» stays within the phrase, so typed text cannot
    // act as an operator of the index query.
    EXPECT_EQ(textIndexQuery("a\"b OR c"), "\"a\"\"b OR c\"");
    const ItemSearchFilter filter = buildItemSearchFilter(std::nullopt, 9, true, "زيت 12", true);
    // The index names its matches and those of the items it has yet to take in that the same comparisons
    // meet; the comparisons decide.
    EXPECT_EQ(filter.where.find("id IN (SELECT rowid FROM search_items WHERE search_items MATCH ? UNION ALL "
                                "SELECT item_id FROM search_items_pending CROSS JOIN items ON items.id = "
                                "search_items_pending.item_id WHERE ((name LIKE"),
              std::string("is_active = 1 AND ").size());
    // 11 values: the index phrase, three patterns for items still waiting, three for «زيت» and
    // three for «12» in the comparisons, and the level.
    EXPECT_EQ(filter.args.size(), 1u + 3 + 3 + 3 + 1);  // the two-character word has no index part
}

}  // namespace
}  // namespace tesvar
