#pragma once
// The overlay designer: a full-window dialog placing the fields of a pre-printed form on the character grid.
// It draws an OverlayDesignerState and forwards the pointer and the keys to it; every change is already in
// the template's options, "تم" keeps them and "إلغاء الأمر" (after asking, when anything changed) restores
// what was there when it opened.

#include <functional>
#include <map>
#include <optional>
#include <string>

#include <QDialog>
#include <QImage>

#include "printing/overlay/overlay_designer_state.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace tesvar {

class OverlayGridCanvas;

class OverlayDesignerDialog : public QDialog {
    Q_OBJECT
public:
    OverlayDesignerDialog(PrintTemplate& printTemplate, QWidget* parent = nullptr);

    OverlayDesignerState& state() { return state_; }
    OverlayGridCanvas* canvas() const { return canvas_; }
    QLabel* statusLabel() const { return status_; }
    QLabel* overlapBadge() const { return badge_; }
    QPushButton* undoButton() const { return undo_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* doneButton() const { return done_; }
    QComboBox* cpiChoice() const { return cpi_; }
    QCheckBox* printedBox(const std::string& key) const;
    // Asked before changes are dropped; the confirmation dialog unless a test sets its own answer.
    std::function<bool()> askDiscard;

    // The picture of the blank book (a local file, from bookImagePath) shown faintly under the fields.
    void setBookImage(const QString& path);
    QCheckBox* bookImageSwitch() const { return bookSwitch_; }

    // Redraws everything from the state.
    void refresh();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void reject() override;

private:
    void buildSidePanel(QVBoxLayout* into);
    void rebuildFieldPanel();

    OverlayDesignerState state_;
    OverlayGridCanvas* canvas_ = nullptr;
    QLabel* status_ = nullptr;
    QLabel* badge_ = nullptr;
    QLabel* zoomText_ = nullptr;
    QPushButton* zoomOut_ = nullptr;
    QPushButton* zoomIn_ = nullptr;
    QPushButton* undo_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* done_ = nullptr;
    QComboBox* cpi_ = nullptr;
    QComboBox* lpi_ = nullptr;
    QCheckBox* bookSwitch_ = nullptr;
    struct Row {
        QCheckBox* printed;
        QLabel* label;
        QLabel* cell;
    };
    std::map<std::string, Row> rows_;
    QWidget* fieldPanel_ = nullptr;
    QVBoxLayout* fieldPanelHolder_ = nullptr;
    std::optional<std::string> panelKey_;
    std::string panelSignature_;
};

// The grid with the boxes: always left to right; a drag on a box moves it, on its right-edge handle widens
// it, a double click moves the selected field to the cell under the pointer.
class OverlayGridCanvas : public QWidget {
    Q_OBJECT
public:
    OverlayGridCanvas(OverlayDesignerState& state, std::function<void()> changed, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    // The box of a printed entry in the canvas's pixels.
    QRectF boxOf(const OverlayDesignerField& f) const;
    QImage bookImage;  // null: none

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    OverlayDesignerState& state_;
    std::function<void()> changed_;
};

}  // namespace tesvar
