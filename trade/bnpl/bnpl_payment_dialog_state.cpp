/*
 * Drives the dialog's side of one instalment payment, from creating the session through repeated
 * status reads to approval, refusal, timeout or cancel. start(), poll() and giveUp() share one
 * pattern: a work closure fills a shared Outcome from copied values, then a second closure applies
 * that Outcome to the members. busy_ lets one such job run at a time, and a cancel() that arrives
 * meanwhile is remembered in cancelAsked_. finish() and detach() both set done_, after which no
 * callback is made, while alive_ stops closures that come back late.
 */
#include "trade/bnpl/bnpl_payment_dialog_state.h"

#include "core/format/numbers.h"
#include "core/format/utf8.h"
#include "database/gateway/data_gateway.h"

namespace tesvar {

namespace {

// Text of nothing but blanks counts as absent, so an e-mail field holding two spaces reaches the
// provider as no e-mail.
std::optional<std::string> trimmedText(const std::string& text) {
    const std::string t(utf8::trim(text));
    if (t.empty()) return std::nullopt;
    return t;
}

// Rethrowing is the way to read a stored exception. The pointer must not be null, which holds
// because callers pass it only after a catch block has set it.
std::string failureText(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "تعذّر إتمام العملية";
    }
}

// poll() asks this twice, once to decide whether to load the row and once to finish with it. Both
// must agree, or the dialog would finish without a payment.
bool approved(const std::string& status) {
    // A provider whose in-store flow captures at once reports "captured": the buyer has paid.
    return status == "authorized" || status == "captured";
}

}  // namespace

// The phone is passed on as given. registeredSince matters only for a patient with
// sendBuyerDetails on, the same condition under which start() looks it up.
BnplBuyer bnplDialogBuyer(const BnplDialogInputs& inputs, const std::string& phone,
                          const std::optional<std::string>& email, const std::optional<std::string>& registeredSince) {
    BnplBuyer buyer;
    buyer.phone = phone;
    buyer.email = trimmedText(email.value_or(""));
    if (!inputs.patient) {
        const std::string name(utf8::trim(inputs.buyerName));
        buyer.name = name.empty() ? "Customer" : name;
        return buyer;
    }
    const BnplPatient& p = *inputs.patient;
    // The English name wins unless it is blank: " " falls back to p.name. Neither name is trimmed
    // on the way out.
    buyer.name = utf8::trim(p.englishName).empty() ? p.name : p.englishName;
    if (inputs.sendBuyerDetails) {
        buyer.birthDate = p.birthDate;
        buyer.city = p.city;
        buyer.address = p.address;
        buyer.registeredSince = registeredSince;
    }
    return buyer;
}

// phone and email are declared before inputs_, so they are copied from inputs before it is moved
// from; changing the declaration order would make them read an emptied object. An empty clock is
// replaced by the steady clock, which does not jump when the system time is changed.
BnplPaymentDialogState::BnplPaymentDialogState(std::shared_ptr<BnplPaymentService> service,
                                               std::shared_ptr<DataGateway> gateway, BnplDialogInputs inputs, bool demo,
                                               BnplWorkRunner runner, std::unique_ptr<BnplPollTimer> timer,
                                               BnplClock clock)
    : phone(inputs.phone),
      email(inputs.email.value_or("")),
      service_(std::move(service)),
      gateway_(std::move(gateway)),
      inputs_(std::move(inputs)),
      demo_(demo),
      runner_(std::move(runner)),
      timer_(std::move(timer)),
      clock_(clock ? std::move(clock) : BnplClock([] { return std::chrono::steady_clock::now(); })),
      alive_(std::make_shared<bool>(true)) {}

BnplPaymentDialogState::~BnplPaymentDialogState() { detach(); }

std::string BnplPaymentDialogState::title() const {
    return "الدفع بالتقسيط — " + providerLabel() + " — " + amountText();
}

std::string BnplPaymentDialogState::providerLabel() const { return service_->client().providerLabel(); }

std::string BnplPaymentDialogState::amountText() const {
    return formatAmount(inputs_.amount) + " " + service_->client().currency();
}

std::string BnplPaymentDialogState::buyerLine() const {
    return inputs_.patient ? "المريض: " + inputs_.patient->name : "العميل: " + inputs_.buyerName;
}

std::string BnplPaymentDialogState::phoneLabel() const { return inputs_.patient ? "جوال المريض" : "جوال العميل"; }

std::optional<std::string> BnplPaymentDialogState::qrData() const {
    if (!payment_ || payment_->mode() != "qr") return std::nullopt;
    return payment_->qrData();
}

