/*
 * Shows the labels to be printed, lets the user change items, copies, template and size, and sends
 * the result to a label printer, an A4 sheet or a PDF. LabelPrintState holds the data: a handler
 * changes it and then calls redraw, which pushes it back into the widgets, so no widget is the
 * source of truth. Loading, listing printers and direct printing run on a worker and come back
 * through callbacks. A print command sets the shared busy flag in printLabels, and its paths
 * finish in endPrint, which clears it. Dialogs run their own event loop, so code after them first
 * checks that the screen still exists.
 */
#include "printing/labels/screens/label_print_screen.h"

#include <QDialog>
#include <QFile>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/format/numbers.h"
#include "core/text/translation.h"
#include "inventory/catalogue/item_service.h"
#include "printing/print/print_service.h"
#include "printing/screens/print_outputs.h"
#include "printing/templates/template_store.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/leave_question.h"
#include "ui/widgets/pickers.h"
#include "ui/widgets/state/action_runner_core.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {

namespace {

QString labelPrintQtr(std::string_view arabic) { return QString::fromStdString(tesvar::tr(arabic)); }

// The sheet as the screen shows it: labels at 3.78 pixels a millimetre, 6 apart, `columns` to a row, in the
// reading direction of the interface.
class LabelSheetView : public QWidget {
public:
    // Takes the labels and fixes the widget's size, which the surrounding scroll area relies on.
    // The first run's label gives the cell size for the whole sheet. Seven labels of 189 by 113.4
    // in 3 columns need 3 rows, so the width is 195 * 3 + 20 = 605 and the height is 3 * 119.4 +
    // 20 = 378.2, rounded up to 379.
    void setLabels(std::vector<LabelRun> runs, int columns) {
        runs_ = std::move(runs);
        // At least one column, because the row count here and the positions in paintEvent divide
        // by it.
        columns_ = std::max(1, columns);
        const int n = labelCount(runs_);
        // Stands in while there are no labels: 50 by 30 mm at 3.78 pixels a millimetre, the same
        // size redraw falls back to.
        QSizeF cell(189, 113.4);
        if (!runs_.empty()) cell = runs_.front().label->sizePx();
        const int rows = n == 0 ? 0 : (n + columns_ - 1) / columns_;
        const int w = static_cast<int>(std::ceil((cell.width() + 6) * columns_ + 20));
        // Short sheets keep a height of 300: two rows need only 259, and none would leave 20.
        const int h = std::max(300, static_cast<int>(std::ceil(rows * (cell.height() + 6) + 20)));
        setFixedSize(w, h);
        update();
    }

protected:
    // Draws the runs one after another; index counts across runs, so a new item continues in the
    // row where the last one stopped. With three 189 by 113.4 columns, index 3 is column 0 of row
    // 1: y is 10 + 119.4 + 3 = 132.4, and x is 13 from left to right, or 605 - 10 - 195 + 3 = 403
    // from right to left.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        p.setRenderHint(QPainter::Antialiasing);
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        int index = 0;
        for (const LabelRun& run : runs_)
            for (int c = 0; c < run.copies; ++c, ++index) {
                const QSizeF cell = run.label->sizePx();
                const int col = index % columns_, row = index / columns_;
                const double x = rtl ? width() - 10 - (col + 1) * (cell.width() + 6) + 3 : 10 + col * (cell.width() + 6) + 3;
                // Each label paints from its own origin, so the shift must be undone before the
                // next one or the offsets would add up.
                p.save();
                p.translate(x, 10 + row * (cell.height() + 6) + 3);
                run.label->paint(p);
                p.restore();
            }
    }

private:
    std::vector<LabelRun> runs_;
    int columns_ = 3;
};

