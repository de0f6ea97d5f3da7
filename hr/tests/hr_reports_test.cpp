// The HR reports on one company file: the shared blocks, the catalogue by rights and every loader's rows and
// totals on the scene of hr/testing/hr_reports_fixture (the clock stands at 2026-03-10).

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stdexcept>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors/errors.h"
#include "core/format/text_helpers.h"
#include "database/gateway/data_gateway.h"
#include "hr/alerts/hr_alerts.h"
#include "hr/reports/hr_report_catalogue.h"
#include "hr/reports/hr_report_loaders.h"
#include "hr/testing/hr_reports_fixture.h"
#include "reports/engine/generic_report.h"

namespace tesvar {
namespace {

using Rights = std::set<std::string>;
// The full set of rights the catalogue groups depend on; cases that need a refusal or a hidden
// report list a smaller set of their own.
const Rights kEveryRight{"hr.view", "hr.attendance", "hr.leaves", "hr.salary", "hr.payroll", "hr.settlement"};

HrReportAccess accessOf(const HrContext& context) { return {.hasPermission = context.hasPermission, .clock = context.clock}; }

// Dates and search text go in exactly as given, which lets the tests pass unreadable dates, blanks
// and surrounding spaces to the code that has to deal with them.
ReportFilter filterOf(std::string from, std::string to, std::string search = {}) {
    ReportFilter f;
    f.from = std::move(from);
    f.to = std::move(to);
    f.search = std::move(search);
    return f;
}

// As scene is filled by a call on company, company must stay the first member. Each instance is a
// new company file, so rows added by one test or case do not reach another.
struct SceneCompany {
    testing::HrReportsCompany company;
    testing::HrReportsCompany::Scene scene = company.addScene();

    // Searches only the groups the given rights open, so a null result means either an unknown
    // title or a report hidden from that user.
    ReportDefinitionPtr definition(const std::string& title, const Rights& rights = kEveryRight) {
        for (const HrReportGroup& g : hrReportGroups(accessOf(company.context(rights))))
            for (const ReportDefinitionPtr& d : g.reports)
                if (d->title == title) return d;
        return nullptr;
    }
    // Runs the loader found with every right. An unknown title throws with its name instead of
    // dereferencing a null definition.
    ReportRows rows(const std::string& title, const ReportFilter& filter) {
        const ReportDefinitionPtr d = definition(title);
        if (!d) throw std::runtime_error("no report " + title);
        return d->loader(company.db(), filter);
    }
};

// Turns a refusal into text that can be compared. Only ValidationError is caught; another
// exception escapes and fails the test, so a crash cannot pass for a refusal. The text "no
// refusal" marks a call that went through.
std::string validationText(const std::function<void()>& run) {
    try {
        run();
    } catch (const ValidationError& e) {
        return e.message();
    }
    return "no refusal";
}

TEST(HrReportBlocks, DatesMonthsAndThePayrollPeriod) {
    struct Case {
        std::string typed, date;
    };
    // An empty expected date marks an input that must be refused, and a blank input is among them.
    // Slashed dates are read day first, so 5/3/2025 is 5 March; Arabic digits are accepted, a time
    // part is dropped, and 30 February is refused although its shape is right.
    for (const Case& c : std::vector<Case>{{"2025-03-05", "2025-03-05"},
                                           {"5/3/2025", "2025-03-05"},
                                           {"٢٠٢٥-٠٣-٠٥", "2025-03-05"},
                                           {"2025-03-05 14:30", "2025-03-05"},
                                           {"", ""},
                                           {"2025-02-30", ""},
                                           {"غداً", ""}}) {
        if (c.date.empty()) {
            EXPECT_EQ(validationText([&] { requireReportDate(c.typed); }), "التاريخ غير صحيح") << c.typed;
        } else {
            EXPECT_EQ(requireReportDate(c.typed), c.date) << c.typed;
            EXPECT_EQ(reportMonth(c.typed), c.date.substr(0, 7)) << c.typed;
        }
    }
    // The list starts with one value to show that the clause appends its arguments and leaves
    // those bound earlier in the query alone.
    Args args{std::string("first")};
    // Periods are compared by month, so 15/1/2026 becomes 2026-01 and the whole January run is in
    // range even though the filter starts mid-month.
    EXPECT_EQ(payrollPeriodClause(filterOf("15/1/2026", "2026-02-28"), args), "r.period >= ? AND r.period <= ? AND r.status <> 'draft'");
    EXPECT_EQ(args, (Args{std::string("first"), std::string("2026-01"), std::string("2026-02")}));
}

TEST(HrReportBlocks, TheSearchClauseEscapesLikeTheEmployeesSearch) {
    const std::string clause = " AND (e.name LIKE ? ESCAPE '\\' OR e.code LIKE ? ESCAPE '\\' OR e.id_number LIKE ? ESCAPE '\\')";
    struct Case {
        std::string search, clause, pattern;
    };
    // The search text is trimmed, then a backslash is put before each %, _ and backslash, then it
    // is wrapped in %: 50% becomes %50\%%. Blank text adds neither a condition nor arguments, so
    // the query stays unfiltered.
    for (const Case& c : std::vector<Case>{{"", "", ""},
                                           {"   ", "", ""},
                                           {" أحمد ", clause, "%أحمد%"},
                                           {"50%", clause, "%50\\%%"},
                                           {"a_b\\c", clause, "%a\\_b\\\\c%"}}) {
        Args args;
        EXPECT_EQ(hrReportSearchClause(filterOf("", "", c.search), args), c.clause) << c.search;
        // The clause has three placeholders, for name, code and identity number, so the same
        // pattern must be bound three times; a different count would shift the arguments after it.
        EXPECT_EQ(args, c.pattern.empty() ? Args{} : Args(3, Value(c.pattern))) << c.search;
    }
    // The escaped "%" and "_" find only the employee whose name holds them, not everyone.
    SceneCompany s;
    // Unescaped, "_%" would match any text of at least one character and return every employee.
    // Escaped, it finds only E04, whose name ends in those two characters.
    const ReportRows rows = s.rows("سجل الموظفين", filterOf("", "", "_%"));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], "E04");
    EXPECT_EQ(s.rows("سجل الموظفين", filterOf("", "", "%")).size(), 1u);
}

