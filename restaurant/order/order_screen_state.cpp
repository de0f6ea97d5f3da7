/*
 * Decides from settings, the cart and typed text what the order screen shows and permits, and
 * hands back captions, options or refusals. Settings are held as a copy, so a changed switch
 * counts only after setSettings, whereas mayUse_ is asked afresh. The busy flag governs pay
 * buttons and pay keys alike. The cart comes in with each call and is not kept; adding an item and
 * changing a price try the change on a copy before touching it.
 */
#include "restaurant/order/order_screen_state.h"

#include <algorithm>
#include <cmath>

#include "accounting/payments/payment_methods.h"
#include "core/format/numbers.h"
#include "core/text/translation.h"
#include "core/format/utf8.h"
#include "pos/keys/pos_key_bindings.h"

namespace tesvar {
namespace {

// A missing key reads as off, and so does any value other than exactly "1" or "true", such as
// "True" or "yes".
bool orderFlagOn(const LedgerSettings& settings, const std::string& key) {
    const auto it = settings.find(key);
    return it != settings.end() && (it->second == "1" || it->second == "true");
}

}  // namespace

int orderMenuColumns(double panelWidth) {
    // A 500 wide panel gives 4 columns; 100 would give 0 and is raised to 2, 2000 would give 16
    // and is cut to 9. The lower bound also keeps the division by columns in orderTileHeight away
    // from zero.
    return std::clamp(int(std::floor(panelWidth / 120)), 2, 9);
}

double orderTileHeight(double panelWidth, int columns, double fontPlus) {
    // With width 500, 4 columns and fontPlus 0, the width's share is (500 - 24) / 4 / 1.4 = 85 and
    // the text needs 69.1, so 85 wins. At fontPlus 5 the text needs 90.85 and takes over.
    const double byWidth = (panelWidth - (columns - 1) * 8) / columns / 1.4;
    const double byText = (3 * fontPlus + 38) * 1.45 + 14;
    return std::max(byWidth, byText);
}

RestaurantOrderScreenState::RestaurantOrderScreenState(LedgerSettings settings, std::function<bool()> mayUse)
    : settings_(std::move(settings)), mayUse_(std::move(mayUse)) {}

std::vector<std::string> RestaurantOrderScreenState::shownPayMethods() const {
    std::vector<std::string> out;
    for (const char* m : {"cash", "card", "credit"})
        if (orderFlagOn(settings_, std::string("pos.pay.") + m)) out.push_back(m);
    return out;
}

std::vector<OrderPayButton> RestaurantOrderScreenState::payButtons() const {
    // mayUse_ is tested before the call because calling an empty std::function throws; without one
    // the buttons stay disabled. It is asked once, so all buttons of a call agree.
    const bool enabled = !busy_ && mayUse_ && mayUse_();
    const std::vector<std::string> methods = shownPayMethods();
    std::vector<OrderPayButton> out;
    const auto nonCredit = std::count_if(methods.begin(), methods.end(), [](const std::string& m) { return m != "credit"; });
    // Cash with card counts 2 and gets the split button; cash with credit counts 1 and does not. A
    // missing pos.disable_multi_pay leaves splitting available.
    if (nonCredit >= 2 && !orderFlagOn(settings_, "pos.disable_multi_pay")) out.push_back({"split", tr("دفع متعدد"), enabled});
    for (const std::string& m : methods) {
        const std::string custom = paymentMethodLabel(m, "");
        std::string label;
        // A custom label gets the pay verb in front, except for credit, where it stands alone.
        if (!custom.empty()) label = m == "credit" ? custom : tr("دفع") + " " + custom;
        else label = tr(m == "cash" ? "دفع نقداً" : m == "card" ? "دفع بطاقة" : "آجل");
        out.push_back({m, label, enabled});
    }
    return out;
}

OrderKeyDecision RestaurantOrderScreenState::payKey(const std::string& method, bool cartHasLines) const {
    // Both members stay empty here, so the key does nothing and shows nothing; the later exits
    // always fill one of them.
    if (!cartHasLines || busy_) return {};
    if (!orderFlagOn(settings_, "pos.pay." + method)) return {std::nullopt, paymentMethodOffMessage(method)};
    if (!mayUse_ || !mayUse_()) return {std::nullopt, tr("لا تملك صلاحية استخدام نقطة البيع")};
    return {method, std::nullopt};
}

std::optional<RestaurantOrderScreenState::TenderShown> RestaurantOrderScreenState::tenderShown(std::string_view paidText,
                                                                                               const CartFigures& figures) {
    // Text that is no number hides the box instead of raising a message; cashTenderRefusal is
    // where the same text is refused.
    if (utf8::trim(paidText).empty() || !parseTypedAmount(paidText)) return std::nullopt;
    const TenderFigures t = tenderFigures(paidText, figures);
    return TenderShown{formatAmount(fromHalalas(t.shown())), t.changeDue()};
}

std::optional<std::string> RestaurantOrderScreenState::cashTenderRefusal(std::string_view paidText, const CartFigures& figures) {
    // An empty box is no refusal: cash can be taken without typing what was handed over.
    if (utf8::trim(paidText).empty()) return std::nullopt;
    if (!parseTypedAmount(paidText)) return tr("المدفوع ليس رقماً");
    const TenderFigures t = tenderFigures(paidText, figures);
    if (t.changeDue()) return std::nullopt;
    // Change due has been ruled out above, so shown() is the amount still missing.
    return tr("المدفوع أقل من الإجمالي بـ ") + formatAmount(fromHalalas(t.shown()));
}

std::string RestaurantOrderScreenState::heldButtonText(int heldCount) {
    if (heldCount > 0) return tr("الطلبات المعلّقة (") + std::to_string(heldCount) + ")";
    return tr("الطلبات المعلّقة");
}

std::string RestaurantOrderScreenState::noteButtonText(const RestaurantCart& cart) {
    // editOrderNote can store an empty text, so a note that is present but empty must count as
    // none.
    const bool hasNote = cart.note() && !cart.note()->empty();
    return tr(hasNote ? "ملاحظة ✓" : "ملاحظة الطلب");
}

bool RestaurantOrderScreenState::flag(const std::string& key) const { return orderFlagOn(settings_, key); }

bool RestaurantOrderScreenState::asksAddonsOnAdd(const std::vector<AddonGroup>& groups) const {
    if (groups.empty()) return false;
    if (flag("rest.addons_on_add")) return true;
    return std::any_of(groups.begin(), groups.end(), [](const AddonGroup& g) { return g.isRequired; });
}

void RestaurantOrderScreenState::addMenuItemToOrder(RestaurantCart& cart, const Item& item,
                                                    const std::optional<std::vector<AddonChoice>>& choices,
                                                    const std::function<double(const Item&)>& exciseOf) const {
    // Worked on a copy: a failing excise look-up in the middle of several choices adds none of them.
    RestaurantCart next = cart;
    if (!choices || choices->empty()) {
        next.addMenuItemLine(item, AddonChoice{{}, 0, 1}, taxes(), exciseOf);
    } else {
        for (const AddonChoice& choice : *choices) next.addMenuItemLine(item, choice, taxes(), exciseOf);
    }
    cart = std::move(next);
}

std::optional<std::string> RestaurantOrderScreenState::lineAddonsRefusal(const RestaurantCart& cart, std::uint64_t key) {
    // This comes before the quantity test so that a key no longer in the cart is not reported as
    // sent in full.
    if (!cart.findLine(key)) return std::nullopt;
    // Quantities are doubles, so a remainder below the epsilon counts as nothing left to send.
    if (cart.unsentQty(key) < kCartQtyEpsilon) return tr(kLineSentInFull);
    return std::nullopt;
}

AddonsPickerOptions RestaurantOrderScreenState::lineAddonsOptions(const RestaurantCart& cart, std::uint64_t key) const {
    AddonsPickerOptions options;
    const auto it = settings_.find("rest.quick_notes");
    // Only a missing key brings in the built-in list; a stored value is parsed as it stands, even
    // when blank.
    options.quickNotes = parseQuickNotes(it == settings_.end() ? std::string(kDefaultQuickNotes) : it->second);
    options.withNote = true;
    // For a line of 5 with 2 already sent, the picker shares out 3.
    options.quantity = cart.unsentQty(key);
    options.totalQuantity = options.quantity;
    return options;
}

bool RestaurantOrderScreenState::applyLineAddons(RestaurantCart& cart, std::uint64_t key,
                                                 const std::vector<AddonChoice>& choices) const {
    const bool vatOn = flag("tax.enabled");
    // The price-includes switch is passed on only while VAT is on, so a leftover
    // tax.price_includes has no effect with tax.enabled off.
    return cart.applyAddonChoicesToLine(key, choices, cart.unsentQty(key), vatOn, vatOn && flag("tax.price_includes"));
}

std::vector<std::int64_t> RestaurantOrderScreenState::addonItemsToFetch(const RestaurantCart& cart,
                                                                        const std::vector<std::int64_t>& ids) {
    std::vector<std::int64_t> out;
    // With ids 7, 3, 7 and item 3 already in the map, the result is 7 alone. An item stored with
    // no groups also counts as looked up and is not fetched again.
    for (const std::int64_t id : ids)
        if (!cart.addonGroupsByItem.contains(id) && std::find(out.begin(), out.end(), id) == out.end()) out.push_back(id);
    return out;
}

std::optional<std::string> RestaurantOrderScreenState::lastLinePriceRefusal(const RestaurantCart& cart) const {
    if (!flag("rest.enable_price_edit")) return tr(kRestPriceEditOff);
    if (cart.lines().empty()) return tr(kOrderEmpty);
    return std::nullopt;
}

LineNumberDialog RestaurantOrderScreenState::priceDialogOf(const DocumentLine& line) {
    LineNumberDialog d;
    // The second tax is applied first and tax_rate on top of it, so the two compound: rates of 100
    // and 15 give 2 × 1.15 = 2.3, and a price of 10 starts the dialog at 23.
    d.factor = (1 + line.tax2_rate / 100) * (1 + line.tax_rate / 100);
    d.title = "سعر " + line.item_name + (d.factor > 1 ? " (شامل الضريبة)" : "");
    d.start = line.price * d.factor;
    return d;
}

LineNumberDialog RestaurantOrderScreenState::quantityDialogOf(const DocumentLine& line) {
    return {"كمية " + line.item_name, line.qty, 1};
}

CartChange RestaurantOrderScreenState::setLastLineQuantity(RestaurantCart& cart, double typed) {
    // back() on an empty vector is undefined, so the empty cart has to leave here.
    if (cart.lines().empty()) return {false, {}};
    return cart.setQuantity(cart.lines().back().key, typed);
}

void RestaurantOrderScreenState::editOrderNote(RestaurantCart& cart, const std::optional<std::string>& typed) {
    // No value leaves the note alone, while text of blanks only is trimmed to empty and replaces
    // it.
    if (typed) cart.setNote(std::string(utf8::trim(*typed)));
}

std::string invoiceComplianceLabel(ZatcaPhase phase) {
    switch (phase) {
        case ZatcaPhase::phase2: return "الفاتورة متوافقة مع المرحلة الثانية";
        case ZatcaPhase::phase1: return "الفاتورة متوافقة مع المرحلة الأولى";
        case ZatcaPhase::off: break;
    }
    return "فاتورة";
}

std::string priceUnderCapMessage(double cap, double lowestWithTax) {
    return tr("سقف الخصم المسموح لك ") + formatNumberTrimmed(cap) + tr("٪ — أقل سعر تقبله ") + formatAmount(lowestWithTax);
}

bool RestaurantOrderScreenState::changeLinePrice(RestaurantCart& cart, std::uint64_t key, double typedWithTax,
                                                 double listPrice, const LineChangeGate& gate) const {
    // This points into the caller's cart and is read again further down, so the cart must not be
    // changed before the last step.
    const RestaurantLine* found = cart.findLine(key);
    if (!found) return false;
    if (!orderFlagOn(settings_, "rest.enable_price_edit")) {
        gate.toast(tr(kRestPriceEditOff), true);
        return false;
    }
    if (!gate.mayEditPrice()) {
        gate.toast(tr(gate.priceRefusal()), true);
        return false;
    }
    // The typed amount carries the line's taxes; the cart's own conversion gives the price before them.
    RestaurantCart trial = cart;
    trial.setPriceFromTaxInclusive(key, typedWithTax);
    const double newPrice = trial.findLine(key)->line.price;
    if (const auto cap = gate.discountCap()) {
        // Floor and new price are both compared before tax. With a list price of 100 and a cap of
        // 10 the floor is 90, so 89.99 is refused and 90 passes; the small slack below absorbs
        // rounding left by taking the tax out of the typed amount.
        const double lowest = listPrice * (1 - *cap / 100);
        if (newPrice < lowest - 1e-9) {
            // The clerk types prices with tax, so the floor is put on a copy of the line to be
            // quoted with that line's own taxes.
            DocumentLine atLowest = found->line;
            atLowest.price = lowest;
            gate.toast(priceUnderCapMessage(*cap, RestaurantCart::taxInclusiveUnitPrice(atLowest)), true);
            return false;
        }
    }
    // The gate works on a copy, so its refusal leaves the cart as it was; the cart changes only
    // afterwards, by the same conversion the trial used.
    DocumentLine line = found->line;
    if (!gate.changePrice(line, newPrice)) return false;
    cart.setPriceFromTaxInclusive(key, typedWithTax);
    return true;
}

}  // namespace tesvar
