#pragma once
// The pre-printed part of the template options: the switch that makes a template an overlay, the way into
// the grid designer, the positions workbook, the image of the blank book, and every position as numbers.
// All controls write straight into the option map of the template being edited; the templates manager
// stores the template when the user saves it.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <QByteArray>
#include <QWidget>

#include "printing/screens/option_rows.h"
#include "printing/templates/print_template.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace tesvar {

class DataGateway;

// What the section needs from the screen around it. The templates manager fills what it does its own way;
// every entry left empty has a default that works without it: the system's file dialogs, the kit's toasts,
// the grid designer as a modal dialog, and the calibration sheet printed as one PDF page of the paper.
struct PrePrintedSectionHooks {
    DataGateway* gateway = nullptr;  // the company's media store keeps the book image
    // The name being typed for the template (the workbook's suggested file name); the template's own name.
    std::function<std::string()> templateName;
    // The path to save the positions workbook at, starting from the suggested one; none when cancelled.
    std::function<std::optional<std::string>(QWidget* parent, const std::string& suggestedPath)> chooseWorkbookSavePath;
    // The workbook to import, or the picture of the blank book; none when cancelled.
    std::function<std::optional<std::string>(QWidget* parent)> chooseWorkbookToImport;
    std::function<std::optional<std::string>(QWidget* parent)> chooseBookImageFile;
    // Shows a message (Arabic; translated on the way).
    std::function<void(QWidget* context, const std::string& text, bool error)> toast;
    // Shows the errors of a refused import.
    std::function<void(QWidget* context, const std::vector<std::string>& errors)> showImportErrors;
    std::function<void()> openDesigner;
    // Prints the calibration sheet of the template's paper; the grid preview is already on.
    std::function<void(const PrintTemplate& t)> printCalibrationSheet;
};

// The calibration sheet of a template's paper as a PDF of one page of exactly that size, the grid drawn as
// lines at their millimetres (black, so a dot-matrix printer prints it as it is).
QByteArray calibrationSheetPdf(const PrintTemplate& t);

class PrePrintedSection : public QWidget {
    Q_OBJECT
public:
    // With rows of its own (standalone), or on the rows of the manager's option form, so that the manager's
    // own synchronisation also reaches the section's boxes.
    explicit PrePrintedSection(PrintTemplate& t, PrePrintedSectionHooks hooks = {}, QWidget* parent = nullptr);
    explicit PrePrintedSection(OptionRows& rows, PrePrintedSectionHooks hooks = {}, QWidget* parent = nullptr);

    std::function<void()> changed;  // the manager redraws its preview
    bool showGrid = false;          // the manager's preview shows the calibration grid

    // What the buttons run (each stops quietly when the section is gone after a dialog).
    void openDesigner();
    void exportPositions();
    void importPositions();
    void chooseBookImage();
    void printCalibrationSheet();

    LabeledCheckbox* prePrintedSwitch() const { return rows_->switchFor("pre_printed"); }
    LabeledCheckbox* qrSwitch() const { return rows_->switchFor("ovl_qr"); }
    QPushButton* designerButton() const { return design_; }
    QLabel* bookImageText() const { return bookText_; }
    QPushButton* bookImageButton() const { return bookChoose_; }
    QPushButton* bookImageRemove() const { return bookRemove_; }
    // The number boxes bound to an option (two for ovl_qr_mm while the code is shown); empty while hidden.
    std::vector<OptionNumberBox*> boxesFor(const std::string& key) const { return rows_->boxesFor(key); }
    QCheckBox* printedBox(const std::string& key) const;

    // Builds the rows again from the options (after the designer, an import, a switch).
    void rebuild();
    // Brings every box that has no focus to the stored value.
    void syncBoxes();

private:
    void build();
    void addFieldRow(QVBoxLayout* into, const std::string& key, const std::string& label, double x, double y, double width,
                     bool withY);
    OptionNumberBox* numberBox(const std::string& key, double fallback);
    void notify();
    void toast(const std::string& text, bool error);

    PrePrintedSectionHooks hooks_;
    OptionRows* rows_;
    PrintTemplate& template_;
    QWidget* body_ = nullptr;
    QPushButton* design_ = nullptr;
    QLabel* bookText_ = nullptr;
    QPushButton* bookChoose_ = nullptr;
    QPushButton* bookRemove_ = nullptr;
    std::map<std::string, QCheckBox*> printed_;
};

}  // namespace tesvar