TEST(HrReportBlocks, FormsSearchAndStates) {
    // Years are rounded to two decimals, so one day of service, 1 ÷ 365 = 0.0027, shows as 0.00.
    // Shares take one decimal: 300 ÷ 7 = 42.857 gives 42.9%.
    EXPECT_EQ(hrYearsText(3.2499999), "3.25");
    EXPECT_EQ(hrYearsText(1.0 / 365), "0.00");
    EXPECT_EQ(hrShareText(300.0 / 7), "42.9%");
    EXPECT_EQ(hrShareText(0), "0.0%");
    EXPECT_EQ(hrClockText(std::string("2026-02-02 08:15:00")), "08:15");
    // The clock text needs the full sixteen characters up to the minutes. This value has fifteen,
    // so it shows empty rather than a cut-off time.
    EXPECT_EQ(hrClockText(std::string("2026-02-02 08:1")), "");
    // The Saudi code is recognised in lower case and shown as a word; another code is shown in
    // capitals.
    EXPECT_EQ(hrNationalityText("sa"), "سعودي");
    EXPECT_EQ(hrNationalityText("eg"), "EG");
    struct Bucket {
        std::int64_t days;
        std::string state;
    };
    // The values sit on both sides of each limit: below 0 is expired, 0 is today, 1 to 30 is
    // within a month, and 31 starts the last state.
    for (const Bucket& b : std::vector<Bucket>{{-400, "منتهية"}, {-1, "منتهية"}, {0, "تنتهي اليوم"}, {1, "خلال شهر"}, {30, "خلال شهر"}, {31, "قريبة"}})
        EXPECT_EQ(hrExpiryState(b.days), b.state) << b.days;
    // Case is ignored, and a blank search matches everything, even a missing value. A missing
    // value matches no search that has text in it.
    EXPECT_TRUE(rowMatchesSearch(std::string("E-abc"), "ABC"));
    EXPECT_TRUE(rowMatchesSearch(std::nullopt, ""));
    EXPECT_FALSE(rowMatchesSearch(std::nullopt, "a"));
    EXPECT_TRUE(rowMatchesSearch(std::string("جدة"), "   "));
    EXPECT_TRUE(rowMatchesSearch(std::string("الإدارة المالية"), "المالية"));
}

TEST(HrReportBlocks, InServiceAndTheTurnoverHeadcount) {
    struct Case {
        std::string join, status, end, date;
        bool inService, counted;
    };
    // Both functions must agree on each row. The joining day and the last day count as in service,
    // and a blank joining date counts as already joined. The end date matters only when the status
    // is ended: the last case has an end in January but is active, so it still counts in March.
    for (const Case& c : std::vector<Case>{
             {"", "active", "", "2026-03-10", true, true},
             {"2026-03-11", "active", "", "2026-03-10", false, false},
             {"2026-03-10", "suspended", "", "2026-03-10", true, true},
             {"2020-01-01", "ended", "2026-03-10", "2026-03-10", true, true},
             {"2020-01-01", "ended", "2026-03-09", "2026-03-10", false, false},
             {"2020-01-01", "ended", "", "2026-03-10", false, false},
             // A stored time part: the text comparison keeps it in, and the turnover cut to ten characters too.
             {"2020-01-01", "ended", "2026-03-10 09:00:00", "2026-03-10", true, true},
             {"2020-01-01", "active", "2026-01-01", "2026-03-10", true, true},
         }) {
        EXPECT_EQ(inServiceOn(c.join, c.status, c.end, c.date), c.inService) << c.join << " " << c.status << " " << c.end;
        EXPECT_EQ(headcountOn(c.join, c.status, c.end, c.date), c.counted) << c.join << " " << c.status << " " << c.end;
    }
    Args args;
    // The same rule as SQL. The date is bound twice, once against the joining date and once
    // against the end date. As text, "2026-03-10 09:00:00" sorts after "2026-03-10", so an end
    // stored with a time still passes on its own day.
    EXPECT_EQ(inServiceAt("2026-03-10", args),
              "(COALESCE(e.join_date, '') = '' OR e.join_date <= ?) AND (e.status <> 'ended' OR COALESCE(e.end_date, '') >= ?)");
    EXPECT_EQ(args.size(), 2u);
}

TEST(HrReportBlocks, TheTwoMonthsOfTheComparison) {
    struct Case {
        std::string from, to, first, second;
    };
    // Two different months are compared as they are, earlier first even when the filter has them
    // reversed. When both dates fall in one month, that month is compared with the one before it,
    // and January steps back to December of the previous year.
    for (const Case& c : std::vector<Case>{{"2026-01-01", "2026-02-28", "2026-01", "2026-02"},
                                           {"2026-02-01", "2026-02-28", "2026-01", "2026-02"},
                                           {"2026-01-03", "2026-01-20", "2025-12", "2026-01"},
                                           {"2026-04-01", "2026-02-01", "2026-02", "2026-04"}}) {
        EXPECT_EQ(salaryComparisonMonths(filterOf(c.from, c.to)), std::make_pair(c.first, c.second)) << c.from << " " << c.to;
    }
}

