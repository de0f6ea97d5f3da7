#pragma once
// The document editor's groups of kinds and the small texts that follow from a kind alone: which header
// fields and actions a kind has, its save label, the colour family it is drawn in, where an order is later
// imported, which documents a return or stock note answers, and the note on what saving the kind will do.

#include <string>
#include <string_view>
#include <vector>

namespace tesvar {

// The ten kinds the editor writes, in menu order.
const std::vector<std::string>& editorDocumentKinds();
bool isEditorDocumentKind(std::string_view kind);

bool isPurchaseSideKind(std::string_view kind);  // purchase, purchase_return, purchase_order
bool isStockNoteKind(std::string_view kind);     // stock_in, stock_out, transfer
bool hasPartyField(std::string_view kind);       // every kind but transfer
bool showsJournalNumber(std::string_view kind);  // the trading kinds, stock_in, stock_out
// The trading kinds always; stock_in and stock_out only with a partner.
bool expectsJournal(std::string_view kind, bool hasPartner);

// "حفظ" for quotes and orders, else "حفظ وترحيل".
std::string saveButtonLabel(std::string_view kind);
// The module whose colour the kind is drawn in: "sales" (sale, sale_return), "purchase" (purchase,
// purchase_return), "inventory" for every other kind.
std::string documentAccentModule(std::string_view kind);
// The kind an order is later imported into: purchase_order → purchase, quote and sale_order → sale; empty
// for other kinds.
std::string orderTargetKind(std::string_view kind);
// The kinds a return or stock note takes its lines from.
std::vector<std::string> sourceKindsFor(std::string_view kind);
// The open documents a sale or purchase may import: purchase orders for a purchase, quotes and sales orders
// otherwise.
std::vector<std::string> importableKindsFor(std::string_view kind);

// The information note under the totals.
std::string editorInfoNote(std::string_view kind, bool perpetualInventory);

// The reasons of a stock note, in order; each is both label and stored text.
const std::vector<std::string>& stockNoteReasons();

// "tabby" and "tamara" are the buy-now-pay-later providers' method keys.
bool isBnplProviderKey(std::string_view method);

// The party caption: "الجهة" for stock notes in and out, "الزبون" on the sales side, else "المورّد".
std::string partyCaption(std::string_view kind);
// The party line without a partner: "بدون جهة" for stock notes in and out, else "نقدي / بدون".
std::string noPartyText(std::string_view kind);

}  // namespace tesvar
