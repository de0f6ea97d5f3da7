#pragma once
// «المختبر»: the laboratory screen with its two tabs, the worklist (samples from collection to
// verification, the scan field, the label and the report) and the test components of each lab service,
// and their dialogs. Thin views over the worklist's and the components' states, which run the laboratory's
// service and hold its rules; the dialogs open without blocking (open()), so a test drives them as a user
// would.

#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "health/lab/lab_components_state.h"
#include "health/lab/lab_forms.h"
#include "health/lab/screens/order_worklist_screen.h"
#include "printing/screens/printable_dialog.h"

class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QVBoxLayout;

namespace tesvar {

class FormTextField;


// «نتائج العينة»: one field per component with its unit, range and stored flag, and the history of changed
// values under them.
class LabResultsDialog : public QDialog {
    Q_OBJECT
public:
    LabResultsDialog(const LabSample& sample, const std::vector<LabResultLine>& lines, std::optional<std::string> gender,
                     const std::vector<LabResultChange>& history, QWidget* parent = nullptr);
    std::int64_t sampleId() const { return sampleId_; }
    bool readOnly() const { return readOnly_; }
    // The fields' texts in component order.
    std::vector<std::pair<std::int64_t, std::string>> entries() const;
    QLineEdit* field(std::size_t row) const { return fields_.at(row).second; }
    QPushButton* saveButton() const { return save_; }

private:
    std::int64_t sampleId_;
    bool readOnly_;
    std::vector<std::pair<std::int64_t, QLineEdit*>> fields_;
    QPushButton* save_ = nullptr;
};

// «رفض العينة»: the reason.
class RejectSampleDialog : public QDialog {
    Q_OBJECT
public:
    explicit RejectSampleDialog(QWidget* parent = nullptr);
    std::string reason() const;
    QLineEdit* reasonField() const;

private:
    FormTextField* reason_;
};

// «مكوّن جديد» / «تعديل المكوّن». A limit that is no number or an empty name keeps the dialog open with its
// message under the fields, so nothing typed is lost.
class LabComponentDialog : public QDialog {
    Q_OBJECT
public:
    LabComponentDialog(LabComponent component, bool isNew, QWidget* parent = nullptr);
    // The component read from the fields; valid after the dialog was accepted.
    const LabComponent& component() const { return result_; }
    FormTextField* field(const std::string& label) const;
    QComboBox* sampleTypeBox() const { return sampleType_; }
    QLabel* errorLabel() const { return error_; }
    // "حفظ": reads the fields and closes with yes, or shows the refusal and stays open.
    void trySave();

private:
    LabComponentFields typed() const;
    LabComponent original_, result_;
    LabComponentFields shown_;
    std::map<std::string, FormTextField*> fields_;
    QComboBox* sampleType_ = nullptr;
    QLabel* error_ = nullptr;
};

class LabWorklistTab : public OrderWorklistScreen {
    Q_OBJECT
public:
    explicit LabWorklistTab(HealthContext context, QWidget* parent = nullptr);
    bool mayVerify() const { return state_.mayVerify(); }
    void collect(std::size_t row);
    void reject(std::size_t row);
    void recollect(std::size_t row);
    void openResults(std::int64_t sampleId);
    void verify(std::size_t row);
    void printReport(std::size_t row);
    void printLabel(std::size_t row);
    void scan(const std::string& text);
    QLineEdit* scanField() const { return scan_; }
    // The dialogs last opened by this tab (none once closed).
    LabResultsDialog* resultsDialog() const { return results_; }
    RejectSampleDialog* rejectDialog() const { return reject_; }
    PrintableDialog* lastPrint() const { return print_; }
    // The question asked when a sample's test has no components yet (true: set them up now); a seam the
    // tests replace.
    std::function<bool(const std::string& question)> askSetUpComponents;

signals:
    // The clerk chose to set up the components of this lab service.
    void componentsWanted(std::int64_t serviceId);

protected:
    void addRowButtons(QHBoxLayout* line, std::size_t row) override;

private:
    QLineEdit* scan_ = nullptr;
    QPointer<LabResultsDialog> results_;
    QPointer<RejectSampleDialog> reject_;
    QPointer<PrintableDialog> print_;
};

class LabComponentsTab : public QWidget {
    Q_OBJECT
public:
    explicit LabComponentsTab(HealthContext context, QWidget* parent = nullptr);
    int running() const { return running_; }
    bool mayEdit() const { return state_.mayEdit(); }
    const std::vector<std::pair<std::int64_t, std::string>>& services() const { return state_.services(); }
    const std::vector<LabComponent>& components() const { return state_.components(); }
    std::optional<std::int64_t> selectedService() const { return state_.selectedService(); }
    void load();
    void chooseService(std::size_t index);
    // Shows the components of that service, now or once the services are read.
    void showService(std::int64_t serviceId);
    void reloadComponents();
    void edit(std::optional<std::size_t> component);
    void remove(std::size_t component);
    LabComponentDialog* componentDialog() const { return dialog_; }
    QWidget* listArea() const { return list_; }

private:
    void draw();
    LabComponentsState state_;
    int running_ = 0;
    QWidget* list_ = nullptr;
    QVBoxLayout* body_ = nullptr;
    QPointer<LabComponentDialog> dialog_;
};

// The laboratory frame: "المختبر" in the laboratory colour, tabs "قائمة العمل" and "مكوّنات التحاليل".
class LabScreen : public QWidget {
    Q_OBJECT
public:
    explicit LabScreen(HealthContext context, QWidget* parent = nullptr);
    QTabWidget* tabs() const { return tabs_; }
    LabWorklistTab* worklist() const { return worklist_; }
    LabComponentsTab* componentsTab() const { return components_; }

private:
    QTabWidget* tabs_;
    LabWorklistTab* worklist_;
    LabComponentsTab* components_;
};

}  // namespace tesvar
