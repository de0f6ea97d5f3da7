/*
 * Edits the options of a template meant for pre-printed paper: field positions, item rows, the
 * electronic invoice code and the picture of the blank book. The template holds the values;
 * rebuild() throws away the body's widgets and makes new ones from it, so code that changes
 * options in bulk calls rebuild() to show them and notify() to tell the owner. Hooks, where set,
 * take the place of the file dialogs, the designer, printing and messages. Those steps can run an
 * event loop in which the section is deleted, so the methods hold a QPointer to it and check that
 * before going on.
 */
#include "printing/overlay/screens/pre_printed_section.h"

#include <filesystem>

#include <QCheckBox>
#include <QFileDialog>
#include <QPainter>
#include <QStandardPaths>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "printing/freeform/canvas_painters.h"
#include "printing/layout/page_geometry.h"
#include "printing/overlay/book_image.h"
#include "printing/overlay/overlay_page.h"
#include "printing/overlay/positions_workbook.h"
#include "printing/overlay/screens/overlay_designer_dialog.h"
#include "printing/overlay/screens/positions_import_errors_dialog.h"
#include "printing/render/pdf_output.h"
#include "printing/screens/print_outputs.h"
#include "printing/templates/overlay_positions.h"
#include "core/text/translation.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/kit_labels.h"