// "قالب ملصق جديد": one name field holding the proposal; Enter creates, Escape cancels.
std::optional<std::string> askTemplateName(QWidget* parent, const std::string& proposal, const QColor& accent) {
    // On the heap: a screen closed while the dialog is open takes its child dialog with it.
    QPointer<QDialog> dialog = new QDialog(parent);
    dialog->setWindowTitle(labelPrintQtr("قالب ملصق جديد"));
    auto* layout = new QVBoxLayout(dialog);
    auto* field = new QLineEdit(QString::fromStdString(proposal));
    field->setFixedWidth(320);
    layout->addWidget(field);
    const DialogButtonRow buttons = dialogButtonRow(dialog, "إلغاء", "إنشاء");
    buttons.accept->setStyleSheet(QString("background: %1; color: white;").arg(accent.name()));
    layout->addLayout(buttons.layout);
    const int answer = dialog->exec();
    // A null pointer means the parent was destroyed during exec and took the field with it, so
    // this check has to come before the field is read.
    if (!dialog) return std::nullopt;
    // Copied out before the dialog is deleted, since the field is its child.
    const std::string name = field->text().toStdString();
    delete dialog.data();
    if (answer != QDialog::Accepted) return std::nullopt;
    return name;
}

}  // namespace

LabelSizeField::LabelSizeField(std::function<void(double)> onValue, QWidget* parent)
    : QLineEdit(parent), onValue_(std::move(onValue)) {
    setFixedWidth(62);
    setAlignment(Qt::AlignCenter);
    // textEdited fires for the user's typing but not for setText, so a value written by redraw
    // does not come back as an edit. Text that does not parse is left in the field and passed to
    // nobody.
    connect(this, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (const auto v = parseLabelSizeText(text.toStdString())) onValue_(*v);
    });
}

void LabelSizeField::setValue(double value) {
    // Stored even while the field has the focus, because focusOutEvent writes this value once the
    // typing ends.
    value_ = value;
    if (hasFocus()) return;  // the user's typing stands until they leave the field
    setText(QString::fromStdString(formatNumberTrimmed(value)));
}

// Replaces whatever was typed with the last value set, so unusable text such as "abc" gives way to
// the size in effect, and a usable one gets its standard format.
void LabelSizeField::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    setText(QString::fromStdString(formatNumberTrimmed(value_)));
}

