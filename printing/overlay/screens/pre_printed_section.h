#pragma once
// The pre-printed part of the template options: the switch that makes a template an overlay, the way into
// the grid designer, the positions workbook, the image of the blank book, and every position as numbers.
// All controls write straight into the option map of the template being edited; the templates manager
// stores the template when the user saves it.

#include <functional>
#include <map>
#include <string>
#include <vector>

#include <QLineEdit>
#include <QWidget>

#include "printing/templates/print_template.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace tesvar {

// A number box bound to one option. It shows the value printing uses (the stored number, or the default
// while the option is absent). A text that reads as a number is stored as typed; an empty box or one that is
// not a number stores nothing, and the box shows the stored value again when it loses the focus. A box with
// the focus is never rewritten from outside.
class OverlayNumberBox : public QLineEdit {
    Q_OBJECT
public:
    OverlayNumberBox(PrintTemplate& t, std::string key, double fallback, std::function<void()> changed, QWidget* parent = nullptr);
    const std::string& key() const { return key_; }
    // Shows the stored value unless the box has the focus.
    void sync();

protected:
    void focusOutEvent(QFocusEvent* event) override;

private:
    PrintTemplate& template_;
    std::string key_;
    double fallback_;
    std::function<void()> changed_;
};

// A number as the boxes write it: whole without decimals (66), any other in its shortest form (3.2).
std::string overlayNumberText(double value);

class PrePrintedSection : public QWidget {
    Q_OBJECT
public:
    PrePrintedSection(PrintTemplate& t, QWidget* parent = nullptr);

    // What the buttons run, set by the templates manager (the designer opens by default).
    std::function<void()> changed;           // the manager redraws its preview
    std::function<void()> openDesigner;
    std::function<void()> exportPositions;
    std::function<void()> importPositions;
    std::function<void()> printCalibration;
    std::function<void()> chooseBookImage;
    bool showGrid = false;  // the manager's preview shows the calibration grid

    QCheckBox* prePrintedSwitch() const { return prePrinted_; }
    QCheckBox* qrSwitch() const { return qr_; }
    QPushButton* designerButton() const { return design_; }
    QLabel* bookImageText() const { return bookText_; }
    QPushButton* bookImageButton() const { return bookChoose_; }
    QPushButton* bookImageRemove() const { return bookRemove_; }
    // The number boxes bound to an option (two for ovl_qr_mm while the code is shown); empty while hidden.
    std::vector<OverlayNumberBox*> boxesFor(const std::string& key) const;
    QCheckBox* printedBox(const std::string& key) const;

    // Builds the rows again from the options (after the designer, an import, a switch).
    void rebuild();
    // Brings every box that has no focus to the stored value.
    void syncBoxes();

private:
    void addFieldRow(QVBoxLayout* into, const std::string& key, const std::string& label, double x, double y, double width,
                     bool withY);
    OverlayNumberBox* numberBox(const std::string& key, double fallback);
    void notify();

    PrintTemplate& template_;
    QWidget* body_ = nullptr;
    QCheckBox* prePrinted_ = nullptr;
    QCheckBox* qr_ = nullptr;
    QPushButton* design_ = nullptr;
    QLabel* bookText_ = nullptr;
    QPushButton* bookChoose_ = nullptr;
    QPushButton* bookRemove_ = nullptr;
    std::vector<OverlayNumberBox*> boxes_;
    std::map<std::string, QCheckBox*> printed_;
};

}  // namespace tesvar
