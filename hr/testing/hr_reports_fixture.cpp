/*
 * Fills a test company with rows written directly, so reports read the figures set here and not
 * figures a payroll calculation produced. The base constructor must run first, because it fixes
 * the clock and seeds the leave types that both fills look up by code. The small scene inserts
 * parents before children, since staff, pay and attendance rows carry the ids returned by earlier
 * inserts, and it hands those ids back in a struct. The bulk fill writes its staff rows without
 * the row helpers, in a pattern derived from each employee's number.
 */
#include "hr/testing/hr_reports_fixture.h"

#include <cstdio>

#include "database/gateway/data_gateway.h"

namespace tesvar::testing {

HrReportsCompany::HrReportsCompany() = default;

// The value list must follow the column list exactly: join, end and endReason are neighbours of
// the same type, so a swap would still compile.
std::int64_t HrReportsCompany::addReportEmployee(const ReportEmployee& r) {
    return db().execute(
        "INSERT INTO hr_employees (code, name, nationality, gender, status, join_date, end_date, end_reason, department_id, branch_id, "
        "job_id, cost_center_id, id_number, gosi_no, qiwa_status) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {r.code, r.name, r.nationality, r.gender, r.status, r.join, r.end, r.endReason, r.department, r.branch, r.job, r.costCenter,
         r.idNumber, r.gosiNo, r.qiwa});
}

// The period must be in YYYY-MM form, because the dates are made by appending to it. The range
// ends on day 28 whatever the month: "2026-01" gives 2026-01-01 to 2026-01-28.
std::int64_t HrReportsCompany::addReportRun(const std::string& docNo, const std::string& period, const std::string& status) {
    return db().execute("INSERT INTO hr_runs (doc_no, period, from_date, to_date, status) VALUES (?, ?, ?, ?, ?)",
                        {docNo, period, period + "-01", period + "-28", status});
}

// Deductions and net are stored as passed, not derived from gross. A deduction beyond the GOSI
// share shows only in the hr_run_emps totals: sara's February has 885 deducted but a single
// deduction line of 585.
void HrReportsCompany::addRunPay(std::int64_t run, std::int64_t employee, const RunPay& p) {
    db().execute("INSERT INTO hr_run_emps (run_id, employee_id, days, gross, deductions, net, gosi_wage, gosi_ee, gosi_er) "
                 "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
                 {run, employee, p.days, p.gross, p.deductions, p.net, p.gosiWage, p.gosiEe, p.gosiEr});
    const auto line = [&](const char* code, const char* name, const char* kind, double amount) {
        // A zero amount leaves no line at all, not a line of 0. With gross 2000 and no GOSI,
        // john's February gets just BASIC 1600 and HOUSING 400.
        if (amount == 0) return;
        db().execute("INSERT INTO hr_run_lines (run_id, employee_id, code, name, kind, amount) VALUES (?, ?, ?, ?, ?, ?)",
                     {run, employee, code, name, kind, amount});
    };
    line("BASIC", "الأساسي", "earning", p.gross * 0.8);
    line("HOUSING", "السكن", "earning", p.gross * 0.2);
    line("GOSI", "التأمينات", "deduction", p.gosiEe);
    line("GOSI_ER", "تأمينات المنشأة", "employer", p.gosiEr);
}

