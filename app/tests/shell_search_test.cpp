#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cctype>

#include "app/shell/global_search.h"
#include "access/modules/module_catalogue.h"
#include "app/tests/shell_test_support.h"
#include "database/gateway/local_database.h"
#include "database/schema/schema.h"
#include "database/schema/text_indexes.h"
#include "core/testing/temp_folder.h"
#include "accounting/posting/trade_document.h"
#include "trade/doclist/documents_list.h"
#include "database/testing/schema_template.h"

namespace tesvar {
namespace {

using namespace shelltest;

// A company file with the full schema and a few partners and documents.
class GlobalSearchTest : public ::testing::Test {
protected:
    void SetUp() override {
        tesvar::testing::copySchemaTemplate(folder.file("company.db"));
        db = std::make_shared<LocalDatabase>(folder.file("company.db"));
        db->open();
        ensureSchema(*db);
    }
    void TearDown() override { db->close(); }

    std::int64_t partner(const char* code, const char* name, const char* kind, const char* mobile = "",
                         const char* phone = "", const char* city = "", int active = 1, const char* tax = "") {
        return db->execute(
            "INSERT INTO partners (code, name, kind, mobile, phone, city, is_active, tax_number) VALUES (?,?,?,?,?,?,?,?)",
            {code, name, kind, mobile, phone, city, active, tax});
    }
    std::int64_t document(const char* no, const char* kind, const char* buyer = "", const char* buyerPhone = "",
                          Value partnerId = nullptr, double net = 100, Value branch = nullptr, Value warehouse = nullptr) {
        return db->execute(
            "INSERT INTO invoices (doc_no, kind, doc_date, buyer_name, buyer_phone, partner_id, net_total, branch_id,"
            " warehouse_id) VALUES (?, ?, '2026-03-01', ?, ?, ?, ?, ?, ?)",
            {no, kind, buyer, buyerPhone, partnerId, net, branch, warehouse});
    }
    std::vector<SearchResult> search(const std::string& text, std::vector<std::string> kinds = {"sale", "purchase"},
                                     std::optional<std::vector<std::string>> partnerKinds = std::nullopt,
                                     DataScopes scopes = {}) {
        return GlobalSearchService(*db, std::move(kinds), std::move(partnerKinds), scopes).runGlobalSearch(text);
    }
    static std::vector<std::string> titles(const std::vector<SearchResult>& results, const char* kind) {
        std::vector<std::string> out;
        for (const auto& r : results)
            if (r.kind == kind) out.push_back(r.title);
        return out;
    }
    // The plan of the statement holding `marker` that a search for `text` ran, as SQLite was given it, on a
    // connection of its own to the test's file; empty when no such statement ran.
    std::string planOfSearchStatement(const std::string& text, std::vector<std::string> kinds, std::string_view marker) {
        std::vector<std::string> statements;
        LocalDatabase traced(folder.file("company.db"),
                             {.separateConnection = true, .onConnect = [&statements](sqlite3* handle) {
                                  sqlite3_trace_v2(
                                      handle, SQLITE_TRACE_STMT,
                                      [](unsigned, void* into, void* statement, void*) {
                                          if (const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(statement)))
                                              static_cast<std::vector<std::string>*>(into)->push_back(sql);
                                          return 0;
                                      },
                                      &statements);
                              }});
        traced.open();
        GlobalSearchService(traced, std::move(kinds), std::nullopt, {}).runGlobalSearch(text);
        std::string found;
        for (const std::string& sql : statements)
            if (sql.find(marker) != std::string::npos) found = sql;
        std::string plan;
        if (!found.empty())
            for (const Row& r : traced.query("EXPLAIN QUERY PLAN " + found)) plan += r.text("detail") + "\n";
        traced.close();
        return plan;
    }

