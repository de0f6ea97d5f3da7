/*
 * Lets the user place the fields of a pre-printed form on a character grid, with the mouse, the
 * keyboard and a side panel. The canvas and the dialog work on one OverlayDesignerState: a handler
 * changes the state and then runs refresh(), which the canvas reaches through its changed_
 * callback, and refresh() copies the state into the widgets. A mouse gesture runs as beginDrag or
 * beginResize on the press, dragTo on moves and endDrag on the release. Leaving through reject()
 * may ask about unsaved changes and then cancels the state, while accepting closes without a call
 * on it.
 */
#include "printing/overlay/screens/overlay_designer_dialog.h"

#include <algorithm>
#include <cmath>

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "core/text/translation.h"
#include "printing/freeform/canvas_painters.h"
#include "printing/overlay/overlay_grid.h"
#include "printing/overlay/overlay_page.h"
#include "ui/widgets/feedback.h"

namespace tesvar {

namespace {

// Red takes precedence over the other two: an overlapping box loses its green or blue. The badge
// in the bar uses the same red and green.
const QColor kOverlapRed(0x9A, 0x3B, 0x2E);
const QColor kRowGreen(0x1B, 0x6E, 0x4B);
const QColor kFieldBlue(0x1F, 0x5F, 0xA8);
// The resize strip straddles the right edge of a box. With the edge at x = 200 it runs from 200 -
// 10 + 4 = 194 to 204, so 6 px lie inside the box and 4 px outside.
constexpr double kHandleWidth = 10;
constexpr double kHandleReach = 4;

QColor withAlpha(QColor c, double a) {
    c.setAlphaF(a);
    return c;
}

// Keys without a case become `other` and are still offered to handleDesignerKey, whose answer
// decides whether the dialog goes on to handle them itself.
OverlayKey designerKey(int key) {
    switch (key) {
        case Qt::Key_Z: return OverlayKey::z;
        case Qt::Key_Delete: return OverlayKey::del;
        case Qt::Key_Backspace: return OverlayKey::backspace;
        case Qt::Key_Left: return OverlayKey::left;
        case Qt::Key_Right: return OverlayKey::right;
        case Qt::Key_Up: return OverlayKey::up;
        case Qt::Key_Down: return OverlayKey::down;
        default: return OverlayKey::other;
    }
}

// The status line with each Arabic word passed through tr.
std::string translatedStatus(const OverlayDesignerState& s) {
    if (!s.selectedKey()) return tr("اختر حقلاً من القائمة أو من الشبكة");
    // The state may return no field for the selected key; the prompt is then the same as for no
    // selection, and the dereferences below stay valid.
    const std::optional<OverlayDesignerField> f = s.field(*s.selectedKey());
    if (!f) return tr("اختر حقلاً من القائمة أو من الشبكة");
    // Millimetres are shown with one decimal, so 12.34 reads "12.3"; snprintf cuts the text at the
    // buffer's size instead of running past it.
    auto one = [](double v) {
        char text[32];
        std::snprintf(text, sizeof text, "%.1f", v);
        return std::string(text);
    };
    const std::string mm = tr("مم");
    return tr(f->label) + " — " + s.cellNameOf(*f) + " · " + tr("من اليسار") + " " + one(f->x) + " " + mm + " · " + tr("من الأعلى") +
           " " + one(f->y) + " " + mm + " · " + tr("العرض") + " " + one(f->width) + " " + mm;
}

}  // namespace

OverlayGridCanvas::OverlayGridCanvas(OverlayDesignerState& state, std::function<void()> changed, QWidget* parent)
    : QWidget(parent), state_(state), changed_(std::move(changed)) {
    setLayoutDirection(Qt::LeftToRight);  // a sheet is measured from its left edge whatever the interface
    // Without tracking, Qt sends move events only while a button is held, and the resize cursor
    // would not appear on hovering.
    setMouseTracking(true);
}

// The top and left margins plus the cells plus 20 px at the far edges, rounded up so that a
// fraction of a pixel is not cut off. It depends on the zoom and on the characters and lines per
// inch, so refresh() resizes the canvas to it again after a change.
QSize OverlayGridCanvas::sizeHint() const {
    const PrintTemplate& t = state_.printTemplate();
    const double w = OverlayDesignerState::kGridLeftPx + gridColumns(t) * state_.cellWidthPx() + 20;
    const double h = OverlayDesignerState::kGridTopPx + gridLines(t) * state_.cellHeightPx() + 20;
    return QSize(static_cast<int>(std::ceil(w)), static_cast<int>(std::ceil(h)));
}

// Turns millimetres into widget pixels: zoom is pixels per millimetre, so x = 10 mm at zoom 4
// starts 40 px right of the grid's left margin. Painting, clicking and hovering all use this box,
// which keeps what is seen and what can be grabbed the same.
QRectF OverlayGridCanvas::boxOf(const OverlayDesignerField& f) const {
    const PrintTemplate& t = state_.printTemplate();
    const double z = state_.zoom();
    // A code is square, so its width is also its height. Text gets 1.05 times its font size, at
    // least 12 px and at most three lines. The inner max keeps the upper bound from falling below
    // 12 at a small zoom, since std::clamp is undefined when its bounds are crossed: a 4 mm line
    // at zoom 0.5 gives 6 px, raised to 12.
    double height = f.isQr ? f.width * z
                           : std::clamp(overlayFontMm(t) * 1.05 * z, 12.0, std::max(12.0, mmPerLine(t) * z * 3));
    return QRectF(f.x * z + OverlayDesignerState::kGridLeftPx, f.y * z + OverlayDesignerState::kGridTopPx, f.width * z, height);
}

// Paints from back to front: background, grid, book image, then the boxes in the order of
// fields(). mousePressEvent walks the same list backwards, so a change of order here must be
// matched there.
void OverlayGridCanvas::paintEvent(QPaintEvent*) {
    const PrintTemplate& t = state_.printTemplate();
    QPainter p(this);
    p.fillRect(rect(), QColor(0xF6, 0xF7, 0xF9));
    OverlayGridPainter grid;
    grid.columns = gridColumns(t);
    grid.rows = gridLines(t);
    grid.columnWidth = state_.cellWidthPx();
    grid.rowHeight = state_.cellHeightPx();
    grid.paint(p, size());
    // The blank book over the whole cells, under the boxes; it takes no clicks.
    if (state_.showBookImage && !bookImage.isNull() && !t.getOptionText("ovl_bg_path").empty()) {
        // The save and restore confine the 0.4 opacity to the image; the boxes drawn afterwards
        // would be faded too.
        p.save();
        p.setOpacity(0.4);
        // The image is stretched over the whole cell area whatever its own proportions, so its
        // edges meet the edges of the grid.
        p.drawImage(QRectF(OverlayDesignerState::kGridLeftPx, OverlayDesignerState::kGridTopPx, gridColumns(t) * state_.cellWidthPx(),
                           gridLines(t) * state_.cellHeightPx()),
                    bookImage);
        p.restore();
    }

    // Found once for the whole paint, as pairs of keys; a box counts as overlapping when its key
    // is on either side of a pair.
    const auto overlaps = state_.findOverlaps();
    auto overlapping = [&](const std::string& key) {
        return std::any_of(overlaps.begin(), overlaps.end(), [&](const auto& pr) { return pr.first == key || pr.second == key; });
    };
    p.setRenderHint(QPainter::Antialiasing);
    for (const OverlayDesignerField& f : state_.fields()) {
        if (!f.printed) continue;
        const QColor colour = overlapping(f.key) ? kOverlapRed : f.isRowColumn ? kRowGreen : kFieldBlue;
        const QRectF box = boxOf(f);
        if (f.isRowColumn) {
            // Row 0 is the field's own box, drawn more strongly below, so the copies start at 1
            // and a count of 1 draws none. With y = 50 mm and rows of 8 mm, copy 2 has its top at
            // 66 mm. The copies only show where later rows fall: hit tests use the first box
            // alone.
            for (int r = 1; r < overlayRowCount(t); ++r) {
                QRectF copy = box;
                copy.moveTop((f.y + r * overlayRowHeightMm(t)) * state_.zoom() + OverlayDesignerState::kGridTopPx);
                p.fillRect(copy, withAlpha(colour, 0.04));
                p.setPen(QPen(withAlpha(colour, 0.35), 1));
                p.drawRect(copy);
            }
        }
        p.fillRect(box, withAlpha(colour, 0.16));
        p.setPen(QPen(colour, state_.selectedKey() == f.key ? 2 : 1));
        p.drawRect(box);
        QFont font = p.font();
        font.setPixelSize(11);
        font.setWeight(QFont::DemiBold);
        const QString label = trq(f.label);
        const double natural = QFontMetricsF(font).horizontalAdvance(label);
        // Shrinks the label to fit with 4 px to spare, but not below 6 px. A label 60 px wide in a
        // 50 px box gets 11 * 46 / 60 = 8.4, cut to 8. The test for natural > 0 prevents a
        // division by zero for an empty label in a box narrower than 4 px.
        if (natural > box.width() - 4 && natural > 0) font.setPixelSize(std::max(6, static_cast<int>(11 * (box.width() - 4) / natural)));
        p.setFont(font);
        p.setPen(colour.darker(130));
        QTextOption option(Qt::AlignCenter);
        // Set explicitly because the canvas itself is laid out left to right, while the labels are
        // Arabic.
        option.setTextDirection(Qt::RightToLeft);
        option.setWrapMode(QTextOption::NoWrap);
        p.drawText(box, label, option);
    }
}

void OverlayGridCanvas::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const QPointF at = event->position();
    const std::vector<OverlayDesignerField> fields = state_.fields();
    // The topmost box first: later entries are drawn over earlier ones.
    for (auto it = fields.rbegin(); it != fields.rend(); ++it) {
        // Hidden fields are not painted, so they must not catch clicks either.
        if (!it->printed) continue;
        const QRectF box = boxOf(*it);
        // The handle is tested before the box because they share 6 px; in the other order a press
        // there would start a move. On a box no wider than 6 px the handle covers everything, so
        // the mouse can then resize it but not drag it.
        const QRectF handle(box.right() - kHandleWidth + kHandleReach, box.top(), kHandleWidth, box.height());
        if (handle.contains(at)) {
            state_.beginResize(it->key, at);
            changed_();
            return;
        }
        if (box.contains(at)) {
            state_.beginDrag(it->key, at);
            changed_();
            return;
        }
    }
    // A left press that hits no box or handle clears the selection.
    state_.select(std::nullopt);
    changed_();
}

