/*
 * Asks which fabric a tailored garment takes and how many metres each garment needs, and returns
 * that pair. FabricChoiceForm holds the choice: clicks and typing change the form, and redraw()
 * then makes the chips and the whole-line and shortage texts from it. Fabric rows come through
 * TailorFabricSources, so the dialog class itself makes no database call; reloadRows() fetches
 * them and ends in redraw(). confirm() fills result_ and accepts, and showFabricDialog() ties the
 * sources to the database and runs the dialog modally.
 */
#include "pos/checkout/screens/tailor_fabric_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "database/gateway/data_gateway.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/pickers.h"
#include "ui/widgets/theme.h"

namespace tesvar {

namespace {
// The layout gives up its items but does not delete their widgets, so both are deleted. It must
// not run inside a signal of one of these widgets.
void tailorFabricClearLayout(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

// Qt toggles a checkable button on each click, so clicking a marked chip unmarks it until redraw()
// sets the mark from the form again.
QPushButton* chip(const QString& text, bool marked, QColor accent, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setCheckable(true);
    b->setChecked(marked);
    b->setStyleSheet(QString("QPushButton { border: 1px solid %1; border-radius: 12px; padding: 4px 12px; }"
                             "QPushButton:checked { background: %1; color: white; }")
                         .arg(accent.name()));
    return b;
}

QString unitText(const std::string& unit) { return trq(unit); }
}  // namespace

// The fixed parts are built once here; the chips, the unit and the computed lines stay empty until
// reloadRows() at the end, which needs all those widgets to exist.
TailorFabricDialog::TailorFabricDialog(const std::string& itemName, std::optional<std::int64_t> fabricId,
                                       double metresPerGarment, double garments, QColor accent,
                                       TailorFabricSources sources, QWidget* parent)
    : QDialog(parent), form_(fabricId, metresPerGarment, garments), accent_(accent), sources_(std::move(sources)) {
    setObjectName("tailor-fabric-dialog");
    setWindowTitle(trq("قماش الثوب"));
    setMaximumWidth(520);
    setMinimumWidth(420);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 8);
    auto* header = new QWidget(this);
    header->setObjectName("tailor-fabric-header");
    header->setFixedHeight(44);
    header->setStyleSheet(QString("#tailor-fabric-header { background: %1; } #tailor-fabric-header QLabel { color: white; font-weight: bold; }")
                              .arg(accent.name()));
    auto* h = new QHBoxLayout(header);
    auto* icon = new QLabel(header);
    icon->setPixmap(kitIcon("ruler-2", QColor(Qt::white)).pixmap(20, 20));
    h->addWidget(icon);
    auto* title = new QLabel(trq("قماش الثوب") + ": " + QString::fromStdString(itemName), header);
    title->setObjectName("tailor-fabric-title");
    h->addWidget(title, 1);
    auto* close = new QPushButton(kitIcon("x", QColor(Qt::white)), QString(), header);
    close->setFlat(true);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    h->addWidget(close);
    outer->addWidget(header);