std::string BnplPaymentDialogState::sessionLine() const { return "أُرسل رابط الدفع إلى " + phone; }

std::string BnplPaymentDialogState::sessionHint() const {
    // An open session is described by the mode stored with it; the user's choice in mode_ counts
    // only before that.
    const std::string shown = payment_ ? payment_->mode() : mode_;
    return shown == "qr" ? "اطلب من المريض مسح الرمز بكاميرا جواله وإكمال الدفع" : "اطلب من المريض فتح الرسالة وإكمال الدفع";
}

bool BnplPaymentDialogState::pollRunning() const { return timer_ && timer_->running(); }

void BnplPaymentDialogState::setMode(const std::string& mode) {
    // The mode is fixed once a session exists. A change made while start() has its job running
    // does not reach that job, which holds its own copy.
    if (payment_ || (mode != "qr" && mode != "link")) return;
    mode_ = mode;
    notify();
}

void BnplPaymentDialogState::notify() {
    if (changed && !done_) changed();
}

// done_ is set before the callback runs, so a handler that calls cancel() or detach() cannot cause
// a second result.
void BnplPaymentDialogState::finish(std::optional<BnplPayment> result) {
    if (done_) return;
    if (timer_) timer_->stop();
    done_ = true;
    if (finished) finished(std::move(result));
}

// Unlike finish(), this reports no result. Closures still queued hold their own pointer to the
// flag, so they can read it after this object is destroyed.
void BnplPaymentDialogState::detach() {
    *alive_ = false;
    done_ = true;
    if (timer_) timer_->stop();
}

void BnplPaymentDialogState::start() {
    // A failed start leaves payment_ empty, so the user may try again; a successful one blocks any
    // second session from this dialog.
    if (busy_ || payment_ || done_) return;
    busy_ = true;
    message_.reset();
    notify();
    struct Outcome {
        std::optional<BnplPayment> payment;
        std::exception_ptr failure;
    };
    auto outcome = std::make_shared<Outcome>();
    // Everything is captured by value and this is left out, because the job may outlive the
    // dialog. The shared pointers keep the service and the gateway alive until it ends.
    auto work = [outcome, service = service_, gateway = gateway_, inputs = inputs_, phone = phone, email = email,
                 mode = mode_] {
        try {
            std::optional<std::string> registered;
            if (inputs.patient && inputs.sendBuyerDetails) {
                // This query sits inside the try, so a database error here ends the attempt before
                // any session is requested. A NULL created_at simply leaves the field out.
                if (auto v = queryScalar(*gateway, "SELECT created_at FROM patients WHERE id = ?", {inputs.patient->id}))
                    if (!v->isNull()) registered = v->toText();
            }
            const BnplBuyer buyer = bnplDialogBuyer(inputs, phone, email, registered);
            std::optional<std::int64_t> patientId;
            if (inputs.patient) patientId = inputs.patient->id;
            outcome->payment = service->createBnplSession(buyer, inputs.items, mode, patientId, inputs.source,
                                                          inputs.amount, inputs.userId, inputs.visitId);
        } catch (...) {
            outcome->failure = std::current_exception();
        }
    };
    runner_(std::move(work), [this, alive = alive_, outcome] {
        // This test must come before any member is touched, since this may already be gone.
        if (!*alive) return;
        busy_ = false;
        if (outcome->payment) {
            payment_ = outcome->payment;
            heldStatus_ = payment_->status();
            // The session limit is counted from the moment the result arrives here, so the time
            // spent creating the session is not charged to the buyer.
            createdAt_ = clock_();
            if (timer_) timer_->start(kBnplPollInterval, [this] { poll(); });
        } else {
            message_ = failureText(outcome->failure);
        }
        // busy_ is already false at this point, otherwise cancel() would only defer itself again.
        // With a session it goes on to giveUp(); after a failed start it just closes.
        if (cancelAsked_) {
            cancelAsked_ = false;
            cancel();
            return;
        }
        notify();
    });
}