// setup_ is declared before state_ and so is filled first; the permission is read from it and not
// from the moved-from argument. A missing permission check counts as no permission to edit
// settings.
LabelPrintScreen::LabelPrintScreen(LabelScreenSetup setup, QWidget* parent)
    : QWidget(parent), setup_(std::move(setup)),
      state_(setup_.hasPermission && setup_.hasPermission("settings.edit")) {
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    // Two rows: the commands, then the template and its size. In one row they ran past a 1280-wide window
    // and ended behind a scroll bar.
    auto* bar = new ActionBar(this);
    auto* sizes = new ActionBar(this);
    sizes->setObjectName(QStringLiteral("label-size-bar"));
    // The button helper adds to whichever bar this points at. It is switched to the second bar
    // further down, so the order of the calls decides where a button lands.
    ActionBar* into = bar;
    const auto button = [&](const char* icon, std::string_view text, std::function<void()> act) {
        auto* b = new ActionBarButton(kitIcon(icon), tesvar::tr(text), std::move(act), setup_.accent);
        into->addWidget(b);
        return b;
    };
    button("plus", "إضافة مادة", [this] { addLabelItem(); });
    printRoll_ = button("tag", "طباعة على طابعة ملصقات", [this] { printLabels(false); });
    printRoll_->setObjectName("label-print-roll");
    // Direct printing needs the settings store as well as the flag, because the stored printer
    // choice is read from there. Code behind this flag dereferences the store without checking it
    // again.
    state_.directPrinting = setup_.directPrinting && setup_.settings;
    if (state_.directPrinting) {
        const auto [id, name] = storedLabelPrinter(*setup_.settings);
        printer_ = button("printer", tesvar::tr("طابعة الملصقات") + ": " + tesvar::tr(labelPrinterText(id, name)),
                          [this] {
                              if (state_.busy) return;
                              state_.busy = true;  // one choice at a time; the print commands wait for it
                              redraw();
                              // The choice itself is not needed here: pickLabelPrinter has already
                              // saved it and updated the button. The callback only ends the busy
                              // state, also after a dismissal.
                              pickLabelPrinter([this](std::optional<std::string>) { endPrint(); });
                          });
        printer_->setObjectName("label-printer");
    }
    testPdf_ = button("file-text", "حفظ PDF للتجربة", [this] { saveLabelsPdfForTest(); });
    printSheet_ = button("printer", "طباعة على ورق A4", [this] { printLabels(true); });
    // Redraws only when the state reports that the choice took effect.
    templates_ = new DropdownField({}, std::nullopt, [this](std::optional<QVariant> v) {
        if (v && state_.chooseTemplate(v->toLongLong())) redraw();
    }, tesvar::tr("قالب الملصق"));
    templates_->setFixedWidth(240);
    into = sizes;
    sizes->addWidget(templates_);
    const auto sizeField = [&](std::string_view caption, std::string_view unit, const char* key) {
        auto* box = new QWidget;
        auto* row = new QHBoxLayout(box);
        row->setContentsMargins(4, 0, 4, 0);
        // «عرض» beside a size is the width, not "Show".
        row->addWidget(new QLabel(QString::fromStdString(tesvar::tr("size", caption))));
        // Captures by value, as the handler outlives the constructor; key points to a string
        // literal and stays valid. The redraw calls setValue on this same field, which leaves the
        // text alone while it is being typed.
        auto* field = new LabelSizeField([this, key](double v) {
            state_.setLabelSizeOption(key, v);
            redraw();
        });
        row->addWidget(field);
        if (!unit.empty()) row->addWidget(new QLabel(labelPrintQtr(unit)));
        sizes->addWidget(box);
        return field;
    };
    width_ = sizeField("عرض", "مم", "label_width_mm");
    height_ = sizeField("ارتفاع", "مم", "label_height_mm");
    columns_ = sizeField("أعمدة", "", "label_columns");
    saveSize_ = button("device-floppy", "حفظ المقاس", [this] { saveSize(); });
    newTemplate_ = button("plus", "قالب جديد", [this] { createTemplate(); });
    sizes->addStretch();
    count_ = new QLabel;
    count_->setStyleSheet("font-weight: bold; font-size: 12pt; color: #5B6672;");
    sizes->addWidget(count_);
    root->addWidget(bar);
    root->addWidget(sizes);

    error_ = new QWidget;
    auto* errorRow = new QHBoxLayout(error_);
    errorText_ = new QLabel;
    errorText_->setWordWrap(true);
    auto* retry = new QPushButton(labelPrintQtr("إعادة المحاولة"));
    // A retry goes through the same entry point as the first load, which itself decides what is
    // still to be fetched.
    connect(retry, &QPushButton::clicked, this, [this] { initLabelPrintScreen(); });
    errorRow->addWidget(errorText_, 1);
    errorRow->addWidget(retry);
    error_->hide();
    root->addWidget(error_);

    auto* panels = new QHBoxLayout;
    auto* list = new QWidget;
    rows_ = new QVBoxLayout(list);
    rows_->setAlignment(Qt::AlignTop);
    auto* listCard = new SectionCard(tesvar::tr("الأصناف وعدد النسخ"), new ScrollArea(list), setup_.accent);
    listCard->setFixedWidth(330);
    panels->addWidget(listCard);
    sheet_ = new LabelSheetView;
    auto* sheetHolder = new QWidget;
    auto* sheetLayout = new QVBoxLayout(sheetHolder);
    sheetLayout->addWidget(sheet_, 0, Qt::AlignHCenter | Qt::AlignTop);
    panels->addWidget(new SectionCard(tesvar::tr("معاينة الورقة (A4) — التصميم من: النظام ← مصمّم قوالب الطباعة"),
                                      new ScrollArea(sheetHolder), setup_.accent), 1);
    root->addLayout(panels, 1);
    // Comes last because it redraws, and redraw uses the widgets created above.
    initLabelPrintScreen();
}

