/*
 * Works out one employee's pay for one month from the values handed in, without reading the
 * database. payrollWindow turns the period and the employment dates into paid days and a divisor,
 * and computeEmployeePay builds the pay lines from them. The wage bases are summed first, because
 * absence, lateness, overtime, leave and insurance are all priced on them; gross, deductions and
 * net come last, from the finished lines. Amounts are rounded to the halala line by line, so the
 * totals agree with the lines shown.
 */
#include "hr/payroll/payroll_rules.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "core/dates/dates.h"
#include "core/errors/errors.h"
#include "core/format/money.h"
#include "core/format/numbers.h"
#include "hr/records/hr_rules.h"

namespace tesvar {

namespace {

int payrollMonthDays(int year, int month) { return daysInMonth(year, month); }

// Dates are handled as "yyyy-MM-dd" text throughout, so comparing them with < and std::min or
// std::max follows the calendar.
std::string payrollIsoDay(int year, int month, int day) { return isoDateText(year, month, day); }

// Whole days from one date to the other, both "yyyy-MM-dd".
std::int64_t payrollDaysFrom(std::string_view from, std::string_view to) { return daysBetweenDates(from, to).value_or(0); }

double payrollMoney(double amount) { return roundToHalalas(amount); }

// monthly × factor ÷ divisor to the halala, rounded once on the exact value. A factor that is itself a product
// of decimals (a rate by days, days by an unpaid share) is read back at nine decimals, which drops the binary
// noise of the product and keeps every digit a rate or a day count can have.
double payrollShare(double monthly, double factor, double divisor) {
    // Written as a negation so that a NaN divisor gives 0 too, along with zero and negative ones.
    if (!(divisor > 0)) return 0;
    // For example, 5000 a month for 11 days on a basis of 30 gives 1833.33.
    return fromHalalas(amountTimes(monthly, roundTo(factor, 9), divisor));
}

// A named scheme overrides the nationality; any other value of gosi_scheme leaves the choice to
// isSaudiEmployee.
bool payrollSaudiRates(const Employee& e) {
    if (e.gosi_scheme == "legacy" || e.gosi_scheme == "new") return true;
    if (e.gosi_scheme == "non_saudi") return false;
    return isSaudiEmployee(e);
}

// The share of the wage a leave pays, 1 being full pay. NULL means unpaid, and commas are taken
// out of a text value before it is read as a number.
double payrollPaidShare(const Value& paid) {
    if (paid.isNull()) return 0;
    if (paid.isNumber()) return toDoubleOrZero(paid);
    std::string text = paid.toText();
    std::erase(text, ',');
    return toDoubleOrZero(Value(text));
}

}  // namespace

std::string payrollMonthInvalidMessage(std::string_view period) { return "الشهر غير صحيح: " + std::string(period); }

PayrollPeriod parsePayrollPeriod(std::string_view period) {
    const auto digit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
    // With the length and the digits tested first, the std::stoi calls below cannot throw.
    // "2024-13" passes here and is refused by the month test, with the other message.
    if (period.size() != 7 || period[4] != '-' || !std::all_of(period.begin(), period.begin() + 4, digit) || !digit(period[5]) ||
        !digit(period[6]))
        throw ValidationError(std::string(kPayrollPeriodFormat));
    PayrollPeriod p;
    p.year = std::stoi(std::string(period.substr(0, 4)));
    p.month = std::stoi(std::string(period.substr(5, 2)));
    if (p.month < 1 || p.month > 12) throw ValidationError(payrollMonthInvalidMessage(period));
    // For "2024-02" this gives 29 days, from 2024-02-01 to 2024-02-29.
    p.days = payrollMonthDays(p.year, p.month);
    p.from = payrollIsoDay(p.year, p.month, 1);
    p.to = payrollIsoDay(p.year, p.month, p.days);
    return p;
}

std::string addPayrollMonths(int year, int month, int months) {
    // Counts months from year 0 with January as 0, so year ends need no special case: November
    // 2024 plus 3 is 24301, which is 2025 with remainder 1, giving "2025-02". Negative steps work
    // as well, as long as the index stays above zero.
    const int index = year * 12 + (month - 1) + months;
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d", index / 12, index % 12 + 1);
    return text;
}

// Both ends count as worked days. A month worked in full gives the basis whatever its length, so
// on a basis of 30 both February and March pay 30 days.
double payrollDays(int basis, const std::optional<std::string>& endDate, const std::optional<std::string>& joinDate,
                   std::string_view periodEnd, std::string_view periodStart) {
    const std::string start = joinDate && *joinDate > periodStart ? *joinDate : std::string(periodStart);
    const std::string stop = endDate && *endDate < periodEnd ? *endDate : std::string(periodEnd);
    if (stop < start) return 0;
    const std::int64_t worked = payrollDaysFrom(start, stop) + 1;
    const std::int64_t month = payrollDaysFrom(periodStart, periodEnd) + 1;
    if (worked >= month) return basis;
    // Joining on 10 February of a 28-day month means 19 days worked and 9 missed, so 21 days are
    // paid. In a 31-day month, 16 days worked pay 16, and 30 worked already pay the full 30.
    if (basis == 30) {
        // A month shorter than the basis: each missed day costs one day's pay, as in the longer months.
        if (month < 30) return static_cast<double>(std::max<std::int64_t>(0, 30 - (month - worked)));
        return static_cast<double>(std::min<std::int64_t>(worked, 30));
    }
    return static_cast<double>(worked);
}

double dailyWage(double monthly, double days) { return days <= 0 ? 0 : monthly / days; }

double hourlyWage(int basis, double monthly, double dayHours) {
    if (dayHours <= 0) return 0;
    const double daily = basis <= 0 ? 0 : monthly / basis;
    return daily / dayHours;
}

// The hour at the full wage plus half an hour at the basic wage, left unrounded; overtimeAmount
// gives the same figure to the halala.
double overtimePay(int basis, double minutes, double fullWage, double basicWage, double dayHours) {
    return minutes / 60.0 * (hourlyWage(basis, fullWage, dayHours) + 0.5 * hourlyWage(basis, basicWage, dayHours));
}

double overtimeAmount(int basis, double minutes, double fullWage, double basicWage, double dayHours) {
    if (basis <= 0 || dayHours <= 0 || !std::isfinite(minutes)) return 0;
    // minutes ÷ 60 × (full + basic ÷ 2) ÷ (basis × hours), as one fraction: minutes × (2 full + basic) ÷ (120 basis hours).
    const Halalas wages = 2 * toHalalas(fullWage) + toHalalas(basicWage);
    return fromHalalas(mulDivHalalas(wages, roundTo(minutes, 9), 120.0 * basis * dayHours));
}

// Splits new sick days over the pay tiers, starting from the days already used. With 25 used and
// 10 new, 5 days fall at full pay and 5 at 0.75.
std::vector<SickPayTier> sickLeavePayTiers(double usedDays, double newDays) {
    // The limits are running totals of sick days, not tier lengths: the second tier covers days 31
    // to 90.
    static constexpr std::pair<double, double> kTiers[] = {{30, 1.0}, {90, 0.75}, {120, 0.0}};
    std::vector<SickPayTier> tiers;
    double used = usedDays, remaining = newDays;
    for (const auto& [limit, ratio] : kTiers) {
        if (remaining <= 0) break;
        if (used >= limit) continue;
        const double take = std::min(limit - used, remaining);
        tiers.push_back({take, ratio});
        remaining -= take;
        used += take;
    }
    // Days beyond the last limit are unpaid, and still returned so that the tiers add up to
    // newDays.
    if (remaining > 0) tiers.push_back({remaining, 0.0});
    return tiers;
}

std::string gosiNewSchemeStart() { return "2024-07-03"; }

// The annuity rate rises only for a first registration on or after the new scheme's start; without
// a registration date it stays at 0.09.
GosiRates gosiRatesFor(const std::optional<std::string>& firstRegistration, std::string_view periodEnd, bool saudiRates) {
    GosiRates rates;
    if (!saudiRates) return rates;
    double annuity = 0.09;
    // Each 3 July from 2025 to 2028 that the period end has reached adds 0.005. June 2025 gives
    // 0.09, July 2025 gives 0.095 for the whole month, and from July 2028 the rate stays at 0.11.
    if (firstRegistration && *firstRegistration >= gosiNewSchemeStart())
        for (int year = 2025; year <= 2028; ++year)
            if (std::to_string(year) + "-07-03" <= periodEnd) annuity += 0.005;
    rates.employeeAnnuityRate = rates.employerAnnuityRate = annuity;
    rates.employeeUnemploymentRate = rates.employerUnemploymentRate = 0.0075;
    return rates;
}

double employeeGosiRate(const GosiRates& r) { return r.employeeAnnuityRate + r.employeeUnemploymentRate; }
// The 0.02 is added whichever rates come in. With Saudi rates at 0.09 the employer's rate is
// 0.1175, against 0.0975 for the employee.
double employerGosiRate(const GosiRates& r) { return r.employerAnnuityRate + r.employerUnemploymentRate + 0.02; }

// The floor applies with Saudi rates only: a base of 1200 becomes 1500 with them and stays 1200
// without. A base of zero or less gives 0 and is not raised to the floor.
double gosiContributoryWage(bool saudiRates, double base) {
    if (base <= 0) return 0;
    const double capped = std::min(base, 45000.0);
    return saudiRates ? std::max(capped, 1500.0) : capped;
}

// A line of kind "employer" is neither an earning nor a deduction, which keeps the employer's
// insurance share out of gross and net.
bool isEarningLine(const PayrollLine& line) { return line.kind == "earning"; }
bool isDeductionLine(const PayrollLine& line) { return line.kind == "deduction"; }
bool isArticle92Deduction(const PayrollLine& line) { return line.kind == "deduction" && line.code != "GOSI_EE"; }

// A blank setting, or one that does not begin with a number, gives 8. A number is returned as
// read, zero and negatives included, so callers must test for them, as the wage functions do.
double payrollDayHours(std::string_view setting) {
    std::string text(setting);
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return 8;
    char* end = nullptr;
    const double value = std::strtod(text.c_str() + first, &end);
    if (end == text.c_str() + first) return 8;
    return value;
}

PayrollWindow payrollWindow(const Employee& employee, std::string_view period, const PayrollSettings& settings) {
    PayrollWindow w;
    w.period = parsePayrollPeriod(period);
    // Any setting other than "actual" means a basis of 30.
    w.basis = settings.monthBasis == "actual" ? w.period.days : 30;
    const std::optional<std::string> join = isoDateOrNone(employee.join_date);
    const std::optional<std::string> end = isoDateOrNone(employee.end_date);
    w.days = payrollDays(w.basis, end, join, w.period.to, w.period.from);
    // Dates that isoDateOrNone cannot read count as not given, so the window then runs to that end
    // of the month. For someone who left before the month, first falls after last and days is 0.
    w.first = join && *join > w.period.from ? *join : w.period.from;
    w.last = end && *end < w.period.to ? *end : w.period.to;
    // An employee who left before the month began is paid on the lines of the month's end.
    w.payDate = w.last < w.period.from ? w.period.to : w.last;
    return w;
}

// The pay lines in the input must already be those in force, since nothing here looks at their
// dates.
PayrollEmployee computeEmployeePay(const PayrollInputs& in) {
    const Employee& e = in.employee;
    const PayrollWindow w = payrollWindow(e, in.period, in.settings);
    const double hours = in.settings.dayHours;

    PayrollEmployee out;
    out.employee_id = e.id.value_or(0);
    out.code = e.code;
    out.name = e.name;
    out.days = w.days;
    out.iban = e.iban;
    out.in_mudad = e.in_mudad;
    out.id_number = e.id_number;

    // The wage bases are summed in halalas: doubles of a few lines can land a hair off the sum shown.
    Halalas totalHalalas = 0, gosiHalalas = 0, absenceHalalas = 0;
    double basic = 0;
    for (const PayrollPayInput& p : in.payLines) {
        const bool deduction = p.item.kind == "deduction";
        if (!deduction) {
            // The bases take the full monthly amount, not the part for the days worked, because
            // the deductions below divide by the full basis themselves. Deduction items do not
            // lower them.
            totalHalalas += toHalalas(p.amount);
            if (p.item.in_gosi) gosiHalalas += toHalalas(p.amount);
            if (p.item.in_absence) absenceHalalas += toHalalas(p.amount);
            if (p.item.code == "BASIC") basic = p.amount;
        }
        // With 20 paid days on a basis of 30, 5000 becomes 3333.33. An item that comes to zero
        // gets no line, though it has already counted in the bases.
        const double amount = payrollShare(p.amount, w.days, w.basis);
        if (amount == 0) continue;
        out.lines.push_back({p.item.code, p.item.name, deduction ? "deduction" : "earning", w.days, amount,
                             deduction ? std::nullopt : std::optional<std::string>(p.item.mudad_field), p.item.id});
    }
    const double total = fromHalalas(totalHalalas), gosiBase = fromHalalas(gosiHalalas), absenceBase = fromHalalas(absenceHalalas);

    if (w.employed()) {
        double absent = 0, late = 0, overtime = 0;
        for (const PayrollAttendanceInput& a : in.attendance) {
            // Days outside the employment window are already left out of the paid days, so
            // counting them as absence would deduct them twice.
            if (a.day < w.first || a.day > w.last) continue;
            if (a.status == "absent") ++absent;
            late += a.late_min + a.early_min;
            overtime += in.settings.otApproval == "1" ? a.ot_approved_min : a.ot_min;
        }
        // In any other mode late minutes are recorded but cost nothing.
        if (in.settings.lateMode != "minute") late = 0;
        // Two days absent on a base of 6000 and a basis of 30 deduct 400.00. The pay lines above
        // paid these days, so this takes them back.
        if (absent > 0) out.lines.push_back({"ABSENCE", "غياب", "deduction", absent, payrollShare(absenceBase, absent, w.basis), {}, {}});
        if (late > 0)
            out.lines.push_back({"LATE", "تأخير وانصراف مبكر", "deduction", late, hours > 0 ? payrollShare(absenceBase, late, 60.0 * w.basis * hours) : 0.0, {}, {}});
        // Without a BASIC amount the half-hour premium is worked on the total wage instead.
        if (overtime > 0)
            // money-check: the line's quantity, hours of overtime; its amount is worked from the minutes
            out.lines.push_back({"OT", "عمل إضافي", "earning", roundTo(overtime / 60.0, 2),
                                 overtimeAmount(w.basis, overtime, total, basic > 0 ? basic : total, hours), "other", {}});

        for (const PayrollLeaveInput& l : in.leaves) {
            // The leave is cut to the window, so one that spans two months is charged in each for
            // its own days: 25 May to 5 June counts 5 days in June.
            const std::string s = std::max(l.from_date, w.first);
            const std::string t = std::min(l.to_date, w.last);
            if (t < s) continue;
            const double n = static_cast<double>(payrollDaysFrom(s, t) + 1);
            if (n <= 0) continue;
            if (l.rule == "sick") {
                // With 20 sick days before a leave that began on 20 May, June starts at 20 + 12 =
                // 32 days used, already in the 0.75 tier.
                double prior = l.sickDaysBefore;
                // The days of the same leave before the month count towards the tier position.
                if (l.from_date < s) prior += static_cast<double>(payrollDaysFrom(l.from_date, s));
                // reduced counts the days below full pay and is shown on the line; unpaidDays
                // weighs them by the part not paid and sets the amount. Ten days at 0.75 give 10
                // and 2.5.
                double reduced = 0, unpaidDays = 0;
                for (const SickPayTier& tier : sickLeavePayTiers(prior, n))
                    if (tier.payRatio < 1) {
                        reduced += tier.days;
                        unpaidDays += tier.days * (1 - tier.payRatio);
                    }
                const double sick = payrollShare(absenceBase, unpaidDays, w.basis);
                if (sick > 0) out.lines.push_back({"SICK", "إجازة مرضية بأجر منقوص", "deduction", reduced, sick, {}, {}});
            } else {
                const double share = payrollPaidShare(l.paid);
                // Fully paid leave needs no line, as the monthly items already pay it. At a share
                // of 0.5, four days show as 4 and deduct two days' pay.
                if (share >= 1) continue;
                out.lines.push_back({"UNPAID", l.type_name, "deduction", n, payrollShare(absenceBase, n * (1 - share), w.basis), {}, {}});
            }
        }
    }

    // Adjustments and loan instalments stand outside the employment test and are taken whole, so
    // they also reach an employee with no paid days this month.
    for (const PayrollAdjustmentInput& a : in.adjustments) {
        const bool deduction = a.kind == "deduction";
        out.lines.push_back({deduction ? "ADJ_D" : "ADJ_E", a.name, deduction ? "deduction" : "earning", 1, payrollMoney(a.amount),
                             deduction ? std::nullopt : std::optional<std::string>("other"), a.id});
    }
    for (const PayrollInstalmentInput& i : in.instalments)
        out.lines.push_back({"LOAN", "قسط سلفة " + i.loanNumber, "deduction", 1, payrollMoney(i.amount), {}, i.id});

    if (e.in_gosi && e.gosi_scheme != "none" && e.gosi_scheme != "gcc" && w.days > 0) {
        const bool saudi = payrollSaudiRates(e);
        std::optional<std::string> registered;
        // A "new" scheme without a readable date is treated as registered on the scheme's first
        // day. "legacy" leaves the date empty even if one is stored, which keeps the rate from
        // rising.
        if (e.gosi_scheme == "new")
            registered = isoDateOrNone(e.gosi_first_reg).value_or(gosiNewSchemeStart());
        else if (e.gosi_scheme != "legacy")
            registered = isoDateOrNone(e.gosi_first_reg);
        // A wage entered on the employee takes the place of the sum of the insured items. The cap
        // and floor apply to the whole month's wage, before the share for days.
        const double wage = gosiContributoryWage(saudi, e.gosi_wage > 0 ? e.gosi_wage : gosiBase);
        const GosiRates rates = gosiRatesFor(registered, w.period.to, saudi);
        out.gosi_wage = wage;
        // A wage of 10000 at 0.0975 for 15 days of 30 gives 487.50.
        out.gosi_ee = payrollShare(wage, employeeGosiRate(rates) * w.days, w.basis);
        out.gosi_er = payrollShare(wage, employerGosiRate(rates) * w.days, w.basis);
        if (out.gosi_ee > 0) out.lines.push_back({"GOSI_EE", "التأمينات الاجتماعية (حصة الموظف)", "deduction", 1, out.gosi_ee, {}, {}});
        if (out.gosi_er > 0) out.lines.push_back({"GOSI_ER", "التأمينات الاجتماعية (حصة المنشأة)", "employer", 1, out.gosi_er, {}, {}});
    }

    // Must follow the last added line. Summing rounded halalas makes the totals match the lines
    // exactly; net is not held at zero, so deductions above gross give a negative net.
    Halalas gross = 0, deductions = 0;
    for (const PayrollLine& l : out.lines) {
        if (isEarningLine(l)) gross += toHalalas(l.amount);
        if (isDeductionLine(l)) deductions += toHalalas(l.amount);
    }
    out.gross = fromHalalas(gross);
    out.deductions = fromHalalas(deductions);
    out.net = fromHalalas(gross - deductions);
    return out;
}

}  // namespace tesvar
