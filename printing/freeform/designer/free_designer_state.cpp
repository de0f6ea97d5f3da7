/*
 * Holds the working copy of a free-form print design and every edit the designer can make to it,
 * apart from any widget. The constructor reads the design from the template, edits touch only the
 * copy, and saveInto writes it back. Edits pass through applyChange, applyTypedChange or a
 * begin-drag method, each of which stores the design as JSON for undo before anything changes. The
 * selection is an index into the element list, so whatever alters the list must also set, clear or
 * check it. Sizes and positions are in millimetres; only pointer positions are in pixels,
 * converted by the scale.
 */
#include "printing/freeform/designer/free_designer_state.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "core/format/numbers.h"
#include "printing/freeform/page_spec.h"

namespace tesvar {
namespace {

// Code points of a UTF-8 text, and the text cut after `limit` of them (never inside a character).
std::string cutToCodePoints(std::string_view s, std::size_t limit) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // UTF-8 continuation bytes have 10 as their top bits; any other byte starts a character.
        // Counting only those starts means the cut always falls in front of a whole character:
        // three Arabic letters of two bytes each with a limit of 2 give the first 4 bytes.
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
            if (count == limit) return std::string(s.substr(0, i));
            ++count;
        }
    }
    return std::string(s);
}

std::string trimmed(std::string_view s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    std::size_t a = 0, b = s.size();
    while (a < b && blank(s[a])) ++a;
    while (b > a && blank(s[b - 1])) --b;
    return std::string(s.substr(a, b - a));
}

// Positions may be negative, because an element can hang over the page edge; lengths are at least
// 1 mm.
double position(double v) { return std::clamp(v, -kMaxDesignerPositionMm, kMaxDesignerPositionMm); }
double length(double v) { return std::clamp(v, 1.0, kMaxDesignerPositionMm); }

bool isRule(FreeKind k) { return k == FreeKind::hline || k == FreeKind::vline; }

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// Going through the stored form gives a copy that shares nothing with the original, and keeps
// exactly what a save would keep.
DesignElement copyThroughJson(const DesignElement& e) { return designElementFromJson(designElementToJson(e)); }

// The pointer leads into the element's own column list and is good only until that list changes.
DesignColumn* columnOf(DesignElement& e, std::string_view key) {
    for (auto& c : e.columns)
        if (c.key == key) return &c;
    return nullptr;
}
const DesignColumn* columnOf(const DesignElement& e, std::string_view key) {
    for (const auto& c : e.columns)
        if (c.key == key) return &c;
    return nullptr;
}

}  // namespace

std::string freeKindCaption(FreeKind kind) {
    switch (kind) {
        case FreeKind::box: return "مربّع";
        case FreeKind::hline: return "خطّ أفقيّ";
        case FreeKind::vline: return "خطّ عموديّ";
        case FreeKind::text: return "نصّ";
        case FreeKind::field: return "حقل بيانات";
        case FreeKind::table: return "جدول الأصناف";
        case FreeKind::logo: return "الشعار";
        case FreeKind::qr: return "رمز الفوترة الإلكترونية";
        case FreeKind::barcode: return "باركود";
    }
    // Reached only by a value outside the enumeration; the switch has no default, so compilers can
    // warn when a new kind lacks a caption.
    return {};
}

const std::vector<DesignerChoice>& designerFontChoices() {
    // The empty value stands for the template's own font, so it is stored as no font at all.
    static const std::vector<DesignerChoice> choices = {
        {"", "خطّ القالب"},
        {"Tahoma", "Tahoma"},
        {"Arial", "Arial"},
        {"Times New Roman", "Times New Roman"},
        {"Traditional Arabic", "Traditional Arabic"},
        {"Simplified Arabic", "Simplified Arabic"},
        {"Sakkal Majalla", "Sakkal Majalla"},
        {"Segoe UI", "Segoe UI"},
        {"Courier New", "Courier New"},
    };
    return choices;
}

const std::vector<std::string>& colourSwatches() {
    static const std::vector<std::string> swatches = {"#000000", "#444444", "#888888", "#DDDDDD", "#F2F2F2", "#FFFFFF",
                                                      "#1F3A5F", "#1565C0", "#2E7D32", "#C62828", "#B8860B", "#6A1B9A"};
    return swatches;
}

const std::vector<DesignerChoice>& pageChoices() {
    static const std::vector<DesignerChoice> choices = {
        {"all", "كلّ الصفحات"}, {"first", "الصفحة الأولى"}, {"last", "الصفحة الأخيرة"}};
    return choices;
}

const std::vector<DesignerChoice>& barcodeSymbologies() {
    static const std::vector<DesignerChoice> choices = {{"code128", "Code 128"}, {"ean13", "EAN-13"}, {"qr", "QR"}};
    return choices;
}

