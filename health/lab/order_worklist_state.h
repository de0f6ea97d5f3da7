#pragma once
// The state of a worklist of ordered services: the laboratory's samples or radiology's reports. One state for
// both, told apart by its configuration: which service lists the orders, which statuses the filter offers,
// how a status reads and in which colour it shows, the icon, the accent and the text of an empty list. The
// screen over it only draws. Only the newest load shows: an answer overtaken by a later reload is dropped.
// No widgets.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "health/common/health_context.h"
#include "health/lab/lab_forms.h"
#include "health/lab/lab_records.h"
#include "ui/widgets/state/latest_load.h"

namespace tesvar {

enum class OrderWorklistKind { lab, radiology };

struct OrderWorklistConfig {
    OrderWorklistKind kind;
    std::string title;      // the page heading ("" when a frame around the list carries it)
    std::string icon;       // of every card and of the empty list
    std::string emptyText;  // shown when no order waits
    std::uint32_t accent;   // 0xAARRGGBB: the section's filled buttons (and radiology's card icons)
    int filterWidth;        // of the status filter, in pixels
    // The status filter's choices: the code ("" for every status not yet verified) and its Arabic label.
    std::vector<std::pair<std::string, std::string>> statusChoices;
};

// The laboratory's sample worklist and radiology's report worklist.
const OrderWorklistConfig& orderWorklistConfig(OrderWorklistKind kind);

class OrderWorklistState {
public:
    OrderWorklistState(HealthContext context, OrderWorklistKind kind);

    const OrderWorklistConfig& config() const { return *config_; }
    const HealthContext& context() const { return context_; }

    // The status shown, none for every status not yet verified.
    const std::optional<std::string>& status() const { return status_; }
    void setStatus(std::optional<std::string> status);
    // The filter choice of a status: its index in statusChoices (0 for none or an unknown code).
    int statusChoiceIndex() const;

    // A load: the ticket to hand back and the work to run on a worker (it reads the database only).
    struct Load {
        LatestLoad::Ticket ticket;
        std::function<std::vector<OrderWorkRow>()> work;
    };
    Load beginLoad();
    // Takes a load's rows; false (and nothing changed) when a later load has begun since.
    bool finishLoad(LatestLoad::Ticket ticket, std::vector<OrderWorkRow> rows);

    const std::vector<OrderWorkRow>& rows() const { return rows_; }
    // A card's lines: "service — patient", then the file, doctor, visit date, barcode and billing note.
    std::string rowTitle(std::size_t row) const;
    std::string rowSubtitle(std::size_t row) const;
    // The row's status as read and the colour it shows in (0xAARRGGBB).
    std::string statusLabel(std::size_t row) const;
    std::uint32_t statusColour(std::size_t row) const;
    // The colour of the card's icon: the status colour in the laboratory, the accent in radiology.
    std::uint32_t iconColour(std::size_t row) const;
    // The laboratory card's buttons (none in radiology, whose card only opens its report).
    std::vector<LabRowAction> rowActions(std::size_t row, bool mayVerify) const;

private:
    HealthContext context_;
    const OrderWorklistConfig* config_;
    std::optional<std::string> status_;
    std::vector<OrderWorkRow> rows_;
    LatestLoad latest_;
};

}  // namespace tesvar
