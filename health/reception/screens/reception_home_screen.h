#pragma once
// «الاستقبال»: the front desk's day — the visits of a date in queue order with their status and billing
// chips, five counters, and the desk's actions: the patient's file, booking, the turn message, cancelling a
// waiting visit and the waiting hall's page, the walk-in's check-in and the vital signs. Checkout, tickets
// and bill printing belong to the visit billing; their buttons are shown by right and stay disabled here.

#include <QWidget>

#include <functional>
#include <optional>
#include <vector>
#include <string>

#include "company/messaging/sms_gateway.h"
#include "health/clinic/clinic_records.h"
#include "health/reception/reception_home_state.h"

class QVBoxLayout;
class QHBoxLayout;

namespace tesvar {

class ClinicReceptionScreen : public QWidget {
    Q_OBJECT
public:
    explicit ClinicReceptionScreen(HealthContext context, QWidget* parent = nullptr);
    const ReceptionHomeState& state() const { return state_; }
    int running() const { return running_; }
    void reload();
    void setDate(const std::string& date);
    void cancelVisit(std::int64_t visitId);
    void notifyTurn(std::int64_t visitId);
    // The walk-in: a patient, a doctor, then the check-in dialog.
    void walkIn();
    QWidget* listArea() const { return list_; }

    // Seams the tests replace: the question before a cancel, opening a chat link, the hall page's opening.
    std::function<bool(const std::string&)> askCancel;
    std::function<bool(const std::string& link)> openLink;
    std::function<void()> openHall;
    std::function<std::optional<Doctor>(const std::vector<Doctor>&)> chooseDoctor;
    SmsSender smsSender;

protected:
    // Coming back to the reception reads the day again: other desks check patients in and out meanwhile.
    void showEvent(QShowEvent* event) override;

private:
    void draw();
    ReceptionHomeState state_;
    int running_ = 0;
    bool shown_ = false;
    QHBoxLayout* counters_ = nullptr;
    QWidget* list_ = nullptr;
    QVBoxLayout* rows_ = nullptr;
};

}  // namespace tesvar
