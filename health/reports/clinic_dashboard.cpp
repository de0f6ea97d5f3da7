/*
 * Runs the queries behind one day's clinic dashboard and turns their figures into tiles that
 * depend on the user's rights. computeClinicDashboard fills a map of named figures, a list of
 * doctors and a seven-day trend. clinicDashboardGroups builds tiles that hold only a figure's key,
 * and clinicTileValueText later looks that key up in the loaded data. The alias in the SQL, the
 * key list beside it and the tile's figureKey must therefore be spelled alike, because a key that
 * is not found reads as 0 without an error. ClinicDashboardState keeps the outcome of the latest
 * load apart from both steps.
 */
#include "health/reports/clinic_dashboard.h"

#include <algorithm>
#include <cmath>

#include "core/dates/dates.h"
#include "core/format/numbers.h"
#include "database/gateway/data_gateway.h"

namespace tesvar {

namespace {

// Builds the shared WHERE fragment, with each column qualified by the alias when one is given: "v"
// yields "v.status <> 'cancelled' AND v.visit_type NOT IN (...)". A query that joins visits to
// another table with a status column needs the alias, or the name is ambiguous. The alias goes
// into the SQL as text, so pass only literals.
std::string clinicVisitCondition(std::string_view alias) {
    const std::string a = alias.empty() ? std::string() : std::string(alias) + ".";
    return a + "status <> 'cancelled' AND " + a + "visit_type NOT IN " + std::string(kClinicExcludedVisitTypes);
}

// A cell as the dashboard reads it: none is 0, a number as it is, a text without its thousands commas.
double clinicFigureOf(const Value& v) {
    // SUM over no rows is NULL in SQL, so a day without visits arrives here as null and becomes 0.
    if (v.isNull()) return 0;
    if (v.isNumber()) return toDoubleOrZero(v);
    std::string text = v.toText();
    // Thousands commas go before parsing, so "1,250.50" reads as 1250.5; a text that still does
    // not parse counts as 0.
    text.erase(std::remove(text.begin(), text.end(), ','), text.end());
    return parseAmountText(text).value_or(0);
}

// Every column of the query's first row under its own name; no row adds each key as 0.
void clinicReadFigures(DataGateway& db, std::map<std::string, double>& figures, std::string_view sql, const Args& args,
                       const std::vector<std::string>& keys) {
    const Rows rows = db.query(sql, args);
    // Only the first row is read, which suits aggregate queries without GROUP BY. Each key must
    // equal a column alias of the query.
    for (const std::string& key : keys) figures[key] = rows.empty() ? 0 : clinicFigureOf(rows.front()[key]);
}

}  // namespace

// Looks up with find rather than operator[], so reading a missing key neither changes the map nor
// fails.
double ClinicDashboardData::figure(std::string_view key) const {
    const auto it = figures.find(std::string(key));
    return it == figures.end() ? 0 : it->second;
}

// Ten statements run for every load, then the doctors list and the trend make 12; the doctor's own
// figures add the thirteenth. Change these numbers together with the queries in
// computeClinicDashboard.
int clinicDashboardStatementCount(bool withDoctor) { return withDoctor ? 13 : 12; }

ClinicDashboardData computeClinicDashboard(DataGateway& db, std::string_view date, std::optional<std::int64_t> doctorId) {
    ClinicDashboardData data;
    auto& f = data.figures;
    // Keeps the first ten characters, so a date followed by a time still matches the date columns;
    // a shorter text is taken whole.
    const std::string day(date.substr(0, std::min<std::size_t>(date.size(), 10)));
    // The first day of the month, as text: "2024-05-17" gives "2024-05" and then "2024-05-01". ISO
    // dates sort as text in date order, which the comparisons below rely on.
    const std::string month = day.substr(0, std::min<std::size_t>(day.size(), 7)) + "-01";
    const std::string clinic = clinicVisitCondition("");

    // A comparison yields 1 or 0 in SQLite, so SUM of a comparison counts the rows where it holds.
    // One pass over the day's visits thus gives all nine figures.
    clinicReadFigures(db, f,
                      "SELECT COUNT(*) AS visits, SUM(status = 'waiting') AS waiting, "
                      "SUM(status IN ('in_progress', 'paused')) AS with_doctor, SUM(status = 'done') AS to_bill, "
                      "SUM(status = 'billed') AS billed, SUM(visit_type = 'new') AS v_new, SUM(visit_type = 'follow_up') AS v_follow, "
                      "SUM(visit_type = 'emergency') AS v_er, SUM(COALESCE(coverage_id, 0) <> 0) AS insured "
                      "FROM visits WHERE visit_date = ? AND " + clinic,
                      {day}, {"visits", "waiting", "with_doctor", "to_bill", "billed", "v_new", "v_follow", "v_er", "insured"});
    clinicReadFigures(db, f,
                      "SELECT SUM(status <> 'cancelled') AS appts, SUM(status = 'booked') AS appts_pending, "
                      "SUM(status = 'no_show') AS no_show FROM appointments WHERE appt_date = ?",
                      {day}, {"appts", "appts_pending", "no_show"});
    // The creation stamp is cut to its date before comparing. The arguments follow the
    // placeholders: the day for today's files, then the month's first day.
    clinicReadFigures(db, f,
                      "SELECT COUNT(*) AS patients, SUM(substr(created_at, 1, 10) = ?) AS patients_today, "
                      "SUM(substr(created_at, 1, 10) >= ?) AS patients_month FROM patients WHERE is_active = 1",
                      {day, month}, {"patients", "patients_today", "patients_month"});
    // The WHERE clause takes bills from the first of the month to the day, and each CASE narrows a
    // sum to the day itself. A bill of another day gives NULL there, which SUM skips. The LEFT
    // JOIN keeps bills without a patient invoice in the revenue while they add nothing to the
    // cash. The five placeholders are the day three times, then the range.
    clinicReadFigures(db, f,
                      "SELECT SUM(CASE WHEN b.bill_date = ? THEN b.gross END) AS rev_today, "
                      "SUM(CASE WHEN b.bill_date = ? THEN b.payer_share END) AS payer_today, "
                      "SUM(CASE WHEN b.bill_date = ? THEN i.paid_amount END) AS cash_today, SUM(b.gross) AS rev_month "
                      "FROM clinic_bills b LEFT JOIN invoices i ON i.id = b.patient_invoice_id "
                      "WHERE b.status <> 'cancelled' AND b.bill_date BETWEEN ? AND ?",
                      {day, day, day, month, day}, {"rev_today", "payer_today", "cash_today", "rev_month"});
    // Values the day's orders at quantity times unit price, such as 2 × 50 = 100, leaving out
    // those already billed or cancelled. Both tables have a status column, hence the alias in the
    // condition.
    clinicReadFigures(db, f,
                      "SELECT SUM(o.qty * o.unit_price) AS unbilled FROM visit_orders o JOIN visits v ON v.id = o.visit_id "
                      "WHERE v.visit_date = ? AND " + clinicVisitCondition("v") + " AND o.status NOT IN ('billed', 'cancelled')",
                      {day}, {"unbilled"});
    // One per unfinished sample or report of a live order, and one for an order that has none yet.
    const auto pending = [&](std::string_view category, std::string_view table) {
        // The table name is joined into the SQL because a placeholder can only stand for a value;
        // the two calls below pass literals. The LEFT JOIN with "w.id IS NULL" is what keeps an
        // order without a sample or report in the count. There is no date condition, so work left
        // from earlier days stays counted.
        return static_cast<double>(queryInt(
            db, "SELECT COUNT(*) FROM visit_orders o JOIN service_catalog s ON s.id = o.service_id JOIN visits v ON v.id = o.visit_id "
                "LEFT JOIN " + std::string(table) + " w ON w.order_id = o.id WHERE s.category = ? AND o.status <> 'cancelled' "
                "AND v.status <> 'cancelled' AND (w.id IS NULL OR w.status NOT IN ('verified', 'rejected'))",
            {std::string(category)}));
    };
    f["lab_pending"] = pending("lab", "lab_samples");
    f["rad_pending"] = pending("radiology", "rad_reports");
    // Counts open and partly dispensed prescriptions of any day, not just those of the requested
    // date.
    f["rx_open"] = static_cast<double>(queryInt(
        db, "SELECT COUNT(*) FROM prescriptions p JOIN visits v ON v.id = p.visit_id "
            "WHERE p.status IN ('open', 'partial') AND v.status <> 'cancelled'"));
    clinicReadFigures(db, f,
                      "SELECT SUM(status IN ('draft', 'ready')) AS claims_open, SUM(status = 'rejected') AS claims_rejected FROM claims", {},
                      {"claims_open", "claims_rejected"});
    f["leads_new"] = static_cast<double>(queryInt(db, "SELECT COUNT(*) FROM leads WHERE status = 'new'"));
    // Without a doctor these three keys are never added, and figure() answers 0 for them.
    if (doctorId)
        clinicReadFigures(db, f,
                          "SELECT COUNT(*) AS my_visits, SUM(status = 'waiting') AS my_waiting, "
                          "SUM(status IN ('done', 'billed')) AS my_done FROM visits WHERE visit_date = ? AND doctor_id = ? AND " + clinic,
                          {day, *doctorId}, {"my_visits", "my_waiting", "my_done"});

    // The inner join lists only visits whose doctor exists. Equal visit counts are ordered by name
    // and then by id, so the order stays the same between loads.
    for (const Row& r : db.query("SELECT d.name, COUNT(*) AS visits, SUM(v.status = 'waiting') AS waiting, "
                                 "SUM(v.status IN ('done', 'billed')) AS done FROM visits v JOIN doctors d ON d.id = v.doctor_id "
                                 "WHERE v.visit_date = ? AND " + clinicVisitCondition("v") +
                                 " GROUP BY v.doctor_id ORDER BY visits DESC, d.name, v.doctor_id",
                                 {day}))
        data.doctors.push_back({r.text("name"), r.integer("visits"), r.integer("waiting"), r.integer("done")});

    // Six days back plus the day itself make seven: for "2024-05-17" the range starts at
    // "2024-05-11".
    const std::string first = addDaysIso(day, -6);
    std::map<std::string, std::int64_t> perDay;
    for (const Row& r : db.query("SELECT visit_date, COUNT(*) AS visits FROM visits WHERE visit_date BETWEEN ? AND ? AND " + clinic +
                                     " GROUP BY visit_date",
                                 {first, day}))
        perDay[r.text("visit_date")] = r.integer("visits");
    // GROUP BY returns no row for a day without visits, so the loop walks all seven dates and
    // fills the gaps with 0. Counting i down from 6 to 0 puts the oldest day first.
    for (int i = 6; i >= 0; --i) {
        const std::string d = addDaysIso(day, -i);
        data.trend.push_back({d, perDay.count(d) ? perDay[d] : 0});
    }
    return data;
}

// Integer division drops the remainder: 900 / 220 gives 4. A width of 100 gives 0, raised to 1,
// and 2000 gives 9, lowered to 6.
int clinicDashboardColumns(int availableWidth) { return std::clamp(availableWidth / 220, 1, 6); }

// With 5 visits and a largest day of 20 the bar is 5 × 96 / 20 + 4 = 28. The busiest day reaches
// 100, and a day without visits still shows 4. Taking at least 1 as the divisor avoids dividing by
// zero in an empty week.
double clinicWeekBarHeight(std::int64_t visits, std::int64_t largest) {
    return static_cast<double>(visits) * 96.0 / static_cast<double>(std::max<std::int64_t>(largest, 1)) + 4.0;
}

bool clinicDashboardSideBySide(int availableWidth) { return availableWidth > 820; }

// The list is built on the first call and shared afterwards; its views point at string literals,
// so they stay valid for the whole run.
const std::vector<std::string_view>& clinicDashboardRights() {
    static const std::vector<std::string_view> rights{"clinic.reception", "clinic.appointments", "clinic.doctor", "clinic.patients.view",
                                                      "clinic.billing",   "clinic.reports",      "clinic.lab",    "clinic.radiology",
                                                      "clinic.pharmacy",  "clinic.leads",        "ins.claims"};
    return rights;
}

bool clinicDashboardVisible(const std::function<bool(std::string_view)>& hasPermission) {
    // Calling an empty std::function throws, so a missing permission check counts as no rights at
    // all.
    if (!hasPermission) return false;
    return std::any_of(clinicDashboardRights().begin(), clinicDashboardRights().end(), hasPermission);
}

bool clinicDashboardShowsDoctorsAndWeek(const std::function<bool(std::string_view)>& has) {
    return has && (has("clinic.reception") || has("clinic.appointments") || has("clinic.reports"));
}

std::vector<ClinicTileGroup> clinicDashboardGroups(const ClinicDashboardAccess& access) {
    // Treats a missing permission check as a refusal, so with none given only the tiles tied to
    // myList can appear.
    const auto has = [&](std::string_view key) { return access.hasPermission && access.hasPermission(key); };
    // Gives the page to open, or an empty text when the user lacks the right to it; the tile then
    // shows its figure without an action.
    const auto when = [](bool allowed, std::string page) { return allowed ? std::move(page) : std::string(); };
    using K = ClinicTileValue;
    std::vector<ClinicTileGroup> groups;
    // Takes each tile with its condition, keeps the allowed ones in their given order and adds the
    // group only if one remains. The order of the add calls is the order of the groups.
    const auto add = [&](std::string title, std::vector<std::pair<bool, ClinicTile>> tiles) {
        ClinicTileGroup g{std::move(title), {}};
        for (auto& [shown, tile] : tiles)
            if (shown) g.tiles.push_back(std::move(tile));
        if (!g.tiles.empty()) groups.push_back(std::move(g));
    };
    add("قائمتي اليوم", {{access.myList, {"مرضاي اليوم", "my_visits", K::count, "clinic", "العيادات/شاشة الطبيب"}},
                        {access.myList, {"في انتظاري", "my_waiting", K::count, "orange", ""}},
                        {access.myList, {"انتهى كشفهم", "my_done", K::count, "green", ""}}});
    // The same three rights as in clinicDashboardShowsDoctorsAndWeek; keep the two conditions
    // alike.
    const bool desk = has("clinic.reception") || has("clinic.appointments") || has("clinic.reports");
    const std::string reception = when(has("clinic.reception"), "العيادات/الاستقبال");
    add("العيادات اليوم", {{desk, {"زيارات اليوم", "visits", K::count, "clinic", reception}},
                           {desk, {"في الانتظار", "waiting", K::count, "orange", reception}},
                           {desk, {"عند الطبيب", "with_doctor", K::count, "indigo", ""}},
                           {desk, {"جديدة / مراجعة / طارئة", "v_new", K::newFollowEmergency, "blueGrey", ""}},
                           {desk, {"مواعيد اليوم", "appts", K::count, "clinic", when(has("clinic.appointments"), "العيادات/المواعيد")}},
                           {desk, {"لم يصلوا بعد", "appts_pending", K::count, "blueGrey", ""}},
                           {desk, {"لم يحضروا", "no_show", K::count, "brickRed", ""}},
                           {desk, {"زيارات بتأمين", "insured", K::count, "teal", ""}}});
    const bool patients = has("clinic.patients.view") || has("clinic.reception") || has("clinic.reports");
    add("المرضى", {{patients, {"إجمالي المرضى", "patients", K::number, "clinic", when(has("clinic.patients.view"), "العيادات/ملفات المرضى")}},
                   {patients, {"ملفات جديدة اليوم", "patients_today", K::count, "green", ""}},
                   {patients, {"ملفات جديدة هذا الشهر", "patients_month", K::count, "teal", ""}}});
    // Billing and reports are separate rights within one group, so a user may see only half of its
    // tiles. The tile of visits waiting for a bill opens the reception page, and only when the
    // user holds the reception right as well.
    const bool billing = has("clinic.billing"), reports = has("clinic.reports");
    add("الفوترة والدخل", {{billing, {"بانتظار الفاتورة", "to_bill", K::count, "orange", reception}},
                           {billing, {"خدمات اليوم غير المفوترة", "unbilled", K::amount, "orange", ""}},
                           {reports, {"دخل اليوم", "rev_today", K::amount, "green", "العيادات/تقارير العيادات"}},
                           {reports, {"دخل الشهر", "rev_month", K::amount, "green", ""}},
                           {reports, {"المحصّل نقداً اليوم", "cash_today", K::amount, "teal", ""}},
                           {reports, {"حصة شركات التأمين اليوم", "payer_today", K::amount, "indigo", ""}}});
    // Claims need both the right and the insurance module switched on.
    const bool claims = has("ins.claims") && access.insuranceModuleOn;
    add("الأقسام والمتابعة", {{has("clinic.lab"), {"تحاليل لم تُعتمد", "lab_pending", K::count, "purple", "العيادات/المختبر"}},
                              {has("clinic.radiology"), {"أشعة بلا تقرير معتمد", "rad_pending", K::count, "brown", "العيادات/الأشعة"}},
                              {has("clinic.pharmacy"), {"وصفات بانتظار الصرف", "rx_open", K::count, "teal", "العيادات/الصيدلية"}},
                              {claims, {"مطالبات لم تُرسل", "claims_open", K::count, "indigo", "التأمين الطبي/المطالبات والموافقات"}},
                              {claims, {"مطالبات مرفوضة", "claims_rejected", K::count, "brickRed", ""}},
                              {has("clinic.leads"), {"مسجلون جدد من الموقع", "leads_new", K::count, "deepOrange", "العيادات/المسجلون"}}});
    return groups;
}

std::string clinicTileValueText(const ClinicTile& tile, const ClinicDashboardData& data) {
    // Figures are stored as doubles, so a count is rounded to the nearest whole number before
    // printing, without decimals.
    const auto whole = [&](std::string_view key) { return std::to_string(static_cast<std::int64_t>(std::llround(data.figure(key)))); };
    switch (tile.kind) {
    case ClinicTileValue::amount: return formatAmount(data.figure(tile.figureKey));
    case ClinicTileValue::number: return formatNumberTrimmed(data.figure(tile.figureKey));
    // Reads its three keys by name and ignores the tile's figureKey; 4 new, 7 follow-up and 1
    // emergency visits print as "4 / 7 / 1".
    case ClinicTileValue::newFollowEmergency: return whole("v_new") + " / " + whole("v_follow") + " / " + whole("v_er");
    case ClinicTileValue::count: break;
    }
    return whole(tile.figureKey);
}

// Replaces figures and doctor flag together and clears the error, so the reason of an earlier
// failure goes away with the first success.
void ClinicDashboardState::loaded(ClinicDashboardData data, bool doctorFound) {
    data_ = std::move(data);
    myList_ = doctorFound;
    error_.clear();
}

// The fixed prefix keeps error_ non-empty even when the reason is empty, and loading() relies on
// that to end after a failed first load.
void ClinicDashboardState::failed(std::string_view reason) { error_ = std::string(kClinicDashboardLoadFailed) + std::string(reason); }

}  // namespace tesvar
