// Pay items and an employee's pay lines: the pay in force on a date, the item catalogue's code rules and
// audit, and the hand-written lines with their refusals (an unreadable or negative amount never becomes a
// silent stop of the item) and their audit without amounts.
#include <gtest/gtest.h>

#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "database/gateway/data_gateway.h"
#include "hr/pay/pay_lines.h"
#include "hr/testing/hr_fixture.h"

namespace tesvar {
namespace {

using testing::HrCompany;

// A map forgets the order of the lines and keeps the last amount of a repeated code, so the order
// is checked apart, by index, at the end of the test below.
std::map<std::string, double> amountsByCode(const std::vector<EmployeePayLine>& lines) {
    std::map<std::string, double> out;
    for (const EmployeePayLine& line : lines) out[line.item_code] = line.amount;
    return out;
}

TEST(PayLines, ThePayInForceOnADate) {
    HrCompany company;
    company.seedHrDefaults();
    const std::int64_t e = company.addEmployee({.code = "1"});
    company.addPayLine(e, "BASIC", 5000, "2024-01-01");
    company.addPayLine(e, "BASIC", 6000, "2024-07-01");
    company.addPayLine(e, "HOUSING", 1500, "2024-01-01");
    // A line of 0 ends the item from its date: from 2024-09-01 the expected maps hold no HOUSING
    // key at all, rather than one with 0.
    company.addPayLine(e, "HOUSING", 0, "2024-09-01");
    // A deduction with a late sort, so that a kind other than earnings and a place at the end of
    // the list are covered too.
    company.db().execute("INSERT INTO hr_pay_items (code, name, kind, sort) VALUES ('FOOD', 'وجبات', 'deduction', 9)");
    company.addPayLine(e, "FOOD", 200, "2024-01-01");
    company.addPayLine(e, "BASIC", 9000, "2025-06-11");  // tomorrow for the fixture's clock
    PayService pay(company.context());
    struct Case {
        std::optional<std::string> date;
        std::map<std::string, double> expected;
    };
    // The dates sit on the edges. 2024-06-30 is the last day of the 5000 and 2024-07-01 the first
    // of the 6000, so a line counts from its own date on. Before the first line the answer is
    // empty, not an error.
    const Case cases[] = {
        {"2023-12-31", {}},
        {"2024-06-30", {{"BASIC", 5000}, {"HOUSING", 1500}, {"FOOD", 200}}},
        {"2024-07-01", {{"BASIC", 6000}, {"HOUSING", 1500}, {"FOOD", 200}}},
        {"2024-09-01", {{"BASIC", 6000}, {"FOOD", 200}}},
        {std::nullopt, {{"BASIC", 6000}, {"FOOD", 200}}},  // today: tomorrow's raise does not count yet
        {"2025-06-11", {{"BASIC", 9000}, {"FOOD", 200}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(amountsByCode(pay.effectivePayLines(e, c.date)), c.expected) << c.date.value_or("today");
    // The order is the order the items are first met: newest date first, then item sort.
    const auto lines = pay.effectivePayLines(e, "2024-06-30");
    // An assertion that stops the test, because the three reads below would run past the end of a
    // shorter list. On this date the three lines in force all start on 2024-01-01, so only the
    // item sort decides their order.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].item_code, "BASIC");
    EXPECT_EQ(lines[1].item_code, "HOUSING");
    EXPECT_EQ(lines[2].item_code, "FOOD");
}

TEST(PayLines, AddingALineWritesOverTheSameDateAndRefusesWhatIsNoAmount) {
    HrCompany company;
    company.seedHrDefaults();
    const std::int64_t e = company.addEmployee({.code = "1"});
    const std::int64_t basic = company.payItemId("BASIC");
    const std::int64_t contract = company.addContract(e, "active");
    // Written by SQL to give the line a contract and the date that is typed below in another form.
    company.db().execute("INSERT INTO hr_emp_pay (employee_id, item_id, amount, valid_from, contract_id) VALUES (?, ?, 3000, '2025-01-01', ?)",
                         {e, basic, contract});
    PayService pay(company.context());

    // A contract's line written again by hand becomes a hand-written line with the reason typed.
    pay.addPayLine(e, basic, "1/1/2025", std::string("  ترقية "), "3,500");
    // One row shows that "1/1/2025" was read as 2025-01-01 and replaced the contract's line. The
    // thousands comma in "3,500" is accepted, the link to the contract is cleared and the note
    // loses its outer spaces.
    Rows rows = company.db().query("SELECT amount, contract_id, note FROM hr_emp_pay WHERE employee_id = ?", {e});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_DOUBLE_EQ(toDoubleOrZero(rows[0]["amount"]), 3500);
    EXPECT_TRUE(rows[0]["contract_id"].isNull());
    EXPECT_EQ(rows[0].text("note"), "ترقية");
    // Another date is a new line; the earlier one stays as history. A typed 0 stops the item.
    pay.addPayLine(e, basic, "2025-03-01", std::nullopt, "0");
    EXPECT_EQ(company.count("hr_emp_pay", "employee_id = " + std::to_string(e)), 2);
    // BASIC is this employee's one item, so the line of 0 leaves nothing in force on that date,
    // although both rows are still stored.
    EXPECT_TRUE(pay.effectivePayLines(e, "2025-03-01").empty());

    // Taken after the accepted writes; comparing it once after the loop shows that no refusal
    // changed anything the dump covers.
    const std::string before = company.dump();
    struct Refusal {
        const char* date;
        const char* amount;
        std::string message;
    };
    // The first two rows fail on the date with a good amount, the others on the amount with a good
    // date, so each message has one possible cause. "12abc" must be refused whole, not read as 12,
    // and an empty amount is not a 0, which would stop the item.
    const Refusal refusals[] = {
        {"", "100", "تاريخ السريان غير صحيح"},
        {"1446/5/3", "100", "تاريخ السريان غير صحيح"},
        {"2025-04-01", "مئة", "المبلغ غير صحيح"},
        {"2025-04-01", "", "المبلغ غير صحيح"},
        {"2025-04-01", "12abc", "المبلغ غير صحيح"},
        {"2025-04-01", "-50", "بنود الأجر لا تكون سالبة"},
    };
    for (const Refusal& r : refusals) {
        try {
            pay.addPayLine(e, basic, r.date, std::nullopt, r.amount);
            // Reached only when nothing was thrown. It records a failure without leaving the loop,
            // so the remaining rows still run.
            ADD_FAILURE() << r.date << " / " << r.amount << " was taken";
        } catch (const ValidationError& error) {
            EXPECT_EQ(std::string(error.what()), r.message) << r.amount;
        }
    }
    EXPECT_EQ(company.dump(), before);
}

TEST(PayLines, WritesNeedBothRightsAndTheirAuditNamesNoAmount) {
    HrCompany company;
    company.seedHrDefaults();
    const std::int64_t e = company.addEmployee({.code = "1"});
    const std::int64_t basic = company.payItemId("BASIC");
    // Each set holds one of the two rights, and neither is enough alone to add a line. The default
    // context used further down is allowed both to add and to delete.
    for (const std::set<std::string>& rights : {std::set<std::string>{"hr.salary"}, std::set<std::string>{"hr.employees"}}) {
        PayService pay(company.context(rights));
        EXPECT_THROW(pay.addPayLine(e, basic, "2025-01-01", std::nullopt, "100"), ValidationError);
    }
    EXPECT_EQ(company.count("hr_emp_pay"), 0);

    PayService pay(company.context());
    pay.addPayLine(e, basic, "2025-01-01", std::nullopt, "1500");
    // The table holds a single row at this point, so the first row's id is the id of the line just
    // added.
    const std::int64_t line = toIntOrZero(company.db().query("SELECT id FROM hr_emp_pay")[0]["id"]);
    PayService clerk(company.context(std::set<std::string>{"hr.employees"}));
    EXPECT_THROW(clerk.deletePayLine(line), ValidationError);
    pay.deletePayLine(line);
    pay.deletePayLine(line);  // gone already: no error, no second audit row
    EXPECT_EQ(company.count("hr_emp_pay"), 0);
    const Rows audit = company.db().query("SELECT action, entity, entity_id, details FROM audit_log ORDER BY id");
    // Two rows, one for the add and one for the first delete: the refused calls and the repeated
    // delete leave no trace here.
    ASSERT_EQ(audit.size(), 2u);
    const std::string item = std::to_string(basic);
    EXPECT_EQ(audit[0].text("action"), "hr_pay");
    EXPECT_EQ(audit[0].text("details"), item + " @ 2025-01-01");
    EXPECT_EQ(audit[1].text("action"), "hr_pay_delete");
    EXPECT_EQ(audit[1].text("entity"), "hr_employee");
    // The audit points at the employee, not at the pay line, whose row no longer exists after the
    // delete. The details carry the item's id and the line's date.
    EXPECT_EQ(audit[1]["entity_id"], Value(e));
    EXPECT_EQ(audit[1].text("details"), item + " @ 2025-01-01");
    for (const Row& row : audit) EXPECT_EQ(row.text("details").find("1500"), std::string::npos);
}

TEST(PayItems, CodesAreUpperCasedAndTheContractCodesStay) {
    HrCompany company;
    company.seedHrDefaults();
    PayService pay(company.context());
    const std::int64_t basic = company.payItemId("BASIC");

    PayItem food{.code = " food ", .name = " وجبات "};
    // The item is passed by reference and comes back as it was stored: trimmed, with the code in
    // upper case.
    pay.savePayItem(food);
    EXPECT_EQ(food.code, "FOOD");
    EXPECT_EQ(food.name, "وجبات");

    struct Case {
        const char* what;
        PayItem item;
        std::optional<std::string> message;
    };
    // The rows lean on what was saved before: "food" is refused because it becomes FOOD, which the
    // save above already took. The last row changes the name of BASIC and is accepted, since its
    // code is the same once upper-cased.
    const Case cases[] = {
        {"blank code", {.code = "  ", .name = "بدل"}, "رمز البند واسمه مطلوبان"},
        {"blank name", {.code = "X", .name = " "}, "رمز البند واسمه مطلوبان"},
        {"code held", {.code = "food", .name = "آخر"}, "رمز البند مستعمل: FOOD"},
        {"BASIC renamed", {.id = basic, .code = "SALARY", .name = "الأساسي"}, "رمز البند BASIC يكتبه العقد — لا يتغيّر"},
        {"BASIC typed lower", {.id = basic, .code = "basic", .name = "الراتب الأساسي", .kind = "deduction"}, std::nullopt},
    };
    for (const Case& c : cases) {
        // A copy, because the save rewrites its argument and the cases are const.
        PayItem item = c.item;
        try {
            pay.savePayItem(item);
            EXPECT_FALSE(c.message) << c.what;
        } catch (const ValidationError& error) {
            // Must stop the test when no refusal was expected, since the next line dereferences
            // the optional.
            ASSERT_TRUE(c.message) << c.what << ": " << error.what();
            EXPECT_EQ(std::string(error.what()), *c.message) << c.what;
        }
    }
    const Rows stored = company.db().query("SELECT code, name, kind FROM hr_pay_items WHERE id = ?", {basic});
    EXPECT_EQ(stored[0].text("code"), "BASIC");
    EXPECT_EQ(stored[0].text("name"), "الراتب الأساسي");
    EXPECT_EQ(stored[0].text("kind"), "earning");  // the contract's items stay earnings

    const Rows audit = company.db().query("SELECT action, entity, details FROM audit_log WHERE entity = 'hr_pay_item' ORDER BY id");
    // One creation for FOOD and one update for BASIC; the refused saves write no audit row.
    ASSERT_EQ(audit.size(), 2u);
    EXPECT_EQ(audit[0].text("action"), "create");
    // FOOD was given only a code and a name, so this text also pins the defaults of a new item.
    EXPECT_EQ(audit[0].text("details"), "FOOD earning gosi=0 eos=1 leave=1 absence=1 fixed=1 active=1");
    EXPECT_EQ(audit[1].text("action"), "update");

    PayService clerk(company.context(std::set<std::string>{"hr.view"}));
    PayItem other{.code = "TIPS", .name = "إكراميات"};
    EXPECT_THROW(clerk.savePayItem(other), ValidationError);
    EXPECT_EQ(company.count("hr_pay_items", "code = 'TIPS'"), 0);

    // A new item typed as basic where no BASIC exists is stored as BASIC.
    company.db().execute("DELETE FROM hr_pay_items WHERE code = 'BASIC'");
    // It carries no id, so it is saved as a new item and the rule against renaming BASIC does not
    // stand in its way.
    PayItem again{.code = "basic", .name = "الأساسي"};
    pay.savePayItem(again);
    EXPECT_EQ(again.code, "BASIC");
    EXPECT_EQ(pay.listPayItems(true).size(), pay.listPayItems().size());
}

}  // namespace
}  // namespace tesvar