    testing::TempFolder folder;
    std::shared_ptr<LocalDatabase> db;
};

TEST(SearchClauses, KindClauseAndWords) {
    EXPECT_EQ(searchKindClause("kind", std::nullopt), (std::pair<std::string, Args>{"", {}}));
    EXPECT_EQ(searchKindClause("kind", std::vector<std::string>{}), (std::pair<std::string, Args>{" AND 0", {}}));
    EXPECT_EQ(searchKindClause("i.kind", std::vector<std::string>{"customer", "both"}),
              (std::pair<std::string, Args>{" AND i.kind IN (?, ?)", {"customer", "both"}}));
    EXPECT_EQ(splitSearchWords("  محمد   وعلي "), (std::vector<std::string>{"محمد", "علي"}));
    EXPECT_EQ(splitSearchWords("وو"), (std::vector<std::string>{"وو"}));
    EXPECT_EQ(splitSearchWords("ولد"), (std::vector<std::string>{"لد"}));
    DataScopes scopes;
    scopes.branchId = 3;
    scopes.warehouses = std::set<std::int64_t>{2, 1};
    // The documents list's rule: a document without a warehouse, and a transfer by either of its warehouses.
    EXPECT_EQ(documentScopeClause(scopes),
              " AND (i.warehouse_id IS NULL OR i.warehouse_id IN (1,2) OR i.warehouse_to_id IN (1,2))"
              " AND (i.branch_id IS NULL OR i.branch_id = 3)");
    EXPECT_EQ(documentScopeClause({}), "");
}

TEST_F(GlobalSearchTest, NothingBelowTwoCharacters) {
    partner("A1", "ab", "customer");
    EXPECT_TRUE(search("a").empty());
    EXPECT_TRUE(search("  a  ").empty());
    EXPECT_EQ(search("ab").size(), 1u);
}

// The partners' text index answers words of three characters or more; it follows every change, and short
// or Latin words still find what they found before it.
TEST_F(GlobalSearchTest, PartnerWordsFindTheSameThroughTheTextIndexAfterEveryChange) {
    const auto id = partner("C1", "مؤسسة الريان", "customer", "0551234567", "", "", 1, "300000000000003");
    partner("C2", "Riyadh Trading", "vendor");
    EXPECT_EQ(titles(search("الريان"), "partner"), std::vector<std::string>{"مؤسسة الريان"});
    db->execute("UPDATE partners SET name = 'شركة النور' WHERE id = ?", {id});
    EXPECT_TRUE(titles(search("الريان"), "partner").empty());
    EXPECT_EQ(titles(search("النور"), "partner"), std::vector<std::string>{"شركة النور"});
    const std::pair<const char*, const char*> cases[] = {
        {"نو", "شركة النور"}, {"1234", "شركة النور"}, {"0003", "شركة النور"}, {"riyadh", "Riyadh Trading"},
        {"TRA", "Riyadh Trading"}, {"C2", "Riyadh Trading"},
    };
    for (const auto& [text, title] : cases)
        EXPECT_EQ(titles(search(text, {}), "partner"), std::vector<std::string>{title}) << text;
    EXPECT_EQ(queryInt(*db, "SELECT COUNT(*) FROM search_partners_pending"), 0);
    db->execute("DELETE FROM partners WHERE id = ?", {id});
    EXPECT_TRUE(titles(search("النور"), "partner").empty());
}

TEST_F(GlobalSearchTest, PartnersExactPhoneFirstThenNamePrefixThenOthersByName) {
    partner("C3", "زيد محمد", "customer", "0551234567");
    partner("C1", "محمد علي", "customer");
    partner("C2", "أحمد محمد", "vendor", "", "", "جدة");
    partner("C9", "محمد قديم", "customer", "", "", "", 0);  // inactive
    const auto byName = search("محمد");
    EXPECT_EQ(titles(byName, "partner"), (std::vector<std::string>{"محمد علي", "أحمد محمد", "زيد محمد"}));
    EXPECT_EQ(byName[1].subtitle, "C2 · مورّد · جدة");
    EXPECT_EQ(byName[0].subtitle, "C1 · عميل");

    partner("C4", "خالد", "customer", "", "0551234567");
    const auto byPhone = search("0551234567");
    EXPECT_EQ(titles(byPhone, "partner"), (std::vector<std::string>{"خالد", "زيد محمد"}));
    EXPECT_EQ(byPhone[1].trailing, "0551234567");
}

TEST_F(GlobalSearchTest, EveryWordMustMatchSomeColumn) {
    partner("X1", "محمد", "customer", "", "", "", 1, "300111");
    partner("X2", "محمد علي", "customer");
    partner("X3", "علي", "customer");
    EXPECT_EQ(titles(search("محمد علي"), "partner"), std::vector<std::string>{"محمد علي"});
    EXPECT_EQ(titles(search("محمد 300111"), "partner"), std::vector<std::string>{"محمد"});
    document("1", "sale", "محمد علي");
    document("2", "sale", "محمد");
    EXPECT_EQ(titles(search("محمد علي"), "invoice"), std::vector<std::string>{"فاتورة مبيعات 1"});
}

TEST_F(GlobalSearchTest, PartnerKindsFollowTheUsersRights) {
    partner("V1", "مورد سعيد", "vendor");
    partner("K1", "عميل سعيد", "customer");
    partner("B1", "شريك سعيد", "both");
    EXPECT_EQ(titles(search("سعيد", {}, std::vector<std::string>{"customer", "both"}), "partner"),
              (std::vector<std::string>{"شريك سعيد", "عميل سعيد"}));
    EXPECT_TRUE(search("سعيد", {}, std::vector<std::string>{}).empty());
    EXPECT_EQ(search("سعيد", {}).size(), 3u);

    EXPECT_EQ(contextFor(userWith({"inv.sale.view"})).searchPartnerKinds(), std::vector<std::string>{});
    EXPECT_EQ(contextFor(userWith({"partners.view"})).searchPartnerKinds(),
              (std::vector<std::string>{"customer", "both"}));
    EXPECT_EQ(contextFor(userWith({"partners.view", "inv.return"})).searchPartnerKinds(), std::nullopt);
    EXPECT_EQ(contextFor(userWith({"partners.view", "inv.return"}), {"purchase"}).searchPartnerKinds(),
              (std::vector<std::string>{"customer", "both"}));
}

TEST_F(GlobalSearchTest, DigitsListTheExactNumberThenPrefixesThenContainingNewestFirst) {
    document("21001", "sale");
    document("1001", "sale");
    document("10015", "sale");
    document("10012", "purchase");
    document("777", "sale", "", "0501001999");
    document("1001", "transfer");  // not a kind the user may open
    const auto results = search("1001");
    EXPECT_EQ(titles(results, "invoice"),
              (std::vector<std::string>{"فاتورة مبيعات 1001", "فاتورة مشتريات 10012", "فاتورة مبيعات 10015",
                                        "فاتورة مبيعات 777", "فاتورة مبيعات 21001"}));
    EXPECT_EQ(results[0].subtitle, "2026-03-01");
    EXPECT_EQ(results[0].trailing, "100.00");
    EXPECT_EQ(results[3].subtitle, "2026-03-01 · 0501001999");
}

TEST_F(GlobalSearchTest, DigitsShowTheBuyerOrTheRegisteredPartner) {
    const auto id = partner("P1", "مؤسسة النور", "customer");
    document("5501", "sale", "", "", id);
    document("5502", "sale", "سالم", "", id);
    const auto results = search("550");
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].subtitle, "2026-03-01 · سالم");
    EXPECT_EQ(results[1].subtitle, "2026-03-01 · مؤسسة النور");
    // A registered customer's document without a buyer name is not found by words.
    EXPECT_TRUE(titles(search("النور"), "invoice").empty());
}

