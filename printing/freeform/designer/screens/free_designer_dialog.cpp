/*
 * Puts the free-form designer on screen: a canvas that draws and edits the design, and around it a
 * modal dialog with a top bar, a palette and a property panel. All of them share one
 * FreeDesignerState; the widgets turn clicks, keys and typing into calls on it and then read the
 * result back. The canvas reports a change through its callback, which ends in refresh(), and so
 * do nearly all the dialog's buttons; refresh() either rebuilds the property panel or only updates
 * its inputs, then redraws. The scale must be laid out before the canvas is created, and the bar,
 * canvas and panel area must exist before the first refresh(). Saving or cancelling sets closing_
 * and the result before the dialog ends.
 */
#include "printing/freeform/designer/screens/free_designer_dialog.h"

#include <QCloseEvent>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>

#include "core/format/numbers.h"
#include "core/text/translation.h"
#include "printing/freeform/canvas_painters.h"
#include "printing/freeform/page_spec.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/theme.h"

namespace tesvar {
namespace {

// fromStdString reads the bytes as UTF-8, so Arabic captions and stored names come through whole.
QString q(const std::string& s) { return QString::fromStdString(s); }
// The Arabic text itself is the lookup key. The members below write tesvar::tr in full because,
// inside a QObject subclass, a bare tr would find QObject::tr first.
QString t(const std::string& arabic) { return q(tesvar::tr(arabic)); }
// List captions (kinds, catalogue labels, font captions) follow the interface language.
QString listCaption(std::string_view arabic) {
    // Only the interface language "en" is translated; with any other the Arabic caption is shown
    // as it stands.
    return q(uiLanguage() == "en" ? translateToEnglish(arabic) : std::string(arabic));
}

// Pixels added on each side of a line element when it is hit-tested. A rule whose box is 1 pixel
// thick can thus be caught over 1 + 2 × 4 = 9 pixels.
constexpr double kGrabMargin = 4;
const QColor kSelection(0x15, 0x65, 0xC0);

// Buttons made here never take the focus, so after a click the canvas still holds it and the arrow
// keys, Delete and Ctrl+Z go on working. The parent may be null: the layout the button is added to
// then gives it one.
QPushButton* button(QWidget* parent, const std::string& objectName, const QString& text) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(q(objectName));
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

}  // namespace

// ---- Canvas ---------------------------------------------------------------------------------------------

FreeDesignerCanvas::FreeDesignerCanvas(FreeDesignerState& state, const FreeDataSource& data,
                                       std::function<void()> changed, QWidget* parent)
    : QWidget(parent), state_(state), data_(data), changed_(std::move(changed)) {
    setObjectName("free-canvas");
    // Key presses act on the design only while the canvas has the focus, so it must be able to
    // receive it, by click as well as by Tab.
    setFocusPolicy(Qt::StrongFocus);
    setLayoutDirection(Qt::LeftToRight);  // x grows to the right, as on the paper
    // Without tracking, move events arrive only while a button is held, which is all that dragging
    // needs.
    setMouseTracking(false);
    relayout();
}

// Sizes the widget to the paper plus one ruler strip above and one on the left, rounded up so that
// a fraction of a pixel is not cut off. A receipt gets 28 pixels more below, room for the 24-pixel
// strip that changes its length. It has to run again after each change of zoom or of the page
// length; refresh() sees to that.
void FreeDesignerCanvas::relayout() {
    const double W = state_.pageW() * s(), H = state_.pageH() * s();
    setFixedSize(static_cast<int>(std::ceil(W + kRuler)),
                 static_cast<int>(std::ceil(H + kRuler + (state_.isReceiptTemplate() ? 28 : 0))));
}

// Gives the element's box in widget coordinates, the ruler offset included, so hit tests and
// selection marks can use it directly. An index out of range gives an empty rectangle. Each side
// is at least 1 pixel, because QRectF::contains() refuses every point when a side is zero, and a
// very thin element could then not be clicked.
QRectF FreeDesignerCanvas::elementBoxPx(int index) const {
    const auto& els = state_.design().elements;
    if (index < 0 || index >= static_cast<int>(els.size())) return {};
    const DesignElement& e = els[static_cast<std::size_t>(index)];
    const BoundsMm b = elementBoundsMm(e);
    const QRectF r(kRuler + b.left * s(), kRuler + b.top * s(), std::max(1.0, (b.right - b.left) * s()),
                   std::max(1.0, (b.bottom - b.top) * s()));
    return r;
}

// The letters of the name choose the side: l or r for x, t or b for y, and a missing letter means
// the middle. For a box from (100, 50) to (300, 130), "br" gives (300, 130) and "l" gives (100,
// 90). With nothing selected the result is (0, 0).
QPointF FreeDesignerCanvas::handleCentrePx(const std::string& name) const {
    if (!state_.selectedIndex()) return {};
    const QRectF r = elementBoxPx(*state_.selectedIndex());
    const double x = name.find('l') != std::string::npos ? r.left() : name.find('r') != std::string::npos ? r.right() : r.center().x();
    const double y = name.find('t') != std::string::npos ? r.top() : name.find('b') != std::string::npos ? r.bottom() : r.center().y();
    return {x, y};
}

// The strip starts exactly at the lower edge of the paper. Other templates get an empty rectangle,
// which contains no point, so the mouse code can test it without asking about the template first.
QRectF FreeDesignerCanvas::rollHandlePx() const {
    if (!state_.isReceiptTemplate()) return {};
    return {kRuler, kRuler + state_.pageH() * s(), state_.pageW() * s(), 24};
}

// Searches from the end of the list, because a later element lies in front of an earlier one:
// where elements 2 and 5 overlap, a click takes 5. Going the other way would select what is hidden
// underneath.
std::optional<int> FreeDesignerCanvas::elementAt(QPointF p) const {
    const auto& els = state_.design().elements;
    for (int i = static_cast<int>(els.size()) - 1; i >= 0; --i) {
        const FreeKind k = els[static_cast<std::size_t>(i)].kind;
        // Only the two line kinds get the margin; other elements are hit on their own box, so a
        // click just beside one does not catch it.
        const double g = (k == FreeKind::hline || k == FreeKind::vline) ? kGrabMargin : 0;
        if (elementBoxPx(i).adjusted(-g, -g, g, g).contains(p)) return i;
    }
    return std::nullopt;
}

// Only the selected element has handles. A point counts when it is within 5 pixels of a handle's
// centre on both axes, slightly more than the 4.5 pixels drawn on each side. On a tiny element
// whose handles overlap, the first one in the order of handlesFor() wins.
std::optional<std::string> FreeDesignerCanvas::handleAt(QPointF p) const {
    const DesignElement* e = state_.selectedElement();
    if (!e) return std::nullopt;
    for (const std::string& name : FreeDesignerState::handlesFor(e->kind)) {
        const QPointF c = handleCentrePx(name);
        if (std::abs(c.x() - p.x()) <= 5 && std::abs(c.y() - p.y()) <= 5) return name;
    }
    return std::nullopt;
}

// Paints from back to front: background, rulers, grid and page, selection marks, and the receipt's
// strip last. Each painter draws from its own origin, so the shift is set before it and undone by
// restore(); a restore left out would displace everything that follows.
void FreeDesignerCanvas::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(0xE6, 0xE8, 0xEB));
    const double W = state_.pageW() * s(), H = state_.pageH() * s();
    p.save();
    p.translate(kRuler, 0);
    RulerPainter{s(), false, {}}.paint(p, QSizeF(W, kRuler));
    p.restore();
    p.save();
    p.translate(0, kRuler);
    RulerPainter{s(), true, {}}.paint(p, QSizeF(kRuler, H));
    p.restore();

    p.save();
    p.translate(kRuler, kRuler);
    CanvasGridPainter{s(), state_.showGrid}.paint(p, QSizeF(W, H));
    // The elements through the renderer that prints them, the first table with the sample's first-page rows.
    FreeDataSource data = data_;
    // These flags are set on the local copy, so the sample held by the canvas keeps its own
    // values.
    data.dotMatrix = false;
    data.preview = true;
    const FreeDesign& design = state_.design();
    // The rows are planned anew at each paint from the same design and data the page is drawn
    // with, so a row height or column changed a moment ago shows at once.
    const TablePlan plan = planTableRows(design, data, state_.isReceiptTemplate());
    FreePageView page(design, data, state_.pageW(), state_.pageH(), s(), plan, 0);
    page.paint(p);
    p.restore();

    // These marks are drawn after the restore, because elementBoxPx() and handleCentrePx() already
    // include the ruler offset; under the page's translation they would be moved twice. The frame
    // stands 2 pixels outside the element so that it does not cover the element's own border.
    if (const DesignElement* e = state_.selectedElement()) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(kSelection, 1.2));
        p.setBrush(Qt::NoBrush);
        p.drawRect(elementBoxPx(*state_.selectedIndex()).adjusted(-2, -2, 2, 2));
        p.setPen(QPen(kSelection, 1.5));
        p.setBrush(Qt::white);
        for (const std::string& name : FreeDesignerState::handlesFor(e->kind)) {
            const QPointF c = handleCentrePx(name);
            p.drawRect(QRectF(c.x() - 4.5, c.y() - 4.5, 9, 9));
        }
    }
    if (state_.isReceiptTemplate()) {
        const QRectF strip = rollHandlePx();
        p.fillRect(strip, QColor(0xD0, 0xD4, 0xDA));
        p.setPen(Qt::black);
        const std::string text = tesvar::tr("طول الإيصال") + ": " + formatNumberTrimmed(state_.design().height) + " " +
                                 tesvar::tr("مم") + " — " + tesvar::tr("اسحب لتغييره");
        p.drawText(strip, Qt::AlignCenter, q(text));
    }
}

