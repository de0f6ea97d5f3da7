#include "umrah/journey/journey_screen_state.h"

#include "core/format/money.h"
#include "core/format/numbers.h"
#include "core/text/translation.h"
#include "umrah/costs/umrah_cost_service.h"
#include "umrah/requests/requests_screen_state.h"
#include "umrah/setup/umrah_repository.h"
#include "umrah/visas/umrah_visa_service.h"

namespace tesvar {

JourneyTap UmrahJourneyScreenState::tap(const PilgrimJourney& journey, std::string_view stage) {
    const auto it = journey.stages.find(stage);
    if (it == journey.stages.end()) return JourneyTap::complete;
    return it->second == "auto" ? JourneyTap::changedAtItsSource : JourneyTap::undo;
}

JourneyCell UmrahJourneyScreenState::cell(const PilgrimJourney& journey, std::string_view stage) {
    JourneyCell cell;
    const auto it = journey.stages.find(stage);
    if (it != journey.stages.end() && it->second == "auto") {
        cell.kind = JourneyCellKind::doneByItself;
    } else if (it != journey.stages.end()) {
        cell.kind = JourneyCellKind::done;
        cell.doneAt = it->second;
        for (char& c : cell.doneAt)
            if (c == 'T') c = ' ';
    } else {
        const auto next = journey.nextStage();
        cell.kind = next && *next == stage ? JourneyCellKind::next : JourneyCellKind::waiting;
    }
    return cell;
}

std::vector<PilgrimJourney> UmrahJourneyScreenState::load(const UmrahContext& context, std::int64_t departureId) {
    return UmrahJourneyService(context).loadDepartureJourney(departureId);
}

void UmrahJourneyScreenState::complete(const UmrahContext& context, std::int64_t bookingPilgrimId, const std::string& stage) {
    UmrahJourneyService(context).completeJourneyStage(bookingPilgrimId, stage);
}

void UmrahJourneyScreenState::undo(const UmrahContext& context, std::int64_t bookingPilgrimId, const std::string& stage) {
    UmrahJourneyService(context).undoJourneyStage(bookingPilgrimId, stage);
}

std::pair<int, int> UmrahJourneyScreenState::completeForDeparture(const UmrahContext& context, std::int64_t departureId,
                                                                  const std::string& stage) {
    return UmrahJourneyService(context).completeStageForDeparture(departureId, stage);
}

Rows UmrahVisasScreenState::load(const UmrahContext& context, std::optional<std::int64_t> departureId) {
    return UmrahVisaService(context).listVisaPilgrims(departureId);
}

Rows UmrahVisasScreenState::log(const UmrahContext& context, std::int64_t bookingPilgrimId) {
    return UmrahVisaService(context).loadVisaLog(bookingPilgrimId);
}

void UmrahVisasScreenState::setStatus(const UmrahContext& context, std::int64_t bookingPilgrimId, const std::string& status,
                                      const std::optional<std::string>& number) {
    UmrahVisaService(context).setVisaStatus(bookingPilgrimId, status, number);
}

UmrahCostsLoad UmrahCostsScreenState::load(const UmrahContext& context, std::int64_t departureId) {
    UmrahCostsLoad load;
    load.costs = UmrahCostService(context).listDepartureCosts(departureId);
    load.departure = UmrahRepository(context).getDepartureWithPackage(departureId);
    return load;
}

double UmrahCostsScreenState::total(const Rows& costs) {
    // Summed in whole halalas, so the title's total is the sum of the figures the rows show.
    Halalas total = 0;
    for (const Row& r : costs) total += toHalalas(r.number("amount"));
    return fromHalalas(total);
}

std::string UmrahCostsScreenState::titleText(const UmrahCostsLoad& load) {
    return tr("تكاليف الرحلة ") + (load.departure ? load.departure->text("code") : std::string()) + " — " + formatAmount(total(load.costs)) +
           tr(" (قبل الضريبة)");  // costs are entered before their input VAT
}

std::int64_t UmrahCostsScreenState::save(const UmrahContext& context, std::int64_t departureId, const UmrahCostInput& in) {
    return UmrahCostService(context).saveUmrahCost(departureId, in.description, in.kind, in.supplier, parseAmountText(in.amount).value_or(0),
                                                   typedCostVatRate(in.vat));
}

UmrahWorkList UmrahWorkListScreenState::load(const UmrahContext& context) { return UmrahReportService(context).loadUmrahWorkList(); }

std::string UmrahWorkListScreenState::cardText(const UmrahWorkListSection& section, const Rows& rows) {
    std::string count = std::to_string(rows.size());
    if (section.cardShowsAmount) count += " · " + formatAmount(unpaidAmount(rows));
    return tesvar::tr(section.card) + "\n" + count;
}

std::optional<std::string> UmrahWorkListScreenState::chipStatus(const UmrahWorkListSection& section, const Row& row) {
    if (!section.chipStatusColumn) return std::nullopt;
    return row.text(section.chipStatusColumn);
}

UmrahWorkMark UmrahWorkListScreenState::mark(const UmrahWorkListSection& section, const Row& row) {
    if (!section.marksPriority) return UmrahWorkMark::accent;
    return UmrahRequestsScreenState::urgent(row) ? UmrahWorkMark::urgent : UmrahWorkMark::ordinary;
}

}  // namespace tesvar
