/*
 * Builds the HR report definitions and sorts them into groups according to the user's rights.
 * hrReportGroups tests the rights and calls one builder per group; each builder describes its
 * reports as HrReportShape values, and hrReportDefinition turns a shape and a loader into a shared
 * definition. No data is read here: the loaders run later, each with its own copy of the access.
 * Column sets and ratios refer to columns by zero-based position, so inserting, removing or moving
 * a heading means renumbering that report's sets and matching the order of the texts its loader
 * returns.
 */
#include "hr/reports/hr_report_catalogue.h"

#include <initializer_list>
#include <memory>
#include <utility>

#include "hr/reports/hr_report_loaders.h"

namespace tesvar {

namespace {

// Names the three employee fields that hrReportSearchClause looks in; a change to that clause
// needs a change to this text.
constexpr const char* kHrHintPerson = "الاسم أو الرمز أو الهوية";
// Shared by the department and cost centre salary reports. It tells the reader that pay is grouped
// by the employee's department of today, so past months can move between departments after a
// transfer.
constexpr const char* kHrPayrollNote = "من مسيرات أشهر الفترة غيرِ المسودّة، والإدارةُ إدارةُ الموظف اليوم. وتكلفةُ المنشأة = الإجمالي + حصّتُها في التأمينات.";

// A short form of ReportDefinition for designated initializers: a report names just the members it
// needs and the rest keep their defaults. C++ requires the designators in declaration order, so
// reordering these members breaks the definitions below.
struct HrReportShape {
    std::string title;
    // A report that says nothing about dates takes a from and to range; those that read one date
    // or none must say so.
    ReportDates dates = ReportDates::range;
    std::vector<std::string> columns;
    // Positions of the columns handed on as numeric. Ratio columns belong here too, besides the
    // amounts and counts.
    std::set<std::size_t> summed;
    // The columns among summed that hold whole numbers, such as employees, days or minutes;
    // amounts and hours stay out.
    std::set<std::size_t> whole;
    // Keyed by the column that shows the ratio, with the numerator's column first and the
    // denominator's second: {6, {2, 1}} makes column 6 the share of column 2 in column 1. quotient
    // has the same form for a plain number without a percent sign.
    std::map<std::size_t, ReportRatio> percent;
    std::map<std::size_t, ReportRatio> quotient;
    std::optional<std::string> hint;
    std::optional<std::string> note;
    // Days added to today for the opening to date; the expiry report alone sets it.
    int offset = 0;
};

// Both ends are included: hrColumnsFrom(1, 3) gives 1, 2 and 3. A first above last gives an empty
// set.
std::set<std::size_t> hrColumnsFrom(std::size_t first, std::size_t last) {
    std::set<std::size_t> out;
    for (std::size_t i = first; i <= last; ++i) out.insert(i);
    return out;
}

// The one place where shape members meet the definition's names, so a new member must be copied
// here to have any effect. The shape is taken by value and its texts and sets are moved out.
ReportDefinitionPtr hrReportDefinition(HrReportShape shape, ReportLoader loader) {
    auto d = std::make_shared<ReportDefinition>();
    d->title = std::move(shape.title);
    d->dates = shape.dates;
    d->columns = std::move(shape.columns);
    d->numericColumns = std::move(shape.summed);
    d->countColumns = std::move(shape.whole);
    d->percentRatios = std::move(shape.percent);
    d->plainRatios = std::move(shape.quotient);
    d->searchHint = std::move(shape.hint);
    d->note = std::move(shape.note);
    d->toDateOffsetDays = shape.offset;
    d->loader = std::move(loader);
    return d;
}

// The loader bound to the user's check and clock.
ReportLoader hrBound(HrReportLoader load, const HrReportAccess& access) {
    // The access is captured by value because the definition can outlive the reference passed in.
    // The copied check is asked again at each load, but whatever it holds by reference must still
    // live then. HrReportLoader has no parameter for a unit, so the reports grouped by unit write
    // their own lambda instead.
    return [load, access](DataGateway& gateway, const ReportFilter& filter) { return load(gateway, filter, access); };
}

// One definition serves three reports that differ only in title, first heading and the unit passed
// to the loader. A unit other than branch or job gets the department texts.
ReportDefinitionPtr hrHeadcountDefinition(const HrReportAccess& access, HrReportUnit unit) {
    const char* title = unit == HrReportUnit::branch ? "الموظفون حسب الفرع" : unit == HrReportUnit::job ? "الموظفون حسب الوظيفة" : "الموظفون حسب الإدارة";
    // Follows the same choice as the title above; a new unit needs a branch in both.
    const char* key = unit == HrReportUnit::branch ? "الفرع" : unit == HrReportUnit::job ? "الوظيفة" : "الإدارة";
    // Column 6 is the Saudi share, column 2 over column 1, so 3 Saudis among 7 employees is 42.9%.
    // It is numeric but not whole, which is why summed runs to 6 and whole stops at 5.
    return hrReportDefinition({.title = title,
                               .dates = ReportDates::asOf,
                               .columns = {key, "العدد", "سعوديون", "غير سعوديين", "ذكور", "إناث", "نسبة السعودة"},
                               .summed = hrColumnsFrom(1, 6),
                               .whole = hrColumnsFrom(1, 5),
                               .percent = {{6, {2, 1}}},
                               .note = "من كان على رأس العمل في التاريخ — والموقوفُ منهم."},
                              [access, unit](DataGateway& g, const ReportFilter& f) { return loadHeadcountByUnit(g, f, access, unit); });
}

ReportDefinitionPtr hrSalariesByUnitDefinition(const HrReportAccess& access, HrReportUnit unit) {
    // Any unit other than costCenter is titled as the department report, while the loader still
    // receives the unit as given.
    const bool centre = unit == HrReportUnit::costCenter;
    // Column 1 counts employees and is the only whole number; columns 2 to 6 are amounts. The
    // dates member is left at its range default, from which the payroll months are taken.
    return hrReportDefinition(
        {.title = centre ? "الرواتب حسب مركز الكلفة" : "الرواتب حسب الإدارة",
         .columns = {centre ? "مركز الكلفة" : "الإدارة", "الموظفون", "الإجمالي", "الاستقطاعات", "الصافي", "تأمينات المنشأة", "تكلفة المنشأة"},
         .summed = hrColumnsFrom(1, 6),
         .whole = {1},
         .note = kHrPayrollNote},
        [access, unit](DataGateway& g, const ReportFilter& f) { return loadSalariesByUnit(g, f, access, unit); });
}

// The list order is the order within the group. Joiners and leavers carry two columns, 7 and 8,
// that exist to count movements in the totals row. Turnover leaves the opening, closing and
// average headcounts (1, 4 and 5) out of summed, since the same employees stand in several months;
// its rate in column 6 is leavers (3) over average headcount (5), so 2 leavers at an average of 50
// is 4%. Saudization skips column 4 in whole because that column is the percentage.
std::vector<ReportDefinitionPtr> hrWorkforceReports(const HrReportAccess& a) {
    return {
        hrReportDefinition({.title = "سجل الموظفين",
                            .dates = ReportDates::none,
                            .columns = {"الرمز", "الاسم", "الجنسية", "الجنس", "الفرع", "الإدارة", "الوظيفة", "تاريخ المباشرة",
                                        "سنوات الخدمة", "الحالة", "رقم الهوية", "انتهاء الهوية"},
                            .hint = kHrHintPerson,
                            .note = "سنواتُ الخدمة إلى اليوم، ولمن انتهت خدمتُه إلى تاريخ انتهائها."},
                           hrBound(loadEmployeeRegister, a)),
        hrHeadcountDefinition(a, HrReportUnit::department),
        hrHeadcountDefinition(a, HrReportUnit::branch),
        hrHeadcountDefinition(a, HrReportUnit::job),
        hrReportDefinition({.title = "الموظفون حسب الجنسية",
                            .dates = ReportDates::asOf,
                            .columns = {"الجنسية", "العدد", "ذكور", "إناث", "النسبة من الإجمالي"},
                            .summed = hrColumnsFrom(1, 3),
                            .whole = hrColumnsFrom(1, 3),
                            .note = "الجنسيةُ برمز دولتها كما في بطاقة الموظف."},
                           hrBound(loadNationalityCounts, a)),
        hrReportDefinition({.title = "المباشرون والمنتهية خدماتهم",
                            .columns = {"التاريخ", "الحركة", "الرمز", "الاسم", "الإدارة", "الجنسية", "سبب الانتهاء", "مباشرة", "انتهاء"},
                            .summed = {7, 8},
                            .whole = {7, 8},
                            .hint = kHrHintPerson,
                            .note = "عمودا «مباشرة» و«انتهاء» يعدّان الحركات في سطر المجموع."},
                           hrBound(loadJoinersLeavers, a)),
        hrReportDefinition({.title = "معدل دوران الموظفين",
                            .columns = {"الشهر", "أول الشهر", "المباشرون", "المنتهية خدماتهم", "آخر الشهر", "متوسط العدد", "معدل الدوران"},
                            .summed = {2, 3, 6},
                            .whole = {2, 3},
                            .percent = {{6, {3, 5}}},
                            .note = "معدلُ الدوران = المنتهيةُ خدماتهم ÷ متوسّطِ العدد في الشهر. وسطرُ المجموع معدّلُ الفترة الشهريّ."},
                           hrBound(loadTurnover, a)),
        hrReportDefinition({.title = "نسبة السعودة",
                            .dates = ReportDates::asOf,
                            .columns = {"الفرع", "الإجمالي", "السعوديون", "غير السعوديين", "نسبة السعودة", "سعوديون موثَّقة عقودهم"},
                            .summed = hrColumnsFrom(1, 5),
                            .whole = {1, 2, 3, 5},
                            .percent = {{4, {2, 1}}},
                            .note = "نسبةٌ تقريبيّة بالعدد. نطاقات في قوى تَزِن بعضَ الحالات (الأجر والدوام الجزئي وذوي الإعاقة)، ولا تحسب إلّا العقدَ الموثَّق."},
                           hrBound(loadSaudizationByBranch, a)),
        hrReportDefinition({.title = "انتهاء الوثائق والعقود",
                            .dates = ReportDates::asOf,
                            .columns = {"تاريخ الانتهاء", "المتبقي", "الوثيقة", "الرقم", "صاحبها", "الحالة"},
                            .hint = "الاسم أو الوثيقة أو الرقم",
                            .note = "كلُّ ما ينتهي حتى التاريخ المختار، والمنتهي قبله — لمن على رأس العمل. والتاريخُ يُفتح بعد اليوم بتسعين يوماً.",
                            .offset = kHrExpiryReportDaysAhead},
                           hrBound(loadExpiringItems, a)),
    };
}

// Minutes and day counts are whole numbers, but worked hours are not: the daily report therefore
// sums from column 6 and counts from 7, and the summary lists its whole columns one by one to
// leave out column 8. The absence report ends with a days column so that its totals row can count
// the days. Missing punches have no numeric column and so no totals.
std::vector<ReportDefinitionPtr> hrAttendanceReports(const HrReportAccess& a) {
    return {
        hrReportDefinition({.title = "الحضور اليومي",
                            .columns = {"اليوم", "الرمز", "الاسم", "الحالة", "الدخول", "الخروج", "ساعات العمل", "التأخير (د)",
                                        "الانصراف المبكر (د)", "الإضافي (د)"},
                            .summed = hrColumnsFrom(6, 9),
                            .whole = hrColumnsFrom(7, 9),
                            .hint = kHrHintPerson},
                           hrBound(loadDailyAttendance, a)),
        hrReportDefinition({.title = "ملخص الحضور",
                            .columns = {"الرمز", "الاسم", "الإدارة", "حضور", "غياب", "بصمة ناقصة", "إجازة", "راحة وعطل", "ساعات العمل",
                                        "التأخير (د)", "الانصراف المبكر (د)", "الإضافي (د)", "الإضافي المعتمد (د)"},
                            .summed = hrColumnsFrom(3, 12),
                            .whole = {3, 4, 5, 6, 7, 9, 10, 11, 12},
                            .hint = kHrHintPerson,
                            .note = "أيّامُ الفترة لكلّ موظف كما عالجها محرّكُ الحضور — والتعديلُ اليدويّ منها."},
                           hrBound(loadAttendanceSummary, a)),
        hrReportDefinition({.title = "التأخير والانصراف المبكر",
                            .columns = {"اليوم", "الرمز", "الاسم", "الدخول", "الخروج", "التأخير (د)", "الانصراف المبكر (د)", "المجموع (د)"},
                            .summed = hrColumnsFrom(5, 7),
                            .whole = hrColumnsFrom(5, 7),
                            .hint = kHrHintPerson},
                           hrBound(loadLateEarlyDays, a)),
        hrReportDefinition({.title = "الغياب",
                            .columns = {"اليوم", "الرمز", "الاسم", "الإدارة", "ملاحظة", "أيام"},
                            .summed = {5},
                            .whole = {5},
                            .hint = kHrHintPerson,
                            .note = "يومٌ بلا بصمةٍ ولا إجازةٍ في يوم عمله."},
                           hrBound(loadAbsenceDays, a)),
        hrReportDefinition({.title = "العمل الإضافي",
                            .columns = {"اليوم", "الرمز", "الاسم", "الإضافي (د)", "المعتمد (د)", "غير المعتمد (د)"},
                            .summed = hrColumnsFrom(3, 5),
                            .whole = hrColumnsFrom(3, 5),
                            .hint = kHrHintPerson,
                            .note = "المسيرُ يحسب المعتمدَ وحده إن كان اعتمادُ الإضافي مطلوباً في الإعدادات."},
                           hrBound(loadOvertimeDays, a)),
        hrReportDefinition({.title = "البصمات الناقصة",
                            .columns = {"اليوم", "الرمز", "الاسم", "الدخول", "الخروج", "ملاحظة"},
                            .hint = kHrHintPerson,
                            .note = "يومٌ ببصمةٍ واحدة — يُصحَّح من «الحضور والانصراف» قبل المسير."},
                           hrBound(loadMissingPunchDays, a)),
    };
}

// Leave days are summed but not marked whole, so balances and leaves can carry fractions of a day.
std::vector<ReportDefinitionPtr> hrLeaveReports(const HrReportAccess& a) {
    std::vector<ReportDefinitionPtr> out{
        hrReportDefinition({.title = "أرصدة الإجازات السنوية",
                            .dates = ReportDates::asOf,
                            .columns = {"الرمز", "الاسم", "المستحق", "التسويات", "المأخوذ", "الرصيد"},
                            .summed = hrColumnsFrom(2, 5),
                            .hint = "الاسم أو الرمز",
                            .note = "المستحقُّ شهراً بشهر بأيّام العقد (21، و30 بعد خمس سنوات)، والمأخوذُ كلُّ إجازةٍ سنويّةٍ معتمدة."},
                           hrBound(loadAnnualLeaveBalances, a)),
        hrReportDefinition({.title = "الإجازات المعتمدة",
                            .columns = {"رقم الطلب", "الرمز", "الاسم", "النوع", "من", "إلى", "الأيام"},
                            .summed = {6},
                            .hint = kHrHintPerson,
                            .note = "كلُّ إجازةٍ معتمدةٍ تمسّ الفترة، بأيّامها كاملةً ولو جاوزت طرفَها."},
                           hrBound(loadApprovedLeaves, a)),
    };
    // Without hr.salary the group keeps its two leave reports and just lacks the loans. A report
    // meant for everyone with hr.leaves belongs in the list above this line; one that shows
    // amounts belongs below it.
    if (!a.allowed("hr.salary")) return out;
    // Takes no dates, as it shows the loans open at the time of loading. The remaining instalments
    // in column 6 are a count per loan and stay out of the sums, which cover the amount, the paid
    // part and the rest.
    out.push_back(hrReportDefinition({.title = "أرصدة السلف",
                                      .dates = ReportDates::none,
                                      .columns = {"رقم السلفة", "التاريخ", "الموظف", "المبلغ", "المسدد", "المتبقي", "أقساط باقية", "آخر قسط"},
                                      .summed = hrColumnsFrom(3, 5),
                                      .hint = "اسم الموظف أو رقم السلفة",
                                      .note = "السلفُ المفتوحة — والمسدَّدُ ما خُصم في مسيرٍ مرحَّل."},
                                     hrBound(loadLoanBalances, a)));
    // Sums the instalment, the deducted part and the remainder in columns 4 to 6. The filter works
    // by month, so the day typed in either date makes no difference, as the note tells the user.
    out.push_back(hrReportDefinition({.title = "أقساط السلف",
                                      .columns = {"الشهر", "رقم السلفة", "الرمز", "الاسم", "القسط", "المخصوم", "الباقي"},
                                      .summed = hrColumnsFrom(4, 6),
                                      .hint = kHrHintPerson,
                                      .note = "أقساطُ أشهر الفترة — «من» و«إلى» بشهرَيهما."},
                                     hrBound(loadLoanInstalments, a)));
    return out;
}

// Called only after hr.payroll and hr.salary both hold. Figures that do not add up across rows
// stay out of summed: the employee count in the pay item report, as one employee can have several
// items, and the service years, wage bases and leave days in the liabilities report. In the
// employee cost report the monthly average in column 7 is cost (6) over months (3): a cost of
// 36,000 over 3 months is 12,000.
std::vector<ReportDefinitionPtr> hrPayrollReports(const HrReportAccess& a) {
    std::vector<ReportDefinitionPtr> out{
        hrReportDefinition({.title = "سجل الرواتب",
                            .columns = {"الشهر", "رقم المسير", "الرمز", "الاسم", "الإدارة", "الأيام", "الإجمالي", "الاستقطاعات", "الصافي",
                                        "تأمينات الموظف", "تأمينات المنشأة", "حالة المسير"},
                            .summed = hrColumnsFrom(6, 10),
                            .hint = kHrHintPerson,
                            .note = "من مسيرات أشهر الفترة غيرِ المسودّة. والاستقطاعاتُ تشمل حصّةَ الموظف في التأمينات."},
                           hrBound(loadPayrollRegister, a)),
        hrSalariesByUnitDefinition(a, HrReportUnit::department),
        hrSalariesByUnitDefinition(a, HrReportUnit::costCenter),
        hrReportDefinition({.title = "بنود الرواتب",
                            .columns = {"الرمز", "البند", "الموظفون", "الاستحقاق", "الاستقطاع", "على المنشأة"},
                            .summed = hrColumnsFrom(3, 5),
                            .hint = "البند أو رمزه",
                            .note = "من مسيرات أشهر الفترة غيرِ المسودّة. والاستحقاقُ ناقصاً الاستقطاعَ صافي الرواتب."},
                           hrBound(loadPayItemTotals, a)),
        hrReportDefinition({.title = "فروقات الرواتب بين شهرين",
                            .columns = {"الرمز", "الاسم", "إجمالي الشهر الأول", "إجمالي الشهر الثاني", "فرق الإجمالي", "صافي الشهر الأول",
                                        "صافي الشهر الثاني", "فرق الصافي", "السبب"},
                            .summed = hrColumnsFrom(2, 7),
                            .hint = kHrHintPerson,
                            .note = "الشهرُ الأوّل شهرُ «من» والثاني شهرُ «إلى»، وإن كانا شهراً واحداً قُورن بالشهر الذي قبله — من مسيراتهما غيرِ المسودّة."},
                           hrBound(loadSalaryDifferences, a)),
        hrReportDefinition({.title = "تكلفة الموظف",
                            .columns = {"الرمز", "الاسم", "الإدارة", "الأشهر", "الإجمالي", "تأمينات المنشأة", "التكلفة", "متوسط الشهر"},
                            .summed = hrColumnsFrom(3, 7),
                            .whole = {3},
                            .quotient = {{7, {6, 3}}},
                            .hint = kHrHintPerson,
                            .note = "من مسيرات أشهر الفترة غيرِ المسودّة. التكلفةُ = الإجمالي + حصّةُ المنشأة في التأمينات."},
                           hrBound(loadEmployeeCost, a)),
        hrReportDefinition({.title = "اشتراكات التأمينات الاجتماعية",
                            .columns = {"الشهر", "الرمز", "الاسم", "رقم التأمينات", "الجنسية", "الأجر الخاضع", "حصة الموظف", "حصة المنشأة", "الإجمالي"},
                            .summed = hrColumnsFrom(5, 8),
                            .hint = kHrHintPerson,
                            .note = "من مسيرات أشهر الفترة غيرِ المسودّة. والأجرُ الخاضع الأساسيُّ والسكنُ بحدّيه."},
                           hrBound(loadGosiContributions, a)),
        hrReportDefinition({.title = "التزامات نهاية الخدمة والإجازات",
                            .dates = ReportDates::asOf,
                            .columns = {"الرمز", "الاسم", "تاريخ المباشرة", "سنوات الخدمة", "أجر المكافأة", "مكافأة نهاية الخدمة",
                                        "رصيد الإجازة (يوم)", "أجر يوم الإجازة", "قيمة رصيد الإجازة", "إجمالي الالتزام"},
                            .summed = {5, 6, 8, 9},
                            .hint = kHrHintPerson,
                            .note = "المكافأةُ بإنهاء صاحب العمل (المادة 84) أقصى ما يُستحقّ، والاستقالةُ تُنقصها (85). وأجرُ يوم الإجازة بنودُ «يدخل أجر الإجازة» ÷ 30."},
                           hrBound(loadEosLeaveLiabilities, a)),
    };
    // The settlements register needs a right of its own on top of the two that open the group;
    // without it the other payroll reports remain.
    if (!a.allowed("hr.settlement")) return out;
    // Columns 6 to 10 are the amounts; the service years in column 5 come just before them and are
    // not summed.
    out.push_back(hrReportDefinition({.title = "سجل المخالصات النهائية",
                                      .columns = {"رقم المخالصة", "الرمز", "الاسم", "تاريخ الانتهاء", "السبب", "سنوات الخدمة", "المكافأة",
                                                  "بدل الإجازة", "الإشعار والتعويض", "الخصم", "الصافي", "الحالة"},
                                      .summed = hrColumnsFrom(6, 10),
                                      .hint = kHrHintPerson},
                                     hrBound(loadSettlementsRegister, a)));
    return out;
}

}  // namespace

// The rights are read at the time of the call, so a change in them shows in the list only after
// another call. An access without a check allows nothing and gives an empty list.
std::vector<HrReportGroup> hrReportGroups(const HrReportAccess& access) {
    std::vector<HrReportGroup> groups;
    if (access.allowed("hr.view")) groups.push_back({"القوى العاملة", hrWorkforceReports(access)});
    if (access.allowed("hr.attendance")) groups.push_back({"الحضور والانصراف", hrAttendanceReports(access)});
    // hr.leaves alone opens the group; the builder tests hr.salary itself for the loan reports.
    if (access.allowed("hr.leaves")) groups.push_back({"الإجازات والسلف", hrLeaveReports(access)});
    // Neither right is enough alone: hr.payroll without hr.salary leaves the whole group out,
    // because all its reports show pay.
    if (access.allowed("hr.payroll") && access.allowed("hr.salary")) groups.push_back({"الرواتب والتكلفة", hrPayrollReports(access)});
    return groups;
}

}  // namespace tesvar
