#pragma once
// The drug code dialog "رمز SFDA للصنف" of one item: SFDA code, GTIN and generic name, the switch "يحتاج
// موافقة مسبقة", and the buttons "إلغاء" and "حفظ". A thin view over DrugCodeState; editDrugCodes opens it
// for an item and saves on "حفظ", showing the outcome as a toast.

#include <cstdint>
#include <functional>

#include <QDialog>

#include "health/pharmacy/drug_code_state.h"

class QCheckBox;
class QPushButton;

namespace tesvar {

class FormTextField;

class DrugCodeDialog : public QDialog {
    Q_OBJECT
public:
    explicit DrugCodeDialog(DrugCodeState& state, QWidget* parent = nullptr);
    // The typed values into the state.
    void applyToState();

    FormTextField* sfdaField() const { return sfda_; }
    FormTextField* gtinField() const { return gtin_; }
    FormTextField* genericField() const { return generic_; }
    QCheckBox* authSwitch() const { return auth_; }
    QPushButton* saveButton() const { return save_; }

private:
    DrugCodeState& state_;
    FormTextField *sfda_, *gtin_, *generic_;
    QCheckBox* auth_;
    QPushButton* save_;
};

// Reads the item's drug code, opens the dialog and, when it closes with "حفظ", saves in the background with
// the toast "حُفظ الرمز" (or the error's). The dialog runner stands in for exec() in tests and returns
// whether the dialog was accepted; done (when given) learns whether the save went through.
void editDrugCodes(QWidget* parent, const HealthContext& context, std::int64_t itemId,
                   const std::function<bool(DrugCodeDialog&)>& run = {}, std::function<void(bool)> done = {});

}  // namespace tesvar
