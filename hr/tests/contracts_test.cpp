// Employment contracts: the rules in their order, the renewal's end date on the calendar, the worked
// activation with its pay lines and the closing of the contract that ran before, the refusals and a failure
// at each step of the activation that leaves the file as it was (and the number free), two gateways on one
// file activating one draft, and the Qiwa-only save, ending, renewing and deleting.
#include <gtest/gtest.h>

#include <thread>

#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "database/gateway/data_gateway.h"
#include "database/gateway/local_database.h"
#include "hr/contracts/employment_contract.h"
#include "hr/pay/pay_lines.h"
#include "hr/testing/hr_fixture.h"

namespace tesvar {
namespace {

using testing::HrCompany;

// Runs the action and returns the text of its exception, or an empty string when it passes.
// Catching std::exception also turns a database error into text, so it shows up as a wrong message
// in the comparison.
std::string contractMessage(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::exception& error) {
        return error.what();
    }
    return "";
}

// The smallest contract the rules accept: a readable start and 21 days of leave. Each case then
// breaks it in its own way; tests that save it must add the employee first.
EmploymentContract validDraft() {
    EmploymentContract c;
    c.start_date = "2025-03-01";
    c.leave_days = 21;
    return c;
}

// Some cases break two rules at once to pin the order. Probation -1 with an extension of 300
// reports the negative days, and transport -0.01 with 5 leave days reports the pay, so reordering
// the checks changes the messages.
TEST(ContractRules, TheFirstFailingRuleInOrder) {
    struct Case {
        const char* what;
        std::function<void(EmploymentContract&)> change;
        std::string message;  // empty: passes
    };
    // The limits are tested on both sides: 150 + 30 = 180 probation days pass and 181 fail. An end
    // on the start day passes and the day before fails. Slashed dates are read day first, so
    // 1/3/2025 is 1 March and 31/2/2025 does not exist.
    const Case cases[] = {
        {"start unreadable", [](EmploymentContract& c) { c.start_date = "1446/5/3"; }, "تاريخ بداية العقد غير صحيح"},
        {"end unreadable", [](EmploymentContract& c) { c.end_date = "31/2/2025"; }, "تاريخ نهاية العقد غير صحيح"},
        {"end before start", [](EmploymentContract& c) { c.end_date = "2025-02-28"; }, "نهاية العقد قبل بدايته"},
        {"end on the start", [](EmploymentContract& c) { c.end_date = "1/3/2025"; }, ""},
        {"fixed without end", [](EmploymentContract& c) { c.kind = "fixed"; c.end_date = "  "; }, "العقد محدد المدة يلزمه تاريخ نهاية"},
        {"seasonal without end", [](EmploymentContract& c) { c.kind = "seasonal"; }, ""},
        {"probation -1 before the 180 check",
         [](EmploymentContract& c) { c.probation_days = -1; c.probation_ext = 300; }, "أيام التجربة لا تكون سالبة"},
        {"probation 150 + 30", [](EmploymentContract& c) { c.probation_days = 150; c.probation_ext = 30; }, ""},
        {"probation 150 + 31", [](EmploymentContract& c) { c.probation_days = 150; c.probation_ext = 31; },
         "لا تتجاوز الفترة التجريبية 180 يوماً بتمديدها (المادة 53)"},
        {"negative transport", [](EmploymentContract& c) { c.transport = -0.01; c.leave_days = 5; }, "بنود الأجر لا تكون سالبة"},
        {"leave 20", [](EmploymentContract& c) { c.leave_days = 20; }, "الإجازة السنوية لا تقل عن 21 يوماً (المادة 109)"},
        {"weekly hours 60", [](EmploymentContract& c) { c.week_hours = 60; }, ""},
        {"bad signing date", [](EmploymentContract& c) { c.signed_at = "غداً"; }, ""},
    };
    for (const Case& c : cases) {
        EmploymentContract contract = validDraft();
        c.change(contract);
        EXPECT_EQ(contractMessage([&] { validateContract(contract); }), c.message) << c.what;
    }
    // Validation also rewrites the contract it is given: readable dates become ISO text, whether
    // typed with Arabic digits or without leading zeros. An unreadable signing date is cleared
    // instead of refused, so callers must store the validated object.
    EmploymentContract normalised = validDraft();
    normalised.start_date = "١/٣/٢٠٢٥";
    normalised.end_date = "2025-3-31";
    normalised.signed_at = "x";
    validateContract(normalised);
    EXPECT_EQ(normalised.start_date, "2025-03-01");
    EXPECT_EQ(normalised.end_date, "2025-03-31");
    EXPECT_FALSE(normalised.signed_at);
}

// The length is carried over as calendar time, not as a count of days. From 2024-01-01 to
// 2024-12-31 is 365 days on, which would take a start of 2025-01-01 to 2026-01-01; the calendar
// gives 2025-12-31. In the fourth row, 31 January to 29 February becomes 31 January to 1 March, as
// February 2025 has no 29th.
TEST(ContractRules, ARenewalKeepsTheOldLengthOnTheCalendar) {
    struct Case {
        const char* start;
        const char* end;
        const char* newStart;
        const char* newEnd;
    };
    const Case cases[] = {
        {"2024-01-01", "2024-12-31", "2025-01-01", "2025-12-31"},
        {"2024-03-15", "2025-03-14", "2025-03-15", "2026-03-14"},
        {"2024-03-15", "2025-03-14", "2025-03-01", "2026-02-28"},
        {"2024-01-31", "2024-02-29", "2025-01-31", "2025-03-01"},
        {"2023-06-01", "2024-05-31", "2024-06-01", "2025-05-31"},
    };
    for (const Case& c : cases) {
        EmploymentContract old;
        old.kind = "fixed";
        old.start_date = c.start;
        old.end_date = c.end;
        // A missing end becomes "none", so it fails as a readable mismatch instead of
        // dereferencing an empty optional.
        EXPECT_EQ(renewalEndDate(old, c.newStart).value_or("none"), c.newEnd) << c.start << ".." << c.end;
    }
    EmploymentContract open;
    open.start_date = "2024-01-01";
    open.end_date = "2024-12-31";  // not fixed: no end
    EXPECT_FALSE(renewalEndDate(open, "2025-01-01"));
    // An activation closes the running contract on this date, so the step back over a month's
    // start must know both lengths of February.
    EXPECT_EQ(dayBefore("2025-03-01"), "2025-02-28");
    EXPECT_EQ(dayBefore("2024-03-01"), "2024-02-29");
}

// An employee with a running contract from 2024-01-01, 500 housing in force since then, and a
// draft that starts on 2025-03-01. Activation changes nearly all of this, so each test, and each
// case in a loop, builds its own.
struct Staffed {
    HrCompany company;
    std::int64_t employee = 0, job = 0, previous = 0, draft = 0;

