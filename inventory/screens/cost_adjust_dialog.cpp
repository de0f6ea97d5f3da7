/*
 * Lets the user replace an item's cost and stores it through CostAdjustmentService.
 * openCostAdjustDialog sums the stock, builds a CostAdjustDialogState, gets a number from the
 * dialog or from `ask`, then writes it and reloads the caller's item and stock rows. The dialog
 * works on its own copy of the state, so the chosen number comes back through result().
 * itemCostRow knows nothing of the dialog: its button just calls the callback it was given.
 */
#include "inventory/screens/cost_adjust_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/format/numbers.h"
#include "core/text/translation.h"
#include "database/gateway/data_gateway.h"
#include "inventory/catalogue/item_service.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {

CostAdjustDialog::CostAdjustDialog(CostAdjustDialogState state, QColor accent, QWidget* parent)
    : QDialog(parent), state_(std::move(state)) {
    setObjectName(QStringLiteral("cost-adjust-dialog"));
    setWindowTitle(trq("تعديل سعر التكلفة") + QStringLiteral(" — ") + qs(state_.item().name));
    setFixedWidth(420);
    auto* column = new QVBoxLayout(this);
    auto* field = new AppTextField(AppTextFieldOptions{.numeric = true,
                                                       .onChanged = [this](const QString& t) { setText(t); },
                                                       .autofocus = true});
    field->setObjectName(QStringLiteral("item-cost-new"));
    field->setText(qs(state_.text));
    auto* label = new QLabel(trq("التكلفة الجديدة") + QStringLiteral(" (") + trq(state_.item().unit1) + QStringLiteral(")"));
    column->addWidget(label);
    column->addWidget(field);
    auto* stock = new QLabel(qs(tesvar::tr(state_.stockLine())));
    stock->setStyleSheet(QStringLiteral("color: grey;"));
    column->addWidget(stock);
    difference_ = new QLabel;
    difference_->setObjectName(QStringLiteral("difference"));
    QFont bold = difference_->font();
    bold.setBold(true);
    difference_->setFont(bold);
    column->addWidget(difference_);
    auto* note = new HintNote(state_.note(), accent);
    column->addWidget(note);
    const DialogButtonRow buttons = dialogButtonRow(this, std::string(CostAdjustDialogState::kCancel),
                                                    std::string(CostAdjustDialogState::kApply));
    apply_ = buttons.accept;
    apply_->setObjectName(QStringLiteral("item-cost-apply"));
    setButtonRole(apply_, ButtonRole::primary);
    // Drops the connections from this button to the dialog, so that the handler below alone
    // decides when it closes. A leftover connection to accept() would close it with result_ still
    // empty, which the caller treats as a cancel.
    disconnect(apply_, nullptr, this, nullptr);
    // The number is worked out at the click, from the text as it then stands. Without a valid
    // number the dialog stays open.
    connect(apply_, &QPushButton::clicked, this, [this] {
        result_ = state_.newCost();
        if (result_) accept();
    });
    column->addLayout(buttons.layout);
    // Must come after difference_ and apply_ are set, because update() dereferences both. It gives
    // the label and the button their state before the first keystroke.
    update();
}

void CostAdjustDialog::setText(const QString& text) {
    state_.text = text.toStdString();
    update();
}

// Brings the difference label and the apply button in line with state_. Every change to
// state_.text has to be followed by this call, as setText does, or the two show the previous
// number.
void CostAdjustDialog::update() {
    const std::optional<std::string> difference = state_.differenceText();
    difference_->setVisible(difference.has_value());
    // With no difference the label is hidden and keeps its old text and colour; both are set again
    // before it next shows. A negative difference is red, any other green.
    if (difference) {
        difference_->setText(qs(tesvar::tr(*difference)));
        difference_->setStyleSheet(QStringLiteral("color: %1;").arg(state_.differenceNegative() ? "#C62828" : "#2E7D32"));
    }
    apply_->setEnabled(state_.canApply());
}

