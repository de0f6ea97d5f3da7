/*
 * Works out what a leaving employee is owed or owes, in free functions that keep no state beyond
 * one constant label table. Two dates become a ServiceLength, which with the reason code and the
 * wage gives the award, while daysOfMonthlyWage prices leave and notice. A filled Settlement is
 * then reduced to dues, deductions and net, or spread into labelled lines whose signs agree with
 * that net. Reason codes are compared as plain text, so the rules and the label table depend on
 * the same spelling.
 */
#include "hr/settlements/settlement_rules.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/dates/dates.h"
#include "core/errors/errors.h"
#include "core/format/money.h"
#include "core/format/numbers.h"
#include "hr/leave/leave_balance.h"
#include "hr/records/employee.h"

namespace tesvar {

namespace {

std::string settlementIsoOfDays(std::int64_t days) {
    const DateTime d = civilFromDays(days);
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", d.year, d.month, d.day);
    return buffer;
}

// Turns a date text into a day count so that dates can be subtracted and compared as integers; a
// text that is no date gives nullopt, not an error.
std::optional<std::int64_t> settlementDayNumber(std::string_view text) {
    const auto day = isoCalendarDay(text);
    if (!day) return std::nullopt;
    return daysFromCivil(int(day->year()), int(unsigned(day->month())), int(unsigned(day->day())));
}

std::string_view settlementTrim(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

}  // namespace

Settlement settlementFromRow(const Row& row) {
    Settlement s;
    s.id = optionalId(row["id"]);
    s.doc_no = row.text("doc_no");
    s.employee_id = row.integer("employee_id");
    s.end_date = row.text("end_date");
    s.reason = row.textOr("reason", "employer");
    s.notice_given = row.flag("notice_given");
    s.notice_days = row.integer("notice_days");
    s.years = row.number("years");
    s.eos_wage = row.number("eos_wage");
    s.eos = row.number("eos");
    s.leave_days = row.number("leave_days");
    s.leave_daily = row.number("leave_daily");
    s.leave_pay = row.number("leave_pay");
    s.full_wage = row.number("full_wage");
    s.notice_pay = row.number("notice_pay");
    s.extra = row.number("extra");
    s.extra_note = row.optionalText("extra_note");
    s.prior_due = row.number("prior_due");
    s.loans = row.number("loans");
    s.custody = row.number("custody");
    s.custody_deduct = row.flag("custody_deduct");
    s.other_ded = row.number("other_ded");
    s.other_ded_note = row.optionalText("other_ded_note");
    s.net = row.number("net");
    s.status = row.textOr("status", "draft");
    s.journal_id = optionalId(row["journal_id"]);
    s.pay_journal_id = optionalId(row["pay_journal_id"]);
    s.prev_status = row.optionalText("prev_status");
    s.prev_end_date = row.optionalText("prev_end_date");
    s.prev_end_reason = row.optionalText("prev_end_reason");
    s.clearance = row.text("clearance");
    s.note = row.optionalText("note");
    s.employee_code = row.text("employee_code");
    s.employee_name = row.text("employee_name");
    return s;
}

// Built on first use and kept for the whole run, so callers may hold the reference. A code renamed
// here must also change in the comparisons below, which spell the codes out.
const std::vector<std::pair<std::string, std::string>>& settlementReasonLabels() {
    static const std::vector<std::pair<std::string, std::string>> labels = {
        {"contract_end", "انتهاء العقد المحدد"},
        {"employer", "إنهاء من صاحب العمل"},
        {"resign", "استقالة"},
        {"art80", "فصل وفق المادة 80"},
        {"probation", "خلال الفترة التجريبية"},
        {"force", "قوة قاهرة"},
        {"art87", "المادة 87: المرأة بعد الزواج أو الوضع"},
        {"death", "وفاة أو عجز"},
    };
    return labels;
}

std::string settlementReasonLabel(std::string_view code) {
    for (const auto& [key, label] : settlementReasonLabels())
        if (key == code) return label;
    return std::string(code);
}

// noticePeriodDays and the sign of the notice pay in computeSettlement name the same two codes, so
// a change to this pair has to reach them too.
bool settlementReasonOwesNotice(std::string_view reason) { return reason == "employer" || reason == "resign"; }

std::string settlementNoticeDaysHint(std::string_view reason) {
    return reason == "employer" ? "يدفعها صاحب العمل" : "تُخصم من المستقيل";
}

ServiceLength serviceLength(std::string_view start, std::string_view end) {
    ServiceLength out;
    const auto startDay = isoCalendarDay(start);
    const auto from = settlementDayNumber(start);
    const auto to = settlementDayNumber(end);
    // The zeroed result makes both award functions return 0, so a bad date earns no award and
    // raises no error here.
    if (!startDay || !from || !to || *to < *from) return out;
    out.days = *to - *from + 1;
    out.years = double(out.days) / 365.0;
    // The day after the last day of service; year k is complete once its anniversary is not after it. An
    // anniversary of 29 February falls on 1 March in a common year, as the calendar rolls it over.
    const std::int64_t dayAfter = *to + 1;
    const int y = int(startDay->year());
    const int m = int(unsigned(startDay->month()));
    const int d = int(unsigned(startDay->day()));
    // Anniversaries are measured from the start date itself, so a start on 29 February does not
    // drift. From 2020-02-29 to 2021-02-28 the day after is 2021-03-01, which completes one year.
    int whole = 0;
    while (daysFromCivil(y + whole + 1, m, d) <= dayAfter) ++whole;
    out.wholeYears = whole;
    // For 2015-01-01 to 2019-12-31 the fifth anniversary equals the day after, so this is false;
    // one more day of service makes it true and lifts a resignation from a third to two thirds.
    out.beyondWhole = daysFromCivil(y + whole, m, d) < dayAfter;
    return out;
}

double serviceYears(std::string_view start, std::string_view end) { return serviceLength(start, end).years; }

double endOfServiceAward(std::string_view reason, double monthlyWage, const ServiceLength& service) {
    const double years = service.years;
    if (!(years > 0) || !(monthlyWage > 0)) return 0;
    // At a wage of 6000 and 7 years this is 6000 × 5 ÷ 2 + 6000 × 2 = 27000, of which a
    // resignation keeps two thirds, 18000.
    const double base = monthlyWage * std::min(years, 5.0) / 2.0 + monthlyWage * std::max(years - 5.0, 0.0);
    if (reason == "art80" || reason == "probation") return 0;
    if (reason == "resign") {
        const int whole = service.wholeYears;
        if (whole < 2) return 0;
        if (whole < 5 || (whole == 5 && !service.beyondWhole)) return base / 3.0;
        if (whole < 10) return base * 2.0 / 3.0;
        return base;
    }
    return base;
}

Halalas endOfServiceAwardHalalas(std::string_view reason, double monthlyWage, const ServiceLength& service) {
    if (service.days <= 0 || !(monthlyWage > 0) || !std::isfinite(monthlyWage)) return 0;
    if (reason == "art80" || reason == "probation") return 0;
    // wage × (half of min(days, 5 years) + everything beyond) ÷ 365, the resignation's share included, all
    // in one fraction so that it is divided and rounded once.
    constexpr std::int64_t kFiveYears = 5 * 365;
    // Days in the first five years weigh 1 and later days 2, which keeps the count whole and
    // leaves the halving to the divisor. 2555 days give 1825 + 2 × 730 = 3285, and 3285 ÷ 730 is
    // 4.5 monthly wages.
    const std::int64_t halfMonths = std::min(service.days, kFiveYears) + 2 * std::max<std::int64_t>(service.days - kFiveYears, 0);
    // The share stays in the numerator as thirds. The bands must match those in endOfServiceAward,
    // or the two figures for one resignation would part.
    std::int64_t shareOf3 = 3;
    if (reason == "resign") {
        const int whole = service.wholeYears;
        if (whole < 2) return 0;
        if (whole < 5 || (whole == 5 && !service.beyondWhole)) shareOf3 = 1;
        else if (whole < 10) shareOf3 = 2;
    }
    return mulDivHalalas(toHalalas(monthlyWage), static_cast<double>(halfMonths * shareOf3), 2.0 * 365.0 * 3.0);
}

// Negative days are let through: computeSettlement passes them to get the notice a resigning
// employee owes.
Halalas daysOfMonthlyWage(double days, double monthlyWage) {
    if (!std::isfinite(days) || !std::isfinite(monthlyWage)) return 0;
    return amountTimes(monthlyWage, days, 30.0);
}

// The signed notice pay is split between the two sides: its positive part counts here, its
// negative part in settlementDeductions. With -1500 the dues gain nothing and the deductions gain
// 1500. prior_due enters neither sum.
double settlementDues(const Settlement& s) {
    const Halalas sum = toHalalas(s.eos) + toHalalas(s.leave_pay) + toHalalas(std::max(s.notice_pay, 0.0)) + toHalalas(s.extra);
    return fromHalalas(sum);
}

double settlementDeductions(const Settlement& s) {
    const Halalas sum = toHalalas(s.loans) + (s.custody_deduct ? toHalalas(s.custody) : 0) + toHalalas(s.other_ded) +
                        toHalalas(std::max(-s.notice_pay, 0.0));
    return fromHalalas(sum);
}

double settlementNet(const Settlement& s) {
    return fromHalalas(toHalalas(settlementDues(s)) - toHalalas(settlementDeductions(s)));
}

std::string monthEndFromPeriod(std::string_view period) {
    // The length is tested first, so index 4 and both ranges exist, and the digits-only test keeps
    // stoi from throwing its own exceptions.
    const bool shaped = period.size() == 7 && period[4] == '-' &&
                        std::all_of(period.begin(), period.begin() + 4, [](char c) { return c >= '0' && c <= '9'; }) &&
                        std::all_of(period.begin() + 5, period.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!shaped) throw ValidationError("الفترة غير صحيحة: " + std::string(period));
    const int year = std::stoi(std::string(period.substr(0, 4)));
    const int month = std::stoi(std::string(period.substr(5, 2)));
    // The first day of the following month, rolled over as the calendar does, less one day.
    const int total = year * 12 + (month - 1) + 1;
    // For 2024-12 the total is 24300, which gives year 2025 and month 1; one day less is
    // 2024-12-31.
    const int nextYear = total >= 0 ? total / 12 : (total - 11) / 12;
    const int nextMonth = total - nextYear * 12 + 1;
    return settlementIsoOfDays(daysFromCivil(nextYear, nextMonth, 1) - 1);
}

std::string settlementPayDeadline(std::string_view endDate, std::string_view reason) {
    const bool byEmployee = reason == "resign" || reason == "art87";
    return addDaysIso(endDate, byEmployee ? 14 : 7);
}

// The amounts add up to settlementNet as long as the extra is not negative, which saveSettlement
// insists on. A change in what counts as a due or a deduction must be made here as well.
std::vector<std::pair<std::string, double>> settlementItemLines(const Settlement& s) {
    std::vector<std::pair<std::string, double>> lines;
    const auto add = [&lines](const std::string& label, double amount) {
        if (!isZeroAmount(amount)) lines.emplace_back(label, amount);
    };
    // The award and the leave allowance are always listed, at 0 too: a resignation too early for an award
    // shows that it earned none.
    lines.emplace_back("مكافأة نهاية الخدمة", s.eos);
    lines.emplace_back("بدل رصيد الإجازة", s.leave_pay);
    if (s.notice_pay > 0) add("بدل الإشعار", s.notice_pay);
    if (s.extra > 0) add(s.extra_note.value_or("تعويض"), s.extra);
    add("باقي السلف", -s.loans);
    if (s.custody_deduct) add("قيمة عهدة لم تُرجع", -s.custody);
    add(s.other_ded_note.value_or("خصم"), -s.other_ded);
    if (s.notice_pay < 0) add("بدل الإشعار على المستقيل", s.notice_pay);
    return lines;
}

std::string settlementNetLabel(const Settlement& s) { return s.net >= 0 ? "الصافي المستحق للموظف" : "المستحق على الموظف"; }

bool canEditSettlement(const std::optional<Settlement>& selected, bool holdsSettlementRight) {
    return selected && selected->status == "draft" && holdsSettlementRight;
}

std::set<std::string> clearanceKeys(std::string_view stored) {
    std::set<std::string> keys;
    std::size_t begin = 0;
    // The bound includes the end itself: after a trailing comma begin equals the size, and the
    // last pass finds an empty key, drops it and stops.
    while (begin <= stored.size()) {
        const std::size_t comma = stored.find(',', begin);
        const std::size_t stop = comma == std::string_view::npos ? stored.size() : comma;
        const std::string_view key = settlementTrim(stored.substr(begin, stop - begin));
        if (!key.empty()) keys.emplace(key);
        if (comma == std::string_view::npos) break;
        begin = comma + 1;
    }
    return keys;
}

// Keys must hold no comma, since clearanceKeys would read such a key back as two.
std::string clearanceText(const std::set<std::string>& keys) {
    std::string out;
    for (const std::string& key : keys) {
        if (!out.empty()) out += ',';
        out += key;
    }
    return out;
}

}  // namespace tesvar