// newFieldElement turns wrapping on for these keys, since their values may run over several lines.
bool isMultiLineFieldKey(std::string_view key) {
    static const std::vector<std::string_view> keys = {"company_addr", "partner_addr", "words", "notes", "terms", "footer"};
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

// newFieldElement places these keys on the last page only, where the totals of a document are
// complete.
bool isLastPageFieldKey(std::string_view key) {
    static const std::vector<std::string_view> keys = {"total", "discount", "subtotal", "tax",        "net",
                                                       "paid",  "remaining", "words",  "item_count", "terms"};
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

std::string formatMmValue(double value) {
    if (!std::isfinite(value)) return "0";
    // Whole values go through an integer so that they show neither decimals nor an exponent, and
    // negative zero comes out as 0. The bound keeps the conversion within the range of long long.
    if (value == std::floor(value) && std::fabs(value) < 1e15) {
        std::ostringstream out;
        out << static_cast<long long>(value);
        return out.str();
    }
    const double r = round2(value);
    std::ostringstream out;
    // The default of six significant digits would turn 12345.67 into 12345.7.
    out.precision(15);
    out << r;
    return out.str();
}

FreeDesignerState::FreeDesignerState(PrintTemplate& tmpl) : template_(tmpl) {
    TemplateDesign read = readTemplateFreeDesign(tmpl);
    damaged_ = read.damaged;
    // A deep copy through the stored form, so the working design is exactly what a save writes.
    const std::string text = freeDesignToJson(read.design);
    design_ = parseFreeDesign(text).value_or(read.design);
    // Taken from the design after its round trip, not from the template's own text, so isModified
    // compares two texts written the same way and starts out false.
    openedJson_ = freeDesignToJson(design_);
}

bool FreeDesignerState::isLabelTemplate() const { return template_.kind == "label"; }
// The label test comes first: a label on thermal paper is still a label, not a receipt.
bool FreeDesignerState::isReceiptTemplate() const {
    return !isLabelTemplate() && (template_.paper == PaperSize::thermal80 || template_.paper == PaperSize::thermal58);
}
double FreeDesignerState::pageW() const { return designPrintWidthMm(template_); }
double FreeDesignerState::pageH() const { return designPageHeightMm(template_, design_); }

// Compares content rather than counting edits, so a change that has been taken back no longer
// counts as one.
bool FreeDesignerState::isModified() const { return freeDesignToJson(design_) != openedJson_; }

const DesignElement* FreeDesignerState::selectedElement() const {
    // The index is checked on every use because the list may have shrunk since it was set. Methods
    // below test this pointer before they read *selected_. The pointer itself goes stale as soon
    // as the element list changes.
    if (!selected_ || *selected_ < 0 || *selected_ >= static_cast<int>(design_.elements.size())) return nullptr;
    return &design_.elements[static_cast<std::size_t>(*selected_)];
}

// Any index is accepted; one outside the list simply selects nothing, as selectedElement then
// returns null.
bool FreeDesignerState::selectElement(std::optional<int> index) {
    const bool changed = index != selected_;
    selected_ = index;
    return changed;
}

void FreeDesignerState::recordUndoSnapshot() {
    // Forgetting the last typed key ends a run of typing, so the next keystroke in the same input
    // starts an undo step of its own.
    lastTypedKey_.reset();
    // Must run before the design is changed, as it stores the state to go back to. The oldest
    // snapshots are dropped once the limit is passed.
    undo_.push_back(freeDesignToJson(design_));
    while (undo_.size() > kMaxUndoSnapshots) undo_.pop_front();
    // A new edit leaves the path the undone states belonged to, so they can no longer be redone.
    redo_.clear();
}

void FreeDesignerState::applyChange(const std::function<void(FreeDesign&)>& change) {
    recordUndoSnapshot();
    change(design_);
}

void FreeDesignerState::applyTypedChange(std::string_view inputKey, const std::function<void(FreeDesign&)>& change) {
    // The key joins the selected index and the input, for example 3/w. Typing 1, 2, 5 into the
    // width of element 3 takes one snapshot, at the first digit, and one undo removes the whole
    // number. Selecting another element or moving to another input starts a new step.
    const std::string key = std::to_string(selected_.value_or(-1)) + "/" + std::string(inputKey);
    if (lastTypedKey_ != key) {
        recordUndoSnapshot();
        // Set after the snapshot, because recordUndoSnapshot clears it.
        lastTypedKey_ = key;
    }
    change(design_);
}

void FreeDesignerState::clampSelection() {
    if (!selectedElement()) selected_.reset();
}

bool FreeDesignerState::undoDesign() {
    if (undo_.empty()) return false;
    redo_.push_back(freeDesignToJson(design_));
    // The text is moved out before pop_back destroys the entry it came from.
    const std::string text = std::move(undo_.back());
    undo_.pop_back();
    if (auto d = parseFreeDesign(text)) design_ = std::move(*d);
    // The restored design may have fewer elements than the one it replaces, which would leave the
    // selection past the end.
    clampSelection();
    return true;
}

bool FreeDesignerState::redoDesign() {
    if (redo_.empty()) return false;
    undo_.push_back(freeDesignToJson(design_));
    const std::string text = std::move(redo_.back());
    redo_.pop_back();
    if (auto d = parseFreeDesign(text)) design_ = std::move(*d);
    clampSelection();
    return true;
}

void FreeDesignerState::setMoveStepMm(double step) {
    // Exact comparison works because these four values have exact binary forms. Anything else,
    // including a value that is not a number, becomes 1 mm.
    moveStep_ = (step == 0.5 || step == 1 || step == 2 || step == 5) ? step : 1;
}

double FreeDesignerState::snapMm(double v) const {
    if (snapToGrid) return std::round(v / moveStep_) * moveStep_;
    return std::round(v * 10) / 10;
}

void FreeDesignerState::layoutScale(double availableWidthPx) {
    // The scale is fitted once, on the first layout. Later layouts keep it, otherwise resizing the
    // window would undo the user's zoom.
    if (scale_) return;
    const double raw = (availableWidthPx - 22 - 48) / std::max(1.0, pageW());
    // An available width of 910 pixels and a page of 210 mm give (910 - 70) / 210 = 4 pixels per
    // millimetre. A window still too narrow gives a low or negative result, which is raised to 2;
    // labels are small and may start at up to 10.
    scale_ = std::clamp(std::isfinite(raw) ? raw : 2.0, 2.0, isLabelTemplate() ? 10.0 : 7.0);
}

// Zooming before the first layout starts from 4 and sets the scale, after which layoutScale leaves
// it alone.
void FreeDesignerState::zoomIn() { scale_ = std::min(scale_.value_or(4) + 0.5, kMaxDesignerScale); }
void FreeDesignerState::zoomOut() { scale_ = std::max(scale_.value_or(4) - 0.5, kMinDesignerScale); }
int FreeDesignerState::zoomPercent() const {
    // A scale of 4 pixels per millimetre shows as 106 percent.
    return static_cast<int>(std::lround(scale_.value_or(4) / 3.78 * 100));  // money-check: a zoom in percent, not money
}

// A label offers neither the items table nor the e-invoice code.
std::vector<FreeKind> FreeDesignerState::paletteKinds() const {
    std::vector<FreeKind> kinds = {FreeKind::box, FreeKind::hline, FreeKind::vline, FreeKind::text, FreeKind::field};
    if (!isLabelTemplate()) kinds.push_back(FreeKind::table);
    kinds.push_back(FreeKind::logo);
    if (!isLabelTemplate()) kinds.push_back(FreeKind::qr);
    kinds.push_back(FreeKind::barcode);
    return kinds;
}

const std::vector<FieldEntry>& FreeDesignerState::offeredFields() const {
    return isLabelTemplate() ? labelFieldCatalogue() : documentFieldCatalogue();
}

std::vector<DesignerChoice> FreeDesignerState::barcodeSources() const {
    if (isLabelTemplate()) return {{"item_barcode", "باركود الصنف (أرقام)"}, {"item_code", "رمز الصنف"}};
    return {{"doc_no", "رقم الفاتورة"}};
}

// Gives an element its starting size and properties only; addDesignElement decides where it goes.
// Widths that could exceed a narrow page are cut to it.
DesignElement FreeDesignerState::newElement(FreeKind kind) const {
    const double W = pageW(), H = pageH();
    const bool label = isLabelTemplate(), receipt = isReceiptTemplate();
    switch (kind) {
        case FreeKind::box: return initDesignElement(kind, 40, 20);
        case FreeKind::hline: {
            // A rule has no extent across its direction; its visible thickness is the stroke. The
            // resize and key handling keep that zero.
            DesignElement e = initDesignElement(kind, std::min(W, 60.0), 0);
            e.stroke = 0.4;
            return e;
        }
        case FreeKind::vline: {
            DesignElement e = initDesignElement(kind, 0, std::min(H, 40.0));
            e.stroke = 0.4;
            return e;
        }
        case FreeKind::text: {
            DesignElement e = initDesignElement(kind, std::min(W, 50.0), 8);
            e.text = "نصّ";
            return e;
        }
        case FreeKind::field: return newFieldElement(label ? "item_name" : "doc_no");
        case FreeKind::table: {
            // A receipt table fills the roll, while on other paper 20 mm of the width is left
            // free.
            DesignElement e = initDesignElement(kind, receipt ? W : W - 20, receipt ? 20 : 100);
            e.size = receipt ? 8 : 9;
            e.rowH = receipt ? 5 : 7;
            e.headH = receipt ? 6 : 8;
            // The shares add up to 1, so the columns fill the table exactly: a table 190 mm wide
            // gets 87.4, 26.6, 34.2 and 41.8.
            e.columns = {initDesignColumn("name", 0.46 * e.w, std::nullopt, "start"),
                         initDesignColumn("qty", 0.14 * e.w), initDesignColumn("price", 0.18 * e.w),
                         initDesignColumn("total", 0.22 * e.w)};
            return e;
        }
        case FreeKind::logo: return initDesignElement(kind, 25, 18);
        case FreeKind::qr: {
            DesignElement e = initDesignElement(kind, 26, 26);
            e.pages = "last";
            return e;
        }
        case FreeKind::barcode: {
            DesignElement e = initDesignElement(kind, std::min(W, 40.0), label ? 9 : 12);
            e.field = label ? "item_barcode" : "doc_no";
            return e;
        }
    }
    return initDesignElement(kind, 40, 20);
}

DesignElement FreeDesignerState::newFieldElement(const std::string& key) const {
    const bool label = isLabelTemplate(), receipt = isReceiptTemplate();
    // A field takes the full width on a receipt, at most 30 mm on a label and 60 mm elsewhere.
    DesignElement e = initDesignElement(FreeKind::field, label ? std::min(pageW(), 30.0) : receipt ? pageW() : 60,
                                        label ? 5 : 7);
    e.field = key;
    e.size = label ? 7 : receipt ? 8 : 10;
    e.wrap = isMultiLineFieldKey(key);
    e.pages = isLastPageFieldKey(key) ? "last" : "all";
    return e;
}

// The position the element arrives with is overwritten. False means the design is full, and in
// that case no undo step is recorded.
bool FreeDesignerState::addDesignElement(DesignElement e) {
    if (design_.elements.size() >= kMaxFreeDesignElements) return false;
    const double W = pageW(), H = pageH();
    // Shifts each new element by 3 mm more than the last, starting over after eight, so that
    // elements added in a row do not hide one another. The eleventh element finds 10 in the list
    // and is shifted by 10 % 8 * 3 = 6 mm.
    const double c = static_cast<double>(design_.elements.size() % 8) * 3;
    // The inner limit keeps the right edge on the page; the outer one puts an element wider than
    // the page at 0 instead of a negative position. On a 210 mm page an element 50 wide with a
    // shift of 6 lands at 86.
    e.x = snapMm(std::max(0.0, std::min(W - e.w, (W - e.w) / 2 + c)));
    e.y = snapMm(std::max(0.0, std::min(H - e.h, 12 + c)));
    if (e.kind == FreeKind::table) e.y = snapMm(0.3 * H);
    applyChange([&](FreeDesign& d) { d.elements.push_back(std::move(e)); });
    // Runs after the element has been appended, so the last index is that of the new element.
    selectElement(static_cast<int>(design_.elements.size()) - 1);
    return true;
}

bool FreeDesignerState::addElementOfKind(FreeKind kind) {
    // Tables take their own route because a design is given only one.
    if (kind == FreeKind::table) return addTableElement();
    return addDesignElement(newElement(kind));
}

bool FreeDesignerState::addFieldElement(const std::string& key) { return addDesignElement(newFieldElement(key)); }

bool FreeDesignerState::addTableElement() {
    for (std::size_t i = 0; i < design_.elements.size(); ++i)
        if (design_.elements[i].kind == FreeKind::table) {
            // An existing table is selected in place of adding a second; the false result tells
            // the caller that nothing was added.
            selectElement(static_cast<int>(i));
            return false;
        }
    return addDesignElement(newElement(FreeKind::table));
}

void FreeDesignerState::duplicateSelected() {
    const DesignElement* e = selectedElement();
    if (!e || e->kind == FreeKind::table) return;
    if (design_.elements.size() >= kMaxFreeDesignElements) return;
    // Copied before the list grows: e points into the list, and appending may move its storage.
    DesignElement copy = copyThroughJson(*e);
    // The copy sits 3 mm further right and down, but its top left corner stays at least 1 mm
    // inside the far edges of the page.
    copy.x = std::min(copy.x + 3, pageW() - 1);
    copy.y = std::min(copy.y + 3, pageH() - 1);
    applyChange([&](FreeDesign& d) { d.elements.push_back(std::move(copy)); });
    selectElement(static_cast<int>(design_.elements.size()) - 1);
}

void FreeDesignerState::deleteSelected() {
    if (!selectedElement()) return;
    // The index is kept as a value for the lambda, which works on the list passed to it.
    const auto index = static_cast<std::size_t>(*selected_);
    applyChange([&](FreeDesign& d) { d.elements.erase(d.elements.begin() + static_cast<std::ptrdiff_t>(index)); });
    // Left alone, the index would now name the element that followed the deleted one.
    selected_.reset();
}

void FreeDesignerState::moveSelectedInOrder(int d) {
    if (!selectedElement()) return;
    const int from = *selected_;
    const int to = std::clamp(from + d, 0, static_cast<int>(design_.elements.size()) - 1);
    // At either end of the list nothing moves, so no undo step is recorded.
    if (to == from) return;
    applyChange([&](FreeDesign& design) {
        DesignElement e = std::move(design.elements[static_cast<std::size_t>(from)]);
        // Taking the element out first makes the insertion index equal the final index in both
        // directions. Moving B from 1 to 3 in A, B, C, D leaves A, C, D and then gives A, C, D, B.
        design.elements.erase(design.elements.begin() + from);
        design.elements.insert(design.elements.begin() + to, std::move(e));
    });
    selectElement(to);
}

void FreeDesignerState::replaceWithReadyDesign() {
    FreeDesign ready = defaultFreeDesign(template_);
    // The replacement is an ordinary change, so a single undo brings the former design back.
    applyChange([&](FreeDesign& d) { d = std::move(ready); });
    selected_.reset();
}

std::string FreeDesignerState::kindLabel(const DesignElement& e) const {
    if (e.kind == FreeKind::field) return fieldLabelFor(e.field);
    if (e.kind == FreeKind::text) {
        // Only the first line is used; without a line break, find returns npos and substr takes
        // the whole text. A blank first line falls through to the caption of the kind.
        const std::string first = trimmed(std::string_view(e.text).substr(0, e.text.find('\n')));
        if (!first.empty()) return first;
    }
    return freeKindCaption(e.kind);
}

void FreeDesignerState::beginMove(int index, DesignerPoint pointer) {
    selectElement(index);
    if (!selectedElement()) return;
    // One snapshot at the start makes the whole drag a single undo step, since updateMove records
    // none.
    recordUndoSnapshot();
    // Every update is computed from this copy and the total pointer travel, never from the last
    // position. Otherwise snapping would swallow small movements and rounding would pile up.
    dragOrigin_ = copyThroughJson(*selectedElement());
    // An empty handle marks the drag as a move; updateMove and updateResize each check it, so only
    // one of them acts.
    dragHandle_.clear();
    dragStart_ = pointer;
}

void FreeDesignerState::updateMove(DesignerPoint pointer) {
    if (!dragOrigin_ || !dragHandle_.empty() || !selectedElement() || !scale_) return;
    const double s = *scale_;
    // Pointer travel is in pixels, and dividing by the scale gives millimetres.
    const double dx = (pointer.x - dragStart_.x) / s, dy = (pointer.y - dragStart_.y) / s;
    const DesignElement& o = *dragOrigin_;
    // The limit comes before the snap: at least 2 mm of the width and 1 mm of the height stay on the page.
    const double W = pageW(), H = pageH();
    // On a 210 mm page an element 50 wide may lie anywhere from -48 to 208. The min in the lower
    // bound keeps it from exceeding the upper one on a very small page, which std::clamp does not
    // allow.
    const double x = snapMm(std::clamp(o.x + dx, std::min(2 - o.w, W - 2), W - 2));
    const double y = snapMm(std::clamp(o.y + dy, std::min(1 - o.h, H - 1), H - 1));
    DesignElement& e = design_.elements[static_cast<std::size_t>(*selected_)];
    e.x = position(x);
    e.y = position(y);
}

// The letters are the sides a handle moves, and updateResize looks for each one separately, so
// "tl" moves both top and left. Rules have handles only at their ends, which protects their zero
// thickness.
std::vector<std::string> FreeDesignerState::handlesFor(FreeKind kind) {
    if (kind == FreeKind::hline) return {"l", "r"};
    if (kind == FreeKind::vline) return {"t", "b"};
    return {"tl", "t", "tr", "r", "br", "b", "bl", "l"};
}

// Resizes whatever is already selected, unlike beginMove, which also selects.
void FreeDesignerState::beginResize(std::string handle, DesignerPoint pointer) {
    if (!selectedElement()) return;
    recordUndoSnapshot();
    dragOrigin_ = copyThroughJson(*selectedElement());
    dragHandle_ = std::move(handle);
    dragStart_ = pointer;
}

void FreeDesignerState::updateResize(DesignerPoint pointer) {
    if (!dragOrigin_ || dragHandle_.empty() || !selectedElement() || !scale_) return;
    const double s = *scale_;
    const double dx = (pointer.x - dragStart_.x) / s, dy = (pointer.y - dragStart_.y) / s;
    const DesignElement& o = *dragOrigin_;
    DesignElement& e = design_.elements[static_cast<std::size_t>(*selected_)];
    const auto has = [&](char c) { return dragHandle_.find(c) != std::string::npos; };
    // The right edge stays where it was and the left edge stops 1 mm short of it. With x 10 and
    // width 30, dragging the left edge to 45 gives x 39 and width 1.
    if (has('l')) {
        e.x = std::min(snapMm(o.x + dx), o.x + o.w - 1);
        e.w = o.x + o.w - e.x;
    }
    // The moving edge is snapped, not the width, so that it lands on the grid even when the left
    // edge is off it.
    if (has('r')) e.w = std::max(1.0, snapMm(o.x + o.w + dx) - o.x);
    if (has('t')) {
        e.y = std::min(snapMm(o.y + dy), o.y + o.h - 1);
        e.h = o.y + o.h - e.y;
    }
    if (has('b')) e.h = std::max(1.0, snapMm(o.y + o.h + dy) - o.y);
    // The e-invoice code stays square on its longer side, whichever handle is pulled.
    if (e.kind == FreeKind::qr) e.w = e.h = std::max(e.w, e.h);
    // Only the sides a handle moves are bounded: a rule keeps its zero thickness.
    e.x = position(e.x);
    e.y = position(e.y);
    if (has('l') || has('r') || e.kind == FreeKind::qr) e.w = length(e.w);
    if (has('t') || has('b') || e.kind == FreeKind::qr) e.h = length(e.h);
}

void FreeDesignerState::beginRollDrag(DesignerPoint pointer) {
    // Only a receipt has a length to drag; other paper ignores the gesture and takes no snapshot.
    if (!isReceiptTemplate()) return;
    recordUndoSnapshot();
    rollDrag_ = true;
    rollStartHeight_ = design_.height;
    dragStart_ = pointer;
}

void FreeDesignerState::updateRollDrag(DesignerPoint pointer) {
    if (!rollDrag_ || !scale_) return;
    // Measured from the height at the start of the drag: 40 pixels at a scale of 4 add 10 mm.
    const double h = rollStartHeight_ + (pointer.y - dragStart_.y) / *scale_;
    // Clamped after snapping, so the limits hold even where they do not fall on the grid.
    design_.height = std::clamp(snapMm(h), kMinReceiptLengthMm, kMaxReceiptLengthMm);
}

// Only the drag bookkeeping is cleared. The design keeps its last dragged state, and the snapshot
// from the start stays available for undo.
void FreeDesignerState::endDrag() {
    dragOrigin_.reset();
    dragHandle_.clear();
    rollDrag_ = false;
}

// The result tells whether the key was used up. Without the canvas focus every key is passed on,
// so arrows and delete keep working inside text inputs.
bool FreeDesignerState::handleCanvasKey(DesignerKeyPress press, bool canvasHasFocus) {
    if (!canvasHasFocus) return false;
    switch (press.key) {
        case DesignerKey::undo:
            if (press.shift) redoDesign();
            else undoDesign();
            // Used up even when there is nothing to undo or redo. Undo, redo and escape come
            // before the selection check because they work without a selected element.
            return true;
        case DesignerKey::redo: redoDesign(); return true;
        case DesignerKey::escape:
            if (selected_) selectElement(std::nullopt);
            return true;
        default: break;
    }
    if (!selectedElement()) return false;
    const auto index = static_cast<std::size_t>(*selected_);
    const double step = moveStep_;
    switch (press.key) {
        case DesignerKey::duplicate: duplicateSelected(); return true;
        case DesignerKey::remove: deleteSelected(); return true;
        case DesignerKey::left:
        case DesignerKey::right:
        case DesignerKey::up:
        case DesignerKey::down: {
            const bool horizontal = press.key == DesignerKey::left || press.key == DesignerKey::right;
            const double sign = (press.key == DesignerKey::left || press.key == DesignerKey::up) ? -1 : 1;
            applyChange([&](FreeDesign& d) {
                DesignElement& e = d.elements[index];
                if (!press.shift) {
                    // Both coordinates are snapped, so a horizontal step also brings an off-grid y
                    // onto the grid. With a step of 2 and the grid on, x 7.3 moves to 9.3 and
                    // snaps to 10.
                    e.x = position(snapMm(e.x + (horizontal ? sign * step : 0)));
                    e.y = position(snapMm(e.y + (horizontal ? 0 : sign * step)));
                    return;
                }
                // Shift resizes instead of moving. A vertical rule has no width to change and a
                // horizontal rule no height, so those presses leave their zero thickness alone.
                if (horizontal && e.kind != FreeKind::vline) e.w = length(std::max(1.0, snapMm(e.w + sign * step)));
                if (!horizontal && e.kind != FreeKind::hline) e.h = length(std::max(1.0, snapMm(e.h + sign * step)));
                if (e.kind == FreeKind::qr) e.w = e.h = std::max(e.w, e.h);
            });
            return true;
        }
        default: return false;
    }
}

std::optional<double> FreeDesignerState::numberValue(std::string_view key) const {
    // The page height belongs to the design, so it can be read with nothing selected.
    if (key == "page-h") return design_.height;
    const DesignElement* e = selectedElement();
    if (!e) return std::nullopt;
    if (key == "x") return e->x;
    if (key == "y") return e->y;
    if (key == "w") return e->w;
    if (key == "h") return e->h;
    if (key == "stroke") return e->stroke;
    if (key == "radius") return e->radius;
    if (key == "size") return e->size;
    if (key == "rowH") return e->rowH;
    if (key == "headH") return e->headH;
    if (key == "gridH") return e->gridH;
    if (key == "gridV") return e->gridV;
    // Column keys carry the catalogue key after the prefix: "col-w-qty" reads the width of column
    // qty. A column the table lacks gives an empty result.
    if (startsWith(key, "col-w-"))
        if (const DesignColumn* c = columnOf(*e, key.substr(6))) return c->w;
    return std::nullopt;
}

double FreeDesignerState::numberStep(std::string_view key) const {
    if (key == "stroke" || key == "gridH" || key == "gridV") return 0.1;
    if (key == "size") return 1;
    return 0.5;
}

// The one place where limits for element numbers are applied, shared by typing and stepping.
// Unknown keys change nothing.
void FreeDesignerState::setNumber(DesignElement& e, FreeDesign& d, std::string_view key, double v) const {
    // Clamping cannot tame a value that is not a number, so it becomes 0 first and then the lowest
    // value the property allows, for instance 3 for the text size.
    if (!std::isfinite(v)) v = 0;
    (void)d;
    if (key == "x") e.x = position(v);
    else if (key == "y") e.y = position(v);
    else if (key == "w") e.w = length(v);
    else if (key == "h") e.h = length(v);
    else if (key == "stroke") e.stroke = std::clamp(v, isRule(e.kind) ? 0.05 : 0.0, 10.0);
    else if (key == "radius") e.radius = std::clamp(v, 0.0, 50.0);
    else if (key == "size") e.size = std::clamp(v, 3.0, 96.0);
    else if (key == "rowH") e.rowH = std::clamp(v, 2.0, 60.0);
    else if (key == "headH") e.headH = std::clamp(v, 2.0, 60.0);
    else if (key == "gridH") e.gridH = std::clamp(v, 0.0, 5.0);
    else if (key == "gridV") e.gridV = std::clamp(v, 0.0, 5.0);
    else if (startsWith(key, "col-w-")) {
        if (DesignColumn* c = columnOf(e, key.substr(6))) c->w = length(v);
    }
}

void FreeDesignerState::typeNumber(std::string_view key, std::string_view typed) {
    const double v = toDoubleOrZero(std::string(typed));
    if (key == "page-h") {
        if (!isReceiptTemplate()) return;
        // Each keystroke is clamped at once, so a partly typed length can already be raised to the
        // minimum.
        applyTypedChange(key, [&](FreeDesign& d) { d.height = std::clamp(v, kMinReceiptLengthMm, kMaxReceiptLengthMm); });
        return;
    }
    if (!selectedElement()) return;
    const auto index = static_cast<std::size_t>(*selected_);
    // The lambda finds the element again by index in the design it is given, rather than keeping a
    // pointer across the snapshot.
    applyTypedChange(key, [&](FreeDesign& d) { setNumber(d.elements[index], d, key, v); });
}

void FreeDesignerState::stepNumber(std::string_view key, int direction) {
    const auto current = numberValue(key);
    // For any key but the page height, a value here also means that an element is selected, which
    // the use of *selected_ below depends on.
    if (!current) return;
    const double v = round2(*current + direction * numberStep(key));  // money-check: a size or position in millimetres
    if (key == "page-h") {
        if (!isReceiptTemplate()) return;
        // Goes through applyChange, so every press of a step button is an undo step of its own,
        // unlike typing.
        applyChange([&](FreeDesign& d) { d.height = std::clamp(v, kMinReceiptLengthMm, kMaxReceiptLengthMm); });
        return;
    }
    const auto index = static_cast<std::size_t>(*selected_);
    applyChange([&](FreeDesign& d) { setNumber(d.elements[index], d, key, v); });
}

std::optional<std::string> FreeDesignerState::textValue(std::string_view key) const {
    const DesignElement* e = selectedElement();
    if (!e) return std::nullopt;
    // A text element's content and a field's prefix share one property, so both inputs read and
    // write the same string.
    if (key == "text" || key == "prefix") return e->text;
    if (key == "font") return e->font;
    if (key == "color-hex") return e->color;
    if (key == "stroke-color-hex") return e->strokeColor;
    if (key == "fill-hex") return e->fill;
    if (key == "head-fill-hex") return e->headFill;
    if (startsWith(key, "col-title-"))
        if (const DesignColumn* c = columnOf(*e, key.substr(10))) return c->title;
    return std::nullopt;
}

void FreeDesignerState::typeText(std::string_view key, std::string_view typed) {
    if (!selectedElement()) return;
    const auto index = static_cast<std::size_t>(*selected_);
    // Cut before it is stored, so the length limit holds for every text property, column titles
    // included.
    std::string value = cutToCodePoints(typed, kMaxFreeDesignTextChars);
    applyTypedChange(key, [&](FreeDesign& d) {
        DesignElement& e = d.elements[index];
        if (key == "text" || key == "prefix") e.text = value;
        else if (key == "font") e.font = trimmed(value);
        else if (key == "color-hex") e.color = value;
        else if (key == "stroke-color-hex") e.strokeColor = value;
        else if (key == "fill-hex") e.fill = value;
        else if (key == "head-fill-hex") e.headFill = value;
        else if (startsWith(key, "col-title-")) {
            if (DesignColumn* c = columnOf(e, key.substr(10))) c->title = value;
        }
    });
}

void FreeDesignerState::setChoice(std::string_view property, std::string value) {
    if (!selectedElement()) return;
    const auto index = static_cast<std::size_t>(*selected_);
    value = cutToCodePoints(value, kMaxFreeDesignTextChars);
    // An empty drop-down choice falls back as each list says.
    if (value.empty()) {
        // Leaves before applyChange, so an ignored choice creates no undo step.
        if (property == "field") return;  // keeps the key
        if (property == "pages") value = "all";
        if (property == "code") value = "code128";
    }
    // Each choice is one undo step, as a pick from a list is complete in itself.
    applyChange([&](FreeDesign& d) {
        DesignElement& e = d.elements[index];
        if (property == "field") e.field = value;
        else if (property == "font") e.font = value;
        else if (property == "align") e.align = value;
        else if (property == "valign") e.valign = value;
        else if (property == "dash") e.dash = value;
        else if (property == "pages") e.pages = value;
        else if (property == "code") e.code = value;
        else if (property == "color") e.color = value;
        else if (property == "stroke-color") e.strokeColor = value;
        else if (property == "fill") e.fill = value;
        else if (property == "head-fill") e.headFill = value;
        else if (startsWith(property, "col-align-")) {
            if (DesignColumn* c = columnOf(e, property.substr(10))) c->align = value;
        }
    });
}

void FreeDesignerState::setFlag(std::string_view property, bool on) {
    if (!selectedElement()) return;
    const auto index = static_cast<std::size_t>(*selected_);
    applyChange([&](FreeDesign& d) {
        DesignElement& e = d.elements[index];
        if (property == "bold") e.bold = on;
        else if (property == "italic") e.italic = on;
        else if (property == "wrap") e.wrap = on;
        else if (startsWith(property, "col-wrap-")) {
            // The offset is the length of the prefix: "col-wrap-name" leaves the key name.
            if (DesignColumn* c = columnOf(e, property.substr(9))) c->wrap = on;
        }
    });
}

std::vector<std::string> FreeDesignerState::missingColumns() const {
    std::vector<std::string> out;
    const DesignElement* e = selectedElement();
    if (!e || e->kind != FreeKind::table) return out;
    // Results follow the order of the catalogue, not that of the table's columns.
    for (const auto& entry : columnCatalogue())
        if (!columnOf(*e, entry.key)) out.emplace_back(entry.key);
    return out;
}

void FreeDesignerState::addColumn(const std::string& key) {
    const DesignElement* e = selectedElement();
    // Each column key may occur once in a table, since columnOf finds columns by key and would
    // never reach a second one. All refusals come before the snapshot.
    if (!e || e->kind != FreeKind::table || columnOf(*e, key) || e->columns.size() >= kMaxFreeDesignColumns) return;
    const auto index = static_cast<std::size_t>(*selected_);
    applyChange([&](FreeDesign& d) { d.elements[index].columns.push_back(initDesignColumn(key, 20)); });
}

void FreeDesignerState::moveColumn(int column, int dir) {
    const DesignElement* e = selectedElement();
    if (!e || e->kind != FreeKind::table) return;
    const int n = static_cast<int>(e->columns.size());
    const int to = column + dir;
    // A column at either end stays put when pushed outwards, with no undo step recorded.
    if (column < 0 || column >= n || to < 0 || to >= n) return;
    const auto index = static_cast<std::size_t>(*selected_);
    applyChange([&](FreeDesign& d) {
        auto& cols = d.elements[index].columns;
        std::swap(cols[static_cast<std::size_t>(column)], cols[static_cast<std::size_t>(to)]);
    });
}

void FreeDesignerState::removeColumn(int column) {
    const DesignElement* e = selectedElement();
    // The last column cannot be removed, so a table always keeps at least one.
    if (!e || e->kind != FreeKind::table || e->columns.size() <= 1) return;
    if (column < 0 || column >= static_cast<int>(e->columns.size())) return;
    const auto index = static_cast<std::size_t>(*selected_);
    applyChange([&](FreeDesign& d) {
        auto& cols = d.elements[index].columns;
        cols.erase(cols.begin() + column);
    });
}

bool FreeDesignerState::designHasQr() const {
    // Counts only elements of kind qr; a barcode element set to the QR symbology does not stand in
    // for the e-invoice code.
    return std::any_of(design_.elements.begin(), design_.elements.end(),
                       [](const DesignElement& e) { return e.kind == FreeKind::qr; });
}

// Only invoices ask; other kinds of template are saved without the question.
bool FreeDesignerState::asksQrBeforeSave() const { return template_.kind == "invoice" && !designHasQr(); }

// An ordinary addition, so the code is placed on the last page, becomes the selection and can be
// undone.
void FreeDesignerState::addQrForSave() { addDesignElement(newElement(FreeKind::qr)); }

// Returns a message when the save is refused and nothing when it succeeds.
std::optional<std::string> FreeDesignerState::saveInto() {
    std::string text = freeDesignToJson(design_);
    // The limit is on the bytes of the stored text, so it can be checked only after writing it
    // out. It comes before both options are set, which leaves the template as it was when the
    // design is too large.
    if (text.size() > kMaxFreeDesignBytes) return std::string(kDesignTooLargeMessage);
    template_.setOption("free_layout", std::move(text));
    template_.setOption("free_design", true);
    return std::nullopt;
}

}  // namespace tesvar
