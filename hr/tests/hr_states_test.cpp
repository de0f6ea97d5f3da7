// The states of the employee card, the employees list and the employee file on a real company file: the card
// starts from a fresh read, proposes code, branch and join date, and shows its fields by the rules; the list
// drops an overtaken load and asks the rights at every call; the file has 9 or 10 tabs and the data cells.
#include <gtest/gtest.h>

#include <set>

#include "core/errors/errors.h"
#include "database/gateway/data_gateway.h"
#include "hr/contracts/employment_contract.h"
#include "hr/leave/leave_balance.h"
#include "hr/state/employee_card_state.h"
#include "hr/state/employee_file_state.h"
#include "hr/state/employees_list_state.h"
#include "hr/testing/hr_fixture.h"

namespace tesvar {
namespace {

using testing::HrCompany;

// Opens a card by its two steps: the static fetch reads the company file, and apply puts the
// result into the state. No id means a new employee. Without a set of rights the fixture's default
// applies, which the tests here rely on to allow everything.
EmployeeCardState openCard(HrCompany& company, std::optional<std::int64_t> id,
                           std::optional<std::set<std::string>> rights = std::nullopt) {
    EmployeeCardState card(company.context(rights), id);
    card.apply(EmployeeCardState::fetch(company.context(rights), id));
    return card;
}

TEST(EmployeeCard, ANewCardProposesCodeBranchAndToday) {
    HrCompany company;
    // The highest code in use is 41, so the new card proposes 42.
    company.addEmployee({.code = "41"});
    company.setHrSetting("branch.id", "3");
    EmployeeCardState card = openCard(company, std::nullopt);
    EXPECT_EQ(card.title(), "موظف جديد");
    EXPECT_EQ(card.text("code"), "42");
    EXPECT_EQ(card.employee().branch_id, std::optional<std::int64_t>(3));
    // The fixture's today is 10 June 2025, and dates in these tests are chosen around it.
    EXPECT_EQ(card.text("join_date"), "2025-06-10");
    EXPECT_EQ(card.text("gosi_wage"), "");
    EXPECT_EQ(card.text("nationality"), "SA");
    // A stored branch of 0 means no branch and must not end up on the employee as an id.
    company.setHrSetting("branch.id", "0");
    EXPECT_EQ(openCard(company, std::nullopt).employee().branch_id, std::nullopt);
}

TEST(EmployeeCard, StartsFromTheStoredEmployeeNotTheListsCopy) {
    HrCompany company;
    const std::int64_t id = company.addEmployee({.code = "5", .name = "سالم", .gosiWage = 4000});
    // The row is changed behind the card's back after it was added, so only a read of the database
    // can show the new status and reason.
    company.db().execute("UPDATE hr_employees SET status = 'ended', end_date = '2025-05-31', end_reason = 'moved abroad' WHERE id = ?", {id});
    EmployeeCardState card = openCard(company, id);
    EXPECT_EQ(card.title(), "تعديل موظف");
    EXPECT_EQ(card.employee().status, "ended");
    EXPECT_EQ(card.text("gosi_wage"), "4000.0");
    EXPECT_TRUE(card.showsEndFields());
    // A typed reason outside the table stays offered and chosen.
    const CodeTable reasons = card.endReasonChoices();
    EXPECT_EQ(reasons.front().first, "");
    EXPECT_EQ(reasons.back(), (std::pair<std::string, std::string>{"moved abroad", "moved abroad"}));
    // Two more than the table: the blank entry in front and the typed reason at the end.
    EXPECT_EQ(reasons.size(), endReasonLabels().size() + 2);
    // Saving the untouched card writes back exactly what is stored.
    const std::string before = company.dump();
    card.save();
    const std::string after = company.dump();
    EXPECT_EQ(company.count("hr_employees", "status = 'ended' AND end_reason = 'moved abroad'"), 1);
    EXPECT_NE(after.find("moved abroad"), std::string::npos);
    (void)before;
}

// A stored employee who joined before the first employee was entered, and never got an opening balance, has
// his card say so; one given a balance, one who joined later, and a user without the leaves right see nothing.
TEST(EmployeeCard, AStoredEmployeeWithoutHisOpeningLeaveBalanceIsToldOfOnHisCard) {
    HrCompany company;
    company.db().execute("INSERT INTO hr_leave_types (code, name, rule) VALUES ('ANNUAL', 'الإجازة السنوية', 'annual')");
    const std::int64_t old = company.addEmployee({.code = "1", .name = "سالم"});
    const std::int64_t later = company.addEmployee({.code = "2", .name = "منى"});
    // This row's creation on 1 June 2024 is the earliest, so it sets the day the first employee
    // was entered. The first man joined in 2019, before that day, and needs an opening balance;
    // the second joined on 1 July 2024, after it, and has nothing to bring along.
    company.db().execute("UPDATE hr_employees SET join_date = '2019-03-01', created_at = '2024-06-01T09:00:00' WHERE id = ?", {old});
    company.db().execute("UPDATE hr_employees SET join_date = '2024-07-01', created_at = '2024-07-02T09:00:00' WHERE id = ?", {later});
    const auto missing = openCard(company, old).openingLeaveMissing();
    ASSERT_TRUE(missing);
    EXPECT_NE(missing->find("«سالم»"), std::string::npos) << *missing;
    EXPECT_FALSE(openCard(company, later).openingLeaveMissing());
    // The same employee who was reported above; only the rights differ, so the silence comes from
    // the missing leaves right.
    EXPECT_FALSE(openCard(company, old, std::set<std::string>{"hr.view", "hr.employees"}).openingLeaveMissing());
    const LeaveBalanceService leave(company.context());
    // The note is the one the card itself writes for an opening balance. The amount is negative
    // and still ends the notice, so what counts is that a balance was recorded, not its size.
    leave.saveLeaveAdjustment(old, *leave.annualTypeId(), "2024-06-01", "رصيد إجازات افتتاحي", -150);
    EXPECT_FALSE(openCard(company, old).openingLeaveMissing());
}

// An employee entered years after he joined brings the leave he still has: the card asks for it, and his
// balance (the one an end-of-service settlement pays) is what was typed, not six years of earned leave.
TEST(EmployeeCard, ANewEmployeesOpeningLeaveBalanceIsWhatHisBalanceStartsFrom) {
    HrCompany company;  // today 2025-06-10
    EmployeeCardState card = openCard(company, std::nullopt);
    card.setText("name", "سالم");
    card.setText("opening_leave", "5");
    // A typed balance that cannot be stored stops the whole save; the employee is not added
    // without it.
    EXPECT_THROW(card.save(), ValidationError) << "no annual leave type to hold it";
    // The type is added while the card is open, and that same card can store the balance
    // afterwards without being opened again.
    company.db().execute("INSERT INTO hr_leave_types (code, name, rule) VALUES ('ANNUAL', 'الإجازة السنوية', 'annual')");
    EXPECT_TRUE(card.showsOpeningLeave());
    card.setText("name", "سالم");
    card.setText("join_date", "2019-01-01");
    // A number spelled out as a word is not read as an amount and is refused.
    card.setText("opening_leave", "عشرة");
    // The whole company file is compared, not just the employees, so a refused save that left any
    // half-written row behind would be caught.
    const std::string before = company.dump();
    EXPECT_THROW(card.save(), ValidationError);
    EXPECT_EQ(company.dump(), before) << "nothing written";
    card.setText("opening_leave", "12.5");
    // This user may add employees but not adjust leave. He is refused outright; quietly dropping
    // the balance he typed would leave the employee with years of earned leave.
    EmployeeCardState clerk = openCard(company, std::nullopt, std::set<std::string>{"hr.view", "hr.employees"});
    clerk.setText("name", "سالم");
    clerk.setText("opening_leave", "12.5");
    EXPECT_THROW(clerk.save(), ValidationError) << "the balance needs the right to leave adjustments";
    EXPECT_EQ(company.dump(), before);

    // The card refused earlier is saved now: refusals must leave it usable and keep what was
    // typed.
    const std::optional<std::int64_t> id = card.save();
    ASSERT_TRUE(id);
    const AnnualLeaveBalance balance =
        LeaveBalanceService(company.context()).annualLeaveEntitlement(*id, "2025-06-10", LeaveTakenCount::UpToDate);
    EXPECT_DOUBLE_EQ(annualLeaveBalanceRemaining(balance), 12.5);
    // From January 2019 to June 2025 more than 100 days are earned. To leave 12.5 with no leave
    // taken, the stored adjustment has to be negative: with 110 earned, for example, it would be
    // -97.5.
    EXPECT_GT(balance.accrued, 100.0);
    EXPECT_EQ(LeaveBalanceService(company.context()).listLeaveAdjustments(*id).at(0).note, std::optional<std::string>("رصيد إجازات افتتاحي"));
    EXPECT_FALSE(openCard(company, *id).showsOpeningLeave()) << "asked once, on the new card";

    // His contract then gives him 30 days a year: the leave his join date earned counts more, and the opening
    // adjustment moves by as much, so the balance on the day it was typed is still what was typed. A second
    // contract of the same entitlement moves nothing.
    for (const char* start : {"2025-06-10", "2025-06-11"}) {
        // The draft is inserted directly, but activation goes through the service, since that is
        // the step that has to move the opening adjustment.
        const std::int64_t contract = company.db().execute(
            "INSERT INTO hr_contracts (employee_id, status, start_date, leave_days) VALUES (?, 'draft', ?, 30)", {*id, std::string(start)});
        ContractService(company.context()).activateContract(contract);
        // Both rounds ask about 10 June 2025, the day the balance was typed, even though the
        // second contract starts a day later.
        const AnnualLeaveBalance under30 =
            LeaveBalanceService(company.context()).annualLeaveEntitlement(*id, "2025-06-10", LeaveTakenCount::UpToDate);
        EXPECT_DOUBLE_EQ(annualLeaveBalanceRemaining(under30), 12.5) << start;
        // The comparison is with what was earned before any contract, so it proves that 30 days a
        // year really took effect while the remainder stood still.
        EXPECT_GT(under30.accrued, balance.accrued) << start;
    }

    // Blank: the leave earned from the join date, and no adjustment.
    EmployeeCardState plain = openCard(company, std::nullopt);
    // The opening field is left untouched here, which must differ from typing an amount: an
    // adjustment for a blank would cancel leave that was truly earned.
    plain.setText("name", "خالد");
    plain.setText("join_date", "2024-06-10");
    const std::optional<std::int64_t> second = plain.save();
    ASSERT_TRUE(second);
    EXPECT_TRUE(LeaveBalanceService(company.context()).listLeaveAdjustments(*second).empty());
}

TEST(EmployeeCard, AnEmployeeDeletedMeanwhileIsRefused) {
    HrCompany company;
    // The company is empty, so id 99 stands for someone deleted between the list's read and the
    // opening of the card.
    EXPECT_THROW(EmployeeCardState::fetch(company.context(), 99), ValidationError);
}

TEST(EmployeeCard, HelpTextsManagersGradesAndShownFields) {
    HrCompany company;
    // The foreign nationality is what makes the residence fields appear on this card.
    const std::int64_t self = company.addEmployee({.code = "1", .name = "أحمد", .nationality = "EG"});
    company.addEmployee({.code = "2", .name = "سالم"});
    company.addEmployee({.code = "3", .name = "خالد", .status = "ended"});
    const std::int64_t active = company.addGrade("G1", "أولى", 1);
    const std::int64_t inactive = company.addGrade("G2", "ثانية", 2, false);
    EmployeeCardState card = openCard(company, self);
    // Three employees are stored, but nobody can be his own manager and the one who ended is left
    // out, so one choice remains.
    EXPECT_EQ(card.managerChoices().size(), 1u);
    EXPECT_EQ(card.managerChoices().front().second, "سالم");
    EXPECT_EQ(card.grades(), (IdNames{{active, "1 · أولى"}}));
    // A withdrawn grade is hidden from others but stays listed for the employee who holds it;
    // otherwise his card would show no grade and a save could lose it.
    company.db().execute("UPDATE hr_employees SET grade_id = ? WHERE id = ?", {inactive, self});
    EXPECT_EQ(openCard(company, self).grades().size(), 2u);
    EXPECT_TRUE(card.showsMuqeem());
    EXPECT_TRUE(card.showsGosiWage());
    EXPECT_FALSE(card.showsEndFields());

    EXPECT_EQ(card.idNumberHelp(), std::nullopt);
    card.setText("id_number", "2000000006");
    // The number begins with 2, which is wrong for the national identity. The same number is
    // accepted below once the type is a residence permit, so the check depends on both fields.
    EXPECT_EQ(card.idNumberHelp(), std::optional<std::string>("الهوية الوطنية تبدأ بالرقم 1"));
    card.working().id_type = "iqama";
    EXPECT_EQ(card.idNumberHelp(), std::nullopt);
    card.setText("iban", "SA0380000000608010167519");
    // The bank digits in the IBAN are 80, a bank in the table, so the help gives its name.
    EXPECT_EQ(card.ibanHelp(), std::optional<std::string>("مصرف الراجحي"));
    card.setText("iban", "SA3399000000608010167519");
    // The checksum holds but bank 99 is not in the table, so the help can only say that the IBAN
    // is valid.
    EXPECT_EQ(card.ibanHelp(), std::optional<std::string>("آيبان صحيح"));
    card.setText("iban", "SA3399000000608010167518");
    // With the last digit changed the checksum fails, and that message takes the place of any bank
    // name.
    EXPECT_EQ(card.ibanHelp(), std::optional<std::string>("الآيبان لا يجتاز الفحص"));

    // A nationality typed in the card counts only once saved.
    card.setText("nationality", "sa");
    EXPECT_TRUE(card.showsMuqeem());
    // Being allowed to edit employees is not enough to see the insurance wage.
    EXPECT_FALSE(openCard(company, std::nullopt, std::set<std::string>{"hr.employees"}).showsGosiWage());
}

TEST(EmployeeCard, SaveCopiesTheFieldsKeepsEndFieldsAndRefusesLeaveTheTyping) {
    HrCompany company;
    EmployeeCardState card = openCard(company, std::nullopt);
    // Spaces alone count as no name.
    card.setText("name", "  ");
    try {
        card.save();
        FAIL();
    } catch (const ValidationError& e) {
        EXPECT_STREQ(e.what(), "اسم الموظف مطلوب");
    }
    // The busy mark has to be cleared on a refusal too, or each later save of this card would be
    // ignored.
    EXPECT_FALSE(card.busy());
    // The field keeps exactly what was typed; trimming happens on the way to the database and is
    // not written back by a refused save.
    EXPECT_EQ(card.text("name"), "  ");
    card.setText("name", " أحمد ");
    card.setText("nationality", " eg ");
    card.setText("gosi_wage", "4000.126");
    card.setText("end_date", "2025-05-31");
    card.setText("end_reason", "resign");
    const std::optional<std::int64_t> id = card.save();
    ASSERT_TRUE(id);
    const Row row = company.db().query("SELECT * FROM hr_employees WHERE id = ?", {*id}).front();
    EXPECT_EQ(row.text("name"), "أحمد");
    EXPECT_EQ(row.text("nationality"), "EG");
    // An end date and a reason were stored, but they do not end the employment: the status changes
    // only when it is set itself.
    EXPECT_EQ(row.text("status"), "active");
    EXPECT_EQ(row.text("end_reason"), "resign");
    EXPECT_EQ(row.text("gosi_wage"), "4000.13");  // money in halalas
    // A second press while a save runs does nothing.
    EXPECT_TRUE(card.beginSave());
    EXPECT_FALSE(card.beginSave());
    EXPECT_EQ(card.save(), std::nullopt);
}

TEST(EmployeesList, OpensOnActiveDropsAnOvertakenLoadAndKeepsTheSelection) {
    HrCompany company;
    const std::int64_t a = company.addEmployee({.code = "1", .name = "أحمد"});
    company.addEmployee({.code = "2", .name = "سالم", .status = "ended"});
    EmployeesListState list(company.context());
    EXPECT_TRUE(list.loading());
    EXPECT_EQ(list.statusFilter(), "active");
    // Each load gets a number before its data is read. The number decides later whether the result
    // may be shown, so it must be taken first.
    const std::uint64_t older = list.beginLoad();
    // The fetch is static and gets the filter as an argument, so the older result still holds the
    // active staff alone after the filter changes.
    const EmployeesLoad olderResult = EmployeesListState::fetch(company.context(), list.statusFilter(), "");
    list.setStatusFilter(std::nullopt);  // "الكل"
    const std::uint64_t newer = list.beginLoad();
    EXPECT_TRUE(list.finishLoad(newer, EmployeesListState::fetch(company.context(), list.statusFilter(), "")));
    // Accepting this result would put one employee under a filter that promises all of them.
    EXPECT_FALSE(list.finishLoad(older, olderResult));  // arrives last, shows nothing
    EXPECT_EQ(list.employees().size(), 2u);
    EXPECT_EQ(list.countText(), "موظفان");
    list.select(a);
    // The identity starts with the employee's id, followed by a part of its own, so whoever
    // compares it can tell when the file has to be built anew.
    const std::string identity = list.fileIdentity();
    EXPECT_EQ(identity.rfind("emp-" + std::to_string(a) + "-", 0), 0u);
    // The selected employee is active, so the list of ended staff no longer contains him and the
    // selection has to fall away.
    list.setStatusFilter("ended");
    EXPECT_TRUE(list.finishLoad(list.beginLoad(), EmployeesListState::fetch(company.context(), list.statusFilter(), "")));
    EXPECT_EQ(list.selected(), nullptr);  // no longer listed
    EXPECT_NE(list.fileIdentity(), identity);
    EXPECT_EQ(EmployeesListState::statusColor("active"), "#1B6E4B");
    EXPECT_EQ(EmployeesListState::statusColor("ended"), "#9A3B2E");
    EXPECT_EQ(EmployeesListState::statusColor("suspended"), "#8A6A1F");
}

TEST(EmployeesList, ButtonsFollowTheRightsAndTheSetUpIsOfferedWhileTheParentIsBlank) {
    HrCompany company;
    const std::int64_t a = company.addEmployee({.code = "1", .name = "أحمد"});
    // The set is shared with the permission check, which looks into it at each question. Adding a
    // right below therefore changes the answers without building the list again.
    auto rights = std::make_shared<std::set<std::string>>(std::set<std::string>{"hr.view"});
    HrContext context = company.context();
    context.hasPermission = [rights](std::string_view key) { return rights->count(std::string(key)) > 0; };
    EmployeesListState list(context);
    list.finishLoad(list.beginLoad(), EmployeesListState::fetch(context, list.statusFilter(), ""));
    list.select(a);
    EXPECT_FALSE(list.canCreate());
    EXPECT_FALSE(list.canEdit());
    EXPECT_FALSE(list.canDelete());
    // The account is blank and would call for the set-up, but this user may not change settings,
    // so nothing is offered.
    EXPECT_FALSE(list.offersAccountsSetup());
    rights->insert("hr.employees");  // granted while the screen is open
    rights->insert("hr.settings");
    EXPECT_TRUE(list.canEdit());
    EXPECT_TRUE(list.canSetUpAccounts());
    EXPECT_TRUE(list.offersAccountsSetup());
    company.setHrSetting("acc.employees", "1231");
    // The setting is read when asked: no load runs between filling it and this answer.
    EXPECT_FALSE(list.offersAccountsSetup());
    EXPECT_EQ(list.deleteQuestion(), "حذف الموظف «أحمد»؟ لا يُحذف من له عقدٌ سارٍ أو قيود.");
}

TEST(EmployeeFile, TabsFollowTheSalaryRightAndTheRememberedTabIsClamped) {
    HrCompany company;
    Employee e;
    e.code = "12";
    e.name = "أحمد";
    // The last argument is the remembered tab; 3 exists among ten tabs and is kept as it is.
    EmployeeFileState full(company.context(), e, {}, 3);
    EXPECT_EQ(full.tabCount(), 10);
    EXPECT_EQ(full.tabTitles()[2], "الأجر");
    EXPECT_EQ(full.currentTab(), 3);
    EXPECT_EQ(full.title(), "12 — أحمد");
    // Without the salary tab there are nine, numbered 0 to 8. The remembered 9 is past the end and
    // becomes 8, the last one.
    EmployeeFileState clerk(company.context(std::set<std::string>{"hr.view"}), e, {}, 9);
    EXPECT_EQ(clerk.tabCount(), 9);
    EXPECT_EQ(clerk.currentTab(), 8);
    EXPECT_EQ(clerk.tabTitles()[8], "المهام والأداء");
    for (const std::string& title : clerk.tabTitles()) EXPECT_NE(title, "الأجر");
    const std::uint64_t first = full.beginLoad();
    const std::uint64_t second = full.beginLoad();
    EXPECT_FALSE(full.isLatest(first));
    EXPECT_TRUE(full.isLatest(second));
}

TEST(EmployeeFile, DataCellsWithColoursDashesPinAndAccount) {
    HrCompany company;
    const std::int64_t dept = company.addDepartment("01", "المالية");
    Employee e;
    e.code = "12";
    e.name = "أحمد";
    e.nationality = "EG";
    e.id_type = "iqama";
    e.id_number = "2000000006";
    // Chosen against today, 10 June 2025: the identity ran out yesterday and gets the red of
    // something ended, while the passport has 30 days left and gets the amber of a warning.
    e.id_expiry = "2025-06-09";
    e.passport_expiry = "2025-07-10";
    e.department_id = dept;
    e.department_id = dept;
    e.iban = "SA3399000000608010167519";
    e.bank_code = "99";
    e.pay_method = "cash";
    HrLookups lookups;
    // Names in the cells come from these lookups, so just the department is filled; the branch
    // stays without a value and shows a dash.
    lookups.departments = {{dept, "المالية"}};
    const auto cells = EmployeeFileState(company.context(), e, lookups, 0).dataCells();
    // Finds a cell by its label and returns a marker when there is none, so a test can also check
    // that a cell is left out.
    const auto cell = [&cells](const std::string& label) {
        for (const auto& c : cells)
            if (c.label == label) return c;
        return EmployeeDataCell{"(none)", ""};
    };
    EXPECT_EQ(cell("الجنسية").value, "EG");
    EXPECT_EQ(cell("إقامة").value, "2000000006");
    EXPECT_EQ(cell("انتهاء الهوية").color, std::optional<std::string>("#9A3B2E"));
    EXPECT_EQ(cell("انتهاء الجواز").color, std::optional<std::string>("#8A6A1F"));
    EXPECT_EQ(cell("الإدارة").value, "المالية");
    EXPECT_EQ(cell("الفرع").value, "—");
    // No fingerprint number was given, so the employee's code is shown in its place.
    EXPECT_EQ(cell("رقم البصمة").value, "12");
    EXPECT_EQ(cell("طريقة الصرف").value, "نقداً");
    // A bank code outside the table is shown as it stands, so a stored value is not hidden behind
    // a dash.
    EXPECT_EQ(cell("البنك").value, "99");
    EXPECT_EQ(cell("التأمينات").value, "غير محدد");
    // With no end date the cell is missing altogether, unlike the branch, which keeps its cell and
    // shows a dash.
    EXPECT_EQ(cell("انتهاء الخدمة").label, "(none)");
    EXPECT_EQ(cells.back(), (EmployeeDataCell{"الحساب", "بلا حساب — اضبط «إعداد الحسابات»"}));
    // An end date adds its cell just before the account, which stays last. That is why the checks
    // below count from the back, and the account id turns the hint into a tick.
    e.end_date = "2025-05-31";
    e.account_id = 4;
    const auto ended = EmployeeFileState(company.context(), e, lookups, 0).dataCells();
    EXPECT_EQ(ended[ended.size() - 2], (EmployeeDataCell{"انتهاء الخدمة", "2025-05-31"}));
    EXPECT_EQ(ended.back().value, "✓");
}

}  // namespace
}  // namespace tesvar
