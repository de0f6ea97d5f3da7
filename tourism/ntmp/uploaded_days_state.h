#pragma once
// The state of the uploaded-days screen, without any window: the period, the listed day rows, the waiting
// count with the gateway's answer, and the runs it starts. Loads and runs are called on a worker and return
// values; the view applies them on the UI thread while it is still shown.
//
// Only a user with ntmp.send uploads, retries held days or re-uploads one day; each run tests the right
// again itself. A re-upload sends exactly the chosen day.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "access/settings/settings_store.h"
#include "database/gateway/sql_value.h"
#include "tourism/ntmp/ledger_export.h"
#include "tourism/ntmp/ntmp_service.h"

namespace tesvar {

class DataGateway;

struct NtmpWaitingCount {
    std::int64_t waiting = 0;
    bool reachable = true;
};

struct NtmpResendOutcome {
    NtmpRunResult result;
    std::string statusAfter;  // the day's status once the run is over
};

class UploadedDaysState {
public:
    using Permission = std::function<bool(std::string_view)>;
    // DbException "لا يوجد اتصال بقاعدة البيانات" without a gateway.
    UploadedDaysState(std::shared_ptr<DataGateway> gateway, SettingsMap settings, Permission may,
                      NtmpServiceOptions options = {});

    bool maySend() const;
    bool enabled() const { return isNtmpEnabled(settings_); }

    // ---- On a worker ----
    Rows load(const std::string& from, const std::string& to);
    NtmpWaitingCount recount();
    // BusinessRuleError without ntmp.send.
    NtmpRunResult upload(bool includeHeld);
    NtmpResendOutcome resend(std::int64_t branchId, const std::string& day);
    // The ledger export file of the period: its dialog's choices, then the file in a private temporary place.
    LedgerExportChoices ledgerExportChoices();
    LedgerExportFile exportLedger(const LedgerExportRequest& request);
    // Moves the finished file where the user chose (mode 0600) and writes the audit row "export".
    void placeLedgerExport(const LedgerExportFile& file, const std::string& destination);

    // ---- On the UI thread ----
    std::string from, to;
    Rows rows;
    std::int64_t waiting = 0;
    bool reachable = true;
    bool loading = true;
    bool busy = false;

    NtmpService& service() { return *service_; }

private:
    void requireSend() const;

    SettingsMap settings_;
    Permission may_;
    std::shared_ptr<NtmpService> service_;
};

}  // namespace tesvar
