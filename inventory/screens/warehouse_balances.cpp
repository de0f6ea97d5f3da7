/*
 * Shows how much of one item each warehouse holds, as a panel that can sit inside other windows
 * and as a dialog that finds the item first. The panel queues one read on the event loop and then
 * draws from its state object. The dialog builds its header and search field once and redraws only
 * the area below them. A picked item goes through chooseItem into the state, and drawItem then
 * places a new panel for it. The item service is passed by reference, so it has to outlive the
 * panel's queued read.
 */
#include "inventory/screens/warehouse_balances.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QToolButton>
#include <QVBoxLayout>

#include "inventory/catalogue/item_service.h"
#include "inventory/screens/item_pick_field.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/state/colors.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {

namespace {

// Builds a style sheet colour whose alpha is the percentage as a fraction: 40 gives 0.4 and 8
// gives 0.08. Dividing by 100.0 matters, because integer division would turn every percentage
// below 100 into 0.
QString tinted(QColor colour, int percent) {
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(colour.red()).arg(colour.green()).arg(colour.blue()).arg(percent / 100.0);
}

}  // namespace

WarehouseStockPanel::WarehouseStockPanel(ItemService& items, std::int64_t itemId, std::optional<std::int64_t> documentWarehouseId,
                                         std::string unitName, QColor accent, bool showWhenSingle, QWidget* parent)
    : QWidget(parent), state_(documentWarehouseId, std::move(unitName), showWhenSingle), accent_(accent) {
    setObjectName(QStringLiteral("warehouse-stock-panel"));
    host_ = new QVBoxLayout(this);
    host_->setContentsMargins(0, 0, 0, 0);
    // The panel is the context object of the queued call, so Qt drops the call if the panel is
    // destroyed before it runs. The item id is copied into the lambda, while the service is only
    // referenced.
    QMetaObject::invokeMethod(this, [this, &items, itemId] {
        state_.load(items, itemId);
        draw();
    }, Qt::QueuedConnection);
}

void WarehouseStockPanel::draw() {
    clearLayout(host_);
    // With nothing to show, the panel stays in its parent's layout as an empty widget without
    // margins.
    if (!state_.visible()) return;
    auto* frame = new QFrame;
    frame->setObjectName(QStringLiteral("panelFrame"));
    // The selector by object name keeps the border on this frame; a bare border rule would also
    // reach the labels inside it.
    frame->setStyleSheet(QStringLiteral("#panelFrame { border: 1px solid %1; border-radius: 6px; }").arg(tinted(accent_, 40)));
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new QWidget;
    header->setObjectName(QStringLiteral("panelHeader"));
    header->setStyleSheet(QStringLiteral("#panelHeader { background: %1; }").arg(tinted(accent_, 8)));
    auto* headerLine = new QHBoxLayout(header);
    auto* icon = new QLabel;
    icon->setPixmap(kitIcon("building-warehouse", accent_).pixmap(18, 18));
    headerLine->addWidget(icon);
    auto* title = new QLabel(trq(std::string(WarehouseStockPanelState::kTitle)));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    // The title takes all the spare width, which pushes the total to the far end of the header.
    headerLine->addWidget(title, 1);
    auto* total = new QLabel(trq(std::string(WarehouseStockPanelState::kTotalLabel)) + QStringLiteral(": ") + qs(state_.totalText()));
    total->setObjectName(QStringLiteral("total"));
    total->setFont(bold);
    headerLine->addWidget(total);
    column->addWidget(header);
    // An item without lines still gets the header with its total, and this note in place of the
    // rows.
    if (state_.lines().empty()) {
        auto* none = new QLabel(trq(std::string(WarehouseStockPanelState::kEmpty)));
        none->setStyleSheet(QStringLiteral("color: grey; padding: 8px;"));
        column->addWidget(none);
    }
    int index = 0;
    for (const WarehouseStockLine& l : state_.lines()) {
        auto* row = new QWidget;
        // The number makes each name unique (line-0, line-1 and so on), and the row's own style
        // rule below selects by that name.
        row->setObjectName(QStringLiteral("line-%1").arg(index++));
        if (l.documentWarehouse) row->setStyleSheet(QStringLiteral("#%1 { background: %2; }").arg(row->objectName(), tinted(kPaidMarkColor, 10)));
        auto* line = new QHBoxLayout(row);
        auto* label = new QLabel(qs(l.warehouse));
        label->setObjectName(QStringLiteral("warehouse"));
        label->setWordWrap(true);
        // Long warehouse names wrap but stop at two text lines: with a line spacing of 16 pixels
        // the limit is 16 * 2 + 4 = 36.
        label->setMaximumHeight(label->fontMetrics().lineSpacing() * 2 + 4);
        QFont nameFont = label->font();
        nameFont.setBold(l.documentWarehouse);
        label->setFont(nameFont);
        line->addWidget(label);
        // The separator dot belongs to the branch label, so a warehouse without a branch shows no
        // stray dot.
        if (!l.branch.empty()) {
            auto* branch = new QLabel(QStringLiteral("  ·  ") + qs(l.branch));
            QFont small = branch->font();
            small.setPointSizeF(small.pointSizeF() * 0.85);
            branch->setFont(small);
            branch->setStyleSheet(QStringLiteral("color: grey;"));
            line->addWidget(branch);
        }
        // The stretch comes before the chip and the quantity, so both sit at the far end whether
        // or not the row has a branch or a chip.
        line->addStretch(1);
        if (l.documentWarehouse) {
            auto* chip = new QLabel(trq(std::string(WarehouseStockPanelState::kDocumentWarehouse)));
            chip->setObjectName(QStringLiteral("documentWarehouse"));
            QFont small = chip->font();
            small.setPointSizeF(small.pointSizeF() * 0.8);
            chip->setFont(small);
            // One argument fills both places marked %1, so text and border share the colour.
            chip->setStyleSheet(QStringLiteral("color: %1; border: 1px solid %1; border-radius: 4px; padding: 0 4px;").arg(kPaidMarkColor.name()));
            line->addWidget(chip);
        }
        auto* qty = new QLabel(qs(l.qtyText));
        qty->setObjectName(QStringLiteral("qty"));
        qty->setFont(bold);
        qty->setStyleSheet(QStringLiteral("color: %1;").arg((l.positive ? kPaidMarkColor : kRemoveMarkColor).name()));
        // Trailing alignment follows the layout direction: the right edge in a left-to-right
        // layout, the left edge in a right-to-left one.
        qty->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
        line->addWidget(qty);
        column->addWidget(row);
    }
    // The frame was created without a parent; adding it to the layout makes the panel its owner.
    host_->addWidget(frame);
}