TEST_F(GlobalSearchTest, AtMostEightOfEachKindAndNoKindsNoDocuments) {
    for (int i = 0; i < 12; ++i) {
        partner(("K" + std::to_string(i)).c_str(), "عميل", "customer");
        document(std::to_string(900 + i).c_str(), "sale", "عميل");
    }
    const auto results = search("عميل");
    EXPECT_EQ(titles(results, "partner").size(), 8u);
    const auto docs = titles(results, "invoice");
    ASSERT_EQ(docs.size(), 8u);
    EXPECT_EQ(docs.front(), "فاتورة مبيعات 911");
    EXPECT_EQ(search("90", {}).size(), 0u);
    EXPECT_EQ(titles(search("90"), "invoice").size(), 8u);
}

TEST_F(GlobalSearchTest, DocumentsStayInsideTheUsersBranchAndWarehouses) {
    document("3001", "sale", "", "", nullptr, 1, 1, 1);
    document("3002", "sale", "", "", nullptr, 1, 2, 1);
    document("3003", "sale", "", "", nullptr, 1, nullptr, 5);
    DataScopes scopes;
    scopes.branchId = 1;
    scopes.warehouses = std::set<std::int64_t>{1};
    EXPECT_EQ(titles(search("300", {"sale"}, std::nullopt, scopes), "invoice"),
              std::vector<std::string>{"فاتورة مبيعات 3001"});
}

TEST_F(GlobalSearchTest, DocumentsWithoutAWarehouseAndTransfersToAnAllowedOneAreFound) {
    document("4001", "sale", "", "", nullptr, 1, nullptr, nullptr);
    document("4002", "transfer", "", "", nullptr, 1, nullptr, 5);
    document("4003", "transfer", "", "", nullptr, 1, nullptr, 6);
    db->execute("UPDATE invoices SET warehouse_to_id = 1 WHERE doc_no = '4002'");
    DataScopes scopes;
    scopes.warehouses = std::set<std::int64_t>{1};
    EXPECT_EQ(titles(search("400", {"sale", "transfer"}, std::nullopt, scopes), "invoice"),
              (std::vector<std::string>{documentKindTitle("transfer") + " 4002", "فاتورة مبيعات 4001"}));
}

