/*
 * Pages the rows of a worklist and packages each act on them as a closure for a worker. A read has
 * two halves: a begin method issues a ticket with its work, and the matching finish method takes
 * the rows only while that ticket is the newest. Both halves share rows_, asked_, hasMore_ and
 * reading_. The closures hold copies of the context and of the values they need, never the state
 * object itself, and build their own service when they run. The free functions ahead of the class
 * supply the two configurations and the small decisions and texts of the results dialog.
 */
#include "health/lab/order_worklist_state.h"

#include <algorithm>
#include <iterator>

#include "core/dates/dates.h"
#include "core/state/status_colors.h"

namespace tesvar {

namespace {

OrderWorklistConfig makeConfig(OrderWorklistKind kind) {
    const bool lab = kind == OrderWorklistKind::lab;
    OrderWorklistConfig config{
        .kind = kind,
        .title = lab ? "" : "الأشعة",
        .icon = lab ? "microscope" : "radioactive",
        .emptyText = lab ? "لا تحاليل — تُطلب من شاشة الطبيب" : "لا طلبات أشعة — تُطلب من شاشة الطبيب",
        .cardName = lab ? "labCard" : "radiologyCard",
        .accent = lab ? 0xFF6A4C93u : 0xFF2E6F95u,
        .filterWidth = lab ? 220 : 200,
        .statusChoices = {{"", "غير المعتمدة"}},
    };
    // Appended after the empty code, which has to stay at index 0: statusChoiceIndex falls back to
    // that index.
    for (const auto& [code, label] : lab ? labSampleStatuses() : radReportStatuses())
        config.statusChoices.emplace_back(std::string(code), std::string(label));
    return config;
}

}  // namespace

// Both configurations are built on the first call and live until the program ends, so the state
// can keep a bare pointer to one.
const OrderWorklistConfig& orderWorklistConfig(OrderWorklistKind kind) {
    static const OrderWorklistConfig lab = makeConfig(OrderWorklistKind::lab);
    static const OrderWorklistConfig radiology = makeConfig(OrderWorklistKind::radiology);
    return kind == OrderWorklistKind::lab ? lab : radiology;
}

// The sample is tested first, because a view without one says nothing reliable in its other
// fields. With a sample, no lines and serviceId 7 the answer is offerSetUp; with no serviceId it
// is defineFirst.
LabResultsOpening labResultsOpening(const LabResultsView& view) {
    if (!view.sample) return LabResultsOpening::nothing;
    if (!view.lines.empty()) return LabResultsOpening::dialog;
    // Results need the test's components: the clerk is offered to set them up now, where they are defined,
    // rather than being left with a refusal.
    return view.serviceId ? LabResultsOpening::offerSetUp : LabResultsOpening::defineFirst;
}

bool labSampleIsVerified(const LabSample& sample) { return sample.status == "verified"; }

// A first entry of 5.2 reads "— ← 5.2". The dash stands in for a missing value only: a stored
// empty text stays empty, while an empty user name does become a dash.
std::string labResultChangeText(const LabResultChange& change) {
    // The moment in the program's date format, never the stored "…T…" form.
    return shortDateTime(change.changedAt) + " · " + change.testName + ": " + change.oldValue.value_or("—") + " ← " +
           change.newValue.value_or("—") + " · " + (change.userName.empty() ? std::string("—") : change.userName);
}

// An empty optional equals no text, so a missing flag and an unknown one both end as plain. The
// match is case-sensitive: "h" is plain.
LabFlagMark labFlagMark(const std::optional<std::string>& flag) {
    if (flag == "H") return LabFlagMark::high;
    if (flag == "L") return LabFlagMark::low;
    if (flag == "A") return LabFlagMark::abnormal;
    return LabFlagMark::plain;
}

std::string labCompanyName(const std::map<std::string, std::string, std::less<>>& settings) {
    const auto it = settings.find("company.name");
    if (it == settings.end() || it->second.empty()) return "منشأتي";
    return it->second;
}

OrderWorklistState::OrderWorklistState(HealthContext context, OrderWorklistKind kind, DatabaseLocation location)
    : context_(std::move(context)), location_(std::move(location)), config_(&orderWorklistConfig(kind)) {}

// The empty code is turned into none, so status_ never holds an empty text and the service gets no
// filter. The old rows stay until a load finishes, so beginLoad has to follow before another page
// is asked for.
void OrderWorklistState::setStatus(std::optional<std::string> status) {
    if (status && status->empty()) status.reset();
    status_ = std::move(status);
    // Another filter's list starts at its first page.
    keepShown_ = false;
}

int OrderWorklistState::statusChoiceIndex() const {
    const std::string code = status_.value_or(std::string());
    for (std::size_t i = 0; i < config_->statusChoices.size(); ++i)
        if (config_->statusChoices[i].first == code) return static_cast<int>(i);
    return 0;
}

namespace {

// The filter, cursor and limit are fixed when the work is made, so a later setStatus does not
// alter a read on its way. Without a cursor the read starts at the top of the list.
std::function<std::vector<OrderWorkRow>()> pageWork(const HealthContext& context, OrderWorklistKind kind,
                                                   const std::optional<std::string>& status,
                                                   std::optional<OrderWorkCursor> after, std::size_t limit) {
    if (kind == OrderWorklistKind::lab)
        return [context, status, after = std::move(after), limit] { return LabService(context).listLabWorklistPage(status, after, limit); };
    return [context, status, after = std::move(after), limit] {
        return RadiologyService(context).listRadiologyWorklistPage(status, after, limit);
    };
}

}  // namespace

OrderWorklistState::Load OrderWorklistState::beginLoad() {
    // Whole pages, as many as the rows shown.
    const std::size_t shown = keepShown_ ? rows_.size() : 0;
    // Set back only after `shown` is worked out: the filter change shortens this one load, and
    // later reloads keep the user's place again.
    keepShown_ = true;
    // Rounds up to whole pages: 450 rows shown give (450 + 199) / 200 = 3 pages, so 600 rows; 400
    // stay 400; none shown still asks for 200.
    asked_ = std::max<std::size_t>(1, (shown + kPageRows - 1) / kPageRows) * kPageRows;
    reading_ = true;
    return {latest_.begin(), pageWork(context_, config_->kind, status_, std::nullopt, asked_)};
}

// The ticket is tested before anything is touched. An overtaken answer must not clear reading_,
// since the newer read is still running, nor be measured against asked_, which now belongs to that
// read.
bool OrderWorklistState::finishLoad(LatestLoad::Ticket ticket, std::vector<OrderWorkRow> rows) {
    if (!latest_.isLatest(ticket)) return false;
    reading_ = false;
    // A read that is exactly filled counts as having more. If the list ends at row 200, the next
    // page brings 0 rows, and 0 >= 200 ends the paging.
    hasMore_ = rows.size() >= asked_;
    rows_ = std::move(rows);
    return true;
}

// One read at a time: a second call while the first is on its way would ask for the same rows
// twice. The test for empty rows also guards the back() calls below.
std::optional<OrderWorklistState::Load> OrderWorklistState::beginNextPage() {
    if (reading_ || !hasMore_ || rows_.empty()) return std::nullopt;
    asked_ = kPageRows;
    reading_ = true;
    // The place is the last row's visit date and order id, not a row count, so an order that has
    // left the list further up does not make the page skip one.
    OrderWorkCursor after{rows_.back().visitDate, rows_.back().orderId};
    return Load{latest_.begin(), pageWork(context_, config_->kind, status_, std::move(after), asked_)};
}

// With 200 rows held, a page of 37 makes 237 and clears hasMore_, as 37 is less than the 200 asked
// for.
bool OrderWorklistState::finishNextPage(LatestLoad::Ticket ticket, std::vector<OrderWorkRow> rows) {
    if (!latest_.isLatest(ticket)) return false;
    reading_ = false;
    hasMore_ = rows.size() >= asked_;
    rows_.insert(rows_.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
    return true;
}

// Needed when the work throws: reading_ would otherwise stay set and beginNextPage would keep
// answering none. The rows and hasMore_ are untouched, so the retry continues after the same last
// row.
void OrderWorklistState::dropRead(LatestLoad::Ticket ticket) {
    if (latest_.isLatest(ticket)) reading_ = false;
}

// An index past the rows throws std::out_of_range here and in the other card texts and colours,
// whereas the acts answer it with an empty work.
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

bool OrderWorklistState::mayVerify() const {
    return context_.allowed(isLab() ? kLabVerifyRight : kRadiologyVerifyRight);
}

// Goes by the order id and not through sampleOf, because an order waiting for collection may have
// no sample yet.
OrderWork<std::int64_t> OrderWorklistState::collect(std::size_t row) const {
    const OrderWorkRow* r = rowAt(row);
    if (!isLab() || !r) return {};
    return [context = context_, order = r->orderId] { return LabService(context).collectLabSample(order, context.userId); };
}

std::optional<std::int64_t> OrderWorklistState::sampleOf(std::size_t row) const {
    const OrderWorkRow* r = rowAt(row);
    if (!isLab() || !r) return std::nullopt;
    return r->docId;
}

// Takes the sample's id instead of a row index, so a reload while the reason is being typed cannot
// change which sample is rejected.
OrderWork<void> OrderWorklistState::reject(std::int64_t sample, std::string reason) const {
    if (!isLab()) return {};
    return [context = context_, sample, reason = std::move(reason)] { LabService(context).rejectLabSample(sample, reason); };
}

OrderWork<void> OrderWorklistState::recollect(std::size_t row) const {
    const std::optional<std::int64_t> sample = sampleOf(row);
    if (!sample) return {};
    return [context = context_, sample = *sample] { LabService(context).recollectLabSample(sample); };
}

OrderWork<void> OrderWorklistState::verify(std::size_t row) const {
    const std::optional<std::int64_t> sample = sampleOf(row);
    if (!sample) return {};
    return [context = context_, sample = *sample] { LabService(context).verifyLabSample(sample, context.userId); };
}

OrderWork<LabResultsView> OrderWorklistState::results(std::int64_t sample) const {
    if (!isLab()) return {};
    return [context = context_, sample] {
        LabService lab(context);
        LabResultsView view;
        view.lines = lab.labResultLines(sample);
        view.sample = lab.labSampleById(sample);
        // The gender is looked up by the sample's visit, so a sample that is gone skips these
        // reads and leaves their fields empty.
        if (view.sample) {
            view.gender = lab.patientGenderOfVisit(view.sample->visitId);
            view.history = lab.labResultHistory(sample);
            view.serviceId = lab.serviceOfLabSample(sample);
        }
        return view;
    };
}

OrderWork<void> OrderWorklistState::saveResults(std::int64_t sample,
                                                std::vector<std::pair<std::int64_t, std::string>> entries) const {
    if (!isLab()) return {};
    return [context = context_, sample, entries = std::move(entries)] { LabService(context).saveLabResults(sample, entries); };
}

OrderWork<std::optional<std::int64_t>> OrderWorklistState::findByBarcode(std::string text) const {
    if (!isLab()) return {};
    return [context = context_, text = std::move(text)] { return LabService(context).findLabSampleByBarcode(text); };
}

// The docId test here is what allows the dereference inside the work, which uses its own copy of
// the row. The lines are read anew, and a sample deleted meanwhile leaves the barcode empty.
OrderWork<LabReportContent> OrderWorklistState::report(std::size_t row) const {
    const OrderWorkRow* r = rowAt(row);
    if (!isLab() || !r || !r->docId) return {};
    return [context = context_, row = *r] {
        LabService lab(context);
        LabReportContent content;
        content.companyName = labCompanyName(*context.settings);
        content.row = row;
        content.lines = lab.labResultLines(*row.docId);
        if (const auto sample = lab.labSampleById(*row.docId)) {
            content.barcode = sample->barcode;
            content.verifiedAt = sample->verifiedAt;
        }
        return content;
    };
}

// Works on a copy, so the listed row keeps its missing barcode.
OrderWorkRow OrderWorklistState::labelled(OrderWorkRow row) {
    if (!row.barcode) row.barcode = labSampleBarcode(row.orderId);
    return row;
}

OrderWork<RadReportView> OrderWorklistState::openReport(std::size_t row) const {
    const OrderWorkRow* r = rowAt(row);
    if (isLab() || !r) return {};
    return [context = context_, row = *r] {
        RadiologyService service(context);
        RadReportView view;
        view.row = row;
        // This can write: it has to run first, because the report and the images are read by the
        // id it returns.
        const std::int64_t id = service.ensureRadReport(row.orderId);
        if (auto report = service.radReportById(id)) view.report = *report;
        view.templates = service.listRadReportTemplates(row.serviceId);
        view.images = service.listRadImages(id);
        return view;
    };
}

}  // namespace tesvar
