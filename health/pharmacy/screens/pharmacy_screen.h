#pragma once
// «الصيدلية»: the prescriptions waiting to be dispensed, the external sale, the stock alerts (batches near or
// past their expiry, items below their minimum), the dispensing log and «وصفتي ورصد». Each tab loads its list in the
// background when built and after every dispense; "صرف" is offered only to holders of clinic.pharmacy.

#include <functional>
#include <optional>
#include <string>

#include <QWidget>

#include "database/gateway/sql_value.h"
#include "health/common/health_context.h"
#include "health/insurance/nphies/visit_insurance.h"

class QComboBox;
class QLineEdit;
class QTabWidget;
class QVBoxLayout;

namespace tesvar {

class SettingsStore;
class WasfatyRasdTab;

class PharmacyScreen : public QWidget {
    Q_OBJECT
public:
    explicit PharmacyScreen(HealthContext context, QWidget* parent = nullptr);

    QTabWidget* tabs() const { return tabs_; }
    bool mayDispense() const { return context_.allowed("clinic.pharmacy"); }
    int running() const;
    WasfatyRasdTab* wasfatyRasdTab() const { return wasfatyRasd_; }
    // The session's settings store, through which the Wasfaty link is read and saved.
    void setSettingsStore(SettingsStore* store);
    const Rows& prescriptions() const { return prescriptions_; }
    const Rows& expiring() const { return expiring_; }
    const Rows& belowMinimum() const { return belowMinimum_; }
    const Rows& dispenses() const { return dispenses_; }
    void setSearchText(const std::string& text);
    void setAlertDays(int days);
    void setLogPeriod(const std::string& from, const std::string& to);
    void reloadAll();
    // Opens the dispensing dialog (none: an external sale); the lists reload after a dispense.
    std::function<bool(std::optional<std::int64_t> prescriptionId)> openDispense;
    // How the dispensing log's prior authorisations reach the exchange (tests point them at their fake).
    void setNphiesOptions(NphiesExchangeOptions options);
    // The log row's "طلب موافقة": makes the dispensing's prior authorisation and sends it on a worker; the
    // answer, or why it was refused, shows as a toast and the log reloads.
    void requestDispensePriorAuth(std::int64_t dispenseId);

private:
    void loadPrescriptions();
    void loadAlerts();
    void loadLog();
    void drawPrescriptions();
    void drawAlerts();
    void drawLog();

    HealthContext context_;
    DispensePriorAuthState priorAuth_;
    QTabWidget* tabs_ = nullptr;
    WasfatyRasdTab* wasfatyRasd_ = nullptr;
    int running_ = 0;
    std::string search_;
    int days_ = 90;
    std::string from_, to_;
    Rows prescriptions_, expiring_, belowMinimum_, dispenses_;
    QLineEdit* searchField_ = nullptr;
    QComboBox* daysBox_ = nullptr;
    QLineEdit *fromField_ = nullptr, *toField_ = nullptr;
    QVBoxLayout *rxRows_ = nullptr, *alertRows_ = nullptr, *logRows_ = nullptr;
};

}  // namespace tesvar