TEST(HrReportCatalogue, GroupsAndReportsByRights) {
    testing::HrReportsCompany company;
    struct Case {
        Rights rights;
        std::vector<std::pair<std::string, std::size_t>> groups;
    };
    // Rights combine: payroll reports need hr.payroll and hr.salary together, and the ninth of
    // them also needs hr.settlement. hr.leaves alone gives two reports, and hr.salary adds the two
    // on loans. A group with no reports left is dropped rather than listed empty, and the order of
    // the groups is compared as well.
    for (const Case& c : std::vector<Case>{
             {kEveryRight, {{"القوى العاملة", 9}, {"الحضور والانصراف", 6}, {"الإجازات والسلف", 4}, {"الرواتب والتكلفة", 9}}},
             {{"hr.payroll"}, {}},
             {{"hr.payroll", "hr.leaves"}, {{"الإجازات والسلف", 2}}},
             {{"hr.payroll", "hr.salary"}, {{"الرواتب والتكلفة", 8}}},
             {{"hr.salary", "hr.settlement"}, {}},
             {{"hr.view", "hr.leaves", "hr.salary"}, {{"القوى العاملة", 9}, {"الإجازات والسلف", 4}}},
             {{"hr.attendance"}, {{"الحضور والانصراف", 6}}},
         }) {
        std::vector<std::pair<std::string, std::size_t>> seen;
        for (const HrReportGroup& g : hrReportGroups(accessOf(company.context(c.rights)))) seen.emplace_back(g.title, g.reports.size());
        EXPECT_EQ(seen, c.groups) << c.rights.size();
    }
    std::size_t total = 0;
    std::set<std::string> titles;
    for (const HrReportGroup& g : hrReportGroups(accessOf(company.context(kEveryRight))))
        for (const ReportDefinitionPtr& d : g.reports) {
            ++total;
            titles.insert(d->title);
            EXPECT_TRUE(d->loader) << d->title;
            // Only the expiry report looks ahead: its to date opens 90 days after today, while the
            // others open on today.
            EXPECT_EQ(d->toDateOffsetDays, d->title == "انتهاء الوثائق والعقود" ? 90 : 0) << d->title;
            // The HR reports use none of these optional features of the report engine, so a
            // definition that starts to set one has to change this check too.
            EXPECT_TRUE(d->costColumns.empty() && !d->grouping && !d->timeOfDay && !d->rowAction) << d->title;
            // A column shown as a count must also be listed as numeric.
            for (std::size_t c : d->countColumns) EXPECT_TRUE(d->numericColumns.count(c)) << d->title << " " << c;
        }
    // The four groups hold 9 + 6 + 4 + 9 = 28 reports.
    EXPECT_EQ(total, 28u);
    // Equal counts prove that the titles are unique. Lookups here and selectReport on the screen
    // go by title, so a duplicate would make one of the two reports unreachable that way.
    EXPECT_EQ(titles.size(), 28u);
    const auto groups = hrReportGroups(accessOf(company.context(kEveryRight)));
    EXPECT_EQ(groups.back().reports.back()->title, "سجل المخالصات النهائية");
}

TEST(HrReportCatalogue, PayLoanAndSettlementLoadersRefuseWithoutTheSalaryRight) {
    SceneCompany s;
    // A definition built for a user with every right, run by one who lost hr.salary: the loader itself refuses.
    const HrReportAccess withoutSalary = accessOf(s.company.context(Rights{"hr.view", "hr.leaves", "hr.payroll", "hr.settlement"}));
    const ReportFilter filter = filterOf("2026-01-01", "2026-02-28");
    struct Case {
        std::string name;
        std::function<ReportRows(const HrReportAccess&)> load;
    };
    DataGateway& db = s.company.db();
    // The loaders are called directly, without the catalogue. Each runs twice on the same data:
    // once to see the refusal and once with every right to see rows, which rules out a loader that
    // fails for another reason.
    for (const Case& c : std::vector<Case>{
             {"register", [&](const HrReportAccess& a) { return loadPayrollRegister(db, filter, a); }},
             {"by unit", [&](const HrReportAccess& a) { return loadSalariesByUnit(db, filter, a, HrReportUnit::costCenter); }},
             {"items", [&](const HrReportAccess& a) { return loadPayItemTotals(db, filter, a); }},
             {"differences", [&](const HrReportAccess& a) { return loadSalaryDifferences(db, filter, a); }},
             {"cost", [&](const HrReportAccess& a) { return loadEmployeeCost(db, filter, a); }},
             {"gosi", [&](const HrReportAccess& a) { return loadGosiContributions(db, filter, a); }},
             {"liabilities", [&](const HrReportAccess& a) { return loadEosLeaveLiabilities(db, filter, a); }},
             {"settlements", [&](const HrReportAccess& a) { return loadSettlementsRegister(db, filter, a); }},
             {"loan balances", [&](const HrReportAccess& a) { return loadLoanBalances(db, filter, a); }},
             {"instalments", [&](const HrReportAccess& a) { return loadLoanInstalments(db, filter, a); }},
         }) {
        // The message must name the missing right, so comparing the full text also catches a
        // refusal caused by a different check.
        EXPECT_EQ(validationText([&] { c.load(withoutSalary); }), hrMissingRightText("hr.salary")) << c.name;
        EXPECT_FALSE(c.load(accessOf(s.company.context(kEveryRight))).empty()) << c.name;
    }
    // The settlements register asks for more than hr.salary. Only the fact of a refusal is checked
    // here, not its wording.
    EXPECT_NE(validationText([&] { loadSettlementsRegister(db, filter, accessOf(s.company.context(Rights{"hr.salary"}))); }),
              "no refusal");
}