// Totals over these rows move with any amount or status changed here. January adds up to gross
// 20000, deductions 1560 and net 18440; February, without the draft, to 18000, 1860 and 16140.
HrReportsCompany::Scene HrReportsCompany::addScene() {
    Scene s;
    s.admin = addCostCenter("CC1", "الإدارة العامة");
    s.finance = addDepartment("D1", "المالية");
    db().execute("UPDATE hr_departments SET cost_center_id = ? WHERE id = ?", {s.admin, s.finance});
    s.sales = addDepartment("D2", "المبيعات");
    s.riyadh = addBranch("B1", std::string("الرياض"));
    s.jeddah = addBranch("B2", std::string("جدة"));
    s.accountant = addJob("J1", "محاسب");

    // The leading zeros in 0123456789 and 000123 survive only while both are handled as text; as
    // numbers they would shrink to 123456789 and 123.
    s.ahmad = addReportEmployee({.code = "E01", .name = "أحمد", .join = "2018-04-01", .department = s.finance, .branch = s.riyadh,
                                 .job = s.accountant, .idNumber = "0123456789", .gosiNo = "000123", .qiwa = "authenticated"});
    s.sara = addReportEmployee({.code = "E02", .name = "سارة", .nationality = "sa", .gender = "f", .status = "suspended",
                                .join = "2020-01-01", .department = s.finance, .branch = s.riyadh, .idNumber = "1098765432"});
    s.john = addReportEmployee({.code = "E03", .name = "John Smith", .nationality = "eg", .join = "2026-02-15", .department = s.sales,
                                .branch = s.jeddah, .idNumber = "2345678901"});
    // The name holds _ and %, which are wildcards in SQL LIKE, so an unescaped search for them
    // matches other names too. The end has a time part: compared as text it sorts after plain
    // 2026-02-10, so an upper bound on that day would miss it.
    s.omar = addReportEmployee({.code = "E04", .name = "عمر_%", .nationality = "IN", .status = "ended", .join = "2022-05-01",
                                .end = "2026-02-10 12:00:00", .endReason = "resign", .department = s.sales,
                                .costCenter = s.admin});
    s.layla = addReportEmployee({.code = "E05", .name = "ليلى", .gender = "f", .status = "ended", .join = "2021-01-01",
                                 .end = "2026-03-10", .endReason = "employer", .branch = s.jeddah});
    s.khalid = addReportEmployee({.code = "E06", .name = "خالد", .status = "ended", .join = "2019-01-01"});

    addPayLine(s.ahmad, "BASIC", 8000, "2018-04-01");
    addPayLine(s.ahmad, "HOUSING", 2000, "2018-04-01");
    addPayLine(s.sara, "BASIC", 6000, "2020-01-01");
    addPayLine(s.john, "BASIC", 3650, "2026-02-15");
    // John has earned nothing yet; a correction of −3 days leaves him owing leave.
    db().execute("INSERT INTO hr_leave_adjust (employee_id, type_id, day, days, note) VALUES (?, ?, '2026-03-01', -3, 'تصحيح')",
                 {s.john, leaveType("ANNUAL")});

    // January posted, February approved, and a February draft that no report may count.
    const std::int64_t jan = addReportRun("PR-2601", "2026-01", "posted");
    addRunPay(jan, s.ahmad, {.gross = 10000, .deductions = 975, .net = 9025, .gosiWage = 10000, .gosiEe = 975, .gosiEr = 1175});
    addRunPay(jan, s.sara, {.gross = 6000, .deductions = 585, .net = 5415, .gosiWage = 6000, .gosiEe = 585, .gosiEr = 705});
    addRunPay(jan, s.omar, {.gross = 4000, .deductions = 0, .net = 4000, .gosiWage = 4000, .gosiEr = 80});
    const std::int64_t feb = addReportRun("PR-2602", "2026-02", "approved");
    addRunPay(feb, s.ahmad, {.gross = 10000, .deductions = 975, .net = 9025, .gosiWage = 10000, .gosiEe = 975, .gosiEr = 1175});
    addRunPay(feb, s.sara, {.gross = 6000, .deductions = 885, .net = 5115, .gosiWage = 6000, .gosiEe = 585, .gosiEr = 705});
    addRunPay(feb, s.john, {.days = 14, .gross = 2000, .net = 2000});
    const std::int64_t draft = addReportRun("PR-2602D", "2026-02", "draft");
    // The huge gross makes a leak obvious: counting this run would lift February from 18000 to
    // 117999.
    addRunPay(draft, s.ahmad, {.gross = 99999, .net = 99999, .gosiEe = 1, .gosiEr = 1});

    // Net is written by hand as 2000 + 500 - 1000 - 300 = 1200. The custody of 200 stays out of it
    // because custody_deduct is 0.
    db().execute("INSERT INTO hr_settlements (doc_no, employee_id, end_date, reason, years, eos, leave_pay, notice_pay, extra, loans, "
                 "custody, custody_deduct, other_ded, net, status) VALUES ('ST-001', ?, '2026-02-10', 'resign', 3.7808, 2000, 500, -1000, "
                 "0, 300, 200, 0, 0, 1200, 'posted')",
                 {s.omar});
    // Here custody_deduct is 1, so the 50 does come off: 13000 + 1500 + 100 - 50 - 25 = 14525.
    db().execute("INSERT INTO hr_settlements (doc_no, employee_id, end_date, reason, years, eos, leave_pay, notice_pay, extra, loans, "
                 "custody, custody_deduct, other_ded, net, status) VALUES ('ST-002', ?, '2026-03-10', 'employer', 5.1918, 13000, 0, 1500, "
                 "100, 0, 50, 1, 25, 14525, 'paid')",
                 {s.layla});
    db().execute("INSERT INTO hr_settlements (employee_id, end_date, reason, eos, net, status) VALUES (?, '2026-03-01', 'employer', 7, 7, 'draft')",
                 {s.khalid});

    const auto day = [&](std::int64_t e, const char* d, const char* status, const std::optional<std::string>& in,
                         const std::optional<std::string>& out, int worked, int late, int early, int ot, int otOk,
                         const std::optional<std::string>& note) {
        db().execute("INSERT INTO hr_attendance (employee_id, day, status, first_in, last_out, worked_min, late_min, early_min, ot_min, "
                     "ot_approved_min, note) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                     {e, d, status, in, out, worked, late, early, ot, otOk, note});
    };
    // The minutes agree with a 480-minute day: 15 late and 10 early leave 455 worked.
    day(s.ahmad, "2026-02-02", "present", "2026-02-02 08:15:00", "2026-02-02 16:50:00", 455, 15, 10, 0, 0, std::nullopt);
    day(s.ahmad, "2026-02-03", "absent", std::nullopt, std::nullopt, 0, 0, 0, 0, 0, std::string("بلا عذر"));
    // first_in has no seconds and last_out is a bare time without a date, so code that cuts the
    // time out of a full timestamp meets two other shapes.
    day(s.ahmad, "2026-02-04", "missing", "2026-02-04 08:00", "08:00", 0, 0, 0, 0, 0, std::string("بصمة دخول فقط"));
    day(s.sara, "2026-02-02", "present", "2026-02-02 07:55:00", "2026-02-02 18:00:00", 600, 0, 0, 60, 90, std::nullopt);
    day(s.sara, "2026-02-05", "rest", std::nullopt, std::nullopt, 0, 0, 0, 0, 0, std::nullopt);
    day(s.sara, "2026-02-06", "holiday", std::nullopt, std::nullopt, 0, 0, 0, 0, 0, std::nullopt);
    day(s.john, "2026-02-16", "unscheduled", std::nullopt, std::nullopt, 0, 0, 0, 30, 0, std::nullopt);
    day(s.ahmad, "2026-03-01", "present", "2026-03-01 08:00:00", "2026-03-01 17:00:00", 480, 0, 0, 0, 0, std::nullopt);

    const std::int64_t leave = addLeave(s.ahmad, "ANNUAL", "2026-01-25", "2026-02-05");
    // addLeave sets neither doc_no nor days. The 12 counts both end dates, 7 days in January and 5
    // in February, so the leave crosses a month's edge.
    db().execute("UPDATE hr_leaves SET doc_no = 'LV-1', days = 12 WHERE id = ?", {leave});
    addLeave(s.sara, "ANNUAL", "2026-02-10", "2026-02-12", "draft");

    addLoanRows(s.ahmad, "LN-1", {{"2026-01", 500, true}, {"2026-02", 500, false}, {"2026-03", 500, false}});
    addLoanRows(s.sara, "LN-2", {{"2026-01", 300, true}});

    const std::int64_t passport = addDocument(s.john, "passport", "2026-03-09");  // yesterday
    db().execute("UPDATE hr_documents SET number = 'P-778' WHERE id = ?", {passport});
    addDocument(s.ahmad, "medical", "2026-03-10");  // today
    addDocument(s.john, "visa", "2026-06-09");      // a day after the opening limit
    // Counted from the clock's 2026-03-10 this is day 90, and the visa above is day 91.
    db().execute("UPDATE hr_employees SET id_expiry = '2026-06-08' WHERE id = ?", {s.ahmad});  // on the opening limit
    db().execute("INSERT INTO hr_company_docs (kind, name, number, expiry_date) VALUES ('cr', '', '1010', '2026-04-01')");
    db().execute("INSERT INTO hr_contracts (doc_no, employee_id, kind, start_date, end_date, probation_days, status) "
                 "VALUES ('C-3', ?, 'fixed', '2026-02-15', '2026-05-01', 90, 'active')",
                 {s.john});
    return s;
}

// Each employee takes 50 inserts, 36 of them for the twelve runs, so one transaction spares a
// commit per statement. A count of 0 still writes the twenty departments and twelve runs. A second
// call would repeat the same codes and document numbers.
void HrReportsCompany::addReportStaff(int count) {
    const std::int64_t basic = payItemId("BASIC"), housing = payItemId("HOUSING");
    const std::int64_t annual = leaveType("ANNUAL");
    std::vector<std::int64_t> departments;
    for (int d = 1; d <= 20; ++d) departments.push_back(addDepartment("RD" + std::to_string(d), "إدارة " + std::to_string(d)));
    db().transaction([&] {
        std::vector<std::int64_t> runs;
        for (int m = 1; m <= 12; ++m) {
            char period[8];
            std::snprintf(period, sizeof period, "2025-%02d", m);
            runs.push_back(db().execute("INSERT INTO hr_runs (doc_no, period, from_date, to_date, status) VALUES (?, ?, ?, ?, 'posted')",
                                        {std::string("PR-") + period, std::string(period), std::string(period) + "-01",
                                         std::string(period) + "-28"}));
        }
        // Remainders of i pick the variants, so the same count gives the same mix each time.
        // Employee 12 is EG and f, as 12 divides by 3 and by 4; employee 20 lands in
        // departments[0], which is RD1. Those divisible by 7 join on 2025-06-01 yet are held by
        // the January to May runs as well.
        for (int i = 1; i <= count; ++i) {
            const std::string code = std::to_string(i);
            const std::int64_t e = db().execute(
                "INSERT INTO hr_employees (code, name, status, nationality, gender, join_date, department_id, id_number) "
                "VALUES (?, ?, 'active', ?, ?, ?, ?, ?)",
                {code, "موظف " + code, i % 3 == 0 ? "EG" : "SA", i % 4 == 0 ? "f" : "m", i % 7 == 0 ? "2025-06-01" : "2019-01-01",
                 departments[static_cast<std::size_t>(i % 20)], std::to_string(1000000000 + i)});
            db().execute("INSERT INTO hr_emp_pay (employee_id, item_id, amount, valid_from) VALUES (?, ?, 5000, '2019-01-01')", {e, basic});
            db().execute("INSERT INTO hr_emp_pay (employee_id, item_id, amount, valid_from) VALUES (?, ?, 1250, '2019-01-01')", {e, housing});
            for (std::size_t m = 0; m < runs.size(); ++m) {
                // These constants must agree with the pay rows above: 5000 + 1250 = 6250, less
                // 562.5 gives 5687.5. Unlike addRunPay, only the two earning lines follow, with
                // none for GOSI.
                db().execute("INSERT INTO hr_run_emps (run_id, employee_id, days, gross, deductions, net, gosi_wage, gosi_ee, gosi_er) "
                             "VALUES (?, ?, 30, 6250, 562.5, 5687.5, 6250, 562.5, 737.5)",
                             {runs[m], e});
                db().execute("INSERT INTO hr_run_lines (run_id, employee_id, code, name, kind, amount) VALUES (?, ?, 'BASIC', 'الأساسي', 'earning', 5000)",
                             {runs[m], e});
                db().execute("INSERT INTO hr_run_lines (run_id, employee_id, code, name, kind, amount) VALUES (?, ?, 'HOUSING', 'السكن', 'earning', 1250)",
                             {runs[m], e});
            }
            // Day 2 is 10 minutes late and day 4 has 30 minutes of overtime. Day 3 keeps its
            // punches and 480 minutes, so its absence shows in the status alone.
            for (int d = 1; d <= 5; ++d) {
                char dayText[11];
                std::snprintf(dayText, sizeof dayText, "2025-12-%02d", d);
                db().execute("INSERT INTO hr_attendance (employee_id, day, status, first_in, last_out, worked_min, late_min, ot_min) "
                             "VALUES (?, ?, ?, ?, ?, 480, ?, ?)",
                             {e, std::string(dayText), d == 3 ? "absent" : "present", std::string(dayText) + " 08:05:00",
                              std::string(dayText) + " 17:00:00", d == 2 ? 10 : 0, d == 4 ? 30 : 0});
            }
            db().execute("INSERT INTO hr_leaves (employee_id, type_id, from_date, to_date, days, status) VALUES (?, ?, '2025-08-01', '2025-08-05', 5, 'approved')",
                         {e, annual});
            const std::int64_t loan = db().execute("INSERT INTO hr_loans (doc_no, employee_id, day, amount) VALUES (?, ?, '2025-10-01', 3000)",
                                                   {"LN-" + code, e});
            // Starting at 10 lets to_string give two digits without padding; a start at 9 would
            // yield 2025-9. Two of the three instalments are paid, which leaves 1000 of the 3000
            // open.
            for (int m = 10; m <= 12; ++m)
                db().execute("INSERT INTO hr_loan_plan (loan_id, period, amount, paid) VALUES (?, ?, 1000, ?)",
                             {loan, "2025-" + std::to_string(m), m < 12 ? 1 : 0});
            db().execute("INSERT INTO hr_documents (employee_id, kind, number, expiry_date) VALUES (?, 'iqama', ?, ?)",
                         {e, "IQ" + code, i % 2 == 0 ? "2025-12-20" : "2026-02-01"});
        }
    });
}

}  // namespace tesvar::testing
