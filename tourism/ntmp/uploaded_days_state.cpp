/*
 * Carries the uploaded-days screen's actions to one NtmpService built in the constructor.
 * Uploading and resending first pass requireSend, while loading, counting and exporting do not
 * test the right here. After construction these methods return their results and leave the public
 * fields to the view, which keeps worker calls away from state the UI thread uses.
 */
#include "tourism/ntmp/uploaded_days_state.h"

#include "access/audit/audit_log.h"

#include "core/dates/dates.h"
#include "core/errors/errors.h"
#include "core/format/utf8.h"
#include "tourism/ntmp/account_mapping_state.h"

namespace tesvar {

// settings_ takes its copy before settings is moved into the service. The period comes last
// because it starts from the service's own today: with 2025-03-10, from becomes 2025-01-09.
UploadedDaysState::UploadedDaysState(std::shared_ptr<DataGateway> gateway, SettingsMap settings, Permission may,
                                     NtmpServiceOptions options)
    : settings_(settings), may_(std::move(may)) {
    service_ = initNtmpService(std::move(gateway), std::move(settings), nullptr, std::move(options));
    to = service_->today();
    from = addDaysIso(to, -60);
}

// A missing permission callback means no right to send.
bool UploadedDaysState::maySend() const { return may_ && may_(kNtmpSend); }

void UploadedDaysState::requireSend() const {
    if (!maySend()) throw BusinessRuleError("لا صلاحية لرفع القيود لوزارة السياحة");
}

Rows UploadedDaysState::load(const std::string& fromDate, const std::string& toDate) {
    return service_->listNtmpDays(std::string(utf8::trim(fromDate)), std::string(utf8::trim(toDate)));
}

NtmpWaitingCount UploadedDaysState::recount() {
    NtmpWaitingCount count;
    count.waiting = service_->countPendingDays();
    // With nothing waiting the gateway is not contacted and counts as reachable, so no warning
    // appears.
    count.reachable = count.waiting <= 0 || service_->client().canReachNtmpGateway();
    return count;
}

NtmpRunResult UploadedDaysState::upload(bool includeHeld) {
    requireSend();
    NtmpUploadRequest request;
    request.includeBlocked = includeHeld;
    return service_->runUpload(request);
}

NtmpResendOutcome UploadedDaysState::resend(std::int64_t branchId, const std::string& day) {
    requireSend();
    NtmpResendOutcome outcome;
    outcome.result = service_->resendNtmpDay(branchId, day);
    // Read after the run, so it shows the outcome. Without a record statusAfter stays empty, which
    // ntmpResendToastIsError reports as an error.
    if (const auto row = service_->dayRecord(branchId, day)) outcome.statusAfter = row->text("status");
    return outcome;
}

LedgerExportChoices UploadedDaysState::ledgerExportChoices() { return tesvar::ledgerExportChoices(service_->client()); }

LedgerExportFile UploadedDaysState::exportLedger(const LedgerExportRequest& request) {
    return exportLedgerToTempFile(service_->client(), request);
}

void UploadedDaysState::placeLedgerExport(const LedgerExportFile& file, const std::string& destination) {
    placeExportFile(file.path, destination);
    // Written after the file is in place; if placing it throws, no export is recorded.
    writeAuditLog("export", AuditFields{.entity = std::string("ntmp_docs"),
                                        .details = "ledger csv · " + std::to_string(file.result.rows) + " rows"});
}

}  // namespace tesvar
