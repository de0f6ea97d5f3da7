/*
 * Writes the template workbook for counting and builds three modal dialogs: the summary of a read
 * count file, the list of uncounted items and the quick count of one warehouse. The first two only
 * present data handed to them and keep the user's choice in a member that is read after exec().
 * The quick count owns a PhysicalCountState: typing goes straight into the state, refresh()
 * rebuilds the rows from it, and execute() runs preview, confirmation and settlement in that
 * order. What the state has to say travels in its toast, which is shown once and then cleared.
 */
#include "inventory/screens/stock_count_dialogs.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <xlsxwriter.h>

#include "core/errors/errors.h"
#include "core/format/counted.h"
#include "core/format/numbers.h"
#include "core/text/translation.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/kit_labels.h"
#include "ui/widgets/state/colors.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {

namespace {

const QColor kStockCountGrey(0x75, 0x75, 0x75);

// The area takes ownership of `content`, and being resizable it stretches the content to the width
// of the viewport. The area itself has no parent yet; it gets one when the caller adds it to a
// layout.
QScrollArea* scrolling(QWidget* content, int height) {
    auto* area = new QScrollArea;
    area->setWidgetResizable(true);
    area->setWidget(content);
    area->setMinimumHeight(height);
    return area;
}

}  // namespace

// workbook_new() only sets up the workbook in memory. The file is written by workbook_close(),
// which also frees the book whether or not it succeeds, so `book`, `sheet` and `bold` must not be
// used after it. A path that cannot be written therefore shows up at the close, as the second
// exception.
void writeCountTemplate(const std::string& path, const std::vector<std::vector<std::string>>& rows) {
    lxw_workbook* book = workbook_new(path.c_str());
    if (!book) throw DbException("تعذّر حفظ الملف", "cannot create " + path);
    lxw_worksheet* sheet = workbook_add_worksheet(book, "نموذج استيراد الجرد");
    worksheet_right_to_left(sheet);
    lxw_format* bold = workbook_add_format(book);
    format_set_bold(bold);
    const char* const headers[] = {"الباركود", "الكمية المجرودة", "اسم الصنف", "الوحدة"};
    for (lxw_col_t c = 0; c < 4; ++c) worksheet_write_string(sheet, 0, c, headers[c], bold);
    lxw_row_t r = 1;
    for (const auto& row : rows) {
        // An empty cell is skipped but keeps its place: {"123", "", "Tea"} fills columns 0 and 2
        // and leaves column 1 blank. The row number advances even if a whole row is empty.
        for (std::size_t c = 0; c < row.size(); ++c)
            if (!row[c].empty()) worksheet_write_string(sheet, r, static_cast<lxw_col_t>(c), row[c].c_str(), nullptr);
        ++r;
    }
    if (workbook_close(book) != LXW_NO_ERROR) throw DbException("تعذّر حفظ الملف", "cannot write " + path);
}

// ---- The count-file import ----

