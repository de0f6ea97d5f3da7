/*
 * Supplies the clinic's reports as a catalogue in which each entry pairs column definitions with a
 * function that reads its rows for a date range. Each such function runs one SQL query through
 * clinicReportRows, and some then rewrite or append cells in C++ for rates, labels or number
 * texts. Rows carry no column names: a cell belongs to the column at the same position, so a
 * query, the edits after it and its catalogue entry must change together. The functions share no
 * changing state and can run in any order.
 */
#include "health/reports/clinic_reports.h"

#include "core/format/numbers.h"
#include "database/gateway/data_gateway.h"
#include "health/insurance/claim_records.h"
#include "health/insurance/insurance_records.h"
#include "health/reports/clinic_dashboard.h"

namespace tesvar {

namespace {

using K = DatasetColumnKind;

// Copies each row's values in the order of the SELECT list, which is why the queries can leave
// their columns without aliases.
DatasetRows clinicReportRows(DataGateway& db, const std::string& sql, const Args& args) {
    DatasetRows rows;
    for (const Row& r : db.query(sql, args)) rows.push_back(r.values());
    return rows;
}

// The summed flag is set on counts and amounts that add up across rows; it stays off for texts,
// averages and percentages, whose sum would mean nothing.
DatasetColumn clinicColumn(std::string title, K kind, bool summed = false) { return {std::move(title), kind, summed}; }

// Expects the query to name the visits table v. The wording matches the dashboard's condition and
// takes the excluded types from the same constant, so a new excluded type reaches both; a change
// to the status rule must be made in both places.
const std::string& clinicReportVisitFilter() {
    static const std::string filter = "v.status <> 'cancelled' AND v.visit_type NOT IN " + std::string(kClinicExcludedVisitTypes);
    return filter;
}

// The average length uses only visits with both a start and an end, since the CASE gives NULL
// otherwise and AVG skips NULL. julianday counts in days, so the difference is multiplied by 1440
// for minutes: 09:00 to 09:15 gives 15. The LEFT JOIN keeps a doctor who has no clinic.
DatasetRows visitsByDoctor(DataGateway& db, const std::string& from, const std::string& to) {
    return clinicReportRows(
        db,
        "SELECT d.name, c.name, COUNT(*), SUM(v.visit_type = 'new'), SUM(v.visit_type = 'follow_up'), "
        "SUM(v.visit_type = 'emergency'), SUM(v.coverage_id IS NOT NULL), "
        "AVG(CASE WHEN v.started_at IS NOT NULL AND v.ended_at IS NOT NULL "
        "THEN (julianday(v.ended_at) - julianday(v.started_at)) * 1440 END) "
        "FROM visits v JOIN doctors d ON d.id = v.doctor_id LEFT JOIN clinics c ON c.id = d.clinic_id "
        "WHERE v.visit_date BETWEEN ? AND ? AND " + clinicReportVisitFilter() + " GROUP BY v.doctor_id ORDER BY COUNT(*) DESC, d.name",
        {from, to});
}

// Counts every appointment in the range, cancelled ones included, because the rate below needs the
// full number and subtracts the cancelled itself.
DatasetRows attendance(DataGateway& db, const std::string& from, const std::string& to) {
    DatasetRows rows = clinicReportRows(
        db,
        "SELECT d.name, COUNT(*), SUM(a.status IN ('arrived', 'done')), SUM(a.status = 'no_show'), SUM(a.status = 'cancelled') "
        "FROM appointments a JOIN doctors d ON d.id = a.doctor_id WHERE a.appt_date BETWEEN ? AND ? "
        "GROUP BY a.doctor_id ORDER BY COUNT(*) DESC, d.name",
        {from, to});
    // Appends the sixth cell that the catalogue declares. The indexes are SELECT positions: 1 is
    // all appointments, 3 the no-shows and 4 the cancelled, so a column inserted in the query
    // shifts them.
    for (DatasetRow& r : rows)
        r.push_back(clinicNoShowRate(toDoubleOrZero(r[1]), toDoubleOrZero(r[3]), toDoubleOrZero(r[4])));
    return rows;
}

// Groups by code alone, so one code recorded with different wordings stays one row, and MAX picks
// a single wording for it. DISTINCT counts a visit once even if it carries the code twice. The
// limit applies after sorting, and the code settles ties, so the same hundred rows come back each
// time.
DatasetRows topDiagnoses(DataGateway& db, const std::string& from, const std::string& to) {
    return clinicReportRows(
        db,
        "SELECT g.code, MAX(g.display), COUNT(DISTINCT g.visit_id), SUM(g.is_primary = 1) FROM visit_diagnoses g "
        "JOIN visits v ON v.id = g.visit_id WHERE v.visit_date BETWEEN ? AND ? AND " + clinicReportVisitFilter() +
            " GROUP BY g.code ORDER BY COUNT(DISTINCT g.visit_id) DESC, g.code LIMIT 100",
        {from, to});
}

// Works from bill lines, so a visit with five lines appears five times in the join; DISTINCT keeps
// its count at one while the amounts add up over all lines. The doctor's share is the gross total
// times the rate: 2000 at 15 percent gives 300. The range applies to the bill's date, not the
// visit's.
DatasetRows revenueByDoctor(DataGateway& db, const std::string& from, const std::string& to) {
    return clinicReportRows(
        db,
        "SELECT d.name, c.name, COUNT(DISTINCT b.visit_id), SUM(l.gross), SUM(l.patient_amount), SUM(l.payer_amount), "
        "d.commission_rate, SUM(l.gross) * d.commission_rate / 100.0 FROM clinic_bill_lines l "
        "JOIN clinic_bills b ON b.id = l.bill_id JOIN visits v ON v.id = b.visit_id JOIN doctors d ON d.id = v.doctor_id "
        "LEFT JOIN clinics c ON c.id = d.clinic_id WHERE b.bill_date BETWEEN ? AND ? AND b.status <> 'cancelled' "
        "GROUP BY d.id ORDER BY SUM(l.gross) DESC, d.name",
        {from, to});
}

// Lines reach their category through the service they bill, and those of a cancelled bill are left
// out.
DatasetRows revenueByCategory(DataGateway& db, const std::string& from, const std::string& to) {
    DatasetRows rows = clinicReportRows(
        db,
        "SELECT s.category, SUM(l.qty), SUM(l.gross), SUM(l.payer_amount) FROM clinic_bill_lines l "
        "JOIN clinic_bills b ON b.id = l.bill_id JOIN service_catalog s ON s.id = l.service_id "
        "WHERE b.bill_date BETWEEN ? AND ? AND b.status <> 'cancelled' GROUP BY s.category ORDER BY SUM(l.gross) DESC, s.category",
        {from, to});
    // The stored category is replaced by its label only after the query has grouped and sorted, so
    // ties follow the stored value and not the label.
    for (DatasetRow& r : rows) r[0] = serviceCategoryLabel(r[0].toText());
    return rows;
}

// The claim's creation stamp is cut to its date so that the last day counts in full: as text,
// "2024-05-31 14:00" sorts after "2024-05-31" and would otherwise drop out. Approved amounts count
// only for accepted, partial and paid claims. The last column first carries the value of all
// decided claims, rejected ones included, as the base for the rate.
DatasetRows claimsByPayer(DataGateway& db, const std::string& from, const std::string& to) {
    DatasetRows rows = clinicReportRows(
        db,
        "SELECT p.name, COUNT(*), SUM(c.total + c.vat), "
        "SUM(CASE WHEN c.status IN ('accepted', 'partial', 'paid') THEN c.approved_total ELSE 0 END), SUM(c.paid_total), "
        "SUM(c.status = 'rejected'), "
        "SUM(CASE WHEN c.status IN ('accepted', 'partial', 'rejected', 'paid') THEN c.total + c.vat ELSE 0 END) "
        "FROM claims c JOIN payers p ON p.id = c.payer_id WHERE substr(c.created_at, 1, 10) BETWEEN ? AND ? "
        "GROUP BY c.payer_id ORDER BY SUM(c.total + c.vat) DESC, p.name",
        {from, to});
    for (DatasetRow& r : rows) {
        const double decided = toDoubleOrZero(r[6]);
        // Overwrites the decided value with the rate, so the helper amount never reaches the
        // viewer. Undecided claims stay out of the base: with 1000 decided, 800 approved and 500
        // still waiting, the rate is 20 percent, where a base of 1500 would give about 47.
        r[6] = clinicRejectionRate(decided, toDoubleOrZero(r[3]));
    }
    return rows;
}

// Takes claims by creation date, as claimsByPayer does, with the amount including VAT.
DatasetRows claimsByStatus(DataGateway& db, const std::string& from, const std::string& to) {
    DatasetRows rows = clinicReportRows(
        db,
        "SELECT status, COUNT(*), SUM(total + vat) FROM claims WHERE substr(created_at, 1, 10) BETWEEN ? AND ? "
        "GROUP BY status ORDER BY COUNT(*) DESC, status",
        {from, to});
    // The label takes the place of the stored status after sorting, in the same cell.
    for (DatasetRow& r : rows) r[0] = claimStatusLabel(r[0].toText());
    return rows;
}

// Measures what the payer did not approve on each item: a share of 200 with 150 approved adds 50,
// and an item without an approved amount adds its full share. Fully approved items are left out
// even when their claim was partly rejected. An item without a reason code falls under a dash;
// GROUP BY repeats that expression so that such items form one row. The final 1 in ORDER BY means
// the first column.
DatasetRows rejectionReasons(DataGateway& db, const std::string& from, const std::string& to) {
    return clinicReportRows(
        db,
        "SELECT COALESCE(NULLIF(i.reason_code, ''), '—'), COUNT(*), SUM(i.payer_share - COALESCE(i.approved_amount, 0)) "
        "FROM claim_items i JOIN claims c ON c.id = i.claim_id WHERE substr(c.created_at, 1, 10) BETWEEN ? AND ? "
        "AND c.status IN ('partial', 'rejected') AND COALESCE(i.approved_amount, 0) < i.payer_share "
        "GROUP BY COALESCE(NULLIF(i.reason_code, ''), '—') "
        "ORDER BY SUM(i.payer_share - COALESCE(i.approved_amount, 0)) DESC, 1",
        {from, to});
}

// Abnormal results are counted in a subquery for the same service, because joining the results
// directly would repeat a sample once per result and inflate the sample counts and the average.
// The subquery has its own date range, so the arguments hold the dates twice. The turnaround runs
// from collection to verification, with days times 24 as hours: a quarter of a day gives 6.
DatasetRows labVolume(DataGateway& db, const std::string& from, const std::string& to) {
    return clinicReportRows(
        db,
        "SELECT s.name, COUNT(*), SUM(ls.status = 'verified'), SUM(ls.status = 'rejected'), "
        "AVG(CASE WHEN ls.collected_at IS NOT NULL AND ls.verified_at IS NOT NULL "
        "THEN (julianday(ls.verified_at) - julianday(ls.collected_at)) * 24 END), "
        "(SELECT COUNT(*) FROM lab_results r JOIN lab_samples ks ON ks.id = r.sample_id JOIN visit_orders ko ON ko.id = ks.order_id "
        "JOIN visits kv ON kv.id = ks.visit_id WHERE ko.service_id = s.id AND r.flag IN ('H', 'L', 'A') "
        "AND kv.visit_date BETWEEN ? AND ?) "
        "FROM lab_samples ls JOIN visit_orders o ON o.id = ls.order_id JOIN service_catalog s ON s.id = o.service_id "
        "JOIN visits v ON v.id = ls.visit_id WHERE v.visit_date BETWEEN ? AND ? GROUP BY s.id ORDER BY COUNT(*) DESC, s.name",
        {from, to, from, to});
}

// Starts from the orders, so one without a report still counts as requested through the LEFT JOIN.
// The turnaround runs from the order's creation to the verified report, unlike the laboratory's,
// which begins at collection. Orders whose report is not verified give NULL and do not weigh on
// the average.
DatasetRows radiologyVolume(DataGateway& db, const std::string& from, const std::string& to) {
    return clinicReportRows(
        db,
        "SELECT s.name, COUNT(*), SUM(r.status = 'verified'), "
        "AVG(CASE WHEN r.status = 'verified' AND r.verified_at IS NOT NULL AND o.created_at IS NOT NULL "
        "THEN (julianday(r.verified_at) - julianday(o.created_at)) * 24 END) "
        "FROM visit_orders o JOIN service_catalog s ON s.id = o.service_id JOIN visits v ON v.id = o.visit_id "
        "LEFT JOIN rad_reports r ON r.order_id = o.id WHERE s.category = 'radiology' AND o.status <> 'cancelled' "
        "AND v.visit_date BETWEEN ? AND ? GROUP BY s.id ORDER BY COUNT(*) DESC, s.name",
        {from, to});
}

// Groups by the item's id and sorts by gross value inside the query, before the quantity becomes
// text. The catalogue declares that quantity as a text column without a sum.
DatasetRows pharmacyItems(DataGateway& db, const std::string& from, const std::string& to) {
    DatasetRows rows = clinicReportRows(
        db,
        "SELECT i.code, i.name, SUM(l.qty), SUM(l.gross), SUM(l.patient_amount), SUM(l.payer_amount) "
        "FROM pharmacy_dispense_lines l JOIN pharmacy_dispenses p ON p.id = l.dispense_id JOIN items i ON i.id = l.item_id "
        "WHERE p.dispense_date BETWEEN ? AND ? AND p.status <> 'cancelled' GROUP BY l.item_id ORDER BY SUM(l.gross) DESC, i.code",
        {from, to});
    // Packs are dispensed in fractions: the quantity is shown as written, not rounded to a whole pack.
    for (DatasetRow& r : rows) r[2] = formatNumberTrimmed(toDoubleOrZero(r[2]));
    return rows;
}

}  // namespace

// Cancelled appointments leave the base: 10 booked, 2 cancelled and 2 missed give 2 × 100 / 8 =
// 25. When all were cancelled the base is 0, and the check avoids the division.
double clinicNoShowRate(double appointments, double noShows, double cancelled) {
    const double attended = appointments - cancelled;
    return attended == 0 ? 0 : noShows * 100.0 / attended;
}

// Works on amounts rather than on numbers of claims: 1000 decided with 750 approved gives 25, so a
// partly approved claim counts by the part refused.
double clinicRejectionRate(double decided, double approved) { return decided == 0 ? 0 : (decided - approved) * 100.0 / decided; }

// Each entry holds a key, a title, a group, the columns and the function that reads the rows. The
// columns must match that function's finished rows in number and order, including cells added
// after the query, such as the absence rate in attendance. Nothing here compares the two, so a
// mismatch would put values under the wrong heading. The list is built anew on each call and runs
// no query itself.
std::vector<DatasetReport> clinicReportCatalogue() {
    return {
        {"visits_by_doctor", "الزيارات حسب الطبيب", "طبي",
         {clinicColumn("الطبيب", K::text), clinicColumn("العيادة", K::text), clinicColumn("الزيارات", K::integer, true),
          clinicColumn("جديدة", K::integer, true), clinicColumn("مراجعة", K::integer, true), clinicColumn("طارئة", K::integer, true),
          clinicColumn("تأمين", K::integer, true), clinicColumn("متوسط مدة الكشف (دقيقة)", K::hours)},
         visitsByDoctor},
        {"attendance", "الالتزام بالمواعيد", "طبي",
         {clinicColumn("الطبيب", K::text), clinicColumn("المحجوزة", K::integer, true), clinicColumn("حضر", K::integer, true),
          clinicColumn("لم يحضر", K::integer, true), clinicColumn("ملغى", K::integer, true), clinicColumn("نسبة الغياب", K::pct)},
         attendance},
        {"top_diagnoses", "أكثر التشخيصات", "طبي",
         {clinicColumn("الرمز", K::text), clinicColumn("التشخيص", K::text), clinicColumn("الزيارات", K::integer, true),
          clinicColumn("رئيسي", K::integer)},
         topDiagnoses},
        {"revenue_by_doctor", "الإيراد ونسبة الطبيب", "مالي",
         {clinicColumn("الطبيب", K::text), clinicColumn("العيادة", K::text), clinicColumn("الزيارات", K::integer, true),
          clinicColumn("الإيراد قبل الضريبة", K::money, true), clinicColumn("على المرضى", K::money, true),
          clinicColumn("على الشركات", K::money, true), clinicColumn("نسبة الطبيب %", K::pct), clinicColumn("حصة الطبيب", K::money, true)},
         revenueByDoctor},
        {"revenue_by_category", "الإيراد حسب نوع الخدمة", "مالي",
         {clinicColumn("الفئة", K::text), clinicColumn("العدد", K::integer, true), clinicColumn("الإيراد قبل الضريبة", K::money, true),
          clinicColumn("على الشركات", K::money, true)},
         revenueByCategory},
        {"claims_by_payer", "المطالبات حسب الشركة", "تأمين",
         {clinicColumn("الشركة", K::text), clinicColumn("المطالبات", K::integer, true), clinicColumn("المطالَب", K::money, true),
          clinicColumn("المقبول", K::money, true), clinicColumn("المدفوع", K::money, true), clinicColumn("مرفوضة", K::integer, true),
          clinicColumn("نسبة الرفض بالقيمة", K::pct)},
         claimsByPayer},
        {"claims_by_status", "المطالبات حسب الحالة", "تأمين",
         {clinicColumn("الحالة", K::text), clinicColumn("العدد", K::integer, true), clinicColumn("المطالَب", K::money, true)},
         claimsByStatus},
        {"rejection_reasons", "أسباب رفض البنود", "تأمين",
         {clinicColumn("الرمز", K::text), clinicColumn("البنود", K::integer, true), clinicColumn("القيمة", K::money, true)},
         rejectionReasons},
        {"lab_volume", "المختبر: الحجم وزمن الإنجاز", "أقسام",
         {clinicColumn("التحليل", K::text), clinicColumn("العينات", K::integer, true), clinicColumn("معتمدة", K::integer, true),
          clinicColumn("مرفوضة", K::integer, true), clinicColumn("متوسط الإنجاز (ساعة)", K::hours),
          clinicColumn("نتائج غير طبيعية", K::integer, true)},
         labVolume},
        {"radiology_volume", "الأشعة: الحجم وزمن الإنجاز", "أقسام",
         {clinicColumn("الفحص", K::text), clinicColumn("الطلبات", K::integer, true), clinicColumn("معتمدة", K::integer, true),
          clinicColumn("متوسط الإنجاز (ساعة)", K::hours)},
         radiologyVolume},
        {"pharmacy_items", "الصيدلية: المصروف حسب الصنف", "أقسام",
         {clinicColumn("الرمز", K::text), clinicColumn("الصنف", K::text), clinicColumn("الكمية", K::text),
          clinicColumn("القيمة قبل الضريبة", K::money, true), clinicColumn("على المرضى", K::money, true),
          clinicColumn("على الشركات", K::money, true)},
         pharmacyItems},
    };
}

}  // namespace tesvar
