#pragma once
// The owners and the owners' association: the owner's statement over a date range with his payouts, the
// association fees billed per period and collected, and the utility bills passed on to whoever bears them.
// A thin view over OwnersScreenState and the owners' forms; every load and action runs on a worker over a
// fresh context, and every dialog that saved reloads the screen.

#include <QWidget>

#include <cstdint>
#include <optional>
#include <string>

#include "property/boards/owners_screen_state.h"
#include "property/charges/property_charges.h"
#include "property/screens/property_dialogs.h"
#include "ui/widgets/state/latest_load.h"

class QTabWidget;
class QVBoxLayout;

namespace tesvar {

// "مالك جديد" or "تعديل المالك" over the row given; `then` gets the saved owner id.
EditFormDialog* showOwnerDialog(QWidget* from, PropertyContextSource contextFor, std::optional<Row> owner, IdResult then);
// "فاتورة مرفق": the units are read on a worker first, so the dialog opens later; `then` gets the bill id.
void showUtilityBillDialog(QWidget* from, PropertyContextSource contextFor, IdResult then);
// "رسوم جمعية الملاك": the active buildings are read on a worker first; `then` gets the number invoiced.
void showAssociationChargesDialog(QWidget* from, PropertyContextSource contextFor, IdResult then);
// "تحويل للمالك" with the proposed amount (none when it is not positive) and the bank preselected.
EditFormDialog* showOwnerPayoutDialog(QWidget* from, PropertyContextSource contextFor, std::int64_t ownerId, double proposed,
                                      IdResult then);

class OwnersAssociationScreen : public QWidget {
    Q_OBJECT
public:
    explicit OwnersAssociationScreen(PropertyContextSource contextFor, QWidget* parent = nullptr);

    const OwnersScreenData& data() const { return state_.data(); }
    const std::string& fromDate() const { return state_.from(); }
    const std::string& toDate() const { return state_.to(); }
    QTabWidget* tabs() const { return tabs_; }
    int loadsShown() const { return loadsShown_; }
    void reload();
    void selectOwner(std::int64_t ownerId);
    // A date that is not a date is refused with a toast and nothing changes.
    void chooseRange(const std::string& from, const std::string& to);
    void collect(std::int64_t chargeId);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void redraw();
    void fillStatement(QVBoxLayout* page);
    void fillAssociation(QVBoxLayout* page);
    void fillUtilities(QVBoxLayout* page);

    PropertyContextSource contextFor_;
    OwnersScreenState state_;
    QTabWidget* tabs_ = nullptr;
    QVBoxLayout* pages_[3] = {};
    bool shownOnce_ = false;
    LatestLoad loads_;
    int loadsShown_ = 0;
};

}  // namespace tesvar
