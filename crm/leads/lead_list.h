#pragma once
// The leads as the reception desk and the sales view read them: the `Lead` record, the web-leads list of a
// period, the pipeline grouped by stage, the rules that keep the web status and the pipeline stage together,
// and the follow-up of one lead from the web-leads screen.
//
// Periods are bound as a half-open range on the stored text (`received_at >= from AND received_at < the day
// after to`), so the received-time index serves the list over years of leads.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "crm/store/crm_context.h"
#include "database/gateway/sql_value.h"

namespace tesvar {

// One row of `leads` (with the pipeline's joined `source_name` and `assignee` where read).
struct Lead {
    Row row;

    std::int64_t id() const;
    std::string name() const { return row.text("name"); }
    std::string mobile() const { return row.text("mobile"); }
    std::string service() const { return row.text("service"); }
    std::string preferredDate() const { return row.text("preferred_date"); }
    std::string status() const { return row.text("status"); }
    // The stored stage; NULL and the empty text both read as "new".
    std::string stage() const;
    // The business line; "clinic" when empty.
    std::string leadModule() const;
    std::optional<std::int64_t> leadPatientId() const;
    std::optional<std::int64_t> leadPartnerId() const;
};

// The six pipeline stages in column order, and the web statuses.
inline constexpr std::array<std::string_view, 6> kPipelineStageOrder = {"new", "contacted", "interested",
                                                                "booked", "visited", "lost"};
inline constexpr std::array<std::string_view, 6> kWebLeadStatusOrder = {"new", "contacted", "no_answer",
                                                                     "booked", "not_interested", "duplicate"};
bool isWebLeadStatus(std::string_view status);
// "جديد", "تم التواصل", "لم يرد", "حُجز موعد", "غير مهتم", "مكرر"; an unknown code as it stands.
std::string webLeadStatusLabel(std::string_view status);
// The status a lead's row shows: a lead of a line other than the clinic's that was made a customer says so
// («صار عميلاً»), though its web status reads "booked" as the leads sheet expects; every other lead its web
// status's label.
std::string leadShownStatusLabel(const Lead& lead);

// contacted, no_answer → contacted; booked → booked; not_interested, duplicate → lost; anything else → new.
std::string stageForWebStatus(std::string_view status);
// The web status a stage move sets: contacted keeps "no_answer" when that is the current status; interested
// → contacted; booked and visited → booked; lost → "duplicate" for the reason "duplicate", else
// "not_interested"; new → new.
std::string webStatusForStage(std::string_view stage, std::string_view currentStatus, std::string_view lostReason);

inline constexpr std::string_view kUnknownWebLeadStatus = "حالة غير معروفة";
inline constexpr std::string_view kLeadNotFound = "المسجل غير موجود";

struct WebLeadFilter {
    std::string basis = "received";  // "received", "preferred" or "follow_up"
    std::string from, to;            // "yyyy-MM-dd", both inclusive
    std::optional<std::string> status;  // none: all; "open"; or one web status
    std::string search;
};

struct PipelineFilter {
    std::string from, to;
    std::optional<std::string> module;
    std::optional<std::int64_t> sourceId, assigneeId;
    std::string search;
};

using PipelineLeads = std::vector<std::pair<std::string, std::vector<Lead>>>;  // the six stages in order

// "yyyy-MM-dd" of the day after `day` (a date that does not parse is returned as it stands).
std::string leadDayAfter(std::string_view day);

class LeadListStore {
public:
    // Throws DbException "لا يوجد اتصال بقاعدة البيانات" when no company database is open.
    explicit LeadListStore(CrmContext context);

    // Newest first, at most 2000.
    std::vector<Lead> listWebLeads(const WebLeadFilter& filter);
    // Every lead of the period in the column of its stage (NULL and "" in "new"; other codes in none),
    // newest first, at most 3000 read.
    PipelineLeads listPipelineLeads(const PipelineFilter& filter);

    // The follow-up of the web-leads screen: status, follow-up date and staff note (none clears them), the
    // handler and the contact times; the stage follows the status (a stored "interested" stays for
    // "contacted", a stored "visited" for "booked"). The lost reason is kept or set while the stage is "lost"
    // and cleared otherwise. Needs "clinic.leads"; "حالة غير معروفة" for a status outside the six;
    // "المسجل غير موجود" when there is no such lead.
    void updateWebLeadStatus(std::int64_t leadId, const std::optional<std::string>& followUpDate,
                             const std::optional<std::string>& staffNote, std::string_view status);

private:
    DataGateway& db() const { return *context_.gateway; }
    CrmContext context_;
};

}  // namespace tesvar
