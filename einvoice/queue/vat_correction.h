#pragma once
// The documents list's e-invoice actions without their widgets: the authority's stored answer with the
// lines whose VAT rate it refuses, the correction of those rates that keeps what the customer paid, and the
// message a send of one document shows.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "einvoice/generation/zatca_service.h"
#include "inventory/catalogue/inventory_context.h"

namespace tesvar {

class DataGateway;

// A line at a rate the authority refuses: above 0.004 % and 0.005 or more away from both 15 and 5.
bool isOddVatRate(double rate);

struct OddRateLine {
    std::string name;
    double rate = 0;
};

// What the answer dialog "ردّ الهيئة على الفاتورة" shows of one document.
struct EInvoiceAnswer {
    std::string text;                 // describeZatcaResponse of the stored answer, or "لا ردَّ محفوظاً من الهيئة لهذه الفاتورة"
    std::vector<OddRateLine> oddLines;  // only for a rejected document
    bool offerCorrection = false;     // odd lines and the right inv.sale.edit
    // The sentence under the answer when there are odd lines: the refused rates and what the correction does.
    std::string correctionNote;
};
EInvoiceAnswer loadEInvoiceAnswer(DataGateway& gateway, std::int64_t invoiceId, bool maySaleEdit);

// The list's message after a send of one document: "أُرسلت الفاتورة " doc_no " إلى الهيئة" when accepted;
// otherwise the readable answer when there is a reply code, else the result's message. The flag is true for
// a message shown in red.
std::pair<std::string, bool> documentSendMessage(const ZatcaSubmitResult& result, const std::string& docNo);

// Corrects the refused VAT rates of a rejected invoice: each odd line takes its item's rate when the
// authority accepts it, else 15 %, at the same amount with VAT; the residue of the scaling goes to the
// largest corrected line, so the invoice's total stays what the customer paid to the halala. Saved again in
// one transaction through the document save, with an audit row; refused in a locked period, without
// inv.sale.edit, and for an invoice the authority did not reject. Gives the number of corrected lines.
int correctDocumentVatRates(DataGateway& gateway, const InventoryContext& context, std::int64_t invoiceId,
                            std::optional<std::int64_t> userId);

// "صُحّحت نسبة الضريبة في " n " من أسطر الفاتورة " doc_no — the toast before the invoice is sent again.
std::string correctionToast(int correctedLines, const std::string& docNo);

inline constexpr const char* kOnlyRejectedCorrected =
    "لا يُصحَّح هكذا إلا ما ردّته الهيئة — وما قبلته يُصحَّح بمرتجع مبيعات";

}  // namespace tesvar