// ---- the inquiry dialog ----

WarehouseBalancesDialog::WarehouseBalancesDialog(std::shared_ptr<DataGateway> gateway, InventoryContext context,
                                                 std::optional<std::int64_t> warehouseId, QColor accent, QWidget* parent)
    : QDialog(parent), state_(std::move(gateway), std::move(context), warehouseId), accent_(accent) {
    setObjectName(QStringLiteral("warehouse-balances"));
    // Taken before any widget is built, so a failure leaves no half-made dialog. The search field
    // below uses the same reference.
    ItemService& items = state_.items();  // fails at once without a database
    setWindowTitle(trq(std::string(WarehouseBalancesState::kTitle)));
    // The maximum equals the opening size, so the dialog can be made smaller but never larger.
    setMaximumSize(560, 620);
    resize(560, 620);
    auto* column = new QVBoxLayout(this);
    auto* header = new QWidget;
    header->setObjectName(QStringLiteral("balancesHeader"));
    header->setStyleSheet(QStringLiteral("#balancesHeader { background: %1; } #balancesHeader QLabel { color: white; }").arg(accent_.name()));
    auto* headerLine = new QHBoxLayout(header);
    auto* icon = new QLabel;
    icon->setPixmap(kitIcon("building-warehouse", QColor(Qt::white)).pixmap(20, 20));
    headerLine->addWidget(icon);
    auto* title = new QLabel(trq(std::string(WarehouseBalancesState::kTitle)));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    headerLine->addWidget(title, 1);
    auto* close = new QToolButton;
    close->setObjectName(QStringLiteral("close"));
    close->setIcon(kitIcon("x", QColor(Qt::white)));
    close->setAutoRaise(true);
    close->setToolTip(trq("إغلاق"));
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    headerLine->addWidget(close);
    column->addWidget(header);
    auto* search = new ItemPickField(items, accent_, [this](const Item& item) { chooseItem(item); }, true);
    search->setObjectName(QStringLiteral("itemSearch"));
    search->setFixedWidth(532);
    column->addWidget(search);
    auto* area = new QWidget;
    // The item's part has its own layout so that drawItem can clear it without touching the header
    // or the search field.
    body_ = new QVBoxLayout(area);
    body_->setContentsMargins(0, 0, 0, 0);
    column->addWidget(area, 1);
    drawItem();
}

// A failure in the state is shown as an error toast and goes no further, so it does not escape
// into the search field's callback.
void WarehouseBalancesDialog::chooseItem(const Item& item) {
    try {
        state_.chooseItem(item);
    } catch (const std::exception& e) {
        showToast(this, e.what(), true);
    }
    // Runs after a failure too, so the area shows whatever item the state now holds.
    drawItem();
}

void WarehouseBalancesDialog::drawItem() {
    clearLayout(body_);
    const std::optional<Item>& item = state_.item();
    if (!item) {
        auto* hint = new QLabel(trq(std::string(WarehouseBalancesState::kHint)));
        hint->setObjectName(QStringLiteral("hint"));
        hint->setAlignment(Qt::AlignCenter);
        hint->setWordWrap(true);
        hint->setStyleSheet(QStringLiteral("color: grey;"));
        // The stretch lets the hint fill the whole area, which centres its text vertically as
        // well.
        body_->addWidget(hint, 1);
        return;
    }
    auto* title = new QLabel(qs(state_.itemTitle()));
    title->setObjectName(QStringLiteral("itemTitle"));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    body_->addWidget(title);
    auto* price = new QLabel(trq(std::string(WarehouseBalancesState::kPriceLabel)) + QStringLiteral(": ") + qs(state_.priceText()));
    price->setObjectName(QStringLiteral("price"));
    price->setStyleSheet(QStringLiteral("color: %1;").arg(accent_.name()));
    body_->addWidget(price);
    // The id is dereferenced unchecked, so the chosen item must be a stored one. The last argument
    // is showWhenSingle, set here because the user asked for this item's balances.
    body_->addWidget(new WarehouseStockPanel(state_.items(), *item->id, state_.warehouseId(), item->unit1, accent_, true));
    body_->addStretch();
}

}  // namespace tesvar