// Each case compares complete rows, so the order of rows, the rounding, the thousands separators
// and the empty cells are all part of what a loader promises. A change in the format helpers will
// show up here as well as a change in a query.
TEST(HrReportLoaders, RowsOnTheScene) {
    SceneCompany s;
    using R = ReportRows;
    // An empty from, to or search leaves that part of the filter blank; reports without dates, and
    // those read as of one day, are given no from date.
    struct Case {
        std::string title, from, to, search;
        ReportRows rows;
    };
    // Some figures traced: E01's annual leave is 192.50 + 0.00 - 12.00 = 180.50. February turnover
    // is 1 leaver over an average of 4.0, 25.0%. The register's net is 10,000.00 - 975.00 =
    // 9,025.00. The salary differences run by size of the net change, whatever its sign: 4,000,
    // 2,000, 300, 0. In the liabilities, 180 days are worth 60,000.00 and not 180 × 333.33 =
    // 59,999.40, so the daily wage is rounded only for display. Settlement ST-002 pays 13,000.00 +
    // 1,600.00 - 75.00 = 14,525.00.
    const std::vector<Case> cases{
        {"سجل الموظفين", "", "", "john",
         R{{"E03", "John Smith", "EG", "ذكر", "جدة", "المبيعات", "", "2026-02-15", "0.07", "على رأس العمل", "2345678901", ""}}},
        {"سجل الموظفين", "", "", "E04",
         R{{"E04", "عمر_%", "IN", "ذكر", "", "المبيعات", "", "2022-05-01", "3.79", "انتهت خدمته", "", ""}}},
        // A suspended employee counts; one ended on the date is still counted; one ended without a date never.
        {"الموظفون حسب الإدارة", "", "2026-03-10", "",
         R{{"المالية", "2", "2", "0", "1", "1", "100.0%"}, {"المبيعات", "1", "0", "1", "1", "0", "0.0%"}, {"غير محدد", "1", "1", "0", "0", "1", "100.0%"}}},
        {"الموظفون حسب الإدارة", "", "2026-03-11", "", R{{"المالية", "2", "2", "0", "1", "1", "100.0%"}, {"المبيعات", "1", "0", "1", "1", "0", "0.0%"}}},
        {"الموظفون حسب الفرع", "", "2026-03-10", "جد", R{{"جدة", "2", "1", "1", "1", "1", "50.0%"}}},
        {"الموظفون حسب الوظيفة", "", "2026-03-10", "", R{{"غير محدد", "3", "2", "1", "1", "2", "66.7%"}, {"محاسب", "1", "1", "0", "1", "0", "100.0%"}}},
        // The share is of everyone in service, also when the search hides a group.
        {"الموظفون حسب الجنسية", "", "2026-03-10", "eg", R{{"EG", "1", "1", "0", "25.0%"}}},
        {"الموظفون حسب الجنسية", "", "2026-03-10", "سعودي", R{{"سعودي", "3", "1", "2", "75.0%"}}},
        // The end stored with a time part is a leaver of its day.
        {"المباشرون والمنتهية خدماتهم", "2026-02-01", "2026-02-28", "",
         R{{"2026-02-10", "انتهاء خدمة", "E04", "عمر_%", "المبيعات", "IN", "استقالة", "", "1"},
           {"2026-02-15", "مباشرة", "E03", "John Smith", "المبيعات", "EG", "", "1", ""}}},
        {"معدل دوران الموظفين", "2026-01-15", "2026-02-01",
         "", R{{"2026-01", "4", "0", "0", "4", "4.0", "0.0%"}, {"2026-02", "4", "1", "1", "4", "4.0", "25.0%"}}},
        {"نسبة السعودة", "", "2026-03-10", "", R{{"الرياض", "2", "2", "0", "100.0%", "1"}, {"جدة", "2", "1", "1", "50.0%", "0"}}},
        {"الحضور اليومي", "2026-02-02", "2026-02-02", "",
         R{{"2026-02-02", "E01", "أحمد", "حاضر", "08:15", "16:50", "7.58", "15", "10", "0"},
           {"2026-02-02", "E02", "سارة", "حاضر", "07:55", "18:00", "10.00", "0", "0", "60"}}},
        {"ملخص الحضور", "2026-02-01", "2026-02-28", "E0",
         R{{"E01", "أحمد", "المالية", "1", "1", "1", "0", "0", "7.58", "15", "10", "0", "0"},
           {"E02", "سارة", "المالية", "1", "0", "0", "0", "2", "10.00", "0", "0", "60", "90"},
           {"E03", "John Smith", "المبيعات", "0", "0", "0", "0", "0", "0.00", "0", "0", "30", "0"}}},
        {"التأخير والانصراف المبكر", "2026-02-01", "2026-02-28", "", R{{"2026-02-02", "E01", "أحمد", "08:15", "16:50", "15", "10", "25"}}},
        {"الغياب", "2026-02-01", "2026-02-28", "", R{{"2026-02-03", "E01", "أحمد", "المالية", "بلا عذر", "1"}}},
        {"العمل الإضافي", "2026-02-01", "2026-02-28", "",
         R{{"2026-02-02", "E02", "سارة", "60", "90", "0"}, {"2026-02-16", "E03", "John Smith", "30", "0", "30"}}},
        // A time shorter than sixteen characters shows empty.
        {"البصمات الناقصة", "2026-02-01", "2026-02-28", "", R{{"2026-02-04", "E01", "أحمد", "08:00", "", "بصمة دخول فقط"}}},
        {"أرصدة الإجازات السنوية", "", "2026-03-10", "",
         R{{"E01", "أحمد", "192.50", "0.00", "12.00", "180.50"}, {"E03", "John Smith", "0.00", "-3.00", "0.00", "-3.00"}}},
        // As of a day inside the leave only its days up to then are taken.
        {"أرصدة الإجازات السنوية", "", "2026-01-31", "e01", R{{"E01", "أحمد", "190.00", "0.00", "7.00", "183.00"}}},
        // A leave across two months is listed whole in each.
        {"الإجازات المعتمدة", "2026-01-01", "2026-01-31", "", R{{"LV-1", "E01", "أحمد", "الإجازة السنوية", "2026-01-25", "2026-02-05", "12.00"}}},
        {"الإجازات المعتمدة", "2026-02-01", "2026-02-28", "", R{{"LV-1", "E01", "أحمد", "الإجازة السنوية", "2026-01-25", "2026-02-05", "12.00"}}},
        // A loan paid in full is gone.
        {"أرصدة السلف", "", "", "", R{{"LN-1", "2026-01-05", "أحمد", "1,500.00", "500.00", "1,000.00", "2", "2026-03"}}},
        {"أرصدة السلف", "", "", "ln-2", R{}},
        {"أقساط السلف", "2026-02-01", "2026-03-31", "", R{{"2026-02", "LN-1", "E01", "أحمد", "500.00", "0.00", "500.00"}, {"2026-03", "LN-1", "E01", "أحمد", "500.00", "0.00", "500.00"}}},
        {"أقساط السلف", "2026-01-20", "2026-01-20", "", R{{"2026-01", "LN-1", "E01", "أحمد", "500.00", "500.00", "0.00"}, {"2026-01", "LN-2", "E02", "سارة", "300.00", "300.00", "0.00"}}},
        // The February draft never counts.
        {"سجل الرواتب", "2026-02-01", "2026-02-28", "",
         R{{"2026-02", "PR-2602", "E01", "أحمد", "المالية", "30", "10,000.00", "975.00", "9,025.00", "975.00", "1,175.00", "معتمد"},
           {"2026-02", "PR-2602", "E02", "سارة", "المالية", "30", "6,000.00", "885.00", "5,115.00", "585.00", "705.00", "معتمد"},
           {"2026-02", "PR-2602", "E03", "John Smith", "المبيعات", "14", "2,000.00", "0.00", "2,000.00", "0.00", "0.00", "معتمد"}}},
        {"سجل الرواتب", "2026-03-01", "2026-03-31", "", R{}},
        {"الرواتب حسب الإدارة", "2026-01-01", "2026-02-28", "",
         R{{"المالية", "2", "32,000.00", "3,420.00", "28,580.00", "3,760.00", "35,760.00"}, {"المبيعات", "2", "6,000.00", "0.00", "6,000.00", "80.00", "6,080.00"}}},
        // Omar's own cost centre, the department's for the others, none for John.
        {"الرواتب حسب مركز الكلفة", "2026-01-01", "2026-02-28", "",
         R{{"الإدارة العامة", "3", "36,000.00", "3,420.00", "32,580.00", "3,840.00", "39,840.00"}, {"غير محدد", "1", "2,000.00", "0.00", "2,000.00", "0.00", "2,000.00"}}},
        {"بنود الرواتب", "2026-01-01", "2026-02-28", "",
         R{{"BASIC", "الأساسي", "4", "30,400.00", "", ""}, {"HOUSING", "السكن", "4", "7,600.00", "", ""},
           {"GOSI", "التأمينات", "2", "", "3,120.00", ""}, {"GOSI_ER", "تأمينات المنشأة", "3", "", "", "3,840.00"}}},
        {"بنود الرواتب", "2026-01-01", "2026-02-28", "gosi_er", R{{"GOSI_ER", "تأمينات المنشأة", "3", "", "", "3,840.00"}}},
        {"فروقات الرواتب بين شهرين", "2026-02-01", "2026-02-28", "",
         R{{"E04", "عمر_%", "4,000.00", "0.00", "-4,000.00", "4,000.00", "0.00", "-4,000.00", "غير موجود في الشهر الثاني"},
           {"E03", "John Smith", "0.00", "2,000.00", "2,000.00", "0.00", "2,000.00", "2,000.00", "جديد في الشهر الثاني"},
           {"E02", "سارة", "6,000.00", "6,000.00", "0.00", "5,415.00", "5,115.00", "-300.00", "تغيّرت الاستقطاعات"},
           {"E01", "أحمد", "10,000.00", "10,000.00", "0.00", "9,025.00", "9,025.00", "0.00", "بلا تغيير"}}},
        {"تكلفة الموظف", "2026-01-01", "2026-02-28", "E0",
         R{{"E01", "أحمد", "المالية", "2", "20,000.00", "2,350.00", "22,350.00", "11,175.00"},
           {"E02", "سارة", "المالية", "2", "12,000.00", "1,410.00", "13,410.00", "6,705.00"},
           {"E03", "John Smith", "المبيعات", "1", "2,000.00", "0.00", "2,000.00", "2,000.00"},
           {"E04", "عمر_%", "المبيعات", "1", "4,000.00", "80.00", "4,080.00", "4,080.00"}}},
        // John's run has both shares at 0: he is not listed.
        {"اشتراكات التأمينات الاجتماعية", "2026-02-01", "2026-02-28", "",
         R{{"2026-02", "E01", "أحمد", "000123", "سعودي", "10,000.00", "975.00", "1,175.00", "2,150.00"},
           {"2026-02", "E02", "سارة", "", "سعودي", "6,000.00", "585.00", "705.00", "1,290.00"}}},
        // 7.5068 years at 10,000.00 (the worked example); John: −3 days valued at 0.00 and an award for 24 days.
        {"التزامات نهاية الخدمة والإجازات", "", "2025-09-30", "أحمد",
         R{{"E01", "أحمد", "2018-04-01", "7.51", "10,000.00", "50,068.49", "180.00", "333.33", "60,000.00", "110,068.49"}}},
        {"التزامات نهاية الخدمة والإجازات", "", "2026-03-10", "E03",
         R{{"E03", "John Smith", "2026-02-15", "0.07", "3,650.00", "120.00", "-3.00", "121.67", "0.00", "120.00"}}},
        // Joining on the date: one day of service, an award of W ÷ 730.
        {"التزامات نهاية الخدمة والإجازات", "", "2026-02-15", "E03",
         R{{"E03", "John Smith", "2026-02-15", "0.00", "3,650.00", "5.00", "0.00", "121.67", "0.00", "5.00"}}},
        // Negative notice pay goes to the deductions; custody only when its flag is set; drafts never.
        {"سجل المخالصات النهائية", "2026-02-01", "2026-03-31", "",
         R{{"ST-001", "E04", "عمر_%", "2026-02-10", "استقالة", "3.78", "2,000.00", "500.00", "0.00", "1,300.00", "1,200.00", "مرحّلة"},
           {"ST-002", "E05", "ليلى", "2026-03-10", "إنهاء من صاحب العمل", "5.19", "13,000.00", "0.00", "1,600.00", "75.00", "14,525.00", "مصروفة"}}},
    };
    // One scene serves the whole list, so the loaders must not change data the later cases read.
    // The title, to date and search in the message tell apart the cases that share a report.
    for (const Case& c : cases) EXPECT_EQ(s.rows(c.title, filterOf(c.from, c.to, c.search)), c.rows) << c.title << " " << c.to << " " << c.search;
}

