/*
 * Two parts of the cashier's bar: the customer fields and the item search box. The customer view
 * writes into a shared CustomerBar, and after each action reads it back through refresh() and
 * calls changed_. The item box sends a submitted text first to the special scan lookup and a
 * picked item to CashierAdditions. In both, an exception from an action becomes a toast and the
 * owner is still told to redraw.
 */
#include "pos/entry/screens/customer_bar_view.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>

#include "core/errors/errors.h"
#include "core/text/translation.h"
#include "inventory/screens/item_search_field.h"
#include "trade/screens/partner_dialogs.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/pickers.h"

namespace tesvar {

// partners_ is built from gateway_, so gateway_ must stay declared before it. The bar is held by
// reference and must outlive the view. The right to edit partners is read once, here.
CustomerBarView::CustomerBarView(std::shared_ptr<DataGateway> gateway, LedgerContext context, CustomerBar& bar, QColor accent,
                                 std::function<void()> changed, QWidget* parent)
    : QWidget(parent), gateway_(std::move(gateway)), partners_(gateway_.get(), context), bar_(bar), accent_(accent),
      changed_(std::move(changed)), mayEditPartners_(context.allowed("partners.edit")) {
    const int level = context.scopes.securityLevel;
    // The matcher calls back when several customers fit the typed text. The answer is an index
    // into that list, so two customers with the same name stay distinct: three matches are offered
    // as 0, 1 and 2.
    matcher_ = std::make_unique<CustomerMatcher>(
        partners_,
        [this](const std::string& title, const std::vector<Partner>& same) -> std::optional<std::size_t> {
            SearchPickerOptions<std::size_t> o;
            o.title = title;
            o.accent = accent_;
            // The picker lists exactly those customers, whatever is typed in it.
            o.load = [count = same.size()](const std::string&) {
                std::vector<std::size_t> all(count);
                for (std::size_t i = 0; i < count; ++i) all[i] = i;
                return all;
            };
            o.labelOf = [same](const std::size_t& i) { return same[i].name; };
            o.subtitleOf = [same](const std::size_t& i) { return customerPickerLabel(same[i]); };
            return showSearchPicker(this, o);
        },
        level);

    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(4, 4, 4, 4);
    // Makes a button and adds it to the row at once, so the order of the calls is the order on
    // screen.
    auto tool = [this, h](const char* icon, const std::string& tip, auto action) {
        auto* b = new QToolButton;
        b->setIcon(kitIcon(icon));
        b->setToolTip(trq(tip));
        connect(b, &QToolButton::clicked, this, action);
        h->addWidget(b);
        return b;
    };
    name_ = new QLineEdit;
    name_->setPlaceholderText(trq("اسم العميل (اختياري)"));
    mobile_ = new QLineEdit;
    mobile_->setPlaceholderText(trq("جوال العميل (اختياري)"));
    card_ = name_->addAction(kitIcon("id"), QLineEdit::TrailingPosition);
    card_->setObjectName(QStringLiteral("pos-customer-card"));
    card_->setToolTip(trq("بطاقة العميل"));
    connect(card_, &QAction::triggered, this, [this] { openCustomerCard(); });
    // textEdited is sent for typing and not for setText, so refresh() can fill the fields without
    // writing back into the bar. The typed text is stored before changed_ runs, so the owner sees
    // the new value.
    for (QLineEdit* f : {name_, mobile_}) {
        connect(f, &QLineEdit::textEdited, this, [this, f](const QString& text) {
            (f == name_ ? bar_.name : bar_.mobile) = text.toStdString();
            if (changed_) changed_();
        });
        // Sent on Enter and when the field loses the focus, so a customer is matched once the text
        // is complete and not at each key.
        connect(f, &QLineEdit::editingFinished, this, [this] { leaveField(); });
        h->addWidget(f, 1);
    }
    tool("search", "اختيار عميل", [this] { pickCustomer(); });
    tool("user-plus", "إضافة عميل", [this] { addCustomer(); });
    close_ = tool("x", "رجوع إلى العميل القطاعي", [this] { backToWalkInCustomer(); });
    level_ = new QComboBox;
    // Level i stands at index i - 1 and carries i as its data; refresh() relies on this order.
    for (int i = 1; i <= 7; ++i) level_->addItem(trq("المستوى") + " " + QString::number(i), i);
    connect(level_, &QComboBox::activated, this, [this](int index) {
        bar_.priceLevelOverride = level_->itemData(index).toInt();
        if (changed_) changed_();
    });
    // The cashier's bar may move this box into its item group through levelChoice(); it is still
    // refreshed from here.
    h->addWidget(level_);
    refresh();
}

// Shared frame of the actions that can fail. The redraw and changed_ run after a failure too,
// because the action may have altered the bar before it threw.
template <class Action>
void CustomerBarView::guarded(Action&& action) {
    try {
        action();
    } catch (const std::exception& e) {
        showToast(this, errorText(e), true);
    }
    refresh();
    if (changed_) changed_();
}

void CustomerBarView::leaveField() {
    guarded([this] { matcher_->matchTypedCustomer(bar_); });
}

void CustomerBarView::pickCustomer() {
    guarded([this] {
        SearchPickerOptions<Partner> o;
        o.title = "اختيار عميل";
        o.accent = accent_;
        auto* service = &partners_;
        // The database is searched for each text the picker asks for; nothing is preloaded.
        o.load = [service](const std::string& text) { return service->searchPartners("customer", text); };
        o.labelOf = [](const Partner& p) { return p.code + " - " + p.name; };
        o.subtitleOf = [](const Partner& p) { return p.mobile.value_or(""); };
        // A picker closed without a choice leaves the bar as it was.
        if (const auto chosen = showSearchPicker(this, o)) selectCustomer(bar_, *chosen);
    });
}

void CustomerBarView::addCustomer() {
    guarded([this] {
        // The typed name and mobile are tried first. A message back means that this settled the
        // matter, and the dialog opens only without one. The return leaves just the lambda, so
        // guarded() still redraws the view.
        if (const auto toast = matcher_->addCustomerFromEntry(bar_)) {
            showToast(this, *toast, false);
            return;
        }
        if (const auto added = showQuickAddCustomerDialog(this, accent_, [this]() -> PartnerService& { return partners_; }))
            selectCustomer(bar_, *added);
    });
}

void CustomerBarView::backToWalkInCustomer() {
    // Runs outside guarded(), so the redraw and the notice to the owner are made here by hand.
    backToWalkIn(bar_);
    refresh();
    if (changed_) changed_();
}

void CustomerBarView::openCustomerCard() {
    // The order matters: the second test reads through bar_.customer, which is reached only when
    // the bar does not hold the walk-in customer.
    if (isWalkIn(bar_) || !bar_.customer->id) return;
    guarded([this] {
        // The card refuses the walk-in customer itself; a saved card comes back as stored.
        if (const auto saved = editPartnerFromDocument(this, partners_, *bar_.customer->id, accent_)) selectCustomer(bar_, *saved);
    });
}

void CustomerBarView::refresh() {
    const QString name = QString::fromStdString(bar_.name), mobile = QString::fromStdString(bar_.mobile);
    // Only a differing text is set, because setText moves the cursor to the end and would disturb
    // someone typing.
    if (name_->text() != name) name_->setText(name);
    if (mobile_->text() != mobile) mobile_->setText(mobile);
    // The way back shows for any chosen customer, while the card also needs one who is not the
    // walk-in customer, and the right to edit partners.
    close_->setVisible(bar_.customer.has_value());
    card_->setVisible(!isWalkIn(bar_) && mayEditPartners_);
    const int level = static_cast<int>(bar_.priceLevelOverride.value_or(1));
    // No override shows level 1 at index 0, and a stored 9 shows as level 7 at index 6. The limit
    // is for display; the bar keeps its own value.
    level_->setCurrentIndex(std::clamp(level, 1, 7) - 1);
}

// The lookups and additions are held by reference and must outlive the box. The search service
// uses the gateway pointer that this box keeps alive.
CashierItemBox::CashierItemBox(std::shared_ptr<DataGateway> gateway, InventoryContext context, const EntryLookups& lookups,
                               CashierAdditions& additions, QColor accent, std::function<void()> changed, QWidget* parent)
    : QWidget(parent), gateway_(std::move(gateway)), service_(gateway_.get(), context), lookups_(lookups), additions_(additions),
      changed_(std::move(changed)) {
    ItemSearchFieldOptions options;
    options.accent = accent;
    options.securityLevel = context.securityLevel();
    options.currentWarehouse = [this] { return additions_.settings().warehouseId; };  // follows the bar's choice
    // A hit that names a unit passes it on; an ordinary pick passes none and leaves the unit to
    // the addition.
    options.onPickedWithUnit = [this](const Item& item, std::optional<int> unit) { pick(item, unit); };
    options.onPicked = [this](const Item& item) { pick(item, std::nullopt); };
    options.beforeLookup = [this](const std::string& text) { return preLookup(text); };
    field_ = new ItemSearchField(service_, options);
    field_->lineEdit()->setPlaceholderText(trq("اسم المنتج / رمز الصنف / مسح الباركود"));
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(field_);
}

bool CashierItemBox::preLookup(const std::string& text) {
    try {
        const auto special = lookups_.resolveSpecialScan(text, additions_.settings().scale);
        // Neither a pack nor a scale label: false lets the ordinary item search go on with the
        // text.
        if (!special) return false;
        additions_.applySpecialScan(*special);
    } catch (const std::exception& e) {
        // A refused label still ends in true below, so its digits are not searched again as an
        // item.
        showToast(this, errorText(e), true);
    }
    if (changed_) changed_();
    return true;
}

void CashierItemBox::pick(const Item& item, std::optional<int> unit) {
    try {
        // A pick adds a quantity of 1. If the addition throws, the toast shows the reason and the
        // owner is still told to redraw.
        additions_.addItemFromCashier(item, 1, unit);
    } catch (const std::exception& e) {
        showToast(this, errorText(e), true);
    }
    if (changed_) changed_();
}

}  // namespace tesvar