void OverlayGridCanvas::mouseMoveEvent(QMouseEvent* event) {
    // Moving and resizing both continue through dragTo; which of them is running was settled by
    // the begin call on the press.
    if (state_.dragging()) {
        state_.dragTo(event->position());
        changed_();
        return;
    }
    // The resize cursor over a right-edge handle.
    bool onHandle = false;
    for (const OverlayDesignerField& f : state_.fields()) {
        if (!f.printed) continue;
        const QRectF box = boxOf(f);
        // The same rectangle as in mousePressEvent. The two must change together, or the cursor
        // would promise a resize where a press does something else.
        if (QRectF(box.right() - kHandleWidth + kHandleReach, box.top(), kHandleWidth, box.height()).contains(event->position()))
            onHandle = true;
    }
    setCursor(onHandle ? Qt::SizeHorCursor : Qt::ArrowCursor);
}

void OverlayGridCanvas::mouseReleaseEvent(QMouseEvent*) {
    // A release that ends no gesture, such as one after a press on empty grid, leaves the state
    // alone and needs no refresh.
    if (!state_.dragging()) return;
    state_.endDrag();
    changed_();
}

// The position is passed on in canvas pixels, as in the drag calls; finding the cell under it is
// left to the state.
void OverlayGridCanvas::mouseDoubleClickEvent(QMouseEvent* event) {
    state_.doubleClickAt(event->position());
    changed_();
}

