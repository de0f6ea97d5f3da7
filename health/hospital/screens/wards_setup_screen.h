#pragma once
// «الأقسام والأسرّة»: the wards with their kind, floor, day-stay service and bed counts beside the selected
// ward's beds, each with its status list and delete mark. The ward dialog saves a new ward with its first
// beds in one go; adding beds, removing one and changing a status run in the background and show a failure.

#include <QDialog>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "health/hospital/hospital_service.h"
#include "health/hospital/wards_setup_state.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace tesvar {

class LabeledCheckbox;

// «قسم جديد» / «تعديل القسم»: name, kind, floor, the day-stay service, the bed count (new ward) or the
// active switch (existing ward), and the note about the stay day.
class WardDialog : public QDialog {
    Q_OBJECT
public:
    WardDialog(HealthContext context, std::optional<Row> ward, QWidget* parent = nullptr);
    WardForm form() const;
    // The bed count as typed; 0 when it is not a whole number.
    int bedCount() const;
    QLineEdit* nameEdit() const { return name_; }
    QLineEdit* bedCountEdit() const { return count_; }
    QPushButton* serviceButton() const { return service_; }
    // The service chooser; tests replace it.
    std::function<std::optional<ServiceCatalogEntry>()> chooseService;
    // Escape and «إلغاء» with a text typed and not saved ask first; tests answer in place of the question.
    void reject() override;
    std::function<bool(const std::string& message)> askLeave;
    static constexpr const char* kLeaveQuestion = "في بطاقة القسم تعديلٌ لم يُحفظ — أتتركه؟";

private:
    void showService();
    bool typed_ = false;
    HealthContext context_;
    WardForm form_;
    std::optional<std::string> serviceCaption_;
    QLineEdit *name_ = nullptr, *floor_ = nullptr, *count_ = nullptr;
    QPushButton* service_ = nullptr;
    LabeledCheckbox* active_ = nullptr;
};

class WardsSetupScreen : public QWidget {
    Q_OBJECT
public:
    explicit WardsSetupScreen(HealthContext context, QWidget* parent = nullptr);
    void reload();
    void selectWard(std::int64_t wardId);
    // The actions; every one reloads after it, a refusal or failure shows as an error toast.
    void saveWard(const WardForm& form, int newBeds);
    void addBeds(int count);
    void changeBedStatus(std::int64_t bedId, const std::string& status);
    void removeBed(std::int64_t bedId);

    const Rows& wards() const { return wards_; }
    const Rows& beds() const { return beds_; }
    std::optional<std::int64_t> selectedWard() const { return selected_; }
    int running() const { return running_; }
    QLabel* bedsTitle() const { return bedsTitle_; }

    // Seams the tests replace: the ward dialog (none: cancelled) and the add-beds count (none: cancelled).
    std::function<std::optional<std::pair<WardForm, int>>(std::optional<Row> ward)> editWard;
    std::function<std::optional<int>(const std::string& wardName)> askBedCount;

private:
    void draw();
    void run(std::function<void(HospitalService&)> action);
    const Row* selectedRow() const;
    HealthContext context_;
    Rows wards_, beds_;
    std::optional<std::int64_t> selected_;
    WardsSetupState loads_;
    int running_ = 0;
    QVBoxLayout *wardList_ = nullptr, *bedList_ = nullptr;
    QLabel* bedsTitle_ = nullptr;
    QPushButton* addBeds_ = nullptr;
};

}  // namespace tesvar