bool openCostAdjustDialog(QWidget* context, std::shared_ptr<DataGateway> gateway, const InventoryContext& inventory, Item& item,
                          Rows& stockRows, std::optional<std::int64_t> userId, QColor accent,
                          std::function<std::optional<double>(CostAdjustDialogState&)> ask) {
    // An item that has no id yet has no stored cost to adjust, so nothing is asked.
    if (!item.id) return false;
    double quantity = 0;
    // Rows of 3 and 4.5 give 7.5; no rows give 0.
    for (const Row& r : stockRows) quantity += r.number("qty");
    std::function<double(double)> preview;
    if (gateway) {
        // The captures are copies, so the preview relies on no local of this function. A failed
        // preview counts as 0 instead of letting an exception escape while the user types.
        preview = [gateway, inventory, id = *item.id](double cost) {
            try {
                return CostAdjustmentService(gateway.get(), inventory).previewCostChange(id, cost);
            } catch (...) {
                return 0.0;
            }
        };
    }
    CostAdjustDialogState state(item, quantity, inventory.ledger.settingOr("system.inventory_method") == "perpetual", preview);
    std::optional<double> cost;
    if (ask) {
        cost = ask(state);
    } else {
        // exec() blocks until the dialog closes, and the result is copied out before the dialog is
        // destroyed at the end of this block.
        CostAdjustDialog dialog(state, accent, context);
        if (dialog.exec() == QDialog::Accepted) cost = dialog.result();
    }
    // A cancel ends here without a message; nothing has been written.
    if (!cost) return false;
    try {
        CostAdjustmentService service(gateway.get(), inventory);
        service.adjustItemCost(*item.id, std::string(kCardReason), userId, *cost);
        ItemService items(gateway.get(), inventory);
        // Reads the costs back after the adjustment, so the card shows what was stored and not the
        // number typed. If the item isn't found, its old costs stay and the stock rows are still
        // reloaded.
        if (const auto fresh = items.getItemById(*item.id)) {
            item.avg_cost = fresh->avg_cost;
            item.last_cost = fresh->last_cost;
            item.max_cost = fresh->max_cost;
        }
        stockRows = items.itemStockAndCostByWarehouse(*item.id);
    } catch (const std::exception& e) {
        showToast(context, e.what(), true);
        return false;
    }
    showToast(context, state.doneText(*cost));
    return true;
}

// Returns null when ItemCostRow::of yields no row, so the caller must check before placing the
// widget.
QWidget* itemCostRow(const Item& item, const InventoryContext& inventory, std::function<void()> onAdjust, QWidget* parent) {
    const std::optional<ItemCostRow> row = ItemCostRow::of(item, inventory);
    if (!row) return nullptr;
    auto* line = new QWidget(parent);
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    // Keeps the part before the first " / " so the translated unit can follow it: "12.50 / box"
    // gives "12.50". Without a separator, find returns npos and the whole value is kept.
    const std::string value = row->value.substr(0, row->value.find(" / "));
    auto* text = new QLabel(qs(value) + QStringLiteral(" / ") + trq(item.unit1));
    text->setObjectName(QStringLiteral("item-cost-value"));
    QFont bold = text->font();
    bold.setBold(true);
    text->setFont(bold);
    layout->addWidget(text);
    if (row->canAdjust) {
        auto* button = new QPushButton(kitIcon("coins"), trq(std::string(ItemCostRow::kButton)));
        button->setObjectName(QStringLiteral("item-cost-adjust"));
        // `line` is the context object, so the connection ends with the row. An empty callback
        // makes the click do nothing.
        QObject::connect(button, &QPushButton::clicked, line, [onAdjust = std::move(onAdjust)] {
            if (onAdjust) onAdjust();
        });
        layout->addWidget(button);
    }
    layout->addStretch();
    return new LabeledField(std::string(ItemCostRow::kLabel), line, 120, {}, parent);
}

}  // namespace tesvar