void LabelPrintScreen::initLabelPrintScreen() {
    if (loadsRunning_ > 0) return;  // a retry while the loads still run would add the items twice
    loadFailure_.clear();
    error_->hide();
    // The workers get copies of these and not the screen, which may be closed while they run.
    DataGateway* gateway = setup_.gateway;
    const PermissionCheck hasPermission = setup_.hasPermission;
    const InventoryContext inventory = setup_.inventory;
    // Counted before the load starts, so that the decrement in loadEnded always has its match.
    ++loadsRunning_;
    runInBackground<std::vector<PrintTemplate>>(
        this, [gateway, hasPermission] { return loadLabelTemplates(gateway, hasPermission); },
        [this](ActionOutcome<std::vector<PrintTemplate>> loaded) {
            if (loaded.ok()) state_.setTemplates(std::move(*loaded.value));
            loadEnded(loaded.ok() ? std::nullopt : std::optional<std::string>(loaded.failure->text));
        });
    // A document takes precedence over a single item when both are set.
    if (setup_.documentId) {
        const std::int64_t documentId = *setup_.documentId;
        ++loadsRunning_;
        runInBackground<InvoiceLabels>(
            this,
            [gateway, inventory, documentId] {
                ItemService items(gateway, inventory);
                return loadInvoiceLabels(gateway, items, documentId);
            },
            [this](ActionOutcome<InvoiceLabels> loaded) {
                if (loaded.ok()) {
                    state_.invoiceNo = loaded.value->invoiceNo;
                    // Items arrive with their own number of copies, so an invoice fills the list
                    // in one go.
                    for (const auto& [item, copies] : loaded.value->items) state_.addItem(item, copies);
                    setup_.documentId.reset();  // a retry does not add them twice
                }
                loadEnded(loaded.ok() ? std::nullopt : std::optional<std::string>(loaded.failure->text));
            });
    } else if (setup_.itemId) {
        const std::int64_t itemId = *setup_.itemId;
        ++loadsRunning_;
        runInBackground<std::optional<Item>>(
            this,
            [gateway, inventory, itemId]() -> std::optional<Item> {
                if (!gateway) throw DbException(std::string(kNoDatabaseMessage));
                ItemService items(gateway, inventory);
                return loadItemLabel(items, itemId);
            },
            [this](ActionOutcome<std::optional<Item>> loaded) {
                if (loaded.ok()) {
                    // The outer optional is the outcome's value, the inner one the item. An item
                    // that was not found counts as a finished load: nothing is added, and a retry
                    // does not ask for it again.
                    if (*loaded.value) state_.addItem(std::move(**loaded.value));
                    setup_.itemId.reset();
                }
                loadEnded(loaded.ok() ? std::nullopt : std::optional<std::string>(loaded.failure->text));
            });
    }
    redraw();
}

// Keeps the first failure and shows it only when the last load has ended, because a retry is
// ignored until then. If the first of two loads fails, the count drops from 2 to 1 and the bar
// stays hidden; when the second ends, it drops to 0 and the bar appears, even if that one
// succeeded.
void LabelPrintScreen::loadEnded(const std::optional<std::string>& failure) {
    --loadsRunning_;
    if (failure && loadFailure_.empty()) loadFailure_ = *failure;
    if (loadsRunning_ == 0 && !loadFailure_.empty()) {
        errorText_->setText(QString::fromStdString(tesvar::tr(loadFailure_)));
        error_->show();
    }
    redraw();
}

void LabelPrintScreen::toast(const std::string& arabic, bool error) { showToast(this, tesvar::tr(arabic), error); }