// The order matters: refresh() touches the combo boxes, buttons, rows, canvas and status line, so
// it may run only at the end, once all of them exist.
OverlayDesignerDialog::OverlayDesignerDialog(PrintTemplate& printTemplate, QWidget* parent)
    : QDialog(parent), state_(printTemplate) {
    setWindowTitle(trq("تصميم الدفتر على الشبكة"));
    setModal(true);
    // Kept as a replaceable callback that returns true to discard the changes. If it is empty,
    // reject() closes without asking.
    askDiscard = [this] {
        return confirmDialog(this, "في التصميم تعديلاتٌ لم تُحفظ — أتتركها؟", "تأكيد", "إلغاء الأمر", ButtonRole::destructive);
    };
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(14, 14, 14, 14);

    auto* bar = new QHBoxLayout;
    auto* title = new QLabel(trq("تصميم الدفتر على الشبكة"));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    bar->addWidget(title);
    bar->addWidget(new QLabel(trq("أحرف في البوصة")));
    cpi_ = new QComboBox;
    // The number is stored as item data besides the text, so refresh() can find the entry by value
    // and the handler can read it back.
    for (int v : {10, 12, 15, 17}) cpi_->addItem(QString::number(v), v);
    bar->addWidget(cpi_);
    bar->addWidget(new QLabel(trq("أسطر في البوصة")));
    lpi_ = new QComboBox;
    for (int v : {6, 8}) lpi_->addItem(QString::number(v), v);
    bar->addWidget(lpi_);
    zoomOut_ = new QPushButton(trq("تصغير"));
    zoomText_ = new QLabel;
    zoomIn_ = new QPushButton(trq("تكبير"));
    bar->addWidget(zoomOut_);
    bar->addWidget(zoomText_);
    bar->addWidget(zoomIn_);
    bookSwitch_ = new QCheckBox(trq("صورة الدفتر"));
    bookSwitch_->setChecked(state_.showBookImage);
    bookSwitch_->setVisible(!printTemplate.getOptionText("ovl_bg_path").empty());
    // Connected after setChecked above, because the handler uses canvas_, which is created further
    // down.
    connect(bookSwitch_, &QCheckBox::toggled, this, [this](bool on) {
        state_.showBookImage = on;  // not an undo step
        canvas_->update();
    });
    bar->addWidget(bookSwitch_);
    auto* snap = new QPushButton(trq("ألصق الكل بالشبكة"));
    bar->addWidget(snap);
    undo_ = new QPushButton(trq("تراجع (Ctrl+Z)"));
    bar->addWidget(undo_);
    badge_ = new QLabel;
    badge_->setContentsMargins(8, 2, 8, 2);
    bar->addWidget(badge_);
    bar->addStretch();
    cancel_ = new QPushButton(trq("إلغاء الأمر"));
    done_ = new QPushButton(trq("تم"));
    bar->addWidget(cancel_);
    bar->addWidget(done_);
    root->addLayout(bar);

    auto* middle = new QHBoxLayout;
    auto* sideArea = new QScrollArea;
    sideArea->setFixedWidth(290);
    sideArea->setWidgetResizable(true);
    sideArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* side = new QWidget;
    auto* sideLayout = new QVBoxLayout(side);
    buildSidePanel(sideLayout);
    sideArea->setWidget(side);
    middle->addWidget(sideArea);
    auto* gridArea = new QScrollArea;
    gridArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    gridArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    gridArea->setLayoutDirection(Qt::LeftToRight);
    // Created without a parent; setWidget below hands it to the scroll area, which then owns it.
    canvas_ = new OverlayGridCanvas(state_, [this] { refresh(); });
    gridArea->setWidget(canvas_);
    middle->addWidget(gridArea, 1);
    root->addLayout(middle, 1);

    status_ = new QLabel;
    root->addWidget(status_);

    // `activated` fires only for a choice by the user. The setCurrentIndex calls in refresh()
    // therefore do not come back here as new commands.
    connect(cpi_, &QComboBox::activated, this, [this](int i) {
        state_.chooseCpi(cpi_->itemData(i).toInt());
        refresh();
    });
    connect(lpi_, &QComboBox::activated, this, [this](int i) {
        state_.chooseLpi(lpi_->itemData(i).toInt());
        refresh();
    });
    connect(zoomOut_, &QPushButton::clicked, this, [this] {
        state_.zoomOut();
        refresh();
    });
    connect(zoomIn_, &QPushButton::clicked, this, [this] {
        state_.zoomIn();
        refresh();
    });
    connect(snap, &QPushButton::clicked, this, [this] {
        state_.snapAllCommand();
        refresh();
    });
    connect(undo_, &QPushButton::clicked, this, [this] {
        state_.undoLast();
        refresh();
    });
    // Goes through the dialog's own reject(), so this button asks the same question as Escape.
    connect(cancel_, &QPushButton::clicked, this, &OverlayDesignerDialog::reject);
    connect(done_, &QPushButton::clicked, this, &QDialog::accept);
    // Lets the dialog itself hold the focus, so that keys can reach keyPressEvent when no child
    // uses them.
    setFocusPolicy(Qt::StrongFocus);
    refresh();
}

