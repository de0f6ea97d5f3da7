#pragma once
// The two printouts of the reception desk as text, line by line, so the views only draw them: the visit
// receipt of one clinic bill (its lines, the split between patient and insurer, what the patient paid) and
// the service ticket a patient takes to the waiting room (queue number, doctor, services so far, paid or not).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "database/gateway/sql_value.h"
#include "health/common/health_context.h"

namespace tesvar {

inline constexpr std::string_view kReceiptTitle = "فاتورة الزيارة";
inline constexpr std::string_view kTicketTitle = "تذكرة الخدمة";

struct DeskPrintLine {
    std::string text;
    int size = 12;
    bool bold = false;
    bool centred = false;
    bool ruleBelow = false;
};

struct BillReceipt {
    std::vector<DeskPrintLine> head;
    std::vector<std::string> columns;           // "الخدمة", "الكمية", "السعر", then the cash or insured columns
    std::vector<std::vector<std::string>> rows;
    std::vector<DeskPrintLine> tail;
    bool insured = false;
    // A taxed visit's receipt is a simplified tax invoice: its VAT lines, drawn between the amount before tax
    // (the first tail line) and the patient's total, and the ZATCA QR text drawn under the amounts. Both are
    // empty when the patient paid no VAT.
    std::vector<DeskPrintLine> tax;
    std::string qrText;
};

struct ServiceTicket {
    std::vector<DeskPrintLine> head;
    std::vector<std::pair<std::string, std::string>> orders;  // service name, quantity × price
    std::string noOrders;                                     // "بلا خدمات مسجّلة" when there is none
    std::vector<DeskPrintLine> tail;
};

// The bill row (every column of clinic_bills with the patient invoice's paid, net and method, the visit's,
// patient's, doctor's, clinic's and payer's fields) and its lines with service_name; none for no such bill.
std::optional<std::pair<Row, Rows>> loadBillReceiptData(const HealthContext& context, std::int64_t billId);
std::optional<BillReceipt> billReceipt(const HealthContext& context, std::int64_t billId);
// The visit's latest bill that is not cancelled, the one the reception reprints.
std::optional<std::int64_t> latestBillOfVisit(const HealthContext& context, std::int64_t visitId);

// What a visit's bills and orders say for its ticket.
struct TicketBillingState {
    int bills = 0;       // not cancelled
    double paid = 0;     // paid on their patient invoices
    int openOrders = 0;  // neither billed nor cancelled
};
std::optional<ServiceTicket> serviceTicket(const HealthContext& context, std::int64_t visitId);

}  // namespace tesvar