// Notes what lies under the pointer without changing the design. Handles are tested first, since
// they sit on the edge of the selected element and may cover a neighbour; a press there also
// leaves the selection alone. Then come the elements, then the receipt's strip, and empty ground
// clears the selection.
void FreeDesignerCanvas::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    pressAt_ = e->position();
    moved_ = false;
    pendingHandle_.reset();
    pendingElement_.reset();
    drag_ = Drag::none;
    // A press only selects; the drag (and its one undo step) begins with the first movement.
    if (auto handle = handleAt(pressAt_)) {
        pendingHandle_ = *handle;
    } else if (auto index = elementAt(pressAt_)) {
        pendingElement_ = *index;
        state_.selectElement(*index);
    } else if (rollHandlePx().contains(pressAt_)) {
        pendingRoll_ = true;
    } else {
        state_.selectElement(std::nullopt);
    }
    // The focus is taken before changed_() runs, so a property input that was being typed into is
    // no longer passed over by syncInputs() and shows the value the state holds.
    setFocus(Qt::MouseFocusReason);
    changed_();
}

// The first movement starts the drag at the point of the press, not at the current one, so the
// distance already covered counts. Pressed at x = 100 with a first event at x = 104, the drag
// begins at 100 and is updated to 104 in the same call. Later events pass the absolute position,
// so no error adds up from one to the next.
void FreeDesignerCanvas::mouseMoveEvent(QMouseEvent* e) {
    if (!(e->buttons() & Qt::LeftButton)) return;
    const DesignerPoint start{pressAt_.x(), pressAt_.y()};
    if (drag_ == Drag::none) {
        if (pendingHandle_) {
            state_.beginResize(*pendingHandle_, start);
            drag_ = Drag::resize;
        } else if (pendingElement_) {
            state_.beginMove(*pendingElement_, start);
            drag_ = Drag::move;
        } else if (pendingRoll_) {
            state_.beginRollDrag(start);
            drag_ = Drag::roll;
        } else {
            // The press hit nothing that can be dragged, so there is nothing to update or redraw.
            return;
        }
    }
    const DesignerPoint at{e->position().x(), e->position().y()};
    if (drag_ == Drag::move) state_.updateMove(at);
    else if (drag_ == Drag::resize) state_.updateResize(at);
    else state_.updateRollDrag(at);
    changed_();
}

// Clearing what was pending keeps a later movement from starting a drag that belongs to this
// press. When no drag had begun it was a plain click, which the press has already reported, so
// neither endDrag() nor a redraw is needed.
void FreeDesignerCanvas::mouseReleaseEvent(QMouseEvent*) {
    pendingHandle_.reset();
    pendingElement_.reset();
    pendingRoll_ = false;
    if (drag_ == Drag::none) return;
    state_.endDrag();
    drag_ = Drag::none;
    changed_();
}

// Translates the event into the state's own key set and leaves the decision to handleCanvasKey().
// Control and Meta count alike. Shift is passed beside the key, not as a key of its own:
// Shift+Right arrives as right with shift true. A key without a meaning here goes on as other.
void FreeDesignerCanvas::keyPressEvent(QKeyEvent* e) {
    const bool ctrl = e->modifiers() & (Qt::ControlModifier | Qt::MetaModifier);
    const bool shift = e->modifiers() & Qt::ShiftModifier;
    DesignerKey key = DesignerKey::other;
    if (ctrl && e->key() == Qt::Key_Z) key = DesignerKey::undo;
    else if (ctrl && e->key() == Qt::Key_Y) key = DesignerKey::redo;
    else if (ctrl && e->key() == Qt::Key_D) key = DesignerKey::duplicate;
    else if (e->key() == Qt::Key_Escape) key = DesignerKey::escape;
    else if (e->key() == Qt::Key_Delete || e->key() == Qt::Key_Backspace) key = DesignerKey::remove;
    else if (e->key() == Qt::Key_Left) key = DesignerKey::left;
    else if (e->key() == Qt::Key_Right) key = DesignerKey::right;
    else if (e->key() == Qt::Key_Up) key = DesignerKey::up;
    else if (e->key() == Qt::Key_Down) key = DesignerKey::down;
    if (state_.handleCanvasKey({key, shift}, hasFocus())) {
        e->accept();
        changed_();
        return;
    }
    // A key the state does not consume is left to the base class, which ignores it, so it travels
    // on to the dialog. Escape then reaches QDialog, which calls reject(), and so ends in
    // cancelDesign().
    QWidget::keyPressEvent(e);
}