TEST(HrReportLoaders, TotalsAreRatiosOfSums) {
    SceneCompany s;
    struct Case {
        std::string title, from, to;
        std::vector<std::string> totals;
    };
    // The department rows show 100.0%, 0.0% and 100.0%, whose mean would be 66.7%, but 3 of 4 is
    // 75.0%. For turnover, 1 leaver over 4.0 + 4.0 gives 12.5%. For cost, 41,840.00 over 6 months
    // gives 6,973.33. An empty text stands for a column that has no total.
    for (const Case& c : std::vector<Case>{
             // 3 Saudis of 4, not the mean of the rows' shares.
             {"الموظفون حسب الإدارة", "", "2026-03-10", {"المجموع", "4", "3", "1", "2", "2", "75.0%"}},
             {"نسبة السعودة", "", "2026-03-10", {"المجموع", "4", "3", "1", "75.0%", "1"}},
             // The period's leavers ÷ the sum of the monthly averages.
             {"معدل دوران الموظفين", "2026-01-01", "2026-02-28", {"المجموع", "", "1", "1", "", "", "12.5%"}},
             // Total cost ÷ total months.
             {"تكلفة الموظف", "2026-01-01", "2026-02-28", {"المجموع", "", "", "6", "38,000.00", "3,840.00", "41,840.00", "6,973.33"}},
             {"الغياب", "2026-02-01", "2026-02-28", {"المجموع", "", "", "", "", "1"}},
         }) {
        // The totals are computed by the report state from the loaded rows, so the test goes
        // through the state as a page does instead of adding up the rows itself.
        GenericReportState state(s.definition(c.title), "", "2026-03-10", true);
        state.setFrom(c.from);
        state.setTo(c.to);
        // beginLoad gives a ticket and finishLoad takes it back with the rows. The result must be
        // accepted, because the dates were set before the ticket was drawn and no newer load has
        // begun.
        const unsigned ticket = state.beginLoad();
        ASSERT_TRUE(state.finishLoad(ticket, state.definition().loader(s.company.db(), state.filter({}))));
        // Totals are laid out over the visible columns, so the expected list has one text for each
        // of those, starting with the label.
        EXPECT_EQ(reportTotalsRow(state.definition(), state.visibleColumns(), state.totals()), c.totals) << c.title;
    }
}

