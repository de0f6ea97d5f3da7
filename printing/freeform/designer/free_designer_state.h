#pragma once
// The working state of the free-form designer: the design being edited, the selection, drags, snapping,
// the move step, zoom and the undo and redo history, with every operation the canvas, the keyboard and the
// two side panels run. Plain C++ (no widgets), so each rule is tested without a window; the dialog only
// turns mouse and key events into these calls and redraws.
//
// The designer never writes anything but the working copy it was given, and only on a save; whatever it
// saves stays within the bounds the design reader accepts, so a saved design always reads back.

#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "printing/freeform/free_design.h"
#include "printing/templates/print_template.h"

namespace tesvar {

inline constexpr std::size_t kMaxUndoSnapshots = 200;
inline constexpr double kMinDesignerScale = 1.5;
inline constexpr double kMaxDesignerScale = 14;
inline constexpr double kMinReceiptLengthMm = 30;
inline constexpr double kMaxReceiptLengthMm = 2000;
inline constexpr double kMaxDesignerPositionMm = 10000;
inline constexpr std::string_view kDesignTooLargeMessage =
    "التصميم أكبر من المسموح — احذف بعض العناصر أو اختصر نصوصها";

// What the designer's dialog ends with; the templates manager stores the working copy on saved and stores
// it as a new template (the stored one left as it was) on savedAsNew.
enum class FreeDesignerResult { cancelled, saved, savedAsNew };

// The caption of a kind ("مربّع", "جدول الأصناف", …).
std::string freeKindCaption(FreeKind kind);

struct DesignerChoice {
    std::string value;
    std::string caption;
};
// The nine font names the designer offers; the values are the names stored in the design.
const std::vector<DesignerChoice>& designerFontChoices();
const std::vector<std::string>& colourSwatches();
const std::vector<DesignerChoice>& pageChoices();
const std::vector<DesignerChoice>& barcodeSymbologies();
bool isMultiLineFieldKey(std::string_view key);
bool isLastPageFieldKey(std::string_view key);
// A length as an input shows it: whole numbers without decimals, else rounded to two decimals, shortest.
std::string formatMmValue(double value);

struct DesignerPoint {
    double x = 0;
    double y = 0;
};

// The keys the canvas handles, without Qt: the dialog maps its key events onto these.
enum class DesignerKey { undo, redo, escape, duplicate, remove, left, right, up, down, other };
struct DesignerKeyPress {
    DesignerKey key = DesignerKey::other;
    bool shift = false;
};

class FreeDesignerState {
public:
    // `tmpl` is the caller's working copy; only save writes into it, and it must outlive the state.
    explicit FreeDesignerState(PrintTemplate& tmpl);

    // Template classes.
    bool isLabelTemplate() const;
    bool isReceiptTemplate() const;
    bool isPageTemplate() const { return !isLabelTemplate() && !isReceiptTemplate(); }
    double pageW() const;
    double pageH() const;

    const PrintTemplate& printTemplate() const { return template_; }
    const FreeDesign& design() const { return design_; }
    // The stored design could not be read: the ready design is shown, with kDamagedFreeDesignMessage.
    bool openedDamaged() const { return damaged_; }
    // The design's text differs from the one the designer opened with.
    bool isModified() const;

    // Selection.
    std::optional<int> selectedIndex() const { return selected_; }
    const DesignElement* selectedElement() const;
    // True when the selection changed (the panel's editing buffers are then released).
    bool selectElement(std::optional<int> index);

    // History.
    const std::deque<std::string>& undoStack() const { return undo_; }
    const std::vector<std::string>& redoStack() const { return redo_; }
    void recordUndoSnapshot();
    void applyChange(const std::function<void(FreeDesign&)>& change);
    void applyTypedChange(std::string_view inputKey, const std::function<void(FreeDesign&)>& change);
    bool undoDesign();
    bool redoDesign();
    const std::optional<std::string>& lastTypedKey() const { return lastTypedKey_; }

