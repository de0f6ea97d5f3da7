/*
 * Checks how an SQL text is classified by its leading word, how a statement with its arguments is
 * turned into JSON and read back, how single values read as text, and which letters random codes
 * use. No database is opened: each test calls its functions directly and compares the results, so
 * the tests share no state and can run in any order. The classification cases are a table fed to
 * one parameterised test.
 */
#include <gtest/gtest.h>

#include <set>

#include "database/gateway/data_gateway.h"
#include "database/gateway/sql_json.h"

namespace tesvar {
namespace {

struct KindCase {
    const char* sql;
    StatementKind kind;
};

class StatementKindTest : public ::testing::TestWithParam<KindCase> {};

// The SQL text is streamed into the failure message because the generated test names carry only an
// index.
TEST_P(StatementKindTest, FirstWordAfterWhiteSpaceDecides) {
    EXPECT_EQ(statementKind(GetParam().sql), GetParam().kind) << GetParam().sql;
}

// A word counts only when complete, so INSER is other. Comments are not skipped, and a leading
// WITH or REPLACE gives other even though the statement writes rows.
INSTANTIATE_TEST_SUITE_P(
    Cases, StatementKindTest,
    ::testing::Values(KindCase{"INSERT INTO t VALUES (1)", StatementKind::insert},
                      KindCase{"  insert or ignore into t values (1)", StatementKind::insert},
                      KindCase{"INSERT OR REPLACE INTO t VALUES (1)", StatementKind::insert},
                      KindCase{"\t\r\n\v\fupdate t set a = 1", StatementKind::update},
                      KindCase{"DeLeTe FROM t", StatementKind::delete_},
                      KindCase{"REPLACE INTO t VALUES (1)", StatementKind::other},
                      KindCase{"WITH x AS (SELECT 1) INSERT INTO t SELECT * FROM x", StatementKind::other},
                      KindCase{"/* c */ UPDATE t SET a = 1", StatementKind::other},
                      KindCase{"-- c\nDELETE FROM t", StatementKind::other},
                      KindCase{"SELECT 1", StatementKind::other},
                      KindCase{"", StatementKind::other},
                      KindCase{"INSER", StatementKind::other},
                      // No-break space, en quad, ideographic space, byte-order mark, next line.
                      KindCase{"\u00A0\u2000\u3000\uFEFF\u0085INSERT INTO t VALUES (1)", StatementKind::insert},
                      KindCase{"\u200A\u2028\u2029\u202F\u205F\u1680update t set a=1", StatementKind::update},
                      // Zero-width space is not white space here.
                      KindCase{"\u200BINSERT INTO t VALUES (1)", StatementKind::other}));

// Compares the dumped text, not parsed objects, so a change in member order fails too.
TEST(SqlStatementJson, MembersInOrderWithArgs) {
    const SqlStatement st("INSERT INTO t (a, b, c, d) VALUES (?, ?, ?, ?)", {nullptr, 7, 2.5, "نص"});
    EXPECT_EQ(sqlStatementToMap(st).dump(),
              R"j({"sql":"INSERT INTO t (a, b, c, d) VALUES (?, ?, ?, ?)","args":[null,7,2.5,"نص"]})j");
}

TEST(SqlStatementJson, EmptyArgsIsAnEmptyList) {
    EXPECT_EQ(sqlStatementToMap(SqlStatement("SELECT 1")).dump(), R"({"sql":"SELECT 1","args":[]})");
}

TEST(SqlStatementJson, RoundTripKeepsIntegerAndRealApart) {
    const SqlStatement st("X", {5, 5.0, Bytes{0, 255}, nullptr, "a"});
    const SqlStatement back = sqlStatementFromJson(OrderedJson::parse(sqlStatementToMap(st).dump()));
    EXPECT_EQ(back, st);
    // Checks the kinds separately, so the test does not rely on equality telling 5 from 5.0.
    EXPECT_TRUE(back.args[0].isInt());
    EXPECT_TRUE(back.args[1].isReal());
}

TEST(ValueText, FormsOfEachKind) {
    EXPECT_EQ(Value().toText(), "");
    EXPECT_EQ(Value(-42).toText(), "-42");
    // A whole real keeps its decimal, so its text differs from that of the integer 5.
    EXPECT_EQ(Value(5.0).toText(), "5.0");
    EXPECT_EQ(Value(2.5).toText(), "2.5");
    EXPECT_EQ(Value(0.1).toText(), "0.1");
    EXPECT_EQ(Value("نص").toText(), "نص");
    EXPECT_EQ(Value(true).intValue(), 1);
}

TEST(RandomCode, TenLettersFromTheAlphabetWithoutLookAlikes) {
    // Leaves out I, O, 0 and 1: 24 letters and 8 digits make 32.
    const std::string alphabet = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    std::set<char> seen;
    for (int i = 0; i < 2000; ++i) {
        const std::string code = randomCode();
        ASSERT_EQ(code.size(), 10u);
        for (char c : code) {
            ASSERT_NE(alphabet.find(c), std::string::npos) << code;
            // Together with the membership check above, 32 distinct characters mean exactly this
            // alphabet is in use.
            seen.insert(c);
        }
    }
    // 20 000 draws over 32 letters: every letter shows up.
    EXPECT_EQ(seen.size(), 32u);
}

}  // namespace
}  // namespace tesvar
