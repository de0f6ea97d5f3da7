#pragma once
// The label printing screen: items with their copies on one side, the labels as they will print on the
// other, a toolbar with the template, its sizes and the print commands. Everything it decides lives in
// LabelPrintState; this is the widget around it.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QColor>
#include <QLineEdit>
#include <QWidget>

#include "accounting/common/ledger_context.h"
#include "inventory/catalogue/inventory_context.h"
#include "printing/labels/label_print_state.h"

class QLabel;
class QVBoxLayout;

namespace tesvar {

class DataGateway;
class DropdownField;

// A size in the toolbar: shows its value as "#,##0.##", passes on a typed value only when it is a number
// above 0, and never rewrites itself while it has the focus (so "52.5" can be typed key by key).
class LabelSizeField : public QLineEdit {
    Q_OBJECT
public:
    LabelSizeField(std::function<void(double)> onValue, QWidget* parent = nullptr);
    void setValue(double value);

protected:
    void focusOutEvent(QFocusEvent* event) override;

private:
    std::function<void(double)> onValue_;
    double value_ = 0;
};

class SettingsStore;

struct LabelScreenSetup {
    DataGateway* gateway = nullptr;
    SettingsStore* settings = nullptr;  // this device's printer choice; none: always the print dialog
    bool directPrinting = false;        // pos.print_legacy off
    InventoryContext inventory;
    PermissionCheck hasPermission;
    LabelContext context;  // company name and currency
    std::optional<std::int64_t> documentId;
    std::optional<std::int64_t> itemId;
    QColor accent = QColor(0x2E, 0x7D, 0x5B);
    // The print system as the screen reaches it; empty: the process's print service. Both run off the screen's
    // own work: the listing on a worker, printPdf with the system's print dialog.
    // The installed printers, waiting at most the print service's limit (PrintTimeout past it).
    std::function<std::vector<PrinterInfo>()> listPrinters;
    // The print dialog and the job: true printed, false cancelled; PrintTimeout when the print system does
    // not answer, any other exception when printing failed.
    std::function<bool(QWidget* parent, const QByteArray& pdf, const std::string& jobName)> printPdf;
};

class LabelPrintScreen : public QWidget {
    Q_OBJECT
public:
    explicit LabelPrintScreen(LabelScreenSetup setup, QWidget* parent = nullptr);

    LabelPrintState& state() { return state_; }
    // Starts the loads of the templates and the items together, off the UI thread (initLabelPrintScreen);
    // each redraws when it ends, and none touches a screen closed meanwhile. A failure shows its text with a
    // retry, which runs only what has not loaded yet.
    void initLabelPrintScreen();
    // A load is still running.
    bool loading() const { return loadsRunning_ > 0; }
    void redraw();
    void addItemForTests(Item item) {
        state_.addItem(std::move(item));
        redraw();
    }
    std::optional<QByteArray> buildLabelsPdf(bool a4Sheet) const;
    // A label size typed and not saved with «حفظ المقاس» is asked about before the tab goes (the question
    // replaceable for tests; true leaves). The items to print are no saved work. Invokable by name for the
    // shell.
    Q_INVOKABLE bool confirmLeave();
    Q_INVOKABLE bool hasUnsavedChanges() const { return state_.hasUnsavedSize(); }
    std::function<bool(const std::string& message)> askLeave;
    static constexpr const char* kLeaveQuestion = "في مقاس الملصق تعديلٌ لم يُحفظ — أتتركه؟";

private:
    void addLabelItem();
    // printLabels: the A4 sheet through the print dialog, or the label printer (directly when one is chosen).
    void printLabels(bool a4Sheet);
    void printOnChosenPrinter();
    void printThroughDialog(bool a4Sheet);
    void endPrint();
    // Calls `done` with the chosen identifier ("*" for the print dialog), or none when dismissed; never when
    // the screen closed meanwhile.
    void pickLabelPrinter(std::function<void(std::optional<std::string>)> done);
    std::function<std::vector<PrinterInfo>()> printerLister() const;
    void loadEnded(const std::optional<std::string>& failure);
    void toast(const std::string& arabic, bool error = false);
    void saveLabelsPdfForTest();
    void saveSize();
    void createTemplate();
    void savePdf(const QByteArray& pdf);

    LabelScreenSetup setup_;
    LabelPrintState state_;
    DropdownField* templates_ = nullptr;
    LabelSizeField* width_ = nullptr;
    LabelSizeField* height_ = nullptr;
    LabelSizeField* columns_ = nullptr;
    QWidget* saveSize_ = nullptr;
    QWidget* newTemplate_ = nullptr;
    QWidget* printSheet_ = nullptr;
    QWidget* printRoll_ = nullptr;
    QWidget* testPdf_ = nullptr;
    QWidget* printer_ = nullptr;
    QLabel* count_ = nullptr;
    QWidget* error_ = nullptr;
    QLabel* errorText_ = nullptr;
    QVBoxLayout* rows_ = nullptr;
    QWidget* sheet_ = nullptr;
    int loadsRunning_ = 0;
    std::string loadFailure_;
};

}  // namespace tesvar