void BnplPaymentDialogState::poll() {
    // A tick that lands while an earlier read is still running is dropped, not queued.
    if (!payment_ || busy_ || done_) return;
    busy_ = true;
    struct Outcome {
        std::string status;
        std::optional<BnplPayment> payment;
        std::exception_ptr failure;
    };
    auto outcome = std::make_shared<Outcome>();
    const std::int64_t id = payment_->id();
    auto work = [outcome, service = service_, gateway = gateway_, id] {
        try {
            outcome->status = service->refreshBnplStatus(id);
            // The row is loaded after the refresh has written it, so finish() hands over the
            // captured and refunded amounts just stored.
            if (approved(outcome->status)) outcome->payment = loadBnplPayment(*gateway, id);
        } catch (...) {
            outcome->failure = std::current_exception();
        }
    };
    runner_(std::move(work), [this, alive = alive_, outcome] {
        if (!*alive) return;
        busy_ = false;
        // After a failure the last known status stands, and cancel() decides by it.
        if (!outcome->failure) heldStatus_ = outcome->status;
        if (cancelAsked_) {
            // The user gave up while the read was under way: his cancel wins and an approval it found is
            // voided; money the provider already took is a payment, and the sale goes on.
            cancelAsked_ = false;
            if (!outcome->failure && outcome->status == "captured") {
                finish(outcome->payment);
                return;
            }
            // For an approval found by this read, heldStatus_ is now "authorized", so cancel()
            // takes the giveUp(false) path, where closeBnplPayment() voids it.
            cancel();
            return;
        }
        if (outcome->failure) {
            // The timer keeps running: a later poll can still end in approval.
            message_ = failureText(outcome->failure);
            notify();
            return;
        }
        const std::string& status = outcome->status;
        if (approved(status)) {
            finish(outcome->payment);
            return;
        }
        // Nothing is open at the provider after these two, so a later cancel() closes the dialog
        // without another request.
        if (status == "rejected" || status == "expired") {
            if (timer_) timer_->stop();
            message_ = status == "rejected" ? "رفض " + service_->client().providerLabel() + " الطلب"
                                            : std::string(kBnplExpiredText);
        } else if (clock_() - createdAt_ > kBnplSessionLimit) {
            // The limit is tested only after a successful read that brought no final status, so an
            // approval in the same poll wins. At exactly 300 seconds the wait goes on; the tick
            // about 5 seconds later ends it.
            if (timer_) timer_->stop();
            giveUp(true);
            return;
        }
        notify();
    });
}

// Needs payment_ set and no job under way. timedOut decides the fate of an approval that slipped
// in: after the time limit it is kept and the sale goes on, after the user's cancel it is voided.
void BnplPaymentDialogState::giveUp(bool timedOut) {
    busy_ = true;
    notify();
    struct Outcome {
        std::optional<BnplPayment> approvedMeanwhile;
        std::exception_ptr failure;
    };
    auto outcome = std::make_shared<Outcome>();
    const std::int64_t id = payment_->id();
    auto work = [outcome, service = service_, gateway = gateway_, id, timedOut] {
        try {
            service->cancelBnplSession(id);
            // An approval stored between the last read and the cancel is not left waiting without a sale.
            auto now = loadBnplPayment(*gateway, id);
            // A payment already bound to an invoice or bill is left alone; closeBnplPayment()
            // would refuse it with an error.
            if (now && now->status() == "authorized" && !now->invoiceId() && !now->billId()) {
                if (timedOut) {
                    outcome->approvedMeanwhile = now;
                } else {
                    service->closeBnplPayment(id);
                }
            } else if (now && now->status() == "captured" && timedOut) {
                outcome->approvedMeanwhile = now;
            }
        } catch (...) {
            outcome->failure = std::current_exception();
        }
    };
    runner_(std::move(work), [this, alive = alive_, outcome, timedOut] {
        if (!*alive) return;
        busy_ = false;
        // heldStatus_ is not changed on failure, so the next cancel() comes back here.
        if (outcome->failure) {
            // The dialog stays open, so the user can press "إلغاء" again.
            message_ = failureText(outcome->failure);
            notify();
            return;
        }
        if (outcome->approvedMeanwhile) {
            finish(outcome->approvedMeanwhile);
            return;
        }
        // Marks the session as withdrawn, so closing the dialog after a timeout sends no second
        // cancel.
        heldStatus_ = "cancelled";
        if (timedOut) {
            message_ = kBnplTimedOutText;
            notify();
            return;
        }
        finish(std::nullopt);
    });
}

void BnplPaymentDialogState::cancel() {
    if (done_) return;
    // Stopped before the busy test, so no new tick starts while the running job ends. If that job
    // is start(), its timer is stopped when the deferred cancel runs.
    if (timer_) timer_->stop();
    if (busy_) {
        // Work under way ends first; its result is then given up here.
        cancelAsked_ = true;
        return;
    }
    // A checkout still open, or an approval no sale will use, is withdrawn at the provider.
    if (payment_ && (heldStatus_ == "created" || heldStatus_ == "authorized")) {
        giveUp(false);
        return;
    }
    finish(std::nullopt);
}

}  // namespace tesvar