// Builds one line per field, in two passes that put the sheet's fields before the columns of the
// item rows. The lines are made once and stored in rows_ by key; later changes only update them in
// refresh().
void OverlayDesignerDialog::buildSidePanel(QVBoxLayout* into) {
    auto addRow = [&](const OverlayDesignerField& f) {
        auto* line = new QWidget;
        auto* h = new QHBoxLayout(line);
        h->setContentsMargins(2, 1, 2, 1);
        Row row{new QCheckBox, new QLabel(trq(f.label)), new QLabel};
        h->addWidget(row.printed);
        h->addWidget(row.label, 1);
        h->addWidget(row.cell);
        const std::string key = f.key;
        // `clicked` rather than `toggled`, since refresh() calls setChecked on this box and that
        // must not count as a command.
        connect(row.printed, &QCheckBox::clicked, this, [this, key](bool on) {
            state_.togglePrinted(key, on);
            refresh();
        });
        // A QLabel has no clicked signal. The event filter catches the press and reads from this
        // property which field to select.
        row.label->installEventFilter(this);
        row.label->setProperty("overlayKey", QString::fromStdString(key));
        rows_[key] = row;
        into->addWidget(line);
    };
    const std::vector<OverlayDesignerField> fields = state_.fields();
    into->addWidget(new QLabel(trq("حقول الورقة")));
    for (const OverlayDesignerField& f : fields)
        if (!f.isRowColumn) addRow(f);
    into->addWidget(new QLabel(trq("أعمدة سطور الأصناف")));
    for (const OverlayDesignerField& f : fields)
        if (f.isRowColumn) addRow(f);
    // An empty place for the panel of the selected field, which rebuildFieldPanel() fills and
    // clears.
    fieldPanelHolder_ = new QVBoxLayout;
    into->addLayout(fieldPanelHolder_);
    auto* help = new QLabel(trq("اسحب الحقل إلى خليّته، ومُدّ عرضه من طرفه الأيمن. الأسهم تنقله خليّة، ومع Shift تغيّر عرضه، "
                                "وDelete تخفيه، وCtrl+Z تتراجع. وانقر خليّةً فارغةً مرّتين لنقل الحقل المختار إليها."));
    help->setWordWrap(true);
    // The width hint of the long text is ignored, so it wraps to the side panel instead of
    // widening it.
    help->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    into->addWidget(help);
    into->addStretch();
}

