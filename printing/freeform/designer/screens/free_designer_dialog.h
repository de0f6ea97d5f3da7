#pragma once
// The free-form designer's window: the top bar, the element palette, the canvas (drawn by the free-design
// renderer in preview mode, so texts are shaped and measured as they print) and the properties column. Every
// edit goes through FreeDesignerState; the window only turns mouse and key events into its calls.
//
// It never loses work: leaving a changed design asks first. An input that holds the keyboard focus is never
// rewritten from the design while the user types; it shows the design's value on Enter and on leaving it.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <QDialog>
#include <QPointer>

#include "printing/freeform/designer/free_designer_state.h"
#include "printing/freeform/free_render.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace tesvar {

class FreeDesignerCanvas;

// The designer's questions, answered by the user (or by a test).
enum class DesignerQuestion { discardChanges, addMissingQr, replaceWithReady };
enum class DesignerAnswer { yes, no, dismissed };

class FreeDesignerDialog : public QDialog {
    Q_OBJECT
public:
    using Asker = std::function<DesignerAnswer(DesignerQuestion)>;
    // `tmpl` is the caller's working copy; it is written only when the user saves.
    FreeDesignerDialog(PrintTemplate& tmpl, FreeDataSource sample, QWidget* parent = nullptr);
    ~FreeDesignerDialog() override;

    FreeDesignerResult result() const { return result_; }
    FreeDesignerState& state() { return state_; }
    FreeDesignerCanvas* canvas() const { return canvas_; }
    // Replaces the modal questions (tests answer them without a window).
    void setAsker(Asker asker) { asker_ = std::move(asker); }

    void cancelDesign();
    void saveDesign(bool asNew);
    // Redraws the canvas and the top bar, and brings every input the user is not typing into up to date.
    void refresh(bool rebuildPanel = false);

protected:
    void reject() override;

private:
    void buildTopBar(QVBoxLayout* outer);
    QWidget* buildPalette();
    void rebuildProperties();
    void buildElementProperties(QVBoxLayout* column, const DesignElement& e);
    void buildPaperPanel(QVBoxLayout* column);
    QLineEdit* numberInput(QVBoxLayout* column, const std::string& key, const std::string& caption);
    QLineEdit* textInput(QVBoxLayout* column, const std::string& key, const std::string& caption);
    void colourChooser(QVBoxLayout* column, const std::string& key, const std::string& caption,
                       const std::string& current, bool noColour);
    void syncInputs();
    DesignerAnswer ask(DesignerQuestion q);
    bool mayLeave();

    FreeDesignerState state_;
    FreeDataSource sample_;
    FreeDesignerResult result_ = FreeDesignerResult::cancelled;
    Asker asker_;
    bool closing_ = false;

    FreeDesignerCanvas* canvas_ = nullptr;
    QScrollArea* canvasScroll_ = nullptr;
    QPushButton* undo_ = nullptr;
    QPushButton* redo_ = nullptr;
    QLabel* zoom_ = nullptr;
    QLabel* damaged_ = nullptr;
    QScrollArea* propsScroll_ = nullptr;
    std::optional<int> builtFor_;
    std::size_t builtCount_ = 0;
    bool builtOnce_ = false;
    std::map<std::string, QPointer<QLineEdit>> numberInputs_, textInputs_;
};

// The page with its rulers, the elements and the selection; keys reach the design only while it has the focus.
class FreeDesignerCanvas : public QWidget {
    Q_OBJECT
public:
    FreeDesignerCanvas(FreeDesignerState& state, const FreeDataSource& data, std::function<void()> changed,
                       QWidget* parent = nullptr);
    void relayout();
    // Where things are, in canvas pixels (tests aim the mouse with these).
    QRectF elementBoxPx(int index) const;
    QPointF handleCentrePx(const std::string& name) const;
    QRectF rollHandlePx() const;
    static constexpr double kRuler = 22;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    double s() const { return state_.scale().value_or(4); }
    std::optional<int> elementAt(QPointF p) const;
    std::optional<std::string> handleAt(QPointF p) const;

    FreeDesignerState& state_;
    const FreeDataSource& data_;
    std::function<void()> changed_;
    enum class Drag { none, move, resize, roll } drag_ = Drag::none;
    QPointF pressAt_;
    bool moved_ = false;
    std::optional<std::string> pendingHandle_;
    std::optional<int> pendingElement_;
    bool pendingRoll_ = false;
};

}  // namespace tesvar
