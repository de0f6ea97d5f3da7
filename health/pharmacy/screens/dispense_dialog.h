#pragma once
// The dispensing dialog: the lines of an external sale or of a clinic prescription, the scan field for pack
// barcodes, the patient's and the insurer's shares, what is paid now and how, and "صرف". A thin view over
// DispenseLinesState and DispenseDialogState; the posting is PharmacyPosting's, run in the background.
//
// "صرف" waits for suggested items to be confirmed, and when a line is above what its prescription has left it
// asks first: only a yes sets overDispenseAccepted.
//
// A Wasfaty prescription opens with one line per prescribed drug (its prescribed quantity; an item matched by
// name only is a suggestion). Billed to the Wasfaty account, nothing is paid now unless typed, and the rest
// is sold on credit to that account. The posting closes the row; with a link the row waits "unconfirmed" and
// the report goes out after the commit, through a client only a holder of clinic.wasfaty is given.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QDialog>

#include "health/pharmacy/dispense_lines.h"
#include "health/pharmacy/dispense_posting.h"
#include "health/pharmacy/dispense_state.h"
#include "health/pharmacy/wasfaty_records.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace tesvar {

class DrugCodeDialog;
class SearchPickerDialog;
class SettingsStore;

// What a Wasfaty dispense needs beyond the prescription: the link's settings, the client its report goes
// through (none: not linked, or the user may not report), and the store the account partner is kept in.
struct WasfatyDispenseLink {
    WasfatySettings settings;
    std::shared_ptr<const WasfatyClient> client;
    SettingsStore* store = nullptr;
};

class DispenseDialog : public QDialog {
    Q_OBJECT
public:
    // No prescription: an external sale.
    DispenseDialog(HealthContext context, std::optional<std::int64_t> prescriptionId, QWidget* parent = nullptr);
    // A Wasfaty prescription.
    DispenseDialog(HealthContext context, WasfatyPrescription prescription, WasfatyDispenseLink link, QWidget* parent = nullptr);

    DispenseLinesState& lines() { return lines_; }
    DispenseDialogState& state() { return state_; }
    // Adds a line with the first stock item matching the text (name, code, barcode or SFDA code).
    bool addItemByText(const std::string& text);
    void setQuantity(std::size_t index, const std::string& text);
    void confirmSuggestion(std::size_t index);
    // The row's item button: the stock picker's choice becomes the row's item (a suggestion so chosen is
    // confirmed); no choice changes nothing.
    void pickDispenseItem(std::size_t index);
    // The row's "رمز SFDA للصنف" button: the drug code dialog of the row's item.
    void editItemDrugCode(std::size_t index);
    void scan(const std::string& text);
    // "احسب": prices the lines in the background; an answer to an older computation is dropped.
    void compute();
    // "صرف".
    void dispense();
    // True while a computation or the posting runs.
    bool busy() const { return running_ > 0; }
    const std::optional<PharmacyDispenseResult>& result() const { return result_; }

    QLineEdit* paidField() const { return paid_; }
    QComboBox* paymentMethodBox() const { return method_; }
    QPushButton* dispenseButton() const { return dispense_; }
    QLabel* payerLabel() const { return payer_; }
    QLabel* patientLabel() const { return patient_; }
    QLabel* accountNote() const { return accountNote_; }
    // The Wasfaty account the unpaid rest goes to; none unless billed to it.
    std::optional<std::int64_t> accountPartner() const { return accountPartner_; }

    // The over-dispense question (yes/no) and the error shown; replaced in tests.
    std::function<bool(const std::string& text)> ask;
    std::function<void(const std::string& text)> showError;
    // The stock drug picker and the drug code dialog's runner; replaced in tests.
    std::function<std::optional<StockDrug>()> pickStockDrug;
    std::function<bool(DrugCodeDialog&)> runDrugCodeDialog;
    // The steps of pickStockDrug's own picker, for the tests to drive: the picker (built, then run) and its
    // «صنف جديد», which opens the item card of a new stock item named as typed and gives the saved item (none
    // when the card was closed without saving).
    std::function<void(SearchPickerDialog& picker)> runStockPicker;
    std::function<std::optional<StockDrug>(const std::string& typed)> newStockItem;
    // The note over the lines naming the drugs that have no stock item yet; hidden when every line has one.
    QLabel* missingItemsNote() const { return missingItems_; }

private:
    void build();
    void loadPrescription();
    void loadWasfaty();
    void draw();

    HealthContext context_;
    std::optional<std::int64_t> prescriptionId_;
    std::optional<WasfatyPrescription> wasfaty_;
    WasfatyDispenseLink link_;
    std::optional<std::int64_t> accountPartner_;
    QLabel* accountNote_ = nullptr;
    DispenseLinesState lines_;
    DispenseDialogState state_;
    std::optional<PharmacyDispenseResult> result_;
    int running_ = 0;
    QLineEdit* scan_ = nullptr;
    QLabel* packs_ = nullptr;
    QLabel* missingItems_ = nullptr;
    QVBoxLayout* rows_ = nullptr;
    QLineEdit* itemSearch_ = nullptr;
    QLabel* payer_ = nullptr;
    QLabel* patient_ = nullptr;
    QLineEdit* paid_ = nullptr;
    QComboBox* method_ = nullptr;
    QPushButton* dispense_ = nullptr;
};

// Opens the dialog modally; true when a dispense was posted.
bool openDispenseDialog(QWidget* parent, const HealthContext& context, std::optional<std::int64_t> prescriptionId);
bool openDispenseDialog(QWidget* parent, const HealthContext& context, const WasfatyPrescription& prescription,
                        const WasfatyDispenseLink& link);

}  // namespace tesvar
