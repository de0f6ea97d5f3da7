#include "einvoice/queue/vat_correction.h"

#include "accounting/posting/document_figures.h"

#include <cmath>

#include "accounting/posting/document_figures.h"
#include "accounting/common/lock_date.h"
#include "core/dates/dates.h"
#include "accounting/common/ledger_context.h"
#include "core/errors/errors.h"
#include "core/format/money.h"
#include "core/format/numbers.h"
#include "database/gateway/data_gateway.h"
#include "einvoice/generation/zatca_response.h"
#include "trade/documents/document_service.h"

namespace tesvar {

bool isOddVatRate(double rate) { return isRejectedVatRate(rate); }

namespace {

// Rates in percent, not money: a rate that shows as 0.00 % is zero, and one within half a hundredth of a
// percent of 15 or 5 is that rate as the authority reads it.
constexpr double kZeroRateUpTo = 0.004;
constexpr double kSameRateWithin = 0.005;

double storedRate(const Value& v) {
    if (v.isInt()) return static_cast<double>(v.intValue());
    if (v.isReal()) return v.realValue();
    std::string text = v.toText();
    std::string clean;
    for (char c : text)
        if (c != ',') clean += c;
    return toDoubleOrZero(LooseValue(clean));
}

}  // namespace

EInvoiceAnswer loadEInvoiceAnswer(DataGateway& gateway, std::int64_t invoiceId, bool maySaleEdit) {
    EInvoiceAnswer answer;
    const Rows rows = gateway.query("SELECT status, response_code, response_body FROM zatca_docs WHERE invoice_id = ?", {invoiceId});
    if (!rows.empty() && rows.front().text("status") == "rejected") {
        for (const Row& r : gateway.query("SELECT COALESCE(it.name, '') AS name, l.tax_rate FROM invoice_lines l LEFT JOIN "
                                          "items it ON it.id = l.item_id WHERE l.invoice_id = ? ORDER BY l.line_no",
                                          {invoiceId})) {
            const double rate = storedRate(r["tax_rate"]);
            if (isOddVatRate(rate)) answer.oddLines.push_back({r.text("name"), rate});
        }
    }
    answer.offerCorrection = !answer.oddLines.empty() && maySaleEdit;
    const std::string body = rows.empty() ? std::string() : rows.front().text("response_body");
    if (!rows.empty() && body.find_first_not_of(" \t\r\n") != std::string::npos) {
        const Value& code = rows.front()["response_code"];
        answer.text = describeZatcaResponse(code.isNull() ? std::string() : code.toText(), body);
    } else {
        answer.text = "لا ردَّ محفوظاً من الهيئة لهذه الفاتورة";
    }
    if (!answer.oddLines.empty()) {
        std::vector<std::pair<std::string, double>> items;
        for (const auto& l : answer.oddLines) items.emplace_back(l.name, l.rate);
        answer.correctionNote = vatRateRejectedMessage(items) + ".\n" +
                                "التصحيح يُبقي ما دفعه الزبون كما هو: يأخذ كل سطرٍ نسبةَ بطاقة صنفه إن صحّت وإلا 15%، "
                                "ويتغيّر الصافي والضريبة لا الإجمالي، ثم تُرسل الفاتورة من جديد.";
    }
    return answer;
}

std::pair<std::string, bool> documentSendMessage(const ZatcaSubmitResult& result, const std::string& docNo) {
    if (result.ok) return {"أُرسلت الفاتورة " + docNo + " إلى الهيئة", false};
    const bool numeric = result.code && !result.code->empty() &&
                         result.code->find_first_not_of("0123456789") == std::string::npos;
    if (numeric) return {describeZatcaResponse(*result.code, result.message.value_or("")), true};
    return {result.message.value_or(""), true};
}

std::string correctionToast(int correctedLines, const std::string& docNo) {
    return "صُحّحت نسبة الضريبة في " + std::to_string(correctedLines) + " من أسطر الفاتورة " + docNo;
}

namespace {

// The rate a refused line takes: its item's, when the authority accepts that one, else 15.
double correctedRate(DataGateway& gateway, const std::optional<std::int64_t>& itemId) {
    if (!itemId) return 15;
    const Rows rows = gateway.query("SELECT tax_rate FROM items WHERE id = ?", {*itemId});
    if (rows.empty()) return 15;
    const double rate = storedRate(rows.front()["tax_rate"]);
    if (std::fabs(rate) <= kZeroRateUpTo) return 0;
    if (std::fabs(rate - 15) < kSameRateWithin || std::fabs(rate - 5) < kSameRateWithin) return rate;
    return 15;
}

}  // namespace

int correctDocumentVatRates(DataGateway& gateway, const InventoryContext& context, std::int64_t invoiceId,
                            std::optional<std::int64_t> userId) {
    if (!context.allowed("inv.sale.edit")) throw PostingError(noDocumentRightMessage("sale"));
    return gateway.transaction([&] {
        // Read and written in one transaction: a send that changes the status meanwhile cannot slip between.
        const Rows doc = gateway.query("SELECT status FROM zatca_docs WHERE invoice_id = ?", {invoiceId});
        if (doc.empty() || doc.front().text("status") != "rejected") throw PostingError(kOnlyRejectedCorrected);
        DocumentService documents(&gateway, context);
        std::optional<TradeDocument> loaded = documents.loadTradeDocument(invoiceId);
        if (!loaded) throw PostingError("الفاتورة غير موجودة");
        TradeDocument d = std::move(*loaded);
        if (isDateLocked(context.ledger.settingOr("system.lock_date"), d.doc_date))
            throw ValidationError(std::string(kLockedPeriodSave));

        const double oldSubtotal = documentSubtotal(d);
        // What the customer was charged: the amount due its save stored (its e-invoice's payable).
        const std::optional<DocumentFigures> stored = loadDocumentFigures(gateway, invoiceId);
        const Halalas oldNet = stored ? stored->payable() : makeDocumentFigures(d).payable();
        std::vector<std::size_t> corrected;
        for (std::size_t i = 0; i < d.lines.size(); ++i) {
            DocumentLine& l = d.lines[i];
            if (!l.item_id || l.qty == 0 || !isOddVatRate(l.tax_rate)) continue;
            const double rate = correctedRate(gateway, l.item_id);
            const double factor = (1 + l.tax_rate / 100) / (1 + rate / 100);
            l.price *= factor;
            l.discount_value *= factor;
            l.tax_rate = rate;
            corrected.push_back(i);
        }
        if (corrected.empty()) return 0;
        if (d.discount_value > 0 && oldSubtotal > 0) d.discount_value *= documentSubtotal(d) / oldSubtotal;

        // The scaling rounds differently per line: what is left of the customer's total goes to the largest
        // corrected line, whose price moves by the matching amount before VAT.
        std::size_t largest = corrected.front();
        for (std::size_t i : corrected)
            if (std::fabs(lineNet(d.lines[i])) > std::fabs(lineNet(d.lines[largest]))) largest = i;
        for (int round = 0; round < 4; ++round) {
            // Worked by the save's own function, so the saved amount due is what is compared.
            const Halalas residue = oldNet - makeDocumentFigures(d).payable();
            if (residue == 0) break;
            DocumentLine& l = d.lines[largest];
            const double perPrice =
                l.qty * documentDiscountFactor(d) * (1 + l.tax2_rate / 100) * (1 + l.tax_rate / 100);
            if (perPrice == 0) break;
            l.price += static_cast<double>(residue) / 100.0 / perPrice;
        }

        documents.saveTradeDocumentInTransaction(d, userId, false, /*allowPostedEdit=*/true);
        context.ledger.writeAudit("vat_correction", "invoices", invoiceId,
                                  "corrected VAT rates of " + std::to_string(corrected.size()) + " lines of " + d.doc_no);
        return static_cast<int>(corrected.size());
    });
}

}  // namespace tesvar