// Rewrites the widgets from state_ and can be called at any time after construction. Handlers that
// change the state must end with it, or the buttons, count and preview keep showing the old state.
void LabelPrintScreen::redraw() {
    std::vector<DropdownField::Item> entries;
    const bool fresh = state_.selected() && !state_.selected()->id;
    // The unsaved template the screen works with when none is stored: an entry without a value, so the
    // drop-down says what prints instead of showing nothing; choosing it changes nothing.
    if (fresh) entries.push_back({QVariant(), QString::fromStdString(shownLabelTemplateCaption(*state_.selected()))});
    for (const PrintTemplate& t : state_.templates())
        if (t.id) entries.push_back({QVariant::fromValue<qlonglong>(*t.id), QString::fromStdString(shownLabelTemplateCaption(t))});
    templates_->setItems(entries);
    // Set after the items, so the value has an entry to match. The three cases are a stored
    // template, the unsaved one whose entry has an empty value, and no selection at all.
    if (state_.selected() && state_.selected()->id) templates_->setValue(QVariant::fromValue<qlonglong>(*state_.selected()->id));
    else if (fresh) templates_->setValue(QVariant());
    else templates_->setValue(std::nullopt);
    const LabelOptions o = state_.options();
    const PrintTemplate* t = state_.selected() ? &*state_.selected() : nullptr;
    // Without a template, or without the option in it, the fields show 50 by 30 mm.
    width_->setValue(t ? t->getOptionNumber("label_width_mm", 50) : 50);
    height_->setValue(t ? t->getOptionNumber("label_height_mm", 30) : 30);
    columns_->setValue(o.columns);
    printRoll_->setEnabled(state_.canPrint());
    printSheet_->setEnabled(state_.canPrint());
    testPdf_->setEnabled(state_.canPrint());
    // The button exists only with direct printing.
    if (printer_) printer_->setEnabled(!state_.busy);
    saveSize_->setEnabled(state_.canSaveSize());
    newTemplate_->setEnabled(state_.canCreateTemplate());
    const QString refusal = QString::fromStdString(state_.templateCommandsTooltip());
    saveSize_->setToolTip(refusal);
    newTemplate_->setToolTip(refusal);
    count_->setText(QString::fromStdString(tesvar::tr(label_texts::labelCountText(state_.labelCount()))));

    // The rows are rebuilt from scratch because their buttons hold the item's index. Removing row
    // 1 of 3 makes the old row 2 the new row 1, and buttons that were kept would act on the wrong
    // item.
    clearLayout(rows_);
    if (state_.items().empty()) {
        rows_->addWidget(new EmptyStateView("أضف مادة أو افتح الشاشة من فاتورة شراء"));
    }
    for (std::size_t i = 0; i < state_.items().size(); ++i) {
        const auto& entry = state_.items()[i];
        auto* row = new QWidget;
        auto* h = new QHBoxLayout(row);
        auto* name = new QLabel(QString::fromStdString(tesvar::tr(entry.item.name)) + "\n" + QString::fromStdString(entry.item.code));
        h->addWidget(name, 1);
        auto* minus = new QPushButton("−");
        auto* copies = new QLabel(QString::number(entry.copies));
        copies->setStyleSheet("font-weight: bold; font-size: 13pt;");
        auto* plus = new QPushButton("+");
        auto* remove = new QPushButton(kitIcon("trash", QColor(0x9A, 0x3B, 0x2E)), {});
        for (QPushButton* b : {minus, plus, remove}) b->setFixedWidth(30);
        connect(minus, &QPushButton::clicked, this, [this, i] { state_.removeCopy(i); redraw(); });
        connect(plus, &QPushButton::clicked, this, [this, i] {
            // addCopy returns a text only when it has a limit to report; the redraw follows either
            // way.
            if (auto limit = state_.addCopy(i)) showToast(this, tesvar::tr(*limit), true);
            redraw();
        });
        connect(remove, &QPushButton::clicked, this, [this, i] { state_.removeRow(i); redraw(); });
        h->addWidget(minus);
        h->addWidget(copies);
        h->addWidget(plus);
        h->addWidget(remove);
        rows_->addWidget(row);
    }
    // sheet_ is declared as a plain QWidget because its class is local to this source file; the
    // constructor always makes it a LabelSheetView.
    static_cast<LabelSheetView*>(sheet_)->setLabels(state_.labelRuns(setup_.context), o.columns);
}