    // Only the body scrolls, so the header and the buttons stay in view however many fabrics are
    // listed.
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget(scroll);
    auto* v = new QVBoxLayout(body);
    v->addWidget(new QLabel(trq("نوع القماش"), body));
    auto* fabricBox = new QWidget(body);
    fabricChips_ = new FlowLayout(fabricBox, 6, 6);
    v->addWidget(fabricBox);
    v->addWidget(new QLabel(trq("أمتار الثوب الواحد"), body));
    auto* metreBox = new QWidget(body);
    metreChips_ = new FlowLayout(metreBox, 6, 6);
    v->addWidget(metreBox);
    auto* typed = new QHBoxLayout;
    typed->addWidget(new QLabel(trq("أمتارٌ أخرى"), body));
    metres_ = new QLineEdit(QString::fromStdString(form_.metresText), body);
    metres_->setObjectName("tailor-fabric-metres");
    metres_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    metres_->setFixedWidth(120);
    typed->addWidget(metres_);
    unit_ = new QLabel(body);
    typed->addWidget(unit_);
    typed->addStretch(1);
    v->addLayout(typed);
    wholeLine_ = new QLabel(body);
    wholeLine_->setObjectName("tailor-fabric-whole-line");
    v->addWidget(wholeLine_);
    shortage_ = new QLabel(body);
    shortage_->setObjectName("tailor-fabric-shortage");
    setTextTone(shortage_, Tone::danger);
    v->addWidget(shortage_);
    auto* note = new QLabel(trq("يُسحب القماشُ من المخزون بتكلفته عند الحفظ، ولا يُطبع للزبون منه شيء"), body);
    note->setWordWrap(true);
    setTextTone(note, Tone::muted);
    v->addWidget(note);
    error_ = new QLabel(body);
    error_->setObjectName("tailor-fabric-error");
    setTextTone(error_, Tone::danger);
    error_->hide();
    v->addWidget(error_);
    v->addStretch(1);
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(12, 0, 12, 0);
    buttons->addStretch(1);
    auto* cancel = new QPushButton(trq("إلغاء"), this);
    buttons->addWidget(cancel);
    auto* done = new QPushButton(kitIcon("check", QColor(Qt::white)), trq("تمّ"), this);
    done->setObjectName("tailor-fabric-done");
    setButtonRole(done, ButtonRole::primary);
    buttons->addWidget(done);
    outer->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(done, &QPushButton::clicked, this, &TailorFabricDialog::confirm);
    // textEdited fires for typing only, not for the setText calls of the metre chips, so those
    // handlers write the form themselves. redraw() can run at once because it replaces chips and
    // leaves this field alone.
    connect(metres_, &QLineEdit::textEdited, this, [this](const QString& t) {
        form_.metresText = t.toStdString();
        redraw();
    });
    connect(metres_, &QLineEdit::returnPressed, this, &TailorFabricDialog::confirm);
    reloadRows();
}

// When loading throws, setRows is not reached: the earlier rows stay, a toast tells the cashier,
// and redraw() still runs so that metres can be entered.
void TailorFabricDialog::reloadRows() {
    if (sources_.loadRows) {
        try {
            form_.setRows(sources_.loadRows(form_.idsToLoad()));
        } catch (...) {
            showToast(this, currentErrorText(), true);
        }
    }
    redraw();
}

// All that is shown here is derived from form_. The metres field is not written, so a redraw
// during typing keeps its text and cursor.
void TailorFabricDialog::redraw() {
    // The chips are rebuilt after the click that asked for it has returned.
    tailorFabricClearLayout(fabricChips_);
    for (const FabricOption& row : form_.rows()) {
        const QString caption = QString::fromStdString(row.name) + "  ·  " +
                                QString::fromStdString(formatNumberTrimmed(row.avail)) + " " +
                                unitText(row.unit.empty() ? std::string(kDefaultFabricUnit) : row.unit);
        auto* b = chip(caption, form_.selected() == row.id, accent_, fabricChips_->parentWidget());
        b->setObjectName(QString("tailor-fabric-%1").arg(row.id));
        // The id is copied because row refers into the form's list, which setRows replaces on the
        // next load.
        const std::int64_t id = row.id;
        connect(b, &QPushButton::clicked, this, [this, id] {
            form_.select(id);
            QMetaObject::invokeMethod(this, &TailorFabricDialog::redraw, Qt::QueuedConnection);
        });
        fabricChips_->addWidget(b);
    }
    if (sources_.pickOther) {
        auto* other = new QPushButton(kitIcon("search"), trq("قماشٌ آخر…"), fabricChips_->parentWidget());
        other->setObjectName("tailor-fabric-other");
        other->setFlat(true);
        // Queued because a picked fabric leads to reloadRows(), which deletes this button.
        connect(other, &QPushButton::clicked, this, [this] { QMetaObject::invokeMethod(this, &TailorFabricDialog::pickOther, Qt::QueuedConnection); });
        fabricChips_->addWidget(other);
    }

    // One translated unit serves the metre chips, the field's label and both texts below, so they
    // change together with the selected fabric.
    const QString unit = unitText(form_.unit());
    tailorFabricClearLayout(metreChips_);
    for (const double m : garmentMetreChips()) {
        auto* b = chip(QString::fromStdString(metresCaption(m)) + " " + unit, form_.chipMarked(m), accent_,
                       metreChips_->parentWidget());
        b->setObjectName(QString::fromStdString("tailor-metres-" + metresCaption(m)));
        connect(b, &QPushButton::clicked, this, [this, m] {
            // Form and field are set together: the marks and the result come from the form, the
            // field is what the cashier sees.
            form_.metresText = formatQuantityPlain(m);
            metres_->setText(QString::fromStdString(form_.metresText));
            QMetaObject::invokeMethod(this, &TailorFabricDialog::redraw, Qt::QueuedConnection);
        });
        metreChips_->addWidget(b);
    }
    // The customer's own fabric is entered as 0 metres, which parseMetres reads as a number,
    // unlike an empty field; it is an answer, not a missing one.
    auto* own = chip(trq(std::string(kCustomerFabric)), form_.customerFabricMarked(), accent_, metreChips_->parentWidget());
    own->setObjectName("tailor-metres-customer");
    connect(own, &QPushButton::clicked, this, [this] {
        form_.metresText = "0";
        metres_->setText("0");
        QMetaObject::invokeMethod(this, &TailorFabricDialog::redraw, Qt::QueuedConnection);
    });
    metreChips_->addWidget(own);

    unit_->setText(unit);
    // With 3 garments at 4 metres the first text gives 12; if the selected fabric has 10 in stock,
    // the second appears as well. It only informs: no button is switched off here.
    const auto whole = form_.wholeLineText(unit.toStdString());
    wholeLine_->setText(whole ? trq(*whole) : QString());
    wholeLine_->setVisible(whole.has_value());
    const auto shortage = form_.shortageText(unit.toStdString());
    shortage_->setText(shortage ? trq(*shortage) : QString());
    shortage_->setVisible(shortage.has_value());
}

// Closing the search without a choice changes nothing. addOther comes before the reload because
// idsToLoad() has to include the new id for its row to be fetched.
void TailorFabricDialog::pickOther() {
    if (!sources_.pickOther) return;
    const auto id = sources_.pickOther(this);
    if (!id) return;
    form_.addOther(*id);
    reloadRows();
}

void TailorFabricDialog::confirm() {
    auto out = form_.confirm();
    if (!out) return;  // already confirmed: Enter and the button do not close twice
    // Text is a refusal and keeps the dialog open; otherwise the variant holds the pair for
    // result_.
    if (auto* text = std::get_if<std::string>(&*out)) {
        error_->setText(trq(*text));
        error_->show();
        showToast(this, *text, true);
        return;
    }
    result_ = std::get<0>(*out);
    accept();
}

std::optional<std::pair<std::optional<std::int64_t>, double>> showFabricDialog(
    QWidget* context, QColor accent, DataGateway& db, const InventoryContext& inventory,
    std::optional<std::int64_t> fabricId, const std::string& itemName, double metresPerGarment, double garments,
    std::optional<std::int64_t> warehouse) {
    TailorFabricSources sources;
    // db is captured by reference, the warehouse by value. The dialog that holds these functions
    // is local, so they do not outlive this call.
    sources.loadRows = [&db, warehouse](const std::vector<std::int64_t>& ids) { return loadFabricOptions(db, ids, warehouse); };
    sources.pickOther = [&db, inventory, accent](QWidget* dialog) -> std::optional<std::int64_t> {
        SearchPickerOptions<Item> o;
        o.title = "القماش";
        o.accent = accent;
        o.load = [&db, inventory](const std::string& text) { return searchFabricItems(db, inventory, text); };
        o.labelOf = [](const Item& i) { return i.code + " - " + i.name; };
        o.subtitleOf = [](const Item& i) { return i.unit1; };
        const auto picked = showSearchPicker(dialog, o);
        // A picked item without an id counts as no choice, since the form knows fabrics by id
        // alone.
        if (!picked || !picked->id) return std::nullopt;
        return picked->id;
    };
    TailorFabricDialog dialog(itemName, fabricId, metresPerGarment, garments, accent, std::move(sources), context);
    // None means cancelled, which differs from an accepted pair whose fabric is none or whose
    // metres are 0.
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.result();
}

}  // namespace tesvar