// ---- Dialog ---------------------------------------------------------------------------------------------

FreeDesignerDialog::FreeDesignerDialog(PrintTemplate& tmpl, FreeDataSource sample, QWidget* parent)
    : QDialog(parent), state_(tmpl), sample_(std::move(sample)) {
    // The order of the steps matters: the top bar creates the buttons and the zoom label that
    // refresh() updates, the scale is fixed before the canvas measures itself, and the property
    // area must exist before refresh() fills it. The template is held by reference through the
    // state, so it has to outlive the dialog.
    setObjectName("free-designer");
    setModal(true);
    setWindowTitle(t("التصميم الحرّ"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    buildTopBar(outer);

    auto* body = new QHBoxLayout;
    body->setSpacing(0);
    outer->addLayout(body, 1);
    body->addWidget(buildPalette());

    auto* middle = new QVBoxLayout;
    damaged_ = new QLabel(q(std::string(kDamagedFreeDesignMessage)), this);
    damaged_->setObjectName("free-damaged");
    damaged_->setText(t(std::string(kDamagedFreeDesignMessage)));
    damaged_->setWordWrap(true);
    // Decided once, at opening: the notice tells that the ready design stands in for a stored one
    // that could not be read, and it stays up while the user works.
    damaged_->setVisible(state_.openedDamaged());
    middle->addWidget(damaged_);
    // What remains for the canvas is the window less two 12-pixel margins, the 176-pixel palette
    // and the 310-pixel property panel, but never under 400. A window 1400 wide leaves 1400 − 24 −
    // 176 − 310 = 890; one 800 wide would leave 290 and gets 400. It must come before the canvas,
    // whose constructor already computes its size from the scale, and only the first call has an
    // effect.
    state_.layoutScale(std::max(400, (parent ? parent->window()->width() : 1280) - 24 - 176 - 310));
    // The callback leads to refresh(), which needs canvas_ and propsScroll_. The canvas
    // constructor only stores it and lays itself out, so it is not called before both are set.
    canvas_ = new FreeDesignerCanvas(state_, sample_, [this] { refresh(); }, this);
    canvasScroll_ = new QScrollArea(this);
    // The scroll area takes ownership of the canvas. It is not made resizable, so the canvas keeps
    // the fixed size relayout() gives it and scroll bars appear once zooming makes it larger than
    // the view.
    canvasScroll_->setWidget(canvas_);
    canvasScroll_->setAlignment(Qt::AlignCenter);
    canvasScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    middle->addWidget(canvasScroll_, 1);
    body->addLayout(middle, 1);

    propsScroll_ = new QScrollArea(this);
    propsScroll_->setObjectName("free-props");
    propsScroll_->setFixedWidth(310);
    // Here the content follows the width of the view, so the panel fills its fixed column; the
    // canvas area is left without this on purpose of its fixed size.
    propsScroll_->setWidgetResizable(true);
    body->addWidget(propsScroll_);

    // The window less a 12-pixel margin.
    if (parent) setGeometry(parent->window()->geometry().adjusted(12, 12, -12, -12));
    else resize(1280, 800);
    // builtOnce_ is still false, so this first call builds the property panel and also sets the
    // buttons and the zoom text.
    refresh();
    canvas_->setFocus();
}

FreeDesignerDialog::~FreeDesignerDialog() {
    // The inputs lose their focus while the dialog's widgets are deleted after this body, and a focused input
    // then says its editing finished: its handler would reach a dialog already gone.
    for (auto* inputs : {&numberInputs_, &textInputs_})
        for (auto& [key, edit] : *inputs)
            if (edit) edit->disconnect(this);
}

// undo_, redo_ and zoom_ are kept as members because refresh() updates them from the state. The
// remaining buttons are only connected and need no later attention.
void FreeDesignerDialog::buildTopBar(QVBoxLayout* outer) {
    auto* bar = new QFrame(this);
    bar->setFixedHeight(48);
    bar->setStyleSheet("QFrame{background:#37474F;} QLabel{color:white;}");
    auto* row = new QHBoxLayout(bar);
    auto* title = new QLabel(t("التصميم الحرّ") + " — " + q(state_.printTemplate().name), bar);
    title->setObjectName("free-title");
    title->setMaximumWidth(320);
    row->addWidget(title);
    undo_ = button(bar, "free-undo", t("تراجع"));
    undo_->setIcon(kitIcon("arrow-back-up"));
    undo_->setToolTip(t("تراجع (Ctrl+Z)"));
    redo_ = button(bar, "free-redo", t("إعادة الخطوة"));
    redo_->setIcon(kitIcon("arrow-forward-up"));
    redo_->setToolTip(t("إعادة (Ctrl+Y)"));
    connect(undo_, &QPushButton::clicked, this, [this] { state_.undoDesign(); refresh(); });
    connect(redo_, &QPushButton::clicked, this, [this] { state_.redoDesign(); refresh(); });
    row->addWidget(undo_);
    row->addWidget(redo_);
    auto* out = button(bar, "free-zoom-out", t("تصغير"));
    zoom_ = new QLabel(bar);
    zoom_->setObjectName("free-zoom");
    auto* in = button(bar, "free-zoom-in", t("تكبير"));
    // canvas_ is created after this bar, so the handler reads it through the dialog when the
    // button is clicked; capturing its value here would capture a pointer not yet set.
    connect(out, &QPushButton::clicked, this, [this] { state_.zoomOut(); canvas_->relayout(); refresh(); });
    connect(in, &QPushButton::clicked, this, [this] { state_.zoomIn(); canvas_->relayout(); refresh(); });
    row->addWidget(out);
    row->addWidget(zoom_);
    row->addWidget(in);
    auto* grid = button(bar, "free-grid", t("الشبكة"));
    grid->setCheckable(true);
    // The starting position is set before the signal is connected. The other way round, toggled
    // could run refresh() while the canvas and the panel do not exist yet.
    grid->setChecked(state_.showGrid);
    connect(grid, &QPushButton::toggled, this, [this](bool on) { state_.showGrid = on; refresh(); });
    auto* snap = button(bar, "free-snap", t("الالتصاق بالشبكة"));
    snap->setCheckable(true);
    snap->setChecked(state_.snapToGrid);
    // No refresh here: snapping changes how later moves are computed, and nothing already drawn
    // depends on it.
    connect(snap, &QPushButton::toggled, this, [this](bool on) { state_.snapToGrid = on; });
    row->addWidget(grid);
    row->addWidget(snap);
    row->addWidget(new QLabel(t("خطوة التحريك (مم)"), bar));
    auto* step = new QComboBox(bar);
    step->setObjectName("free-step");
    step->setFocusPolicy(Qt::NoFocus);
    for (double v : {0.5, 1.0, 2.0, 5.0}) step->addItem(q(formatNumberTrimmed(v) + " " + tesvar::tr("مم")), v);
    // Entry 1 is the 1 mm step, the same value the state starts with. As it is chosen before the
    // signal is connected, the state is not called for it.
    step->setCurrentIndex(1);
    connect(step, &QComboBox::currentIndexChanged, this,
            [this, step](int i) { state_.setMoveStepMm(i < 0 ? 1 : step->itemData(i).toDouble()); });
    row->addWidget(step);
    row->addStretch(1);
    auto* cancel = button(bar, "free-cancel", t("إلغاء"));
    auto* saveNew = button(bar, "free-save-new", t("حفظ كقالب جديد"));
    auto* save = button(bar, "free-save", t("حفظ التصميم"));
    setButtonRole(save, ButtonRole::primary);
    connect(cancel, &QPushButton::clicked, this, [this] { cancelDesign(); });
    connect(saveNew, &QPushButton::clicked, this, [this] { saveDesign(true); });
    connect(save, &QPushButton::clicked, this, [this] { saveDesign(false); });
    row->addWidget(cancel);
    row->addWidget(saveNew);
    row->addWidget(save);
    outer->addWidget(bar);
}

// The kinds and fields offered come from the state, so the template decides what can be added. The
// field kind opens a menu of fields, while each other kind is added directly by its click.
QWidget* FreeDesignerDialog::buildPalette() {
    auto* palette = new QFrame(this);
    palette->setObjectName("free-palette");
    palette->setFixedWidth(176);
    auto* column = new QVBoxLayout(palette);
    column->addWidget(new QLabel(t("أضِف إلى الورقة"), palette));
    for (FreeKind kind : state_.paletteKinds()) {
        const std::string name = std::string(freeKindName(kind));
        auto* b = button(palette, "free-add-" + name, listCaption(freeKindCaption(kind)));
        column->addWidget(b);
        if (kind == FreeKind::field) {
            auto* menu = new QMenu(b);
            menu->setObjectName("free-add-field-menu");
            // Headings come from the change of group between neighbours, so the fields of a group
            // have to stand together in the list. Groups A, A, B give heading A, two entries, a
            // separator, heading B and one entry; an A after that would get a second heading. The
            // headings are disabled, so they cannot be chosen.
            std::string_view group;
            for (const FieldEntry& f : state_.offeredFields()) {
                if (f.group != group) {
                    if (!group.empty()) menu->addSeparator();
                    group = f.group;
                    QAction* heading = menu->addAction(listCaption(f.group));
                    QFont bold = heading->font();
                    bold.setBold(true);
                    heading->setFont(bold);
                    heading->setEnabled(false);
                }
                // The handler outlives this loop, so it captures its own copy of the key.
                const std::string key(f.key);
                QAction* a = menu->addAction(listCaption(f.label));
                a->setObjectName(q("free-field-" + key));
                connect(a, &QAction::triggered, this, [this, key] { state_.addFieldElement(key); refresh(); });
            }
            b->setObjectName("free-add-field");
            b->setMenu(menu);
        } else {
            connect(b, &QPushButton::clicked, this, [this, kind] { state_.addElementOfKind(kind); refresh(); });
        }
    }
    column->addSpacing(12);
    column->addWidget(new QLabel(t("التصميم"), palette));
    auto* ready = button(palette, "free-starter", t("تصميم جاهز لهذا المقاس"));
    connect(ready, &QPushButton::clicked, this, [this] {
        // The question runs its own event loop, during which the dialog may end. closing_ is
        // therefore read after the answer, and anything but a yes leaves the design as it is.
        if (ask(DesignerQuestion::replaceWithReady) != DesignerAnswer::yes || closing_) return;
        state_.replaceWithReadyDesign();
        refresh();
    });
    column->addWidget(ready);
    column->addStretch(1);
    return palette;
}

// Builds one labelled number with its minus and plus buttons. The key is the whole link to the
// design: the same text reads the value, applies typing and steps it, so the input needs no
// knowledge of the element. A key with no value at present leaves the input empty.
QLineEdit* FreeDesignerDialog::numberInput(QVBoxLayout* column, const std::string& key, const std::string& caption) {
    auto* box = new QWidget;
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(t(caption));
    label->setStyleSheet("color:#777;");
    v->addWidget(label);
    auto* row = new QHBoxLayout;
    auto* edit = new QLineEdit;
    edit->setObjectName(q("free-num-" + key));
    auto* minus = button(box, "free-num-" + key + "-minus", "−");
    auto* plus = button(box, "free-num-" + key + "-plus", "+");
    row->addWidget(edit, 1);
    row->addWidget(minus);
    row->addWidget(plus);
    v->addLayout(row);
    column->addWidget(box);
    if (auto value = state_.numberValue(key)) edit->setText(q(formatMmValue(*value)));
    // Applied as typed (with its limits); the input itself is rewritten only once the user leaves it.
    connect(edit, &QLineEdit::textEdited, this, [this, key](const QString& text) {
        // textEdited comes only from the user's typing, not from setText(), so writing a value
        // back into the input cannot call typeNumber() again.
        state_.typeNumber(key, text.toStdString());
        refresh();
    });
    // Runs on Enter and when the focus leaves, and replaces what was typed by what the state
    // accepted. A held value of 7.126 is shown as 7.13, while the design keeps its own number.
    connect(edit, &QLineEdit::editingFinished, this, [this, key, edit] {
        if (auto value = state_.numberValue(key)) edit->setText(q(formatMmValue(*value)));
    });
    connect(minus, &QPushButton::clicked, this, [this, key] { state_.stepNumber(key, -1); refresh(); });
    connect(plus, &QPushButton::clicked, this, [this, key] { state_.stepNumber(key, +1); refresh(); });
    // Registered under its key so that syncInputs() can bring it up to date and the destructor can
    // disconnect it.
    numberInputs_[key] = edit;
    return edit;
}

// Works as numberInput() does, without the step buttons. The length is capped in the input itself,
// so typing stops at the limit a design's text may have.
QLineEdit* FreeDesignerDialog::textInput(QVBoxLayout* column, const std::string& key, const std::string& caption) {
    auto* label = new QLabel(t(caption));
    label->setStyleSheet("color:#777;");
    column->addWidget(label);
    auto* edit = new QLineEdit;
    edit->setObjectName(q("free-text-" + key));
    edit->setMaxLength(static_cast<int>(kMaxFreeDesignTextChars));
    if (auto value = state_.textValue(key)) edit->setText(q(*value));
    connect(edit, &QLineEdit::textEdited, this, [this, key](const QString& text) {
        state_.typeText(key, text.toStdString());
        refresh();
    });
    connect(edit, &QLineEdit::editingFinished, this, [this, key, edit] {
        if (auto value = state_.textValue(key)) edit->setText(q(*value));
    });
    column->addWidget(edit);
    textInputs_[key] = edit;
    return edit;
}

// The element is a reference into the design and serves only while the panel is built. The
// handlers run later, when an edit or an undo may have replaced the design, so they capture copies
// of keys, indexes and flags, never the element itself.
void FreeDesignerDialog::buildElementProperties(QVBoxLayout* column, const DesignElement& e) {
    auto* header = new QLabel("<b>" + listCaption(freeKindCaption(e.kind)) + "</b>");
    column->addWidget(header);
    auto* actions = new QHBoxLayout;
    // The index has a value here, because rebuildProperties() comes this way only with an element
    // selected.
    const int index = *state_.selectedIndex();
    const int count = static_cast<int>(state_.design().elements.size());
    auto* forward = button(nullptr, "free-forward", t("إلى الأمام"));
    // The last element is the front one. Among three, index 2 can only go back and index 0 only
    // forward.
    forward->setEnabled(index < count - 1);
    auto* back = button(nullptr, "free-back", t("إلى الخلف"));
    back->setEnabled(index > 0);
    connect(forward, &QPushButton::clicked, this, [this] { state_.moveSelectedInOrder(+1); refresh(); });
    connect(back, &QPushButton::clicked, this, [this] { state_.moveSelectedInOrder(-1); refresh(); });
    actions->addWidget(forward);
    actions->addWidget(back);
    // A design holds one items table at most, so a table gets no button to duplicate it.
    if (e.kind != FreeKind::table) {
        auto* dup = button(nullptr, "free-duplicate", t("نسخ (Ctrl+D)"));
        connect(dup, &QPushButton::clicked, this, [this] { state_.duplicateSelected(); refresh(); });
        actions->addWidget(dup);
    }
    auto* del = button(nullptr, "free-delete", t("حذف (Delete)"));
    setButtonRole(del, ButtonRole::destructive);
    connect(del, &QPushButton::clicked, this, [this] { state_.deleteSelected(); refresh(); });
    actions->addWidget(del);
    column->addLayout(actions);

    column->addWidget(new QLabel(t("الموضع والمقاس (مم)")));
    numberInput(column, "x", "من اليسار");
    numberInput(column, "y", "من الأعلى");
    // A line has only one length: w for a horizontal one, h for a vertical one. Its thickness is
    // the stroke, edited further down.
    if (e.kind != FreeKind::vline) numberInput(column, "w", e.kind == FreeKind::hline ? "الطول" : "العرض");
    if (e.kind != FreeKind::hline) numberInput(column, "h", "الطول");

    if (e.kind == FreeKind::field) {
        column->addWidget(new QLabel(t("الحقل")));
        auto* field = new QComboBox;
        field->setObjectName("free-field");
        field->setFocusPolicy(Qt::NoFocus);
        // Stays −1 when the element's field is not among those offered; the box is then blank
        // instead of naming a field the design does not use.
        int current = -1;
        for (const FieldEntry& f : state_.offeredFields()) {
            if (f.key == e.field) current = field->count();
            field->addItem(listCaption(f.label), q(std::string(f.key)));
        }
        field->setCurrentIndex(current);
        // activated comes only from a choice by the user, so filling the box or setting its entry
        // changes nothing in the design. refresh(true) is needed after the choice because
        // selection and element count stay the same, and a plain refresh would update only the
        // typed inputs.
        connect(field, &QComboBox::activated, this, [this, field](int i) {
            state_.setChoice("field", field->itemData(i).toString().toStdString());
            refresh(true);
        });
        column->addWidget(field);
        textInput(column, "prefix", "نصٌّ قبل القيمة");
    }
    if (e.kind == FreeKind::text) textInput(column, "text", "النصّ");
    if (e.kind == FreeKind::text || e.kind == FreeKind::field || e.kind == FreeKind::table) {
        column->addWidget(new QLabel("<b>" + t("خطّ الكتابة") + "</b>"));
        column->addWidget(new QLabel(t("الخطّ")));
        auto* font = new QComboBox;
        font->setObjectName("free-font");
        font->setFocusPolicy(Qt::NoFocus);
        int current = -1;
        for (const DesignerChoice& c : designerFontChoices()) {
            if (c.value == e.font) current = font->count();
            font->addItem(listCaption(c.caption), q(c.value));
            // Each name shown in the face it maps to when printed.
            if (!c.value.empty()) font->setItemData(font->count() - 1, QFont(q(c.value)), Qt::FontRole);
        }
        font->setCurrentIndex(current);
        // A font typed by name may be outside the list. No entry is then current, and the stored
        // name appears as the placeholder.
        if (current < 0) font->setPlaceholderText(q(e.font));
        connect(font, &QComboBox::activated, this, [this, font](int i) {
            state_.setChoice("font", font->itemData(i).toString().toStdString());
            refresh(true);
        });
        column->addWidget(font);
        textInput(column, "font", "أو اكتب اسم الخطّ");
        numberInput(column, "size", "الحجم (نقطة)");
        auto* bold = button(nullptr, "free-bold", t("عريض"));
        bold->setCheckable(true);
        bold->setChecked(e.bold);
        // The new value is derived from the flag as it was when the panel was built, not from the
        // button's own checked state. The rebuild that follows creates a button carrying the new
        // flag, so the next click turns it back.
        connect(bold, &QPushButton::clicked, this, [this, on = e.bold] { state_.setFlag("bold", !on); refresh(true); });
        column->addWidget(bold);
    }
    if (e.kind == FreeKind::text || e.kind == FreeKind::field || e.kind == FreeKind::table) {
        auto* italic = button(nullptr, "free-italic", t("مائل"));
        italic->setCheckable(true);
        italic->setChecked(e.italic);
        connect(italic, &QPushButton::clicked, this, [this, on = e.italic] { state_.setFlag("italic", !on); refresh(true); });
        column->addWidget(italic);
        colourChooser(column, "color", "لون الكتابة", e.color, false);
        column->addWidget(new QLabel(t("المحاذاة")));
        auto* align = new QHBoxLayout;
        // The stored value start means the right side and end the left, as the captions say,
        // because the text runs from right to left. The buttons are not grouped; only one appears
        // pressed because the panel is rebuilt and each compares itself with the single stored
        // value.
        const std::pair<const char*, const char*> aligns[] = {{"start", "يمين"}, {"center", "وسط"}, {"end", "يسار"}};
        for (const auto& [value, caption] : aligns) {
            auto* b = button(nullptr, std::string("free-align-") + value, t(caption));
            b->setCheckable(true);
            b->setChecked(e.align == value);
            connect(b, &QPushButton::clicked, this, [this, v = std::string(value)] { state_.setChoice("align", v); refresh(true); });
            align->addWidget(b);
        }
        if (e.kind != FreeKind::table) {
            const std::pair<const char*, const char*> valigns[] = {{"top", "أعلى"}, {"center", "وسط"}, {"bottom", "أسفل"}};
            for (const auto& [value, caption] : valigns) {
                auto* b = button(nullptr, std::string("free-valign-") + value, t(caption));
                b->setCheckable(true);
                b->setChecked(e.valign == value);
                connect(b, &QPushButton::clicked, this, [this, v = std::string(value)] { state_.setChoice("valign", v); refresh(true); });
                align->addWidget(b);
            }
        }
        column->addLayout(align);
        if (e.kind != FreeKind::table) {
            auto* wrap = new QCheckBox(t("يلتفّ النصّ في عرضه — وإلّا سطرٌ واحدٌ يصغُر حتى يسعه"));
            wrap->setObjectName("free-wrap");
            wrap->setFocusPolicy(Qt::NoFocus);
            wrap->setChecked(e.wrap);
            connect(wrap, &QCheckBox::clicked, this, [this](bool on) { state_.setFlag("wrap", on); refresh(true); });
            column->addWidget(wrap);
        }
    }
    if (e.kind == FreeKind::barcode) {
        column->addWidget(new QLabel(t("يُرمَّز")));
        auto* source = new QComboBox;
        source->setObjectName("free-barcode-source");
        source->setFocusPolicy(Qt::NoFocus);
        int current = 0;
        for (const DesignerChoice& c : state_.barcodeSources()) {
            if (c.value == e.field) current = source->count();
            source->addItem(listCaption(c.caption), q(c.value));
        }
        source->setCurrentIndex(current);
        connect(source, &QComboBox::activated, this, [this, source](int i) {
            state_.setChoice("field", source->itemData(i).toString().toStdString());
            refresh(true);
        });
        column->addWidget(source);
        column->addWidget(new QLabel(t("النوع")));
        auto* code = new QComboBox;
        code->setObjectName("free-code");
        code->setFocusPolicy(Qt::NoFocus);
        for (const DesignerChoice& c : barcodeSymbologies()) {
            if (c.value == e.code) current = code->count();
            code->addItem(q(c.caption), q(c.value));
        }
        code->setCurrentIndex(code->findData(q(e.code)));
        connect(code, &QComboBox::activated, this, [this, code](int i) {
            state_.setChoice("code", code->itemData(i).toString().toStdString());
            refresh(true);
        });
        column->addWidget(code);
    }
    if (e.kind != FreeKind::qr && e.kind != FreeKind::barcode) {
        // For a line the stroke is the line itself; for the other kinds it is the frame, where 0
        // means no frame. The same input key serves both, so only the captions differ. Corner
        // radius and fill have no use on a line and are left out, as they are for a table.
        const bool rule = e.kind == FreeKind::hline || e.kind == FreeKind::vline;
        column->addWidget(new QLabel("<b>" + t(rule ? "الخطّ" : "الإطار والتعبئة") + "</b>"));
        numberInput(column, "stroke", rule ? "السُّمك (مم)" : "سُمك الإطار (مم)");
        if (!rule && e.kind != FreeKind::table) {
            numberInput(column, "radius", "تدوير الزوايا");
            column->addWidget(new QLabel(t("صفرٌ بلا إطار.")));
        }
        colourChooser(column, "stroke-color", rule ? "اللون" : "لون الإطار", e.strokeColor, false);
        column->addWidget(new QLabel(t("النمط")));
        auto* dash = new QComboBox;
        dash->setObjectName("free-dash");
        dash->setFocusPolicy(Qt::NoFocus);
        for (const auto& [value, caption] : {std::pair{"solid", "متّصل"}, std::pair{"dashed", "متقطّع"}, std::pair{"dotted", "منقّط"}})
            dash->addItem(t(caption), QString::fromUtf8(value));
        // findData gives −1 for a stored value outside the three styles, which leaves the box
        // blank and the design untouched.
        dash->setCurrentIndex(dash->findData(q(e.dash)));
        connect(dash, &QComboBox::activated, this, [this, dash](int i) {
            state_.setChoice("dash", dash->itemData(i).toString().toStdString());
            refresh(true);
        });
        column->addWidget(dash);
        if (!rule && e.kind != FreeKind::table) colourChooser(column, "fill", "التعبئة", e.fill, true);
    }
    if (e.kind == FreeKind::table) {
        column->addWidget(new QLabel("<b>" + t("الصفوف والخطوط") + "</b>"));
        numberInput(column, "rowH", "ارتفاع الصفّ");
        numberInput(column, "headH", "ارتفاع الرأس");
        numberInput(column, "gridH", "خطوط الصفوف (مم)");
        numberInput(column, "gridV", "خطوط الأعمدة (مم)");
        colourChooser(column, "head-fill", "تعبئة الرأس", e.headFill, true);
        column->addWidget(new QLabel("<b>" + t("الأعمدة — من اليمين") + "</b>"));
        // The button to add a column appears only while some column is not yet in the table.
        const auto missing = state_.missingColumns();
        if (!missing.empty()) {
            auto* add = button(nullptr, "free-add-column", t("إضافة عمود"));
            auto* menu = new QMenu(add);
            for (const std::string& key : missing) {
                QAction* a = menu->addAction(listCaption(columnTitleFor(key)));
                connect(a, &QAction::triggered, this, [this, key] { state_.addColumn(key); refresh(true); });
            }
            add->setMenu(menu);
            column->addWidget(add);
        }
        const int n = static_cast<int>(e.columns.size());
        // The move and delete handlers capture the column's position, which is right only until
        // the order changes. Each of them therefore ends with refresh(true): refresh() by itself
        // looks at the selection and the element count, not at the columns, and would leave cards
        // with old positions.
        for (int i = 0; i < n; ++i) {
            const DesignColumn& c = e.columns[static_cast<std::size_t>(i)];
            auto* card = new QFrame;
            card->setObjectName(q("free-col-" + c.key));
            card->setFrameShape(QFrame::StyledPanel);
            auto* v = new QVBoxLayout(card);
            v->addWidget(new QLabel("<b>" + listCaption(columnTitleFor(c.key)) + "</b>"));
            auto* moves = new QHBoxLayout;
            auto* right = button(card, "free-col-right-" + c.key, t("إلى اليمين"));
            // Columns are listed from the right, so moving right means one place earlier. Of three
            // columns, index 0 is the rightmost and cannot go further right, and index 2 cannot go
            // further left.
            right->setEnabled(i > 0);
            auto* left = button(card, "free-col-left-" + c.key, t("إلى اليسار"));
            left->setEnabled(i < n - 1);
            auto* remove = button(card, "free-col-delete-" + c.key, t("حذف"));
            // The last remaining column cannot be removed, so a table keeps at least one.
            remove->setEnabled(n > 1);
            connect(right, &QPushButton::clicked, this, [this, i] { state_.moveColumn(i, -1); refresh(true); });
            connect(left, &QPushButton::clicked, this, [this, i] { state_.moveColumn(i, +1); refresh(true); });
            connect(remove, &QPushButton::clicked, this, [this, i] { state_.removeColumn(i); refresh(true); });
            moves->addWidget(right);
            moves->addWidget(left);
            moves->addWidget(remove);
            v->addLayout(moves);
            auto* inner = new QVBoxLayout;
            // The column's key is part of the input key, so title, width, alignment and wrapping
            // are addressed by column and not by position.
            textInput(inner, "col-title-" + c.key, "العنوان");
            numberInput(inner, "col-w-" + c.key, "العرض");
            v->addLayout(inner);
            auto* aligns = new QHBoxLayout;
            for (const auto& [value, caption] : {std::pair{"start", "يمين"}, std::pair{"center", "وسط"}, std::pair{"end", "يسار"}}) {
                auto* b = button(card, "free-col-align-" + c.key + "-" + value, t(caption));
                b->setCheckable(true);
                b->setChecked(c.align == value);
                connect(b, &QPushButton::clicked, this,
                        [this, k = c.key, v2 = std::string(value)] { state_.setChoice("col-align-" + k, v2); refresh(true); });
                aligns->addWidget(b);
            }
            v->addLayout(aligns);
            auto* wrap = new QCheckBox(t("يلتفّ"));
            wrap->setFocusPolicy(Qt::NoFocus);
            wrap->setChecked(c.wrap);
            connect(wrap, &QCheckBox::clicked, this, [this, k = c.key](bool on) { state_.setFlag("col-wrap-" + k, on); refresh(true); });
            v->addWidget(wrap);
            column->addWidget(card);
        }
    }
    // Only a page template can run to several pages, so labels and receipts are not asked where an
    // element is printed.
    if (state_.isPageTemplate()) {
        column->addWidget(new QLabel(t("يُطبع في")));
        auto* pages = new QComboBox;
        pages->setObjectName("free-pages");
        pages->setFocusPolicy(Qt::NoFocus);
        for (const DesignerChoice& c : pageChoices()) pages->addItem(listCaption(c.caption), q(c.value));
        pages->setCurrentIndex(pages->findData(q(e.pages)));
        connect(pages, &QComboBox::activated, this, [this, pages](int i) {
            state_.setChoice("pages", pages->itemData(i).toString().toStdString());
            refresh(true);
        });
        column->addWidget(pages);
    }
}

void FreeDesignerDialog::colourChooser(QVBoxLayout* column, const std::string& key, const std::string& caption,
                                       const std::string& current, bool noColour) {
    // Offers the swatches and, below them, an input for any other colour. A swatch sets the
    // property under its plain key, while the input uses the same key with "-hex" added.
    auto* label = new QLabel(t(caption));
    label->setStyleSheet("color:#777;");
    column->addWidget(label);
    auto* row = new QHBoxLayout;
    row->setSpacing(2);
    std::vector<std::string> swatches;
    // An entry without text comes first where having no colour is allowed; choosing it stores the
    // empty value.
    if (noColour) swatches.emplace_back();
    for (const std::string& c : colourSwatches()) swatches.push_back(c);
    for (const std::string& c : swatches) {
        auto* b = button(nullptr, "free-swatch-" + key + "-" + c, {});
        b->setFixedSize(20, 20);
        // Letter case is ignored, so a stored "#1565c0" still marks the swatch "#1565C0".
        const bool chosen = QString::fromStdString(c).compare(q(current), Qt::CaseInsensitive) == 0;
        const auto colour = parseHexColor(c);
        b->setStyleSheet(QString("QPushButton{background:%1;border:%2px solid %3;}")
                             .arg(colour ? colour->name() : QString("white"))
                             .arg(chosen ? 3 : 1)
                             .arg(chosen ? kSelection.name() : QString("#999999")));
        // An entry that is not a readable colour is drawn white with this sign, which tells it
        // from a real white swatch.
        if (!colour) b->setText("∅");
        connect(b, &QPushButton::clicked, this, [this, key, c] { state_.setChoice(key, c); refresh(true); });
        row->addWidget(b);
    }
    row->addStretch(1);
    column->addLayout(row);
    textInput(column, key + "-hex", "رمز اللون (HEX)");
}

// Fills the panel while nothing is selected: the paper's size, the notes that suit the template,
// and the list of elements. Only a receipt gets an input for its length; the other papers show
// their size as plain text.
void FreeDesignerDialog::buildPaperPanel(QVBoxLayout* column) {
    column->addWidget(new QLabel("<b>" + t("الورقة") + "</b>"));
    column->addWidget(new QLabel(q(tesvar::tr("العرض") + " " + formatNumberTrimmed(state_.pageW()) + " × " +
                                   tesvar::tr("الطول") + " " + formatNumberTrimmed(state_.pageH()) + " " +
                                   tesvar::tr("مم"))));
    if (state_.isReceiptTemplate()) {
        numberInput(column, "page-h", "طول الإيصال (مم)");
        auto* note = new QLabel(t("يطول الإيصالُ بعدد الأصناف، وما تحت الجدول ينزل معه."));
        note->setWordWrap(true);
        column->addWidget(note);
    } else if (state_.isPageTemplate()) {
        auto* note = new QLabel(t("ما زاد على الجدول من أصنافٍ يُطبع في صفحةٍ تالية بالترويسة نفسها، والإجماليّاتُ في الأخيرة."));
        note->setWordWrap(true);
        column->addWidget(note);
    }
    column->addWidget(new QLabel("<b>" + t("العناصر") + "</b>"));
    const auto& els = state_.design().elements;
    // Runs backwards so that the front element stands at the top of the list. The object names and
    // handlers keep the index in the design, not the place in this list.
    for (int i = static_cast<int>(els.size()) - 1; i >= 0; --i) {
        const DesignElement& e = els[static_cast<std::size_t>(i)];
        const std::string title = state_.kindLabel(e);
        // The title of a text element can be the user's own words, which must appear as typed. It
        // is translated only when it equals the caption of its kind; titles of other kinds come
        // from the catalogue and follow the interface language.
        const bool fromList = e.kind == FreeKind::field || (e.kind != FreeKind::text) || title == freeKindCaption(e.kind);
        auto* row = button(nullptr, "free-layer-" + std::to_string(i), fromList ? listCaption(title) : q(title));
        // Selecting replaces this panel, and with it the button being clicked. The handler can
        // still finish, because rebuildProperties() puts off deleting the old panel until the
        // event is over.
        connect(row, &QPushButton::clicked, this, [this, i] {
            state_.selectElement(i);
            refresh();
            canvas_->setFocus();
        });
        column->addWidget(row);
    }
    auto* help = new QLabel(t("انقر عنصراً لتحديده، واسحبه لتحريكه، ومُدّه من مقابضه. الأسهمُ تحرّكه خطوةً، ومع Shift تمدّه. Delete تحذفه، وCtrl+D تنسخه، وCtrl+Z تتراجع."));
    help->setWordWrap(true);
    column->addWidget(help);
}

void FreeDesignerDialog::rebuildProperties() {
    // The registered inputs belong to the panel about to go, so both lists are emptied before the
    // new panel fills them.
    numberInputs_.clear();
    textInputs_.clear();
    auto* panel = new QWidget;
    auto* column = new QVBoxLayout(panel);
    if (const DesignElement* e = state_.selectedElement()) buildElementProperties(column, *e);
    else buildPaperPanel(column);
    column->addStretch(1);
    // The old panel may hold the button whose click is being handled: it goes once the event is done.
    if (QWidget* old = propsScroll_->takeWidget()) old->deleteLater();
    // setWidget() would delete a panel still in place at once, which is why the old one was taken
    // out first.
    propsScroll_->setWidget(panel);
    // Records what this panel was built for; refresh() compares these values to decide whether it
    // still fits.
    builtFor_ = state_.selectedIndex();
    builtCount_ = state_.design().elements.size();
    builtOnce_ = true;
}

// Brings the inputs in line after a drag, an arrow key or an undo. The input with the focus is
// skipped, because rewriting it would spoil half-typed text: "12." would turn into "12" before the
// decimals could be typed. Text that already matches is not set again, which keeps the cursor
// where it is.
void FreeDesignerDialog::syncInputs() {
    for (auto& [key, edit] : numberInputs_) {
        if (!edit || edit->hasFocus()) continue;
        if (auto value = state_.numberValue(key)) {
            const QString text = q(formatMmValue(*value));
            if (edit->text() != text) edit->setText(text);
        }
    }
    for (auto& [key, edit] : textInputs_) {
        if (!edit || edit->hasFocus()) continue;
        if (auto value = state_.textValue(key)) {
            const QString text = q(*value);
            if (edit->text() != text) edit->setText(text);
        }
    }
}

void FreeDesignerDialog::refresh(bool rebuildPanel) {
    // The panel is out of date when it was never built, when another element is selected, or when
    // the number of elements changed. Typing changes none of these, so the input being typed into
    // survives its own refresh.
    const bool structural = !builtOnce_ || builtFor_ != state_.selectedIndex() ||
                            builtCount_ != state_.design().elements.size();
    // A change of selection or of the element list rebuilds the panel and hands the keys back to the canvas;
    // anything else brings the inputs up to date, except the one being typed into.
    if (structural || rebuildPanel) {
        // The focus leaves the old input while its panel is still in place, so its editingFinished
        // handler runs now and not during the panel's removal.
        canvas_->setFocus();
        rebuildProperties();
    } else {
        syncInputs();
    }
    undo_->setEnabled(!state_.undoStack().empty());
    redo_->setEnabled(!state_.redoStack().empty());
    zoom_->setText(QString::number(state_.zoomPercent()) + "%");
    // An edit, an undo or a drag of the receipt's strip may have changed the page length. update()
    // is still needed after it, since setting the same size again repaints nothing.
    canvas_->relayout();
    canvas_->update();
}

// When asker_ is set it answers in place of the message box, so no window opens. Otherwise the box
// runs until a button ends it, and the button clicked decides the answer.
DesignerAnswer FreeDesignerDialog::ask(DesignerQuestion question) {
    if (asker_) return asker_(question);
    QMessageBox box(this);
    box.setObjectName("free-question");
    QPushButton* yes = nullptr;
    QPushButton* no = nullptr;
    switch (question) {
        case DesignerQuestion::discardChanges:
            box.setText(t("في التصميم تعديلاتٌ لم تُحفظ — أتتركها؟"));
            yes = box.addButton(t("تجاهل التعديلات"), QMessageBox::DestructiveRole);
            no = box.addButton(t("متابعة التصميم"), QMessageBox::RejectRole);
            break;
        case DesignerQuestion::addMissingQr:
            box.setWindowTitle(t("لا رمزَ للفوترة الإلكترونية في التصميم"));
            box.setText(t("الفاتورةُ الضريبيّةُ المبسّطة تُطبع برمز الهيئة. أأضيفه؟"));
            no = box.addButton(t("احفظ بلا رمز"), QMessageBox::NoRole);
            yes = box.addButton(t("أضِف الرمز"), QMessageBox::YesRole);
            break;
        case DesignerQuestion::replaceWithReady:
            box.setText(t("يُستبدل التصميمُ كلُّه بالتصميم الجاهز لهذا المقاس. أتتابع؟"));
            yes = box.addButton(t("استبدال"), QMessageBox::AcceptRole);
            no = box.addButton(t("إلغاء الأمر"), QMessageBox::RejectRole);
            break;
    }
    box.exec();
    if (box.clickedButton() == yes) return DesignerAnswer::yes;
    // The second button counts as a no only where no differs from giving up. For the replacement
    // question it means leaving things alone, so it comes back as dismissed.
    if (box.clickedButton() == no && question != DesignerQuestion::replaceWithReady) return DesignerAnswer::no;
    return DesignerAnswer::dismissed;
}

// An unchanged design may be left without a question. Otherwise only a yes lets it go; a no and a
// dismissed question both keep the designer open.
bool FreeDesignerDialog::mayLeave() {
    if (!state_.isModified()) return true;
    return ask(DesignerQuestion::discardChanges) == DesignerAnswer::yes;
}

void FreeDesignerDialog::cancelDesign() {
    // closing_ is tested first, so a second request to close after the dialog has ended asks
    // nothing. The working copy needs no restoring, as only a save writes into it.
    if (closing_ || !mayLeave()) return;
    closing_ = true;
    result_ = FreeDesignerResult::cancelled;
    // The base version is named explicitly, because the class's own reject() leads back here and
    // would return at once with closing_ already set, leaving the dialog open.
    QDialog::reject();
}

// Escape and the window's close button come here too, so they ask as the cancel button does.
void FreeDesignerDialog::reject() { cancelDesign(); }

void FreeDesignerDialog::saveDesign(bool asNew) {
    if (closing_) return;
    if (state_.asksQrBeforeSave()) {
        const DesignerAnswer answer = ask(DesignerQuestion::addMissingQr);
        // Dismissing the question abandons the save and leaves the design open. closing_ is read
        // again because the dialog may have ended while the question was up.
        if (closing_ || answer == DesignerAnswer::dismissed) return;
        if (answer == DesignerAnswer::yes) {
            state_.addQrForSave();
            refresh();
            // Adding the code does not save. The user first sees where it was placed and can move
            // it, then presses save again.
            return;
        }
    }
    // A returned text is the reason for refusing. Nothing has been written then, and the dialog
    // stays open so that the design can be shortened.
    if (auto refusal = state_.saveInto()) {
        showToast(this, *refusal, true);
        return;
    }
    // Set only once the save has succeeded; set earlier, a refused save would block every later
    // save or cancel.
    closing_ = true;
    // Both kinds of save write the same working copy. Only this result tells the caller whether to
    // store it over the template or as a new one.
    result_ = asNew ? FreeDesignerResult::savedAsNew : FreeDesignerResult::saved;
    QDialog::accept();
}

}  // namespace tesvar
