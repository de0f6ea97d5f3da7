#pragma once
// The order a restaurant screen edits, in memory: its type and table, the saved order it shows, the lines,
// what of each line has gone to the kitchen, the note, the discount and the customer. It writes nothing;
// the order operations save it and the checkout makes its invoice from it.
//
// Every figure comes from the cashier's one computation (computeCartFigures), so the total a waiter shows is
// the invoice's net total and the amount the card terminal is asked for: the percent discount wins when it
// is above 0, and the document receives the discount's share before tax. Figures keep every digit; only the
// screen rounds them for display.
//
// Lines are told apart by a key given when they are made, not by their position, so what was sent to the
// kitchen stays with its line whatever is inserted before it. A change that would take back quantities
// already sent (a lowered line, an emptied cart) is refused and reported unless the caller allows it; the
// caller decides who may and records it.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "accounting/common/ledger_context.h"
#include "accounting/ledger/account_service.h"
#include "accounting/posting/trade_document.h"
#include "database/gateway/sql_value.h"
#include "inventory/catalogue/item.h"
#include "pos/addons/addons_picker_state.h"
#include "pos/checkout/checkout_figures.h"

namespace tesvar {

class DataGateway;
struct SignedInUser;

inline constexpr const char* kOrderTypes[] = {"dine_in", "takeaway", "delivery"};
// Quantities, not money: two quantities (or unit prices of a merged line) closer than this are the same, past
// the noise of splitting a line's quantity into sent and unsent parts.
inline constexpr double kCartQtyEpsilon = 0.0001;

struct RestaurantLine {
    std::uint64_t key = 0;
    DocumentLine line;
};

// A quantity already sent to the kitchen that a change would take back.
struct SentCut {
    std::uint64_t key = 0;
    std::optional<std::int64_t> itemId;
    std::string itemName;
    double sent = 0;
    double left = 0;  // the line's quantity after the change (0: the line goes)
    bool operator==(const SentCut&) const = default;
};
enum class SentCuts { refuse, allow };
// What a change did: whether it happened and the sent quantities it took (or would have taken) back.
struct [[nodiscard]] CartChange {
    bool applied = true;
    std::vector<SentCut> cuts;
};

// The tax settings a new line reads.
struct CartTaxes {
    bool taxEnabled = true;        // tax.enabled
    bool pricesIncludeTax = false;  // tax.price_includes while tax is charged
};
CartTaxes cartTaxesFrom(const LedgerSettings& settings);

// The kitchen's copy of a line for a ticket: its unsent part, without taxes or cost.
using KitchenLines = std::vector<DocumentLine>;

class RestaurantCart {
public:
    explicit RestaurantCart(std::string defaultOrderType = "dine_in");

    // ---- what the cart holds ----
    const std::string& orderType() const { return orderType_; }
    std::optional<std::int64_t> tableId() const { return tableId_; }
    std::optional<std::int64_t> openOrderId() const { return openOrderId_; }
    const std::vector<RestaurantLine>& lines() const { return lines_; }
    std::vector<DocumentLine> documentLines() const;
    const RestaurantLine* findLine(std::uint64_t key) const;
    double sentQty(std::uint64_t key) const;
    double unsentQty(std::uint64_t key) const;
    const std::optional<std::string>& note() const { return note_; }
    double discountPercent() const { return discountPercent_; }
    double discountValue() const { return discountValue_; }
    const std::optional<Partner>& customer() const { return customer_; }
    std::optional<std::int64_t> costCenterId() const { return costCenterId_; }
    void setCostCenterId(std::optional<std::int64_t> id) { costCenterId_ = id; }

    std::string customerNameText;
    std::string customerPhoneText;
    // The look-ups of the screen's life, never cleared.
    std::map<std::int64_t, std::vector<AddonGroup>> addonGroupsByItem;
    std::map<std::int64_t, double> itemCostById;
    std::map<std::int64_t, double> itemExciseById;

    // ---- figures ----
    CartFigures figures() const;
    static double lineTotal(const DocumentLine& line);
    static double taxInclusiveUnitPrice(const DocumentLine& line);
    // "2 × 115.00": the quantity and the unit price with its taxes, as a line's subtitle shows them.
    static std::string lineQuantityText(const DocumentLine& line);
    // The bill's rows as the invoice stores them: the subtotal is what the lines would charge without the
    // discount, as their sale would store it.
    double orderSubtotal() const;
    double orderDiscountAmount() const { return figures().effectiveDiscount; }
    // The discount row as the order panel shows it: the subtotal less the total, each as stored, so the three
    // rows add up (the discount itself is taken before tax and may round to a halala more).
    double shownDiscount() const;
    double orderGrandTotal() const { return figures().netDue; }
    // The lines' profit at their cached costs, less the discount's share before tax.
    double orderProfit() const;
    // What the invoice carries: the discount before tax as its fixed discount and no rate, so its net total
    // is the grand total shown.
    void applyDiscountToDocument(TradeDocument& document) const;
    // "الخصم 10%" while a percent counts, else "الخصم".
    std::string discountRowLabel() const;

