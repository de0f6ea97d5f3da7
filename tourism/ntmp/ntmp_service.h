#pragma once
// The daily upload of the general ledger to the Ministry of Tourism: one balanced batch per facility and
// ended calendar day, lines posted later to an uploaded day sent alone as a continuation, edits after an
// upload reported and never sent again. Every handled day is one row of ntmp_docs.
//
// What the ministry ends up holding is what matters:
// - One run at a time per open company file, whoever starts it (the shell's hourly tick, its daily check,
//   the screens): every run takes the file's upload lock with a try-lock, and a run that finds it held returns
//   at once with zero counts.
// - A day is marked sent only on an answer that accepts it (or says it holds it already), never after a time
//   limit or a cut connection. The top line of the last attempted batch is kept (tried_max_line), so a retry
//   after an unknown outcome sends exactly those lines again and newer lines follow as their own batch.
// - The fingerprint of the uploaded lines is a digest of their ids, accounts and amounts (sent_key_v 2; rows
//   written before it keep the old sum, compared the old way). Before a continuation the uploaded lines are
//   compared with it: a day whose uploaded lines changed, or were all deleted, is marked "changed" once and
//   sends nothing; the correction goes by a reversing entry in an open day.
// - Amounts are compared in whole halalas; a negative side goes up as the opposite side; closing journals
//   (source_type "closing" or "year_close") are left out of days, batches and fingerprints.
//
// Calls are synchronous and may wait on the network: screens run them on a worker.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "access/settings/settings_store.h"
#include "database/gateway/sql_value.h"
#include "tourism/ntmp/ntmp_client.h"

namespace tesvar {

class DataGateway;

struct NtmpDayBatch {
    std::int64_t branchId = 0;
    std::string day;
    nlohmann::ordered_json lines = nlohmann::ordered_json::array();
    double debitTotal = 0;
    double creditTotal = 0;
    std::optional<std::string> holdReason;
    std::int64_t maxLine = 0;
    bool continuation = false;
    std::size_t lineCount() const { return lines.size(); }
};

struct NtmpRunResult {
    std::optional<std::string> message;
    int changed = 0;
    int failed = 0;
    int held = 0;
    int sent = 0;
    bool networkCut = false;
};

// What was uploaded of a day: the number of its lines, their debit sum rounded to halalas, and the key.
struct NtmpFingerprint {
    std::int64_t count = 0;
    double debit = 0;
    std::int64_t key = 0;
    bool operator==(const NtmpFingerprint&) const = default;
};

// Version of sent_key: 1 the old sum of id × 131 + account id, 2 the digest of the lines.
inline constexpr int kNtmpLegacyKey = 1;
inline constexpr int kNtmpDigestKey = 2;

struct NtmpServiceOptions {
    NtmpClientOptions client;                  // for the client built when none is given
    // The wall clock: "today", next_try and submitted_at are its local time. Default the system clock.
    std::function<std::chrono::system_clock::time_point()> clock;
};

struct NtmpUploadRequest {
    bool includeBlocked = false;
    int limitPerFacility = 20;
    std::optional<std::int64_t> onlyBranch;
    std::optional<std::string> onlyDay;  // with onlyBranch: exactly that day, whatever waits before it
};

inline constexpr const char* kNtmpNotEnabled = "الرفع المالي لوزارة السياحة غير مفعّل";
inline constexpr const char* kNtmpNoFacility = "لم تُضبط بيانات المنشأة — أدخل معرّف المنشأة وسرّها";
inline constexpr const char* kNtmpChangedReason =
    "قيود هذا اليوم عُدِّلت بعد رفعها — نسخة الوزارة على ما كانت. صحّح بقيد عكسي في يوم مفتوح، فهذا اليوم لا يُرفع ثانيةً";
inline constexpr const char* kNtmpUnexpected = "عطل غير متوقّع أثناء الرفع";

class NtmpService {
public:
    // DbException "لا يوجد اتصال بقاعدة البيانات" without a gateway.
    NtmpService(std::shared_ptr<DataGateway> gateway, SettingsMap settings, std::unique_ptr<NtmpClient> client = nullptr,
                NtmpServiceOptions options = {});
    ~NtmpService();

    DataGateway& gateway() const { return *gateway_; }
    const std::shared_ptr<DataGateway>& gatewayPtr() const { return gateway_; }
    NtmpClient& client() const { return *client_; }
    const SettingsMap& settings() const { return settings_; }
    // "yyyy-MM-dd" and the local ISO moment "yyyy-MM-ddTHH:mm:ss.mmm" of the clock.
    std::string today() const;
    std::string now() const;
    std::string momentAfter(std::chrono::seconds delay) const;