// Builds from the same label runs as the preview. The A4 form also takes the column count and the
// reading direction, while the label printer form needs neither. An empty result is treated by the
// callers as nothing to print.
std::optional<QByteArray> LabelPrintScreen::buildLabelsPdf(bool a4Sheet) const {
    const auto runs = state_.labelRuns(setup_.context);
    if (a4Sheet)
        return buildLabelSheetPdf(runs, state_.options().columns, std::nullopt,
                                  QGuiApplication::layoutDirection() == Qt::RightToLeft);
    return buildLabelPrinterPdf(runs);
}

void LabelPrintScreen::addLabelItem() {
    if (!setup_.gateway) return;
    SearchPickerOptions<Item> o;
    o.title = "اختيار مادة";
    o.accent = setup_.accent;
    DataGateway* gateway = setup_.gateway;
    const InventoryContext inventory = setup_.inventory;
    o.load = [gateway, inventory](const std::string& text) {
        ItemService items(gateway, inventory);
        ItemSearchOptions search;
        search.text = text;
        return items.searchItems(search);
    };
    o.labelOf = [](const Item& i) { return i.code + " - " + tesvar::tr(i.name); };
    // The picker can stay open while the screen is closed, so no member may be used until this
    // pointer has been checked.
    QPointer<LabelPrintScreen> self(this);
    const auto picked = showSearchPicker<Item>(this, o);
    if (!self || !picked) return;  // closed meanwhile, or nothing chosen
    std::optional<Item> full;
    // The picked item comes from the search list, so it is read again by its identifier. The
    // search result is used only when it has no identifier or the second read finds nothing.
    if (picked->id) {
        ItemService items(gateway, inventory);
        full = items.getItemById(*picked->id);
    }
    state_.addItem(full ? *full : *picked);
    redraw();
}

void LabelPrintScreen::savePdf(const QByteArray& pdf) {
    const auto path = printOutputs()->askSavePath(this, suggestedPdfPath(std::string(label_texts::kPdfFileName)));
    // The user dismissed the file dialog, which is no error and needs no message.
    if (!path) return;
    QFile file(QString::fromStdString(*path));
    // A short write, for instance on a full disk, counts as a failure just like a file that does
    // not open.
    if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size()) {
        showToast(this, tesvar::tr("تعذّر حفظ الملف"), true);
        return;
    }
}

// The returned function runs on a worker, so it holds a copy of the setup's function or a pointer
// to the printer, not the screen.
std::function<std::vector<PrinterInfo>()> LabelPrintScreen::printerLister() const {
    if (setup_.listPrinters) return setup_.listPrinters;
    DirectPrinter* printer = &directPrinter();
    return [printer] { return printer->listInstalledPrinters(); };
}

void LabelPrintScreen::endPrint() {
    state_.busy = false;
    redraw();
}

// Entry point of both print commands. It takes the busy flag, and each path from here must reach
// endPrint, or the print commands stay blocked.
void LabelPrintScreen::printLabels(bool a4Sheet) {
    if (state_.busy) return;
    state_.busy = true;
    redraw();
    if (a4Sheet || !state_.directPrinting) return printThroughDialog(a4Sheet);
    const auto [id, name] = storedLabelPrinter(*setup_.settings);
    if (!id.empty()) return printOnChosenPrinter();
    // No printer chosen on this device yet: the choice first, then on in the same command.
    pickLabelPrinter([this](std::optional<std::string> picked) {
        // A dismissed dialog or an empty identifier ends the command without printing.
        if (!picked || picked->empty()) return endPrint();
        printOnChosenPrinter();
    });
}

