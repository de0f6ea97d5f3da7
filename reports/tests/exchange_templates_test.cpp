// The fitting of a user's file to a template, and the texts every run shares.

#include <gtest/gtest.h>

#include <stdexcept>

#include "core/errors/errors.h"
#include "core/files/xlsx_reader.h"
#include "database/gateway/server_refusal.h"
#include "reports/exchange/chart_layouts.h"
#include "reports/exchange/exchange_templates.h"
#include "reports/exchange/import_run.h"

namespace tesvar {
namespace {

using Rows2 = std::vector<std::vector<std::string>>;

// Each case isolates one rule: vowel marks and the stretching stroke are dropped, underscores,
// dashes, colons, brackets and slashes become spaces, runs of spaces shrink to one and the ends
// are trimmed. The hamza forms of alef, the final alef maqsura and ta marbuta are folded to plain
// letters, and Latin text is lowercased.
TEST(ExchangeTemplates, HeadersNormaliseToOneSpelling) {
    const std::string plain = normalizeHeader("الرقم الضريبي");
    struct Case {
        std::string written;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"الرَّقم الضريبي", plain},    {"الرقم_الضريبي", plain},     {"الرقم الضريبي ", plain},
        {" الرقم - الضريبي:", plain}, {"الرقــم الضريبي", plain},   {"أإآ", "ااا"},
        {"مستوى", "مستوي"},           {"الحسابة", "الحسابه"},       {"VAT No", "vat no"},
        {"(Tax)/Number", "tax number"},
    };
    for (const Case& c : cases) EXPECT_EQ(normalizeHeader(c.written), c.expected) << c.written;
    // Several cases compare against plain, which is itself an output of normalizeHeader. This pins
    // it to a literal, so a rule that damaged all spellings equally would still fail.
    EXPECT_EQ(plain, "الرقم الضريبي");
}

TEST(ExchangeTemplates, CustomerColumnsAreMatchedByHeaderOnlyWhenTwoAreFoundAndSomeAreOutOfPlace) {
    const auto& customers = exchangeTemplateFor(ImportKind::customers).headers;
    // The mapping is indexed by template column and holds the file's column for it, or nothing
    // when the file has no such column.
    const auto mapping = mapColumnsByHeader({"Name", "Mobile", "VAT No", "City"}, customers);
    ASSERT_TRUE(mapping);
    ASSERT_EQ(mapping->size(), 16u);
    for (std::size_t c = 0; c < 16; ++c) {
        // File columns 0, 1, 2 and 3 feed template columns 1, 2, 4 and 6. The explicit optional
        // around 3 is needed because a plain integer and std::nullopt have no common type for the
        // conditional.
        const std::optional<std::size_t> expected = c == 1 ? 0 : c == 2 ? 1 : c == 4 ? 2 : c == 6 ? std::optional<std::size_t>(3) : std::nullopt;
        EXPECT_EQ((*mapping)[c], expected) << "column " << c + 1;
    }
    // Template column 4 reads file cell 2, which a two-cell row lacks, so it comes out empty
    // instead of being read out of bounds; column 1 reads cell 0.
    EXPECT_EQ(reorderRowByColumns({"عميل", "0500"}, *mapping)[4], "");  // past the row's end
    EXPECT_EQ(reorderRowByColumns({"عميل", "0500"}, *mapping)[1], "عميل");

    struct Case {
        const char* what;
        std::vector<std::string> firstRow;
        bool mapped;
    };
    // Mapping needs two recognised headers and at least one of them off its place. In the last
    // case the mobile belongs in column 2 but stands in 0, while the name already sits in column
    // 1, and that is enough.
    const std::vector<Case> cases = {
        {"the template's own header row", exchangeTemplateFor(ImportKind::vendors).headers, false},
        {"every recognised column in place", {"رمز العميل", "اسم العميل", "الجوال"}, false},
        {"one recognised header", {"x", "y", "الجوال"}, false},
        {"two out of place", {"الجوال", "اسم العميل"}, true},
    };
    for (const Case& c : cases) EXPECT_EQ(mapColumnsByHeader(c.firstRow, customers).has_value(), c.mapped) << c.what;
}

// Two decisions are tested together: which kind the rows really are, and whether the first row is
// a header to remove. The kind can switch between the two chart layouts in either direction; the
// items and customers cases keep the kind chosen.
TEST(ExchangeTemplates, PreparingAFileDetectsTheChartLayoutAndDropsOnlyAHeaderRow) {
    struct Case {
        const char* what;
        ImportKind chosen;
        Rows2 rows;
        ImportKind kind;
        std::size_t dataRows;
        bool byHeader;
    };
    // Header detection looks at the words of a cell, so a data row can be taken for a header, as
    // the postal code case shows. In the last case the customer headers are all in their places,
    // so no mapping applies either, and both rows remain.
    const std::vector<Case> cases = {
        {"vertical headers chosen as accounts", ImportKind::accounts, {{"كود الحساب", "اسم الحساب", "نوع القائمة المالية", "المستوى", "الكود الرئيسي"}, {"1", "x"}},
         ImportKind::accountsVertical, 1, false},
        {"template chart chosen as vertical", ImportKind::accountsVertical, {{"الرمز", "اسم الحساب", "رمز الحساب الأب"}, {"1", "x"}},
         ImportKind::accounts, 1, false},
        {"no marker in eight rows keeps the choice", ImportKind::accounts, {{"1", "a"}, {"2", "b"}}, ImportKind::accounts, 2, false},
        {"items whose first row is data", ImportKind::items, {{"1001", "صنف"}, {"1002", "صنف"}}, ImportKind::items, 2, false},
        {"a cell reading «الرمز البريدي» removes the first row", ImportKind::items, {{"1001", "الرمز البريدي"}, {"1002", "صنف"}},
         ImportKind::items, 1, false},
        {"customers matched by header", ImportKind::customers, {{"Name", "Mobile", "VAT No", "City"}, {"عميل", "0500", "3001", "الرياض"}},
         ImportKind::customers, 1, true},
        {"«رمز العميل» lacks the article and stays data", ImportKind::customers, {{"رمز العميل", "اسم العميل", "الجوال"}, {"C1", "x"}},
         ImportKind::customers, 2, false},
    };
    for (const Case& c : cases) {
        const PreparedRows p = prepareRowsForTemplate(c.rows, c.chosen);
        EXPECT_EQ(p.kind, c.kind) << c.what;
        // The flag must agree with the kinds: it is set exactly when the resulting kind differs
        // from the chosen one.
        EXPECT_EQ(p.layoutSwitched, c.kind != c.chosen) << c.what;
        EXPECT_EQ(p.rows.size(), c.dataRows) << c.what;
        EXPECT_EQ(p.matchedByHeader, c.byHeader) << c.what;
    }
    // The same rows as the customer case above, checked cell by cell. The header row is gone, so
    // rows[0] is the customer, and the tax number moves from file column 2 to template column 4.
    // No file column supplies column 0, which stays empty.
    const PreparedRows matched = prepareRowsForTemplate({{"Name", "Mobile", "VAT No", "City"}, {"عميل", "0500", "3001", "الرياض"}},
                                                        ImportKind::customers);
    EXPECT_EQ(matched.rows[0][1], "عميل");
    EXPECT_EQ(matched.rows[0][2], "0500");
    EXPECT_EQ(matched.rows[0][4], "3001");
    EXPECT_EQ(matched.rows[0][6], "الرياض");
    EXPECT_EQ(matched.rows[0][0], "");
}

// Every template is encoded and read back through the same reader that takes a user's file, so the
// headers offered for download are the ones an import receives.
TEST(ExchangeTemplates, TheTemplateWorkbookReadsBackAsHeadersAndSampleInTextCells) {
    for (const ExchangeTemplate& t : exchangeTemplates()) {
        const std::optional<std::string> bytes = encodeWorkbookRtl(exchangeTemplateWorkbook(t.kind));
        ASSERT_TRUE(bytes) << t.title;
        XlsxWorkbook book(*bytes);
        ASSERT_EQ(book.sheetCount(), 1u);
        EXPECT_EQ(book.sheetName(0), t.title);
        // A number cell can't keep a leading zero, as in a phone such as 0500, so no cell of the
        // template may be numeric.
        for (const XlsxRow& row : book.readSheet(0))
            for (const XlsxCell& cell : row) EXPECT_NE(cell.kind, XlsxCell::Kind::number) << t.title;
        const auto rows = spreadsheetRowsOfWorkbook(*bytes);
        ASSERT_TRUE(rows);
        ASSERT_EQ(rows->size(), 2u);
        EXPECT_EQ((*rows)[0], t.headers);
        std::vector<std::string> sample = t.sampleRow;
        // The sample is fitted to the length of the row read back, so the comparison covers just
        // the cells the reader returned, and a longer row must be padded with empty ones.
        sample.resize((*rows)[1].size());
        EXPECT_EQ((*rows)[1], sample) << t.title;
        EXPECT_EQ(exchangeTemplateFileName(t.kind), "نموذج-" + t.title + ".xlsx");
    }
    EXPECT_EQ(exchangeTemplates().size(), 6u);
    // Pins the numeric value of the last kind, since importKindFromName also accepts a number
    // written as text, as "0" shows below. Reordering the kinds would change what such a number
    // means.
    EXPECT_EQ(static_cast<int>(exchangeTemplates()[5].kind), 5);
    EXPECT_EQ(importKindFromName("accountsVertical"), ImportKind::accountsVertical);
    EXPECT_EQ(importKindFromName("0"), ImportKind::items);
    EXPECT_FALSE(importKindFromName("salaries"));
}

TEST(ExchangeRun, ProgressStepsAndErrorTextsAndSummaries) {
    // These pairs fit a twentieth of the rows, rounded up and held between 1 and 1000: 21 rows
    // give 2, 50000 would give 2500 but stop at 1000, and an empty file still gives 1, so the step
    // is never zero.
    const std::vector<std::pair<std::size_t, std::size_t>> steps = {{5000, 250}, {30, 2}, {10, 1}, {50000, 1000}, {0, 1}, {21, 2}};
    for (const auto& [rows, step] : steps) EXPECT_EQ(progressStep(rows), step) << rows;

    // A known constraint is recognised by its wording inside the text. Otherwise what follows the
    // last colon is shown, unless it is blank or too long for a row's reason, as 161 characters
    // are, when a general sentence replaces it.
    const std::vector<std::pair<std::string, std::string>> errors = {
        {"DbException: تعذّر الحفظ (UNIQUE constraint failed: items.code)", "الرمز مكرّر في الملف نفسه — وحّد الرمز أو اتركه فارغاً ليُولَّد"},
        {"DbException: x (NOT NULL constraint failed: items.name)", "حقل إلزامي فارغ في هذا السطر"},
        {"DbException: x (datatype mismatch)", "قيمة رقمية غير صالحة في أحد الأعمدة"},
        {"Exception: اسم الموظف مطلوب", "اسم الموظف مطلوب"},
        {"Exception: " + std::string(161, 'x'), "تعذّر حفظ السطر"},
        {"Exception:   ", "تعذّر حفظ السطر"},
        {"a: b: the last part", "the last part"},
    };
    for (const auto& [text, reason] : errors) EXPECT_EQ(importErrorText(text), reason) << text;
    // A failed number conversion surfaces as a standard exception whose text says nothing to a
    // user, so it gets the same reason as a datatype mismatch.
    EXPECT_EQ(importErrorTextOf(std::make_exception_ptr(std::invalid_argument("stod"))), "قيمة رقمية غير صالحة في أحد الأعمدة");
    EXPECT_EQ(importErrorTextOf(std::make_exception_ptr(ValidationError("الاسم مطلوب"))), "الاسم مطلوب");
    // The server's sentence is shown whole, without the tail of its reply; a broken rule named in a cause still
    // gives the row's reason.
    EXPECT_EQ(importErrorTextOf(std::make_exception_ptr(ConditionChangedException(kConditionChanged, R"({"condition":2})"))),
              kConditionChanged);
    EXPECT_EQ(importErrorTextOf(std::make_exception_ptr(DbException("تعذّر الحفظ: الخادم", "UNIQUE constraint failed: items.code"))),
              "الرمز مكرّر في الملف نفسه — وحّد الرمز أو اتركه فارغاً ليُولَّد");
    // With no cause to recognise, the message is kept whole, colon included, unlike the plain
    // texts above that are cut at their last colon.
    EXPECT_EQ(importErrorTextOf(std::make_exception_ptr(DbException("تعذّر الحفظ: الخادم لا يجيب"))), "تعذّر الحفظ: الخادم لا يجيب");

    struct Case {
        bool stopped;
        ImportCounters counters;
        std::string text;
        bool error;
    };
    // The counters are saved, updated and failed rows, in that order, and the updated ones are
    // part of the saved: 10 with 4 updated reads as ten records, not fourteen. Each case with a
    // failed row is marked as an error, while saving nothing is not one by itself.
    const std::vector<Case> summaries = {
        {false, {0, 0, 0}, "تم استيراد 0 سجل", false},
        {true, {3, 0, 1}, "أُوقف الاستيراد — تم استيراد 3 سجلات — فشل سطر واحد", true},
        {false, {10, 4, 0}, "تم استيراد 10 سجلات (حُدِّث منها 4)", false},
        // The count agrees with its noun: one and two by the noun alone, eleven and more in the accusative.
        {false, {1, 0, 0}, "تم استيراد سجل واحد", false},
        {false, {2, 1, 2}, "تم استيراد سجلان (حُدِّث منها 1) — فشل سطران", true},
        {false, {11, 0, 3}, "تم استيراد 11 سجلاً — فشل 3 أسطر", true},
    };
    for (const Case& c : summaries) {
        const ImportSummary s = importSummary(c.stopped, c.counters);
        EXPECT_EQ(s.text, c.text);
        EXPECT_EQ(s.error, c.error) << c.text;
    }
    // A column past the row's end reads as empty, so short rows need no length check by the
    // caller.
    EXPECT_EQ(importCell({"a"}, 3), "");
}

// The columns are code, name, statement type, level and parent code. The level column is blank
// throughout, so levels come from following parent codes, and a child without a statement type
// takes its category through its parent.
TEST(ExchangeTemplates, VerticalChartLevelsCategoriesAndOrder) {
    // The first accounts run from child to parent, so nothing can rely on the file's order.
    // "1101.0" is a code that passed through a number cell and must become 1101, which makes the
    // later 1101 a duplicate.
    const Rows2 rows = {
        {"كود الحساب", "اسم الحساب", "نوع القائمة المالية"},  // header: not digits
        {"1101.0", "عدد وأدوات", "", "", "11"},
        {"11", "موجودات ثابتة", "", "", "1"},
        {"1", "الأصول", "ميزانية عمومية", "", ""},
        {"1101", "مكرّر", "", "", "11"},  // the first row of a code wins
        {"2", "الخصوم", "ميزانية عمومية"},
        {"21", "القروض", "", "", "2"},
        {"22", "رأس المال", "", "", "2"},
        {"221", "جاري", "", "", "22"},
        {"4", "الإيرادات", "قائمة الدخل"},
        {"41", "مبيعات", "", "", "4"},
        {"5", "المصروفات", "قائمة الدخل"},
        {"6", "بلا نوع"},
        {"7", "المتاجرة", "حساب متاجرة"},
        {"11-2", "شرطة"},
        {"91", "أ", "", "", "92"},
        {"92", "ب", "", "", "91"},
        {"3101", "فرع موجود", "", "", "31"},
    };
    const std::vector<VerticalAccountEntry> entries = readVerticalChartRows(rows);
    std::map<std::string, VerticalAccountEntry> byCode;
    std::vector<std::string> order;
    for (const auto& e : entries) {
        // A repeated code would overwrite the earlier entry here, so the map can't reveal
        // duplicates by its size; order and entries keep them visible.
        byCode[e.code] = e;
        order.push_back(e.code);
    }
    struct Case {
        std::string code;
        std::int64_t level;
        std::string category;
        std::string nature;
    };
    // Account 22 becomes equity under the liability root 2 because of its name, and 221 inherits
    // that from 22. 6 has no type and falls back to expense. 3101 names a parent the file doesn't
    // contain and so stays at level 1.
    const std::vector<Case> cases = {
        {"1", 1, "asset", "debit"},       {"11", 2, "asset", "debit"},       {"1101", 3, "asset", "debit"},
        {"2", 1, "liability", "credit"},  {"21", 2, "liability", "credit"},  {"22", 2, "equity", "credit"},
        {"221", 3, "equity", "credit"},   {"4", 1, "revenue", "credit"},     {"41", 2, "revenue", "credit"},
        {"5", 1, "expense", "debit"},     {"6", 1, "expense", "debit"},      {"7", 1, "trading", "debit"},
        {"91", 2, "expense", "debit"},    {"92", 2, "expense", "debit"},     {"3101", 1, "expense", "debit"},
    };
    for (const Case& c : cases) {
        // The check must come before the lookups, because operator[] on a map inserts an empty
        // entry for a missing code.
        ASSERT_TRUE(byCode.count(c.code)) << c.code;
        EXPECT_EQ(byCode[c.code].level, c.level) << c.code;
        EXPECT_EQ(byCode[c.code].category, c.category) << c.code;
        EXPECT_EQ(byCode[c.code].nature, c.nature) << c.code;
    }
    EXPECT_EQ(byCode["1101"].name, "عدد وأدوات");
    EXPECT_FALSE(byCode.count("11-2"));
    // Eighteen rows less the header, the second 1101 and the dashed code leave fifteen, the number
    // of cases, so nothing extra was let through.
    EXPECT_EQ(entries.size(), cases.size());
    // Gives a code's position in the output. A missing code would give the list's length and could
    // pass as the later one, which the presence checks above rule out.
    auto at = [&](const std::string& code) { return std::find(order.begin(), order.end(), code) - order.begin(); };
    // The file lists 1101, 11 and 1 in that order; the output must turn them round so that a
    // parent precedes its children.
    EXPECT_LT(at("1"), at("11"));
    EXPECT_LT(at("11"), at("1101"));
    EXPECT_LT(at("91"), at("92"));  // a cycle: both level 2, in file order
}

}  // namespace
}  // namespace tesvar
