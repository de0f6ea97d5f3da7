/*
 * Edits the stock of one item in one warehouse through a modal dialog. adjustItemStockDialog loads
 * the state first and then builds the dialog over it; typed text flows straight into that state,
 * and save() asks the state to store it and turns the answer into an error line, a toast or a
 * close. The caller learns the outcome from changed().
 */
#include "inventory/screens/item_stock_adjust_dialog.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/errors/errors.h"
#include "core/text/translation.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {

ItemStockAdjustDialog::ItemStockAdjustDialog(ItemStockAdjustState state, QWidget* parent)
    : QDialog(parent), state_(std::move(state)) {
    setObjectName(QStringLiteral("item-stock-adjust-dialog"));
    setWindowTitle(trq("تعديل الكمية والتكلفة"));
    setMinimumWidth(400);
    auto* column = new QVBoxLayout(this);
    column->addWidget(new QLabel(trq("الكمية الجديدة"), this));
    quantity_ = new AppTextField(AppTextFieldOptions{
        .numeric = true, .onChanged = [this](const QString& t) { state_.quantityText = t.toStdString(); }, .autofocus = true});
    quantity_->setObjectName(QStringLiteral("stock-adjust-qty"));
    quantity_->setText(qs(state_.quantityText));
    column->addWidget(quantity_);
    // cost_ stays null when the state hides costs, so users of costField() must test it first.
    if (state_.showsCost()) {
        column->addWidget(new QLabel(trq("تكلفة الوحدة"), this));
        cost_ = new AppTextField(
            AppTextFieldOptions{.numeric = true, .onChanged = [this](const QString& t) { state_.costText = t.toStdString(); }});
        cost_->setObjectName(QStringLiteral("stock-adjust-cost"));
        cost_->setText(qs(state_.costText));
        column->addWidget(cost_);
    }
    error_ = new QLabel(this);
    error_->setObjectName(QStringLiteral("stock-adjust-error"));
    error_->setWordWrap(true);
    setTextTone(error_, Tone::danger, true);
    error_->hide();
    column->addWidget(error_);
    const DialogButtonRow buttons = dialogButtonRow(this, "إلغاء", "حفظ");
    save_ = buttons.accept;
    save_->setObjectName(QStringLiteral("stock-adjust-save"));
    setButtonRole(save_, ButtonRole::primary);
    // Drops the button's existing connections to the dialog, so that a click goes through save()
    // alone: a refused entry has to leave the dialog open.
    disconnect(save_, nullptr, this, nullptr);
    connect(save_, &QPushButton::clicked, this, [this] { save(); });
    column->addLayout(buttons.layout);
}

bool ItemStockAdjustDialog::save() {
    const std::optional<bool> saved = state_.save();
    // An empty result means refusal. A result holding false is no error: it means that nothing
    // changed.
    if (!saved) {
        error_->setText(trq(state_.errorLine()));
        error_->show();
        return false;
    }
    changed_ = *saved;
    // The toast goes on the parent because accept() closes this dialog next; the dialog itself
    // serves only when it has no parent.
    if (changed_) showToast(parentWidget() ? parentWidget() : this, tesvar::tr(state_.doneText()));
    if (changed_) accept();
    else reject();
    return changed_;
}

bool adjustItemStockDialog(QWidget* context, std::shared_ptr<DataGateway> gateway, InventoryContext inventory,
                           std::optional<std::int64_t> userId, std::int64_t itemId, const std::string& itemName,
                           std::int64_t warehouseId, const std::string& warehouseName) {
    if (!gateway) {
        showToast(context, tesvar::tr(std::string(kNoDatabaseMessage)), true);
        return false;
    }
    // Loading comes before the dialog is built, since the constructor reads quantityText and
    // showsCost() just once. A load that throws ends in an error toast and false, with no dialog
    // shown.
    ItemStockAdjustState state(std::move(gateway), std::move(inventory), userId, itemId, itemName, warehouseId, warehouseName);
    try {
        state.load();
    } catch (const std::exception& e) {
        showToast(context, tesvar::tr(e.what()), true);
        return false;
    }
    ItemStockAdjustDialog dialog(std::move(state), context);
    dialog.exec();
    return dialog.changed();
}

}  // namespace tesvar