    std::vector<NtmpFacility> activeFacilities();
    bool isSingleFacility();

    // The days to handle for a branch, oldest first.
    std::vector<std::string> pendingDays(std::int64_t branchId, bool includeBlocked, int limit, bool single);
    std::optional<Row> dayRecord(std::int64_t branchId, const std::string& day);
    // The batch of the day's lines after afterLine (and up to upToLine when given).
    NtmpDayBatch buildDayBatch(const std::string& day, const NtmpFacility& facility, std::int64_t afterLine, bool single,
                               std::optional<std::int64_t> upToLine = std::nullopt);
    // The fingerprint of the day's lines up to maxLine, by the key version.
    NtmpFingerprint dayFingerprint(std::int64_t branchId, const std::string& day, bool single, std::int64_t maxLine,
                                   int keyVersion = kNtmpDigestKey);
    void recordDayResult(const NtmpDayBatch& batch, bool countAttempt, bool single, const std::string& status,
                         const std::optional<std::string>& holdReason = std::nullopt,
                         std::optional<std::chrono::seconds> retryAfter = std::nullopt,
                         const std::optional<std::string>& responseBody = std::nullopt,
                         const std::optional<std::string>& responseCode = std::nullopt,
                         const std::string& requestId = {});
    // Sent days of the last 45 days whose uploaded lines changed or are gone.
    std::vector<std::string> changedDays(std::int64_t branchId, bool single);
    // Whether the uploaded lines of the day's row differ from what was uploaded.
    bool uploadedLinesChanged(const Row& record, bool single);

    NtmpRunResult runUpload(const NtmpUploadRequest& request = {});
    std::int64_t countPendingDays();

    // The uploaded-days screen.
    Rows listNtmpDays(const std::string& from, const std::string& to);
    // Makes the day pending again and uploads exactly that day.
    NtmpRunResult resendNtmpDay(std::int64_t branchId, const std::string& day);
    // The explanation of «إرسال» when no day waits.
    std::string nothingToSendMessage();

private:
    void handleDay(NtmpFacility& facility, const std::string& day, bool single, NtmpRunResult& result);
    // 1 sent, 0 not sent, -1 the network was cut (the run ends).
    int submitDay(NtmpFacility& facility, const NtmpDayBatch& batch, bool single, NtmpRunResult& result);
    void markChanged(std::int64_t branchId, const std::string& day);

    std::shared_ptr<DataGateway> gateway_;
    SettingsMap settings_;
    std::unique_ptr<NtmpClient> client_;
    NtmpServiceOptions options_;
    // The effective account numbers, read once per run.
    std::optional<std::map<std::int64_t, std::string>> numbers_;
};

std::unique_ptr<NtmpService> initNtmpService(std::shared_ptr<DataGateway> gateway, SettingsMap settings,
                                             std::unique_ptr<NtmpClient> client = nullptr,
                                             NtmpServiceOptions options = {});

bool isNtmpEnabled(const SettingsMap& settings);
bool isNtmpAutoSend(const SettingsMap& settings);
// A date setting as "yyyy-MM-dd" when it is a valid date, else the trimmed text.
std::string normalizeDateSetting(std::string_view text);
// "HH:mm:ss" of the journal's creation when it falls on the day, else "00:00:00".
std::string journalLineTime(const std::string& day, const std::string& createdAt);
// 2, 4, 8, 16, 32, 60, 60 … minutes after the 1st, 2nd, … recorded outcome.
int retryDelayMinutes(std::int64_t attempts);
// The status a refused submission leaves: "failed" for 429, 5xx, no status (code 0) and a demand for a test
// batch; "rejected" for the other 4xx.
std::string ntmpRefusalStatus(const NtmpCallResult& result);
// The 63-bit digest key over the ordered lines ("id,account_id,debit,credit" in halalas).
struct NtmpKeyLine {
    std::int64_t id = 0;
    std::int64_t accountId = 0;
    double debit = 0;
    double credit = 0;
};
std::int64_t ntmpDigestKey(const std::vector<NtmpKeyLine>& lines);

// The lock every run takes for the company file it writes (keyed by the gateway's description of the file).
std::shared_ptr<std::mutex> ntmpUploadLockOf(const DataGateway& gateway);

}  // namespace tesvar