TEST(HrReportLoaders, AMonthsCostIsTheExactTotalDividedOnce) {
    // 6 000.45 over six months is 1 000.075 a month: 1 000.08. Divided in doubles it was 1 000.07499… and the
    // report said 1 000.07.
    testing::HrReportsCompany company;
    const std::int64_t employee = company.addReportEmployee({.code = "E9", .name = "سالم"});
    for (int month = 1; month <= 6; ++month) {
        // The period is built with a fixed zero before the month, which is right for single-digit
        // months only; the loop ends at 6.
        const std::string period = "2025-0" + std::to_string(month);
        const std::int64_t run = company.addReportRun("PR-" + period, period, "posted");
        // Five months at 1,000.00 and one at 1,000.45 put the exact total on a half cent when it
        // is divided, the one place where binary fractions and exact arithmetic round differently.
        company.addRunPay(run, employee, {.gross = month == 6 ? 1000.45 : 1000, .net = month == 6 ? 1000.45 : 1000});
    }
    const ReportRows rows =
        loadEmployeeCost(company.db(), filterOf("2025-01-01", "2025-06-30"), accessOf(company.context(kEveryRight)));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][3], "6");
    EXPECT_EQ(rows[0][6], "6,000.45");
    // 6,000.45 ÷ 6 = 1,000.075, and the half is rounded up to 1,000.08.
    EXPECT_EQ(rows[0][7], "1,000.08");
}

TEST(HrReportLoaders, TurnoverMonthsAndTheirCap) {
    SceneCompany s;
    // Both end dates fall inside a month, yet January and March are each listed, as a month
    // touched by the period counts as a whole.
    const ReportRows three = s.rows("معدل دوران الموظفين", filterOf("2025-01-15", "2025-03-02"));
    ASSERT_EQ(three.size(), 3u);
    EXPECT_EQ(three[0][0] + " " + three[1][0] + " " + three[2][0], "2025-01 2025-02 2025-03");
    const ReportRows capped = s.rows("معدل دوران الموظفين", filterOf("1990-01-01", "2026-02-28"));
    // January 1990 to February 2026 is 434 months. The report stops at 240, twenty years, and
    // keeps the earliest, so the last line is December 2009 and not the end of the requested
    // period.
    ASSERT_EQ(capped.size(), 240u);
    EXPECT_EQ(capped.back()[0], "2009-12");
    // No one at the start or the end of a month: an average of 0.0 and no rate.
    EXPECT_EQ(capped.front(), (ReportRow{"1990-01", "0", "0", "0", "0", "0.0", ""}));
}

TEST(HrReportLoaders, TheExpiryReportOpensNinetyDaysAhead) {
    SceneCompany s;
    GenericReportState state(s.definition("انتهاء الوثائق والعقود"), "", "2026-03-10", true);
    // 90 days on from 10 March: 21 left in March, 30 in April and 31 in May make 82, and 8 more
    // reach 8 June.
    EXPECT_EQ(state.to(), "2026-06-08");
    GenericReportState other(s.definition("نسبة السعودة"), "", "2026-03-10", true);
    EXPECT_EQ(other.to(), "2026-03-10");
    // The past first, everything up to the limit (the identity on it, not the visa a day after), the fixed-term
    // contract's end and the probation end from today on.
    const ReportRows rows = s.rows("انتهاء الوثائق والعقود", state.filter({}));
    std::vector<std::string> lines;
    // The first six columns are joined with spaces, so an empty cell leaves two spaces in a row,
    // as in the insurance line, which has no number.
    for (const ReportRow& r : rows) lines.push_back(r[0] + " " + r[1] + " " + r[2] + " " + r[3] + " " + r[4] + " " + r[5]);
    // Day counts are wrapped as left-to-right text, which keeps the minus sign on its proper side
    // within an Arabic line. The expected text must go through the same helper, since the marks
    // are part of the cell.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "2026-03-09 " + isolateLeftToRight("-1") + " جواز سفر P-778 John Smith منتهية",
                         "2026-03-10 " + isolateLeftToRight("0") + " تأمين طبي  أحمد تنتهي اليوم",
                         "2026-04-01 " + isolateLeftToRight("22") + " السجل التجاري 1010 المنشأة خلال شهر",
                         "2026-05-01 " + isolateLeftToRight("52") + " عقد محدد المدة C-3 John Smith قريبة",
                         "2026-05-15 " + isolateLeftToRight("66") + " نهاية فترة التجربة C-3 John Smith قريبة",
                         "2026-06-08 " + isolateLeftToRight("90") + " هوية وطنية 0123456789 أحمد قريبة",
                     }));
    // The search looks at the holder and at the document number, ignoring case. John holds the
    // passport, the contract and its probation end, hence three rows.
    EXPECT_EQ(s.rows("انتهاء الوثائق والعقود", filterOf("", "2026-06-08", "JOHN")).size(), 3u);
    EXPECT_EQ(s.rows("انتهاء الوثائق والعقود", filterOf("", "2026-06-08", "p-778")).size(), 1u);
}

// Expiry items added on top of the scene, each numbered "X-…" so a case reads only its own: by the search
// of the report, and by the number of the alerts.
struct ExpiryScene {
    // The key by which the cases of both expiry tests pick a scene; it must match theirs letter
    // for letter.
    const char* name;
    std::function<void(SceneCompany&)> add;
};

