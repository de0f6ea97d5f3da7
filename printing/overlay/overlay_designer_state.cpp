/*
 * Edits where the fields of a pre-printed form stand, how wide they are and whether they print, in
 * cells of a grid of characters and lines. The template's "ovl_" options hold the design:
 * overlayDesignerFields reads them into a list, and the edits write back to them. The commands
 * push a snapshot of these options before they change anything; the setters they call (placeField,
 * setFieldWidthCells, setFieldPrinted) do not, which makes a whole drag one undo step. cancel goes
 * back to the snapshot taken at construction.
 */
#include "printing/overlay/overlay_designer_state.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "printing/overlay/overlay_grid.h"
#include "printing/overlay/overlay_page.h"
#include "printing/templates/overlay_positions.h"

namespace tesvar {

namespace {

constexpr std::string_view kQrKey = "qr";
constexpr std::string_view kQrLabel = "رمز الفوترة الإلكترونية";

// This prefix decides what undo, cancel and hasUnsavedChanges see: an option the designer writes
// under another prefix would be missed by all three.
bool isOverlayKey(std::string_view key) { return key.rfind("ovl_", 0) == 0; }

std::string oneDecimal(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", v);
    return text;
}

std::string alignName(TextAlign a) {
    switch (a) {
        case TextAlign::center: return "center";
        case TextAlign::end: return "end";
        case TextAlign::start: break;
    }
    return "start";
}

struct MmBox {
    double left, top, right, bottom;
};

// Boxes that only touch do not meet: one ending at 50 mm and one starting at 50 mm share a width
// of 0. The 0.01 mm also absorbs the rounding of positions computed from cells.
bool meets(const MmBox& a, const MmBox& b) {
    const double w = std::min(a.right, b.right) - std::max(a.left, b.left);
    const double h = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
    return w > 0.01 && h > 0.01;
}

}  // namespace

std::vector<OverlayDesignerField> overlayDesignerFields(const PrintTemplate& t) {
    std::vector<OverlayDesignerField> out;
    auto add = [&](const OverlayField& f, bool row) {
        OverlayDesignerField d;
        d.key = std::string(f.key);
        d.label = std::string(f.label);
        d.isRowColumn = row;
        d.x = overlayFieldX(t, f.key, f.x);
        // The row columns share one top, so moving one of them up or down moves them all.
        d.y = row ? overlayRowsTopMm(t) : overlayFieldY(t, f.key, f.y);
        d.width = overlayFieldWidth(t, f);
        d.align = alignName(overlayFieldAlign(t, f));
        d.printed = overlayFieldOn(t, f);
        out.push_back(std::move(d));
    };
    for (const OverlayField& f : overlayHeaderFields()) add(f, false);
    for (const OverlayField& f : overlayRowColumns()) add(f, true);
    OverlayDesignerField qr;
    qr.key = std::string(kQrKey);
    qr.label = std::string(kQrLabel);
    qr.isQr = true;
    qr.x = overlayFieldX(t, kQrKey, 200);
    qr.y = overlayFieldY(t, kQrKey, 100);
    // The code is square: this width also serves as its height in findOverlaps.
    qr.width = overlayQrSizeMm(t);
    qr.align = "center";
    qr.printed = t.getOptionBool("ovl_qr");
    out.push_back(std::move(qr));
    return out;
}

// Options that are not an object give an empty object, so the result can be compared and restored
// like any other snapshot.
TemplateOptions overlaySnapshot(const PrintTemplate& t) {
    TemplateOptions out = TemplateOptions::object();
    if (!t.options.is_object()) return out;
    for (auto it = t.options.begin(); it != t.options.end(); ++it)
        if (isOverlayKey(it.key())) out[it.key()] = it.value();
    return out;
}

// Makes the overlay options equal to the snapshot and leaves the template's other options alone.
// Keys set since the snapshot have to go as well: a field that had no stored position then would
// otherwise keep the new one.
void restoreOverlaySnapshot(PrintTemplate& t, const TemplateOptions& snapshot) {
    // The keys are gathered first because removing an entry while iterating over the options would
    // invalidate the iterator.
    std::vector<std::string> gone;
    if (t.options.is_object())
        for (auto it = t.options.begin(); it != t.options.end(); ++it)
            if (isOverlayKey(it.key()) && !snapshot.contains(it.key())) gone.push_back(it.key());
    for (const std::string& k : gone) t.removeOption(k);
    for (auto it = snapshot.begin(); it != snapshot.end(); ++it) t.setOption(it.key(), it.value());
}

// The snapshot is taken before any edit; it is what cancel restores and what hasUnsavedChanges
// compares with.
OverlayDesignerState::OverlayDesignerState(PrintTemplate& printTemplate)
    : template_(printTemplate), initial_(overlaySnapshot(printTemplate)) {}

std::optional<OverlayDesignerField> OverlayDesignerState::field(const std::string& key) const {
    for (OverlayDesignerField& f : fields())
        if (f.key == key) return std::move(f);
    return std::nullopt;
}

// For edits, which cannot go on without the field; statusText uses field instead and shows its
// prompt when the key is unknown.
OverlayDesignerField OverlayDesignerState::requireField(const std::string& key) const {
    std::optional<OverlayDesignerField> f = field(key);
    if (!f) throw std::invalid_argument("no overlay field " + key);
    return *f;
}

void OverlayDesignerState::writeNumber(const std::string& key, double value) { template_.setOption(key, gridMm(value)); }

// Rounds to the nearest cell: a width of 26 mm with cells of 2.54 mm is 10.24, so 10 cells.
int OverlayDesignerState::widthCellsOf(const OverlayDesignerField& f) const {
    return static_cast<int>(std::lround(f.width / mmPerChar(template_)));
}

int OverlayDesignerState::lineOfField(const OverlayDesignerField& f) const { return lineOfY(template_, f.y); }

std::string OverlayDesignerState::cellNameOf(const OverlayDesignerField& f) const {
    return cellName(columnOfX(template_, f.x), lineOfField(f));
}

void OverlayDesignerState::moveFieldToCell(const std::string& key, int column, int line) {
    placeField(key, column, line, true, true);
}

// Brings the target into the grid, then writes only the axes asked for. An arrow key can so change
// the column while the line keeps its stored millimetres, even between two grid lines.
void OverlayDesignerState::placeField(const std::string& key, int column, int line, bool writeColumn, bool writeLine) {
    const OverlayDesignerField f = requireField(key);
    const int columns = gridColumns(template_), lines = gridLines(template_);
    // A field keeps room for at least two cells, so its width can always still be changed where it lands.
    const int cells = std::max(widthCellsOf(f), 2);
    // With 80 columns a field of 10 cells starts at column 70 at the latest; one wider than the
    // grid starts at 0.
    const int lastStart = std::clamp(columns - cells, 0, std::max(0, columns - 1));
    column = std::clamp(column, 0, lastStart);
    line = std::clamp(line, 0, std::max(0, lines - 1));
    if (writeColumn) writeNumber("ovl_x_" + key, column * mmPerChar(template_));
    if (!writeLine) return;
    if (f.isRowColumn) writeNumber("ovl_rows_y", line * mmPerLine(template_));
    else writeNumber("ovl_y_" + key, line * mmPerLine(template_));
}

void OverlayDesignerState::setFieldWidthCells(const std::string& key, int cells) {
    const OverlayDesignerField f = requireField(key);
    const int columns = gridColumns(template_);
    const int column = columnOfX(template_, f.x);
    // The width ends at the right edge: in column 75 of 80 at most 5 cells. The minimum of 2 comes
    // first, so in column 79 the field gets 2 cells and the last step moves it to column 78.
    cells = std::clamp(cells, 2, std::max(2, columns - column));
    // The code's side is also limited in millimetres: 2 cells of 2.54 mm would be 5.08 mm and are
    // stored from 8 mm, so the stored size can differ from the cells asked for.
    if (f.isQr) template_.setOption("ovl_qr_mm", gridMm(std::clamp(cells * mmPerChar(template_), 8.0, 60.0)));
    else writeNumber("ovl_w_" + key, cells * mmPerChar(template_));
    // A field that stood in the last column (a stored position) moves left so the new width stays in the grid.
    if (column + cells > columns) writeNumber("ovl_x_" + key, std::max(0, columns - cells) * mmPerChar(template_));
}

void OverlayDesignerState::setFieldPrinted(const std::string& key, bool on) {
    const OverlayDesignerField f = requireField(key);
    template_.setOption(f.isQr ? std::string("ovl_qr") : "ovl_on_" + key, on);
}

void OverlayDesignerState::snapAllToGrid() {
    // The positions are read once, before the first move: moving one row column rewrites the top
    // shared by all of them, and the others must still be judged by where they stood.
    const std::vector<OverlayDesignerField> before = fields();
    const int columns = gridColumns(template_);
    for (const OverlayDesignerField& f : before) {
        // The move comes before the width, because setFieldWidthCells reads the field again and
        // measures the free room from its new column.
        moveFieldToCell(f.key, columnOfX(template_, f.x), lineOfY(template_, f.y));
        const int cells = static_cast<int>(std::lround(f.width / mmPerChar(template_)));
        setFieldWidthCells(f.key, std::clamp(cells, 1, std::max(1, columns)));
    }
}

// Compares every printed box with every other one and returns the pairs of keys that meet. Text
// counts as 1.05 times the font's size in height, whatever it says; unprinted fields take no part.
std::set<std::pair<std::string, std::string>> OverlayDesignerState::findOverlaps() const {
    const double textHeight = overlayFontMm(template_) * 1.05;
    std::vector<std::pair<std::string, MmBox>> boxes;
    for (const OverlayDesignerField& f : fields()) {
        if (!f.printed) continue;
        if (f.isRowColumn) {
            // One box for each row, so a field standing over a lower row is found too, not only
            // one at the first.
            for (int r = 0; r < overlayRowCount(template_); ++r) {
                const double y = f.y + r * overlayRowHeightMm(template_);
                boxes.push_back({f.key, {f.x, y, f.x + f.width, y + textHeight}});
            }
        } else {
            const double h = f.isQr ? f.width : textHeight;
            boxes.push_back({f.key, {f.x, f.y, f.x + f.width, f.y + h}});
        }
    }
    std::set<std::pair<std::string, std::string>> out;
    for (std::size_t i = 0; i < boxes.size(); ++i)
        for (std::size_t j = i + 1; j < boxes.size(); ++j) {
            const auto& [a, boxA] = boxes[i];
            const auto& [b, boxB] = boxes[j];
            // Two boxes of one column are different rows of the same field and are not reported,
            // even when the rows are closer than the text is high.
            if (a == b || !meets(boxA, boxB)) continue;
            // The smaller key goes first, so the set keeps a pair once however many rows of the
            // two fields meet.
            out.insert(a < b ? std::pair{a, b} : std::pair{b, a});
        }
    return out;
}

// Works out all pairs anew at each call; a caller asking about many fields does better to search
// one result of findOverlaps.
bool OverlayDesignerState::isOverlapping(const std::string& key) const {
    for (const auto& [a, b] : findOverlaps())
        if (a == key || b == key) return true;
    return false;
}

// The number counts pairs, not fields: three fields lying on each other give 3.
std::string OverlayDesignerState::overlapBadgeText() const {
    const std::size_t n = findOverlaps().size();
    return n > 0 ? std::to_string(n) + " خانة متراكبة" : std::string("لا تراكب بين الخانات");
}

// Only the pitch is written. Stored positions keep their millimetres and may stand between the new
// cells until snapAllCommand runs.
void OverlayDesignerState::chooseCpi(int cpi) {
    pushUndo();
    template_.setOption("ovl_cpi", cpi);
}

void OverlayDesignerState::chooseLpi(int lpi) {
    pushUndo();
    template_.setOption("ovl_lpi", lpi);
}

void OverlayDesignerState::snapAllCommand() {
    pushUndo();
    snapAllToGrid();
}

void OverlayDesignerState::togglePrinted(const std::string& key, bool on) {
    pushUndo();
    setFieldPrinted(key, on);
    selected_ = key;
}

void OverlayDesignerState::stepWidth(const std::string& key, int delta) {
    const OverlayDesignerField f = requireField(key);
    // Comes after requireField, so an unknown key throws without leaving an undo step that changes
    // nothing.
    pushUndo();
    setFieldWidthCells(key, widthCellsOf(f) + delta);
}

// The code has no text to align: it is refused before pushUndo, and false tells the caller that
// nothing changed. An alignment other than center or end is stored as start.
bool OverlayDesignerState::chooseAlignment(const std::string& key, const std::string& align) {
    const OverlayDesignerField f = requireField(key);
    if (f.isQr) return false;
    pushUndo();
    template_.setOption("ovl_a_" + key, align == "center" || align == "end" ? align : std::string("start"));
    return true;
}

// The choice nearest to the stored height, in half lines: 1.3 lines rounds to 1.5 and 1.2 to 1. A
// height of 2.4 rounds to 2.5, which is no choice, and gives none. Halves are exact in a double,
// so comparing with == holds.
std::optional<double> OverlayDesignerState::rowHeightLines() const {
    const double ratio = overlayRowHeightMm(template_) / mmPerLine(template_);
    const double half = std::round(ratio * 2) / 2;
    for (double choice : {1.0, 1.5, 2.0})
        if (half == choice) return choice;
    return std::nullopt;
}

std::string OverlayDesignerState::rowHeightRatioText() const {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", overlayRowHeightMm(template_) / mmPerLine(template_));
    return text;
}

void OverlayDesignerState::chooseRowHeightLines(double lines) {
    pushUndo();
    writeNumber("ovl_row_h", std::clamp(lines, 0.5, 6.0) * mmPerLine(template_));
}

void OverlayDesignerState::stepRowCount(int delta) {
    pushUndo();
    template_.setOption("ovl_rows_n", overlayRowCount(template_) + delta);
}

// Has to run before the change it covers, as it saves the state to return to. Beyond kUndoLimit
// the oldest step is dropped.
void OverlayDesignerState::pushUndo() {
    undo_.push_back(overlaySnapshot(template_));
    if (undo_.size() > kUndoLimit) undo_.erase(undo_.begin());
}

// The state being left is not saved, so an undone step cannot be brought back.
void OverlayDesignerState::undoLast() {
    if (undo_.empty()) return;
    TemplateOptions last = std::move(undo_.back());
    undo_.pop_back();
    restoreOverlaySnapshot(template_, last);
}

void OverlayDesignerState::zoomOut() {
    if (canZoomOut()) zoom_ -= 1;
}

void OverlayDesignerState::zoomIn() {
    if (canZoomIn()) zoom_ += 1;
}

// money-check: a zoom in percent, not money
std::string OverlayDesignerState::zoomText() const { return std::to_string(std::lround(zoom_ / 6 * 100)) + "%"; }

double OverlayDesignerState::cellWidthPx() const { return mmPerChar(template_) * zoom_; }
double OverlayDesignerState::cellHeightPx() const { return mmPerLine(template_) * zoom_; }

// Saves one undo step for the whole drag and notes the cell the field starts from; dragTo counts
// from both this cell and the pointer's origin.
void OverlayDesignerState::beginDrag(const std::string& key, QPointF pointer) {
    const OverlayDesignerField f = requireField(key);
    pushUndo();
    dragOrigin_ = pointer;
    resizing_ = false;
    dragColumn_ = columnOfX(template_, f.x);
    dragLine_ = lineOfField(f);
    selected_ = key;
}

void OverlayDesignerState::beginResize(const std::string& key, QPointF pointer) {
    const OverlayDesignerField f = requireField(key);
    pushUndo();
    dragOrigin_ = pointer;
    resizing_ = true;
    dragWidth_ = widthCellsOf(f);
    selected_ = key;
}

// The offset is measured from the start of the drag, not from the last event, so rounding does not
// add up and slow movements are not lost. With cells 15 pixels wide, 7 pixels keep the column and
// 8 move it by one. Without beginDrag or beginResize before it, the call does nothing.
void OverlayDesignerState::dragTo(QPointF pointer) {
    if (!dragOrigin_ || !selected_) return;
    const double dx = pointer.x() - dragOrigin_->x(), dy = pointer.y() - dragOrigin_->y();
    if (resizing_) {
        setFieldWidthCells(*selected_, dragWidth_ + static_cast<int>(std::lround(dx / cellWidthPx())));
    } else {
        moveFieldToCell(*selected_, dragColumn_ + static_cast<int>(std::lround(dx / cellWidthPx())),
                        dragLine_ + static_cast<int>(std::lround(dy / cellHeightPx())));
    }
}

// The selection stays, so the keys and a double click go on acting on the same field.
void OverlayDesignerState::endDrag() {
    dragOrigin_.reset();
    resizing_ = false;
}

void OverlayDesignerState::doubleClickAt(QPointF pointer) {
    if (!selected_) return;
    // Rounding down gives -1 for a pointer just left of the grid, which is turned away below; a
    // plain cast would make it column 0. A click beyond the right or bottom edge is brought back
    // to the last possible cell by placeField.
    const int column = static_cast<int>(std::floor((pointer.x() - kGridLeftPx) / cellWidthPx()));
    const int line = static_cast<int>(std::floor((pointer.y() - kGridTopPx) / cellHeightPx()));
    if (column < 0 || line < 0) return;
    pushUndo();
    setFieldPrinted(*selected_, true);
    moveFieldToCell(*selected_, column, line);
}

bool OverlayDesignerState::handleDesignerKey(OverlayKey key, bool control, bool shift) {
    // Undo comes before the check of the selection, as it needs none, and it saves no step of its
    // own.
    if (key == OverlayKey::z && control) {
        undoLast();
        return true;
    }
    if (!selected_) return false;
    // Other keys leave here, before pushUndo, so they neither add an undo step nor push an older
    // one out.
    switch (key) {
        case OverlayKey::del:
        case OverlayKey::backspace:
        case OverlayKey::left:
        case OverlayKey::right:
        case OverlayKey::up:
        case OverlayKey::down: break;
        default: return false;
    }
    const OverlayDesignerField f = requireField(*selected_);
    const int column = columnOfX(template_, f.x), line = lineOfField(f);
    pushUndo();
    switch (key) {
        case OverlayKey::del:
        case OverlayKey::backspace: setFieldPrinted(f.key, false); break;
        // Left and right write only the column, or the width with shift; up and down write only
        // the line.
        case OverlayKey::left:
            if (shift) setFieldWidthCells(f.key, widthCellsOf(f) - 1);
            else placeField(f.key, column - 1, line, true, false);
            break;
        case OverlayKey::right:
            if (shift) setFieldWidthCells(f.key, widthCellsOf(f) + 1);
            else placeField(f.key, column + 1, line, true, false);
            break;
        case OverlayKey::up: placeField(f.key, column, line - 1, false, true); break;
        case OverlayKey::down: placeField(f.key, column, line + 1, false, true); break;
        default: break;
    }
    return true;
}

std::string OverlayDesignerState::statusText() const {
    if (!selected_) return "اختر حقلاً من القائمة أو من الشبكة";
    const std::optional<OverlayDesignerField> f = field(*selected_);
    if (!f) return "اختر حقلاً من القائمة أو من الشبكة";
    return f->label + " — " + cellNameOf(*f) + " · من اليسار " + oneDecimal(f->x) + " مم · من الأعلى " + oneDecimal(f->y) +
           " مم · العرض " + oneDecimal(f->width) + " مم";
}

// Compares contents and does not count edits, so a change that was undone is no longer unsaved.
bool OverlayDesignerState::hasUnsavedChanges() const { return overlaySnapshot(template_) != initial_; }

void OverlayDesignerState::cancel() {
    restoreOverlaySnapshot(template_, initial_);
    // The saved steps belong to the edits just dropped; undoing one of them would bring a
    // discarded design back.
    undo_.clear();
    endDrag();
}

}  // namespace tesvar
