/*
 * Holds one radiology report as read for its dialog and turns each act on it into work for a
 * worker. The closures carry copies of the ids and texts, so they do not depend on the dialog
 * staying open. Saving does not refresh the held view; only the image list is replaced, through
 * beginImagesLoad and finishImagesLoad.
 */
#include "health/lab/rad_report_state.h"

#include <utility>

namespace tesvar {

// verified_ reads the member view_, as the parameter has been moved from by then. This relies on
// view_ being declared before verified_.
RadReportState::RadReportState(HealthContext context, DatabaseLocation location, RadReportView view)
    : context_(std::move(context)), location_(std::move(location)), view_(std::move(view)),
      verified_(view_.report.status == "verified") {}

// The pointer leads into the held view and is valid only as long as this object; replacing the
// images does not disturb it.
const RadTemplate* RadReportState::templateAt(std::size_t index) const {
    if (verified_ || index >= view_.templates.size()) return nullptr;
    return &view_.templates[index];
}

OrderWork<void> RadReportState::save(std::string findings, std::string impression) const {
    return [context = context_, id = view_.report.id, f = std::move(findings), i = std::move(impression)] {
        RadiologyService(context).saveRadReport(id, f, i, context.userId);
    };
}

// A save that throws ends the work before the verification, so texts that were not stored are not
// verified.
OrderWork<void> RadReportState::saveAndVerify(std::string findings, std::string impression) const {
    return [context = context_, id = view_.report.id, f = std::move(findings), i = std::move(impression)] {
        RadiologyService service(context);
        service.saveRadReport(id, f, i, context.userId);
        service.verifyRadReport(id, context.userId);
    };
}

OrderWork<std::int64_t> RadReportState::attach(std::filesystem::path picked) const {
    if (verified_) return {};
    return [context = context_, location = location_, id = view_.report.id, file = std::move(picked)] {
        return RadiologyService(context, location).attachRadImage(id, file, pickedFileName(file.string()));
    };
}

// The image's id is taken now, so a list read again before the work runs cannot shift the removal
// to another image.
OrderWork<void> RadReportState::removeImage(std::size_t index) const {
    if (verified_ || index >= view_.images.size()) return {};
    return [context = context_, id = view_.images[index].id] { RadiologyService(context).deleteRadImage(id); };
}

// Open to a verified report too, since it changes nothing in the report.
OrderWork<std::optional<std::filesystem::path>> RadReportState::localFile(std::size_t index) const {
    if (index >= view_.images.size()) return {};
    return [context = context_, location = location_, image = view_.images[index]] {
        return RadiologyService(context, location).radImageLocalPath(image);
    };
}

OrderWork<RadReportContent> RadReportState::printout() const {
    return [context = context_, location = location_, view = view_] {
        RadiologyService service(context, location);
        RadReportContent content;
        content.companyName = labCompanyName(*context.settings);
        content.row = view.row;
        // Read again instead of taken from the held view, so texts saved since the dialog opened
        // are the ones printed. A report that is gone leaves both texts empty.
        if (const auto report = service.radReportById(view.report.id)) {
            content.findings = report->findings;
            content.impression = report->impression;
        }
        content.images = service.printableRadImages(view.report.id);
        return content;
    };
}

RadReportState::ImagesLoad RadReportState::beginImagesLoad() {
    return {images_.begin(), [context = context_, id = view_.report.id] { return RadiologyService(context).listRadImages(id); }};
}

// Replacing the list makes earlier image indexes stale; removeImage and localFile count in the new
// one.
bool RadReportState::finishImagesLoad(LatestLoad::Ticket ticket, std::vector<RadImage> images) {
    if (!images_.isLatest(ticket)) return false;
    view_.images = std::move(images);
    return true;
}

}  // namespace tesvar