    // The defaults are seeded first, and the job and employee exist before the contracts that
    // point to them. The number OLD on the previous contract keeps it apart from the 1 that the
    // draft will draw.
    Staffed() {
        company.seedHrDefaults();
        job = company.addJob("004", "محاسب");
        employee = company.addEmployee({.code = "7", .name = "سالم"});
        company.addPayLine(employee, "HOUSING", 500, "2024-01-01");
        previous = company.addContract(employee, "active", "2024-01-01");
        company.db().execute("UPDATE hr_contracts SET doc_no = 'OLD' WHERE id = ?", {previous});
        EmploymentContract c;
        c.employee_id = employee;
        // Given day first on purpose: the activation test later finds it stored as 2025-03-01, and
        // payLines relies on that form.
        c.start_date = "1/3/2025";
        c.basic = 3000;
        c.leave_days = 21;
        c.job_id = job;
        c.qiwa_status = "pending";
        // Saving writes the new id back into the contract, and the next line reads it. A refused
        // save throws, so the fixture is never left without a draft.
        ContractService(company.context()).saveContract(c);
        draft = *c.id;
    }

    // Returns the employee's lines dated on the draft's start, in the order of the pay items. The
    // housing line of 2024 is left out by its date. Tests address rows by position, so they depend
    // on this sorting.
    Rows payLines() {
        return company.db().query(
            "SELECT i.code, p.amount, p.valid_from, p.contract_id FROM hr_emp_pay p JOIN hr_pay_items i ON i.id = p.item_id "
            "WHERE p.employee_id = ? AND p.valid_from = '2025-03-01' ORDER BY i.sort",
            {employee});
    }
};

TEST(ContractActivation, TheWorkedActivation) {
    Staffed s;
    ContractService contracts(s.company.context());
    const EmploymentContract active = contracts.activateContract(s.draft);
    EXPECT_EQ(active.status, "active");
    EXPECT_EQ(active.doc_no, "1");

    const Rows stored = s.company.db().query("SELECT status, doc_no, start_date FROM hr_contracts WHERE id = ?", {s.draft});
    EXPECT_EQ(stored[0].text("status"), "active");
    EXPECT_EQ(stored[0].text("doc_no"), "1");
    EXPECT_EQ(stored[0].text("start_date"), "2025-03-01");
    // BASIC written; HOUSING stopped at 0 because 500 was in force; no TRANSPORT or OTHER line.
    const Rows lines = s.payLines();
    // An assertion that stops the test, because the rows are indexed next and a shorter result
    // would be read past its end.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text("code"), "BASIC");
    EXPECT_DOUBLE_EQ(toDoubleOrZero(lines[0]["amount"]), 3000);
    EXPECT_EQ(lines[1].text("code"), "HOUSING");
    // The zero is a real line and has to be written: without it the 500 from 2024-01-01 would stay
    // in force under a contract that grants no housing.
    EXPECT_DOUBLE_EQ(toDoubleOrZero(lines[1]["amount"]), 0);
    for (const Row& line : lines) EXPECT_EQ(line["contract_id"], Value(s.draft));
    const Rows employee = s.company.db().query("SELECT join_date, job_id, qiwa_status FROM hr_employees WHERE id = ?", {s.employee});
    // Activation also carries the contract's start, job and Qiwa status over to the employee's own
    // record.
    EXPECT_EQ(employee[0].text("join_date"), "2025-03-01");
    EXPECT_EQ(employee[0]["job_id"], Value(s.job));
    EXPECT_EQ(employee[0].text("qiwa_status"), "pending");
    const Rows old = s.company.db().query("SELECT status, end_date FROM hr_contracts WHERE id = ?", {s.previous});
    // The draft does not name this contract in renew_of, so it closes as ended and not as renewed.
    // Its last day is the one before 2025-03-01, which leaves neither a gap nor an overlap.
    EXPECT_EQ(old[0].text("status"), "ended");
    EXPECT_EQ(old[0].text("end_date"), "2025-02-28");
    const Rows audit = s.company.db().query("SELECT details FROM audit_log WHERE action = 'activate'");
    ASSERT_EQ(audit.size(), 1u);
    // The audit entry's details hold the number that was drawn.
    EXPECT_EQ(audit[0].text("details"), "1");
    EXPECT_EQ(ContractService(s.company.context()).activeContractOf(s.employee)->id, s.draft);
    // The pay in force from the start is the contract's.
    const auto pay = PayService(s.company.context()).effectivePayLines(s.employee, "2025-03-01");
    // The housing line of 0 ends the older 500 and is itself left out of the effective pay, so
    // BASIC is all that remains.
    ASSERT_EQ(pay.size(), 1u);
    EXPECT_EQ(pay[0].item_code, "BASIC");

    // Activated again: refused, nothing drawn.
    EXPECT_EQ(contractMessage([&] { contracts.activateContract(s.draft); }), "العقد مفعّل من قبل");
    EXPECT_EQ(queryInt(s.company.db(), "SELECT COUNT(*) FROM hr_contracts WHERE doc_no = '2'"), 0);
}

TEST(ContractActivation, LinesOnTheStartAreUpdatedAndARenewalClosesAsRenewed) {
    Staffed s;
    // Lines already dated on the start: updated for each of the four items, also to 0.
    s.company.addPayLine(s.employee, "BASIC", 2500, "2025-03-01");
    s.company.addPayLine(s.employee, "TRANSPORT", 300, "2025-03-01");
    // This link alone decides how the previous contract closes: with renew_of set it becomes
    // renewed, while the other running contract still becomes ended.
    s.company.db().execute("UPDATE hr_contracts SET renew_of = ? WHERE id = ?", {s.previous, s.draft});
    // Another running contract (imported data) closes as ended; a fixed one that expired earlier keeps its end.
    const std::int64_t expired = s.company.addContract(s.employee, "active", "2023-01-01");
    s.company.db().execute("UPDATE hr_contracts SET kind = 'fixed', end_date = '2023-12-31' WHERE id = ?", {expired});
    ContractService(s.company.context()).activateContract(s.draft);
    const Rows lines = s.payLines();
    // BASIC and TRANSPORT were already dated on the start and are updated in place; HOUSING is
    // inserted as 0 to stop the older 500. The count further down, made without the join, confirms
    // that no second line was added for the same day.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].text("code"), "BASIC");
    EXPECT_DOUBLE_EQ(toDoubleOrZero(lines[0]["amount"]), 3000);
    EXPECT_EQ(lines[2].text("code"), "TRANSPORT");
    EXPECT_DOUBLE_EQ(toDoubleOrZero(lines[2]["amount"]), 0);
    EXPECT_EQ(lines[2]["contract_id"], Value(s.draft));
    EXPECT_EQ(s.company.count("hr_emp_pay", "valid_from = '2025-03-01'"), 3);
    const Rows closed = s.company.db().query("SELECT id, status, end_date FROM hr_contracts WHERE id IN (?, ?) ORDER BY id",
                                             {s.previous, expired});
    EXPECT_EQ(closed[0].text("status"), "renewed");
    EXPECT_EQ(closed[0].text("end_date"), "2025-02-28");
    EXPECT_EQ(closed[1].text("status"), "ended");
    // Its end of 2023-12-31 lies before 2025-02-28, so closing it changes the status only. Moving
    // the end would stretch a contract that had already run out.
    EXPECT_EQ(closed[1].text("end_date"), "2023-12-31");
}

// Each case compares a dump of the whole database before and after, so a write to any dumped table
// shows, whether or not the test names that table.
TEST(ContractActivation, RefusalsWriteNothing) {
    struct Case {
        const char* what;
        std::function<std::int64_t(Staffed&)> arrange;  // the contract to activate
        std::string message;
    };
    const Case cases[] = {
        {"missing", [](Staffed&) { return std::int64_t{9999}; }, "العقد غير موجود"},
        {"not a draft", [](Staffed& s) { return s.previous; }, "العقد مفعّل من قبل"},
        {"invalid stored terms",
         [](Staffed& s) {
             // Written straight to the table, past the service, so the activation itself has to
             // validate the terms it reads back.
             s.company.db().execute("UPDATE hr_contracts SET leave_days = 15 WHERE id = ?", {s.draft});
             return s.draft;
         },
         "الإجازة السنوية لا تقل عن 21 يوماً (المادة 109)"},
        {"employee gone",
         [](Staffed& s) {
             s.company.db().execute("UPDATE hr_contracts SET employee_id = 9999 WHERE id = ?", {s.draft});
             return s.draft;
         },
         "الموظف غير موجود"},
        {"employee ended",
         [](Staffed& s) {
             s.company.db().execute("UPDATE hr_employees SET status = 'ended' WHERE id = ?", {s.employee});
             return s.draft;
         },
         "انتهت خدمة الموظف — لا يُفعَّل له عقد"},
        {"running contract from the same day",
         [](Staffed& s) {
             // Closing this contract on the day before the new start would give it an end of
             // 2025-02-28, before its own start on 2025-03-01. The new one must therefore start
             // later. The expected message wraps the date in direction isolates, which keep it
             // left to right inside Arabic text.
             s.company.addContract(s.employee, "active", "2025-03-01");
             return s.draft;
         },
         "للموظف عقدٌ سارٍ يبدأ في \u20662025-03-01\u2069 — يبدأ الجديد بعده"},
    };
    for (const Case& c : cases) {
        Staffed s;
        const std::int64_t id = c.arrange(s);
        // Taken after the arrangement, so that the case's own changes do not count as a
        // difference.
        const std::string before = s.company.dump();
        EXPECT_EQ(contractMessage([&] { ContractService(s.company.context()).activateContract(id); }), c.message) << c.what;
        EXPECT_EQ(s.company.dump(), before) << c.what;
    }
    Staffed s;
    const std::string before = s.company.dump();
    // Holding hr.salary does not stand in for hr.contracts: the activation is refused by name of
    // the missing right, although the draft itself is in order.
    EXPECT_EQ(contractMessage([&] { ContractService(s.company.context(std::set<std::string>{"hr.salary"})).activateContract(s.draft); }),
              hrMissingRightText("hr.contracts"));
    EXPECT_EQ(s.company.dump(), before);
}

// Each trigger breaks one of the writes: drawing the number, closing the previous contract,
// writing pay lines, marking the draft active and updating the employee. ABORT undoes only the
// failing statement, so the earlier writes disappear only if the whole activation is one
// transaction.
TEST(ContractActivation, AFailureAtEachStepLeavesTheFileAsBeforeAndTheNumberFree) {
    // Two of the triggers watch the same status column. Their WHEN clauses tell the writes apart:
    // ended is the previous contract being closed, active is the draft itself.
    const char* triggers[] = {
        "CREATE TRIGGER fail BEFORE UPDATE ON sequences BEGIN SELECT RAISE(ABORT, 'disk'); END",
        "CREATE TRIGGER fail BEFORE UPDATE OF status ON hr_contracts WHEN NEW.status = 'ended' BEGIN SELECT RAISE(ABORT, 'disk'); END",
        "CREATE TRIGGER fail BEFORE INSERT ON hr_emp_pay BEGIN SELECT RAISE(ABORT, 'disk'); END",
        "CREATE TRIGGER fail BEFORE UPDATE OF status ON hr_contracts WHEN NEW.status = 'active' BEGIN SELECT RAISE(ABORT, 'disk'); END",
        "CREATE TRIGGER fail BEFORE UPDATE ON hr_employees BEGIN SELECT RAISE(ABORT, 'disk'); END",
    };
    for (const char* trigger : triggers) {
        Staffed s;
        s.company.db().execute(trigger);
        const std::string before = s.company.dump();
        // The failure comes out as a DbException, not as a ValidationError, so a caller can tell a
        // broken write from a refused contract.
        EXPECT_THROW(ContractService(s.company.context()).activateContract(s.draft), DbException) << trigger;
        EXPECT_EQ(s.company.dump(), before) << trigger;
        s.company.db().execute("DROP TRIGGER fail");
        // With the trigger gone the same draft activates and still gets 1, which shows that the
        // draw was rolled back along with the rest.
        EXPECT_EQ(ContractService(s.company.context()).activateContract(s.draft).doc_no, "1") << trigger;
    }
}

TEST(ContractActivation, TwoGatewaysOnOneFileActivateOneDraftOnce) {
    Staffed s;
    // Each gateway asks for its own connection, so the two activations compete at the database
    // file and not inside one shared connection.
    auto first = std::make_shared<LocalDatabase>(s.company.path(), LocalDatabase::Options{.separateConnection = true});
    auto second = std::make_shared<LocalDatabase>(s.company.path(), LocalDatabase::Options{.separateConnection = true});
    first->open();
    second->open();
    std::string outcomes[2];
    // Each thread writes only its own outcome, and both are read after the joins, so the strings
    // need no lock.
    const auto activate = [&](std::shared_ptr<LocalDatabase> gateway, std::string& outcome) {
        HrContext context = s.company.context();
        context.gateway = gateway;
        DataGateway* db = gateway.get();
        // The audit row is written through the thread's own gateway, so it belongs to the same
        // connection as the activation and is undone with it. The raw pointer stays valid because
        // the context holds the gateway.
        context.audit = [db](std::string_view action, std::string_view entity, std::optional<std::int64_t> id, std::string_view details) {
            db->execute("INSERT INTO audit_log (at, user_id, action, entity, entity_id, details) VALUES ('now', 1, ?, ?, ?, ?)",
                        {std::string(action), std::string(entity), id, std::string(details)});
        };
        outcome = contractMessage([&] { ContractService(context).activateContract(s.draft); });
    };
    // std::thread copies its arguments; std::ref is needed for the outcome to reach the array.
    std::thread a(activate, first, std::ref(outcomes[0]));
    std::thread b(activate, second, std::ref(outcomes[1]));
    a.join();
    b.join();
    // Either thread may win, so the outcomes are compared without order: one empty message and one
    // refusal. A locking error in the loser would appear as a third text and fail here.
    std::multiset<std::string> seen(std::begin(outcomes), std::end(outcomes));
    EXPECT_EQ(seen, (std::multiset<std::string>{"", "العقد مفعّل من قبل"}));
    // One set of lines only: BASIC at 3000 and HOUSING at 0. Two successful activations would also
    // have left two audit rows and moved next_no to 3.
    EXPECT_EQ(s.company.count("hr_emp_pay", "contract_id = " + std::to_string(s.draft)), 2);
    EXPECT_EQ(s.company.count("audit_log", "action = 'activate'"), 1);
    EXPECT_EQ(queryInt(s.company.db(), "SELECT next_no FROM sequences WHERE name = 'hr_contract'"), 2);
}

TEST(ContractLifecycle, SavingASignedContractWritesOnlyItsQiwaData) {
    Staffed s;
    ContractService contracts(s.company.context());
    contracts.activateContract(s.draft);
    // A signed contract from before today's rules (leave 15) still gets its Qiwa number.
    s.company.db().execute("UPDATE hr_contracts SET leave_days = 15 WHERE id = ?", {s.draft});
    EmploymentContract edited = *contracts.contractById(s.draft);
    edited.basic = 99999;
    // A fixed contract without an end would be refused as a draft, and so would 15 days of leave.
    // The save still passes, because for a contract that is running the edited terms are neither
    // checked nor written.
    edited.kind = "fixed";
    // The spaces are trimmed before storing, as the Q-1 below shows.
    edited.qiwa_no = " Q-1 ";
    edited.qiwa_status = "authenticated";
    edited.signed_at = "2/3/2025";
    edited.notes = "وُقّع";
    contracts.saveContract(edited);
    const EmploymentContract stored = *contracts.contractById(s.draft);
    EXPECT_DOUBLE_EQ(stored.basic, 3000);
    EXPECT_EQ(stored.kind, "indefinite");
    EXPECT_EQ(stored.leave_days, 15);
    EXPECT_EQ(stored.qiwa_no, "Q-1");
    EXPECT_EQ(stored.signed_at, "2025-03-02");
    EXPECT_EQ(stored.notes, "وُقّع");
    // The Qiwa status is kept in two places, on the contract and on the employee, and a save has
    // to update both.
    EXPECT_EQ(s.company.db().query("SELECT qiwa_status FROM hr_employees WHERE id = ?", {s.employee})[0].text("qiwa_status"),
              "authenticated");
    EXPECT_EQ(s.company.count("audit_log", "action = 'update' AND details = 'qiwa: authenticated'"), 1);
}

// A clerk may edit contracts but not pay. The save does not refuse the changed amount; it keeps
// the stored 3000 and lets the other edits through, here the location.
TEST(ContractLifecycle, WithoutTheSalaryRightADraftKeepsItsPay) {
    Staffed s;
    ContractService clerk(s.company.context(std::set<std::string>{"hr.contracts"}));
    EmploymentContract edited = *clerk.contractById(s.draft);
    edited.basic = 1;
    edited.location = "جدة";
    clerk.saveContract(edited);
    EXPECT_DOUBLE_EQ(clerk.contractById(s.draft)->basic, 3000);
    EXPECT_EQ(clerk.contractById(s.draft)->location, "جدة");
    EmploymentContract fresh = validDraft();
    fresh.employee_id = s.employee;
    fresh.basic = 7000;
    clerk.saveContract(fresh);
    // A new contract has no stored pay to fall back on, so the 7000 becomes 0 until someone with
    // the salary right enters it.
    EXPECT_DOUBLE_EQ(clerk.contractById(*fresh.id)->basic, 0);
    // A record that calls itself active is still saved as a draft: only the activation makes it run.
    EmploymentContract sneaky = validDraft();
    sneaky.employee_id = s.employee;
    sneaky.status = "active";
    clerk.saveContract(sneaky);
    EXPECT_EQ(clerk.contractById(*sneaky.id)->status, "draft");
    ContractService viewer(s.company.context(std::set<std::string>{"hr.salary"}));
    // The reverse does not work either: the salary right without the contracts right cannot save
    // at all, and this refusal is an exception.
    EXPECT_THROW(viewer.saveContract(fresh), ValidationError);
}

TEST(ContractLifecycle, RenewEndAndDelete) {
    Staffed s;
    ContractService contracts(s.company.context());
    // Makes the running contract a fixed one of exactly a year, with probation and its own pay, so
    // the renewal shows what it copies and what it resets.
    s.company.db().execute("UPDATE hr_contracts SET kind = 'fixed', start_date = '2024-03-15', end_date = '2025-03-14', "
                           "probation_days = 90, basic = 4000 WHERE id = ?",
                           {s.previous});
    EXPECT_EQ(contractMessage([&] { contracts.renewContract(s.previous, "غداً"); }), "تاريخ البداية غير صحيح");
    const EmploymentContract renewal = contracts.renewContract(s.previous, "2025-03-15");
    EXPECT_EQ(renewal.status, "draft");
    EXPECT_EQ(renewal.renew_of, s.previous);
    EXPECT_EQ(renewal.end_date, "2026-03-14");
    // The 90 probation days are not carried over, while the pay of 4000 is.
    EXPECT_EQ(renewal.probation_days, 0);
    EXPECT_DOUBLE_EQ(renewal.basic, 4000);
    // The first renewal is still a draft, so a second is refused; otherwise two drafts could each
    // claim to replace the same contract.
    EXPECT_EQ(contractMessage([&] { contracts.renewContract(s.previous, "2025-03-15"); }), "للعقد تجديدٌ مسودة لم يُفعَّل بعد");
    EXPECT_EQ(contractMessage([&] { contracts.renewContract(9999, "2025-03-15"); }), "العقد غير موجود");

    // Ending: only the running contract, not before its start (the start day itself is allowed).
    EXPECT_EQ(contractMessage([&] { contracts.endContract(s.draft, "2025-04-01"); }), "لا يُنهى إلا العقد الساري");
    EXPECT_EQ(contractMessage([&] { contracts.endContract(s.previous, "x"); }), "تاريخ النهاية غير صحيح");
    EXPECT_EQ(contractMessage([&] { contracts.endContract(s.previous, "2024-03-14"); }), "نهاية العقد قبل بدايته");
    // Equal to the start, so the contract lasts a single day. The given date replaces the agreed
    // end of 2025-03-14.
    contracts.endContract(s.previous, "15/3/2024");
    EXPECT_EQ(contracts.contractById(s.previous)->status, "ended");
    EXPECT_EQ(contracts.contractById(s.previous)->end_date, "2024-03-15");
    EXPECT_EQ(s.company.count("audit_log", "action = 'end' AND details = '2024-03-15'"), 1);

    // Deleting: only a draft, with its attachments; a failure keeps both.
    s.company.addFile("contract", s.draft);
    s.company.addFile("contract", s.previous);
    EXPECT_EQ(contractMessage([&] { contracts.deleteDraftContract(s.previous); }), "لا يُحذف إلا العقد المسودة — العقد الساري يُنهى");
    // The trigger blocks the attachments' deletion. For the dump to stay equal, the contract row
    // and its files must be deleted in one transaction.
    s.company.db().execute("CREATE TRIGGER keep BEFORE DELETE ON hr_files BEGIN SELECT RAISE(ABORT, 'locked'); END");
    const std::string before = s.company.dump();
    EXPECT_THROW(contracts.deleteDraftContract(s.draft), DbException);
    EXPECT_EQ(s.company.dump(), before);
    s.company.db().execute("DROP TRIGGER keep");
    contracts.deleteDraftContract(s.draft);
    EXPECT_FALSE(contracts.contractById(s.draft));
    // The file that remains belongs to the previous contract: deletion goes by owner id as well as
    // by owner type.
    EXPECT_EQ(s.company.count("hr_files", "owner_type = 'contract'"), 1);
    EXPECT_EQ(s.company.count("audit_log", "action = 'delete' AND entity = 'hr_contract'"), 1);
    // Deleting an id that no longer exists passes quietly, so a repeated request does no harm.
    EXPECT_NO_THROW(contracts.deleteDraftContract(s.draft));
}

// Both contracts start on 2024-01-01, so the start date cannot order them and the higher id goes
// last. activeContractOf picks that same one, so the list and the single lookup agree. The
// fixture's draft is not listed.
TEST(ContractLifecycle, RunningContractsOfOneDayAreOrderedById) {
    Staffed s;
    const std::int64_t twin = s.company.addContract(s.employee, "active", "2024-01-01");
    ContractService contracts(s.company.context());
    const auto running = contracts.listActiveContracts();
    ASSERT_EQ(running.size(), 2u);
    EXPECT_EQ(running.back().id, twin);
    EXPECT_EQ(contracts.activeContractOf(s.employee)->id, twin);
}

}  // namespace
}  // namespace tesvar
