#pragma once
// The hotel set-up screen: four tabs (rooms and types, rates and seasons, transaction codes, policies) drawn
// from HotelSetupState and the tab states, and the dialogs that edit them on the kit's edit form. Every load
// and save runs on a worker over a fresh context; every dialog's close reloads the screen.

#include <QWidget>

#include <functional>
#include <optional>
#include <string>

#include "access/settings/settings_store.h"
#include "hotel/common/hotel_context.h"
#include "hotel/setup/setup_tabs.h"
#include "ui/widgets/state/latest_load.h"

class QTabWidget;
class QVBoxLayout;
class QPushButton;

namespace tesvar {

class EditFormDialog;

class HotelSetupScreen : public QWidget {
    Q_OBJECT
public:
    // `contextFor` gives the context of each load and action; the policies are saved through `store`.
    HotelSetupScreen(std::function<HotelContext()> contextFor, SettingsStore& store, QWidget* parent = nullptr);

    HotelSetupState& state() { return state_; }
    QTabWidget* tabs() const { return tabs_; }
    // True from a reload's start until its answer is shown.
    bool loading() const { return loading_; }
    // How many loads have been shown (the first one when the screen was first shown).
    int loadsShown() const { return loadsShown_; }
    void reload();

    EditFormDialog* openRoomEditor(const std::optional<HotelRoom>& room);
    EditFormDialog* openRoomTypeEditor(const std::optional<RoomType>& type);
    EditFormDialog* openRoomRangeDialog();
    EditFormDialog* openSeasonDialog();
    EditFormDialog* openRatePlanDialog();
    EditFormDialog* openRatePriceDialog(const PriceGridRow& row);
    // Reads the code's account on a worker, then opens the dialog.
    void openTransactionCodeEditor(const std::optional<TransactionCode>& code);
    EditFormDialog* showTransactionCodeDialog(const std::optional<TransactionCode>& code, const TransactionCode& loaded,
                                              TransactionCodeInput input);

    const HotelPolicies& policies() const { return policies_; }
    void savePolicies();
    // The policies tab is typed and saved by its own button: what is changed there and not saved is asked
    // about before the tab goes (the question replaceable for tests; true leaves). The other tabs save
    // through their dialogs. Invokable by name for the shell.
    Q_INVOKABLE bool confirmLeave();
    Q_INVOKABLE bool hasUnsavedChanges() const;
    std::function<bool(const std::string& message)> askLeave;
    static constexpr const char* kLeaveQuestion = "في السياسات تعديلٌ لم يُحفظ — أتتركه؟";

protected:
    void showEvent(QShowEvent* event) override;

private:
    void redraw();
    void fillRooms(QVBoxLayout* page);
    void fillRates(QVBoxLayout* page);
    void fillCodes(QVBoxLayout* page);
    void fillPolicies(QVBoxLayout* page);
    void selectPlan(std::int64_t planId);
    // The dialog's title and buttons in the interface language, and a height that shows its whole form.
    void finishDialog(EditFormDialog* dialog, const std::string& acceptText = "حفظ");
    // Whether the saved prices hold their VAT, as the night audit reads them (the saved policy, not one
    // ticked on the policies tab and not yet saved).
    bool savedRatesIncludeVat() const;

    std::function<HotelContext()> contextFor_;
    SettingsStore& store_;
    HotelSetupState state_;
    HotelPolicies policies_;
    bool policiesRead_ = false;
    // The policies as loaded or last saved.
    static std::string fingerprintOf(const HotelPolicies& policies);
    std::string savedPolicies_;
    bool loading_ = false;
    bool shownOnce_ = false;
    int loadsShown_ = 0;
    LatestLoad loads_;
    QTabWidget* tabs_ = nullptr;
    QVBoxLayout* pages_[4] = {};
};

}  // namespace tesvar
