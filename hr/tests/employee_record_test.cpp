// The employee record read from and written to a real row: the defaults of empty cells, the inclusion flags,
// the grade that keeps 0, the 49 columns in the table's order, and a round trip through the file.
#include <gtest/gtest.h>

#include "database/gateway/data_gateway.h"
#include "hr/records/employee.h"
#include "hr/testing/hr_fixture.h"

namespace tesvar {
namespace {

using testing::HrCompany;

// The id must be of a stored row, since front() on an empty result is undefined.
Row rowOf(HrCompany& company, std::int64_t id) {
    return company.db().query("SELECT * FROM hr_employees WHERE id = ?", {id}).front();
}

TEST(EmployeeRecord, EmptyCellsReadAsTheirDefaultsAndFlagsOnlyAsOne) {
    HrCompany company;
    const std::int64_t id = company.addEmployee({.code = "7", .name = "أحمد"});
    // NULL where the schema has defaults, as a row read from data another program wrote may hold.
    const Rows rows = company.db().query(
        "SELECT ? AS id, 12 AS code, 'أحمد' AS name, NULL AS nationality, NULL AS gender, NULL AS is_muslim,"
        " NULL AS id_type, NULL AS pay_method, NULL AS gosi_scheme, NULL AS status, NULL AS in_gosi, 0 AS in_qiwa,"
        " 2 AS in_mudad, 1 AS in_muqeem, 0 AS grade_id, 0 AS branch_id, '   ' AS name_en, '  0501  ' AS mobile",
        {id});
    const Employee e = employeeFromRow(rows.front());
    EXPECT_EQ(e.code, "12");  // a number in a text column reads through its text
    EXPECT_EQ(e.nationality, "SA");
    EXPECT_EQ(e.gender, "m");
    EXPECT_TRUE(e.is_muslim);
    EXPECT_EQ(e.id_type, "national");
    EXPECT_EQ(e.pay_method, "bank");
    EXPECT_EQ(e.gosi_scheme, "auto");
    EXPECT_EQ(e.status, "active");
    // The four flags cover each case: NULL falls back to true, 0 and 2 read false, 1 reads true. A
    // test for "not zero" would turn the 2 of in_mudad into true.
    EXPECT_TRUE(e.in_gosi);
    EXPECT_FALSE(e.in_qiwa);
    EXPECT_FALSE(e.in_mudad);
    EXPECT_TRUE(e.in_muqeem);
    // Zero is kept as a grade but means no branch, so the two ids can't share one conversion.
    EXPECT_EQ(e.grade_id, std::optional<std::int64_t>(0));
    EXPECT_EQ(e.branch_id, std::nullopt);
    // Text is trimmed first: three spaces become no value, and "  0501  " becomes "0501".
    EXPECT_EQ(e.name_en, std::nullopt);
    EXPECT_EQ(e.mobile, std::optional<std::string>("0501"));
}

TEST(EmployeeRecord, IsMuslimReadsTrueFromTrueAndOne) {
    HrCompany company;
    for (const char* cell : {"true", "1", "TRUE"}) {
        // The cell is bound as text and is the row's only column, so the reader must also cope
        // with rows that lack the other columns.
        const Rows rows = company.db().query("SELECT ? AS is_muslim", {std::string(cell)});
        EXPECT_TRUE(employeeFromRow(rows.front()).is_muslim) << cell;
    }
    EXPECT_FALSE(employeeFromRow(company.db().query("SELECT 0 AS is_muslim").front()).is_muslim);
}

TEST(EmployeeRecord, MapHasTheFortyNineColumnsOfTheTableInOrder) {
    HrCompany company;
    std::vector<std::string> tableColumns;
    // SQLite lists the columns in table order. The id is left out because the insert assigns it.
    for (const Row& row : company.db().query("PRAGMA table_info(hr_employees)"))
        if (row.text("name") != "id") tableColumns.push_back(row.text("name"));
    ASSERT_EQ(tableColumns.size(), 49u);
    EXPECT_EQ(employeeColumns(), tableColumns);

    Employee e;
    e.nationality = "eg";
    e.in_gosi = false;
    e.gosi_wage = 4000;
    const ValueMap map = employeeToMap(e);
    // A column absent from the map gives a null Value, the same as an empty field.
    const auto value = [&map](const std::string& column) {
        for (const auto& [c, v] : map)
            if (c == column) return v;
        return Value();
    };
    EXPECT_EQ(value("nationality"), Value("EG"));
    EXPECT_EQ(value("in_gosi"), Value(std::int64_t{0}));
    EXPECT_EQ(value("in_qiwa"), Value(std::int64_t{1}));
    // The whole number 4000 must still be written as a real.
    EXPECT_TRUE(value("gosi_wage").isReal());
    EXPECT_TRUE(value("security_level").isInt());
    EXPECT_TRUE(value("name_en").isNull());
}

TEST(EmployeeRecord, RoundTripThroughTheFileKeepsEveryField) {
    HrCompany company;
    Employee e;
    e.code = "5";
    e.name = "نورة";
    e.name_en = "Noura";
    // These values differ from the defaults for empty cells (SA, m, true, national), so a field
    // lost on the way would come back changed.
    e.nationality = "EG";
    e.gender = "f";
    e.is_muslim = false;
    e.id_type = "iqama";
    e.id_number = "2000000006";
    e.grade_id = 0;
    e.in_muqeem = false;
    e.gosi_wage = 4500.5;
    e.security_level = 3;
    e.muqeem_status = "valid";
    e.created_at = "2025-06-10T10:00:00";
    const SqlStatement insert = buildInsertStatement("hr_employees", employeeToMap(e));
    // The new row's id is set on the record before comparing, because the record read back carries
    // it.
    e.id = company.db().execute(insert.sql, insert.args);
    EXPECT_EQ(employeeFromRow(rowOf(company, *e.id)), e);
}

}  // namespace
}  // namespace tesvar
