// Receipt and payment vouchers: one money movement into or out of a cash or bank account, against a
// counter account, with an optional cash discount and the VAT contained in the amount split out.
#include "accounting/common/amounts.h"
#include "accounting/journals/journal_service.h"
#include "core/format/exact_amount.h"
#include "database/gateway/data_gateway.h"

namespace tesvar {

std::int64_t JournalService::postCashVoucher(std::int64_t cashAccountId, const std::string& date,
                                             const std::string& description, bool receipt,
                                             std::optional<std::int64_t> partnerId, double amount,
                                             std::int64_t counterAccountId, std::optional<std::int64_t> userId,
                                             const CashVoucherOptions& options) {
    requireRight(receipt ? "receipt" : "payment");
    // The discount posts rounded to the halala, as every line does: 0.005 is a halala, 0.004999 is none.
    const double discount = options.discountAccountId ? postedCashDiscount(options.discount) : 0.0;
    // The VAT inside the amount, exact: 7.705 at 15 % holds 1.005 of VAT, which rounds to 1.01 and not to 1.00.
    double vat = 0.0;
    if (options.vatRate > kNoVatRateAtOrBelow && options.vatAccountId) {
        const ExactAmount gross = ExactAmount::of(amount), rate = ExactAmount::of(options.vatRate), hundred = ExactAmount::whole(100);
        const ExactAmount inside = gross * rate / (hundred + rate);
        vat = inside.valid() ? inside.toDouble() : amount - amount / (1 + options.vatRate / 100);
    }

    auto line = [&](std::int64_t account, double debit, double credit, std::string text) {
        JournalVoucherLine l;
        l.account_id = account;
        l.debit = debit;
        l.credit = credit;
        l.description = std::move(text);
        l.cost_center_id = options.costCenterId;
        l.partner_id = partnerId;
        return l;
    };

    JournalVoucher v;
    v.description = description.empty() ? (receipt ? "سند قبض" : "سند صرف") : description;
    v.source_type = receipt ? "receipt" : "payment";
    v.doc_date = date;
    v.shift_id = options.shiftId;
    v.rate = 1;
    if (receipt) {
        v.lines.push_back(line(cashAccountId, amount, 0, description));
        if (discount > 0) v.lines.push_back(line(*options.discountAccountId, discount, 0, "حسم نقدي ممنوح"));
        if (vat > 0) v.lines.push_back(line(*options.vatAccountId, 0, vat, "ضريبة مستحقّة على السند"));
        v.lines.push_back(line(counterAccountId, 0, amount + discount - vat, description));
    } else {
        v.lines.push_back(line(counterAccountId, amount + discount - vat, 0, description));
        if (discount > 0) v.lines.push_back(line(*options.discountAccountId, 0, discount, "حسم نقدي مكتسب"));
        if (vat > 0) v.lines.push_back(line(*options.vatAccountId, vat, 0, "ضريبة مدخلات على السند"));
        v.lines.push_back(line(cashAccountId, 0, amount, description));
    }

    const char* sequence = receipt ? "receipt" : "payment";
    std::string number;
    try {
        // The voucher number and the journal are taken and written as one unit: a refused save leaves the
        // receipt or payment counter where it was.
        return gateway_->transaction([&] {
            number = numbering_.nextDocumentNumber(sequence);
            v.doc_no = number;
            return saveJournalVoucher(v, userId);
        });
    } catch (...) {
        if (!number.empty()) {
            try {
                numbering_.giveBackDocumentNumber(sequence, number);
            } catch (...) {
            }
        }
        throw;
    }
}

}  // namespace tesvar
