#pragma once
// The cashier bar's pieces beside the customer: the sale's warehouse and cost centre chosen among the
// opening load's lists, the e-invoice phase chip, the moment of the bar's last redraw, and whether the
// customer group and the item group fit in one row. No widgets.

#include <cstdint>
#include <string>
#include <vector>

#include "accounting/common/ledger_context.h"
#include "accounting/costcenters/cost_center.h"
#include "core/dates/dates.h"
#include "inventory/warehouses/warehouse.h"
#include "trade/documents/einvoicing_policy.h"

namespace tesvar {

// One entry of a choice: the stored id and the stored name (translated where it is shown).
struct BarChoice {
    std::int64_t id = 0;
    std::string name;
};

// The warehouses that can hold the sale, in the opening load's order.
std::vector<BarChoice> warehouseChoices(const std::vector<Warehouse>& warehouses);

inline constexpr std::string_view kCostCentreHint = "مركز التكلفة";
inline constexpr std::string_view kNoCostCentres = "لا مراكز تكلفة";
// The cost centre choice is shown only while costcenter.enabled is on (a new company has it on); its hint
// says when there is none to choose.
struct CostCentreChoice {
    bool shown = false;
    std::string hint;
    std::vector<BarChoice> centres;
};
CostCentreChoice costCentreChoice(const LedgerSettings& settings, const std::vector<CostCenter>& centres);

// "الفاتورة متوافقة مع المرحلة الثانية", "الفاتورة متوافقة مع المرحلة الأولى", or "فاتورة" with e-invoicing off.
std::string einvoicePhaseCaption(ZatcaPhase phase);
// The chip: its caption, its icon (a receipt while off, a QR code otherwise) and whether e-invoicing is on
// (green) or off (grey).
struct PhaseChip {
    std::string caption;
    std::string icon;
    bool on = false;
};
PhaseChip einvoicePhaseChip(const LedgerSettings& settings);

// From this width (logical pixels) the two groups stand in one row, the customer group first.
inline constexpr int kBarOneRowWidth = 1720;
bool barGroupsInOneRow(int width);

// The moment shown at the bar's end: "yyyy-MM-dd HH:mm".
std::string barClockText(const DateTime& moment);

}  // namespace tesvar