void LabelPrintScreen::printOnChosenPrinter() {
    const auto [id, name] = storedLabelPrinter(*setup_.settings);
    // The stored "*" stands for the print dialog, so the direct printer is not tried.
    if (id == "*") return printThroughDialog(false);
    // The job runs on a worker: the screen stays usable while a slow printer is waited for, and the busy
    // flag keeps a second print from starting. The labels are taken as they are drawn now.
    DirectPrinter* printer = &directPrinter();
    std::vector<LabelRun> runs = state_.labelRuns(setup_.context);
    runInBackground<DirectLabelResult>(
        this, [printer, id, name, runs = std::move(runs)] { return printLabelsDirect(*printer, id, name, runs); },
        [this](ActionOutcome<DirectLabelResult> sent) {
            if (!sent.ok()) {
                toast(label_texts::printFailed(sent.failure->text), true);
                return endPrint();
            }
            // Failures reported by the printer are shown here too; only the fallback outcome goes
            // on. The busy flag stays set across that step, and printThroughDialog clears it.
            if (sent.value->outcome != PrintOutcome::fallback) {
                toast(sent.value->toast, sent.value->error);
                return endPrint();
            }
            printThroughDialog(false);  // nothing printable at the printer's own size: the dialog instead
        });
}

// Works in three steps: the PDF is built at once, the printers are listed on a worker, and the
// dialog opens in the callback. The PDF comes first so that an empty or failing job ends before
// any printer is asked.
void LabelPrintScreen::printThroughDialog(bool a4Sheet) {
    std::optional<QByteArray> pdf;
    try {
        pdf = buildLabelsPdf(a4Sheet);
    } catch (const std::exception& e) {
        toast(label_texts::printFailed(e.what()), true);
        return endPrint();
    }
    if (!pdf) {
        toast(std::string(label_texts::kNoLabels), true);
        return endPrint();
    }
    runInBackground<std::vector<PrinterInfo>>(
        this, printerLister(), [this, pdf = std::move(*pdf), a4Sheet](ActionOutcome<std::vector<PrinterInfo>> listed) {
            // A listing that failed or ran out of time goes on to the dialog; only a certain "none" stops.
            if (listed.ok() && listed.value->empty()) {
                toast(std::string(label_texts::kNoPrinterInstalled), true);
                return endPrint();
            }
            QPointer<LabelPrintScreen> self(this);
            const std::string jobName = a4Sheet ? "Tesvar labels A4" : "Tesvar labels";
            // Kept in a local and shown only after the check below, because the toast needs a
            // screen that still exists.
            std::optional<std::string> failure;
            try {
                // The returned flag is not used: a cancelled job and a printed one both end
                // quietly.
                if (setup_.printPdf) setup_.printPdf(this, pdf, jobName);
                else printOutputs()->printPdf(this, pdf, jobName);
            } catch (const PrintTimeout&) {
                failure = std::string(label_texts::kPrintTimeout);
            } catch (const std::exception& e) {
                failure = label_texts::printFailed(e.what());
            }
            if (!self) return;  // the dialog outlived the screen
            if (failure) toast(*failure, true);
            endPrint();
        });
}

