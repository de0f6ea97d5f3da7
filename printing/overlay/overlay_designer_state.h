#pragma once
// The state of the overlay designer: the fields of a pre-printed form placed on the character grid like cells
// of a spreadsheet. Every change is written at once into the ovl_* options of the template being edited;
// "تم" keeps them, "إلغاء الأمر" puts back exactly what was there when the designer opened. No widgets here:
// the dialog draws this state and forwards the pointer and the keys.

#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <QPointF>

#include "printing/templates/print_template.h"

namespace tesvar {

// One placeable entry as the designer sees it, read from the options.
struct OverlayDesignerField {
    std::string key;    // a header field, a row column, or "qr"
    std::string label;  // Arabic
    bool isRowColumn = false;
    bool isQr = false;
    double x = 0;       // mm from the left edge
    double y = 0;       // mm from the top edge; row columns: ovl_rows_y
    double width = 0;   // mm; the QR code: its side
    std::string align;  // "start", "center" or "end"
    bool printed = false;
};

// The 17 header fields, the six row columns, then the QR code.
std::vector<OverlayDesignerField> overlayDesignerFields(const PrintTemplate& t);

// Every ovl_* option of the template.
TemplateOptions overlaySnapshot(const PrintTemplate& t);
// Drops the ovl_* options the snapshot lacks and writes every entry of it.
void restoreOverlaySnapshot(PrintTemplate& t, const TemplateOptions& snapshot);

// The keys the designer acts on; the dialog maps its key events to these.
enum class OverlayKey { z, del, backspace, left, right, up, down, other };

class OverlayDesignerState {
public:
    static constexpr std::size_t kUndoLimit = 100;
    static constexpr double kGridLeftPx = 34;
    static constexpr double kGridTopPx = 22;

    explicit OverlayDesignerState(PrintTemplate& printTemplate);

    const PrintTemplate& printTemplate() const { return template_; }
    std::vector<OverlayDesignerField> fields() const { return overlayDesignerFields(template_); }
    std::optional<OverlayDesignerField> field(const std::string& key) const;

    // The grid operations; every one writes straight into the options (clamped into the grid).
    void moveFieldToCell(const std::string& key, int column, int line);
    void setFieldWidthCells(const std::string& key, int cells);
    void setFieldPrinted(const std::string& key, bool on);
    void snapAllToGrid();
    int widthCellsOf(const OverlayDesignerField& f) const;
    int lineOfField(const OverlayDesignerField& f) const;
    std::string cellNameOf(const OverlayDesignerField& f) const;
    // Pairs of printed keys whose boxes meet (each pair in text order, once however many rows meet).
    std::set<std::pair<std::string, std::string>> findOverlaps() const;
    bool isOverlapping(const std::string& key) const;
    std::string overlapBadgeText() const;

    // Commands of the toolbar and the side panel, each one undo step.
    void chooseCpi(int cpi);
    void chooseLpi(int lpi);
    void snapAllCommand();
    void togglePrinted(const std::string& key, bool on);
    void stepWidth(const std::string& key, int delta);
    // A text field's alignment; the QR code is placed by its corner and has none (false, nothing written).
    bool chooseAlignment(const std::string& key, const std::string& align);
    // The row height in lines when it is 1, 1.5 or 2 (to the nearest half); else none.
    std::optional<double> rowHeightLines() const;
    std::string rowHeightRatioText() const;  // the ratio with two decimals
    void chooseRowHeightLines(double lines);
    void stepRowCount(int delta);

    // Undo: at most 100 steps; zoom and the book image are not undone.
    void pushUndo();
    bool canUndo() const { return !undo_.empty(); }
    std::size_t undoDepth() const { return undo_.size(); }
    void undoLast();

    // Zoom in screen pixels per mm, 3..12 (6 is 100 %).
    double zoom() const { return zoom_; }
    bool canZoomOut() const { return zoom_ > 3; }
    bool canZoomIn() const { return zoom_ < 12; }
    void zoomOut();
    void zoomIn();
    std::string zoomText() const;  // "100%"
    bool showBookImage = true;

    // Selection, pointer and keys.
    const std::optional<std::string>& selectedKey() const { return selected_; }
    void select(std::optional<std::string> key) { selected_ = std::move(key); }
    double cellWidthPx() const;
    double cellHeightPx() const;
    void beginDrag(const std::string& key, QPointF pointer);
    void beginResize(const std::string& key, QPointF pointer);
    void dragTo(QPointF pointer);
    void endDrag();
    bool dragging() const { return dragOrigin_.has_value(); }
    void doubleClickAt(QPointF pointer);
    // True when the key was handled.
    bool handleDesignerKey(OverlayKey key, bool control, bool shift);

    // The status line under the grid (Arabic; the dialog passes each word through tr).
    std::string statusText() const;

    // Leaving: "تم" keeps the options; cancelling asks first when anything changed, then restores.
    bool hasUnsavedChanges() const;
    void cancel();

private:
    OverlayDesignerField requireField(const std::string& key) const;
    // An arrow key moves one way only, so only that coordinate is written (a row column moved up or down
    // changes ovl_rows_y alone).
    void placeField(const std::string& key, int column, int line, bool writeColumn, bool writeLine);
    void writeNumber(const std::string& key, double value);

    PrintTemplate& template_;
    TemplateOptions initial_;
    std::vector<TemplateOptions> undo_;
    double zoom_ = 6;
    std::optional<std::string> selected_;
    std::optional<QPointF> dragOrigin_;
    bool resizing_ = false;
    int dragColumn_ = 0, dragLine_ = 0, dragWidth_ = 0;
};

// The question asked before cancelling a designer with changes.
inline constexpr const char* kOverlayDiscardQuestion = "في التصميم تعديلاتٌ لم تُحفظ — أتتركها؟";

}  // namespace tesvar
