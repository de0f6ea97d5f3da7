#pragma once
// What the link screen shows and does besides the link run: the status label of a sent document, the
// period's sales documents with their e-invoice status, the devices with a link of their own, the
// certificate in use read for the screen, and the rebuild of the period's documents under the current
// certificate.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "access/settings/settings_store.h"
#include "database/gateway/data_gateway.h"
#include "einvoice/generation/zatca_service.h"

namespace tesvar {

// The label and colour of a document's status. "cleared" is as final as "accepted" everywhere the system
// reads it, so it shows «أُرسلت» in green too.
struct SubmissionStatusLabel {
    std::string label;
    std::string color;  // "#RRGGBB"
};
SubmissionStatusLabel submissionStatusLabel(const std::optional<std::string>& status);
// "accepted", "reported_with_warnings", "cleared": the authority has the document.
bool isSentZatcaStatus(std::string_view status);

// The sales documents (kinds "sale" and "sale_return") with their zatca_docs row: id, doc_no, doc_date,
// net_total, kind, status, icv, response_code, response_body. sent: true keeps the sent ones, false the
// ones without a row or "ready"/"failed"; newest date first, then the highest id; at most limit rows.
Rows listPeriodInvoices(DataGateway& db, const std::optional<std::string>& from, int limit,
                        const std::optional<bool>& sent, const std::optional<std::string>& to);
// 20 rows with neither dates nor filter, else 400.
int periodInvoiceLimit(const std::optional<std::string>& from, const std::optional<bool>& sent,
                       const std::optional<std::string>& to);
// device_id, environment, updated_at, has_production (1/0) of every claimed credential row, latest first.
Rows listLinkedDevices(DataGateway& db);

// The stored certificate belongs to the stored key; true when either does not read or there is none.
bool certificateKeyMatches(const ZatcaCredentials& credentials);
// Issuer, serial and request id of the certificate in use; none without one.
std::optional<std::string> certificateStatusLine(const ZatcaCredentials& credentials);
// The environment of zatca.environment as the screen names it; unset is production.
std::string environmentLabel(const SettingsMap& settings);

struct RestampResult {
    std::optional<std::string> message;  // why the work could not start
    int prepared = 0;
    int restamped = 0;
    int unchanged = 0;
    int stampFailed = 0;
};
// Rebuilds the period's documents of this device that are not final and not signed with the current
// certificate. Final statuses are left out by the query itself, and the documents are read by invoice id,
// 500 at a time, until none is left: a period of any size is done in one press. repairRejections, when
// given, runs first (the queue's repair of duplicate rejections).
RestampResult restampPeriodDocuments(ZatcaService& service, DataGateway& db, const SettingsMap& settings,
                                     const std::optional<std::string>& from, const std::optional<std::string>& to,
                                     const std::function<void()>& repairRejections = {});

}  // namespace tesvar
