/*
 * Turns plan and instalment rows into the texts the screens show, and turns typed texts back into
 * service calls. The two lists hold one callable for the service and one for today's date, and ask
 * both afresh on every load; their sums and labels then come from the rows of the last load
 * without another query. The new-plan state builds its schedule with one method for both the live
 * preview and the save, so the stored instalments are the ones shown. Collecting and saving turn a
 * std::exception into an error toast, while the loads let it pass to the caller.
 */
#include "trade/instalments/instalment_states.h"

#include <cstdio>

#include "accounting/common/amounts.h"
#include "core/dates/dates.h"
#include "core/errors/errors.h"
#include "core/format/money.h"
#include "core/format/text_helpers.h"
#include "core/format/numbers.h"
#include "core/format/utf8.h"
#include "core/text/translation.h"

namespace tesvar {

namespace {

// Nothing is trimmed here: only a value whose text is empty becomes the dash.
std::string orDash(const Value& v) {
    const std::string t = v.toText();
    return t.empty() ? "—" : t;
}

// The amount with two decimals and no grouping, as a numeric field shows it.
std::string formatCompactTwoDecimals(double amount) {
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", fromHalalas(toHalalas(amount)));
    return text;
}

}  // namespace

// The dynamic type decides, so handlers must catch by reference: a copy sliced to std::exception
// would fail the cast and take the errorText branch.
std::string instalmentErrorText(const std::exception& e) {
    return dynamic_cast<const InstalmentError*>(&e) ? userErrorText(e) : errorText(e);
}

// ---- plans list ----

InstalmentPlansState::InstalmentPlansState(std::function<InstalmentPlanService&()> service,
                                           std::function<std::string()> today)
    : service_(std::move(service)), today_(std::move(today)) {}

// The search text is a plain public field, so a change to it shows only after the next load;
// toggleOpenOnly reloads by itself.
void InstalmentPlansState::load() {
    loading_ = true;
    rows_ = service_().listInstalmentPlans(openOnly_, search, today_());
    loading_ = false;
}

// Covers the loaded rows only, so the figure follows the filter and the search: 1000 due with 400
// paid and 500 due with none paid give 1100.
double InstalmentPlansState::remainingSum() const {
    double sum = 0;
    for (const Row& r : rows_) sum += r.number("total_due") - r.number("total_paid");
    return sum;
}

// The order must match the one in which cells() builds a row; a title added here needs its cell at
// the same place there.
std::vector<std::string> InstalmentPlansState::columns() {
    return {"رقم الخطة", "الفاتورة", "الزبون", "البداية", "الأقساط", "المموَّل", "المسدَّد", "المتبقي", "المتأخرة", "الحالة"};
}

// A status other than "closed" reads as open, and a late count of zero shows as a dash.
std::vector<std::string> InstalmentPlansState::cells(const Row& r) {
    const double due = r.number("total_due");
    const double paid = r.number("total_paid");
    const std::int64_t late = r.integer("late_count");
    return {r.text("doc_no"),
            orDash(r["invoice_no"]),
            orDash(r["partner_name"]),
            r.text("start_date"),
            r.text("count"),
            formatAmount(due),
            formatAmount(paid),
            formatAmount(due - paid),
            late > 0 ? std::to_string(late) : "—",
            r.text("status") == "closed" ? "مسدَّدة" : "مفتوحة"};
}

// ---- due list ----

DueInstalmentsState::DueInstalmentsState(std::function<InstalmentPlanService&()> service,
                                         std::function<std::string()> today)
    : service_(std::move(service)), today_(std::move(today)) {
    // Set in the body because `until` is declared before today_ and is therefore initialised
    // first; in the initialiser list it would call a today_ that does not exist yet.
    until = today_();
}

// Today is asked again on each load, but `until` keeps its text until someone changes it, so on a
// screen left open past midnight the two dates differ.
void DueInstalmentsState::load() {
    loading_ = true;
    rows_ = service_().listDueInstalments(today_(), lateOnly_, until);
    loading_ = false;
}

// The row is read back into an Instalment so that the list and the printed schedule share one
// type's rules.
bool DueInstalmentsState::isLate(const Row& row) const {
    Instalment i = instalmentFromRow(row);
    return i.late(today_());
}

double DueInstalmentsState::unpaid(const Row& row) { return row.number("amount") - row.number("paid"); }

// Two rows with 380 and 100 unpaid give the count 2 and the sum 480.
std::string DueInstalmentsState::summary() const {
    double sum = 0;
    for (const Row& r : rows_) sum += unpaid(r);
    return std::to_string(rows_.size()) + " قسط · المتبقي: " + formatAmount(sum);
}

std::string DueInstalmentsState::title(const Row& row) { return "قسط " + row.text("no") + " · " + row.text("plan_no"); }

// The date is isolated left to right so that its digits and dashes keep their order inside the
// Arabic line. An absent invoice number or mobile drops out together with its separator.
std::string DueInstalmentsState::secondLine(const Row& row) {
    std::string line = "الاستحقاق: " + isolateLeftToRight(row.text("due_date"));
    if (!row.text("invoice_no").empty()) line += " · الفاتورة " + row.text("invoice_no");
    if (!row.text("partner_mobile").empty()) line += " · " + row.text("partner_mobile");
    return line;
}

std::string DueInstalmentsState::collectTitle(const Row& row) {
    return "قسط " + row.text("no") + " — " + row.text("partner_name");
}

// ---- collect ----

CollectInstalmentForm collectInstalmentForm(double amount, std::string today) {
    CollectInstalmentForm f;
    f.amount = formatCompactTwoDecimals(amount);
    f.date = std::move(today);
    return f;
}

bool collectFromForm(InstalmentPlanService& service, std::int64_t instalmentId, const CollectInstalmentForm& form,
                     std::optional<std::int64_t> userId, std::optional<InstalmentToast>& toast) {
    try {
        // An unreadable amount reaches the service as 0. The conditional yields a temporary string
        // that lives until the call returns, so the string_view parameter stays valid.
        service.collectInstalment(form.date, instalmentId, form.method.empty() ? "cash" : form.method, userId,
                                  toDoubleOrZero(form.amount));
        toast = InstalmentToast{"حُصّل القسط وسُجّل سند القبض", false};
        return true;
    } catch (const std::exception& e) {
        toast = InstalmentToast{instalmentErrorText(e), true};
        return false;
    }
}

// ---- schedule print ----

InstalmentScheduleReport instalmentScheduleReport(const InstalmentPlan& plan, const std::optional<Row>& partner,
                                                  std::string_view today, bool english) {
    InstalmentScheduleReport r;
    r.title = "جدول أقساط";
    r.subtitle = "رقم الخطة " + plan.doc_no;
    r.header.emplace_back("التاريخ", plan.start_date);
    if (partner) {
        for (const auto& [label, column] : {std::pair<const char*, const char*>{"العميل", "name"},
                                            {"الجوال", "mobile"},
                                            {"السجل التجاري", "commercial_reg"}}) {
            // Blank details are left out, so no label is printed without a value.
            const std::string value = trimmed(partner->text(column));
            if (!value.empty()) r.header.emplace_back(label, value);
        }
    }
    r.header.emplace_back("عدد الأقساط", std::to_string(plan.count));
    if (plan.down_payment > 0) r.header.emplace_back("الدفعة المقدَّمة", formatAmount(plan.down_payment));
    r.header.emplace_back("الإجمالي", formatAmount(plan.total));
    r.columns = {"#", "الاستحقاق", "القسط", "المسدَّد", "المتبقي", "الحالة"};
    double paid = 0, remaining = 0;
    for (const Instalment& i : plan.instalments) {
        const std::string status = i.statusLabel(today);
        // Only the status is translated; titles and labels stay Arabic with `english` set.
        r.rows.push_back({std::to_string(i.number), i.due_date, formatAmount(i.amount),
                          i.paid == 0 ? "—" : formatAmount(i.paid), formatAmount(i.remaining()),
                          english ? translateToEnglish(status) : status});
        paid += i.paid;
        remaining += i.remaining();
    }
    // Blanks in the second and sixth places keep the sums under their columns. The first sum comes
    // from the plan, the other two from the rows above.
    r.totals = {"المجموع", "", formatAmount(plan.financed()), formatAmount(paid), formatAmount(remaining), ""};
    r.signatures = {"المستلم", "المحاسب"};
    return r;
}

// ---- new plan ----

NewInstalmentPlanState::NewInstalmentPlanState(std::function<InstalmentPlanService&()> service,
                                               std::optional<std::int64_t> invoiceId,
                                               std::optional<std::int64_t> partnerId,
                                               std::optional<std::string> partnerName, std::optional<double> amount,
                                               std::string today)
    : firstDue(today), service_(std::move(service)), invoiceId_(invoiceId), partnerId_(partnerId),
      partnerName_(std::move(partnerName)), today_(std::move(today)) {
    // firstDue is declared ahead of today_, so it copies the date before today_ takes it by move.
    // Without an amount the field reads "0.00".
    total = formatCompactTwoDecimals(amount.value_or(0));
}

std::string NewInstalmentPlanState::partnerLabel() const {
    if (chosenPartnerName) return *chosenPartnerName;
    if (partnerName_) return *partnerName_;
    return "لم يُختر زبون";
}

// Half-typed fields still give a preview: an unreadable interval counts as 1 month and an
// unreadable date as today. A total of 1200 with 200 down puts 1000 into the schedule.
std::vector<Instalment> NewInstalmentPlanState::previewInstalmentSchedule() const {
    const double financed = fromHalalas(financedHalalas(toDoubleOrZero(total), toDoubleOrZero(downPayment)));
    const std::int64_t n = parseIntOrNull(count).value_or(0);
    const std::int64_t months = parseIntOrNull(everyMonths).value_or(1);
    const auto date = normalizeDateText(std::string_view(firstDue));
    return buildInstalmentSchedule(n, months, date.value_or(today_), financed);
}

// Adds the instalments themselves, so the figure is what the schedule really comes to.
double NewInstalmentPlanState::financedPreview() const {
    double sum = 0;
    for (const auto& i : previewInstalmentSchedule()) sum += i.amount;
    return sum;
}

bool NewInstalmentPlanState::save() {
    if (saving_) return false;
    toast_.reset();
    if (!chosenPartnerId && !partnerId_) {
        toast_ = InstalmentToast{"اختر الزبون أولاً", true};
        return false;
    }
    // The first due date that is stored is the one the schedule used: a text that reads as no date is refused.
    const auto date = normalizeDateText(std::string_view(firstDue));
    if (!date) {
        toast_ = InstalmentToast{invalidDateMessage(firstDue), true};
        return false;
    }
    const auto schedule = previewInstalmentSchedule();
    if (schedule.empty()) {
        toast_ = InstalmentToast{"أدخل مبلغاً وعدد أقساط صحيحين", true};
        return false;
    }
    saving_ = true;
    InstalmentPlan plan;
    plan.invoice_id = invoiceId_;
    plan.partner_id = chosenPartnerId ? chosenPartnerId : partnerId_;
    plan.start_date = *date;
    // Counted from the schedule and not from the typed text, so the plan row agrees with its
    // instalments.
    plan.count = static_cast<std::int64_t>(schedule.size());
    plan.every_months = parseIntOrNull(everyMonths).value_or(1);
    plan.down_payment = toDoubleOrZero(downPayment);
    plan.total = toDoubleOrZero(total);
    const std::string trimmedNote = trimmed(note);
    if (!trimmedNote.empty()) plan.notes = trimmedNote;
    plan.instalments = schedule;
    bool saved = false;
    try {
        // Fetching the service inside the try makes a failure there a toast as well. The plan goes
        // in by reference, and its number is read only after the save.
        service_().saveInstalmentPlan(plan);
        toast_ = InstalmentToast{"أُنشئت خطة التقسيط " + plan.doc_no, false};
        saved = true;
    } catch (const std::exception& e) {
        toast_ = InstalmentToast{errorText(e), true};
    }
    saving_ = false;
    return saved;
}

}  // namespace tesvar
