#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <optional>
#include <string>

#include "core/format/numbers.h"
#include "core/testing/temp_folder.h"
#include "database/gateway/local_database.h"

namespace tesvar {
namespace {

// One cell as SQLite hands it back, and what each typed read makes of it. The typed reads must agree with
// the loose converters every area used before them, so each case is checked against those too.
struct CellCase {
    const char* name;
    const char* sql;  // the column "c" of a one-row SELECT
    std::int64_t integer;
    double number;
    std::optional<std::int64_t> optionalInteger;
    std::optional<double> optionalNumber;
    bool flag;
    const char* textOr;  // with the fallback "-"
    std::optional<std::string> nonEmptyText;
};

const CellCase kCells[] = {
    {"null", "SELECT NULL AS c", 0, 0.0, std::nullopt, std::nullopt, false, "-", std::nullopt},
    {"integer", "SELECT 42 AS c", 42, 42.0, 42, 42.0, false, "42", "42"},
    {"one is the only true flag", "SELECT 1 AS c", 1, 1.0, 1, 1.0, true, "1", "1"},
    {"two is no flag", "SELECT 2 AS c", 2, 2.0, 2, 2.0, false, "2", "2"},
    {"negative one is no flag", "SELECT -1 AS c", -1, -1.0, -1, -1.0, false, "-1", "-1"},
    {"real truncates toward zero", "SELECT -2.75 AS c", -2, -2.75, -2, -2.75, false, "-2.75", "-2.75"},
    {"real with no fraction", "SELECT 5.0 AS c", 5, 5.0, 5, 5.0, false, "5.0", "5.0"},
    // A text is read as an integer only when it is one; the number read drops the grouping commas.
    {"text with grouping", "SELECT '1,200' AS c", 0, 1200.0, 0, 1200.0, false, "1,200", "1,200"},
    {"text with a fraction", "SELECT '12.5' AS c", 0, 12.5, 0, 12.5, false, "12.5", "12.5"},
    {"text integer", "SELECT ' -7 ' AS c", -7, -7.0, -7, -7.0, false, " -7 ", " -7 "},
    {"text one is a flag", "SELECT '1' AS c", 1, 1.0, 1, 1.0, true, "1", "1"},
    {"text true is no flag", "SELECT 'true' AS c", 0, 0.0, 0, 0.0, false, "true", "true"},
    {"no number reads zero, not none", "SELECT 'غرفة' AS c", 0, 0.0, 0, 0.0, false, "غرفة", "غرفة"},
    {"empty text is kept by textOr", "SELECT '' AS c", 0, 0.0, 0, 0.0, false, "", std::nullopt},
    {"beyond 64 bits reads zero", "SELECT 1e300 AS c", 0, 1e300, 0, 1e300, false, "1e+300", "1e+300"},
};

class RowReadsTest : public ::testing::TestWithParam<CellCase> {
protected:
    static void SetUpTestSuite() {
        folder_ = new testing::TempFolder;
        db_ = new LocalDatabase(folder_->file("reads.db"));
        db_->open();
    }
    static void TearDownTestSuite() {
        delete db_;
        delete folder_;
    }
    static testing::TempFolder* folder_;
    static LocalDatabase* db_;
};

testing::TempFolder* RowReadsTest::folder_ = nullptr;
LocalDatabase* RowReadsTest::db_ = nullptr;

TEST_P(RowReadsTest, EachReadAgreesWithTheLooseConverters) {
    const CellCase& c = GetParam();
    const Rows rows = db_->query(c.sql);
    ASSERT_EQ(rows.size(), 1u);
    const Row& row = rows[0];

    EXPECT_EQ(row.integer("c"), c.integer);
    EXPECT_EQ(row.integer("c"), toIntOrZero(row["c"]));
    EXPECT_DOUBLE_EQ(row.number("c"), c.number);
    EXPECT_DOUBLE_EQ(row.number("c"), toDoubleOrZero(row["c"]));
    EXPECT_EQ(row.optionalInteger("c"), c.optionalInteger);
    EXPECT_EQ(row.optionalNumber("c"), c.optionalNumber);
    EXPECT_EQ(row.flag("c"), c.flag);
    EXPECT_EQ(row.textOr("c", "-"), c.textOr);
    EXPECT_EQ(row.nonEmptyText("c"), c.nonEmptyText);
}

INSTANTIATE_TEST_SUITE_P(Cells, RowReadsTest, ::testing::ValuesIn(kCells),
                         [](const ::testing::TestParamInfo<CellCase>& info) {
                             std::string name;
                             for (const char* p = info.param.name; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

// A column the result does not have reads as a null cell, so a renamed column is no crash; the fallback and
// the "none" forms say it is missing.
TEST(RowReads, AMissingColumnReadsAsNull) {
    testing::TempFolder folder;
    LocalDatabase db(folder.file("missing.db"));
    db.open();
    const Rows rows = db.query("SELECT 7 AS present");
    ASSERT_EQ(rows.size(), 1u);
    const Row& row = rows[0];
    EXPECT_EQ(row.integer("present"), 7);
    EXPECT_EQ(row.integer("absent"), 0);
    EXPECT_EQ(row.number("absent"), 0.0);
    EXPECT_EQ(row.optionalInteger("absent"), std::nullopt);
    EXPECT_EQ(row.optionalNumber("absent"), std::nullopt);
    EXPECT_FALSE(row.flag("absent"));
    EXPECT_EQ(row.textOr("absent", "بلا"), "بلا");
    EXPECT_EQ(row.nonEmptyText("absent"), std::nullopt);
    // An empty row (a default one) reads the same way.
    const Row empty;
    EXPECT_EQ(empty.integer("x"), 0);
    EXPECT_EQ(empty.optionalNumber("x"), std::nullopt);
}

}  // namespace
}  // namespace tesvar
