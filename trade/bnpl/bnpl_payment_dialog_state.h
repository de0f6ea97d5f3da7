#pragma once
// The payment dialog's state: one payment session from the first request to the provider's approval.
// Plain C++ so the tests drive it without a window: the provider and database work goes through a runner
// (a worker thread in the dialog, at once in the tests), the 5-second poll through a timer and the
// 300-second limit through a clock, both handed in.
//
// The dialog's money rules: it closes as paid on an approval or on a payment the provider already
// captured; it never leaves a checkout open at the provider when the user gives up (the checkout is
// withdrawn, and an approval that raced the cancel is voided); work that ends after the dialog went away
// changes nothing on screen.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "trade/bnpl/bnpl_payment_service.h"

namespace tesvar {

// The patient whose bill is paid (none for a customer of a sales document or the point of sale).
struct BnplPatient {
    std::int64_t id = 0;
    std::string name;
    std::string englishName;
    std::optional<std::string> birthDate, city, address;
};

// What the dialog is opened with, fixed while it is open.
struct BnplDialogInputs {
    std::string buyerName;
    std::vector<BnplOrderItem> items;
    std::string phone;
    std::optional<std::string> email;
    double amount = 0;
    std::string source = "clinic";
    std::optional<std::int64_t> visitId;
    std::optional<BnplPatient> patient;
    std::optional<std::int64_t> userId;
    // The setting bnpl.buyer_details is "1": the patient's birth date, city, address and registration time
    // go to the provider too. Without it only name, phone and e-mail leave the system.
    bool sendBuyerDetails = false;
};

// The periodic poll's timer.
class BnplPollTimer {
public:
    virtual ~BnplPollTimer() = default;
    virtual void start(std::chrono::milliseconds interval, std::function<void()> tick) = 0;
    virtual void stop() = 0;
    virtual bool running() const = 0;
};

using BnplClock = std::function<std::chrono::steady_clock::time_point()>;
// Runs `work` away from the UI thread, then `then` on it. `work` never throws (the state catches).
using BnplWorkRunner = std::function<void(std::function<void()> work, std::function<void()> then)>;

inline constexpr const char* kBnplWaitingText = "بانتظار موافقة المزوّد…";
inline constexpr const char* kBnplExpiredText = "انتهت مهلة الدفع";
inline constexpr const char* kBnplTimedOutText = "انتهت مهلة الدفع — أُلغيت الجلسة";
inline constexpr const char* kBnplDemoNote =
    "وضع التجربة: لا اتصال بالمزوّد ولا مال حقيقي — يوافق المريض وحده بعد نحو 10 ثوانٍ.";
inline constexpr std::chrono::seconds kBnplPollInterval{5};
inline constexpr std::chrono::seconds kBnplSessionLimit{300};

// The buyer record sent to the provider.
BnplBuyer bnplDialogBuyer(const BnplDialogInputs& inputs, const std::string& phone,
                          const std::optional<std::string>& email, const std::optional<std::string>& registeredSince);

class BnplPaymentDialogState {
public:
    BnplPaymentDialogState(std::shared_ptr<BnplPaymentService> service, std::shared_ptr<DataGateway> gateway,
                           BnplDialogInputs inputs, bool demo, BnplWorkRunner runner,
                           std::unique_ptr<BnplPollTimer> timer, BnplClock clock);
    ~BnplPaymentDialogState();

    // ---- What the dialog shows ----
    std::string title() const;
    std::string providerLabel() const;
    std::string amountText() const;  // the amount in the amount format and the provider's currency
    bool demo() const { return demo_; }
    bool hasPatient() const { return inputs_.patient.has_value(); }
    std::string buyerLine() const;
    std::string phoneLabel() const;
    std::string mode() const { return mode_; }
    bool busy() const { return busy_; }
    const std::optional<BnplPayment>& payment() const { return payment_; }
    const std::optional<std::string>& message() const { return message_; }
    bool sessionOpen() const { return payment_.has_value(); }
    // The QR data when the session shows a QR code; none for a link sent to the phone.
    std::optional<std::string> qrData() const;
    std::string sessionLine() const;  // "أُرسل رابط الدفع إلى " + the phone, when there is no QR code
    std::string sessionHint() const;
    bool showsWaiting() const { return payment_ && !message_; }
    bool offersCheckNow() const { return payment_ && !message_; }
    bool offersStart() const { return !payment_; }
    bool pollRunning() const;

    // ---- Input ----
    std::string phone;
    std::string email;
    void setMode(const std::string& mode);

    // ---- Actions (UI thread) ----
    void start();
    void poll();  // the timer's tick and "تحقق الآن"
    void cancel();
    // The dialog went away: nothing more is shown; the timer stops.
    void detach();

    // Called on every visible change, and once with the result when the dialog is to close.
    std::function<void()> changed;
    std::function<void(std::optional<BnplPayment>)> finished;

private:
    void notify();
    void finish(std::optional<BnplPayment> result);
    void giveUp(bool timedOut);

    std::shared_ptr<BnplPaymentService> service_;
    std::shared_ptr<DataGateway> gateway_;
    BnplDialogInputs inputs_;
    bool demo_;
    BnplWorkRunner runner_;
    std::unique_ptr<BnplPollTimer> timer_;
    BnplClock clock_;
    std::shared_ptr<bool> alive_;

    std::string mode_ = "qr";
    bool busy_ = false;
    bool cancelAsked_ = false;
    bool done_ = false;
    std::optional<BnplPayment> payment_;
    std::string heldStatus_;  // the payment's status as the dialog last learned it
    std::optional<std::string> message_;
    std::chrono::steady_clock::time_point createdAt_{};
};

}  // namespace tesvar