    // View settings (never recorded).
    bool showGrid = true;
    bool snapToGrid = true;
    double moveStepMm() const { return moveStep_; }
    // 0.5, 1, 2 or 5; anything else sets 1.
    void setMoveStepMm(double step);
    double snapMm(double v) const;
    std::optional<double> scale() const { return scale_; }
    // The first layout fixes the scale from the width the canvas has; later calls change nothing.
    void layoutScale(double availableWidthPx);
    void zoomIn();
    void zoomOut();
    int zoomPercent() const;

    // Palette.
    std::vector<FreeKind> paletteKinds() const;
    const std::vector<FieldEntry>& offeredFields() const;
    std::vector<DesignerChoice> barcodeSources() const;
    DesignElement newElement(FreeKind kind) const;
    DesignElement newFieldElement(const std::string& key) const;
    // False when the design already holds the most elements a design may hold.
    bool addDesignElement(DesignElement element);
    bool addElementOfKind(FreeKind kind);
    bool addFieldElement(const std::string& key);
    // One items table at most: an existing table is selected instead.
    bool addTableElement();
    void duplicateSelected();
    void deleteSelected();
    void moveSelectedInOrder(int d);
    // Replaces the whole design with the ready design of the paper (the dialog asks first).
    void replaceWithReadyDesign();
    // The title of an element in the element list.
    std::string kindLabel(const DesignElement& e) const;

    // Mouse.
    void beginMove(int index, DesignerPoint pointer);
    void updateMove(DesignerPoint pointer);
    void beginResize(std::string handle, DesignerPoint pointer);
    void updateResize(DesignerPoint pointer);
    void beginRollDrag(DesignerPoint pointer);
    void updateRollDrag(DesignerPoint pointer);
    void endDrag();
    bool dragging() const { return dragOrigin_.has_value() || rollDrag_; }
    static std::vector<std::string> handlesFor(FreeKind kind);

    // Keyboard: true when the key was consumed. Keys reach the canvas only while it holds the focus.
    bool handleCanvasKey(DesignerKeyPress press, bool canvasHasFocus);

    // Property inputs of the selected element (and "page-h" of the design). Values are limited as each input
    // says; positions and sizes also stay within ±10 000 mm, texts within 4 000 characters.
    std::optional<double> numberValue(std::string_view inputKey) const;
    double numberStep(std::string_view inputKey) const;
    void typeNumber(std::string_view inputKey, std::string_view typed);
    void stepNumber(std::string_view inputKey, int direction);
    std::optional<std::string> textValue(std::string_view inputKey) const;
    void typeText(std::string_view inputKey, std::string_view typed);
    // A choice of a drop-down, a toggle or a swatch: one undo step.
    void setChoice(std::string_view property, std::string value);
    void setFlag(std::string_view property, bool on);

    // Columns of the selected table.
    std::vector<std::string> missingColumns() const;
    void addColumn(const std::string& key);
    void moveColumn(int index, int d);
    void removeColumn(int index);

    // Saving.
    bool designHasQr() const;
    // Only invoice templates are asked about a missing e-invoice QR code.
    bool asksQrBeforeSave() const;
    // The QR the question adds: 26 × 26 mm on the last page, placed like a palette addition.
    void addQrForSave();
    // Writes the design into the working copy and turns free_design on; the refusal's message when the text
    // would pass the reader's size limit (nothing written then).
    std::optional<std::string> saveInto();

private:
    void setNumber(DesignElement& e, FreeDesign& d, std::string_view key, double v) const;
    void clampSelection();

    PrintTemplate& template_;
    FreeDesign design_;
    std::string openedJson_;
    bool damaged_ = false;
    std::optional<int> selected_;
    std::deque<std::string> undo_;
    std::vector<std::string> redo_;
    std::optional<std::string> lastTypedKey_;
    double moveStep_ = 1;
    std::optional<double> scale_;
    std::optional<DesignElement> dragOrigin_;
    std::string dragHandle_;
    DesignerPoint dragStart_;
    bool rollDrag_ = false;
    double rollStartHeight_ = 0;
};

}  // namespace tesvar
