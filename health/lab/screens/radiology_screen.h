#pragma once
// «الأشعة»: the radiology worklist and the report dialog with its templates, images and buttons. Thin views
// over the worklist's and the report's states, which run radiology's service; the dialog opens without
// blocking (open()), so a test drives it as a user would.

#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "health/lab/rad_report_state.h"
#include "health/lab/screens/order_worklist_screen.h"
#include "printing/screens/printable_dialog.h"

class QComboBox;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;
class QHBoxLayout;

namespace tesvar {


class RadiologyReportDialog : public QDialog {
    Q_OBJECT
public:
    explicit RadiologyReportDialog(RadReportState state, QWidget* parent = nullptr);
    bool verified() const { return state_.verified(); }
    bool mayVerify() const { return state_.mayVerify(); }
    int running() const { return running_; }
    const std::vector<RadImage>& images() const { return state_.images(); }
    QComboBox* templateBox() const { return templates_; }
    QPlainTextEdit* findingsField() const { return findings_; }
    QPlainTextEdit* impressionField() const { return impression_; }
    QPushButton* button(const std::string& arabic) const;
    void applyTemplate(std::size_t index);
    void save();
    void saveAndVerify();
    void attach();
    void removeImage(std::size_t index);
    // Opens the image's local file, or says "الملف غير متاح" when neither the store nor the old-path lookup
    // finds it.
    void openImage(std::size_t index);
    void print();
    PrintableDialog* lastPrint() const { return print_; }
    // The file picker; replaced in tests.
    std::function<std::optional<std::filesystem::path>()> pickFile;
    // Shows a local file (the desktop's viewer); replaced in tests.
    std::function<void(const std::filesystem::path&)> showFile;

private:
    void drawImages();
    void reloadImages();
    RadReportState state_;
    int running_ = 0;
    QComboBox* templates_ = nullptr;
    QPlainTextEdit* findings_ = nullptr;
    QPlainTextEdit* impression_ = nullptr;
    QHBoxLayout* chips_ = nullptr;
    std::vector<QPushButton*> buttons_;
    QPointer<PrintableDialog> print_;
};

class RadiologyScreen : public OrderWorklistScreen {
    Q_OBJECT
public:
    explicit RadiologyScreen(HealthContext context, DatabaseLocation location = {}, QWidget* parent = nullptr);
    void openOrder(std::size_t row);
    RadiologyReportDialog* reportDialog() const { return dialog_; }

protected:
    void addRowButtons(QHBoxLayout* line, std::size_t row) override;

private:
    QPointer<RadiologyReportDialog> dialog_;
};

}  // namespace tesvar
