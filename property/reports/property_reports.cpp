/*
 * Builds the property reports from a table of entries, each pairing a key, titles and column
 * settings with a loader function. A loader runs its query, or asks the charges service, formats
 * each cell as text in the order of the entry's columns, and in most cases passes the rows through
 * the search filter last. The column settings refer to cells by zero-based position, so a loader
 * and its entry must change together. The entries are turned once into shared definitions, which
 * are then looked up by key. The ageing rule and the filter stand outside the anonymous namespace,
 * so other code can call them too.
 */
#include "property/reports/property_reports.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>

#include "accounting/common/amounts.h"
#include "core/dates/dates.h"
#include "core/format/money.h"
#include "core/format/numbers.h"
#include "database/gateway/data_gateway.h"
#include "property/charges/property_charges.h"

namespace tesvar {

namespace {

// An unknown code is shown as it is stored rather than as an empty cell, so a value added to the
// database without a label stays visible in the report.
std::string labelIn(const std::map<std::string, std::string>& labels, const std::string& value) {
    const auto it = labels.find(value);
    return it == labels.end() ? value : it->second;
}

const std::map<std::string, std::string>& unitKindLabels() {
    static const std::map<std::string, std::string> labels{{"apartment", "شقة"}, {"shop", "محل"},       {"office", "مكتب"},
                                                           {"warehouse", "مستودع"}, {"villa", "فيلا"}, {"room", "غرفة"}};
    return labels;
}
const std::map<std::string, std::string>& frequencyLabels() {
    static const std::map<std::string, std::string> labels{
        {"monthly", "شهري"}, {"quarterly", "ربع سنوي"}, {"semiannual", "نصف سنوي"}, {"annual", "سنوي"}};
    return labels;
}
const std::map<std::string, std::string>& leaseStatusLabels() {
    static const std::map<std::string, std::string> labels{
        {"active", "ساري"}, {"ended", "منتهٍ"}, {"renewed", "مُجدَّد"}, {"draft", "مسودة"}};
    return labels;
}
const std::map<std::string, std::string>& scheduleStatusLabels() {
    static const std::map<std::string, std::string> labels{
        {"due", "مستحقة"}, {"invoiced", "مفوترة"}, {"partial", "مسددة جزئياً"}, {"paid", "مسددة"}};
    return labels;
}
const std::map<std::string, std::string>& methodLabels() {
    static const std::map<std::string, std::string> labels{{"cash", "نقدي"}, {"card", "شبكة"}, {"bank", "تحويل"}};
    return labels;
}

// The Value overload turns a null into zero before formatting, so a SUM over no rows prints as a
// zero amount and not as a blank.
std::string amount(const Value& v) { return formatAmount(toDoubleOrZero(v)); }
std::string amount(double v) { return formatAmount(v); }
std::string count(const Value& v) { return std::to_string(toIntOrZero(v)); }

// Rounds with the shared helper first, so the print format only writes out a value that is already
// at one decimal: 66.666 becomes 66.7.
std::string oneDecimal(double value) {
    char out[32];
    std::snprintf(out, sizeof out, "%.1f", roundTo(value, 1));
    return out;
}

// Wraps a gateway the caller owns in a shared_ptr whose deleter does nothing. The service wants
// shared ownership, but deleting here would destroy the caller's object; whatever holds the
// pointer must therefore not outlive the gateway.
std::shared_ptr<DataGateway> borrowed(DataGateway& g) { return std::shared_ptr<DataGateway>(&g, [](DataGateway*) {}); }

// Only the gateway is set and the rest of the context keeps its defaults. The service is meant to
// be used within the loader's call, while the borrowed gateway is still alive.
PropertyChargesService chargesOn(DataGateway& g) {
    PropertyContext context;
    context.gateway = borrowed(g);
    return PropertyChargesService(context);
}

// The as-of date is bound three times, in the order the placeholders stand in the text: the limit
// for overdue instalments, then the lease's start and end. As of 2025-06-30 a lease starting on
// 2025-07-01 is left out, while one ending on 2025-06-30 is still listed. A renewed lease stays on
// the roll until its own end date. The inner join on partners means a lease without a tenant
// record gives no row.
ReportRows rentRoll(DataGateway& g, const ReportFilter& f) {
    ReportRows rows;
    for (const Row& r : g.query(
             "SELECT b.name AS building, u.unit_no, u.kind, p.name AS tenant, l.lease_no, l.ejar_no, l.start_date, l.end_date, "
             "l.rent, l.frequency, l.commercial, (SELECT COALESCE(SUM(s.amount + s.services + s.vat - s.paid), 0) "
             "FROM prop_rent_schedule s WHERE s.lease_id = l.id AND s.status <> 'paid' AND s.due_date <= ?) AS overdue "
             "FROM prop_leases l JOIN prop_units u ON u.id = l.unit_id JOIN prop_buildings b ON b.id = u.building_id "
             "JOIN partners p ON p.id = l.tenant_partner_id WHERE l.status IN ('active', 'renewed') AND l.start_date <= ? "
             "AND l.end_date >= ? ORDER BY b.name, u.unit_no",
             {f.to, f.to, f.to}))
        rows.push_back({r.text("building"), r.text("unit_no"), labelIn(unitKindLabels(), r.text("kind")), r.text("tenant"),
                        r.text("lease_no"), r.text("ejar_no"), r.text("start_date"), r.text("end_date"), amount(r["rent"]),
                        labelIn(frequencyLabels(), r.text("frequency")), r.integer("commercial") == 1 ? "نعم" : "لا",
                        amount(r["overdue"])});
    return filterReportRows(std::move(rows), f);
}

// A comparison yields 0 or 1 in SQLite, so SUM over it counts the matching units. The activity
// test on units stands in the join and not in WHERE: a building without active units still gets
// its row, with a count of 0 and null sums that the formatting turns into 0. The rent comes from a
// subquery of its own, because joining leases as well would multiply the unit rows.
ReportRows occupancy(DataGateway& g, const ReportFilter& f) {
    ReportRows rows;
    for (const Row& r : g.query(
             "SELECT b.name, COUNT(u.id) AS n, SUM(u.status = 'leased') AS leased, SUM(u.status = 'vacant') AS vacant, "
             "SUM(u.status = 'hotel') AS hotel, SUM(u.status = 'maintenance') AS maint, (SELECT COALESCE(SUM(l.rent), 0) "
             "FROM prop_leases l JOIN prop_units x ON x.id = l.unit_id WHERE x.building_id = b.id AND l.status = 'active') AS rent "
             "FROM prop_buildings b LEFT JOIN prop_units u ON u.building_id = b.id AND u.is_active = 1 WHERE b.is_active = 1 "
             "GROUP BY b.id ORDER BY b.name")) {
        const std::int64_t units = r.integer("n"), leased = r.integer("leased");
        // Here only leased units count as occupied, unlike the dashboard, which adds hotel units.
        // With 2 leased of 3 units the cell reads 66.7%, and a building without units reads 0.0%.
        const double percent = units > 0 ? static_cast<double>(leased) * 100.0 / static_cast<double>(units) : 0.0;
        rows.push_back({r.text("name"), count(r["n"]), count(r["leased"]), count(r["vacant"]), count(r["hotel"]), count(r["maint"]),
                        oneDecimal(percent) + "%", amount(r["rent"])});
    }
    return filterReportRows(std::move(rows), f);
}

// Takes in both end days of the range. Only leases still marked active are read, so one already
// renewed or ended no longer calls for attention here.
ReportRows expiring(DataGateway& g, const ReportFilter& f) {
    ReportRows rows;
    for (const Row& r : g.query(
             "SELECT l.*, b.name AS building, u.unit_no, p.name AS tenant, p.mobile FROM prop_leases l "
             "JOIN prop_units u ON u.id = l.unit_id JOIN prop_buildings b ON b.id = u.building_id "
             "JOIN partners p ON p.id = l.tenant_partner_id WHERE l.status = 'active' AND l.end_date BETWEEN ? AND ? "
             "ORDER BY l.end_date",
             {f.from, f.to}))
        rows.push_back({r.text("end_date"), r.text("building"), r.text("unit_no"), r.text("tenant"), r.text("mobile"),
                        r.text("lease_no"), amount(r["rent"]), amount(r["deposit_paid"])});
    return filterReportRows(std::move(rows), f);
}

// Has no date or status condition: a lease that has ended is listed as long as money is held for
// it. The amount is compared in whole halalas, so a leftover such as 0.004 rounds to 0 and is not
// taken for a deposit.
ReportRows deposits(DataGateway& g, const ReportFilter& f) {
    ReportRows rows;
    for (const Row& r : g.query(
             "SELECT l.*, p.name AS tenant, b.name AS building, u.unit_no FROM prop_leases l "
             "JOIN partners p ON p.id = l.tenant_partner_id JOIN prop_units u ON u.id = l.unit_id "
             "JOIN prop_buildings b ON b.id = u.building_id WHERE ROUND(l.deposit_paid * 100) > 0 ORDER BY p.name"))
        rows.push_back({r.text("tenant"), r.text("building"), r.text("unit_no"), r.text("lease_no"),
                        labelIn(leaseStatusLabels(), r.text("status")), amount(r["deposit"]), amount(r["deposit_paid"])});
    return filterReportRows(std::move(rows), f);
}

// Reads one row per open instalment and folds them into one row per lease, with the amounts spread
// over four age buckets. Buckets are summed in halalas so that the total equals the sum of the
// printed cells. The query's rows come by tenant name, not by lease, so instalments of one lease
// need not be adjacent.
ReportRows arrearsAgeing(DataGateway& g, const ReportFilter& f) {
    struct Lease {
        ReportRow texts;
        Halalas buckets[4] = {0, 0, 0, 0};
    };
    // The map is sorted by lease id, which would lose the query's order by tenant name. This list
    // keeps the ids in the order they first appear, and the output loop follows it.
    std::vector<std::int64_t> order;
    std::map<std::int64_t, Lease> leases;
    for (const Row& r : g.query(
             "SELECT l.id, p.name AS tenant, p.mobile, b.name AS building, u.unit_no, l.lease_no, s.due_date, "
             "(s.amount + s.services + s.vat - s.paid) AS due FROM prop_rent_schedule s JOIN prop_leases l ON l.id = s.lease_id "
             "JOIN partners p ON p.id = l.tenant_partner_id JOIN prop_units u ON u.id = l.unit_id "
             "JOIN prop_buildings b ON b.id = u.building_id WHERE s.status <> 'paid' AND s.due_date <= ? ORDER BY p.name",
             {f.to})) {
        const std::int64_t id = r.integer("id");
        // Creates the lease with zeroed buckets on its first instalment and returns the existing
        // one afterwards, so the text cells are filled once and later rows only add money.
        auto [it, fresh] = leases.try_emplace(id);
        if (fresh) {
            order.push_back(id);
            it->second.texts = {r.text("tenant"), r.text("mobile"), r.text("building"), r.text("unit_no"), r.text("lease_no")};
        }
        // The index runs from 0 to 3, which is the size of the array. An instalment due 2025-01-01
        // seen on 2025-03-02 is 60 days old and goes into bucket 1.
        it->second.buckets[arrearsBucketFor(r.text("due_date"), f.to)] += toHalalas(r.number("due"));
    }
    ReportRows rows;
    for (const std::int64_t id : order) {
        Lease& lease = leases[id];
        ReportRow row = lease.texts;
        Halalas total = 0;
        // The five text cells come first, then the four buckets from youngest to oldest, then the
        // total. This makes positions 5 to 9 the amounts, as the report's entry declares them.
        for (const Halalas b : lease.buckets) {
            row.push_back(amount(fromHalalas(b)));
            total += b;
        }
        row.push_back(amount(fromHalalas(total)));
        rows.push_back(std::move(row));
    }
    return filterReportRows(std::move(rows), f);
}

// Selects by due date within the range and leaves out paid instalments; a partly paid one stays,
// showing its paid part and the rest. For 1000 rent, 100 services, 165 tax and 500 paid the rest
// is 765.
ReportRows upcomingDues(DataGateway& g, const ReportFilter& f) {
    ReportRows rows;
    for (const Row& r : g.query(
             "SELECT s.*, p.name AS tenant, p.mobile, b.name AS building, u.unit_no FROM prop_rent_schedule s "
             "JOIN prop_leases l ON l.id = s.lease_id JOIN partners p ON p.id = l.tenant_partner_id "
             "JOIN prop_units u ON u.id = l.unit_id JOIN prop_buildings b ON b.id = u.building_id "
             "WHERE s.due_date BETWEEN ? AND ? AND s.status <> 'paid' ORDER BY s.due_date",
             {f.from, f.to})) {
        const double rest = r.number("amount") + r.number("services") + r.number("vat") -
                            r.number("paid");
        rows.push_back({r.text("due_date"), r.text("tenant"), r.text("mobile"), r.text("building"), r.text("unit_no"), r.text("no"),
                        amount(r["amount"]), amount(r["services"]), amount(r["vat"]), amount(r["paid"]), amount(rest),
                        labelIn(scheduleStatusLabels(), r.text("status"))});
    }
    return filterReportRows(std::move(rows), f);
}

// One row per payment. The payment id breaks ties within a day, so the order stays the same from
// one run to the next.
ReportRows collections(DataGateway& g, const ReportFilter& f) {
    ReportRows rows;
    for (const Row& r : g.query(
             "SELECT x.*, p.name AS tenant, b.name AS building, u.unit_no, l.lease_no FROM prop_payments x "
             "JOIN prop_leases l ON l.id = x.lease_id JOIN partners p ON p.id = l.tenant_partner_id "
             "JOIN prop_units u ON u.id = l.unit_id JOIN prop_buildings b ON b.id = u.building_id "
             "WHERE x.pay_date BETWEEN ? AND ? ORDER BY x.pay_date, x.id",
             {f.from, f.to}))
        rows.push_back({r.text("pay_date"), r.text("tenant"), r.text("building"), r.text("unit_no"), r.text("lease_no"),
                        labelIn(methodLabels(), r.text("method")), r.text("reference"), amount(r["amount"])});
    return filterReportRows(std::move(rows), f);
}

// Builds a full owner statement for each owner in turn, so the work grows with the number of
// owners. The figures come from the statement's own methods, which keeps this summary in step with
// it; only the invoiced total is added up here, in halalas over the statement's lines. An owner
// without lines still gets a row, with 0 units.
ReportRows ownersSummary(DataGateway& g, const ReportFilter& f) {
    PropertyChargesService charges = chargesOn(g);
    ReportRows rows;
    for (const Row& o : g.query("SELECT id, name FROM prop_owners ORDER BY name")) {
        const OwnerStatement s = charges.buildOwnerStatement(o.integer("id"), f.from, f.to);
        Halalas invoiced = 0;
        for (const OwnerStatementLine& l : s.lines) invoiced += toHalalas(l.invoiced);
        rows.push_back({o.text("name"), std::to_string(s.lines.size()), amount(fromHalalas(invoiced)), amount(s.collectedNet()),
                        amount(s.hotelRevenue()), amount(s.managementFee()), amount(s.ownerMaintenance), amount(s.netDue()),
                        amount(s.transferred), amount(s.remaining())});
    }
    return filterReportRows(std::move(rows), f);
}

// The dates of the filter are not used: the service's whole list is shown and only the search text
// narrows it.
ReportRows associationCharges(DataGateway& g, const ReportFilter& f) {
    ReportRows rows;
    for (const Row& r : chargesOn(g).listAssociationCharges())
        rows.push_back({r.text("period"), r.text("building_name"), r.text("unit_no"), r.text("owner"), amount(r["amount"]),
                        amount(r["paid"]), amount(r.number("amount") - r.number("paid"))});
    return filterReportRows(std::move(rows), f);
}

ReportRows utilityBills(DataGateway& g, const ReportFilter& f) {
    ReportRows rows;
    for (const Row& r : chargesOn(g).listUtilityBills()) {
        // The label lookup is treated as giving an empty text for an unknown code, in which case
        // the stored code itself goes into the cell.
        const std::string kind = labelOf(utilityKindLabels(), r.text("kind"));
        const std::string bearer = labelOf(chargeToLabels(), r.text("charge_to"));
        rows.push_back({r.text("period"), r.text("building_name"), r.text("unit_no"), kind.empty() ? r.text("kind") : kind,
                        r.text("meter_no"), amount(r["amount"]), bearer.empty() ? r.text("charge_to") : bearer});
    }
    return filterReportRows(std::move(rows), f);
}

// A request's building is the one it names itself, or else that of its unit. Requests that lead to
// neither have a null building id, which GROUP BY gathers into one row, and COALESCE gives that
// row its fixed name. Only the first ten characters of the closing time are compared: the full
// text "2025-03-31 14:20" sorts after "2025-03-31" and would fall out of a range ending that day.
ReportRows maintenanceCost(DataGateway& g, const ReportFilter& f) {
    ReportRows rows;
    for (const Row& r : g.query(
             "SELECT COALESCE(b.name, 'غرف الفندق') AS name, COUNT(*) AS n, "
             "SUM(CASE WHEN m.charge_to = 'company' THEN m.cost ELSE 0 END) AS company, "
             "SUM(CASE WHEN m.charge_to = 'tenant' THEN m.cost ELSE 0 END) AS tenant, "
             "SUM(CASE WHEN m.charge_to = 'owner' THEN m.cost ELSE 0 END) AS owner, SUM(m.cost) AS total "
             "FROM prop_maint_requests m LEFT JOIN prop_units u ON u.id = m.unit_id "
             "LEFT JOIN prop_buildings b ON b.id = COALESCE(m.building_id, u.building_id) "
             "WHERE m.status = 'done' AND substr(m.closed_at, 1, 10) BETWEEN ? AND ? GROUP BY b.id ORDER BY total DESC",
             {f.from, f.to}))
        rows.push_back({r.text("name"), count(r["n"]), amount(r["company"]), amount(r["tenant"]), amount(r["owner"]), amount(r["total"])});
    return filterReportRows(std::move(rows), f);
}

// The search text is not applied: the rows are per category, not per request.
ReportRows maintenanceClosingTime(DataGateway& g, const ReportFilter& f) {
    ReportRows rows;
    // Requests are chosen by opening day, whenever they were closed. An empty category is first
    // made null and then named, so empty and null ones share a row. The CASE without ELSE gives
    // null for requests not done, and AVG skips nulls, so open requests do not lower the average.
    // A request closed after 36 hours counts as 1.5 days.
    for (const Row& r : g.query(
             "SELECT COALESCE(NULLIF(category, ''), 'غير مصنف') AS cat, COUNT(*) AS n, SUM(status = 'done') AS done, "
             "SUM(status IN ('open', 'assigned')) AS open, AVG(CASE WHEN status = 'done' THEN julianday(closed_at) - "
             "julianday(opened_at) END) AS days FROM prop_maint_requests WHERE substr(opened_at, 1, 10) BETWEEN ? AND ? "
             "GROUP BY cat ORDER BY n DESC",
             {f.from, f.to}))
        rows.push_back({r.text("cat"), count(r["n"]), count(r["done"]), count(r["open"]),
                        r["days"].isNull() ? "—" : oneDecimal(r.number("days"))});
    return rows;
}

// One report's settings as written in the table below, filled by position, so the order of the
// fields must match the order of the values in every entry. The numbers in the column sets are
// zero-based positions in both the columns list and the loader's rows.
struct PropertyReportEntry {
    std::string key;
    std::string title;
    ReportDates dates;
    int offset;
    std::vector<std::string> columns;
    std::set<std::size_t> numeric;
    std::set<std::size_t> counts;
    // Keyed by the percentage column. For occupancy, column 6 is tied to columns 2 and 1, leased
    // over units, the same quotient its loader computes.
    std::map<std::size_t, ReportRatio> percent;
    std::optional<std::string> hint;
    std::optional<std::string> note;
    ReportLoader loader;
};

// Both ends are included: span(5, 9) gives 5, 6, 7, 8 and 9. A first greater than last gives an
// empty set.
std::set<std::size_t> span(std::size_t first, std::size_t last) {
    std::set<std::size_t> out;
    for (std::size_t i = first; i <= last; ++i) out.insert(i);
    return out;
}

// The order here is the order in which the keys are handed out. When a loader gains or loses a
// cell, the titles, the numeric and count positions and any ratio of its entry have to move with
// it, since nothing in this code checks them against each other.
const std::vector<PropertyReportEntry>& reportEntries() {
    static const std::vector<PropertyReportEntry> all{
        {"property.rpt.rent_roll", "سجل الإيجارات", ReportDates::asOf, 0,
         {"المبنى", "الوحدة", "النوع", "المستأجر", "رقم العقد", "رقم إيجار", "البداية", "النهاية", "الإيجار السنوي", "الدورية", "تجاري",
          "المتأخر"},
         {8, 11}, {}, {}, "المبنى أو الوحدة أو المستأجر",
         "كل وحدة مؤجرة بعقد ساري في التاريخ — وما عليها من متأخرات حتى التاريخ.", rentRoll},
        {"property.rpt.occupancy", "إشغال الوحدات", ReportDates::none, 0,
         {"المبنى", "الوحدات", "مؤجرة", "شاغرة", "مفروشة (فندق)", "صيانة", "نسبة الإشغال", "الإيجار السنوي المتعاقد"}, span(1, 7),
         span(1, 5), {{6, ReportRatio{2, 1}}}, std::nullopt, std::nullopt, occupancy},
        {"property.rpt.expiring", "العقود المنتهية قريباً", ReportDates::range, 90,
         {"تاريخ الانتهاء", "المبنى", "الوحدة", "المستأجر", "الجوال", "رقم العقد", "الإيجار السنوي", "التأمين المحتفظ به"}, {6, 7}, {}, {},
         "المستأجر أو الوحدة", std::nullopt, expiring},
        {"property.rpt.deposits", "التأمينات المحتفظ بها", ReportDates::none, 0,
         {"المستأجر", "المبنى", "الوحدة", "رقم العقد", "الحالة", "التأمين في العقد", "المقبوض المحتفظ به"}, {5, 6}, {}, {},
         "المستأجر أو الوحدة", "أمانات «تأمينات المستأجرين» — تُرد أو يُخصم منها عند الإخلاء.", deposits},
        {"property.rpt.arrears", "المتأخرات وأعمارها", ReportDates::asOf, 0,
         {"المستأجر", "الجوال", "المبنى", "الوحدة", "رقم العقد", "٠–٣٠ يوماً", "٣١–٦٠", "٦١–٩٠", "أكثر من ٩٠", "الإجمالي"}, span(5, 9),
         {}, {}, "المستأجر أو الوحدة", "الدفعات المستحقة غير المسددة حتى التاريخ، بعمرها من تاريخ الاستحقاق.", arrearsAgeing},
        {"property.rpt.due", "الدفعات المستحقة القادمة", ReportDates::range, 30,
         {"الاستحقاق", "المستأجر", "الجوال", "المبنى", "الوحدة", "الدفعة", "الإيجار", "الخدمات", "الضريبة", "المسدد", "المتبقي", "الحالة"},
         span(6, 10), {}, {}, "المستأجر أو الوحدة", std::nullopt, upcomingDues},
        {"property.rpt.collections", "التحصيل حسب الفترة", ReportDates::range, 0,
         {"التاريخ", "المستأجر", "المبنى", "الوحدة", "رقم العقد", "الطريقة", "المرجع", "المبلغ"}, {7}, {}, {}, "المستأجر أو الوحدة",
         std::nullopt, collections},
        {"property.rpt.owners", "ملخص الملاك", ReportDates::range, 0,
         {"المالك", "الوحدات", "المفوتر", "المحصل (صافٍ)", "إيراد الفندق", "عمولة الإدارة", "صيانة على المالك", "الصافي", "المحوَّل",
          "المتبقي له"},
         span(1, 9), {1}, {}, "اسم المالك", "المحصل بلا ضريبة وبحصة المالك، والعمولة على المحصل وإيراد الشقق المفروشة.", ownersSummary},
        {"property.rpt.association", "رسوم جمعية الملاك", ReportDates::none, 0,
         {"الفترة", "المبنى", "الوحدة", "المالك", "الرسم", "المسدد", "المتبقي"}, span(4, 6), {}, {}, "الفترة أو المالك", std::nullopt,
         associationCharges},
        {"property.rpt.utilities", "فواتير المرافق", ReportDates::none, 0,
         {"الفترة", "المبنى", "الوحدة", "المرفق", "العداد", "المبلغ", "على"}, {5}, {}, {}, "الفترة أو الوحدة", std::nullopt, utilityBills},
        {"property.rpt.maint_cost", "تكلفة الصيانة", ReportDates::range, 0,
         {"المبنى", "الطلبات المنجزة", "على المنشأة", "على المستأجر", "على المالك", "الإجمالي"}, span(1, 5), {1}, {}, std::nullopt,
         std::nullopt, maintenanceCost},
        {"property.rpt.maint_time", "وقت إغلاق الصيانة", ReportDates::range, 0,
         {"التصنيف", "الطلبات", "المنجزة", "المفتوحة", "متوسط أيام الإغلاق"}, span(1, 4), span(1, 3), {}, std::nullopt, std::nullopt,
         maintenanceClosingTime},
    };
    return all;
}

}  // namespace

// Both dates become day numbers before they are subtracted, so month lengths and leap years take
// care of themselves. The limits belong to the younger bucket: 30 days gives 0, 31 gives 1, 90
// gives 2 and 91 gives 3. A due date after the as-of date has a negative age and also falls into
// bucket 0.
int arrearsBucketFor(std::string_view dueDate, std::string_view asOf) {
    const DateTime due = parseShortDate(dueDate), on = parseShortDate(asOf);
    const std::int64_t age = daysFromCivil(on.year, on.month, on.day) - daysFromCivil(due.year, due.month, due.day);
    if (age <= 30) return 0;
    if (age <= 60) return 1;
    if (age <= 90) return 2;
    return 3;
}

// Works on the finished cells, so the search sees the text as displayed, including labels and
// formatted amounts, and not the stored codes. The match is an exact, case-sensitive substring
// within a single cell. Kept rows are moved out of the argument and keep their order.
ReportRows filterReportRows(ReportRows rows, const ReportFilter& filter) {
    const std::string search = trimmed(filter.search);
    if (search.empty()) return rows;
    ReportRows kept;
    for (ReportRow& row : rows) {
        bool hit = false;
        for (const std::string& cell : row) hit = hit || cell.find(search) != std::string::npos;
        if (hit) kept.push_back(std::move(row));
    }
    return kept;
}

// Built from the entries on the first call, so a new entry appears here without further change.
// The reference stays valid for the rest of the program.
const std::vector<std::string>& propertyReportKeys() {
    static const std::vector<std::string> keys = [] {
        std::vector<std::string> out;
        for (const PropertyReportEntry& s : reportEntries()) out.push_back(s.key);
        return out;
    }();
    return keys;
}

ReportDefinitionPtr propertyReportDefinition(const std::string& key) {
    // Built once; later calls hand out the same shared objects, so a caller holding a definition
    // shares it with all others. Emplace keeps the first entry of a key, so each key must appear
    // once in the table.
    static const std::map<std::string, ReportDefinitionPtr> definitions = [] {
        std::map<std::string, ReportDefinitionPtr> out;
        for (const PropertyReportEntry& s : reportEntries()) {
            auto d = std::make_shared<ReportDefinition>();
            d->title = s.title;
            d->dates = s.dates;
            d->toDateOffsetDays = s.offset;
            d->columns = s.columns;
            d->numericColumns = s.numeric;
            d->countColumns = s.counts;
            d->percentRatios = s.percent;
            d->searchHint = s.hint;
            d->note = s.note;
            d->loader = s.loader;
            out.emplace(s.key, std::move(d));
        }
        return out;
    }();
    const auto it = definitions.find(key);
    return it == definitions.end() ? nullptr : it->second;
}

}  // namespace tesvar
