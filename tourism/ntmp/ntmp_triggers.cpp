/*
 * Starts ministry uploads without a user's click and words their outcome. The hourly tick and the
 * daily check pass the same gates in the same order: settings, then a count of pending days, then
 * the gateway's reachability, and both leave the sending to NtmpService::runUpload. The daily
 * check builds its summary after its own upload, so the question covers what is still unsent. Its
 * worker half and UI half share results through heap objects that outlive the starting call. The
 * label, tone and toast functions work from their arguments alone and touch no database.
 */
#include "tourism/ntmp/ntmp_triggers.h"

#include <algorithm>
#include <set>

#include "core/format/utf8.h"
#include "core/secrets/crypto.h"
#include "database/gateway/data_gateway.h"

namespace tesvar {

// Works in two ways: with active facilities it merges the waiting days of their branches, without
// one it counts the distinct ledger dates that have entries. A default summary, count 0 with empty
// texts, stands both for the feature being off and for nothing waiting.
NtmpWaitingSummary ntmpWaitingSummary(NtmpService& service) {
    NtmpWaitingSummary summary;
    if (!isNtmpEnabled(service.settings())) return summary;
    const bool single = service.isSingleFacility();
    const std::vector<NtmpFacility> facilities = service.activeFacilities();
    DataGateway& db = service.gateway();
    if (!facilities.empty()) {
        // A set, because one date can wait in several branches and counts once: branch 1 with
        // 03-10 and 03-11 plus branch 2 with 03-11 gives a count of 2.
        std::set<std::string> waiting;
        for (const NtmpFacility& f : facilities) {
            std::vector<std::string> days = service.pendingDays(f.branchId, true, 400, single);
            for (const Row& r : db.query("SELECT doc_date FROM ntmp_docs WHERE branch_id = ? AND status = 'changed' "
                                         "ORDER BY doc_date",
                                         {f.branchId}))
                days.push_back(r.text("doc_date"));
            if (days.empty()) continue;
            // The changed days were appended behind the pending ones, so the list needs sorting
            // before front() is the earliest. Dates in yyyy-MM-dd form sort as text in calendar
            // order.
            std::sort(days.begin(), days.end());
            waiting.insert(days.begin(), days.end());
            // The reason belongs to the branch with the earliest day. With >= a tie keeps the
            // reason of the branch that came first; with > a later branch would overwrite it.
            if (!summary.firstDay.empty() && days.front() >= summary.firstDay) continue;
            summary.firstDay = days.front();
            const auto record = service.dayRecord(f.branchId, days.front());
            summary.reason = record ? std::string(utf8::trim(record->text("hold_reason"))) : std::string();
            // A missing record and a blank hold_reason end up here alike. The facility's readiness
            // is then asked, and only a ready facility gets a reason that depends on the automatic
            // upload setting.
            if (summary.reason.empty()) {
                const NtmpReadiness ready = service.client().checkFacilityReady(f.branchId);
                if (ready.ok)
                    summary.reason = isNtmpAutoSend(service.settings()) ? "ينتظر الجولة القادمة"
                                                                       : "الرفع التلقائي مطفأ — يُرفع بزرّ «إرسال»";
                else
                    summary.reason = ready.message;
            }
        }
        summary.count = static_cast<int>(waiting.size());
        return summary;
    }
    // A line's own date wins, and a null or empty one falls back to its journal's date. The same
    // expression is selected, filtered and sorted, so the three agree on which day a line belongs
    // to.
    const std::string day = "COALESCE(NULLIF(l.doc_date, ''), j.doc_date)";
    std::string sql = "SELECT DISTINCT " + day + " AS d FROM journal_lines l JOIN journals j ON j.id = l.journal_id WHERE " +
                      day + " < ?";
    // The comparison is strictly below today, so the current day is not reported as waiting. The
    // arguments must follow the order of the placeholders: today first, then the optional start
    // date.
    Args args{service.today()};
    const std::string start = normalizeDateSetting(getSetting(service.settings(), "ntmp.start_date"));
    if (!start.empty()) {
        sql += " AND " + day + " >= ?";
        args.push_back(start);
    }
    sql += " ORDER BY d";
    const Rows rows = db.query(sql, args);
    if (rows.empty()) return summary;
    summary.count = static_cast<int>(rows.size());
    summary.firstDay = rows.front().text("d");
    // No facility exists on this path, so readiness is asked for branch 0 and its message becomes
    // the reason.
    summary.reason = service.client().checkFacilityReady(0).message;
    return summary;
}

// The catch-all also covers guard and notify: the function is noexcept, so an exception that got
// past it would end the program. If notify throws, the upload before it has already run.
void autoUploadTick(NtmpService& service, const std::function<bool()>& guard,
                    const std::function<void(int)>& notify) noexcept {
    try {
        if (!isNtmpEnabled(service.settings()) || !isNtmpAutoSend(service.settings())) return;
        // An empty guard counts as a refusal, while an empty notify merely drops the message.
        if (!guard || !guard()) return;
        if (service.countPendingDays() <= 0) return;
        // Asked after the count, so a tick with nothing waiting causes no network lookup.
        if (!service.client().canReachNtmpGateway()) return;
        const NtmpRunResult result = service.runUpload();
        if (result.sent > 0 && notify) notify(result.sent);
    } catch (...) {
        // The days stay waiting; the next tick tries again.
    }
}

std::string ntmpUploadedToast(int sent) { return "رُفعت قيود " + std::to_string(sent) + " يوم إلى وزارة السياحة"; }

NtmpQuestion ntmpQuestion(const NtmpWaitingSummary& summary, const std::function<std::string(const std::string&)>& translate) {
    const auto tr = [&](const std::string& text) { return translate ? translate(text) : text; };
    NtmpQuestion q;
    q.title = tr("لم يُرسل إلى وزارة السياحة");
    // The count and the date are already inside the text handed to translate, so a lookup by exact
    // string meets a different key for each count and day.
    q.text = tr("لم يُرسل " + std::to_string(summary.count) + " يوماً — أقدمها " + summary.firstDay) + "\n" + tr("السبب") +
             ": " + tr(summary.reason);
    q.later = tr("لاحقاً");
    q.open = tr("افتح رفع القيود");
    return q;
}

// The first 16 hex digits are 64 bits of the digest, which gives a short key of fixed length for
// any identity. Changing the cut or the hash would orphan the markers already stored on devices.
std::string ntmpAlertKey(std::string_view prefix, std::string_view companyIdentity) {
    return std::string(prefix) + crypto::sha256Hex(companyIdentity).substr(0, 16);
}

// Runs in three steps: conditions and marker here, then work, then the follow-up. With onWorker
// the call can return before the last two have run, which is why the closures own copies of what
// they need.
void runNtmpDailyCheck(NtmpDailyCheckHooks hooks, std::function<void()> done) {
    const auto finish = [done] {
        if (done) done();
    };
    try {
        if (!hooks.shown || !hooks.shown() || !hooks.ready || !hooks.ready() || !hooks.service) return finish();
        const std::shared_ptr<NtmpService> service = hooks.service();
        if (!service || !isNtmpEnabled(service->settings())) return finish();
        // An empty key or a missing reader means not marked. The lambda holds hooks by reference,
        // so it may be used only within this call and not inside work or then.
        const auto marked = [&](const std::string& key) {
            return !key.empty() && hooks.readPreference && hooks.readPreference(key).value_or("") == hooks.today;
        };
        if (marked(hooks.markerKey)) return finish();
        // The marker once kept under the company's name counts until the file's own marker is written.
        if (hooks.readPreference && !hooks.readPreference(hooks.markerKey) && marked(hooks.legacyMarkerKey)) {
            // Copies today's mark to the new key, so the next check finds it there and no longer
            // consults the old one.
            if (hooks.writePreference) hooks.writePreference(hooks.markerKey, hooks.today);
            return finish();
        }
        // Shared pointers let work fill in values that then reads after this frame is gone.
        auto sent = std::make_shared<int>(0);
        // An empty optional means the work failed, which differs from a summary whose count is 0;
        // both end without a question.
        auto summary = std::make_shared<std::optional<NtmpWaitingSummary>>();
        auto work = [service, sent, summary] {
            try {
                if (isNtmpAutoSend(service->settings()) && service->countPendingDays() > 0 &&
                    service->client().canReachNtmpGateway())
                    *sent = service->runUpload().sent;
                *summary = ntmpWaitingSummary(*service);
            } catch (...) {
                // Only the summary is dropped. If the upload succeeded and the summary failed
                // afterwards, sent keeps its number and the toast still appears.
                summary->reset();
            }
        };
        auto then = [hooks, sent, summary, finish] {
            try {
                if (*sent > 0 && hooks.shown() && hooks.toastSent) hooks.toastSent(*sent);
                if (!*summary || (*summary)->count == 0 || !hooks.shown()) return finish();
                // The mark is written before the question, so closing it, or an error while it is
                // open, still uses up the day. A check that found nothing waiting has returned
                // above without a mark, and a later one the same day can still ask.
                if (hooks.writePreference) hooks.writePreference(hooks.markerKey, hooks.today);
                if (!hooks.shown()) return finish();
                const bool open = hooks.ask && hooks.ask(**summary);
                if (open && hooks.shown() && hooks.openUploadedDays) hooks.openUploadedDays();
            } catch (...) {
            }
            finish();
        };
        if (hooks.onWorker)
            hooks.onWorker(std::move(work), std::move(then));
        else {
            work();
            then();
        }
    } catch (...) {
        finish();
    }
}

// An unknown or blank status reads as waiting, and ntmpStatusTone gives it grey. A new status has
// to be added to both functions.
std::string ntmpStatusLabel(std::string_view status) {
    if (status == "sent") return "مرفوع";
    if (status == "held") return "محجوز";
    if (status == "rejected") return "مرفوض";
    if (status == "failed") return "تعذّر";
    if (status == "empty") return "بلا قيود";
    if (status == "changed") return "عُدِّل بعد الرفع";
    return "ينتظر";
}

NtmpTone ntmpStatusTone(std::string_view status) {
    if (status == "sent") return NtmpTone::green;
    if (status == "held") return NtmpTone::amber;
    if (status == "rejected" || status == "failed" || status == "changed") return NtmpTone::red;
    return NtmpTone::grey;
}

namespace {

std::string translated(const NtmpTranslate& translate, const std::string& text) { return translate ? translate(text) : text; }

// The separator stays outside the translated part. With held 2, failed 0 and changed 1 the tail
// has two parts, held then changed.
std::string countsTail(const NtmpRunResult& r, const NtmpTranslate& tr) {
    std::string out;
    if (r.held > 0) out += " · " + translated(tr, "حُجز " + std::to_string(r.held));
    if (r.failed > 0) out += " · " + translated(tr, "تعذّر " + std::to_string(r.failed));
    if (r.changed > 0) out += " · " + translated(tr, "عُدِّل بعد الرفع " + std::to_string(r.changed));
    return out;
}

}  // namespace

// One outcome wins, in this order: the run's message, a network cut, the counts. After a cut the
// held, failed and changed numbers are not shown.
std::string ntmpSendHeadline(const NtmpRunResult& r, const NtmpTranslate& tr) {
    if (r.message) return translated(tr, *r.message);
    if (r.networkCut)
        return translated(tr, "انقطعت الشبكة أثناء الإرسال — أُرسل " + std::to_string(r.sent) + "، والباقي ينتظر");
    return translated(tr, "أُرسل " + std::to_string(r.sent) + " يوماً") + countsTail(r, tr);
}

bool ntmpSendHeadlineGreen(const NtmpRunResult& r) {
    return !r.message && !r.networkCut && r.held == 0 && r.failed == 0 && r.changed == 0;
}

std::string ntmpRunToast(const NtmpRunResult& r, const NtmpTranslate& tr) {
    if (r.message) return translated(tr, *r.message);
    if (r.networkCut) return translated(tr, "انقطعت الشبكة أثناء الرفع — رُفع " + std::to_string(r.sent) + "، والباقي ينتظر");
    return translated(tr, "رُفع " + std::to_string(r.sent) + " يوماً") + countsTail(r, tr);
}

// Held days do not make an error toast, though they do keep the dialog's headline from being
// green: with held 2 and nothing else wrong, both functions return false.
bool ntmpRunToastIsError(const NtmpRunResult& r) {
    return r.message.has_value() || r.networkCut || r.failed > 0 || r.changed > 0;
}

std::string ntmpResendToast(const NtmpRunResult& r, const std::string& day, const std::string& statusAfter) {
    if (r.message) return *r.message;
    if (statusAfter == "sent") return "رُفع " + day;
    return "لم يُرفع — راجع السبب";
}

// An empty statusAfter, as when the day has no record, counts as an error too.
bool ntmpResendToastIsError(const NtmpRunResult& r, const std::string& statusAfter) {
    return r.message.has_value() || statusAfter != "sent";
}

std::string ntmpWaitingText(std::int64_t waiting, bool reachable) {
    if (waiting <= 0) return "لا أيام تنتظر الرفع";
    std::string text = std::to_string(waiting) + " يوماً ينتظر";
    if (!reachable) text += " — لا وصول إلى الوزارة";
    return text;
}

}  // namespace tesvar
