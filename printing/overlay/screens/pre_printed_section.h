#pragma once
// The pre-printed part of the template options: the switch that makes a template an overlay, the way into
// the grid designer, the positions workbook, the image of the blank book, and every position as numbers.
// All controls write straight into the option map of the template being edited; the templates manager
// stores the template when the user saves it.

#include <functional>
#include <map>
#include <string>
#include <vector>

#include <QWidget>

#include "printing/screens/option_rows.h"
#include "printing/templates/print_template.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace tesvar {

class PrePrintedSection : public QWidget {
    Q_OBJECT
public:
    // With rows of its own (standalone), or on the rows of the manager's option form, so that the manager's
    // own synchronisation also reaches the section's boxes.
    explicit PrePrintedSection(PrintTemplate& t, QWidget* parent = nullptr);
    explicit PrePrintedSection(OptionRows& rows, QWidget* parent = nullptr);

    // What the buttons run, set by the templates manager (the designer opens by default).
    std::function<void()> changed;           // the manager redraws its preview
    std::function<void()> openDesigner;
    std::function<void()> exportPositions;
    std::function<void()> importPositions;
    std::function<void()> printCalibration;
    std::function<void()> chooseBookImage;
    bool showGrid = false;  // the manager's preview shows the calibration grid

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