    // ---- the lines ----
    // Adds one portion of a menu item, merged into the first line of the same item and note. The item's
    // excise is looked up once (exciseOf may throw: then nothing is added and the error reaches the caller,
    // so no excise item is ever sold without its excise). Returns the line's key.
    std::uint64_t addMenuItemLine(const Item& item, const AddonChoice& choice, const CartTaxes& taxes,
                                  const std::function<double(const Item&)>& exciseOf);
    // Splits up to `available` of the line into add-on lines; true when the line itself went.
    bool applyAddonChoicesToLine(std::uint64_t key, const std::vector<AddonChoice>& choices, double available, bool vatOn,
                                 bool pricesIncludeTax);
    void increaseQuantity(std::uint64_t key);
    // qty − 1 above 1, else the line goes.
    CartChange decreaseQuantity(std::uint64_t key, SentCuts cuts = SentCuts::refuse);
    // A typed quantity (1 when it is not above 0); below what was sent it is refused unless allowed.
    CartChange setQuantity(std::uint64_t key, double qty, SentCuts cuts = SentCuts::refuse);
    // The price from an amount typed with its tax.
    void setPriceFromTaxInclusive(std::uint64_t key, double amount);

    // ---- the kitchen ----
    KitchenLines unsentOrderLines() const;
    void markOrderLinesSent();
    // Only the given entries of unsentOrderLines (their positions there) now count as sent: what printed.
    void markUnsentLinesSent(const std::vector<std::size_t>& unsentPositions);
    // Appends the lines of a saved order (rows of rest_order_lines joined with the items).
    void restoreOrderLines(const Rows& rows);

    // ---- the customer ----
    void setOrderCustomer(const Partner& partner);
    void clearCustomer() { customer_.reset(); }
    // The next order starts with the walk-in customer (or none) and both typed fields empty.
    void backToWalkIn(const std::optional<Partner>& walkIn);
    // The typed name and phone of a sale to the walk-in customer (or to nobody), when either is given.
    std::optional<std::pair<std::string, std::string>> typedCustomerDetails() const;
    bool canOpenCustomerCard(const SignedInUser* user) const;

    // ---- texts ----
    // "صالة — طاولة 3" (the table's name from the loaded rows), "سفري"; Arabic, for one tr by the screen.
    std::string orderTitle(const std::vector<std::pair<std::int64_t, std::string>>& tableNames) const;
    // The add-on groups a line may still take: its item's groups that are not required.
    std::vector<AddonGroup> addonGroupsOfLine(std::uint64_t key) const;

    // ---- the order's state changes, one per event ----
    void chooseOrderType(const std::string& type);
    // The cart shows a table's order: the saved lines of its open order, or an empty cart. The discount of
    // the order shown before goes with it; the table's own is set after (setDiscount).
    CartChange openTable(std::int64_t tableId, std::optional<std::int64_t> openOrderId, const Rows& savedLines,
                         SentCuts cuts = SentCuts::refuse);
    // The order being taken, not yet saved, is for a free table: its lines stay, it becomes a dine-in order.
    void seatAtTable(std::int64_t tableId);
    // After save and send: the saved order's id; what was unsent counts as sent once its tickets are out.
    void orderSent(std::int64_t orderId, bool hadUnsentLines);
    void resetAfterCheckout(const std::string& defaultType);
    CartChange holdOrder(const std::string& defaultType, SentCuts cuts = SentCuts::refuse);
    CartChange resumeHeldOrder(const std::vector<DocumentLine>& lines, std::optional<std::string> note,
                               SentCuts cuts = SentCuts::refuse);
    void setNote(const std::string& text);
    // Kept within 0..100 and 0..subtotal as entered, so the invoice never gets a discount it must refuse.
    void setDiscount(double percent, double value);
    // What the saved order's rows hold of every line: its sent quantity, and the part not sent that is stored
    // unsent (an unprinted ticket's, or read back from the order), never more than the line still has. A
    // line taken in since the last send has nothing stored unsent.
    struct StoredPart {
        DocumentLine line;
        double sent = 0, unsent = 0;
    };
    std::vector<StoredPart> storedParts() const;
    // The rows were written from the cart as it is (a send writes every part): its unsent parts are stored.
    void unsentPartsStored();
    // The rows were written from storedParts: what is stored unsent is at most what each line still has.
    void storedPartsWritten();

private:
    std::uint64_t appendLine(DocumentLine line, std::optional<std::size_t> at = std::nullopt);
    std::vector<SentCut> cutsOfDroppingAll() const;
    void dropAllLines();
    std::size_t indexOf(std::uint64_t key) const;

    std::string orderType_;
    std::optional<std::int64_t> tableId_;
    std::optional<std::int64_t> openOrderId_;
    std::vector<RestaurantLine> lines_;
    std::map<std::uint64_t, double> sentQty_;
    std::map<std::uint64_t, double> storedUnsent_;
    std::optional<std::string> note_;
    double discountPercent_ = 0;
    double discountValue_ = 0;
    std::optional<Partner> customer_;
    std::optional<std::int64_t> costCenterId_;
    std::uint64_t nextKey_ = 1;
};

// "صالة", "سفري", "توصيل"; anything else "صالة".
std::string orderTypeCaption(const std::string& type);
// rest.default_order_type when it is one of the three types, else "dine_in".
std::string defaultOrderType(const LedgerSettings& settings);
// Split at ، , ؛ ; and line breaks; trimmed; empty pieces and repeats dropped; order kept.
std::vector<std::string> parseQuickNotes(const std::string& text);
// The excise look-up of the cart over the company file.
std::function<double(const Item&)> itemExciseLookup(DataGateway& gateway);

}  // namespace tesvar
