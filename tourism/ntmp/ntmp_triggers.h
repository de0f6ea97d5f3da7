#pragma once
// How uploads to the ministry start without a button, and what the user is told about them: the hourly
// automatic upload, the daily check with its once-a-day question, the summary of waiting days, and the texts
// of the send result and the uploaded-days screen. No widgets: the shell and the screens show these.
//
// The automatic upload runs for whoever is signed in (the facility, not the user, is who uploads); the
// question is asked only of users with ntmp.send. Every run goes through NtmpService::runUpload, so the
// file's one upload lock keeps a tick, a check and a screen from sending a day twice.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tourism/ntmp/ntmp_service.h"

namespace tesvar {

struct NtmpWaitingSummary {
    int count = 0;
    std::string firstDay;
    std::string reason;
    bool operator==(const NtmpWaitingSummary&) const = default;
};

// What waits and why.
NtmpWaitingSummary ntmpWaitingSummary(NtmpService& service);

// One automatic upload attempt: enabled and automatic, the guard (the tourism module on), days waiting, the
// gateway's host resolving; then one run with its defaults, and notify with the number sent when above 0.
// Every error is swallowed.
void autoUploadTick(NtmpService& service, const std::function<bool()>& guard,
                    const std::function<void(int sent)>& notify) noexcept;

// "رُفعت قيود " n " يوم إلى وزارة السياحة"
std::string ntmpUploadedToast(int sent);

// The once-a-day question about unsent days.
struct NtmpQuestion {
    std::string title;  // "لم يُرسل إلى وزارة السياحة"
    std::string text;   // "لم يُرسل 3 يوماً — أقدمها 2025-03-10\nالسبب: …" (translated parts)
    std::string later;  // "لاحقاً"
    std::string open;   // "افتح رفع القيود"
};
// translate: the interface's translation of an Arabic text (identity in Arabic).
NtmpQuestion ntmpQuestion(const NtmpWaitingSummary& summary,
                          const std::function<std::string(const std::string&)>& translate = {});

// The device preference of the once-a-day question, keyed by the company file's identity (two files of one
// name keep their own days): kTourismMarker + a digest of the identity.
std::string ntmpAlertKey(std::string_view prefix, std::string_view companyIdentity);

// The daily check, split at the points where it waits: the conditions and the device preference on the UI
// thread, the upload and the summary on a worker, the question again on the UI thread. Tests give hooks
// that run inline.
struct NtmpDailyCheckHooks {
    std::function<bool()> shown;                 // the shell is on screen
    std::function<bool()> ready;                 // database open, tourism on, ntmp.send held, ntmp.enabled
    std::function<std::shared_ptr<NtmpService>()> service;
    std::function<std::optional<std::string>(const std::string& key)> readPreference;
    std::function<void(const std::string& key, const std::string& value)> writePreference;
    std::string today;                           // "yyyy-MM-dd" of the shell's clock
    std::string markerKey;                       // ntmpAlertKey of the company file
    std::string legacyMarkerKey;                 // kTourismMarker + company.name, read once
    std::function<void(std::function<void()> work, std::function<void()> then)> onWorker;
    std::function<void(int sent)> toastSent;
    std::function<bool(const NtmpWaitingSummary&)> ask;  // true for «افتح رفع القيود»
    std::function<void()> openUploadedDays;
};
// done() is called once at the end, whatever happened (errors are swallowed).
void runNtmpDailyCheck(NtmpDailyCheckHooks hooks, std::function<void()> done);

// ---- Texts of a run's outcome ----

// The status label of the send result dialog and the uploaded-days screen: one label per status on both.
std::string ntmpStatusLabel(std::string_view status);
enum class NtmpTone { green, amber, red, grey };
NtmpTone ntmpStatusTone(std::string_view status);

// The interface's translation of an Arabic text; identity when none is given. The counted texts below are
// joined from parts translated one by one.
using NtmpTranslate = std::function<std::string(const std::string&)>;

// The dialog's headline and whether it is green.
std::string ntmpSendHeadline(const NtmpRunResult& result, const NtmpTranslate& translate = {});
bool ntmpSendHeadlineGreen(const NtmpRunResult& result);

// The uploaded-days screen's toast of a run and whether it is an error toast.
std::string ntmpRunToast(const NtmpRunResult& result, const NtmpTranslate& translate = {});
bool ntmpRunToastIsError(const NtmpRunResult& result);
// The toast after «أعد الرفع» of one day, from the day's status after the run.
std::string ntmpResendToast(const NtmpRunResult& result, const std::string& day, const std::string& statusAfter);
bool ntmpResendToastIsError(const NtmpRunResult& result, const std::string& statusAfter);
// The waiting text at the end of the screen's bar.
std::string ntmpWaitingText(std::int64_t waiting, bool reachable);

inline constexpr const char* kNtmpUploadTabKey = "الحسابات/رفع القيود لوزارة السياحة";
inline constexpr const char* kNtmpUploadTitle = "رفع القيود لوزارة السياحة";
inline constexpr const char* kNtmpUploadScreen = "NtmpUploadScreen";

}  // namespace tesvar