// Numbers, buyers' phones and names of three characters or more are looked up in the documents' text index;
// every change of a document reaches it before the next search, and what it finds is what LIKE finds.
TEST_F(GlobalSearchTest, DocumentsFoundThroughTheTextIndexAfterEveryChange) {
    const auto first = document("S-7781", "sale", "سالم الغامدي", "0559988776");
    document("S-7790", "sale", "Noura Ali", "");
    struct Case {
        const char* text;
        std::vector<std::string> titles;
    };
    const std::vector<Case> before{
        {"7781", {"فاتورة مبيعات S-7781"}},       // inside the number, after a letter
        {"99887", {"فاتورة مبيعات S-7781"}},      // inside the buyer's phone
        {"الغامدي", {"فاتورة مبيعات S-7781"}},    // a word of the buyer's name
        {"NOURA", {"فاتورة مبيعات S-7790"}},      // LIKE's case folding kept
        {"123456", {}},                          // digits matching nothing
    };
    for (const auto& c : before) EXPECT_EQ(titles(search(c.text), "invoice"), c.titles) << c.text;
    EXPECT_EQ(queryInt(*db, "SELECT COUNT(*) FROM search_invoices_pending"), 0);

    db->execute("UPDATE invoices SET doc_no = 'S-9000', buyer_name = 'خالد' WHERE id = ?", {first});
    EXPECT_TRUE(titles(search("7781"), "invoice").empty());
    EXPECT_TRUE(titles(search("الغامدي"), "invoice").empty());
    EXPECT_EQ(titles(search("9000"), "invoice"), std::vector<std::string>{"فاتورة مبيعات S-9000"});
    EXPECT_EQ(titles(search("خالد"), "invoice"), std::vector<std::string>{"فاتورة مبيعات S-9000"});
    db->execute("DELETE FROM invoices WHERE id = ?", {first});
    EXPECT_TRUE(titles(search("9000"), "invoice").empty());
    EXPECT_EQ(queryInt(*db, "SELECT COUNT(*) FROM search_invoices WHERE rowid = ?", {first}), 0);
}