// Null for a key that has no line in the side panel.
QCheckBox* OverlayDesignerDialog::printedBox(const std::string& key) const {
    const auto it = rows_.find(key);
    return it == rows_.end() ? nullptr : it->second.printed;
}

// Brings the widgets into line with the state and can be repeated freely: the signals connected to
// the controls it sets here answer to the user, not to these calls.
void OverlayDesignerDialog::refresh() {
    const PrintTemplate& t = state_.printTemplate();
    cpi_->setCurrentIndex(cpi_->findData(overlayCpi(t)));
    lpi_->setCurrentIndex(lpi_->findData(overlayLpi(t)));  // a value not offered shows no choice
    zoomText_->setText(QString::fromStdString(state_.zoomText()));
    zoomOut_->setEnabled(state_.canZoomOut());
    zoomIn_->setEnabled(state_.canZoomIn());
    undo_->setEnabled(state_.canUndo());
    const bool overlapping = !state_.findOverlaps().empty();
    const QColor tone = overlapping ? kOverlapRed : kRowGreen;
    badge_->setText(trq(state_.overlapBadgeText()));
    badge_->setStyleSheet(QString("QLabel { color: %1; background: rgba(%2, %3, %4, 26); border-radius: 6px; }")
                              .arg(tone.name())
                              .arg(tone.red())
                              .arg(tone.green())
                              .arg(tone.blue()));
    for (const OverlayDesignerField& f : state_.fields()) {
        const auto it = rows_.find(f.key);
        if (it == rows_.end()) continue;
        const Row& row = it->second;
        row.printed->setChecked(f.printed);
        // Hidden comes first: a field that is not printed is grey even if it would overlap, and
        // shows a dash instead of its cell.
        const QColor colour = !f.printed ? QColor(0x5B, 0x66, 0x72) : state_.isOverlapping(f.key) ? kOverlapRed : QColor(0x1F, 0x29, 0x33);
        row.label->setStyleSheet(QString("color: %1;").arg(colour.name()));
        row.cell->setText(f.printed ? QString::fromStdString(state_.cellNameOf(f)) : QString("—"));
        row.label->parentWidget()->setStyleSheet(state_.selectedKey() == f.key ? "background: #E8EEF7;" : "");
    }
    status_->setText(qs(translatedStatus(state_)));
    rebuildFieldPanel();
    // The scroll area does not resize its widget, so without this the canvas and the scroll ranges
    // would keep their size after a zoom.
    canvas_->resize(canvas_->sizeHint());
    canvas_->update();
}

