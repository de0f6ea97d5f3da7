#pragma once
// The leases list with the lease card, the rent dues with their collection, and the maintenance requests
// with their closing: thin views over property/boards/rent_forms.h and rent_screens_state.h.
// Every load and action runs on a worker over a fresh context; every dialog that saved reloads its screen.

#include <QDialog>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <optional>
#include <vector>

#include "property/boards/rent_forms.h"
#include "property/boards/rent_screens_state.h"
#include "property/screens/property_dialogs.h"
#include "ui/widgets/state/latest_load.h"

class QVBoxLayout;

namespace tesvar {

// "تحصيل إيجار" (rent) or "استلام التأمين" (deposit) for the lease; `then` gets the payment or voucher id.
EditFormDialog* showPaymentEntryDialog(QWidget* from, PropertyContextSource contextFor, std::int64_t leaseId, bool deposit,
                                       double proposed, IdResult then);
// "رد التأمين": the box, the deduction kept as services revenue and its reason.
EditFormDialog* showRefundDepositDialog(QWidget* from, PropertyContextSource contextFor, std::int64_t leaseId, IdResult then);
// "تجديد العقد": the new end, rent and Ejar number; `then` gets the new lease id.
EditFormDialog* showRenewLeaseDialog(QWidget* from, PropertyContextSource contextFor, const Row& lease, IdResult then);
// "إنهاء العقد": the eviction date and reason.
EditFormDialog* showTerminateLeaseDialog(QWidget* from, PropertyContextSource contextFor, std::int64_t leaseId, IdResult then);
// "طلب صيانة" with the unit given preset (or a unit or a whole building chosen), its category, priority
// and technician; the choices are read on a worker first, so the dialog opens later. `then` gets the id.
void showMaintenanceRequestDialog(QWidget* from, PropertyContextSource contextFor, std::optional<std::int64_t> unitId,
                                  IdResult then);
// "إغلاق الطلب " + its number: who bears the cost, the cost and the box it is paid from; owing it to the
// technician instead only for a cost the company bears on a request with a technician.
EditFormDialog* showCloseRequestDialog(QWidget* from, PropertyContextSource contextFor, std::int64_t requestId, IdResult then,
                                       const std::string& requestNo = {}, bool hasTechnician = false);

// The tenant's CRM file button on the lease card: app fills the slot; an empty slot, or a maker that gives
// no widget, leaves the card without it.
std::function<QWidget*(const std::string& kind, std::int64_t id)>& propertyCrmFileButton();

// The lease card read on a worker and opened while `from` is shown; `changed` runs after any action saved.
// `closed` runs once the card has closed, whatever happened in it.
void showLeaseCard(QWidget* from, PropertyContextSource contextFor, std::int64_t leaseId, std::function<void()> changed,
                   std::function<void()> closed = {});
// The card over data already read (the screenshots and the widget tests).
QDialog* openLeaseCard(QWidget* from, PropertyContextSource contextFor, const LeaseCardData& data, std::function<void()> changed);

// A screen of one table read by `load`, redrawn by `draw`; the three screens below share it.
class PropertyListScreen : public QWidget {
    Q_OBJECT
public:
    // The tables the screen shows, the first of them its main list.
    using RowsLoader = std::function<std::vector<Rows>(const PropertyContext&)>;
    PropertyListScreen(const char* name, PropertyContextSource contextFor, RowsLoader loader, QWidget* parent = nullptr);
    const Rows& rows() const { return rows_; }
    const Rows& table(std::size_t i) const { return tables_.at(i); }
    int loadsShown() const { return loadsShown_; }
    void reload();

protected:
    void showEvent(QShowEvent* event) override;
    void setLoader(RowsLoader loader) { loader_ = std::move(loader); }
    virtual void draw(QVBoxLayout* column) = 0;

    PropertyContextSource contextFor_;
    Rows rows_;
    std::vector<Rows> tables_;

private:
    RowsLoader loader_;
    QVBoxLayout* column_ = nullptr;
    bool shownOnce_ = false;
    LatestLoad loads_;
    int loadsShown_ = 0;
};

class LeasesScreen : public PropertyListScreen {
    Q_OBJECT
public:
    explicit LeasesScreen(PropertyContextSource contextFor, QWidget* parent = nullptr);

protected:
    void draw(QVBoxLayout* column) override;
};

class WhatsAppOutbox;

// The collector's list: the unpaid instalments due up to a chosen day (today at first), their total, the
// invoicing of all of them and, with the WhatsApp module on, the tenants' reminders.
class RentCollectionScreen : public PropertyListScreen {
    Q_OBJECT
public:
    explicit RentCollectionScreen(PropertyContextSource contextFor, std::function<bool()> whatsAppOn = {},
                                  std::function<WhatsAppOutbox&()> outbox = {}, QWidget* parent = nullptr);
    const std::string& upToDate() const { return dues_->upToDate(); }
    // A day typed in "المستحق حتى": reloads up to it; a text that is not a date is refused with a toast.
    void chooseUpToDate(const std::string& text);
    void invoiceAllDue();
    // Builds today's reminders on a worker and, once confirmed (`confirm`, a question to the user by
    // default), queues them.
    void sendReminders(std::function<bool(int count)> confirm = {});

protected:
    void draw(QVBoxLayout* column) override;

private:
    std::shared_ptr<RentDuesState> dues_;
    std::function<bool()> whatsAppOn_;
    std::function<WhatsAppOutbox&()> outbox_;
};

// The requests (open ones at first, filtered by status) and the periodic plans, in two tabs.
class PropertyMaintenanceScreen : public PropertyListScreen {
    Q_OBJECT
public:
    explicit PropertyMaintenanceScreen(PropertyContextSource contextFor, QWidget* parent = nullptr);
    const Rows& plans() const { return table(1); }
    // None: every request.
    void chooseStatus(std::optional<std::string> status);
    void assign(std::int64_t requestId, std::int64_t technicianId);
    void cancel(std::int64_t requestId);
    void runDuePlans();
    void deactivatePlan(std::int64_t planId);

protected:
    void draw(QVBoxLayout* column) override;

private:
    std::shared_ptr<MaintenanceScreenState> state_ = std::make_shared<MaintenanceScreenState>();
    int tab_ = 0;
};

// "صيانة دورية": a plan of a building; `then` gets the plan id.
EditFormDialog* showMaintenancePlanDialog(QWidget* from, PropertyContextSource contextFor, const Rows& buildings,
                                          const Rows& technicians, IdResult then);

// The home screen's property quick actions: "عقد إيجار" opens the new lease and "طلب صيانة" the maintenance
// request; `reload` (the home's operations panels) runs only when the dialog saved something. False for
// another label, or when the user lacks the action's key (property.leases; property.maintenance).
bool runPropertyQuickAction(QWidget* from, PropertyContextSource contextFor, const std::string& label,
                            std::function<void()> reload);

}  // namespace tesvar
