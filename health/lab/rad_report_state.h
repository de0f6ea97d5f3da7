#pragma once
// The state of radiology's report dialog: the report as opened, its templates and images, whether it is
// verified (then it only prints) and whether the user may verify, and its acts: save, save and verify, attach
// and remove an image, find an image's local file, and gather what the printout shows. The dialog over it
// lays out the fields and hands the acts' work to a worker. No widgets.
//
// An act gives the work to run on a worker, or an empty work when it is refused before anything is read: a
// verified report takes no image, loses none and takes no template, and an image that is not listed has no
// file. Every other refusal (a verified report saved, both texts blank, a missing right) comes from the
// service when the work runs, with its Arabic message.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "health/lab/order_worklist_state.h"

namespace tesvar {

class RadReportState {
public:
    RadReportState(HealthContext context, DatabaseLocation location, RadReportView view);

    const RadReportView& view() const { return view_; }
    const std::vector<RadTemplate>& templates() const { return view_.templates; }
    const std::vector<RadImage>& images() const { return view_.images; }
    bool verified() const { return verified_; }
    bool mayVerify() const { return context_.allowed(kRadiologyVerifyRight); }

    // The template whose texts replace both fields, none when the report is verified or no such template.
    const RadTemplate* templateAt(std::size_t index) const;

    OrderWork<void> save(std::string findings, std::string impression) const;
    // Saves, then verifies; when the verification is refused the texts stay saved.
    OrderWork<void> saveAndVerify(std::string findings, std::string impression) const;
    OrderWork<std::int64_t> attach(std::filesystem::path picked) const;
    OrderWork<void> removeImage(std::size_t index) const;
    OrderWork<std::optional<std::filesystem::path>> localFile(std::size_t index) const;
    OrderWork<RadReportContent> printout() const;

    // The images read again after an attach or a removal; an answer overtaken by a later read is dropped.
    struct ImagesLoad {
        LatestLoad::Ticket ticket;
        OrderWork<std::vector<RadImage>> work;
    };
    ImagesLoad beginImagesLoad();
    bool finishImagesLoad(LatestLoad::Ticket ticket, std::vector<RadImage> images);

private:
    HealthContext context_;
    DatabaseLocation location_;
    RadReportView view_;
    bool verified_;
    LatestLoad images_;
};

}  // namespace tesvar
