/*
 * Holds the lists, the selection and the pending request, and hands out reads and writes as
 * callables that build their own LabService from a copied context, so they read no member of this
 * object when run later. A begin call pairs such work with a ticket, and the matching finish call
 * takes the result only while that ticket is still the latest of its kind. An edit goes from
 * componentToEdit through readTyped to save; neither save nor deactivate changes the lists held
 * here, so a new load is needed to see their effect.
 */
#include "health/lab/lab_components_state.h"

#include <QString>

#include "core/errors/errors.h"

namespace tesvar {

LabComponentsState::LabComponentsState(HealthContext context) : context_(std::move(context)) {}

LabComponentsState::SetupLoad LabComponentsState::beginLoad() {
    return {setupLoads_.begin(), [context = context_] {
                LabService lab(context);
                Setup setup;
                setup.services = lab.listLabServices();
                // Components are read by service id, so without services both lists come back
                // empty.
                if (!setup.services.empty()) setup.components = lab.listLabComponents(setup.services.front().first);
                return setup;
            }};
}

bool LabComponentsState::finishLoad(LatestLoad::Ticket ticket, Setup setup) {
    if (!setupLoads_.isLatest(ticket)) return false;
    services_ = std::move(setup.services);
    components_ = std::move(setup.components);
    // An earlier selection is dropped, because the components just taken belong to the first
    // service.
    service_ = services_.empty() ? std::nullopt : std::optional<std::int64_t>(services_.front().first);
    return true;
}

bool LabComponentsState::chooseService(std::size_t index) {
    if (index >= services_.size()) return false;
    // Only the selection changes: components_ keeps its former content until a components load is
    // finished.
    service_ = services_[index].first;
    return true;
}

LabComponentsState::ComponentsLoad LabComponentsState::beginComponentsLoad() {
    // The work returned here is empty, so the caller has to test it before running it.
    if (!service_) return {componentLoads_.latest(), {}};
    return {componentLoads_.begin(), [context = context_, service = *service_] { return LabService(context).listLabComponents(service); }};
}

bool LabComponentsState::finishComponentsLoad(LatestLoad::Ticket ticket, std::vector<LabComponent> components) {
    if (!componentLoads_.isLatest(ticket)) return false;
    components_ = std::move(components);
    return true;
}

std::optional<std::size_t> LabComponentsState::takeWantedIndex() {
    if (!wanted_) return std::nullopt;
    for (std::size_t i = 0; i < services_.size(); ++i)
        if (services_[i].first == *wanted_) {
            // A service not found stays wanted, so the call can be repeated after the next load.
            // The selection itself is left to chooseService.
            wanted_.reset();
            return i;
        }
    return std::nullopt;
}

std::string LabComponentsState::subtitle(std::size_t index) const {
    // at() throws std::out_of_range for an index not listed. No gender is passed below, so the
    // general limits are used: unit "g/dL" with limits 12.5 and 16.5 and no LOINC gives "g/dL ·
    // 12.5 - 16.5".
    const LabComponent& c = components_.at(index);
    std::string subtitle;
    for (const std::string& part : {c.unit.value_or(std::string()), labReferenceRangeText(c, std::nullopt), c.loinc.value_or(std::string())}) {
        if (part.empty()) continue;
        if (!subtitle.empty()) subtitle += " · ";
        subtitle += part;
    }
    return subtitle;
}

std::optional<LabComponent> LabComponentsState::componentToEdit(std::optional<std::size_t> index) const {
    if (!service_ || !mayEdit()) return std::nullopt;
    if (index) {
        if (*index >= components_.size()) return std::nullopt;
        return components_[*index];
    }
    LabComponent component;
    component.serviceId = *service_;
    // With three components listed, the new one gets seq 4.
    component.seq = static_cast<int>(components_.size()) + 1;
    return component;
}

LabComponent LabComponentsState::readTyped(const LabComponent& original, const LabComponentFields& shown,
                                           const LabComponentFields& typed) {
    if (QString::fromStdString(typed.name).trimmed().isEmpty()) throw ValidationError(std::string(kComponentNameRequired));
    return readLabComponentFields(original, shown, typed);
}

OrderWork<std::int64_t> LabComponentsState::save(LabComponent component) const {
    return [context = context_, component = std::move(component)]() mutable { return LabService(context).saveLabComponent(component); };
}

OrderWork<void> LabComponentsState::deactivate(std::size_t index) const {
    // The id is copied into the work below, so a reload that replaces components_ cannot redirect
    // it to another component.
    if (index >= components_.size() || !components_[index].id) return {};
    return [context = context_, id = *components_[index].id] { LabService(context).deactivateLabComponent(id); };
}

}  // namespace tesvar
