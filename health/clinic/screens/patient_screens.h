#pragma once
// The patients list, the patient file with its insurance cards, the insurance card dialog, the payment
// method choice of a visit, and openPatientForm: the one way every screen opens a patient's file.

#include <QComboBox>
#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "health/clinic/patient_file_state.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QVBoxLayout;

namespace tesvar {

class FormTextField;

// "طريقة الدفع": "نقدي" (none) first, then one entry per card in the given order.
class PaymentMethodChoice : public QWidget {
    Q_OBJECT
public:
    PaymentMethodChoice(const std::vector<PatientCoverage>& cards, std::optional<std::int64_t> selected,
                        std::function<void(std::optional<std::int64_t>)> onChanged, QWidget* parent = nullptr);
    QComboBox* combo() const { return combo_; }

private:
    QComboBox* combo_;
    std::vector<PaymentChoiceEntry> entries_;
};

// Adds or edits one card; closes with the saved card after "حفظ".
class InsuranceCardDialog : public QDialog {
    Q_OBJECT
public:
    InsuranceCardDialog(HealthContext context, PatientCoverage card, bool isNew, std::vector<Payer> payers,
                        QWidget* parent = nullptr);
    const PatientCoverage& card() const { return state_.card(); }
    const std::vector<InsurancePolicy>& policies() const { return state_.policies(); }
    const std::vector<PolicyClass>& classes() const { return state_.classes(); }
    void choosePayer(std::int64_t payerId);
    void choosePolicy(std::optional<std::int64_t> policyId);
    QLineEdit* memberField() const;
    QPushButton* saveButton() const { return save_; }
    void save();

private:
    void rebuild();
    InsuranceCardState state_;
    QVBoxLayout* body_ = nullptr;
    FormTextField *member_ = nullptr, *subscriberName_ = nullptr, *subscriberId_ = nullptr;
    QString memberText_, subscriberNameText_, subscriberIdText_;
    QPushButton* save_ = nullptr;
};

// Loads the payers and the card's policies and classes, shows the dialog and returns the saved card. No
// payer: the error "عرّف شركات التأمين أولاً من «إعداد التأمين»" and no dialog.
std::optional<PatientCoverage> openInsuranceCardDialog(QWidget* parent, const HealthContext& context, std::int64_t patientId,
                                                       std::optional<PatientCoverage> card = std::nullopt);

// The patient file. Closes with the saved patient after "حفظ", or with nothing.
class PatientFormDialog : public QDialog {
    Q_OBJECT
public:
    PatientFormDialog(HealthContext context, Patient patient, QWidget* parent = nullptr);
    const PatientFileState& state() const { return state_; }
    const std::optional<Patient>& saved() const { return saved_; }
    int running() const { return running_; }
    // The patient as the form now holds it (texts as typed).
    const Patient& typed() const { return typed_; }
    QLineEdit* field(const std::string& label) const;
    QLabel* vatNoteLabel() const { return vatNote_; }
    // The fields an insurance claim needs and those still missing.
    QLabel* claimFieldsLabel() const { return claimNote_; }
    QPushButton* saveButton() const { return save_; }
    QPushButton* saveAndAddCardButton() const { return saveAndCard_; }
    QPushButton* addCardButton() const { return addCard_; }
    QPushButton* dueChip() const { return due_; }
    void setBasis(const std::string& basis);
    void savePatientForm(bool closeAfter = true);
    void reload();
    // The card dialog a card row or "إضافة بطاقة" opens; replaced in tests.
    std::function<std::optional<PatientCoverage>(std::optional<PatientCoverage>)> openCard;

private:
    void rebuild();
    void refreshVatNote();
    PatientFileState state_;
    Patient typed_;
    std::optional<Patient> saved_;
    int running_ = 0;
    QVBoxLayout* host_ = nullptr;
    QLabel* vatNote_ = nullptr;
    QLabel* claimNote_ = nullptr;
    QPushButton *save_ = nullptr, *saveAndCard_ = nullptr, *addCard_ = nullptr, *due_ = nullptr;
    std::vector<std::pair<std::string, QLineEdit*>> fields_;
};

// Shows the alert note first ("تنبيه — " + name, "اطّلعت") when the patient has one, then the file; a new
// file when no patient is given (with the given name). Returns the saved patient, or none.
std::optional<Patient> openPatientForm(QWidget* parent, const HealthContext& context,
                                       std::optional<Patient> patient = std::nullopt, const std::string& name = {});

// The button a patient row offers for the patient's CRM file; empty (and no button) until the program lends
// one, so the clinic needs nothing of the CRM.
std::function<QWidget*(std::int64_t patientId)>& clinicPatientFileButton();

// "ملفات المرضى": the register of active patient files.
class PatientFilesScreen : public QWidget {
    Q_OBJECT
public:
    explicit PatientFilesScreen(HealthContext context, QWidget* parent = nullptr);
    const PatientListState& state() const { return state_; }
    int running() const { return running_; }
    QLineEdit* searchField() const { return search_; }
    QPushButton* newFileButton() const { return newFile_; }
    // Starts a search at once (typing waits 300 ms after the last key).
    void search(const QString& text);
    // The pause after the last key; its end searches the typed text.
    QTimer* searchPause() const { return debounce_; }
    // The file dialog a row or "ملف جديد" opens; replaced in tests.
    std::function<std::optional<Patient>(std::optional<Patient>)> openForm;
    void openRow(std::size_t index);
    void newFile();

private:
    void showRows();
    PatientListState state_;
    int running_ = 0;
    QLineEdit* search_ = nullptr;
    QPushButton* newFile_ = nullptr;
    QTimer* debounce_ = nullptr;
    QVBoxLayout* rows_ = nullptr;
};

}  // namespace tesvar
