/*
 * Reads a clinic bill or a visit from the database and lays it out as lines of text ready to
 * print, for the patient's receipt and for the service ticket. Each document starts from one wide
 * query that gathers the names and totals, followed by a second query for its services. A bill or
 * visit that is not found gives no document instead of an empty one. Nothing here writes to the
 * database.
 */
#include "health/billing/bill_receipt.h"

#include <algorithm>

#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "core/format/sentence.h"
#include "database/gateway/data_gateway.h"
#include "einvoice/qr/zatca_qr.h"
#include "health/reception/reception_home_state.h"
#include "core/format/money.h"

namespace tesvar {

namespace {

// A missing and an empty company name are treated alike, so the head of the paper is never blank.
std::string deskCompanyName(const HealthContext& context) {
    const auto it = context.settings->find("company.name");
    return it == context.settings->end() || it->second.empty() ? std::string("منشأتي") : it->second;
}

// A loose amount: null is 0 and a text keeps no thousands commas.
double deskAmount(const Value& v) {
    if (v.isNull()) return 0;
    if (v.isText()) {
        // A text such as "1,250.50" loses its comma and is read as 1250.5.
        std::string t = v.toText();
        t.erase(std::remove(t.begin(), t.end(), ','), t.end());
        return toDoubleOrZero(Value(t));
    }
    return toDoubleOrZero(v);
}

std::string deskSetting(const HealthContext& context, const char* key) {
    const auto it = context.settings->find(key);
    return it == context.settings->end() ? std::string() : it->second;
}

// The seller's VAT number as the e-invoices carry it: the ZATCA number, else the first tax number.
std::string deskVatNumber(const HealthContext& context) {
    const auto it = context.settings->find("zatca.tax_number");
    return it != context.settings->end() ? it->second : deskSetting(context, "tax.number1");
}

}  // namespace

// Visit, patient and doctor are inner joins, so a bill lacking one of them is reported as not
// found. Clinic, patient invoice, coverage and payer are left joins and may be null, which
// billReceipt has to expect. For the QR, the newest zatca_docs row of the invoice counts.
std::optional<std::pair<Row, Rows>> loadBillReceiptData(const HealthContext& context, std::int64_t billId) {
    DataGateway& db = context.db();
    const Rows bill = db.query(
        "SELECT b.*, i.paid_amount AS paid, i.net_total AS patient_net, i.payment_method, i.doc_date AS invoice_date, "
        "i.created_at AS invoice_created_at, (SELECT z.qr FROM zatca_docs z WHERE z.invoice_id = i.id ORDER BY z.id DESC "
        "LIMIT 1) AS invoice_qr, v.visit_no, v.queue_no, v.visit_date, "
        "v.visit_type, p.name AS patient_name, p.file_no, p.mobile, d.name AS doctor_name, c.name AS clinic_name, "
        "y.name AS payer_name, k.member_no FROM clinic_bills b JOIN visits v ON v.id = b.visit_id "
        "JOIN patients p ON p.id = v.patient_id JOIN doctors d ON d.id = v.doctor_id LEFT JOIN clinics c ON c.id = v.clinic_id "
        "LEFT JOIN invoices i ON i.id = b.patient_invoice_id LEFT JOIN patient_coverages k ON k.id = b.coverage_id "
        "LEFT JOIN payers y ON y.id = k.payer_id WHERE b.id = ?",
        {billId});
    if (bill.empty()) return std::nullopt;
    Rows lines = db.query(
        "SELECT l.*, s.name AS service_name FROM clinic_bill_lines l JOIN service_catalog s ON s.id = l.service_id "
        "WHERE l.bill_id = ? ORDER BY l.id",
        {billId});
    return std::make_pair(bill.front(), std::move(lines));
}

// Fills the parts of the receipt in the order head, columns, rows, then tax and tail. The tax part
// comes after the head is done, because only then is it decided whether the paper is also a tax
// invoice.
std::optional<BillReceipt> billReceipt(const HealthContext& context, std::int64_t billId) {
    const auto data = loadBillReceiptData(context, billId);
    if (!data) return std::nullopt;
    const Row& b = data->first;
    BillReceipt r;
    // The payer's name alone decides between an insured and a cash receipt, and with it the
    // columns, the cells of each row and the extra lines.
    r.insured = !b["payer_name"].isNull();
    r.head.push_back({deskCompanyName(context), 18, true, true});
    r.head.push_back({"فاتورة خدمات طبية", 14, false, true, true});
    // The date and the numbers between the Arabic captions are isolated, so that the date prints as
    // 2025-06-15 and not 15-06-2025.
    r.head.push_back({"رقم الفاتورة: " + isolateInSentence(b.text("bill_no"), true) + "   التاريخ: " +
                      isolateInSentence(b.text("bill_date"), true) + "   الزيارة: " + isolateInSentence(b.text("visit_no"), true)});
    r.head.push_back({"المريض: " + b.text("patient_name") + "   ملف: " + b.text("file_no") + "   جوال: " +
                      b.text("mobile")});
    std::string doctor = "الطبيب: " + b.text("doctor_name");
    if (!b["clinic_name"].isNull()) doctor += "   العيادة: " + b.text("clinic_name");
    r.head.push_back({doctor + "   نوع الزيارة: " + visitTypeLabel(b.text("visit_type"))});
    if (r.insured)
        r.head.push_back({"التأمين: " + b.text("payer_name") + "   رقم العضوية: " + b.text("member_no")});
    r.columns = {"الخدمة", "الكمية", "السعر"};
    // The cells in the loop below must follow the same choice: an insured receipt has five columns
    // and five cells a row, a cash one has four of each.
    if (r.insured) {
        r.columns.push_back("على الشركة");
        r.columns.push_back("على المريض");
    } else {
        r.columns.push_back("الإجمالي");
    }
    for (const Row& l : data->second) {
        std::vector<std::string> row{l.text("service_name"), formatNumberTrimmed(l["qty"]), formatAmount(l["unit_price"])};
        if (r.insured) {
            row.push_back(formatAmount(l["payer_amount"]));
            row.push_back(formatAmount(l["patient_amount"]));
        } else {
            row.push_back(formatAmount(l["gross"]));
        }
        r.rows.push_back(std::move(row));
    }
    // A bill without a patient invoice has null in both fields, which deskAmount turns into 0, so
    // paid and remaining print as zero.
    const double net = deskAmount(b["patient_net"]), paid = deskAmount(b["paid"]);
    r.tail.push_back({"الإجمالي قبل الضريبة: " + formatAmount(b["gross"])});
    // The patient's invoice carries VAT: the receipt is the simplified tax invoice the patient keeps, with
    // the seller's VAT number, the VAT and the QR of that invoice (the reported one once it was cleared).
    const double patientVat = deskAmount(b["vat_patient"]);
    // Both are needed: VAT on the patient's share and an invoice to which it belongs. Otherwise
    // the paper stays a plain medical bill without VAT number or QR.
    if (exceedsAmount(patientVat, 0) && !b["patient_invoice_id"].isNull()) {
        const std::string vatNumber = deskVatNumber(context);
        // Added to a head that is already filled, so it prints as the last line of the head, after
        // the insurance line if there is one.
        r.head.push_back({"فاتورة ضريبية مبسطة" + (vatNumber.empty() ? std::string() : "   الرقم الضريبي: " + vatNumber)});
        r.tax.push_back({(r.insured ? "ضريبة القيمة المضافة على حصة المريض: " : "ضريبة القيمة المضافة: ") +
                         formatAmount(patientVat)});
        // The moment of creation is preferred because it carries a time; the invoice date is used
        // only when that is empty.
        const std::string when = b.text("invoice_created_at").empty() ? b.text("invoice_date")
                                                                          : b.text("invoice_created_at");
        // A seller name or VAT number too long for the code must not stop the receipt: it prints without the
        // QR and says why, so the settings are mended before the next one.
        try {
            // The first 19 characters are the date and time down to the second, as in "2025-06-15
            // 10:30:00"; a shorter text is taken whole.
            r.qrText = invoiceQrText(b.text("invoice_qr"), *context.settings, when.substr(0, 19), net, patientVat);
        } catch (const ValidationError& e) {
            // Only a ValidationError becomes a line on the paper, in a small size; any other error
            // leaves the function and no receipt is made.
            r.tax.push_back({e.what(), 10});
        }
    }
    if (r.insured)
        r.tail.push_back({"حصة الشركة: " + formatAmount(b["payer_share"]) + " + ضريبة " + formatAmount(b["vat_payer"])});
    r.tail.push_back({"على المريض شامل الضريبة: " + formatAmount(net), 12, true});
    // The remainder is worked out here and not read from the database: a net of 115.00 with 40.00
    // paid leaves 75.00.
    r.tail.push_back({"المدفوع: " + formatAmount(paid) + "   المتبقي: " + formatAmount(net - paid)});
    r.tail.push_back({"مع تمنياتنا بالشفاء العاجل", 11, false, true});
    return r;
}

std::optional<std::int64_t> latestBillOfVisit(const HealthContext& context, std::int64_t visitId) {
    // The latest bill is the one with the highest id, whatever its date. MAX returns one row
    // holding NULL when no bill matches, so the test on the id below, not a missing row, tells
    // that there is none.
    const std::int64_t id =
        queryInt(context.db(), "SELECT MAX(id) FROM clinic_bills WHERE visit_id = ? AND status <> 'cancelled'", {visitId});
    return id > 0 ? std::optional<std::int64_t>(id) : std::nullopt;
}

std::optional<ServiceTicket> serviceTicket(const HealthContext& context, std::int64_t visitId) {
    DataGateway& db = context.db();
    // Bills, payments and open orders are counted in subqueries, not joined, so a visit with
    // several bills still gives one row and no amount is counted twice. The sum is NULL when the
    // visit has no billed invoice, and deskAmount makes it 0.
    const Rows visit = db.query(
        "SELECT v.*, p.name AS patient_name, p.file_no, d.name AS doctor_name, c.name AS clinic_name, y.name AS payer_name, "
        "(SELECT COUNT(*) FROM clinic_bills b WHERE b.visit_id = v.id AND b.status <> 'cancelled') AS bills, "
        "(SELECT SUM(i.paid_amount) FROM clinic_bills b JOIN invoices i ON i.id = b.patient_invoice_id "
        " WHERE b.visit_id = v.id AND b.status <> 'cancelled') AS paid, "
        "(SELECT COUNT(*) FROM visit_orders o WHERE o.visit_id = v.id AND o.status NOT IN ('billed', 'cancelled')) AS open_orders "
        "FROM visits v JOIN patients p ON p.id = v.patient_id JOIN doctors d ON d.id = v.doctor_id "
        "LEFT JOIN clinics c ON c.id = v.clinic_id LEFT JOIN patient_coverages k ON k.id = v.coverage_id "
        "LEFT JOIN payers y ON y.id = k.payer_id WHERE v.id = ?",
        {visitId});
    if (visit.empty()) return std::nullopt;
    const Row& v = visit.front();
    // Filled by position, so the values must keep the order of the fields: bills, paid amount,
    // open orders.
    TicketBillingState state{static_cast<int>(v.integer("bills")), deskAmount(v["paid"]),
                             static_cast<int>(v.integer("open_orders"))};
    ServiceTicket t;
    t.head.push_back({deskCompanyName(context), 15, true, true});
    t.head.push_back({"تذكرة خدمة", 12, false, true, true});
    t.head.push_back({"رقم الدور", 11, false, true});
    t.head.push_back({v.text("queue_no"), 40, true, true});
    t.head.push_back({v.text("patient_name") + " — ملف " + v.text("file_no"), 12, false, true});
    std::string doctor = v.text("doctor_name");
    if (!v["clinic_name"].isNull()) doctor += " · " + v.text("clinic_name");
    t.head.push_back({doctor, 12, false, true});
    t.head.push_back({v.text("visit_date") + " · " + visitTypeLabel(v.text("visit_type")) + " · " +
                          (v["payer_name"].isNull() ? std::string("نقدي") : "تأمين: " + v.text("payer_name")),
                      11, false, true, true});
    // Lists billed orders as well as open ones and skips only the cancelled, so the list can be
    // longer than the number of open orders counted above.
    for (const Row& o : db.query("SELECT o.qty, o.unit_price, o.status, s.name AS service_name FROM visit_orders o "
                                 "JOIN service_catalog s ON s.id = o.service_id WHERE o.visit_id = ? AND o.status <> 'cancelled' "
                                 "ORDER BY o.id",
                                 {visitId}))
        t.orders.emplace_back(o.text("service_name"), formatHalalas(amountTimes(o.number("unit_price"), o.number("qty"))));
    if (t.orders.empty()) t.noOrders = "بلا خدمات مسجّلة";
    std::string paidState;
    // The state follows from the counts, not from comparing amounts. No bill means unpaid; a bill
    // with no order left open means paid; one bill with two orders still open means partly paid,
    // with the sum received so far.
    if (state.bills == 0) paidState = "غير مدفوعة — تُسدّد بعد الكشف";
    else if (state.openOrders == 0) paidState = "مدفوعة (" + formatAmount(state.paid) + ")";
    else paidState = "مدفوعة جزئياً (" + formatAmount(state.paid) + ")";
    t.tail.push_back({paidState, 12, true, true});
    t.tail.push_back({"الزيارة " + v.text("visit_no"), 10, false, true});
    return t;
}

}  // namespace tesvar