CountFileImportDialog::CountFileImportDialog(const CountFileImport& file, QColor accent, std::function<void()> printUnknown,
                                             QWidget* parent)
    : QDialog(parent), replace_(file.startsOnReplace()) {
    setObjectName(QStringLiteral("count-file-import"));
    setWindowTitle(trq("استيراد ملف الجرد") + QStringLiteral(" — ") + qs(file.fileName));
    setMinimumWidth(460);
    auto* column = new QVBoxLayout(this);
    for (const auto& [name, value] : file.figures()) {
        auto* row = new QHBoxLayout;
        row->addWidget(kitLabel(LabelRole::text, trq(name)), 1);
        // The colour goes by the untranslated name, so these literals must stay equal to the names
        // figures() returns. A name that matches none of them passes no colour to the label.
        std::optional<QColor> colour;
        if (name == "أصناف تطابقت") colour = kPaidMarkColor;
        else if (name == "باركود يحمله أكثر من صنف") colour = kSoonMarkColor;
        else if (name == "باركود لا صنف له هنا" || name == "أسطر غير مقروءة") colour = kRemoveMarkColor;
        auto* figure = kitLabel(LabelRole::boldRowText, qs(value), colour);
        figure->setWordWrap(true);
        row->addWidget(figure);
        column->addLayout(row);
    }
    if (const std::string warning = file.warning(); !warning.empty()) {
        auto* note = kitLabel(LabelRole::boldRowText, qs(tesvar::tr(warning)), kSoonMarkColor);
        note->setWordWrap(true);
        note->setObjectName(QStringLiteral("repeat-warning"));
        column->addWidget(note);
    }
    auto* add = new QRadioButton(trq("تُضاف إلى ما عُدّ — ملفٌّ آخر لرفوفٍ أخرى"));
    auto* replace = new QRadioButton(trq("تحلّ محلّ ما عُدّ لهذه الأصناف — إعادة الملف بعد تصحيحه"));
    add->setObjectName(QStringLiteral("choice-add"));
    replace->setObjectName(QStringLiteral("choice-replace"));
    (replace_ ? replace : add)->setChecked(true);
    auto* group = new QButtonGroup(this);
    group->addButton(add);
    group->addButton(replace);
    // Watching one button is enough. The two exclude each other, so choosing "add" unchecks
    // "replace" and this runs with false. The preset above happens before the connection, and
    // replace_ already holds that same value from the initializer list.
    connect(replace, &QRadioButton::toggled, this, [this](bool on) { replace_ = on; });
    column->addWidget(add);
    column->addWidget(replace);
    const auto missing = file.notImported();
    if (!missing.empty()) {
        column->addWidget(kitLabel(LabelRole::strongText, trq("لم يُستورد — اعدده يدوياً أو صحّح باركوده:")));
        auto* list = new QWidget;
        auto* lines = new QVBoxLayout(list);
        for (const auto& [entry, reason] : missing)
            lines->addWidget(kitLabel(LabelRole::text, qs(entry) + QStringLiteral(" — ") + qs(tesvar::tr(reason))));
        lines->addStretch();
        column->addWidget(scrolling(list, 120), 1);
    }
    auto* buttons = new QHBoxLayout;
    // Unreadable lines alone do not bring up this button; it takes at least one unknown or
    // ambiguous code. An empty callback makes the click do nothing.
    if (!file.match.unknownCodes.empty() || !file.match.ambiguousCodes.empty()) {
        auto* print = new QPushButton(trq("طباعة ما لم يُعرف"));
        connect(print, &QPushButton::clicked, this, [printUnknown] {
            if (printUnknown) printUnknown();
        });
        buttons->addWidget(print);
    }
    buttons->addStretch();
    auto* cancel = new QPushButton(trq("إلغاء"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    auto* apply = new QPushButton(qs(fillPlaceholders(tesvar::tr("استيراد {}"), {tesvar::countText(static_cast<std::int64_t>(file.match.itemQuantities.size()), kStockItemsNoun)})));
    apply->setObjectName(QStringLiteral("import"));
    setButtonRole(apply, ButtonRole::primary);
    apply->setStyleSheet(QStringLiteral("background: %1; color: white;").arg(accent.name()));
    // With no matched item there is nothing to import, so the dialog can only be cancelled.
    apply->setEnabled(!file.match.itemQuantities.empty());
    apply->setDefault(true);
    connect(apply, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(apply);
    column->addLayout(buttons);
}

// exec() blocks until the dialog closes, so `file` has to live only as long as this call. Esc and
// closing the window count as cancelling too. The empty result must be kept apart from false,
// which means "add to what was counted".
std::optional<bool> askCountFileImport(QWidget* parent, const CountFileImport& file, QColor accent, std::function<void()> printUnknown) {
    CountFileImportDialog dialog(file, accent, std::move(printUnknown), parent);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.replace();
}

// ---- The uncounted items ----

UncountedItemsDialog::UncountedItemsDialog(const UncountedItems& items, QColor accent, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("uncounted-items"));
    setWindowTitle(trq("المنتجات غير المجرودة"));
    setMinimumWidth(440);
    auto* column = new QVBoxLayout(this);
    column->addWidget(kitLabel(LabelRole::text, qs(tesvar::tr(items.text()))));
    auto* list = new QWidget;
    auto* lines = new QVBoxLayout(list);
    for (const StockTakeLine& l : items.items) {
        auto* entry = new QWidget;
        auto* row = new QHBoxLayout(entry);
        auto* names = new QVBoxLayout;
        names->addWidget(kitLabel(LabelRole::strongText, qs(l.name)));
        auto* detail = kitLabel(LabelRole::rowText, qs(UncountedItems::detail(l)), kStockCountGrey);
        detail->setWordWrap(true);
        names->addWidget(detail);
        row->addLayout(names, 1);
        row->addWidget(kitLabel(LabelRole::text, trq("في النظام") + QStringLiteral(" ") + qs(UncountedItems::quantity(l))));
        lines->addWidget(entry);
    }
    lines->addStretch();
    column->addWidget(scrolling(list, 220), 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* close = new QPushButton(trq("إغلاق"));
    // Closing this way leaves answer_ at none, the same as Esc.
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(close);
    auto* print = new QPushButton(trq("طباعة"));
    print->setObjectName(QStringLiteral("print"));
    // The answer is stored before accept() ends exec(), so it is already there when the caller
    // asks for it.
    connect(print, &QPushButton::clicked, this, [this] {
        answer_ = UncountedAnswer::print;
        accept();
    });
    buttons->addWidget(print);
    if (items.canAdd()) {
        auto* add = new QPushButton(trq("إدراجها في الجرد لإكمال عدّها"));
        add->setObjectName(QStringLiteral("add"));
        setButtonRole(add, ButtonRole::primary);
        add->setStyleSheet(QStringLiteral("background: %1; color: white;").arg(accent.name()));
        connect(add, &QPushButton::clicked, this, [this] {
            answer_ = UncountedAnswer::add;
            accept();
        });
        buttons->addWidget(add);
    }
    column->addLayout(buttons);
}

// ---- The physical count ----

PhysicalCountDialog::PhysicalCountDialog(std::shared_ptr<DataGateway> gateway, InventoryContext context,
                                         std::optional<std::int64_t> userId, QColor accent, QWidget* parent)
    : QDialog(parent), state_(std::move(gateway), std::move(context), userId), accent_(accent) {
    setObjectName(QStringLiteral("physical-count"));
    setWindowTitle(trq(std::string(PhysicalCountState::kTitle)));
    setMinimumSize(560, 520);
    // execute() tests this before calling it, so an empty function means settling without a
    // question.
    confirm = [this](const std::string& message) {
        return confirmDialog(this, message, std::string(PhysicalCountState::kTitle), "تنفيذ التسوية", ButtonRole::destructive);
    };
    auto* column = new QVBoxLayout(this);
    auto* header = new QHBoxLayout;
    auto* title = kitLabel(LabelRole::boldRowText, QStringLiteral("☑ ") + trq(std::string(PhysicalCountState::kTitle)), accent_);
    title->setWordWrap(true);
    header->addWidget(title, 1);
    warehouses_ = new QComboBox;
    warehouses_->setObjectName(QStringLiteral("warehouse"));
    header->addWidget(warehouses_);
    column->addLayout(header);
    // Each change of the text rebuilds the rows below. The search field itself lies outside list_,
    // so it keeps its focus and its text while the rows are replaced.
    auto* search = new AppTextField(AppTextFieldOptions{.hint = "بحث بالرمز أو الاسم", .onChanged = [this](const QString& t) {
        state_.search = t.toStdString();
        refresh();
    }});
    search->setObjectName(QStringLiteral("search"));
    column->addWidget(search);
    listHost_ = new QWidget;
    list_ = new QVBoxLayout(listHost_);
    column->addWidget(scrolling(listHost_, 300), 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cancel = new QPushButton(trq("إلغاء الأمر"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    execute_ = new QPushButton(kitIcon("check", kRemoveMarkColor), trq("تنفيذ التسوية"));
    execute_->setObjectName(QStringLiteral("execute"));
    setButtonRole(execute_, ButtonRole::destructive);
    connect(execute_, &QPushButton::clicked, this, [this] { execute(); });
    buttons->addWidget(execute_);
    column->addLayout(buttons);

    state_.loadWarehouses();
    for (const Warehouse& w : state_.warehouses())
        warehouses_->addItem(qs(tesvar::tr(w.name)), QVariant::fromValue<qlonglong>(w.id.value_or(0)));
    // Connected only after the box is filled. The first addItem() moves the index from -1 to 0,
    // which would otherwise call selectWarehouse() and refresh() in the middle of filling.
    connect(warehouses_, &QComboBox::currentIndexChanged, this, [this](int index) {
        // The index is -1 when nothing is selected, and then there is no id to read.
        if (index < 0) return;
        state_.selectWarehouse(warehouses_->itemData(index).toLongLong());
        refresh();
    });
    if (const auto& t = state_.toast()) showToast(this, t->text, t->error);
    state_.clearToast();
    refresh();
}

// Rebuilds every row from state_, including the text typed so far. It runs after a search, a
// change of warehouse or a settlement that did not go through, but not on typing a count:
// typeCount() only stores the text, so the field being edited is not replaced under the cursor.
void PhysicalCountDialog::refresh() {
    clearLayout(list_);
    execute_->setEnabled(state_.canExecute());
    const auto rows = state_.filteredRows();
    if (rows.empty()) {
        list_->addWidget(new EmptyStateView(std::string(PhysicalCountState::kNoMatches), "inbox"));
        return;
    }
    for (const PhysicalCountState::Row* r : rows) {
        auto* entry = new QWidget;
        auto* row = new QHBoxLayout(entry);
        row->addWidget(kitLabel(LabelRole::strongText, qs(tesvar::tr(r->code))));
        auto* name = new QLabel(qs(tesvar::tr(r->name)));
        name->setMinimumWidth(120);
        // Plain text keeps a name that contains markup characters from being drawn as rich text.
        // The ignored width policy on the next line lets a long name be cut down to the 120-pixel
        // minimum instead of widening the row.
        name->setTextFormat(Qt::PlainText);
        name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        row->addWidget(name, 1);
        auto* book = kitLabel(LabelRole::rowText, trq("الدفتري") + QStringLiteral(" ") + qs(formatNumberTrimmed(r->qty)), kStockCountGrey);
        book->setWordWrap(true);
        row->addWidget(book);
        // The lambda below keeps the id and not `r`, so it does not depend on the state's row
        // staying where it is.
        const std::int64_t id = r->id;
        auto* field = new AppTextField(AppTextFieldOptions{.onChanged = [this, id](const QString& t) { state_.typeCount(id, t.toStdString()); }});
        field->setObjectName(QStringLiteral("count-%1").arg(id));
        field->setText(qs(state_.fieldText(id)));
        field->setFixedWidth(110);
        if (state_.fieldInvalid(id)) field->setStyleSheet(QStringLiteral("border: 1px solid %1;").arg(kRemoveMarkColor.name()));
        row->addWidget(field);
        list_->addWidget(entry);
    }
    list_->addStretch();
}

// Nothing is settled without a preview. When there is none, the state's message is shown and the
// rows are rebuilt so that invalid counts get their red border.
void PhysicalCountDialog::execute() {
    const auto preview = state_.preview();
    if (!preview) {
        if (const auto& t = state_.toast()) showToast(this, t->text, t->error);
        state_.clearToast();
        refresh();
        return;
    }
    // With no changed row the question is skipped and execute() runs at once; with 3 changed rows
    // the confirmation must return true first. A refusal returns before the state is touched, so
    // the typed counts remain.
    if (preview->changed > 0 && confirm && !confirm(PhysicalCountState::confirmText(*preview))) return;
    const bool done = state_.execute();
    // Shown on the parent where there is one, because accept() below hides this dialog and a toast
    // on it would go with it.
    if (const auto& t = state_.toast()) showToast(parentWidget() ? parentWidget() : this, t->text, t->error);
    state_.clearToast();
    if (done) accept();
    else refresh();
}

}  // namespace tesvar
