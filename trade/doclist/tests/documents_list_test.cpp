#include <gtest/gtest.h>

#include <map>
#include <set>

#include "core/format/money.h"
#include "database/schema/schema.h"
#include "database/schema/text_indexes.h"
#include "trade/doclist/documents_list.h"
#include "trade/documents/tests/trade_fixture.h"

namespace tesvar::testing {
namespace {

// Documents written straight into the file, so every column the list reads is set by the test.
struct ListBook {
    TradeBook book;
    std::int64_t add(const ValueMap& columns) {
        std::map<std::string, Value> c{{"doc_no", "D" + std::to_string(++n)}, {"kind", "sale"}, {"doc_date", "2026-01-10"},
                   {"net_total", 100.0}, {"paid_amount", 100.0}, {"is_posted", 1}, {"status", "open"}};
        for (const auto& [k, v] : columns) c[k] = v;
        std::string names, marks;
        Args args;
        for (const auto& [k, v] : c) {
            names += (names.empty() ? "" : ", ") + k;
            marks += marks.empty() ? "?" : ", ?";
            args.push_back(v);
        }
        return book.db().execute("INSERT INTO invoices (" + names + ") VALUES (" + marks + ")", args);
    }
    std::int64_t journal() {
        return book.db().execute("INSERT INTO journals (doc_no, doc_date, entry_no) VALUES ('J', '2026-01-10', 'E7')");
    }
    void collect(std::int64_t invoice, double amount, std::int64_t journalId) {
        book.db().execute("INSERT INTO invoice_collections (invoice_id, journal_id, amount) VALUES (?, ?, ?)",
                          {invoice, journalId, amount});
    }
    std::set<std::string> numbers(std::string_view kind, std::string_view from, std::string_view to, std::string_view search,
                                  std::string_view filter, const DataScopes& scopes = {}) {
        std::set<std::string> out;
        for (const auto& r : loadDocumentListPage(book.db(), scopes, kind, from, to, search, filter, 1000, 0))
            out.insert(r.text("doc_no"));
        return out;
    }
    Row row(std::int64_t id) {
        for (const auto& r : loadDocumentListPage(book.db(), {}, "", "", "", "", "all", 1000, 0))
            if (toIntOrZero(r["id"]) == id) return r;
        return {};
    }
    int n = 0;
};

// As while the program's background work takes in the text indexes' lists: a search takes no slice of its own,
// so what waits stays waiting.
struct BackgroundUpkeep {
    BackgroundUpkeep() { setTextIndexUpkeepCheck([](const DataGateway&) { return true; }); }
    ~BackgroundUpkeep() { setTextIndexUpkeepCheck({}); }
    BackgroundUpkeep(const BackgroundUpkeep&) = delete;
    BackgroundUpkeep& operator=(const BackgroundUpkeep&) = delete;
};

TEST(DocumentsListQuery, PeriodSearchAndPaymentFilters) {
    ListBook b;
    b.add({{"doc_no", "OLD"}, {"doc_date", "2025-06-01"}, {"buyer_phone", "0551234567"}});
    b.add({{"doc_no", "CASH"}});
    b.add({{"doc_no", "DRAFT"}, {"status", "draft"}, {"is_posted", 0}, {"paid_amount", 0.0}});
    b.add({{"doc_no", "CREDIT-PAID"}, {"payment_method", "credit"}});
    b.add({{"doc_no", "ALMOST"}, {"paid_amount", 99.996}});
    b.add({{"doc_no", "OWES"}, {"paid_amount", 40.0}, {"payment_method", "credit"}});
    b.add({{"doc_no", "BUY"}, {"kind", "purchase"}});
    struct Case {
        std::string name, from, to, search, filter;
        std::set<std::string> expected;
    };
    const std::vector<Case> cases{
        {"period", "2026-01-01", "2026-01-31", "", "all", {"CASH", "DRAFT", "CREDIT-PAID", "ALMOST", "OWES"}},
        {"search ignores nothing but kind", "", "", "0551", "all", {"OLD"}},
        {"credit leaves drafts and settled cash", "2026-01-01", "2026-01-31", "", "credit", {"CREDIT-PAID", "OWES"}},
        {"unpaid", "2026-01-01", "2026-01-31", "", "unpaid", {"OWES"}},
        {"unknown filter is all", "2026-01-01", "2026-01-31", "", "x' OR 1=1 --", {"CASH", "DRAFT", "CREDIT-PAID", "ALMOST", "OWES"}},
        {"search is an argument", "", "", "%' OR 1=1 --", "all", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(b.numbers("sale", c.from, c.to, c.search, c.filter), c.expected) << c.name;
        const auto s = loadDocumentListSummary(b.book.db(), {}, "sale", c.from, c.to, c.search, c.filter);
        EXPECT_EQ(s.count, static_cast<std::int64_t>(c.expected.size())) << c.name;
        // The total is what the listed documents are worth: a draft is shown and counted, never summed.
        EXPECT_NEAR(s.total, 100.0 * static_cast<double>(c.expected.size() - c.expected.count("DRAFT")), 1e-9) << c.name;
    }
}

TEST(DocumentsListQuery, WarehouseAndBranchScopes) {
    ListBook b;
    b.add({{"doc_no", "NONE"}});
    b.add({{"doc_no", "W1"}, {"warehouse_id", 1}});
    b.add({{"doc_no", "W2"}, {"warehouse_id", 2}});
    b.add({{"doc_no", "T21"}, {"kind", "sale"}, {"warehouse_id", 2}, {"warehouse_to_id", 1}});
    b.add({{"doc_no", "B2"}, {"warehouse_id", 1}, {"branch_id", 2}});
    DataScopes warehouses;
    warehouses.warehouses = std::set<std::int64_t>{1};
    EXPECT_EQ(b.numbers("sale", "", "", "", "all", warehouses), (std::set<std::string>{"NONE", "W1", "T21", "B2"}));
    DataScopes branch;
    branch.branchId = 3;
    EXPECT_EQ(b.numbers("sale", "", "", "", "all", branch), (std::set<std::string>{"NONE", "W1", "W2", "T21"}));
    EXPECT_EQ(b.numbers("sale", "", "", "", "all"), (std::set<std::string>{"NONE", "W1", "W2", "T21", "B2"}));
}

// A search of three characters or more is narrowed through the documents' and partners' text indexes; what it
// finds must be exactly what the LIKE conditions alone find, also right after a document or partner changed.
TEST(DocumentsListQuery, SearchThroughTheTextIndexesFindsWhatLikeFinds) {
    ListBook b;
    const auto riyan = b.book.db().execute(
        "INSERT INTO partners (code, name, kind, mobile) VALUES ('C7', 'مؤسسة الريان', 'customer', '0507654321')");
    b.add({{"doc_no", "S-1001"}, {"partner_id", riyan}});
    b.add({{"doc_no", "S-2001"}, {"buyer_name", "Salem Trading"}});
    b.add({{"doc_no", "S-3001"}, {"buyer_phone", "0551234567"}});
    b.add({{"doc_no", "P-1001"}, {"kind", "purchase"}, {"partner_id", riyan}});
    b.add({{"doc_no", "S_X01"}});
    auto likeOnly = [&](const std::string& text) {
        const auto f = documentListFilter({}, "sale", "", "", text, false);
        std::set<std::string> out;
        for (const auto& r : b.book.db().query(documentListSql(f.conditions), f.args)) out.insert(r.text("doc_no"));
        return out;
    };
    struct Case {
        std::string text;
        std::set<std::string> expected;
    };
    const std::vector<Case> cases{
        {"1001", {"S-1001"}},                          // number; the purchase is another kind
        {"الريان", {"S-1001"}},                        // partner name
        {"7654", {"S-1001"}},                          // partner mobile
        {"salem", {"S-2001"}},                         // buyer name, case folded as LIKE does
        {"12345", {"S-3001"}},                         // buyer phone
        {"S-", {"S-1001", "S-2001", "S-3001"}},        // two characters: no trigram, compared by LIKE
        {"S_1", {"S-1001"}},                           // LIKE's wildcard stays a wildcard
        {"9999999", {}},
        {"\"x\" OR 1", {}},                            // quotes cannot break the index query
    };
    for (const auto& c : cases) {
        EXPECT_EQ(b.numbers("sale", "", "", c.text, "all"), c.expected) << c.text;
        EXPECT_EQ(likeOnly(c.text), c.expected) << c.text;
        EXPECT_EQ(loadDocumentListSummary(b.book.db(), {}, "sale", "", "", c.text, "all").count,
                  static_cast<std::int64_t>(c.expected.size())) << c.text;
    }
    b.book.db().execute("UPDATE partners SET name = 'شركة النور' WHERE id = ?", {riyan});
    b.book.db().execute("UPDATE invoices SET doc_no = 'S-5005' WHERE doc_no = 'S-3001'");
    EXPECT_TRUE(b.numbers("sale", "", "", "الريان", "all").empty());
    EXPECT_EQ(b.numbers("sale", "", "", "النور", "all"), std::set<std::string>{"S-1001"});
    EXPECT_EQ(b.numbers("sale", "", "", "5005", "all"), std::set<std::string>{"S-5005"});
    EXPECT_TRUE(b.numbers("sale", "", "", "3001", "all").empty());
    EXPECT_EQ(b.book.count("SELECT COUNT(*) FROM search_invoices_pending"), 0);
}

// While the program's background work takes in a long list (after an upgrade or a large sync), a search
// takes no slice of its own and compares the waiting documents by the texts their list keeps: it finds
// what LIKE finds, by the number, buyer and phone last saved, and the list stays as it was.
TEST(DocumentsListQuery, WhileTheIndexIsBehindTheListedTextsFindTheWaitingDocuments) {
    ListBook b;
    const BackgroundUpkeep upkeep;
    b.add({{"doc_no", "S-1001"}});
    b.add({{"doc_no", "S-2001"}, {"buyer_name", "Salem Trading"}});
    b.add({{"doc_no", "S-3001"}, {"buyer_phone", "0551234567"}});
    b.add({{"doc_no", "P-1001"}, {"kind", "purchase"}});
    b.book.db().execute("UPDATE invoices SET doc_no = 'S-5005' WHERE doc_no = 'S-3001'");
    // Texts beyond ASCII, in each of the document's own texts and in its partner's, among many plain numbers.
    const std::int64_t partner =
        b.book.db().execute("INSERT INTO partners (code, name, kind, mobile) VALUES ('C9', 'مؤسسة الريان', 'customer', '٠٥٩٨٧')");
    b.add({{"doc_no", "ف-٧٧١"}});
    b.add({{"doc_no", "S-6001"}, {"buyer_name", "محمد العتيبي"}});
    b.add({{"doc_no", "S-6002"}, {"buyer_phone", "٠٥٥٤٤٣"}});
    b.add({{"doc_no", "S-6003"}, {"partner_id", partner}});
    // Listed without its text (noted before the list kept texts): compared by its own row.
    const std::int64_t untexted = b.add({{"doc_no", "S-6004"}, {"buyer_name", "خالد سالم"}});
    b.book.db().execute("UPDATE search_invoices_pending SET texts = NULL WHERE invoice_id = ?", {untexted});
    const std::int64_t waiting = b.book.count("SELECT COUNT(*) FROM search_invoices_pending");
    ASSERT_EQ(waiting, 9);
    EXPECT_EQ(b.book.count("SELECT COUNT(*) FROM search_invoices_pending WHERE texts IS NULL"), 1);
    const struct {
        std::string text;
        std::set<std::string> expected;
    } cases[] = {
        {"1001", {"S-1001"}},           // number; the purchase is another kind
        {"salem", {"S-2001"}},          // buyer name, case folded as LIKE does
        {"12345", {"S-5005"}},          // buyer phone
        {"5005", {"S-5005"}},           // the number as last saved
        {"3001", {}},                   // not the number the document no longer has
        {"9999999", {}},
        {"٧٧١", {"ف-٧٧١"}},             // a number beyond ASCII
        {"ف-٧", {"ف-٧٧١"}},
        {"العتيبي", {"S-6001"}},        // a buyer's name in Arabic
        {"٥٥٤٤", {"S-6002"}},           // a buyer's phone in Arabic digits
        {"الريان", {"S-6003"}},         // the partner's name
        {"٩٨٧", {"S-6003"}},            // the partner's mobile
        {"سالم", {"S-6004"}},           // a buyer's name listed without its text
        {"خالد س", {"S-6004"}},
        {"زبون غائب", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(b.numbers("sale", "", "", c.text, "all"), c.expected) << c.text;
        EXPECT_EQ(loadDocumentListSummary(b.book.db(), {}, "sale", "", "", c.text, "all").count,
                  static_cast<std::int64_t>(c.expected.size())) << c.text;
    }
    EXPECT_EQ(b.book.count("SELECT COUNT(*) FROM search_invoices_pending"), waiting) << "no slice was taken";
}

// A search while the index is behind compares the waiting texts once and hands the documents it found on to
// the count and total and to the page: each of the three ways the list reads a search (the page and the count
// on their own, with the waiting documents read once, and the list's own reload) gives exactly the rows, count
// and total of the LIKE conditions alone, for texts in plain ASCII found among indexed documents, waiting ones
// and both, in either letter case.
TEST(DocumentsListQuery, WaitingDocumentsComparedOnceForAPageAndItsCountAreThoseOfLike) {
    ListBook b;
    const BackgroundUpkeep upkeep;
    DataGateway& db = b.book.db();
    const std::int64_t noor =
        db.execute("INSERT INTO partners (code, name, kind, mobile) VALUES ('C3', 'Noor Est', 'customer', '0509998888')");
    // Taken in by the index.
    b.add({{"doc_no", "S-1001"}, {"buyer_name", "Salem Trading"}, {"net_total", 110.0}});
    b.add({{"doc_no", "S-1002"}, {"buyer_phone", "0551234567"}, {"net_total", 120.0}});
    b.add({{"doc_no", "INV-77"}, {"partner_id", noor}, {"net_total", 130.0}, {"paid_amount", 30.0}, {"payment_method", "credit"}});
    b.add({{"doc_no", "S-4001"}, {"net_total", 140.0}});
    ASSERT_EQ(catchUpTextIndexSlice(db, TextIndex::invoices), TextIndexState::current);
    ASSERT_EQ(catchUpTextIndexSlice(db, TextIndex::partners), TextIndexState::current);
    // Waiting: the index holds none of these texts.
    b.add({{"doc_no", "S-2001"}, {"buyer_name", "SALEM store"}, {"net_total", 210.0}});
    b.add({{"doc_no", "S-2002"}, {"buyer_phone", "0551239999"}, {"net_total", 220.0}, {"paid_amount", 20.0}});
    b.add({{"doc_no", "INV-78"}, {"partner_id", noor}, {"net_total", 230.0}});
    b.add({{"doc_no", "W-5001"}, {"buyer_name", "Qasim"}, {"net_total", 240.0}, {"payment_method", "credit"}});
    b.add({{"doc_no", "S-2003"}, {"buyer_name", "salem draft"}, {"status", "draft"}, {"is_posted", 0}});
    b.add({{"doc_no", "S-1003"}, {"kind", "purchase"}, {"buyer_name", "Salem"}});
    const std::int64_t untexted = b.add({{"doc_no", "S-2005"}, {"buyer_name", "old salem"}, {"net_total", 250.0}});
    db.execute("UPDATE search_invoices_pending SET texts = NULL WHERE invoice_id = ?", {untexted});
    // Renamed after the index took it in: waiting by its new number, the index still holding the old.
    db.execute("UPDATE invoices SET doc_no = 'S-4444' WHERE doc_no = 'S-4001'");
    const std::int64_t waiting = b.book.count("SELECT COUNT(*) FROM search_invoices_pending");
    ASSERT_EQ(waiting, 8);

    DocumentsListState list(&db, b.book.context(), "sale", "2026-01-31");
    for (const std::string text : {"1001", "2001", "salem", "SALEM", "Salem T", "12345", "5512", "qasim", "W-5",
                                   "4444", "4001", "noor", "INV", "0509998", "zzz9"}) {
        for (const std::string filter : {"all", "credit", "unpaid"}) {
            SCOPED_TRACE(text + " " + filter);
            const auto f = documentListFilter({}, "sale", "", "", text, false);
            const std::string payment = paymentFilterCondition(filter);
            std::vector<std::string> expected;
            Halalas expectedTotal = 0;
            for (const auto& r : db.query("SELECT * FROM (" + documentListSql(f.conditions) + ") q" +
                                              (payment.empty() ? "" : " WHERE " + payment) +
                                              " ORDER BY q.doc_date DESC, q.id DESC",
                                          f.args)) {
                expected.push_back(r.text("doc_no"));
                if (r.text("status") != "draft") expectedTotal += toHalalas(toDoubleOrZero(r["net_total"]));
            }
            const auto numbers = [](const auto& rows) {
                std::vector<std::string> out;
                for (const auto& r : rows) out.push_back(r.text("doc_no"));
                return out;
            };
            const std::optional<DocumentSearchWaiting> read = readDocumentSearchWaiting(db, text);
            ASSERT_TRUE(read.has_value());
            for (const DocumentSearchWaiting* given : {static_cast<const DocumentSearchWaiting*>(nullptr), &*read}) {
                SCOPED_TRACE(given ? "read once" : "each its own");
                EXPECT_EQ(numbers(loadDocumentListPage(db, {}, "sale", "", "", text, filter, 100, 0, given)), expected);
                const auto s = loadDocumentListSummary(db, {}, "sale", "", "", text, filter, given);
                EXPECT_EQ(s.count, static_cast<std::int64_t>(expected.size()));
                EXPECT_EQ(toHalalas(s.total), expectedTotal);
            }
            list.searchText = text;
            list.filter = filter;
            list.reload();
            EXPECT_EQ(numbers(list.rows()), expected) << "the list";
            ASSERT_TRUE(list.summary().has_value());
            EXPECT_EQ(list.summary()->count, static_cast<std::int64_t>(expected.size())) << "the list";
            EXPECT_EQ(toHalalas(list.summary()->total), expectedTotal) << "the list";
        }
    }
    // What was read for one text is no stand-in for another's.
    const std::optional<DocumentSearchWaiting> ofAnother = readDocumentSearchWaiting(db, "2001");
    ASSERT_TRUE(ofAnother.has_value());
    EXPECT_EQ(loadDocumentListSummary(db, {}, "sale", "", "", "qasim", "all", &*ofAnother).count, 1);
    EXPECT_EQ(b.book.count("SELECT COUNT(*) FROM search_invoices_pending"), waiting) << "no slice was taken";
    // Too short a text for the index: nothing is read, and the list compares every document.
    EXPECT_FALSE(readDocumentSearchWaiting(db, "S-").has_value());
}

// A searched page is cut from all the matches in date order, newest first, and its rows carry the same computed
// columns as the unsearched list shows for them.
TEST(DocumentsListQuery, SearchedPagesCutTheMatchesInOrderWithTheirComputedColumns) {
    ListBook b;
    const auto riyan = b.book.db().execute(
        "INSERT INTO partners (code, name, kind, mobile) VALUES ('C7', 'مؤسسة الريان', 'customer', '0507654321')");
    const std::int64_t j = b.journal();
    std::vector<std::string> expected;
    for (int k = 0; k < 7; ++k) {
        const std::string date = "2026-01-1" + std::to_string(k % 3);
        const std::int64_t id = b.add({{"doc_no", "R" + std::to_string(k)}, {"doc_date", date}, {"partner_id", riyan}});
        if (k % 2 == 0) b.collect(id, 10, j);
        b.add({{"doc_no", "N" + std::to_string(k)}, {"doc_date", date}});
    }
    b.add({{"doc_no", "RET"}, {"kind", "sale_return"}, {"source_doc_id", 1}, {"partner_id", riyan}, {"net_total", 5.0}});
    std::map<std::string, std::string> shown;
    for (const auto& r : loadDocumentListPage(b.book.db(), {}, "sale", "", "", "", "all", 1000, 0)) {
        shown[r.text("doc_no")] = r.text("partner_name") + "|" + r.text("collected") + "|" + r.text("returns_n");
        if (r.text("doc_no")[0] == 'R') expected.push_back(r.text("doc_no"));
    }
    ASSERT_EQ(expected.size(), 7u);
    for (const std::string text : {"الريان", "0507"}) {
        SCOPED_TRACE(text);
        std::vector<std::string> paged;
        for (int offset = 0; offset < 10; offset += 3) {
            for (const auto& r : loadDocumentListPage(b.book.db(), {}, "sale", "", "", text, "all", 3, offset)) {
                paged.push_back(r.text("doc_no"));
                EXPECT_EQ(r.text("partner_name") + "|" + r.text("collected") + "|" + r.text("returns_n"), shown[r.text("doc_no")]);
            }
        }
        EXPECT_EQ(paged, expected);
    }
}

// A searched page is taken from the partners' documents and the documents found by their own text separately:
// whatever the number of partners the text names (walked one by one, or together past the walks), a document
// both of a named partner and holding the text itself, scopes, kinds, periods and payment filters, the pages
// and the count and total are exactly those of the LIKE conditions over all documents.
TEST(DocumentsListQuery, SearchedPagesCountsAndTotalsAreThoseOfLikeWhereverTheTextIsFound) {
    ListBook b;
    const int partners = static_cast<int>(kSearchPartnerWalks) + 8;
    std::vector<std::int64_t> ids;
    for (int k = 1; k <= partners; ++k)
        ids.push_back(b.book.db().execute(
            "INSERT INTO partners (code, name, kind, mobile) VALUES (?, ?, 'customer', ?)",
            {"C" + std::to_string(k), "مؤسسة النخبة " + std::to_string(k), "05090" + std::to_string(10000 + k)}));
    const auto riyan = b.book.db().execute(
        "INSERT INTO partners (code, name, kind, mobile) VALUES ('CR', 'مؤسسة الريان', 'customer', '0507654321')");
    const std::int64_t journal = b.journal();
    for (int k = 0; k < 260; ++k) {
        ValueMap c{{"doc_no", "S-" + std::to_string(1000 + k)},
                   {"doc_date", "2026-01-" + std::string(k % 20 < 9 ? "0" : "") + std::to_string(1 + k % 20)},
                   {"net_total", 10.0 + k % 13}, {"paid_amount", k % 5 == 0 ? 0.0 : 10.0 + k % 13}};
        if (k % 45 < partners) c.emplace_back("partner_id", ids[static_cast<std::size_t>(k % 45)]);
        if (k % 45 == 44) c.emplace_back("partner_id", riyan);
        if (k % 7 == 0) c.emplace_back("kind", std::string("purchase"));
        if (k % 3) c.emplace_back("warehouse_id", k % 3);
        if (k % 4 == 0) c.emplace_back("branch_id", 2);
        if (k % 5 == 0) c.emplace_back("payment_method", std::string("credit"));
        if (k % 11 == 0) c.emplace_back("buyer_name", std::string("الريان للتجارة"));  // also on documents of other partners and of none
        if (k % 17 == 0) c.emplace_back("status", std::string("draft"));
        const std::int64_t id = b.add(c);
        if (k % 10 == 0) b.collect(id, 10.0 + k % 13, journal);
    }
    DataScopes warehouse;
    warehouse.warehouses = std::set<std::int64_t>{1};
    DataScopes branch;
    branch.branchId = 3;
    struct Case {
        std::string text, kind, from, to, filter;
        DataScopes scopes;
    };
    const std::vector<Case> cases{
        {"النخبة", "sale", "", "", "all", {}},            // more partners than are walked one by one
        {"النخبة 1", "sale", "", "", "all", {}},          // 1 and 10–19: walked one by one
        {"النخبة 7", "sale", "", "", "all", {}},          // one partner
        {"05090100", "sale", "", "", "all", {}},           // mobiles
        {"الريان", "sale", "", "", "all", {}},            // a partner's name and buyers' names, some on one document
        {"S-10", "sale", "", "", "all", {}},               // numbers
        {"الريان", "", "", "", "all", {}},                // every kind
        {"النخبة", "sale", "2026-01-05", "2026-01-12", "all", {}},
        {"النخبة 1", "sale", "", "", "all", warehouse},
        {"الريان", "sale", "", "", "all", branch},
        {"النخبة", "sale", "", "", "unpaid", {}},
        {"الريان", "sale", "", "", "credit", {}},
        {"غير موجود", "sale", "", "", "all", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text + " " + c.kind + " " + c.from + " " + c.filter);
        const auto f = documentListFilter(c.scopes, c.kind, c.from, c.to, c.text, false);
        const std::string payment = paymentFilterCondition(c.filter);
        std::vector<std::string> expected;
        Halalas expectedTotal = 0;
        for (const auto& r : b.book.db().query("SELECT * FROM (" + documentListSql(f.conditions) + ") q" +
                                                   (payment.empty() ? "" : " WHERE " + payment) +
                                                   " ORDER BY q.doc_date DESC, q.id DESC",
                                               f.args)) {
            expected.push_back(r.text("doc_no"));
            // A draft is listed and counted, never summed.
            if (r.text("status") != "draft") expectedTotal += toHalalas(toDoubleOrZero(r["net_total"]));
        }
        std::vector<std::string> paged;
        for (int offset = 0; offset < static_cast<int>(expected.size()) + 7; offset += 7) {
            const Rows page = loadDocumentListPage(b.book.db(), c.scopes, c.kind, c.from, c.to, c.text, c.filter, 7, offset);
            // Every page but the last is full: the list asks for the next page at the count of rows it shows.
            EXPECT_EQ(page.size(), std::min<std::size_t>(7, expected.size() - std::min<std::size_t>(expected.size(), offset)))
                << offset;
            for (const auto& r : page) paged.push_back(r.text("doc_no"));
        }
        EXPECT_EQ(paged, expected);
        const auto s = loadDocumentListSummary(b.book.db(), c.scopes, c.kind, c.from, c.to, c.text, c.filter);
        EXPECT_EQ(s.count, static_cast<std::int64_t>(expected.size()));
        EXPECT_EQ(toHalalas(s.total), expectedTotal);
    }
}

// A search by a customer's name reads that customer's documents from the index of documents by partner, newest
// first, for the page, the count and the total; an older file gains the index once.
TEST(DocumentsListQuery, AnOlderFileGetsTheDocumentsByPartnerIndexOnceAndTheSearchReadsThroughIt) {
    ListBook b;
    DataGateway& db = b.book.db();
    db.execute("DROP INDEX ix_inv_partner_date");
    const auto riyan = db.execute(
        "INSERT INTO partners (code, name, kind, mobile) VALUES ('C7', 'مؤسسة الريان', 'customer', '0507654321')");
    b.add({{"partner_id", riyan}});
    runSchemaMigrations(db, 109);
    runSchemaMigrations(db, 109);  // a repeated run is harmless
    EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name = 'ix_inv_partner_date'"), 1);
    struct Case {
        std::string name;
        SqlStatement statement;
    };
    const std::vector<Case> cases{
        {"page of one partner", documentSearchPageIdsStatement({}, "sale", "", "", "الريان", {riyan}, 101, 0)},
        {"page of many partners",
         documentSearchPageIdsStatement({}, "sale", "", "", "الريان",
                                        std::vector<std::int64_t>(kSearchPartnerWalks + 1, riyan), 101, 0)},
        {"count and total", documentSearchSummaryStatement({}, "sale", "", "", "الريان", "all")},
    };
    for (const auto& c : cases) {
        std::string plan;
        for (const Row& r : db.query("EXPLAIN QUERY PLAN " + c.statement.sql, c.statement.args))
            plan += r.text("detail") + "\n";
        EXPECT_NE(plan.find("ix_inv_partner_date"), std::string::npos) << c.name << "\n" << plan;
        EXPECT_EQ(plan.find("SCAN i\n"), std::string::npos) << c.name << "\n" << plan;
    }
    // The walk of one partner's documents is in the index's order: nothing sorts them.
    std::string walk;
    const SqlStatement one = documentSearchPageIdsStatement({}, "sale", "", "", "الريان", {riyan}, 101, 0);
    for (const Row& r : db.query("EXPLAIN QUERY PLAN " + one.sql, one.args)) walk += r.text("detail") + "\n";
    EXPECT_NE(walk.find("COVERING INDEX ix_inv_partner_date (partner_id=? AND kind=?)"), std::string::npos) << walk;
}

// The unpaid filter counts what is still owed after collections and posted returns, in the page and in the
// count alike.
TEST(DocumentsListQuery, UnpaidCountsWhatCollectionsAndReturnsLeaveOwed) {
    ListBook b;
    const auto journal = b.journal();
    const auto collected = b.add({{"doc_no", "COLLECTED"}, {"payment_method", "credit"}, {"paid_amount", 0.0}});
    b.collect(collected, 100, journal);
    const auto returned = b.add({{"doc_no", "RETURNED"}, {"payment_method", "credit"}, {"paid_amount", 60.0}});
    b.add({{"doc_no", "R1"}, {"kind", "sale_return"}, {"source_doc_id", returned}, {"net_total", 40.0}, {"paid_amount", 0.0}});
    const auto part = b.add({{"doc_no", "PART"}, {"payment_method", "credit"}, {"paid_amount", 0.0}});
    b.collect(part, 30, journal);
    const auto draftReturn = b.add({{"doc_no", "DRAFT-RETURN"}, {"payment_method", "credit"}, {"paid_amount", 60.0}});
    b.add({{"doc_no", "R2"}, {"kind", "sale_return"}, {"source_doc_id", draftReturn}, {"net_total", 40.0},
           {"paid_amount", 0.0}, {"status", "draft"}, {"is_posted", 0}});
    b.add({{"doc_no", "CASH"}});
    // A credit sale its return took back whole, as a cancelled Umrah booking's invoice is.
    const auto fullyReturned = b.add({{"doc_no", "FULLY-RETURNED"}, {"payment_method", "credit"}, {"paid_amount", 0.0}});
    b.add({{"doc_no", "R3"}, {"kind", "sale_return"}, {"source_doc_id", fullyReturned}, {"net_total", 100.0}, {"paid_amount", 0.0}});
    const std::set<std::string> owed{"PART", "DRAFT-RETURN"};
    EXPECT_EQ(b.numbers("sale", "2026-01-01", "2026-01-31", "", "unpaid"), owed);
    const auto s = loadDocumentListSummary(b.book.db(), {}, "sale", "2026-01-01", "2026-01-31", "", "unpaid");
    EXPECT_EQ(s.count, 2);
    EXPECT_DOUBLE_EQ(s.total, 200);
    // Paid is paid: the credit sale its receipt settled in full is no longer listed as credit, nor one whose
    // posted returns took back what was not paid (a draft return takes nothing back).
    EXPECT_EQ(b.numbers("sale", "2026-01-01", "2026-01-31", "", "credit"), (std::set<std::string>{"PART", "DRAFT-RETURN"}));
    EXPECT_EQ(loadDocumentListSummary(b.book.db(), {}, "sale", "2026-01-01", "2026-01-31", "", "credit").count, 2);
}

// A document is open while what it still owes is a halala or more, rounded as the ledger rounds: half a halala
// is one, also as the difference 100.005 − 100 that binary leaves just below it; a quarter of a halala and the
// noise of 0.3 − (0.1 + 0.2) are nothing. The unpaid filter still reads its
// candidates from the index of documents that may owe, in the count as in the page.
TEST(DocumentsListQuery, ADocumentIsOpenByAHalalaAndNotByBinaryNoise) {
    ListBook b;
    const auto journal = b.journal();
    b.add({{"doc_no", "ONE-HALALA"}, {"net_total", 100.01}, {"paid_amount", 100.0}});
    b.add({{"doc_no", "HALF-TYPED"}, {"net_total", 100.005}, {"paid_amount", 100.0}});
    b.add({{"doc_no", "QUARTER"}, {"net_total", 100.0025}, {"paid_amount", 100.0}});
    b.add({{"doc_no", "TENTHS"}, {"net_total", 0.3}, {"paid_amount", 0.1 + 0.2}});
    const auto collected = b.add({{"doc_no", "COLLECTED-BUT-A-HALALA"}, {"net_total", 100.02}, {"paid_amount", 0.0}});
    b.collect(collected, 100.01, journal);
    const auto settled = b.add({{"doc_no", "COLLECTED-IN-FULL"}, {"net_total", 0.3}, {"paid_amount", 0.0}});
    b.collect(settled, 0.1, journal);
    b.collect(settled, 0.2, journal);
    struct Case {
        const char* filter;
        std::set<std::string> expected;
    };
    const Case cases[] = {
        {"credit", {"ONE-HALALA", "HALF-TYPED", "COLLECTED-BUT-A-HALALA"}},
        {"unpaid", {"ONE-HALALA", "HALF-TYPED", "COLLECTED-BUT-A-HALALA"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        EXPECT_EQ(b.numbers("sale", "2026-01-01", "2026-01-31", "", c.filter), c.expected);
        EXPECT_EQ(loadDocumentListSummary(b.book.db(), {}, "sale", "2026-01-01", "2026-01-31", "", c.filter).count,
                  static_cast<std::int64_t>(c.expected.size()));
    }
    std::string plan;
    for (const Row& r : b.book.db().query("EXPLAIN QUERY PLAN SELECT * FROM (" + documentListSql({"i.kind = 'sale'"}) +
                                          ") q WHERE " + paymentFilterCondition("unpaid")))
        plan += r.text("detail") + "\n";
    EXPECT_NE(plan.find("ix_inv_owing"), std::string::npos) << plan;
    // The index is the one older files are given by their upgrade: the query repeats its condition.
    EXPECT_EQ(b.book.db().query("SELECT sql FROM sqlite_master WHERE name = 'ix_inv_owing'").front().text("sql"),
              "CREATE INDEX ix_inv_owing ON invoices(kind, doc_date, net_total, paid_amount, status) "
              "WHERE status <> 'draft' AND net_total - paid_amount > 0.004");
}

TEST(DocumentsListQuery, ComputedColumnsAndChips) {
    ListBook b;
    const auto sale = b.add({{"payment_method", "credit"}, {"paid_amount", 40.0}});
    b.collect(sale, 30, b.journal());
    b.collect(sale, 25, 9999);  // its voucher was deleted: it no longer counts
    b.add({{"kind", "sale_return"}, {"source_doc_id", sale}, {"net_total", 10.0}, {"paid_amount", 0.0}});
    b.add({{"kind", "sale_return"}, {"source_doc_id", sale}, {"net_total", 5.0}, {"paid_amount", 0.0},
           {"status", "draft"}, {"is_posted", 0}});
    const Row r = b.row(sale);
    EXPECT_DOUBLE_EQ(toDoubleOrZero(r["collected"]), 30);
    EXPECT_DOUBLE_EQ(toDoubleOrZero(r["returned"]), 10);  // the draft return is not returned money
    EXPECT_EQ(toIntOrZero(r["returns_n"]), 2);
    EXPECT_DOUBLE_EQ(remainingAmount(r), 20);
    EXPECT_EQ(listedPaidText(r), "70.00");
    EXPECT_EQ(listedRemainingText(r), "20.00");
    // A draft moved no money: no paid amount, nothing remaining.
    const Row draft = b.row(b.add({{"net_total", 5.75}, {"paid_amount", 5.75}, {"status", "draft"}, {"is_posted", 0}}));
    EXPECT_EQ(listedPaidText(draft), "—");
    EXPECT_EQ(listedRemainingText(draft), "—");
    EXPECT_EQ(statusChip("sale", r).text, "غير مسدّدة");
    const ListChip ret = returnsChip(r);
    EXPECT_EQ(ret.text, "مرتجع جزئي");
    EXPECT_EQ(ret.tooltip, "2 مرتجع بقيمة 15.00");
    EXPECT_EQ(partyCellText("sale", r), "نقدي");
    EXPECT_EQ(partyCellText("stock_in", r), "—");

    const auto full = b.add({{"net_total", 50.0}, {"paid_amount", 50.0}});
    b.add({{"kind", "sale_return"}, {"source_doc_id", full}, {"net_total", 49.996}});
    EXPECT_EQ(returnsChip(b.row(full)).text, "مرتجع كلي");
    const auto settled = b.add({{"payment_method", "credit"}, {"paid_amount", 99.996}});
    EXPECT_EQ(statusChip("sale", b.row(settled)).text, "مسدّدة");
    EXPECT_EQ(statusChip("transfer", b.row(settled)).text, "");
    const auto posted = b.add({{"journal_id", b.journal()}, {"buyer_name", "خالد"}});
    EXPECT_EQ(b.row(posted).text("journal_no"), "E7");
    EXPECT_EQ(partyCellText("sale", b.row(posted)), "خالد");
}

TEST(DocumentsListState, DefaultsPagingInPlaceReloadAndLateSummaries) {
    ListBook b;
    for (int k = 0; k < 250; ++k) b.add({{"doc_date", "2026-01-10"}});
    DocumentsListState order(&b.book.db(), b.book.context(), "quote", "2026-01-31");
    EXPECT_EQ(order.dateFrom, "2025-01-31");
    DocumentsListState list(&b.book.db(), b.book.context(), "sale", "2026-01-31");
    EXPECT_EQ(list.dateFrom, "2026-01-01");
    list.reload();
    ASSERT_EQ(list.rows().size(), 100u);
    EXPECT_TRUE(list.hasMore());
    EXPECT_EQ(list.summary()->count, 250);
    EXPECT_DOUBLE_EQ(list.summary()->total, 25000);
    list.loadNextPage();
    list.loadNextPage();
    EXPECT_EQ(list.rows().size(), 250u);
    EXPECT_FALSE(list.hasMore());
    std::set<std::string> ids;
    for (const auto& r : list.rows()) ids.insert(r.text("id"));
    EXPECT_EQ(ids.size(), 250u);
    // An unchanged key refreshes in place and keeps every row shown; a changed one starts again.
    b.add({{"doc_date", "2026-01-11"}});
    list.reload();
    EXPECT_EQ(list.rows().size(), 250u);
    EXPECT_TRUE(list.hasMore());
    EXPECT_EQ(list.rows().front().text("doc_date"), "2026-01-11");
    list.searchText = "  D1  ";
    list.reload();
    EXPECT_LE(list.rows().size(), 100u);
    EXPECT_EQ(list.queryKey(), "2026-01-01|2026-01-31|D1|all");
    // A summary answering an older reload is dropped.
    const int older = list.reloadCounter();
    list.reload();
    list.acceptSummary(older, {1, 1});
    EXPECT_NE(list.summary()->count, 1);
}

TEST(DocumentsListEInvoice, TheCellOfEveryStatus) {
    TradeBook book;
    struct Case {
        Value status;
        std::string text;
        ChipTone tone;
        bool opensAnswer, offersResend;
    };
    const std::vector<Case> cases{
        {"accepted", "أُرسلت", ChipTone::green, false, false},
        {"cleared", "أُرسلت", ChipTone::green, false, false},
        {"reported_with_warnings", "بملاحظات", ChipTone::amber, true, false},
        {"rejected", "مرفوضة", ChipTone::red, true, true},
        {"failed", "تعذّر", ChipTone::amber, true, true},
        {Value(), "لم تُجهَّز", ChipTone::grey, false, true},
        {"ready", "بالانتظار", ChipTone::grey, false, true},
        {"signed", "بالانتظار", ChipTone::grey, false, true},
    };
    for (const auto& c : cases) {
        const Row row = book.rows("SELECT ? AS zatca_status", {c.status}).front();
        const EInvoiceCell cell = einvoiceCell(row);
        const std::string name = c.status.isNull() ? "none" : c.status.toText();
        EXPECT_EQ(cell.text, c.text) << name;
        EXPECT_EQ(cell.tone, c.tone) << name;
        EXPECT_EQ(cell.opensAnswer, c.opensAnswer) << name;
        EXPECT_EQ(cell.offersResend, c.offersResend) << name;
    }
}

Row actionRow(TradeBook& book, const std::string& status, std::optional<std::int64_t> partner, double paid,
              const std::string& kind = "sale") {
    return book.rows("SELECT 7 AS id, ? AS kind, ? AS status, ? AS partner_id, 100.0 AS net_total, ? AS paid_amount, "
                     "0 AS collected, 0 AS returned",
                     {kind, status, partner ? Value(*partner) : Value(), paid})
        .front();
}

std::vector<std::string> tooltips(const std::vector<RowActionButton>& buttons) {
    std::vector<std::string> out;
    for (const auto& b : buttons) out.push_back(b.tooltip + (b.enabled ? "" : " (off)"));
    return out;
}

TEST(DocumentsListActions, StripFollowsKindRowRightsAndPolicy) {
    TradeBook book;
    std::set<std::string> granted{"vouchers.edit", "inv.delete", "inv.sale_return"};
    RowActionContext c;
    c.hasPermission = [&](std::string_view k) { return granted.count(std::string(k)) > 0; };
    c.installmentsModuleOn = true;
    c.postedBlockReason = [](std::string_view kind) -> std::optional<std::string> {
        if (kind == "sale" || kind == "sale_return") return std::string("مقفلة");
        return std::nullopt;
    };
    struct Case {
        std::string name, list;
        Row row;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases{
        {"posted credit sale", "sale", actionRow(book, "open", 3, 40),
         {"سداد بسند قبض", "تقسيط الفاتورة", "مرتجع هذه الفاتورة", "مقفلة (off)"}},
        {"walk-in sale", "sale", actionRow(book, "open", std::nullopt, 40), {"مرتجع هذه الفاتورة", "مقفلة (off)"}},
        {"draft sale", "sale", actionRow(book, "draft", 3, 0), {"تعديل المسودّة", "اعتماد المسودّة", "حذف"}},
        {"purchase", "purchase", actionRow(book, "open", 3, 99.996, "purchase"),
         {"تعديل", "مرتجع هذه الفاتورة (off)", "حذف"}},
        {"owing purchase", "purchase", actionRow(book, "open", 3, 0, "purchase"),
         {"سداد بسند صرف", "تعديل", "مرتجع هذه الفاتورة (off)", "حذف"}},
        {"closed order", "sale_order", actionRow(book, "closed", 3, 0, "sale_order"),
         {"تعديل", "حُوّل إلى فاتورة مسبقاً (off)", "حذف"}},
        {"transfer", "transfer", actionRow(book, "open", std::nullopt, 0, "transfer"), {"تعديل", "حذف"}},
        {"posted sale return", "sale_return", actionRow(book, "open", 3, 100, "sale_return"), {"مقفلة (off)"}},
    };
    for (const auto& k : cases) EXPECT_EQ(tooltips(rowActions(k.list, k.row, c)), k.expected) << k.name;
    EXPECT_EQ(rowActions("sale", actionRow(book, "open", 3, 40), c).front().key, "inv-collect-7");
    granted.clear();
    c.installmentsModuleOn = false;
    EXPECT_EQ(tooltips(rowActions("sale", actionRow(book, "draft", 3, 0), c)),
              (std::vector<std::string>{"تعديل المسودّة", "اعتماد المسودّة", "حذف (off)"}));
    // With the print dialog there every row offers its preview, right after the edit entry.
    c.printing = true;
    const auto strip = rowActions("sale", actionRow(book, "draft", 3, 0), c);
    EXPECT_EQ(tooltips(strip), (std::vector<std::string>{"تعديل المسودّة", "معاينة وطباعة", "اعتماد المسودّة", "حذف (off)"}));
    EXPECT_EQ(strip[1].key, "inv-preview-7");
}

}  // namespace
}  // namespace tesvar::testing
