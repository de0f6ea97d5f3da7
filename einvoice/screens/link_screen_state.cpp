/*
 * Holds what the link screen shows and runs its actions. load() reads credentials, waiting count,
 * invoices and devices, then emits `changed`. An action first checks `busy`, the user's right and
 * its input, then sets `busy` and sends the work to a worker with a copy of the context. When the
 * work ends, a callback guarded by a QPointer clears `busy`, shows a toast, loads again and emits
 * the closing signals. `busy` is what keeps two actions from overlapping, so it is set before the
 * work is handed over.
 */
#include "einvoice/screens/link_screen_state.h"

#include <QPointer>

#include "core/errors/errors.h"
#include "core/format/utf8.h"
#include "core/format/vat_number.h"
#include "einvoice/onboarding/csr_request.h"
#include "ui/widgets/state/action_runner_core.h"

namespace tesvar {

namespace {

constexpr const char* kNoDatabase = "لا يوجد اتصال بقاعدة البيانات";
constexpr const char* kSendRefused = "لا تملك صلاحية إرسال الفواتير للهيئة";

std::string joinMessages(const std::vector<std::string>& messages) {
    std::string out;
    for (const std::string& m : messages) out += (out.empty() ? "" : " · ") + m;
    return out;
}

// The service over a copy of the screen's context, for work that runs on a worker and may outlive the screen.
ZatcaService heldService(const LinkScreenContext& held) {
    if (!held.gateway) throw DbException(kNoDatabase);
    // The snapshot is taken when this is called, not when the context was copied. Without a
    // settings store the service gets an empty map.
    return ZatcaService(held.gateway, held.settings ? *held.settings->snapshot() : SettingsMap{}, held.serviceOptions);
}

}  // namespace

SettingWriter settingWriter(SettingsStore* store) {
    // Without a store the result is an empty function, which throws if called, so a user of it
    // must test it first. Otherwise the writer keeps the bare pointer, and the store has to
    // outlive it.
    if (!store) return {};
    return [store](std::string_view key, std::string_view value) { saveSetting(*store, key, value); };
}

std::string linkStageTitle(LinkStage stage) {
    switch (stage) {
    case LinkStage::data: return "البيانات الأساسية";
    case LinkStage::csr: return "طلب الشهادة";
    case LinkStage::compliance: return "شهادة الامتثال";
    case LinkStage::checks: return "فحوص الامتثال";
    case LinkStage::production: return "شهادة الإنتاج";
    }
    return {};
}

std::string linkStageNote(const std::string& note) {
    // Cut by characters, never inside one.
    std::size_t at = 0;
    // `at` counts bytes while `n` counts characters. For 40 Arabic letters of two bytes each, `at`
    // stops at 68 of 80, so 34 letters and the ellipsis remain. A note of 34 characters or fewer
    // reaches its end and is returned whole.
    for (int n = 0; n < 34 && at < note.size(); ++n) utf8::next(note, at);
    return at >= note.size() ? note : note.substr(0, at) + "…";
}

LinkScreenState::LinkScreenState(LinkScreenContext context, QObject* parent)
    : QObject(parent), context_(std::move(context)) {}

SettingsMap LinkScreenState::settings() const {
    return context_.settings ? *context_.settings->snapshot() : SettingsMap{};
}

ZatcaService LinkScreenState::service() const {
    if (!context_.gateway) throw DbException(kNoDatabase);
    return ZatcaService(context_.gateway, settings(), context_.serviceOptions);
}

bool LinkScreenState::hasBasicData() const {
    // The one Saudi VAT number check of the system, as the readiness check and the request read it.
    return isSaudiVatNumber(getSetting(settings(), "zatca.tax_number"));
}

void LinkScreenState::load() {
    // All reads go into locals, and the members are assigned only after the last one has passed.
    // If a read throws, the state keeps its earlier values together and no `changed` is emitted;
    // the caller has to handle the exception.
    ZatcaService s = service();
    ZatcaCredentials loaded = s.loadZatcaCredentials();
    const int waiting = context_.queue.countWaiting ? context_.queue.countWaiting() : 0;
    Rows list = listPeriodInvoices(*context_.gateway, periodStart, periodInvoiceLimit(periodStart, statusFilter, periodEnd),
                                   statusFilter, periodEnd);
    const bool matches = certificateKeyMatches(loaded);
    Rows linked = listLinkedDevices(*context_.gateway);
    credentials = std::move(loaded);
    waitingCount = waiting;
    invoices = std::move(list);
    keyMismatch = !matches;
    devices = std::move(linked);
    emit changed();
}

LinkStageReport LinkScreenState::stageShown(LinkStage stage) const {
    auto it = stages.find(stage);
    if (it != stages.end()) return it->second;
    // Without a report from a run, a stored production certificate shows the stages as done. Once
    // a run has reported, its reports decide: if it stopped at the request, the compliance stage
    // shows as waiting, even on a device linked before.
    if (!busy && stages.empty() && !reported_ && hasProduction()) return {LinkState::done, std::nullopt};
    return {LinkState::waiting, std::nullopt};
}

bool LinkScreenState::mayChange(const std::string& right, const Toast& toast) const {
    const auto& allowed = context_.serviceOptions.hasPermission;
    // A missing permission function counts as a refusal, not as consent.
    if (allowed && allowed(right)) return true;
    toast(right == kZatcaManageRight ? kZatcaManageRefused : kSendRefused, true);
    return false;
}

bool LinkScreenState::activateLink(bool freshStart, const Confirm& confirm, const Toast& toast) {
    if (busy) return false;  // one run at a time
    const std::string code(utf8::trim(otp));
    // The length is taken after trimming and in bytes, so " 12 " counts as 2 and is refused.
    if (code.size() < 4) {
        toast("أدخل رمز OTP من بوابة فاتورة أولاً", true);
        return false;
    }
    if (!mayChange(kZatcaManageRight, toast)) return false;
    // Three cases: with a production certificate and no fresh start, the request is kept and
    // nothing is asked; without one, a new request is made, also unasked; a fresh start over an
    // existing certificate needs the confirmation below.
    const bool newRequest = freshStart || !hasProduction();
    if (newRequest && hasProduction() &&
        !confirm("ربط جديد من الصفر",
                 "سيُولَّد مفتاحٌ وطلبُ شهادةٍ جديدان برقم جهازٍ جديد، وتُبطَل الشهادات الحالية، ثم يمضي الربط إلى شهادة "
                 "الإنتاج. أتريد المتابعة؟",
                 "ابدأ")) {
        return false;
    }
    // Set after the last refusal, so a declined run leaves the previous log and stages in place,
    // and before `changed`, so the redraw already shows the controls disabled.
    busy = true;
    logLines.clear();
    stages.clear();
    emit changed();
    std::optional<CsrProfile> profile;
    if (newRequest) profile = csrProfileFromSettings(settings(), /*freshDevice=*/true);

    QPointer<LinkScreenState> self(this);
    LinkRunContext run;
    // The worker holds its own copy of what it reaches: the screen may close while the run goes on.
    const LinkScreenContext held = context_;
    run.service = [held] { return heldService(held); };
    run.saveSetting = settingWriter(context_.settings);
    // The run calls this and `line` from the worker, so neither touches the state directly. They
    // only post, and the posted function tests `self` before it changes anything.
    auto stage = [self](LinkStage s, LinkState state, const std::optional<std::string>& note) {
        UiDelivery::post([self, s, state, note] {
            if (!self) return;
            self->reported_ = true;
            self->stages[s] = {state, note};
            emit self->changed();
        });
    };
    auto line = [self](const std::string& text) {
        UiDelivery::post([self, text] {
            if (!self) return;
            self->logLines.push_back(text);
            emit self->changed();
        });
    };
    runInBackground<LinkRunResult>(
        this, [run, profile, stage, line, code] { return runDeviceOnboarding(run, profile, stage, line, code); },
        [self, toast](ActionOutcome<LinkRunResult> outcome) {
            if (!self) return;
            self->busy = false;
            bool ok = false;
            try {
                if (outcome.failure) {
                    toast(outcome.failure->text, true);
                } else {
                    ok = outcome.value->ok;
                    // The credentials are read again first, because the next line decides by the
                    // new ones. With a compliance certificate stored, the one-time code is
                    // cleared; without one it stays in the field.
                    self->credentials = self->service().loadZatcaCredentials();
                    if (self->hasCompliance()) self->otp.clear();
                    if (ok) toast("الربط نشط — يمكنك إرسال الفواتير", false);
                    else toast(self->logLines.empty() ? std::string("تعذّر التفعيل") : self->logLines.back(), true);
                }
                self->load();
            } catch (const std::exception& e) {
                toast(e.what(), true);
            }
            // Emitted even when load() threw, otherwise the screen would go on showing the
            // progress bar.
            emit self->changed();
            emit self->linkRunEnded(ok);
        });
    return true;
}

void LinkScreenState::regenerateCsr(const Confirm& confirm, const Toast& toast) {
    if (busy || !mayChange(kZatcaManageRight, toast)) return;
    const CsrProfile profile = csrProfileFromSettings(settings());
    const std::vector<std::string> messages = validateCsrProfile(profile);
    // Checked before the confirmation, so the user is not asked about replacing a key for a
    // request that cannot be made.
    if (!messages.empty()) {
        toast(joinMessages(messages), true);
        return;
    }
    // A new key voids the certificates: a stored one is never replaced without asking.
    if ((hasCompliance() || hasProduction()) &&
        !confirm("إعادة توليد طلب الشهادة",
                 "توليد طلبٍ جديد يُنشئ مفتاحاً جديداً ويُبطل الشهادات الحالية، وتحتاج رمز OTP جديداً من بوابة فاتورة. "
                 "أتريد المتابعة؟",
                 "توليد")) {
        return;
    }
    runBusy(
        [held = context_, profile]() -> std::pair<std::string, bool> {
            ZatcaService s = heldService(held);
            saveNewCsrRequest(s, profile, settingWriter(held.settings));
            return {"وُلِّد طلب الشهادة وحُفظ المفتاح — أدخل رمز OTP ثم «تفعيل الربط»", false};
        },
        toast);
}

// Sets `busy` without testing it, so each caller tests it first. The work runs on a worker and
// should capture copies, not `this`; it returns the toast text and whether that is an error.
void LinkScreenState::runBusy(std::function<std::pair<std::string, bool>()> work, const Toast& toast) {
    busy = true;
    emit changed();
    QPointer<LinkScreenState> self(this);
    runInBackground<std::pair<std::string, bool>>(
        this, std::move(work), [self, toast](ActionOutcome<std::pair<std::string, bool>> outcome) {
            if (!self) return;
            self->busy = false;
            if (outcome.failure) toast(outcome.failure->text, true);
            else toast(outcome.value->first, outcome.value->second);
            try {
                self->load();
            } catch (const std::exception& e) {
                toast(e.what(), true);
            }
            emit self->changed();
            emit self->actionEnded();
        });
}

std::pair<std::string, bool> LinkScreenState::sendToastText(const EInvoiceSendSummary& r, bool withRegenerated) {
    // A message replaces the counts, and a network stop comes before the normal summary. With 3
    // sent, 1 failed and 2 restamped, the text names all three when `withRegenerated` is set, and
    // the one failure makes it an error.
    if (r.message) return {*r.message, true};
    const std::string again =
        withRegenerated && r.regenerated > 0 ? " · أُعيد ختمُ " + std::to_string(r.regenerated) + " بالشهادة الجديدة" : "";
    if (r.stoppedByNetwork) return {"الشبكة انقطعت — أُرسل " + std::to_string(r.sent) + "، والباقي ينتظر" + again, true};
    std::string text = "أُرسل " + std::to_string(r.sent);
    if (r.failed > 0) text += " · تعذّر " + std::to_string(r.failed);
    return {text + again, r.failed > 0};
}

void LinkScreenState::sendWaitingFromLinkScreen(const Toast& toast) {
    if (busy || !canSend() || !mayChange("zatca.send", toast)) return;
    runBusy([queue = context_.queue] { return sendToastText(queue.sendWaiting(false, std::nullopt, std::nullopt), false); },
            toast);
}

void LinkScreenState::sendProcessedInPeriod(const Toast& toast) {
    if (busy || !canSend() || !mayChange("zatca.send", toast)) return;
    // The period is copied at the click, so dates changed during the run do not affect this batch.
    runBusy([queue = context_.queue, from = periodStart, to = periodEnd] {
        return sendToastText(queue.sendWaiting(true, from, to), true);
    }, toast);
}

void LinkScreenState::prepareAndSendPeriod(const Toast& toast) {
    if (busy || !canSend() || !mayChange("zatca.send", toast)) return;
    runBusy([held = context_, from = periodStart, to = periodEnd]() -> std::pair<std::string, bool> {
        ZatcaService s = heldService(held);
        const SettingsMap settings = held.settings ? *held.settings->snapshot() : SettingsMap{};
        // Restamping comes before sending and uses the same bounds. If it returns a message,
        // nothing is sent.
        const RestampResult r = restampPeriodDocuments(s, *held.gateway, settings, from, to, held.queue.repairRejections);
        if (r.message) return {*r.message, true};
        const EInvoiceSendSummary sent = held.queue.sendWaiting(true, from, to);
        std::string text = "جُهِّزت " + std::to_string(r.prepared) + " فاتورة";
        if (r.restamped > 0) text += " · أُعيد ختمُ " + std::to_string(r.restamped) + " بالشهادة الجديدة";
        if (r.stampFailed > 0) text += " · تعذّر ختمُ " + std::to_string(r.stampFailed);
        if (sent.message) text += " · لم تُرسل: " + *sent.message;
        else if (sent.stoppedByNetwork) text += " · الشبكة انقطعت — أُرسل " + std::to_string(sent.sent);
        else {
            text += " · أُرسل " + std::to_string(sent.sent);
            if (sent.failed > 0) text += " · تعذّر إرسال " + std::to_string(sent.failed);
        }
        // One failure in either step marks the toast as an error: 5 prepared, 1 not stamped and 4
        // sent is still shown as one.
        return {text, sent.message || sent.stoppedByNetwork || sent.failed > 0 || r.stampFailed > 0};
    }, toast);
}

}  // namespace tesvar