void OverlayDesignerDialog::rebuildFieldPanel() {
    const std::optional<OverlayDesignerField> f = state_.selectedKey() ? state_.field(*state_.selectedKey()) : std::nullopt;
    // The signature joins the key and the values the panel displays, for example "a|5|center|12|"
    // and the row height text. A value newly shown in the panel must be added to it, or the panel
    // would go stale when only that value changes.
    const PrintTemplate& t = state_.printTemplate();
    // Rebuilt only when what it shows changed, so a click on one of its own buttons is never pulled away.
    const std::string signature = f ? f->key + "|" + std::to_string(state_.widthCellsOf(*f)) + "|" + f->align + "|" +
                                          std::to_string(overlayRowCount(t)) + "|" + state_.rowHeightRatioText()
                                    : std::string();
    if (signature == panelSignature_ && fieldPanel_) return;
    panelSignature_ = signature;
    if (fieldPanel_) {
        // Hidden at once so that the old and new panels are not seen together, but deleted later,
        // when control is back in the event loop, as one of its own widgets may still be handling
        // a signal.
        fieldPanel_->hide();
        fieldPanel_->deleteLater();
        fieldPanel_ = nullptr;
    }
    if (!f) return;
    fieldPanel_ = new QWidget;
    auto* v = new QVBoxLayout(fieldPanel_);
    auto* name = new QLabel(trq(f->label));
    QFont bold = name->font();
    bold.setBold(true);
    name->setFont(bold);
    v->addWidget(name);
    const std::string key = f->key;
    // Adds a line with a caption, a minus button, the value and a plus button. The number is not
    // updated in place: a step that changes it changes the signature, and the panel is rebuilt. No
    // limits are checked here; the state receives the bare -1 or +1.
    auto stepper = [&](const std::string& caption, int value, std::function<void(int)> step) {
        auto* row = new QHBoxLayout;
        row->addWidget(new QLabel(trq(caption)));
        auto* minus = new QPushButton("−");
        auto* plus = new QPushButton("+");
        minus->setFixedWidth(28);
        plus->setFixedWidth(28);
        row->addWidget(minus);
        row->addWidget(new QLabel(QString::number(value)));
        row->addWidget(plus);
        row->addStretch();
        // The refresh waits for the next turn of the event loop because it may replace the panel
        // that holds the clicked button. With `this` as context, the call is dropped if the dialog
        // is destroyed first.
        connect(minus, &QPushButton::clicked, this, [this, step] { step(-1); QTimer::singleShot(0, this, [this] { refresh(); }); });
        connect(plus, &QPushButton::clicked, this, [this, step] { step(+1); QTimer::singleShot(0, this, [this] { refresh(); }); });
        v->addLayout(row);
    };
    stepper("العرض بالخلايا", state_.widthCellsOf(*f), [this, key](int d) { state_.stepWidth(key, d); });
    if (!f->isQr) {  // the code is placed by its corner: no alignment
        auto* row = new QHBoxLayout;
        for (const auto& [word, value] : {std::pair{"يمين", "start"}, std::pair{"وسط", "center"}, std::pair{"يسار", "end"}}) {
            auto* b = new QPushButton(trq(word));
            b->setCheckable(true);
            b->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);  // the panel is 290 px wide
            b->setChecked(f->align == value);
            const std::string align = value;
            connect(b, &QPushButton::clicked, this, [this, key, align] {
                state_.chooseAlignment(key, align);
                QTimer::singleShot(0, this, [this] { refresh(); });
            });
            row->addWidget(b);
        }
        v->addLayout(row);
    }
    // Row height and row count belong to the item rows as a whole, so these calls carry no key and
    // changing them from one column affects the others.
    if (f->isRowColumn) {
        auto* row = new QHBoxLayout;
        row->addWidget(new QLabel(trq("ارتفاع الصف بالأسطر")));
        auto* height = new QComboBox;
        for (double lines : {1.0, 1.5, 2.0}) height->addItem(QString::number(lines), lines);
        // None means the height is not expressed as a number of lines; the box then has no current
        // entry and shows the ratio text as its placeholder.
        const std::optional<double> now = state_.rowHeightLines();
        if (now) height->setCurrentIndex(height->findData(*now));
        else {
            height->setCurrentIndex(-1);
            height->setPlaceholderText(QString::fromStdString(state_.rowHeightRatioText()));
        }
        connect(height, &QComboBox::activated, this, [this, height](int i) {
            state_.chooseRowHeightLines(height->itemData(i).toDouble());
            QTimer::singleShot(0, this, [this] { refresh(); });
        });
        row->addWidget(height);
        row->addStretch();
        v->addLayout(row);
        stepper("عدد السطور في الورقة", overlayRowCount(t), [this](int d) { state_.stepRowCount(d); });
    }
    fieldPanelHolder_->addWidget(fieldPanel_);
    // A widget added to a parent that is already visible stays hidden until it is shown.
    fieldPanel_->show();
}

