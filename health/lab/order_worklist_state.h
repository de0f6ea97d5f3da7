#pragma once
// The state of a worklist of ordered services: the laboratory's samples or radiology's reports. One state for
// both, told apart by its configuration: which service lists the orders, which statuses the filter offers,
// how a status reads and in which colour it shows, the icon, the accent and the text of an empty list, and
// which acts a card offers. The screen over it only draws and hands the acts' work to a worker. Only the
// newest load shows: an answer overtaken by a later reload is dropped. No widgets.
//
// An act gives the work to run on a worker, or an empty work when it is refused before anything is read:
// it is not this configuration's act, the row is gone, or the row has no sample or report to act on yet.
// Every other refusal (a status that does not allow the act, a missing right, an empty reason) comes from
// the service when the work runs, with its Arabic message, and nothing is written.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "health/common/health_context.h"
#include "health/lab/lab_forms.h"
#include "health/lab/lab_records.h"
#include "health/lab/lab_service.h"
#include "health/lab/radiology_service.h"
#include "ui/widgets/state/latest_load.h"

namespace tesvar {

// The work an act hands to a worker; empty when the act is refused.
template <typename T>
using OrderWork = std::function<T()>;

// What the results dialog of a sample opens with.
struct LabResultsView {
    std::optional<LabSample> sample;
    std::vector<LabResultLine> lines;
    std::optional<std::string> gender;
    std::vector<LabResultChange> history;
    std::optional<std::int64_t> serviceId;
};
// What opening a sample's results comes to: nothing (the sample is gone), the dialog, or, for a test
// without components, the offer to set them up now (when its service is known) or the word to define them
// first.
enum class LabResultsOpening { nothing, dialog, offerSetUp, defineFirst };
LabResultsOpening labResultsOpening(const LabResultsView& view);
// A verified sample's results are shown read only.
bool labSampleIsVerified(const LabSample& sample);
// One changed value under the results: "yyyy-MM-dd HH:mm · test: old ← new · user", "—" for none.
std::string labResultChangeText(const LabResultChange& change);
// How a result's flag is marked: high, low, abnormal, or plain.
enum class LabFlagMark { plain, high, low, abnormal };
LabFlagMark labFlagMark(const std::optional<std::string>& flag);

// What a laboratory report prints.
struct LabReportContent {
    std::string companyName;  // "منشأتي" when the company has none
    OrderWorkRow row;
    std::string barcode;
    std::vector<LabResultLine> lines;
    std::optional<std::string> verifiedAt;
};

struct RadReportContent {
    std::string companyName;
    OrderWorkRow row;
    std::string findings, impression;
    std::vector<std::filesystem::path> images;  // at most the first two printable ones
};

// The company name the printouts head with: the setting company.name, "منشأتي" when empty.
std::string labCompanyName(const std::map<std::string, std::string, std::less<>>& settings);

// What the radiology report dialog opens with.
struct RadReportView {
    OrderWorkRow row;
    RadReport report;
    std::vector<RadTemplate> templates;
    std::vector<RadImage> images;
};

enum class OrderWorklistKind { lab, radiology };

struct OrderWorklistConfig {
    OrderWorklistKind kind;
    std::string title;      // the page heading ("" when a frame around the list carries it)
    std::string icon;       // of every card and of the empty list
    std::string emptyText;  // shown when no order waits
    std::string cardName;   // the object name of every card
    std::uint32_t accent;   // 0xAARRGGBB: the section's filled buttons (and radiology's card icons)
    int filterWidth;        // of the status filter, in pixels
    // The status filter's choices: the code ("" for every status not yet verified) and its Arabic label.
    std::vector<std::pair<std::string, std::string>> statusChoices;
};

// The laboratory's sample worklist and radiology's report worklist.
const OrderWorklistConfig& orderWorklistConfig(OrderWorklistKind kind);

class OrderWorklistState {
public:
    OrderWorklistState(HealthContext context, OrderWorklistKind kind, DatabaseLocation location = {});

    const OrderWorklistConfig& config() const { return *config_; }
    const HealthContext& context() const { return context_; }

    // The status shown, none for every status not yet verified.
    const std::optional<std::string>& status() const { return status_; }
    void setStatus(std::optional<std::string> status);
    // The filter choice of a status: its index in statusChoices (0 for none or an unknown code).
    int statusChoiceIndex() const;

    // The list is read a page at a time: a load reads its first rows (as many as were shown, at least a
    // page, so a reload after an act keeps the place the user had scrolled to), the next page comes as the
    // user nears the end.
    static constexpr std::size_t kPageRows = 200;

    // A load: the ticket to hand back and the work to run on a worker (it reads the database only).
    struct Load {
        LatestLoad::Ticket ticket;
        std::function<std::vector<OrderWorkRow>()> work;
    };
    Load beginLoad();
    // Takes a load's rows; false (and nothing changed) when a later load has begun since.
    bool finishLoad(LatestLoad::Ticket ticket, std::vector<OrderWorkRow> rows);
    // Whether rows past those read may still wait: the last read filled what it asked for.
    bool hasMore() const { return hasMore_; }
    // The page after the rows read; none when every row is read or a read is still on its way.
    std::optional<Load> beginNextPage();
    // Adds a page's rows after those read; false (and nothing changed) when a load has begun since.
    bool finishNextPage(LatestLoad::Ticket ticket, std::vector<OrderWorkRow> rows);
    // A read that failed: the next page may be asked for again.
    void dropRead(LatestLoad::Ticket ticket);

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
    // Whether the signed-in user may verify in this configuration.
    bool mayVerify() const;

    // The laboratory's acts. A card's act reads the row it is given now, so a reload between the click and
    // the work does not move it to another order.
    OrderWork<std::int64_t> collect(std::size_t row) const;  // the sample id
    // The sample of a card, none before its collection (and in radiology).
    std::optional<std::int64_t> sampleOf(std::size_t row) const;
    OrderWork<void> reject(std::int64_t sample, std::string reason) const;
    OrderWork<void> recollect(std::size_t row) const;
    OrderWork<void> verify(std::size_t row) const;
    OrderWork<LabResultsView> results(std::int64_t sample) const;
    // The dialog's entries (component id, text as typed) in its order.
    OrderWork<void> saveResults(std::int64_t sample, std::vector<std::pair<std::int64_t, std::string>> entries) const;
    // The sample a scanned text names, none when no sample has that barcode.
    OrderWork<std::optional<std::int64_t>> findByBarcode(std::string text) const;
    OrderWork<LabReportContent> report(std::size_t row) const;
    // The label of a row, with its order's barcode while it has no sample's yet.
    static OrderWorkRow labelled(OrderWorkRow row);

    // Radiology's act: the card's report, made on first use, with its templates and images.
    OrderWork<RadReportView> openReport(std::size_t row) const;
    const DatabaseLocation& location() const { return location_; }

private:
    bool isLab() const { return config_->kind == OrderWorklistKind::lab; }
    const OrderWorkRow* rowAt(std::size_t row) const { return row < rows_.size() ? &rows_[row] : nullptr; }
    HealthContext context_;
    DatabaseLocation location_;
    const OrderWorklistConfig* config_;
    std::optional<std::string> status_;
    std::vector<OrderWorkRow> rows_;
    std::size_t asked_ = 0;  // the rows the read on its way asked for
    bool hasMore_ = false;
    bool keepShown_ = true;  // false once the filter changes: the next load reads one page
    bool reading_ = false;
    LatestLoad latest_;
};

}  // namespace tesvar
