#pragma once
// The three small dialogs of «وصفتي ورصد»: fetching a prescription from the platform by its number and the
// patient's identity, typing one in by hand, and the link's settings (five texts and the billing choice; the
// platform key is never typed here). Each only collects its fields; the tab runs what "جلب" or "حفظ" asks.

#include <string>
#include <vector>

#include <QDialog>

#include "health/pharmacy/wasfaty_records.h"
#include "health/pharmacy/wasfaty_tab_state.h"

class QComboBox;
class QPushButton;

namespace tesvar {

class FormTextField;

class WasfatyFetchDialog : public QDialog {
    Q_OBJECT
public:
    explicit WasfatyFetchDialog(QWidget* parent = nullptr);
    FormTextField* numberField() const { return number_; }
    FormTextField* nationalIdField() const { return nationalId_; }
    QPushButton* fetchButton() const { return fetch_; }

private:
    FormTextField* number_ = nullptr;
    FormTextField* nationalId_ = nullptr;
    QPushButton* fetch_ = nullptr;
};

class WasfatyManualDialog : public QDialog {
    Q_OBJECT
public:
    explicit WasfatyManualDialog(QWidget* parent = nullptr);
    WasfatyManualEntry entry() const;
    // Number, identity, patient name, prescriber, drug lines.
    const std::vector<FormTextField*>& fields() const { return fields_; }
    QPushButton* saveButton() const { return save_; }

private:
    std::vector<FormTextField*> fields_;
    QPushButton* save_ = nullptr;
};

class WasfatySettingsDialog : public QDialog {
    Q_OBJECT
public:
    explicit WasfatySettingsDialog(const WasfatySettingsMap& current, QWidget* parent = nullptr);
    // The five keys trimmed and "wasfaty.billing".
    WasfatySettingsMap values() const;
    const std::vector<FormTextField*>& fields() const { return fields_; }
    QComboBox* billingBox() const { return billing_; }
    QPushButton* saveButton() const { return save_; }

private:
    std::vector<FormTextField*> fields_;
    QComboBox* billing_ = nullptr;
    QPushButton* save_ = nullptr;
};

}  // namespace tesvar