// Receives the keys that the focused child did not use. The state is asked first, and Escape and
// the dialog's default handling follow only when it declines.
void OverlayDesignerDialog::keyPressEvent(QKeyEvent* event) {
    // Either modifier counts as control, because Qt on macOS reports the Command key as Control
    // and the Control key as Meta.
    const bool control = event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier);
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    if (state_.handleDesignerKey(designerKey(event->key()), control, shift)) {
        refresh();
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Loading alone does not make the picture appear: paintEvent also needs the book switch on and a
// non-empty ovl_bg_path in the template.
void OverlayDesignerDialog::setBookImage(const QString& path) {
    canvas_->bookImage = QImage(path);  // a file that no longer exists is simply not shown
    canvas_->update();
}

// Only objects carrying the overlayKey property are handled, and their press is consumed;
// everything else takes the normal path.
bool OverlayDesignerDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress) {
        const QVariant key = watched->property("overlayKey");
        if (key.isValid()) {
            state_.select(key.toString().toStdString());
            refresh();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Asks before touching anything, so a refusal leaves the dialog open with the edits intact.
// Without unsaved changes there is no question, but the state is still cancelled before the dialog
// closes.
void OverlayDesignerDialog::reject() {
    if (state_.hasUnsavedChanges() && askDiscard && !askDiscard()) return;
    state_.cancel();
    QDialog::reject();
}

}  // namespace tesvar
