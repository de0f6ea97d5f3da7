/*
 * Lays out the cashier's bar and keeps it in step with CashierScreenState. User choices go
 * straight to the state, and the state's signals bring the redraw: a load or state change redraws
 * everything, a cart or customer change only renews the clock. The customer and item groups share
 * one box layout whose direction follows the width of the bar.
 */
#include "pos/entry/screens/cashier_bar_view.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QLabel>
#include <QResizeEvent>

#include "core/text/translation.h"
#include "pos/cart/cashier_screen_state.h"
#include "pos/entry/sale_bar.h"
#include "pos/entry/screens/customer_bar_view.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/kit_labels.h"
#include "ui/widgets/state/colors.h"
#include "ui/widgets/theme.h"

namespace tesvar {

namespace {
const QColor kPhaseOff(0x75, 0x75, 0x75);

// Fills the choice with the entries, the current one selected (none: no selection, the hint shows).
void fillChoice(QComboBox* box, const std::vector<BarChoice>& entries, std::optional<std::int64_t> current) {
    // Emptying and refilling the box changes its index several times; blocked signals keep these
    // passing values from any listener.
    box->blockSignals(true);
    box->clear();
    for (const BarChoice& c : entries) box->addItem(trq(c.name), QVariant::fromValue<qlonglong>(c.id));
    // The id is searched as the same qlonglong it was stored as. findData gives -1 for an id that
    // is not in the list, so a current choice missing from the entries also shows the hint.
    box->setCurrentIndex(current ? box->findData(QVariant::fromValue<qlonglong>(*current)) : -1);
    box->blockSignals(false);
}
}  // namespace

// The customer view must not be null, as its level choice is taken below; the item box may be, and
// then its place is left out. The state is kept by reference and must outlive the bar.
CashierBarView::CashierBarView(CashierScreenState& state, CustomerBarView* customer, CashierItemBox* itemBox, QColor accent,
                               std::function<DateTime()> clock, QWidget* parent)
    : QWidget(parent), state_(state), accent_(accent), now_(std::move(clock)) {
    setObjectName(QStringLiteral("pos-bar"));
    // The direction is the interface's: right to left in Arabic, left to right in English.
    if (!now_) now_ = [] { return localNow(); };
    // A plain QBoxLayout, because arrange() later turns its direction between a row and a column.
    groups_ = new QBoxLayout(QBoxLayout::LeftToRight, this);
    groups_->setContentsMargins(0, 0, 0, 0);

    auto* customerGroup = new QHBoxLayout;
    customerGroup->addWidget(kitIconLabel("user", accent_, 20));
    customerGroup->addWidget(customer, 1);
    warehouse_ = new QComboBox;
    warehouse_->setObjectName(QStringLiteral("pos-warehouse"));
    warehouse_->setMinimumWidth(140);
    // activated is sent for a user's choice and not for setCurrentIndex, so a redraw never writes
    // back into the state.
    connect(warehouse_, &QComboBox::activated, this, [this](int index) {
        state_.setSaleWarehouse(static_cast<std::int64_t>(warehouse_->itemData(index).toLongLong()));
    });
    customerGroup->addWidget(warehouse_);
    costCentre_ = new QComboBox;
    costCentre_->setObjectName(QStringLiteral("pos-cost-centre"));
    costCentre_->setMinimumWidth(140);
    connect(costCentre_, &QComboBox::activated, this, [this](int index) {
        state_.setCostCenter(static_cast<std::int64_t>(costCentre_->itemData(index).toLongLong()));
    });
    customerGroup->addWidget(costCentre_);
    groups_->addLayout(customerGroup, 1);

    auto* itemGroup = new QHBoxLayout;
    if (itemBox) itemGroup->addWidget(itemBox, 1);
    phaseIcon_ = new QLabel;
    itemGroup->addWidget(phaseIcon_);
    phase_ = new QLabel;
    phase_->setObjectName(QStringLiteral("pos-phase-chip"));
    itemGroup->addWidget(phase_);
    itemGroup->addWidget(new QLabel(trq("مستوى السعر")));
    // The level choice is the customer group's (it follows the customer) but stands in the item group.
    if (QComboBox* level = customer->levelChoice()) {
        // A widget can stand in only one layout, so it leaves the old one first. The customer view
        // keeps its pointer and goes on setting the level.
        if (customer->layout()) customer->layout()->removeWidget(level);
        itemGroup->addWidget(level);
    }
    clock_ = new QLabel;
    clock_->setObjectName(QStringLiteral("pos-clock"));
    // Digits and separators read left to right inside the right-to-left bar.
    clock_->setLayoutDirection(Qt::LeftToRight);
    setTextTone(clock_, Tone::muted);
    itemGroup->addWidget(clock_);
    groups_->addLayout(itemGroup, 1);

    // The lists change with the opening load and the choices; every redraw of the screen shows its moment.
    connect(&state_, &CashierScreenState::loadedChanged, this, [this] { refresh(); });
    connect(&state_, &CashierScreenState::stateChanged, this, [this] { refresh(); });
    connect(&state_, &CashierScreenState::cartChanged, this, [this] { stamp(); });
    connect(&state_, &CashierScreenState::customerChanged, this, [this] { stamp(); });
    // Both run once here, so the bar has its contents and a direction before the first signal or
    // resize event arrives.
    refresh();
    arrange(width());
}

// Qt mirrors LeftToRight on screen under a right-to-left interface but still reports it as set, so
// this test holds in both directions.
bool CashierBarView::oneRow() const { return groups_->direction() == QBoxLayout::LeftToRight; }

// A width of 1720 gives one row, 1719 puts the customer group above the item group.
void CashierBarView::arrange(int width) {
    groups_->setDirection(barGroupsInOneRow(width) ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
}

void CashierBarView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrange(event->size().width());
}

void CashierBarView::refresh() {
    fillChoice(warehouse_, warehouseChoices(state_.warehouses()), state_.saleWarehouse());
    const LedgerSettings none;
    // The ledger may carry no settings yet; the empty set then stands in and the defaults apply.
    // It is a local of this method because the reference may point to it until the end.
    const LedgerSettings& settings = state_.context().ledger.settings ? *state_.context().ledger.settings : none;
    // The namespace is needed: inside the class the plain name means the member that returns the
    // combo box.
    const CostCentreChoice centres = tesvar::costCentreChoice(settings, state_.costCenters());
    costCentre_->setVisible(centres.shown);
    fillChoice(costCentre_, centres.centres, state_.costCenter());
    costCentre_->setPlaceholderText(trq(centres.hint));
    const PhaseChip chip = einvoicePhaseChip(settings);
    const QColor tone = chip.on ? kPaidMarkColor : kPhaseOff;
    phaseIcon_->setPixmap(kitIcon(chip.icon, tone).pixmap(20, 20));
    phase_->setText(trq(chip.caption));
    phase_->setStyleSheet(QStringLiteral("color: %1;").arg(tone.name()));
    stamp();
}

void CashierBarView::stamp() {
    // The two characters open and close a left-to-right isolate, so the date and time keep their
    // order within right-to-left text.
    clock_->setText(QStringLiteral("\u2066") + QString::fromStdString(barClockText(now_())) + QStringLiteral("\u2069"));
}

}  // namespace tesvar
