/*
 * Answers from a kind's key alone which fields, labels, colours and related kinds it has. Nothing
 * is kept between calls except two static lists, each built on first use and handed out by
 * reference. Keys are compared exactly, and the mappings raise no error for a key they don't name:
 * it gets the last return, so a new kind has to be followed through each function here.
 */
#include "trade/editor/editor_kinds.h"

#include <algorithm>

#include "accounting/posting/trade_document.h"
#include "trade/documents/trading_document.h"

namespace tesvar {

const std::vector<std::string>& editorDocumentKinds() {
    static const std::vector<std::string> kinds = {"sale",     "sale_return", "quote",    "sale_order", "purchase",
                                                   "purchase_return", "purchase_order", "transfer", "stock_in",
                                                   "stock_out"};
    return kinds;
}

bool isEditorDocumentKind(std::string_view kind) {
    const auto& kinds = editorDocumentKinds();
    return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

bool isPurchaseSideKind(std::string_view k) { return k == "purchase" || k == "purchase_return" || k == "purchase_order"; }
bool isStockNoteKind(std::string_view k) { return k == "stock_in" || k == "stock_out" || k == "transfer"; }
// The list is asked as well because an empty or unknown key also differs from transfer and would
// otherwise be given a party field.
bool hasPartyField(std::string_view k) { return isEditorDocumentKind(k) && k != "transfer"; }
bool showsJournalNumber(std::string_view k) { return isTradingKind(k) || k == "stock_in" || k == "stock_out"; }
// A stock_in without a partner gives false here though showsJournalNumber gives true: the number
// has its place, but no journal is expected to fill it.
bool expectsJournal(std::string_view k, bool hasPartner) {
    return isTradingKind(k) || ((k == "stock_in" || k == "stock_out") && hasPartner);
}

std::string saveButtonLabel(std::string_view kind) { return isOrderKind(kind) ? "حفظ" : "حفظ وترحيل"; }

std::string documentAccentModule(std::string_view k) {
    if (k == "sale" || k == "sale_return") return "sales";
    if (k == "purchase" || k == "purchase_return") return "purchase";
    return "inventory";
}

std::string orderTargetKind(std::string_view k) {
    if (k == "purchase_order") return "purchase";
    if (k == "quote" || k == "sale_order") return "sale";
    return {};
}

std::vector<std::string> sourceKindsFor(std::string_view k) {
    if (k == "sale_return") return {"sale"};
    if (k == "purchase_return") return {"purchase"};
    if (k == "stock_in") return {"stock_out", "transfer"};
    if (k == "stock_out") return {"stock_in", "transfer"};
    // Meant for transfer, but any kind not named above, such as sale, also gets these three and
    // not an empty list.
    return {"transfer", "stock_in", "stock_out"};
}

std::vector<std::string> importableKindsFor(std::string_view k) {
    if (k == "purchase") return {"purchase_order"};
    // The kind is not checked to be a sale; a caller has to ask only for kinds that can import.
    return {"quote", "sale_order"};
}

std::string editorInfoNote(std::string_view kind, bool perpetualInventory) {
    // Orders are tested first because their note names the target: a quote is described by the
    // title of sale. The inventory method matters only to the trading note.
    if (isOrderKind(kind))
        return "مستند تمهيدي: لا يحرّك المخزون ولا يولّد قيداً — يُستورَد لاحقاً إلى " +
               documentKindTitle(orderTargetKind(kind)) + ".";
    if (isTradingKind(kind))
        return std::string("عند الحفظ يُولَّد سند قيد آلي متوازن + حركة مستودعية") +
               (perpetualInventory ? " + قيد تكلفة البضاعة المباعة (جرد مستمر)" : " (جرد دوري)") + ".";
    return "هذا المستند يُحرّك المخزون فقط ولا يولّد قيداً مالياً.";
}

const std::vector<std::string>& stockNoteReasons() {
    // The text itself is what gets stored, so rewording an entry leaves earlier documents with a
    // reason this list no longer holds.
    static const std::vector<std::string> reasons = {"تلف",        "هدر",          "عيّنة مجانية", "استخدام داخلي",
                                                     "تسوية جرد", "تحويل مستودعي", "رصيد افتتاحي", "أخرى"};
    return reasons;
}

bool isBnplProviderKey(std::string_view m) { return m == "tabby" || m == "tamara"; }

std::string partyCaption(std::string_view k) {
    if (k == "stock_in" || k == "stock_out") return "الجهة";
    return isSalesSideKind(k) ? "الزبون" : "المورّد";
}

std::string noPartyText(std::string_view k) {
    return (k == "stock_in" || k == "stock_out") ? "بدون جهة" : "نقدي / بدون";
}

}  // namespace tesvar