// Reached only with direct printing on, so the settings store and the printer button both exist.
// Unless the screen is gone, done is called on each path, since the callers clear the busy flag
// from it.
void LabelPrintScreen::pickLabelPrinter(std::function<void(std::optional<std::string>)> done) {
    runInBackground<std::vector<PrinterInfo>>(
        this, printerLister(), [this, done = std::move(done)](ActionOutcome<std::vector<PrinterInfo>> listed) {
            // A failed or slow listing counts as no printers.
            const std::vector<PrinterInfo> printers = listed.ok() ? std::move(*listed.value) : std::vector<PrinterInfo>{};
            QPointer<LabelPrintScreen> self(this);
            // The option buttons write to this by reference, which works because exec does not
            // return until the dialog has closed.
            std::optional<std::string> chosen;
            {
                // On the heap: a screen closed while the dialog is open takes its child dialog with it.
                QPointer<QDialog> dialog = new QDialog(this);
                dialog->setObjectName("label-printer-pick");
                dialog->setWindowTitle(labelPrintQtr("اختر طابعة الملصقات"));
                auto* layout = new QVBoxLayout(dialog);
                QDialog* shown = dialog;
                const auto option = [&](const QString& text, std::string id) {
                    auto* b = new QPushButton(text);
                    connect(b, &QPushButton::clicked, shown, [&chosen, shown, id] {
                        chosen = id;
                        shown->accept();
                    });
                    layout->addWidget(b);
                };
                option(labelPrintQtr("بلا طابعة — تُفتح نافذة الطباعة"), "");
                if (printers.empty()) layout->addWidget(new QLabel(labelPrintQtr("لم يُعثر على طابعات مثبّتة على هذا الجهاز")));
                for (const PrinterInfo& p : printers) option(QString::fromStdString(p.name), p.id);
                const int answer = dialog->exec();
                // Dismissing the dialog gives no choice, which differs from the first option,
                // whose identifier is an empty string.
                if (answer != QDialog::Accepted || !dialog) chosen.reset();
                delete dialog.data();
            }
            if (!self) return;  // closed while the dialog was open
            if (!chosen) return done(std::nullopt);
            std::string message;
            try {
                message = saveLabelPrinterChoice(*setup_.settings, *chosen, printers);
            } catch (const std::exception& e) {
                toast(e.what(), true);
                return done(std::nullopt);
            }
            // Read back from the store, so the caption and the caller get what was actually saved,
            // not the raw choice.
            const auto [id, name] = storedLabelPrinter(*setup_.settings);
            static_cast<ActionBarButton*>(printer_)->setText(
                QString::fromStdString(tesvar::tr("طابعة الملصقات") + ": " + tesvar::tr(labelPrinterText(id, name))));
            toast(message);
            done(id);
        });
}

// Saves the label printer form, not the A4 sheet. The busy flag keeps printLabels from starting
// while the file dialog is open; with no labels nothing is saved.
void LabelPrintScreen::saveLabelsPdfForTest() {
    state_.busy = true;
    try {
        if (const auto pdf = buildLabelsPdf(false)) savePdf(*pdf);
    } catch (const std::exception& e) {
        showToast(this, tesvar::tr(e.what()), true);
    }
    state_.busy = false;
    redraw();
}

// Returns true at once when no size edit is pending; otherwise the answer to the question decides.
bool LabelPrintScreen::confirmLeave() {
    if (!state_.hasUnsavedSize()) return true;
    return askLeave ? askLeave(kLeaveQuestion) : confirmLeaveWork(this, kLeaveQuestion);
}

void LabelPrintScreen::saveSize() {
    PrintTemplateStore store(setup_.gateway, setup_.hasPermission);
    const std::string toast = state_.saveLabelTemplateSize(store);
    // Success is recognised by the first word of the untranslated message; any other text shows as
    // an error. Rewording the success message in the state class therefore means changing the
    // prefix here as well.
    showToast(this, tesvar::tr(toast), toast.rfind("حُفظ", 0) != 0);
    redraw();
}

void LabelPrintScreen::createTemplate() {
    QPointer<LabelPrintScreen> self(this);
    const auto name = askTemplateName(this, state_.proposedTemplateName(), setup_.accent);
    if (!self || !name) return;  // closed meanwhile, or cancelled
    PrintTemplateStore store(setup_.gateway, setup_.hasPermission);
    // The state gets a way to load the templates again, so the list can include the new one
    // without the state knowing the gateway.
    const std::string toast = state_.createLabelTemplate(store, *name, [this] {
        return loadLabelTemplates(setup_.gateway, setup_.hasPermission);
    });
    // An empty message means there is nothing to report. Otherwise the opening word separates
    // success from error, as in saveSize.
    if (!toast.empty()) showToast(this, tesvar::tr(toast), toast.rfind("أُنشئ", 0) != 0);
    redraw();
}

}  // namespace tesvar
