#include "umrah/costs/umrah_cost_service.h"

#include <vector>

#include "accounting/posting/trade_document.h"
#include "core/format/money.h"
#include "core/format/numbers.h"
#include "core/format/utf8.h"
#include "core/text/translation.h"
#include "database/gateway/data_gateway.h"
#include "trade/documents/document_service.h"
#include "umrah/setup/umrah_repository.h"
#include "umrah/setup/umrah_setup_service.h"

namespace tesvar {

const UmrahVocabulary& umrahCostKinds() {
    static const UmrahVocabulary kinds = {{"flight", "طيران"}, {"hotel", "فنادق"}, {"transport", "نقل"},
                                          {"meals", "إعاشة"},  {"visa", "تأشيرات"}, {"guide", "مرشد"},
                                          {"other", "أخرى"}};
    return kinds;
}

double typedCostVatRate(std::string_view text) { return parseAmountText(utf8::trim(text)).value_or(15); }

UmrahCostService::UmrahCostService(UmrahContext context)
    : context_(std::move(context)), db_(requireUmrahGateway(context_)) {}

Rows UmrahCostService::listDepartureCosts(std::int64_t departureId) {
    return db_.query(
        "SELECT c.*, p.name AS supplier_name, i.doc_no AS doc_no FROM umr_costs c "
        "LEFT JOIN partners p ON p.id = c.supplier_partner_id LEFT JOIN invoices i ON i.id = c.invoice_id "
        "WHERE c.departure_id = ? ORDER BY c.id",
        {departureId});
}

std::int64_t UmrahCostService::saveUmrahCost(std::int64_t departureId, std::string_view description, std::string_view kind,
                                             std::optional<std::int64_t> supplierId, double amount, double vatRate) {
    context_.requireRight("umrah.costs");
    if (!umrahHasCode(umrahCostKinds(), kind)) throw UmrahError("نوع تكلفة غير معروف");
    // What is stored and invoiced is the amount in halalas: 0.004 would make a 0.00 purchase invoice.
    const double rounded = roundToHalalas(amount);
    if (!(rounded > 0)) throw UmrahError("المبلغ يجب أن يكون أكبر من صفر");
    // A negative rate would post negative input VAT, one above 100 is no VAT rate at all.
    if (!(vatRate >= 0 && vatRate <= 100)) throw UmrahError("نسبة الضريبة بين 0 و100");
    UmrahRepository repository(context_);
    UmrahSetupService setup(context_);
    InventoryContext inventory;
    inventory.ledger.settings = std::make_shared<LedgerSettings>(context_.settings->begin(), context_.settings->end());
    inventory.ledger.hasPermission = [](std::string_view key) { return key == "inv.purchase.edit"; };
    inventory.ledger.audit = context_.audit;
    DocumentService documents(&db_, inventory);
    std::optional<std::pair<std::string, std::string>> drawn;
    std::int64_t id = 0;
    try {
        id = db_.transaction([&] {
            const auto departure = repository.getDepartureWithPackage(departureId);
            if (!departure) throw UmrahError("الرحلة غير موجودة");
            const std::string label = umrahLabel(umrahCostKinds(), kind);
            std::string text(utf8::trim(description));
            if (text.empty()) text = label;
            Value invoiceId;
            if (supplierId) {
                const std::int64_t warehouse = setup.defaultUmrahWarehouse();
                const std::int64_t item = setup.ensureUmrahItem("UMR-COST");
                TradeDocument purchase;
                purchase.kind = "purchase";
                purchase.doc_date = context_.clock.todayDate();
                purchase.partner_id = *supplierId;
                purchase.warehouse_id = warehouse;
                purchase.payment_method = "credit";
                purchase.paid_amount = 0;
                if (const auto cc = departure->integer("cost_center_id"); cc != 0) purchase.cost_center_id = cc;
                purchase.notes = label + " — رحلة " + departure->text("code") + " (" + departure->text("depart_date") + ")";
                DocumentLine line;
                line.item_id = item;
                line.item_name = text + " — رحلة " + departure->text("code");
                line.qty = 1;
                line.unit_name = "خدمة";
                line.unit_factor = 1;
                line.price = rounded;
                line.tax_rate = vatRate;
                purchase.lines.push_back(std::move(line));
                invoiceId = documents.saveTradeDocument(purchase, context_.userId);
                drawn.emplace(purchase.kind, purchase.doc_no);
            }
            return saveUmrahRow(db_, "umr_costs", std::nullopt,
                                {{"departure_id", departureId},
                                 {"kind", std::string(kind)},
                                 {"supplier_partner_id", supplierId ? Value(*supplierId) : Value()},
                                 {"description", text},
                                 {"amount", rounded},
                                 {"vat_rate", vatRate},
                                 {"invoice_id", invoiceId},
                                 {"created_at", context_.clock.nowSeconds()},
                                 {"user_id", context_.userId ? Value(*context_.userId) : Value()}});
        });
    } catch (...) {
        if (drawn) {
            try {
                documents.numbering().giveBackDocumentNumber(drawn->first, drawn->second);
            } catch (...) {
            }
        }
        throw;
    }
    context_.writeAudit("create", "umr_costs", id, "departure " + std::to_string(departureId));
    return id;
}

std::string costRowTitle(const Row& c) {
    return umrahShownLabel(umrahCostKinds(), c.text("kind")) + " — " + c.text("description");
}

std::string costRowSubtitle(const Row& c) {
    if (c["invoice_id"].isNull()) return tr("بلا مورد — غير مرحّلة");
    return tr("فاتورة مشتريات ") + c.text("doc_no") + tr(" على ") + c.text("supplier_name");
}

}  // namespace tesvar
