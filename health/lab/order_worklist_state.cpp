#include "health/lab/order_worklist_state.h"

#include "core/state/status_colors.h"
#include "health/lab/lab_service.h"
#include "health/lab/radiology_service.h"

namespace tesvar {

namespace {

OrderWorklistConfig makeConfig(OrderWorklistKind kind) {
    const bool lab = kind == OrderWorklistKind::lab;
    OrderWorklistConfig config{
        .kind = kind,
        .title = lab ? "" : "الأشعة",
        .icon = lab ? "microscope" : "radioactive",
        .emptyText = lab ? "لا تحاليل — تُطلب من شاشة الطبيب" : "لا طلبات أشعة — تُطلب من شاشة الطبيب",
        .accent = lab ? 0xFF6A4C93u : 0xFF2E6F95u,
        .filterWidth = lab ? 220 : 200,
        .statusChoices = {{"", "غير المعتمدة"}},
    };
    for (const auto& [code, label] : lab ? labSampleStatuses() : radReportStatuses())
        config.statusChoices.emplace_back(std::string(code), std::string(label));
    return config;
}

}  // namespace

const OrderWorklistConfig& orderWorklistConfig(OrderWorklistKind kind) {
    static const OrderWorklistConfig lab = makeConfig(OrderWorklistKind::lab);
    static const OrderWorklistConfig radiology = makeConfig(OrderWorklistKind::radiology);
    return kind == OrderWorklistKind::lab ? lab : radiology;
}

OrderWorklistState::OrderWorklistState(HealthContext context, OrderWorklistKind kind)
    : context_(std::move(context)), config_(&orderWorklistConfig(kind)) {}

void OrderWorklistState::setStatus(std::optional<std::string> status) {
    if (status && status->empty()) status.reset();
    status_ = std::move(status);
}

int OrderWorklistState::statusChoiceIndex() const {
    const std::string code = status_.value_or(std::string());
    for (std::size_t i = 0; i < config_->statusChoices.size(); ++i)
        if (config_->statusChoices[i].first == code) return static_cast<int>(i);
    return 0;
}

OrderWorklistState::Load OrderWorklistState::beginLoad() {
    Load load{latest_.begin(), {}};
    if (config_->kind == OrderWorklistKind::lab)
        load.work = [context = context_, status = status_] { return LabService(context).listLabWorklist(status); };
    else
        load.work = [context = context_, status = status_] { return RadiologyService(context).listRadiologyWorklist(status); };
    return load;
}

bool OrderWorklistState::finishLoad(LatestLoad::Ticket ticket, std::vector<OrderWorkRow> rows) {
    if (!latest_.isLatest(ticket)) return false;
    rows_ = std::move(rows);
    return true;
}

std::string OrderWorklistState::rowTitle(std::size_t row) const {
    const OrderWorkRow& r = rows_.at(row);
    return r.serviceName + " — " + r.patientName;
}

std::string OrderWorklistState::rowSubtitle(std::size_t row) const { return orderWorkSubtitle(rows_.at(row)); }

std::string OrderWorklistState::statusLabel(std::size_t row) const {
    const std::string& status = rows_.at(row).docStatus;
    return config_->kind == OrderWorklistKind::lab ? labSampleStatusLabel(status) : radReportStatusLabel(status);
}

std::uint32_t OrderWorklistState::statusColour(std::size_t row) const {
    const std::string& status = rows_.at(row).docStatus;
    return statusColor(config_->kind == OrderWorklistKind::lab ? labStatusColorName(status) : radStatusColorName(status));
}

std::uint32_t OrderWorklistState::iconColour(std::size_t row) const {
    return config_->kind == OrderWorklistKind::lab ? statusColour(row) : config_->accent;
}

std::vector<LabRowAction> OrderWorklistState::rowActions(std::size_t row, bool mayVerify) const {
    if (config_->kind != OrderWorklistKind::lab) return {};
    return labRowActions(rows_.at(row).docStatus, mayVerify);
}

}  // namespace tesvar
