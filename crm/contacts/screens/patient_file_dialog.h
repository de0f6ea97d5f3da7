#pragma once
// «ملف المريض الشامل»: the patient's 360 file in a 980 × 680 dialog, with its figures, facts, actions and the
// filtered timeline; every change made from it reloads it.

#include <QDialog>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "crm/contacts/patient_file_state.h"
#include "crm/contacts/screens/patient_form_opener.h"
#include "crm/store/crm_records.h"
#include "crm/tasks/screens/crm_dialogs.h"

class QComboBox;
class QLabel;
class QVBoxLayout;

namespace tesvar {

class PatientFileDialog : public QDialog {
    Q_OBJECT
public:
    PatientFileDialog(QWidget* parent, CrmContextFor contextFor, std::int64_t patientId);

    void reload();
    const std::optional<Patient360Data>& data() const { return data_; }
    void setFilter(const std::string& filter);

signals:
    void loaded();

private:
    void draw();

    CrmContextFor contextFor_;
    std::int64_t patientId_;
    std::string filter_ = "all";
    std::optional<Patient360Data> data_;
    QLabel* title_;
    QVBoxLayout* body_;
};

// The 360 file over `from`'s window.
void showPatientFileDialog(QWidget* from, CrmContextFor contextFor, std::int64_t patientId);

}  // namespace tesvar