// While the program's background work takes in the documents' list, a search takes no slice of its own: the
// waiting documents are compared by the number, buyer and phone their list keeps, as last saved.
TEST_F(GlobalSearchTest, DocumentsWaitingForTheTextIndexAreFoundByTheirListedTexts) {
    setTextIndexUpkeepCheck([](const DataGateway&) { return true; });
    struct Reset {
        ~Reset() { setTextIndexUpkeepCheck({}); }
    } reset;
    const auto first = document("S-7781", "sale", "سالم الغامدي", "0559988776");
    document("S-7790", "sale", "Noura Ali", "");
    db->execute("UPDATE invoices SET buyer_name = 'سالم العتيبي' WHERE id = ?", {first});
    ASSERT_EQ(queryInt(*db, "SELECT COUNT(*) FROM search_invoices_pending"), 2);
    const struct {
        const char* text;
        std::vector<std::string> titles;
    } cases[] = {
        {"7781", {"فاتورة مبيعات S-7781"}},    // inside the number
        {"99887", {"فاتورة مبيعات S-7781"}},   // inside the buyer's phone
        {"العتيبي", {"فاتورة مبيعات S-7781"}}, // the buyer's name as last saved
        {"الغامدي", {}},                       // not the one it no longer has
        {"NOURA", {"فاتورة مبيعات S-7790"}},   // LIKE's case folding kept
        {"123456", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(titles(search(c.text), "invoice"), c.titles) << c.text;
    EXPECT_EQ(queryInt(*db, "SELECT COUNT(*) FROM search_invoices_pending"), 2) << "no slice was taken";
}

// Two letters are too short for the text index: they are compared with the names of the documents that carry a
// buyer's name, read newest first from their own index (an older file gains it once), not with every document.
TEST_F(GlobalSearchTest, TwoLettersWalkTheDocumentsWithABuyersNameOnly) {
    db->execute("DROP INDEX ix_inv_buyer_walk");
    document("S-1", "sale", "محمد العتيبي");
    document("S-2", "sale");
    document("S-3", "purchase", "محل النور");
    document("S-4", "sale", "سالم");
    runSchemaMigrations(*db, 109);
    runSchemaMigrations(*db, 109);  // a repeated run is harmless
    EXPECT_EQ(queryInt(*db, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name = 'ix_inv_buyer_walk'"), 1);
    EXPECT_EQ(titles(search("مح"), "invoice"), (std::vector<std::string>{documentKindTitle("purchase") + " S-3", "فاتورة مبيعات S-1"}));
    EXPECT_TRUE(titles(search("ضض"), "invoice").empty());
    // The statement the search runs, as SQLite was given it, and its plan.
    const std::string plan = planOfSearchStatement("مح", {"sale", "purchase"}, "buyer_name LIKE");
    ASSERT_FALSE(plan.empty()) << "no statement holding «buyer_name LIKE» ran";
    EXPECT_NE(plan.find("SCAN i USING INDEX ix_inv_buyer_walk"), std::string::npos) << plan;
    EXPECT_EQ(plan.find("TEMP B-TREE"), std::string::npos) << plan;
}

// The partners of a two-letter search are read from the text index's trigram list and the values of two
// characters, never by comparing every partner; what is found, and in what order, is what comparing every
// partner found: the same rows as that query for every kind of word, including after a change the index has
// not caught up with yet.
TEST_F(GlobalSearchTest, TwoLetterPartnersAreTheRowsOfTheComparisonWithEveryPartner) {
    const char* names[] = {"محمد العتيبي", "محمود الشمري", "أبو محسن", "سمح", "مح", "سالم محمد", "محسن", "فهد",
                           "AB Trading", "xab", "cAB", "aaa", "Ab", "a_b", "Émile", "émile", "١٢٣", "بدر",
                           "محفوظ", "محيي", "محارب", "محب", "ممحو", "حمد"};
    int n = 0;
    for (const char* name : names) {
        const std::string code = "P" + std::to_string(++n);
        const std::string mobile = n % 3 == 0 ? "0500" + std::to_string(n) : "";
        partner(code.c_str(), name, n % 4 == 0 ? "vendor" : "customer", mobile.c_str(), n == 8 ? "05" : "", "",
                n == 7 ? 0 : 1, n == 12 ? "3001" : "");
    }
    partner("مح", "مؤسسة الوادي", "customer");  // a code of two characters, no trigram of its own
    partner("Z9", "شركة", "customer", "", "", "", 1, "مح");
    // The oldest comparison: every word against every partner's five columns.
    auto compared = [&](const std::string& text) {
        std::string sql = "SELECT id FROM partners WHERE 1";
        Args args;
        for (const std::string& w : splitSearchWords(text)) {
            sql += " AND (name LIKE ? OR code LIKE ? OR mobile LIKE ? OR phone LIKE ? OR tax_number LIKE ?)";
            const bool latin = std::any_of(w.begin(), w.end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)); });
            for (int k = 0; k < 5; ++k) args.emplace_back(latin ? Value("%" + w + "%") : Value(w));
            if (!latin) {
                sql.erase(sql.rfind(" AND ("));
                sql += " AND (instr(name, ?) > 0 OR instr(code, ?) > 0 OR instr(mobile, ?) > 0 OR instr(phone, ?) > 0"
                       " OR instr(tax_number, ?) > 0)";
            }
        }
        sql += " AND is_active = 1 ORDER BY CASE WHEN mobile = ? OR phone = ? OR code = ? THEN 0 WHEN name LIKE ? THEN 1 "
               "ELSE 2 END, name LIMIT ?";
        args.insert(args.end(), {Value(text), Value(text), Value(text), Value(text + "%"), Value(8)});
        std::vector<std::int64_t> ids;
        for (const Row& r : db->query(sql, args)) ids.push_back(r.integer("id"));
        return ids;
    };
    auto found = [&](const std::string& text) {
        std::vector<std::int64_t> ids;
        for (const SearchResult& r : search(text, {}))
            if (r.kind == "partner") ids.push_back(r.id);
        return ids;
    };
    const char* texts[] = {"مح", "حم", "سن", "ضض", "ab", "AB", "aa", "05", "00", "a_", "_b", "%b", "Ém", "ém",
                           "١٢", "ولد", "مح بد", "مح P", "P1", "01"};
    for (const char* text : texts) {
        EXPECT_EQ(found(text), compared(text)) << text;
    }
    EXPECT_EQ(found("مح").size(), 8u) << "more than a page matches";
    // Changed partners the index has not read yet are found as they are now.
    db->execute("UPDATE partners SET name = 'ضضا' WHERE name = 'فهد'");
    db->execute("UPDATE partners SET mobile = 'xضض' WHERE name = 'بدر'");
    db->execute("UPDATE partners SET name = 'حمدي' WHERE name = 'محب'");
    ASSERT_GT(queryInt(*db, "SELECT COUNT(*) FROM search_partners_pending"), 0);
    for (const char* text : {"ضض", "مح", "حم"}) EXPECT_EQ(found(text), compared(text)) << text;
    EXPECT_EQ(found("ضض").size(), 2u);

    // The statement the search runs for two letters, as SQLite was given it, and its plan.
    const std::string plan = planOfSearchStatement("مح", {}, "FROM partners WHERE 1");
    ASSERT_FALSE(plan.empty()) << "no statement holding «FROM partners WHERE 1» ran";
    EXPECT_NE(plan.find("ix_partners_short_texts"), std::string::npos) << plan;
    EXPECT_NE(plan.find("VIRTUAL TABLE"), std::string::npos) << plan;
    EXPECT_EQ(plan.find("SCAN partners\n"), std::string::npos) << plan;
}

// A word most partners hold (the "05" of every mobile, a word of every name) names too many partners for the
// trigram list; the rows found are still those of the comparison with every partner, in its order (ties of
// one name by key), with the rest walked in name order instead of sorting every partner.
TEST_F(GlobalSearchTest, AWordMostPartnersHoldFindsTheRowsOfTheComparisonInItsOrder) {
    db->execute(
        "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 31000) "
        "INSERT INTO partners (code, name, kind, mobile, phone, city, is_active, tax_number) "
        "SELECT 'C' || x, CASE WHEN x % 997 = 0 THEN '05 مؤسسة ' || (x % 3) ELSE 'عميل ' || (x % 40) END, "
        "CASE x % 4 WHEN 0 THEN 'vendor' ELSE 'customer' END, '05' || printf('%08d', (x * 7919) % 100000000), "
        "CASE WHEN x = 20000 THEN '05' ELSE NULL END, '', CASE WHEN x % 13 = 0 THEN 0 ELSE 1 END, '' FROM n");
    partner("05", "شركة الرمز", "vendor");
    partner("Z1", "أ عميل", "customer", "", "05");
    auto compared = [&](const std::string& text, const std::optional<std::vector<std::string>>& kinds) {
        std::string sql = "SELECT id FROM partners WHERE 1";
        Args args;
        for (const std::string& w : splitSearchWords(text)) {
            sql += " AND (instr(name, ?) > 0 OR instr(code, ?) > 0 OR instr(mobile, ?) > 0 OR instr(phone, ?) > 0"
                   " OR instr(tax_number, ?) > 0)";
            for (int k = 0; k < 5; ++k) args.emplace_back(w);
        }
        sql += " AND is_active = 1";
        if (kinds) {
            sql += kinds->empty() ? " AND 0" : " AND kind IN (";
            for (std::size_t k = 0; k < kinds->size(); ++k) {
                sql += k ? ", ?" : "?";
                args.emplace_back((*kinds)[k]);
            }
            if (!kinds->empty()) sql += ")";
        }
        sql += " ORDER BY CASE WHEN mobile = ? OR phone = ? OR code = ? THEN 0 WHEN name LIKE ? THEN 1 ELSE 2 END, "
               "name, id LIMIT 8";
        args.insert(args.end(), {Value(text), Value(text), Value(text), Value(text + "%")});
        std::vector<std::int64_t> ids;
        for (const Row& r : db->query(sql, args)) ids.push_back(r.integer("id"));
        return ids;
    };
    auto found = [&](const std::string& text, const std::optional<std::vector<std::string>>& kinds) {
        std::vector<std::int64_t> ids;
        for (const SearchResult& r : search(text, {}, kinds))
            if (r.kind == "partner") ids.push_back(r.id);
        return ids;
    };
    const struct {
        const char* text;
        std::optional<std::vector<std::string>> kinds;
    } cases[] = {
        {"05", std::nullopt}, {"05", std::vector<std::string>{"vendor"}}, {"05", std::vector<std::string>{}},
        {"05 عميل", std::nullopt}, {"عم", std::nullopt}, {"عم 05", std::nullopt}, {"عم", std::vector<std::string>{"customer"}},
        {"50", std::nullopt}, {"ضض", std::nullopt},
    };
    // While most partners still wait for the text index (a search takes one slice of the list), and once the
    // background work has taken them all in: the word's count that picks the name walk is the index's own.
    for (const auto& c : cases) EXPECT_EQ(found(c.text, c.kinds), compared(c.text, c.kinds)) << c.text;
    ASSERT_GT(queryInt(*db, "SELECT COUNT(*) FROM search_partners_pending"), 0);
    catchUpTextIndexes(*db);
    for (const auto& c : cases) EXPECT_EQ(found(c.text, c.kinds), compared(c.text, c.kinds)) << c.text;
    const std::vector<std::int64_t> first = found("05", std::nullopt);
    ASSERT_EQ(first.size(), 8u);
    auto codeOf = [&](std::int64_t id) { return db->query("SELECT code FROM partners WHERE id = ?", {id})[0].text("code"); };
    // The exact phones and code by name («أ عميل», «شركة الرمز», «عميل 0»), then a name that starts with it.
    EXPECT_EQ(codeOf(first[0]), "Z1");
    EXPECT_EQ(codeOf(first[1]), "05");
    EXPECT_EQ(codeOf(first[2]), "C20000");
    EXPECT_EQ(db->query("SELECT substr(name, 1, 2) AS s FROM partners WHERE id = ?", {first[3]})[0].text("s"), "05");

    const std::string plan = planOfSearchStatement("05", {}, "FROM partners WHERE 1");
    EXPECT_NE(plan.find("ix_partners_name"), std::string::npos) << plan;
}

// On a company with many named documents, two letters find the documents holding them from the documents'
// trigram list and the names' last two letters, not by walking every named document; the documents found,
// newest first, are those of the walk, including for a pair no document holds and after changes the text
// index has not read yet.
TEST_F(GlobalSearchTest, TwoLetterDocumentsAreThoseOfTheWalkThroughEveryNamedDocument) {
    db->execute("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 5100) "
                "INSERT INTO invoices (doc_no, kind, doc_date, buyer_name) SELECT 'F' || x, 'sale', '2026-01-01', "
                "CASE x % 3 WHEN 0 THEN 'سالم' WHEN 1 THEN 'عبدالله الشهري' ELSE 'نور' END FROM n");
    const char* names[] = {"محمد العتيبي", "محل النور", "سمح", "مح", "أبو محسن", "ظفر", "الظفيري", "Ali ab", "١٢٣", "ضض",
                           "سا_لم", "محمود", "نصر محمد", "م"};
    int n = 0;
    for (const char* name : names) {
        ++n;
        document(("S-" + std::to_string(n)).c_str(), n % 2 ? "sale" : "purchase", name);
    }
    auto walked = [&](const std::string& word) {
        std::vector<std::int64_t> ids;
        for (const Row& r : db->query("SELECT id FROM invoices i WHERE i.buyer_name <> '' AND i.buyer_name LIKE ? "
                                      "AND +i.kind IN ('sale', 'purchase') ORDER BY i.id DESC LIMIT 8",
                                      {"%" + word + "%"}))
            ids.push_back(r.integer("id"));
        return ids;
    };
    auto found = [&](const std::string& text) {
        std::vector<std::int64_t> ids;
        for (const SearchResult& r : search(text))
            if (r.kind == "invoice") ids.push_back(r.id);
        return ids;
    };
    for (const char* word : {"مح", "ظف", "سم", "ضض", "يم", "١٢", "ab", "AB", "_ل", "لم", "غغ", "سح"})
        EXPECT_EQ(found(word), walked(word)) << word;
    EXPECT_EQ(found("مح").size(), 7u);
    db->execute("UPDATE invoices SET buyer_name = 'غغا' WHERE doc_no = 'S-2'");
    db->execute("UPDATE invoices SET buyer_name = 'مغغ' WHERE doc_no = 'S-3'");
    db->execute("UPDATE invoices SET buyer_name = 'نور' WHERE doc_no = 'S-1'");
    ASSERT_GT(queryInt(*db, "SELECT COUNT(*) FROM search_invoices_pending"), 0);
    for (const char* word : {"غغ", "مح"}) EXPECT_EQ(found(word), walked(word)) << word;
    EXPECT_EQ(found("غغ").size(), 2u);

    const std::string plan = planOfSearchStatement("ضض", {"sale", "purchase"}, "buyer_name LIKE");
    ASSERT_FALSE(plan.empty()) << "no statement holding «buyer_name LIKE» ran";
    EXPECT_NE(plan.find("ix_inv_buyer_end"), std::string::npos) << plan;
    EXPECT_EQ(plan.find("ix_inv_buyer_walk"), std::string::npos) << plan;
}

TEST_F(GlobalSearchTest, ArgumentsAreBoundNotSpliced) {
    partner("Q1", "O'Brien", "customer");
    EXPECT_EQ(titles(search("O'Brien"), "partner"), std::vector<std::string>{"O'Brien"});
    EXPECT_TRUE(search("x' OR '1'='1").empty());
}

TEST(SearchResultTarget, KeysColoursAndScreens) {
    const auto ctx = contextFor(adminUser());
    const auto vendor = searchResultTarget(ctx, SearchResult{"partner", "vendor", 7, "مورد", "", ""});
    EXPECT_EQ(vendor->tabKey, "search/partner/7");
    EXPECT_EQ(vendor->color, std::string(moduleColor(AppModule::purchase)));
    EXPECT_EQ(vendor->screen, (ScreenRef{"PartnersScreen", {{"kind", "vendor"}, {"partner_id", "7"}}}));
    const auto both = searchResultTarget(ctx, SearchResult{"partner", "both", 8, "شريك", "", ""});
    EXPECT_EQ(both->color, std::string(moduleColor(AppModule::sales)));
    EXPECT_EQ(both->screen.arg("kind"), "customer");
    const std::pair<const char*, AppModule> colours[] = {
        {"purchase_return", AppModule::purchase}, {"stock_in", AppModule::inventory}, {"quote", AppModule::sales}};
    for (const auto& [kind, module] : colours) {
        const auto t = searchResultTarget(ctx, SearchResult{"invoice", kind, 9, "x", "", ""});
        EXPECT_EQ(t->tabKey, "search/invoice/9");
        EXPECT_EQ(t->color, std::string(moduleColor(module))) << kind;
        EXPECT_EQ(t->screen, (ScreenRef{"DocumentEditorScreen", {{"kind", kind}, {"document_id", "9"}}}));
    }
    EXPECT_FALSE(searchResultTarget(contextFor(userWith({"inv.sale.view"})), SearchResult{"invoice", "purchase", 9}));
}

TEST(SearchBoxState, PauseKeysAndClosingRules) {
    GlobalSearchBoxState box;
    EXPECT_FALSE(box.textChanged("a"));
    EXPECT_TRUE(box.textChanged("ab"));
    box.runStarted();
    EXPECT_TRUE(box.searching());
    box.runFinished({{"partner", "customer", 1, "A"}, {"partner", "customer", 2, "B"}, {"invoice", "sale", 3, "C"}});
    EXPECT_TRUE(box.panelShown());
    EXPECT_FALSE(box.searching());
    EXPECT_TRUE(box.keyPressed(GlobalSearchBoxState::Key::up));
    EXPECT_EQ(box.highlighted(), 2u);
    EXPECT_TRUE(box.keyPressed(GlobalSearchBoxState::Key::down));
    EXPECT_EQ(box.highlighted(), 0u);
    EXPECT_FALSE(box.keyPressed(GlobalSearchBoxState::Key::other));
    // Escape hides the panel and keeps the results; keys then pass on.
    EXPECT_TRUE(box.keyPressed(GlobalSearchBoxState::Key::escape));
    EXPECT_FALSE(box.panelShown());
    EXPECT_EQ(box.results().size(), 3u);
    EXPECT_FALSE(box.keyPressed(GlobalSearchBoxState::Key::down));
    // A failed run keeps the earlier results and clears the searching mark.
    box.runStarted();
    box.runFailed();
    EXPECT_FALSE(box.searching());
    EXPECT_EQ(box.results().size(), 3u);
    box.runFinished({{"partner", "customer", 1, "A"}, {"invoice", "sale", 3, "C"}});
    box.keyPressed(GlobalSearchBoxState::Key::down);
    std::optional<SearchResult> chosen;
    EXPECT_TRUE(box.keyPressed(GlobalSearchBoxState::Key::enter, &chosen));
    EXPECT_EQ(chosen->id, 3);
    EXPECT_FALSE(box.panelShown());
    EXPECT_TRUE(box.results().empty());
    // An empty result hides the panel; a short text empties the results.
    box.runFinished({});
    EXPECT_FALSE(box.panelShown());
    box.runFinished({{"partner", "customer", 1, "A"}});
    EXPECT_FALSE(box.textChanged(" a "));
    EXPECT_FALSE(box.panelShown());
    EXPECT_TRUE(box.results().empty());
}

TEST(SearchBoxState, ScrollKeepsTheHighlightedRowVisible) {
    EXPECT_EQ(scrollOffsetForRow(0, 100, 380, 500), 0);
    EXPECT_EQ(scrollOffsetForRow(7, 0, 380, 500), 7 * 56 + 56 - 380);
    EXPECT_EQ(scrollOffsetForRow(3, 0, 380, 500), 0);
    EXPECT_EQ(scrollOffsetForRow(20, 0, 380, 500), 500);
}

}  // namespace
}  // namespace tesvar
