/*
 * Turns settings and loaded lists into plain values the cashier's bar can draw: choices, hint,
 * phase chip, layout decision and clock text. The functions keep no state, so the bar calls them
 * again at every redraw.
 */
#include "pos/entry/sale_bar.h"

#include "access/settings/settings_store.h"

namespace tesvar {

std::vector<BarChoice> warehouseChoices(const std::vector<Warehouse>& warehouses) {
    std::vector<BarChoice> out;
    // Entries without a positive id are left out, because the id is what a choice hands back.
    for (const Warehouse& w : warehouses)
        if (w.id && *w.id > 0) out.push_back({*w.id, w.name});
    return out;
}

CostCentreChoice costCentreChoice(const LedgerSettings& settings, const std::vector<CostCenter>& centres) {
    CostCentreChoice choice;
    choice.shown = getFlagSetting(settings, "costcenter.enabled", true);
    // While switched off, the hint and the list stay empty.
    if (!choice.shown) return choice;
    for (const CostCenter& c : centres)
        if (c.id && *c.id > 0) choice.centres.push_back({*c.id, c.name});
    // Decided on the filtered list, so centres that all lack a positive id also give the "none"
    // hint.
    choice.hint = std::string(choice.centres.empty() ? kNoCostCentres : kCostCentreHint);
    return choice;
}

std::string einvoicePhaseCaption(ZatcaPhase phase) {
    switch (phase) {
        case ZatcaPhase::phase2: return "الفاتورة متوافقة مع المرحلة الثانية";
        case ZatcaPhase::phase1: return "الفاتورة متوافقة مع المرحلة الأولى";
        case ZatcaPhase::off: break;
    }
    return "فاتورة";
}

PhaseChip einvoicePhaseChip(const LedgerSettings& settings) {
    // Read once, so caption, icon and colour flag agree.
    const ZatcaPhase phase = currentZatcaPhase(settings);
    const bool on = phase != ZatcaPhase::off;
    return {einvoicePhaseCaption(phase), on ? "qrcode" : "receipt", on};
}

bool barGroupsInOneRow(int width) { return width >= kBarOneRowWidth; }

std::string barClockText(const DateTime& moment) { return formatDateTimeMinutes(moment); }

}  // namespace tesvar
