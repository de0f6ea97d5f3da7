/*
 * Describes the hotel's reports as data: each menu entry pairs an icon, caption and key with a
 * definition that holds the columns, the date mode, the kinds of number and the loader that
 * fetches the rows. catalogue() assembles them once, on first use, and both the menu list and the
 * lookup by key read from it, sharing the same definition objects. registerHotelReportDefinitions
 * hands that lookup to the report engine. Reservation lists and performance reports each come from
 * one public function that takes a kind or a grouping, and can also be called apart from the menu.
 */
#include "hotel/reports/hotel_report_catalogue.h"

#include <map>
#include <memory>
#include <mutex>

#include "core/errors/errors.h"
#include "core/format/text_helpers.h"
#include "hotel/records/business_date.h"
#include "hotel/reports/hotel_report_queries.h"
#include "reports/engine/report_sets.h"

namespace tesvar {

namespace {

using Columns = std::vector<std::string>;
using Ratios = std::map<std::size_t, ReportRatio>;

// The settings of one report, written below with designated initialisers. C++ requires those in
// declaration order, so moving a member here breaks the definitions that name it. A field left out
// keeps its default, which for dates is a range.
struct DefinitionFields {
    std::string title;
    Columns columns;
    ReportDates dates = ReportDates::range;
    // Zero-based column positions. In the definitions below, counts is a subset of numeric: it
    // marks whole quantities such as rooms or nights, as opposed to money and ratios. Inserting a
    // column means shifting these numbers and the ratios too.
    std::set<std::size_t> numeric, counts;
    // The key is the column that shows the ratio, and the value gives its numerator column, then
    // its denominator column.
    Ratios percent, average;
    std::optional<std::string> searchHint, note;
    int daysAhead = 0;
};

// Copies the fields into a new shared definition and adds what the hotel reports have in common,
// so a setting meant for all of them belongs here.
ReportDefinitionPtr build(const DefinitionFields& s, ReportLoader loader) {
    auto d = std::make_shared<ReportDefinition>();
    d->title = s.title;
    d->columns = s.columns;
    d->dates = s.dates;
    d->numericColumns = s.numeric;
    d->countColumns = s.counts;
    d->percentRatios = s.percent;
    d->plainRatios = s.average;
    d->searchHint = s.searchHint;
    d->note = s.note;
    d->toDateOffsetDays = s.daysAhead;
    // The loader was taken by value, so it can be moved in without a copy.
    d->loader = std::move(loader);
    // The desk reports on the day it is working, which may lag the calendar until the night audit runs.
    d->workingDay = [](DataGateway& gateway) { return auditedBusinessDate(gateway); };
    return d;
}

// Column positions from one to the other, both ends included: span(1, 9) gives nine columns,
// leaving out the text in column 0. It is empty when from is greater than to.
std::set<std::size_t> span(std::size_t from, std::size_t to) {
    std::set<std::size_t> out;
    for (std::size_t i = from; i <= to; ++i) out.insert(i);
    return out;
}

// Serves as both the list of accepted groupings and the source of their Arabic names, so a new
// grouping needs an entry here before performanceReportDefinition accepts it.
const std::map<std::string, std::string>& groupingNames() {
    static const std::map<std::string, std::string> names{
        {"source", "المصدر"}, {"market", "السوق"}, {"partner", "الشركة / الوكيل"}, {"type", "نوع الغرفة"}};
    return names;
}

// The accepted kinds of reservation list with their titles; a kind that is absent here is refused
// by reservationListDefinition.
const std::map<std::string, std::string>& listTitles() {
    static const std::map<std::string, std::string> titles{{"arrivals", "الواصلون"},
                                                           {"departures", "المغادرون"},
                                                           {"in_house", "المقيمون"},
                                                           {"no_show", "لم يحضر"},
                                                           {"cancelled", "الإلغاءات"}};
    return titles;
}

// The catalogue's fixed part, built on first use.
struct Catalogue {
    std::vector<HotelReportGroup> groups;
    // Holds the same pointers as the group entries, so a report opened from the menu and one found
    // by key are the same object.
    std::map<std::string, ReportDefinitionPtr> byKey;
};

const Catalogue& catalogue() {
    // A local static is initialised once even when several threads arrive together. Nothing called
    // inside the lambda may call catalogue() again, because re-entering the initialisation is
    // undefined behaviour.
    static const Catalogue c = [] {
        Catalogue out;
        // Files a report in both places at once, so the menu and the lookup cannot drift apart.
        auto add = [&out](HotelReportGroup& group, const char* icon, const char* menuTitle, const char* key,
                          ReportDefinitionPtr definition) {
            group.entries.push_back({icon, menuTitle, key, definition});
            // Keys have to be unique: a repeated one would leave two menu entries, while the
            // lookup finds only the later report.
            out.byKey[key] = definition;
        };
        // Tells the reader that revenue is net of tax and fees with discounts deducted, and that
        // available rooms come from the end-of-day record or, failing that, from the rooms working
        // today.
        const std::string occupancyNote =
            "الإيراد صافٍ قبل الضريبة والرسوم، والخصم مطروح. الغرف المتاحة من سجل نهاية اليوم، وإلا فالغرف العاملة اليوم.";

        HotelReportGroup occupancy{"الإشغال والإيراد", {}};
        // With 50 rooms available, 40 sold and 12,000 of room revenue, column 3 is 40 / 50 = 80%,
        // column 5 is 12,000 / 40 = 300 and column 6 is 12,000 / 50 = 240.
        add(occupancy, "bed", "الإشغال والإيراد اليومي", "hotel.rpt.occupancy",
            build({.title = "الإشغال والإيراد اليومي",
                   .columns = {"التاريخ", "الغرف المتاحة", "الغرف المباعة", "الإشغال", "إيراد الغرف", "متوسط السعر ADR",
                               "الإيراد لكل غرفة متاحة", "النزلاء", "الواصلون", "المغادرون"},
                   .numeric = span(1, 9),
                   .counts = {1, 2, 7, 8, 9},
                   .percent = {{3, {2, 1}}},
                   .average = {{5, {4, 2}}, {6, {4, 1}}},
                   .note = occupancyNote},
                  loadDailyOccupancy));
        // The ratios use room revenue in column 4, not the total revenue in column 7. A period
        // that starts in mid-month gives a partial first month, which is why the note suggests
        // starting at the beginning of the year.
        add(occupancy, "calendar-event", "الملخص الشهري", "hotel.rpt.monthly",
            build({.title = "الملخص الشهري للفندق",
                   .columns = {"الشهر", "الليالي المتاحة", "الليالي المباعة", "الإشغال", "إيراد الغرف", "متوسط السعر ADR",
                               "الإيراد لكل غرفة متاحة", "إجمالي الإيراد", "النزلاء"},
                   .numeric = span(1, 8),
                   .counts = {1, 2, 8},
                   .percent = {{3, {2, 1}}},
                   .average = {{5, {4, 2}}, {6, {4, 1}}},
                   .note = "مجموع أيام كل شهر داخل الفترة — اختر الفترة من أول السنة لترى الأشهر كلها."},
                  loadMonthlySummary));
        // Only the number of transactions is a count; the other four numbers are money. Reversals
        // are deducted, as the note says.
        add(occupancy, "receipt", "الإيراد حسب الكود", "hotel.rpt.revenue_codes",
            build({.title = "الإيراد حسب كود العملية",
                   .columns = {"الكود", "البيان", "العمليات", "الصافي", "الضريبة", "رسوم البلدية", "الإجمالي"},
                   .numeric = span(2, 6),
                   .counts = {2},
                   .note = "كل ما رُحّل على حسابات النزلاء في الفترة — والتصحيح العكسي مطروح."},
                  loadRevenueByCode));
        add(occupancy, "home", "الإيراد حسب الغرفة", "hotel.rpt.room_revenue",
            build({.title = "الإيراد حسب الغرفة",
                   .columns = {"الغرفة", "النوع", "الليالي", "إيراد الإقامة", "إيرادات أخرى", "الإجمالي"},
                   .numeric = span(2, 5),
                   .counts = {2},
                   .searchHint = "رقم الغرفة أو النوع"},
                  loadRoomRevenue));
        // The one report here that sets daysAhead, because it looks forward from the working day.
        // The statuses in its note are the ones isActiveStatus accepts.
        add(occupancy, "trending-up", "توقع الإشغال", "hotel.rpt.forecast",
            build({.title = "توقع الإشغال",
                   .columns = {"التاريخ", "الغرف المتاحة", "المحجوزة", "الإشغال المتوقع", "الواصلون", "المغادرون",
                               "المتبقي للبيع"},
                   .numeric = span(1, 6),
                   .counts = {1, 2, 4, 5, 6},
                   .percent = {{3, {2, 1}}},
                   .note = "المبدئي والمؤكد والمقيم — قبل الحجز الزائد المسموح.",
                   .daysAhead = 30},
                  loadOccupancyForecast));
        // The last column is the time of the run, so the numeric span stops at 6.
        add(occupancy, "moon-stars", "تقرير نهاية اليوم", "hotel.rpt.audit",
            build({.title = "تقرير نهاية اليوم",
                   .columns = {"تاريخ العمل", "الغرف المتاحة", "الغرف المباعة", "الإشغال", "إيراد الغرف", "إجمالي الإيراد",
                               "لم يحضر", "وقت التشغيل"},
                   .numeric = span(1, 6),
                   .counts = {1, 2, 6},
                   .percent = {{3, {2, 1}}}},
                  loadAuditDays));

        HotelReportGroup bookings{"الحجوزات والنزلاء", {}};
        // The kind passed here selects the title, the date mode and the rows, so it has to be a
        // key of listTitles(); a wrong one throws while the whole catalogue is being built.
        add(bookings, "package-import", "الواصلون", "hotel.rpt.arrivals", reservationListDefinition("arrivals"));
        add(bookings, "logout", "المغادرون", "hotel.rpt.departures", reservationListDefinition("departures"));
        add(bookings, "bed", "المقيمون", "hotel.rpt.in_house", reservationListDefinition("in_house"));
        add(bookings, "user-shield", "لم يحضر", "hotel.rpt.no_show", reservationListDefinition("no_show"));
        add(bookings, "calendar-due", "الإلغاءات", "hotel.rpt.cancelled", reservationListDefinition("cancelled"));
        // The nightly rate is derived as value over nights: 1,500 for 5 nights gives 300. The
        // period applies to the day a booking was made, so a booking can appear long before its
        // arrival.
        add(bookings, "file-plus", "الحجوزات المنشأة", "hotel.rpt.bookings",
            build({.title = "الحجوزات المنشأة",
                   .columns = {"رقم الحجز", "النزيل", "النوع", "الشركة", "المصدر", "الوصول", "المغادرة", "الليالي",
                               "السعر", "القيمة", "الحالة"},
                   .numeric = {7, 8, 9},
                   .counts = {7},
                   .average = {{8, {9, 7}}},
                   .searchHint = "الاسم أو رقم الحجز أو المصدر",
                   .note = "بتاريخ إنشاء الحجز لا تاريخ الوصول — لقياس إنتاج المبيعات."},
                  loadReservationsCreated));
        // The last column is rooms named over rooms held: 15 of 20 gives 75%. Rooms already in
        // house are shown but take no part in the ratio.
        add(bookings, "users-group", "المجموعات والتسكين", "hotel.rpt.groups",
            build({.title = "المجموعات والتسكين",
                   .columns = {"الرمز", "المجموعة", "الشركة", "الوصول", "المغادرة", "آخر تأكيد", "الغرف المحجوزة",
                               "المسمّاة", "المقيمة", "نسبة التسمية"},
                   .numeric = span(6, 9),
                   .counts = {6, 7, 8},
                   .percent = {{9, {7, 6}}}},
                  loadGroupPickup));
        // Companions count as well as main guests, and only nights inside the period are included,
        // so a stay crossing its edge contributes in part.
        add(bookings, "world", "النزلاء حسب الجنسية", "hotel.rpt.nationality",
            build({.title = "النزلاء حسب الجنسية",
                   .columns = {"الجنسية", "النزلاء", "الليالي"},
                   .numeric = {1, 2},
                   .counts = {1, 2},
                   .note = "النزيل الرئيسي والمرافقون، والليالي داخل الفترة فقط."},
                  loadNationality));

        HotelReportGroup finance{"المالية", {}};
        // Takes no dates, since it shows the guests in house now. All three numbers are money, so
        // no count columns are set.
        add(finance, "cash", "دفتر النزلاء", "hotel.rpt.guest_ledger",
            build({.title = "دفتر النزلاء",
                   .columns = {"رقم الحجز", "الغرفة", "النزيل", "الشركة", "الوصول", "المغادرة", "المرحّل", "المقبوض",
                               "الرصيد"},
                   .dates = ReportDates::none,
                   .numeric = {6, 7, 8},
                   .searchHint = "الاسم أو الغرفة",
                   .note = "المقيمون الآن: كل ما رُحّل على نوافذهم وما قُبض منهم."},
                  loadGuestLedger));
        // Also without dates: it lists money held on bookings that have not arrived yet.
        add(finance, "coins", "العرابين المقدمة", "hotel.rpt.deposits",
            build({.title = "العرابين المقدمة",
                   .columns = {"رقم الحجز", "النزيل", "الشركة", "الوصول", "المغادرة", "الحالة", "المقبوض"},
                   .dates = ReportDates::none,
                   .numeric = {6},
                   .searchHint = "الاسم أو رقم الحجز",
                   .note = "ما قُبض على حجوزات لم تصل بعد — رصيدٌ لصالح النزلاء في «حسابات النزلاء»."},
                  loadAdvanceDeposits));
        // Uses a single closing date instead of a range, because a balance stands at a moment. It
        // sets the partner's ledger balance beside what is still uninvoiced on the company's open
        // windows.
        add(finance, "building", "ذمم الشركات والوكلاء", "hotel.rpt.companies",
            build({.title = "ذمم الشركات والوكلاء",
                   .columns = {"الشركة / الوكيل", "الحجوزات", "الرصيد في الدفاتر", "غير مفوتر بعد", "المستحق الكلي"},
                   .dates = ReportDates::asOf,
                   .numeric = span(1, 4),
                   .counts = {1},
                   .searchHint = "اسم الشركة",
                   .note = "الرصيد من كشف حساب الشريك في تسفار، وغير المفوتر ما على نوافذ الشركة المفتوحة."},
                  loadCompanyReceivables));
        add(finance, "cash-register", "تقرير الكاشير", "hotel.rpt.cashier",
            build({.title = "تقرير الكاشير",
                   .columns = {"الموظف", "طريقة الدفع", "العمليات", "المقبوض", "المردود", "الصافي"},
                   .numeric = span(2, 5),
                   .counts = {2}},
                  loadCashier));
        add(finance, "file-invoice", "فواتير الفندق", "hotel.rpt.invoices",
            build({.title = "فواتير الفندق",
                   .columns = {"التاريخ", "رقم الفاتورة", "رقم الحجز", "الدافع", "قبل الضريبة", "الضريبة", "الإجمالي",
                               "هيئة الزكاة"},
                   .numeric = {4, 5, 6},
                   .searchHint = "رقم الفاتورة أو الحجز أو الدافع",
                   .note = "فواتير المغادرة والفواتير المرحلية — وحالة كل منها لدى الهيئة."},
                  loadHotelInvoices));
        // Brings reversing lines and discounts together for the nightly check; the amount is the
        // only numeric column.
        add(finance, "arrow-back-up", "التصحيحات والخصومات", "hotel.rpt.voids",
            build({.title = "التصحيحات والخصومات",
                   .columns = {"تاريخ العمل", "الوقت", "رقم الحجز", "الغرفة", "النزيل", "النوع", "البيان", "المبلغ",
                               "الموظف"},
                   .numeric = {7},
                   .searchHint = "الحجز أو الموظف",
                   .note = "كل سطر عكسي وكل خصم — للمراجعة الليلية."},
                  loadVoidsAndDiscounts));

        HotelReportGroup analysis{"التحليل", {}};
        add(analysis, "chart-dots", "حسب المصدر", "hotel.rpt.by_source", performanceReportDefinition("source"));
        add(analysis, "world-www", "حسب السوق", "hotel.rpt.by_market", performanceReportDefinition("market"));
        // The key says "company" but the grouping is called "partner"; passing "company" would
        // throw.
        add(analysis, "users", "حسب الشركة والوكيل", "hotel.rpt.by_company", performanceReportDefinition("partner"));
        add(analysis, "bed", "حسب نوع الغرفة", "hotel.rpt.by_type", performanceReportDefinition("type"));

        HotelReportGroup rooms{"الغرف والتدبير", {}};
        // Every column is text, so no numeric positions are given.
        add(rooms, "layout-grid", "حالة الغرف", "hotel.rpt.room_status",
            build({.title = "حالة الغرف",
                   .columns = {"الغرفة", "الطابق", "النوع", "الإشغال", "النظافة", "الخدمة", "رقم الحجز", "النزيل",
                               "المغادرة"},
                   .dates = ReportDates::none,
                   .searchHint = "الغرفة أو النزيل"},
                  loadRoomStatus));
        // The menu caption and the report's own title are separate texts and differ here, so a
        // rename may need both.
        add(rooms, "tool", "خارج الخدمة", "hotel.rpt.out_of_order",
            build({.title = "الغرف خارج الخدمة",
                   .columns = {"الغرفة", "النوع", "الحالة", "السبب", "من", "إلى"},
                   .dates = ReportDates::none},
                  loadOutOfOrder));
        // With dates left out, this report and the two after it take the default range.
        add(rooms, "bucket", "مهام التدبير", "hotel.rpt.housekeeping",
            build({.title = "مهام التدبير الفندقي",
                   .columns = {"تاريخ العمل", "الغرفة", "المهمة", "المكلَّف", "الحالة", "وقت الإنجاز", "ملاحظات"},
                   .searchHint = "الغرفة أو المكلَّف"},
                  loadHousekeepingTasks));
        add(rooms, "package", "المفقودات", "hotel.rpt.lost_found",
            build({.title = "المفقودات والموجودات",
                   .columns = {"التاريخ", "الغرفة", "الغرض", "وجده", "الحالة", "ملاحظات"},
                   .searchHint = "الغرض أو الغرفة"},
                  loadLostAndFound));
        add(rooms, "arrows-exchange", "نقل الغرف", "hotel.rpt.moves",
            build({.title = "نقل الغرف",
                   .columns = {"الوقت", "رقم الحجز", "النزيل", "من غرفة", "إلى غرفة", "السبب", "الموظف"},
                   .searchHint = "النزيل أو الغرفة"},
                  loadRoomMoves));

        HotelReportGroup government{"الجهات الرسمية", {}};
        // Each number is a tally of messages, so the count columns equal the numeric ones.
        add(government, "shield-check", "حالة شموس والرصد", "hotel.rpt.shomoos",
            build({.title = "حالة شموس والرصد السياحي",
                   .columns = {"الجهة", "الحدث", "المرسَل", "المعلّق", "المرفوض", "الإجمالي"},
                   .numeric = span(2, 5),
                   .counts = span(2, 5)},
                  loadGovQueueSummary));
        add(government, "map-2", "إحصاء الرصد السياحي", "hotel.rpt.tourism",
            build({.title = "إحصاء الإيواء للرصد السياحي",
                   .columns = {"التاريخ", "الغرف المتاحة", "الغرف المباعة", "الإشغال %", "متوسط السعر ADR",
                               "الإيراد لكل غرفة متاحة RevPAR", "إيراد الغرف", "النزلاء", "سعوديون", "خليجيون", "آخرون",
                               "الواصلون", "المغادرون"},
                   .numeric = span(1, 12),
                   .counts = [] {
                       // Starts from columns 7 to 12 and adds 1 and 2, which leaves out the
                       // percentage in 3 and the money in 4 to 6. The lambda runs on the spot to
                       // give the initialiser one finished set.
                       std::set<std::size_t> c = span(7, 12);
                       c.insert({1, 2});
                       return c;
                   }(),
                   .percent = {{3, {2, 1}}},
                   .average = {{4, {6, 2}}, {5, {6, 1}}},
                   .note = "الشكل مؤقت حتى يصل توثيق منصة الإيواء — ويُرسل يومياً من نهاية اليوم عبر طابور الجهات الرسمية."},
                  loadTourismStatistics));

        // Sets the menu order and copies the groups, so each must be filled before this point. A
        // group left out would vanish from the menu, though its reports could still be found by
        // key.
        out.groups = {occupancy, bookings, finance, analysis, rooms, government};
        return out;
    }();
    return c;
}

}  // namespace

// Builds a new definition on each call. The grouping gives the title and the first column's
// heading, and average rate is room revenue over nights: 9,000 for 30 nights gives 300.
ReportDefinitionPtr performanceReportDefinition(const std::string& grouping) {
    const auto it = groupingNames().find(grouping);
    if (it == groupingNames().end()) throw ValidationError("تجميع غير معروف: " + grouping);
    return build({.title = "الأداء حسب " + it->second,
                  .columns = {it->second, "الحجوزات", "الليالي", "إيراد الغرف", "متوسط السعر"},
                  .numeric = span(1, 4),
                  .counts = {1, 2},
                  .average = {{4, {3, 2}}}},
                 [grouping](DataGateway& gateway, const ReportFilter& filter) {
                     // The grouping is captured by value because the loader outlives this call and
                     // its reference parameter.
                     return loadPerformance(gateway, grouping, filter);
                 });
}

// All kinds share one column layout. "in_house" asks for a single date, the others for a range,
// and "cancelled" adds a note that the period means the booked arrival, not the day of cancelling.
ReportDefinitionPtr reservationListDefinition(const std::string& kind) {
    const auto it = listTitles().find(kind);
    // Rejects an unknown kind before anything is built, so the loader only ever receives a kind
    // from the list.
    if (it == listTitles().end()) throw ValidationError("قائمة غير معروفة: " + kind);
    return build({.title = it->second,
                  .columns = {"رقم الحجز", "الغرفة", "النزيل", "النوع", "الشركة", "الوصول", "المغادرة", "الليالي",
                              "السعر", "الحالة"},
                  .dates = kind == "in_house" ? ReportDates::asOf : ReportDates::range,
                  .numeric = {7, 8},
                  .counts = {7},
                  .searchHint = "الاسم أو رقم الحجز أو الغرفة",
                  .note = kind == "cancelled" ? std::optional<std::string>("بتاريخ الوصول المحجوز.") : std::nullopt},
                 [kind](DataGateway& gateway, const ReportFilter& filter) {
                     return loadReservationList(gateway, kind, filter);
                 });
}

// Returns a copy of the groups, so a caller can reorder or trim its list without changing the
// catalogue; the definitions inside remain shared.
std::vector<HotelReportGroup> hotelReportDefinitions() { return catalogue().groups; }

// Keeps the rows in which at least one cell contains the search text, in their original order. The
// match is an exact, case-sensitive substring and looks at every cell, including formatted
// numbers.
ReportRows filterReportRows(ReportRows rows, const std::string& search) {
    const std::string text = trimmedOrNull(search).value_or("");
    // A blank search, including one of spaces only, keeps all rows.
    if (text.empty()) return rows;
    ReportRows kept;
    for (ReportRow& row : rows) {
        for (const std::string& cell : row)
            if (cell.find(text) != std::string::npos) {
                // The row is moved rather than copied, so the loop over its cells has to stop at
                // once. The break also keeps a row with two matching cells from appearing twice.
                kept.push_back(std::move(row));
                break;
            }
    }
    return kept;
}

// An unknown key gives nullptr instead of an exception, unlike the two builders above.
ReportDefinitionPtr findHotelReport(const std::string& key) {
    const auto& byKey = catalogue().byKey;
    const auto it = byKey.find(key);
    // A report whose rows are not read yet is not offered: the menu hides its entry.
    if (it == byKey.end() || !it->second->loader) return nullptr;
    return it->second;
}

// Only the function is registered here; the catalogue itself is not built until the first lookup
// or menu request.
void registerHotelReportDefinitions() { addReportDefinitionSet("hotel", findHotelReport); }

}  // namespace tesvar
