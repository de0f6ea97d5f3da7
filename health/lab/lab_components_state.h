#pragma once
// The state of the laboratory's test components tab: the lab services, the chosen one and its active
// components, the service asked for before the services were read, who may edit, a component's subtitle,
// the component a new or an edited row opens with, the dialog's typed fields read back, and the acts (save,
// deactivate). The tab over it draws and hands the work to a worker. Only the newest load shows. No widgets.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "health/lab/lab_forms.h"
#include "health/lab/order_worklist_state.h"

namespace tesvar {

class LabComponentsState {
public:
    explicit LabComponentsState(HealthContext context);

    const HealthContext& context() const { return context_; }
    bool mayEdit() const { return context_.allowed(kClinicSetupRight) || context_.allowed(kLabVerifyRight); }
    const std::vector<std::pair<std::int64_t, std::string>>& services() const { return services_; }
    const std::vector<LabComponent>& components() const { return components_; }
    std::optional<std::int64_t> selectedService() const { return service_; }

    // The services and the first one's components; taking them chooses the first service.
    struct Setup {
        std::vector<std::pair<std::int64_t, std::string>> services;
        std::vector<LabComponent> components;
    };
    struct SetupLoad {
        LatestLoad::Ticket ticket;
        OrderWork<Setup> work;
    };
    SetupLoad beginLoad();
    bool finishLoad(LatestLoad::Ticket ticket, Setup setup);

    // Chooses a listed service; false for an index not listed.
    bool chooseService(std::size_t index);
    // The components of the chosen service; an empty work when none is chosen.
    struct ComponentsLoad {
        LatestLoad::Ticket ticket;
        OrderWork<std::vector<LabComponent>> work;
    };
    ComponentsLoad beginComponentsLoad();
    bool finishComponentsLoad(LatestLoad::Ticket ticket, std::vector<LabComponent> components);

    // A service asked for (from the worklist) is remembered until it is found among the services read.
    void want(std::int64_t serviceId) { wanted_ = serviceId; }
    std::optional<std::int64_t> takeWanted() { return std::exchange(wanted_, std::nullopt); }
    // The index of the service asked for, forgetting it once found; none while it is not listed.
    std::optional<std::size_t> takeWantedIndex();

    // "unit · range · LOINC", leaving out what is empty.
    std::string subtitle(std::size_t index) const;
    // What the dialog opens with: a listed component, or a new one of the chosen service numbered after the
    // listed ones; none without the right, without a chosen service or for an index not listed.
    std::optional<LabComponent> componentToEdit(std::optional<std::size_t> index) const;
    // The component the dialog's typed fields make; ValidationError for an empty name or a limit that is no
    // number, before anything is saved.
    static LabComponent readTyped(const LabComponent& original, const LabComponentFields& shown, const LabComponentFields& typed);

    OrderWork<std::int64_t> save(LabComponent component) const;
    // Deactivates a listed component; an empty work for one not listed or not yet saved.
    OrderWork<void> deactivate(std::size_t index) const;

private:
    HealthContext context_;
    std::vector<std::pair<std::int64_t, std::string>> services_;
    std::optional<std::int64_t> service_;
    std::optional<std::int64_t> wanted_;
    std::vector<LabComponent> components_;
    LatestLoad setupLoads_, componentLoads_;
};

}  // namespace tesvar