// Adds a new employee for each contract, with the contract number as the employee's code and
// inside the name, so a line of the report or an alert can be traced to its contract. A missing
// end is stored as NULL. The employee joins on the contract's start, and the new contract's id is
// returned for rows that refer to it.
std::int64_t addExpiryContract(SceneCompany& s, const std::string& number, const std::string& kind, const std::string& start,
                               const std::optional<std::string>& end, std::int64_t probationDays) {
    const std::int64_t e = s.company.addReportEmployee({.code = number, .name = "موظف " + number, .join = start});
    return s.company.db().execute(
        "INSERT INTO hr_contracts (doc_no, employee_id, kind, start_date, end_date, probation_days, probation_ext, status) "
        "VALUES (?, ?, ?, ?, ?, ?, 0, 'active')",
        {number, e, kind, start, end, probationDays});
}

// A missing name is stored as NULL and an empty one as an empty text; scenes use both, because the
// readers have to treat them alike. A document without a branch belongs to the establishment as a
// whole.
void addCompanyDoc(SceneCompany& s, const std::string& kind, const std::optional<std::string>& name, std::optional<std::int64_t> branch,
                   const std::string& number, const std::string& expiry) {
    s.company.db().execute("INSERT INTO hr_company_docs (kind, name, branch_id, number, expiry_date) VALUES (?, ?, ?, ?, ?)",
                           {kind, name, branch, number, expiry});
}

// The list is built once and shared. The entries hold no company of their own; each add writes
// into the one it is given, so a caller that wants a scene by itself passes a new SceneCompany.
const std::vector<ExpiryScene>& expiryScenes() {
    static const std::vector<ExpiryScene> scenes{
        {"a renewed establishment document",
         [](SceneCompany& s) {
             // Same kind, no name and no branch: the two rows differ only in number and date,
             // which makes X-2 the renewal of X-1.
             addCompanyDoc(s, "cr", std::nullopt, std::nullopt, "X-1", "2026-01-01");
             addCompanyDoc(s, "cr", std::nullopt, std::nullopt, "X-2", "2026-05-01");
         }},
        {"named documents of a branch",
         [](SceneCompany& s) {
             // The spaces around the name are deliberate: the report must show it trimmed, and the
             // alerts must group the two documents by the trimmed name.
             addCompanyDoc(s, "municipal", std::string(" رخصة جدة "), s.scene.jeddah, "X-3", "2026-04-10");
             addCompanyDoc(s, "municipal", std::string(" رخصة جدة "), s.scene.jeddah, "X-4", "2026-04-20");
             // An empty name must read like none, without a dangling dash in the title. The date
             // is today, so the count is 0.
             addCompanyDoc(s, "chamber", std::string(""), s.scene.riyadh, "X-5", "2026-03-10");
         }},
        {"a branch without a name",
         [](SceneCompany& s) {
             // With no branch name to show as the holder, the report falls back to the
             // establishment, while the alert uses the document's own name.
             const std::int64_t nameless = s.company.addBranch("B9", std::nullopt);
             addCompanyDoc(s, "cr", std::string("فرع"), nameless, "X-6", "2026-03-20");
         }},
        {"contract ends of every kind",
         [](SceneCompany& s) {
             // The list includes the open-ended kind, whose end date must be ignored, and a kind
             // that has no label. Zero probation days keep probation lines out of this scene.
             for (const char* kind : {"fixed", "part_time", "seasonal", "remote", "indefinite", "trainee"})
                 addExpiryContract(s, std::string("X-") + kind, kind, "2025-01-01", std::string("2026-04-30"), 0);
         }},
        {"a contract end beyond the limit or without a date",
         [](SceneCompany& s) {
             // One day past 2026-06-08, the limit the report test passes, so an off-by-one in the
             // comparison would show this contract.
             addExpiryContract(s, "X-late", "seasonal", "2025-01-01", std::string("2026-06-09"), 0);
             addExpiryContract(s, "X-open", "part_time", "2025-01-01", std::nullopt, 0);
         }},
        {"probation ends around today",
         [](SceneCompany& s) {
             // The first day counts, so probation ends on start + days - 1: 18 days from 1
             // February end on 18 February. The three contracts fall well before today, one day
             // before and on today itself.
             addExpiryContract(s, "X-past", "indefinite", "2026-02-01", std::nullopt, 18);       // 2026-02-18
             addExpiryContract(s, "X-yesterday", "indefinite", "2026-03-01", std::nullopt, 9);   // 2026-03-09
             addExpiryContract(s, "X-today", "indefinite", "2026-03-01", std::nullopt, 10);      // 2026-03-10
             // 20 days from 1 March end on 20 March, inside the limit, so only the review added
             // below keeps this contract off both lists.
             const std::int64_t confirmed = addExpiryContract(s, "X-confirmed", "indefinite", "2026-03-01", std::nullopt, 20);
             // The employee is copied from the contract by the SELECT, so the review refers to the
             // matching pair without a second lookup.
             s.company.db().execute("INSERT INTO hr_probation_reviews (employee_id, contract_id, review_date, decision) "
                                    "SELECT employee_id, id, '2026-03-05', 'confirm' FROM hr_contracts WHERE id = ?",
                                    {confirmed});
         }},
    };
    return scenes;
}

// An unknown name throws. Otherwise a misspelt scene would add nothing, and the cases that expect
// no lines would pass without having checked anything.
void addExpiryScene(SceneCompany& s, std::string_view name) {
    for (const ExpiryScene& e : expiryScenes())
        if (e.name == name) return e.add(s);
    throw std::runtime_error("no expiry scene " + std::string(name));
}

