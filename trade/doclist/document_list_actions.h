#pragma once
// The documents list's writing actions: deleting a document with everything that hangs on it, and approving
// a draft with the same follow-ups the editor runs after a save. Refusals are PostingError with the text
// the user reads.

#include <cstdint>
#include <optional>
#include <string>

#include "inventory/catalogue/inventory_context.h"

namespace tesvar {

class DataGateway;
class EInvoiceQueue;

inline constexpr std::string_view kNoDeleteRight = "لا تملك صلاحية حذف المستندات";
inline constexpr std::string_view kLinkedCollectionsFirst = "احذف سندات السداد المرتبطة أولاً";
inline constexpr std::string_view kReportedEInvoiceNoDelete = "للمستند فاتورة إلكترونية اعتمدتها الهيئة — لا يُحذف";
inline constexpr std::string_view kNotADraftAnyMore = "هذا المستند لم يعد مسودّة — أعد تحميل القائمة";

class DocumentListActions {
public:
    // Fails with DbException "لا يوجد اتصال بقاعدة البيانات" without a gateway. The queue, when given,
    // receives an approved sale or sales return after its commit.
    DocumentListActions(DataGateway* gateway, InventoryContext context, EInvoiceQueue* queue = nullptr);

    // In one transaction: the right and the policy checked on the row as it stands, the stock effect and the
    // automatic journal reversed, and the lines, payments, cost-centre rows, dangling collection rows and the
    // document deleted. Refused while vouchers still collect against it or its e-invoice was cleared or
    // reported. False when no such document exists.
    bool deleteTradeDocument(std::int64_t id);

    // Posts a draft through the one save (right, lock date, stock, journal), then hands a sale or sales
    // return to the e-invoice queue and writes the audit row. Gives the number of the document, or none when
    // it no longer exists.
    std::optional<std::string> approveDraftFromList(std::int64_t id, std::optional<std::int64_t> userId);

private:
    DataGateway* gateway_;
    InventoryContext context_;
    EInvoiceQueue* queue_;
};

}  // namespace tesvar