namespace tesvar {

// Makes a one-page PDF of the calibration grid at the template's paper size. PDF pages are
// measured in points, 72 to the inch, so paper 210 mm wide becomes a page of about 595 points.
QByteArray calibrationSheetPdf(const PrintTemplate& t) {
    const double w = paperWidthMm(t), h = paperHeightMm(t);
    CalibrationGridPainter grid;
    grid.scale = 1;  // the painter works in millimetres here
    grid.paperWidthMm = w;
    grid.paperHeightMm = h;
    grid.family = printFontFamily(t);
    PdfPage page;
    page.widthPt = w * kPointsPerMm;
    page.heightPt = h * kPointsPerMm;
    page.paint = [grid, w, h](QPainter& p) {
        // Makes one painter unit a millimetre, as grid.scale = 1 expects. Without it a 210 mm grid
        // would span 210 points, about 74 mm on paper, and the numbers read from the sheet would
        // be wrong.
        p.scale(kPointsPerMm, kPointsPerMm);
        grid.paint(p, QSizeF(w, h));
    };
    return writePdfPages({page}, QStringLiteral("Document"));
}

// This form makes its own OptionRows, as a child of the section, and passes their changes on
// through notify().
PrePrintedSection::PrePrintedSection(PrintTemplate& t, PrePrintedSectionHooks hooks, QWidget* parent)
    : QWidget(parent), hooks_(std::move(hooks)), rows_(new OptionRows(t, this)), template_(t) {
    rows_->changed = [this] { notify(); };
    build();
}

// This form borrows rows that must outlive the section. Their changed handler is left alone, so an
// edit in a number box is reported to whoever set that handler and not through this section's
// notify().
PrePrintedSection::PrePrintedSection(OptionRows& rows, PrePrintedSectionHooks hooks, QWidget* parent)
    : QWidget(parent), hooks_(std::move(hooks)), rows_(&rows), template_(rows.optionTemplate()) {
    build();
}

// The hook receives the text untranslated; only the built-in toast translates it here.
void PrePrintedSection::toast(const std::string& text, bool error) {
    if (const auto show = hooks_.toast) show(this, text, error);
    else showToast(this, tesvar::tr(text), error);
}

void PrePrintedSection::openDesigner() {
    QPointer<PrePrintedSection> self(this);
    // Hooks are called through copies: a section deleted while one runs must not free the running one.
    if (const auto open = hooks_.openDesigner) {
        open();
    } else {
        OverlayDesignerDialog dialog(template_, window());
        dialog.exec();
    }
    // The designer may have run for a long time in its own event loop; nothing of the section may
    // be touched if it was deleted meanwhile.
    if (!self) return;
    rebuild();  // whatever the designer's answer, the rows show the options as they are now
    notify();
}

void PrePrintedSection::exportPositions() {
    // A name given by the hook goes before the one stored in the template.
    const std::string name = hooks_.templateName ? hooks_.templateName() : template_.name;
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Without a documents folder the suggestion is the bare file name, not a path starting with a
    // slash.
    const std::string suggested = (folder.isEmpty() ? std::string() : folder.toStdString() + "/") + positionsFileName(name);
    QPointer<PrePrintedSection> self(this);
    std::optional<std::string> path;
    if (const auto choose = hooks_.chooseWorkbookSavePath) {
        path = choose(this, suggested);
    } else {
        const QString chosen = QFileDialog::getSaveFileName(this, trq("تصدير المواضع إلى إكسل"), QString::fromStdString(suggested),
                                                            QStringLiteral("Excel (*.xlsx)"));
        if (!chosen.isEmpty()) path = chosen.toStdString();
    }
    // No path and an empty path both mean the user cancelled, which ends quietly without a
    // message.
    if (!self || !path || path->empty()) return;
    const PositionsFileOutcome outcome = exportPositionsWorkbookTo(template_, *path);
    toast(outcome.message, !outcome.ok);
}

void PrePrintedSection::importPositions() {
    QPointer<PrePrintedSection> self(this);
    std::optional<std::string> path;
    if (const auto choose = hooks_.chooseWorkbookToImport) {
        path = choose(this);
    } else {
        const QString chosen = QFileDialog::getOpenFileName(this, trq("استيراد المواضع من إكسل"), QString(),
                                                            QStringLiteral("Excel (*.xlsx)"));
        if (!chosen.isEmpty()) path = chosen.toStdString();
    }
    if (!self || !path || path->empty()) return;
    const PositionsFileOutcome outcome = importPositionsFromPath(template_, *path);
    if (!outcome.import.errors.empty()) {
        // All or nothing: the template is as it was, the errors are shown together.
        if (const auto show = hooks_.showImportErrors) show(this, outcome.import.errors);
        else showImportErrors(this, outcome.import.errors);
        return;
    }
    if (!self) return;
    // Only a successful import rebuilds the rows and reports a change. A failure that lists no
    // errors just shows its message.
    if (outcome.ok) {
        rebuild();
        notify();
    }
    toast(outcome.message, !outcome.ok);
}

void PrePrintedSection::chooseBookImage() {
    QPointer<PrePrintedSection> self(this);
    std::optional<std::string> path;
    if (const auto choose = hooks_.chooseBookImageFile) {
        path = choose(this);
    } else {
        const QString chosen = QFileDialog::getOpenFileName(this, trq("صورة الدفتر"), QString(),
                                                            trq("صور") + QStringLiteral(" (*.png *.jpg *.jpeg *.webp *.bmp)"));
        if (!chosen.isEmpty()) path = chosen.toStdString();
    }
    if (!self || !path || path->empty()) return;
    // The returned text is a failure message; no value means the picture was stored.
    if (const auto failure = storeBookImage(template_, hooks_.gateway, std::filesystem::path(*path))) {
        toast(*failure, true);  // ovl_bg_path keeps its value
        return;
    }
    QTimer::singleShot(0, this, [this] { rebuild(); });  // not from inside the button's own click
    // Runs before the queued rebuild, so the handler sees the new option while the section still
    // shows its old widgets.
    notify();
}

void PrePrintedSection::printCalibrationSheet() {
    // With the grid already on, nothing is rebuilt or reported and printing starts directly.
    if (!showGrid) {
        showGrid = true;  // the preview shows what is printed
        QTimer::singleShot(0, this, [this] { rebuild(); });
        notify();
    }
    // The hook takes over the whole job: the code below, with its failure message, is not reached.
    if (const auto print = hooks_.printCalibrationSheet) return print(template_);
    QPointer<PrePrintedSection> self(this);
    std::optional<std::string> failure;
    try {
        printOutputs()->printPdf(window(), calibrationSheetPdf(template_), "Document");
    } catch (const std::exception& e) {
        failure = e.what();
    }
    // The message waits until printing is over and is dropped when the section no longer exists.
    if (self && failure) toast("تعذّرت الطباعة: " + *failure, true);
}

// Runs once, from either constructor, after rows_ and template_ are set. The heading and the main
// switch are placed outside body_, so they survive every rebuild().
void PrePrintedSection::build() {
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(kitLabel(LabelRole::heading, trq("الورق المطبوع مسبقاً")));
    QPointer<PrePrintedSection> self(this);
    root->addWidget(optionSwitchRow(*rows_, "pre_printed", "الدفتر مطبوع مسبقاً — يُطبع ما يُكتب فقط",
                                    {.afterToggle = [self](bool on) {
                                        if (!self) return;
                                        // Seeding comes before the rebuild so that the new boxes
                                        // already show the seeded positions.
                                        if (on) seedOverlayPositions(self->template_);  // off keeps every position
                                        self->rebuild();
                                    }}));
    // An empty placeholder: rebuild() works by replacing an existing body, so the first call needs
    // one too.
    body_ = new QWidget;
    new QVBoxLayout(body_);
    body_->layout()->setContentsMargins(0, 0, 0, 0);
    root->addWidget(body_);
    rebuild();
}

void PrePrintedSection::notify() {
    const auto handler = changed;
    if (handler) handler();
}

OptionNumberBox* PrePrintedSection::numberBox(const std::string& key, double fallback) {
    // The rows keep every box of an option in step (the code's width and side); the typing box keeps its text.
    auto* box = new OptionNumberBox(*rows_, key, fallback);
    box->setFixedWidth(74);
    return box;
}

// Adds one field's line: printed or not, X, Y where asked for, and width. A key k uses the options
// ovl_on_k, ovl_x_k, ovl_y_k and ovl_w_k. The key "qr" differs in two of them: ovl_qr for printing
// and ovl_qr_mm for the width.
void PrePrintedSection::addFieldRow(QVBoxLayout* into, const std::string& key, const std::string& label, double x, double y,
                                    double width, bool withY) {
    const bool qr = key == "qr";
    auto* row = new QHBoxLayout;
    auto* printed = new QCheckBox;
    // The search does not stop at the first hit, so for a key present in both tables the row
    // column's default would count.
    const OverlayField* field = nullptr;
    for (const auto* list : {&overlayHeaderFields(), &overlayRowColumns()})
        for (const OverlayField& f : *list)
            if (f.key == key) field = &f;
    const std::string printedKey = qr ? std::string("ovl_qr") : "ovl_on_" + key;
    // When the option is not set, the code starts off, a field from the tables takes its own
    // default, and a key found in neither table starts on.
    printed->setChecked(template_.getOptionBool(printedKey, qr ? false : (field ? field->onByDefault : true)));
    printed_[key] = printed;
    // Short words read differently here: «م» is the row number (not "PM"), «ص» the Y box (not "AM"), «عرض»
    // the width (not "Show").
    const auto shown = [](std::string_view context, std::string_view arabic) {
        return QString::fromStdString(tesvar::tr(context, arabic));
    };
    auto* name = new QLabel(shown("field", label));
    name->setFixedWidth(108);
    if (!printed->isChecked()) name->setStyleSheet("color: #5B6672;");
    // clicked comes only from the user, unlike toggled, so the setChecked above cannot write the
    // option back.
    connect(printed, &QCheckBox::clicked, this, [this, printedKey, qr](bool on) {
        template_.setOption(printedKey, on);
        if (qr) QTimer::singleShot(0, this, [this] { rebuild(); });  // hides the code's rows (not from inside their own click)
        else rebuild();
        notify();
    });
    row->addWidget(printed);
    row->addWidget(name);
    row->addWidget(new QLabel(shown("position", "س")));
    row->addWidget(numberBox(qr ? "ovl_x_qr" : "ovl_x_" + key, x));
    if (withY) {
        row->addWidget(new QLabel(shown("position", "ص")));
        row->addWidget(numberBox(qr ? "ovl_y_qr" : "ovl_y_" + key, y));
    }
    row->addWidget(new QLabel(shown("size", "عرض")));
    row->addWidget(numberBox(qr ? "ovl_qr_mm" : "ovl_w_" + key, width));
    row->addStretch();
    into->addLayout(row);
}

// Replaces the body with one made from the template's present options. Pointers to widgets of the
// old body, such as those from printedBox(), must not be kept across this call.
void PrePrintedSection::rebuild() {
    QWidget* old = body_;
    body_ = new QWidget;
    auto* lay = new QVBoxLayout(body_);
    lay->setContentsMargins(0, 0, 0, 0);
    static_cast<QVBoxLayout*>(layout())->replaceWidget(old, body_);
    // Has to come before the deletion, or the rows would be left holding boxes that no longer
    // exist; borrowed rows live on after this body.
    rows_->forgetWithin(old);
    old->hide();
    old->deleteLater();
    // Cleared before the early return below, so that with pre_printed off the members hold null
    // and not widgets about to be deleted.
    printed_.clear();
    bookText_ = nullptr;
    bookChoose_ = nullptr;
    bookRemove_ = nullptr;
    design_ = nullptr;
    // The switch is not recreated with the body, so its value is brought in line here when the
    // option was changed elsewhere, for example by an import.
    if (auto* sw = prePrintedSwitch()) sw->setValue(template_.getOptionBool("pre_printed"));
    if (!template_.getOptionBool("pre_printed")) return;
    QPointer<PrePrintedSection> self(this);

    auto* note = new QLabel(trq("دفترُ العميل مطبوعٌ في مطبعة: الإطارُ والشعارُ وأسماءُ الأعمدة على الورقة قبل أن تصل الطابعة. "
                                "فلا يُرسم منها شيء، ويُوضع كلُّ حقلٍ بموضعه بالمليمتر من الحافّة اليسرى ومن أعلى الورقة. "
                                "اضبط المقاسَ أوّلاً، ثمّ اطبع ورقةَ المعايرة على دفترٍ فارغ واقرأ منها أرقامَ كلِّ خانة."));
    note->setWordWrap(true);
    lay->addWidget(note);
    auto* design = new QPushButton(trq("صمّم على الشبكة — كورقة إكسل"));
    design_ = design;
    connect(design, &QPushButton::clicked, this, [this] { openDesigner(); });
    lay->addWidget(design);

    auto* calibration = new QHBoxLayout;
    auto* print = new QPushButton(trq("اطبع ورقة معايرة"));
    connect(print, &QPushButton::clicked, this, [this] { printCalibrationSheet(); });
    auto* grid = new QCheckBox(trq("أظهر الشبكة في المعاينة"));
    // showGrid is a member and not a template option, so it survives a rebuild but is not written
    // to the template here.
    grid->setChecked(showGrid);
    connect(grid, &QCheckBox::clicked, this, [this](bool on) {
        showGrid = on;
        notify();
    });
    calibration->addWidget(print);
    calibration->addWidget(grid);
    calibration->addStretch();
    lay->addLayout(calibration);

    auto* workbook = new QHBoxLayout;
    auto* exportButton = new QPushButton(trq("تصدير المواضع إلى إكسل"));
    auto* importButton = new QPushButton(trq("استيراد المواضع من إكسل"));
    connect(exportButton, &QPushButton::clicked, this, [this] { exportPositions(); });
    connect(importButton, &QPushButton::clicked, this, [this] { importPositions(); });
    workbook->addWidget(exportButton);
    workbook->addWidget(importButton);
    workbook->addStretch();
    lay->addLayout(workbook);

    // The stored path alone decides the wording and whether there is a remove button; the file
    // itself is not checked here.
    const bool hasImage = !template_.getOptionText("ovl_bg_path").empty();
    auto* book = new QHBoxLayout;
    bookText_ = new QLabel(trq(hasImage ? "صورة الدفتر مضبوطة" : "صورة الدفتر الفارغ (للمعاينة فقط — لا تُطبع)"));
    bookChoose_ = new QPushButton(trq(hasImage ? "تغيير" : "اختيار"));
    connect(bookChoose_, &QPushButton::clicked, this, [this] { chooseBookImage(); });
    book->addWidget(bookText_);
    book->addWidget(bookChoose_);
    if (hasImage) {
        bookRemove_ = new QPushButton(trq("إزالة"));
        connect(bookRemove_, &QPushButton::clicked, this, [this] {
            // Only the option is changed by this handler; the picture file is left where it is.
            template_.setOption("ovl_bg_path", "");
            QTimer::singleShot(0, this, [this] { rebuild(); });
            notify();
        });
        book->addWidget(bookRemove_);
    }
    book->addStretch();
    lay->addLayout(book);

    auto numberRow = [&](const std::string& label, const std::string& key, double fallback) {
        lay->addWidget(optionNumberRow(*rows_, key, label, {.fallback = fallback, .boxWidth = 74}));
    };
    numberRow("ارتفاع الحرف (مم)", "ovl_font_mm", 3.2);
    lay->addWidget(kitLabel(LabelRole::heading, trq("سطور الأصناف")));
    // The three fallbacks belong together: 7 rows of 6 mm make a block 42 mm high, set by a first
    // row 66 mm from the top.
    numberRow("أول سطر — من أعلى (مم)", "ovl_rows_y", 66);
    numberRow("ارتفاع الصف (مم)", "ovl_row_h", 6);
    numberRow("عدد السطور في الورقة", "ovl_rows_n", 7);
    // Item columns get no Y box, because their height on the page comes from the row numbers
    // above; the 0 passed for y goes unused.
    for (const OverlayField& f : overlayRowColumns())
        addFieldRow(lay, std::string(f.key), std::string(f.label), f.x, 0, f.width, false);
    lay->addWidget(kitLabel(LabelRole::heading, trq("حقول الورقة")));
    for (const OverlayField& f : overlayHeaderFields())
        addFieldRow(lay, std::string(f.key), std::string(f.label), f.x, f.y, f.width, true);

    // ovl_qr can be changed in two places, this switch and the check box in the code's own row,
    // and both lead to a rebuild.
    lay->addWidget(optionSwitchRow(*rows_, "ovl_qr", "رمز الفوترة الإلكترونية على الورقة", {.afterToggle = [self](bool) {
                                       if (self) self->rebuild();  // the old rows are deleted from the event loop
                                   }}));
    // These rows exist only while the code is on, so the check box in them can only turn it off;
    // turning it on again takes the switch above.
    if (template_.getOptionBool("ovl_qr")) {
        addFieldRow(lay, "qr", "موضع الرمز", 200, 100, 22, true);
        // The side edits the same option as the width box of the row above, so the two fallbacks
        // of 22 must stay equal.
        numberRow("ضلع الرمز (مم)", "ovl_qr_mm", 22);
    }
}

// Updates through the rows without making new widgets. The printed check boxes are plain ones not
// created through rows_, so a change to their options needs rebuild().
void PrePrintedSection::syncBoxes() {
    rows_->syncRows();
}

// Gives null for an unknown key, for every field while pre_printed is off, and for "qr" while the
// code is off.
QCheckBox* PrePrintedSection::printedBox(const std::string& key) const {
    const auto it = printed_.find(key);
    return it == printed_.end() ? nullptr : it->second;
}

}  // namespace tesvar