TEST(HrReportLoaders, TheExpiryReportKeepsEveryItemWithItsOwnWording) {
    struct Case {
        const char* scene;
        std::vector<std::string> rows;  // date, days, title, number, holder, state
    };
    // Builds a line in the form the test makes from the report's cells, including the direction
    // marks around the day count.
    const auto row = [](const char* date, const char* days, const char* rest) {
        return std::string(date) + " " + isolateLeftToRight(days) + " " + rest;
    };
    // Days are counted from 2026-03-10: 2026-01-01 is 30 + 28 + 10 = 68 days back, and 2026-04-30
    // is 21 + 30 = 51 ahead. X-3 at 31 days is already past the within-a-month state, while X-6 at
    // 10 days is inside it. Lines are expected in date order, not in the order the scenes insert
    // them.
    const std::vector<Case> cases{
        // Both the old and the renewed document: the report shows the history the alerts hide.
        {"a renewed establishment document",
         {row("2026-01-01", "-68", "السجل التجاري X-1 المنشأة منتهية"), row("2026-05-01", "52", "السجل التجاري X-2 المنشأة قريبة")}},
        // The name joins the title and the branch holds it.
        {"named documents of a branch",
         {row("2026-03-10", "0", "اشتراك الغرفة التجارية X-5 الرياض تنتهي اليوم"),
          row("2026-04-10", "31", "رخصة البلدية — رخصة جدة X-3 جدة قريبة"),
          row("2026-04-20", "41", "رخصة البلدية — رخصة جدة X-4 جدة قريبة")}},
        {"a branch without a name", {row("2026-03-20", "10", "السجل التجاري — فرع X-6 المنشأة خلال شهر")}},
        // Every kind but the open-ended one, each named by its kind; a kind without a label keeps its code.
        {"contract ends of every kind",
         {row("2026-04-30", "51", "عقد محدد المدة X-fixed موظف X-fixed قريبة"),
          row("2026-04-30", "51", "عقد دوام جزئي X-part_time موظف X-part_time قريبة"),
          row("2026-04-30", "51", "عقد موسمي X-seasonal موظف X-seasonal قريبة"),
          row("2026-04-30", "51", "عقد عن بُعد X-remote موظف X-remote قريبة"),
          row("2026-04-30", "51", "عقد trainee X-trainee موظف X-trainee قريبة")}},
        {"a contract end beyond the limit or without a date", {}},
        // From today on only, and never after a final decision.
        {"probation ends around today", {row("2026-03-10", "0", "نهاية فترة التجربة X-today موظف X-today تنتهي اليوم")}},
    };
    for (const Case& c : cases) {
        // A new company for each case, so items of an earlier scene cannot appear in this one.
        SceneCompany s;
        addExpiryScene(s, c.scene);
        std::vector<std::string> lines;
        // The lower-case search still finds the "X-" numbers and leaves out the scene's own
        // documents. The to date is the one the report opens with on 2026-03-10.
        for (const ReportRow& r : s.rows("انتهاء الوثائق والعقود", filterOf("", "2026-06-08", "x-")))
            lines.push_back(r[0] + " " + r[1] + " " + r[2] + " " + r[3] + " " + r[4] + " " + r[5]);
        EXPECT_EQ(lines, c.rows) << c.scene;
    }
}

// Uses the same scenes as the report test above, so the two expected lists can be read side by
// side. A change to code that reads these items has to keep both sets of rules: the report lists
// more, and the alerts group, limit and word their items differently.
TEST(HrReportLoaders, TheAlertsKeepTheirRulesOnTheSameItems) {
    struct Case {
        const char* scene;
        std::vector<std::string> alerts;  // kind|label|holder|date|days, most overdue first
    };
    // X-3 and X-4 share kind, branch and trimmed name, so only X-4 with the later date remains.
    // Probation behaves the other way round from the report: ends 20 days and 1 day past are still
    // alerted, while the confirmed one is missing from both.
    const std::vector<Case> cases{
        // The renewal hides the document it replaces.
        {"a renewed establishment document", {"company|السجل التجاري|المنشأة|2026-05-01|52"}},
        // Held by its name; the latest of one kind, branch and trimmed name; within the 60 days of hr.alert_days.
        {"named documents of a branch", {"company|اشتراك الغرفة التجارية|المنشأة|2026-03-10|0", "company|رخصة البلدية|رخصة جدة|2026-04-20|41"}},
        {"a branch without a name", {"company|السجل التجاري|فرع|2026-03-20|10"}},
        // Fixed-term contracts only.
        {"contract ends of every kind", {"contract|عقد محدد المدة|موظف X-fixed|2026-04-30|51"}},
        {"a contract end beyond the limit or without a date", {}},
        // Up to 30 days past.
        {"probation ends around today",
         {"probation|نهاية الفترة التجريبية|موظف X-past|2026-02-18|-20", "probation|نهاية الفترة التجريبية|موظف X-yesterday|2026-03-09|-1",
          "probation|نهاية الفترة التجريبية|موظف X-today|2026-03-10|0"}},
    };
    for (const Case& c : cases) {
        SceneCompany s;
        addExpiryScene(s, c.scene);
        std::vector<std::string> lines;
        // Alerts have no search, so the number's prefix separates the added items from the scene's
        // own. The number itself is not printed, except where it is part of the employee's name.
        for (const HrAlert& a : hrExpiryAlerts(s.company.context(kEveryRight)))
            if (a.number.starts_with("X-")) lines.push_back(a.kind + "|" + a.label + "|" + a.who + "|" + a.date + "|" + std::to_string(a.days));
        EXPECT_EQ(lines, c.alerts) << c.scene;
    }
    // The scene's own items: the card's passport date counts, not the employee's own passport document.
    SceneCompany s;
    // With no scene added and no filter, this lists everything the alerts raise for the base data.
    // The identity at 90 days and the probation end at 66, both in the expiry report, do not
    // appear.
    std::vector<std::string> scene;
    for (const HrAlert& a : hrExpiryAlerts(s.company.context(kEveryRight)))
        scene.push_back(a.kind + "|" + a.label + "|" + a.number + "|" + a.date);
    // The insurance has no number, which leaves the two bars side by side.
    EXPECT_EQ(scene, (std::vector<std::string>{"doc|تأمين طبي||2026-03-10", "company|السجل التجاري|1010|2026-04-01",
                                               "contract|عقد محدد المدة|C-3|2026-05-01"}));
}

// Goes through the whole catalogue, so a newly added report with dates is covered without touching
// this test.
TEST(HrReportLoaders, AnUnreadableDateStopsTheLoad) {
    SceneCompany s;
    for (const HrReportGroup& g : hrReportGroups(accessOf(s.company.context(kEveryRight))))
        for (const ReportDefinitionPtr& d : g.reports) {
            // A report without dates does not depend on them, so it has nothing to refuse.
            if (d->dates == ReportDates::none) continue;
            // A report as of one day gets its bad value in the to date: 31/02/2026 has the right
            // shape but names no real day. The others get a word as the from date beside a valid
            // to date, so the refusal can only come from the start of the period.
            const ReportFilter bad = d->dates == ReportDates::asOf ? filterOf("", "31/02/2026") : filterOf("أمس", "2026-02-28");
            EXPECT_EQ(validationText([&] { d->loader(s.company.db(), bad); }), "التاريخ غير صحيح") << d->title;
        }
}

}  // namespace
}  // namespace tesvar
