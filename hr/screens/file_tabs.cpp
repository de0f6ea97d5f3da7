/*
 * Draws the tabs of an employee's file, the attachments panel and the document editor as views
 * over state objects. The tabs and the panel share one cycle: the constructor draws the fresh
 * state and calls reload, reload fetches on a worker and applies the result on the interface
 * thread, and rebuild lays everything out again. Edits are typed into a form kept apart from the
 * tab, saved on a worker and followed by a reload, so a table shows what was read back and not
 * what was typed. Work that outlasts a call holds copies of its data and a guarded pointer to the
 * widget.
 */
#include "hr/screens/file_tabs.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "core/format/numbers.h"
#include "core/format/utf8.h"
#include "core/text/translation.h"
#include "hr/screens/contract_screens.h"
#include "hr/screens/hr_form_kit.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/kit_labels.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {

namespace fs = std::filesystem;

namespace {

// Red is used for the delete icons and the termination hint, amber for the line about custody not
// yet returned.
constexpr const char* kFileRed = "#9A3B2E";
constexpr const char* kFileAmber = "#8A6A1F";

// Tells the states' row builders whether to give English cell text. It is asked at each rebuild,
// so a changed language shows the next time the tab is drawn.
bool fileTabsEnglish() { return uiLanguage() == "en"; }

// Label and value cells of equal width, flowing in rows.
QWidget* infoCells(const std::vector<ProbationFact>& cells) {
    // Labels get their HR translation but values are shown as they come, so a name or number is
    // not looked up as if it were a phrase. A caller with a translatable value must translate it
    // first.
    auto* host = new QWidget;
    auto* flow = new FlowLayout(host, 0, 12);
    for (const ProbationFact& cell : cells) {
        auto* box = new QWidget;
        box->setFixedWidth(180);
        auto* col = new QVBoxLayout(box);
        col->setContentsMargins(0, 0, 0, 0);
        auto* label = new QLabel(qs(tesvar::tr("hr", cell.label)), box);
        label->setStyleSheet(QStringLiteral("font-size:9pt;"));
        setTextTone(label, Tone::muted);
        QLabel* value = kitLabel(LabelRole::value, qs(cell.value), std::nullopt, box);
        value->setStyleSheet(cell.color ? QStringLiteral("font-weight:600; color:%1;").arg(qs(*cell.color)) : QStringLiteral("font-weight:600;"));
        col->addWidget(label);
        col->addWidget(value);
        flow->addWidget(box);
    }
    return host;
}

// Translates the column titles and, for a table with row actions, adds an untitled last column.
// The flag must agree with whether cellTable is given actions, since that function adds one more
// widget to each row but no header.
std::vector<std::string> translatedHeaders(const std::vector<std::string>& headers, bool withAction) {
    std::vector<std::string> out;
    for (const std::string& h : headers) out.push_back(tesvar::tr("hr", h));
    if (withAction) out.push_back("");
    return out;
}

// The table of a tab: one label per cell, the row actions in the last column when given.
QWidget* cellTable(const std::vector<std::string>& headers, const std::vector<HrCellRow>& cells, const QColor& accent,
                   const std::function<QWidget*(std::size_t)>& actions, std::function<void(int)> onTap, int actionWeight = 3) {
    std::vector<std::vector<QWidget*>> rows;
    for (std::size_t r = 0; r < cells.size(); ++r) {
        std::vector<QWidget*> row;
        // The cell text is shown as given: the state or the caller has already put it in the right
        // language.
        for (const HrCell& cell : cells[r])
            row.push_back(kitLabel(cell.bold ? LabelRole::strongRowText : LabelRole::rowText, qs(cell.text), hrCellColour(cell)));
        // The actions are made here, while the table is being built, and get the row's index. That
        // index fits the state's own list only if the rows were made from that list in the same
        // order.
        if (actions) row.push_back(actions(r));
        rows.push_back(std::move(row));
    }
    // Data columns weigh 10 each and the action column less. Four titles and an action column at
    // the default give 10, 10, 10, 10, 3. Taking the last weight needs at least one header, which
    // translatedHeaders ensures when it is asked for the action column.
    std::vector<int> weights(headers.size(), 10);
    if (actions) weights.back() = actionWeight;
    return new WeightedTable(headers, std::move(rows), accent, std::move(onTap), weights);
}

// A labelled text field that writes each change straight into the caller's string. The string is
// held by reference, so it must outlive the field; the callers pass strings that live in the
// editor's state or in a shared form. This is also what lets a form be drawn again without losing
// what was typed.
QWidget* textRow(const std::string& label, std::string& value, bool enabled, int width, bool numeric = false,
                 const std::string& help = {}) {
    auto* field = new AppTextField({.numeric = numeric, .enabled = enabled, .onChanged = [&value](const QString& t) { value = t.toStdString(); }});
    field->setText(qs(value));
    return new LabeledField(label, field, width, help);
}

// Like textRow, for a date: the text is stored as typed, and reading it as a date is left to the
// step that prepares the record for saving. The same rule on the string's lifetime applies.
QWidget* dateRow(const std::string& label, std::string& value, bool enabled, int width) {
    return new LabeledField(label, new DateTextField(qs(value), [&value](const QString& t) { value = t.toStdString(); }, enabled), width);
}

// The pick-list items of a code table, each label in its HR reading.
std::vector<DropdownField::Item> fileDropdownItems(const CodeTable& pairs) {
    // The code is the item's value and the translated label only its text, so what is stored does
    // not depend on the interface language.
    std::vector<DropdownField::Item> items;
    for (const auto& [code, label] : pairs) items.push_back({QVariant(qs(code)), qs(tesvar::tr("hr", label))});
    return items;
}

// Shared by the panels and empty until one is set. The panel tests for that and then uses the file
// dialog.
AttachmentPicker& defaultPicker() {
    static AttachmentPicker picker;
    return picker;
}

// Also empty until one is set, but passed on to the panel's state as it is, without a substitute
// here.
AttachmentOpener& defaultOpener() {
    static AttachmentOpener opener;
    return opener;
}

// A row action whose failure is shown and whose success reloads.
template <class Self>
void runAndReload(Self* self, std::function<void()> work, std::function<void()> after = {}) {
    // The tab may be closed while the work runs, so the answer goes through a guarded pointer. The
    // work itself runs on a worker and must not touch the tab, which is why callers give it
    // copies. After a failure nothing is reloaded and the follow-up is not called.
    QPointer<Self> guard(self);
    runWithSnack(self, std::move(work), {}, std::function<void(bool)>([guard, after](bool ok) {
                     if (!guard || !ok) return;
                     guard->reload();
                     // Called once the reload has been started, not finished: a listener that
                     // needs the new data must read it for itself.
                     if (after) after();
                 }));
}

}  // namespace

// Returns a picker that asks with the system's file dialog. It may be kept longer than its parent
// widget, so the parent is held by a guarded pointer, and the dialog opens without one if it is
// gone.
AttachmentPicker dialogAttachmentPicker(QWidget* parent) {
    QPointer<QWidget> host(parent);
    return [host]() -> std::optional<fs::path> {
        // Builds the dialog's name filter from the extensions that can be opened. With pdf and png
        // the loop gives "(*.pdf *.png " and the trim drops the last space before the bracket is
        // closed.
        QString filter = trq("وثائق") + QStringLiteral(" (");
        for (const std::string& ext : openableAttachmentExtensions()) filter += QStringLiteral("*.%1 ").arg(qs(ext));
        filter = filter.trimmed() + QStringLiteral(")");
        const QString file = QFileDialog::getOpenFileName(host, trq("إرفاق ملف"), QString(), filter);
        // A cancelled dialog gives an empty name, which becomes no path, so the caller can tell it
        // from a chosen file.
        if (file.isEmpty()) return std::nullopt;
        return fs::path(file.toStdString());
    };
}

// Sets the picker for panels made from now on and returns the old one for putting back. Panels
// already open keep theirs, because the constructor reads the default once. An empty picker brings
// the file dialog back.
AttachmentPicker setDefaultAttachmentPicker(AttachmentPicker picker) {
    AttachmentPicker old = std::move(defaultPicker());
    defaultPicker() = std::move(picker);
    return old;
}

// Works like the picker's setter: the old opener is returned, and only panels made afterwards take
// the new one.
AttachmentOpener setDefaultAttachmentOpener(AttachmentOpener opener) {
    AttachmentOpener old = std::move(defaultOpener());
    defaultOpener() = std::move(opener);
    return old;
}

// ---- Attachments panel ----

AttachmentsPanel::AttachmentsPanel(HrContext context, std::string ownerType, std::int64_t ownerId, bool editable, QColor accent,
                                   std::function<void()> onChanged, QWidget* parent)
    : QWidget(parent),
      state_(std::move(context), std::move(ownerType), ownerId, editable, defaultPicker() ? defaultPicker() : dialogAttachmentPicker(this),
             defaultOpener()),
      accent_(accent),
      onChanged_(std::move(onChanged)),
      layout_(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("attachments-panel"));
    layout_->setContentsMargins(0, 0, 0, 0);
    // The panel is drawn before its files are read, so the heading and the attach button are there
    // at once and the list fills in when the read ends.
    rebuild();
    reload();
}

void AttachmentsPanel::reload() {
    QPointer<AttachmentsPanel> self(this);
    // A read overtaken by a later one is dropped when it finishes.
    const LatestLoad::Ticket generation = loads_.begin();
    // The worker calls fetch on its own copy of the state, so the panel can change or close
    // meanwhile without a shared object between the two threads.
    runWithSnack(this, [copy = state_] { return copy.fetch(); }, {},
                 std::function<void(std::optional<std::vector<HrFile>>)>([self, generation](std::optional<std::vector<HrFile>> files) {
                     // No list at all means the read failed, and what is shown stays. An empty
                     // list is a proper answer and draws the "no attachments" line.
                     if (!self || !files || !self->loads_.isLatest(generation)) return;
                     self->state_.apply(std::move(*files));
                     self->rebuild();
                 }));
}

void AttachmentsPanel::rebuild() {
    clearLayout(layout_);
    auto* head = new QWidget;
    auto* row = new QHBoxLayout(head);
    row->setContentsMargins(0, 0, 0, 0);
    auto* icon = new QLabel;
    icon->setPixmap(kitIcon("files", accent_).pixmap(16, 16));
    row->addWidget(icon);
    row->addWidget(kitLabel(LabelRole::heading, trq("المرفقات"), accent_));
    row->addStretch(1);
    // Attaching and deleting are offered only in an editable panel; opening a file is offered in
    // both kinds.
    if (state_.editable()) {
        auto* add = new ActionBarButton(kitIcon("plus"), "إرفاق ملف", [this] { attachFile(); }, accent_, true);
        add->setObjectName(QStringLiteral("attach-file"));
        row->addWidget(add);
    }
    layout_->addWidget(head);
    if (state_.files().empty()) {
        auto* none = new QLabel(trq("لا مرفقات"));
        none->setStyleSheet(QStringLiteral("font-size:9pt;"));
        setTextTone(none, Tone::muted);
        layout_->addWidget(none);
        return;
    }
    for (const HrFile& file : state_.files()) {
        auto* line = new QWidget;
        line->setObjectName(QStringLiteral("attachment-row"));
        auto* h = new QHBoxLayout(line);
        h->setContentsMargins(0, 0, 0, 0);
        auto* open = new QPushButton(kitIcon(isPdfAttachment(file.name) ? "file-text" : "id", accent_), QString());
        open->setObjectName(QStringLiteral("attachment-open"));
        open->setFlat(true);
        open->setProperty("pdf", isPdfAttachment(file.name));
        // The name is cut to 260 pixels, measured in the button's own font. Cutting in the middle
        // keeps the beginning and the extension in sight, and the tooltip has the full name.
        const QString name = QFontMetrics(open->font()).elidedText(qs(file.name), Qt::ElideMiddle, 260);
        open->setText(name + QStringLiteral("\n") + qs(attachmentSizeLabel(file.size)));
        open->setToolTip(qs(file.name));
        alignCaptionToStart(open);
        // The handler keeps its own copy of the file entry, because the state's list is replaced
        // at each reload and a reference into it would be left dangling.
        connect(open, &QPushButton::clicked, this, [this, file] { openAttachment(file); });
        h->addWidget(open, 1);
        if (state_.editable())
            h->addWidget(compactIconButton(kitIcon("trash", QColor(kFileRed)), "حذف", [this, file] { confirmDeleteAttachment(file); }));
        layout_->addWidget(line);
    }
}

// The file is picked first, on the interface thread, since that may open a dialog; only the
// copying goes to the worker. A cancelled choice ends here without a message.
void AttachmentsPanel::attachFile() {
    const std::optional<fs::path> picked = state_.pick();
    if (!picked) return;
    QPointer<AttachmentsPanel> self(this);
    runWithSnack(this, [copy = state_, path = *picked] { copy.attach(path); }, {}, std::function<void(bool)>([self](bool ok) {
                     if (!self || !ok) return;
                     // The list is read again rather than extended by hand, so the new row has the
                     // name and size as they were stored. The owner is told only after a success.
                     self->reload();
                     if (self->onChanged_) self->onChanged_();
                 }));
}

void AttachmentsPanel::openAttachment(const HrFile& file) {
    QPointer<AttachmentsPanel> self(this);
    // The copy is written on the worker; the desktop is asked from this thread.
    runWithSnack(this, [copy = state_, file] { return copy.prepareOpen(file); }, {},
                 std::function<void(std::optional<std::optional<fs::path>>)>([self](std::optional<std::optional<fs::path>> written) {
                     // Two levels of optional arrive here: the outer one is empty if the work
                     // failed, the inner one if there is nothing to open. Both must be filled
                     // before the path is used.
                     if (!self || !written || !*written) return;
                     // This runs after the worker's job, so runWithSnack no longer turns an
                     // exception into a message. It is caught here because an exception must not
                     // leave a handler called from Qt's event loop.
                     try {
                         self->state_.open(**written);
                     } catch (const std::exception& error) {
                         showToast(self, tesvar::tr(error.what()), true);
                     }
                 }));
}

void AttachmentsPanel::confirmDeleteAttachment(const HrFile& file) {
    if (!state_.editable()) return;
    if (!confirmDialog(this, AttachmentsPanelState::deleteQuestion(file))) return;
    // Both the state and the file entry are copied into the work, since the entry belongs to a
    // list that a reload may replace before the worker gets to it.
    runAndReload(this, [copy = state_, file] { copy.remove(file); }, [self = QPointer<AttachmentsPanel>(this)] {
        if (self && self->onChanged_) self->onChanged_();
    });
}

// ---- Document editor ----

EmployeeDocumentEditor::EmployeeDocumentEditor(HrContext context, EmployeeDocument document, std::vector<Dependent> dependents,
                                               QColor accent, QWidget* parent)
    : QDialog(parent), context_(context), state_(std::move(context), std::move(document), std::move(dependents)), accent_(accent) {
    setObjectName(QStringLiteral("document-editor"));
    setModal(true);
    auto* outer = new QVBoxLayout(this);
    auto* content = new QWidget;
    content->setFixedWidth(520);
    // The fields live in a layout of their own inside the scroll area and the buttons outside it.
    // build can therefore clear and refill the fields while the buttons stay in place.
    rows_ = new QVBoxLayout(content);
    rows_->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new ScrollArea(content, false);
    scroll->setWidgetResizable(true);
    outer->addWidget(scroll, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* close = new QPushButton(trq("إغلاق"));
    close->setObjectName(QStringLiteral("document-close"));
    connect(close, &QPushButton::clicked, this, [this] { closeEditor(); });
    buttons->addWidget(close);
    // The save button exists only for someone who may edit; others get the same dialog with its
    // fields disabled and only the close button.
    if (state_.mayEdit()) {
        save_ = new QPushButton(trq("حفظ"));
        save_->setObjectName(QStringLiteral("document-save"));
        save_->setStyleSheet(QStringLiteral("QPushButton { background:%1; color:white; padding:4px 16px; border-radius:4px; }").arg(accent_.name()));
        connect(save_, &QPushButton::clicked, this, [this] { save(); });
        buttons->addWidget(save_);
    }
    outer->addLayout(buttons);
    resize(580, 640);
    build();
}

// Lays the fields out from the state. It runs at opening, after another kind is chosen and after a
// new document's first save. Typed text survives because the fields write into state_.typed, which
// is not touched here.
void EmployeeDocumentEditor::build() {
    setWindowTitle(qs(tesvar::tr("hr", state_.title())));
    clearLayout(rows_);
    // The old panel went with the cleared rows, and a new document gets none, so the pointer must
    // not keep its old value.
    panel_ = nullptr;
    const bool edit = state_.mayEdit();
    constexpr int kLabel = 130;
    DocumentEditorState::Typed& typed = state_.typed;
    QPointer<EmployeeDocumentEditor> self(this);
    auto* kind = new DropdownField(fileDropdownItems(documentKinds()), QVariant(qs(state_.document().kind)),
                                   [self, edit](std::optional<QVariant> v) {
                                       if (!self || !edit) return;
                                       // Another kind may ask for other rows, so the form is built
                                       // again: the title, the "for whom" row, the grade row and
                                       // the card hint are each asked from the state anew.
                                       self->state_.setKind(v ? std::optional<std::string>(v->toString().toStdString()) : std::nullopt);
                                       self->build();
                                   });
    kind->setObjectName(QStringLiteral("document-kind"));
    kind->setEnabled(edit);
    rows_->addWidget(new LabeledField("النوع", kind, kLabel));
    if (state_.showsWhom()) {
        // The value 0 stands for the employee, and each dependent goes by id. The handler turns 0
        // back into no dependent: choosing the dependent with id 7 stores 7, and choosing the
        // first item clears the field.
        std::vector<DropdownField::Item> whom{{QVariant(qint64(0)), qs(tesvar::tr("hr", "الموظف"))}};
        for (const Dependent& d : state_.dependents()) whom.push_back({QVariant(qint64(d.id.value_or(0))), qs(d.name)});
        auto* field = new DropdownField(std::move(whom), QVariant(qint64(state_.document().dependent_id.value_or(0))),
                                        [self, edit](std::optional<QVariant> v) {
                                            if (!self || !edit) return;
                                            const qint64 id = v ? v->toLongLong() : 0;
                                            self->state_.document().dependent_id = id ? std::optional<std::int64_t>(id) : std::nullopt;
                                        });
        field->setObjectName(QStringLiteral("document-whom"));
        field->setEnabled(edit);
        rows_->addWidget(new LabeledField("لمن", field, kLabel));
    }
    rows_->addWidget(textRow("الرقم", typed.number, edit, kLabel));
    rows_->addWidget(textRow("جهة الإصدار", typed.issuer, edit, kLabel));
    // The state gives a label only where a grade applies, and that label also names the row.
    // Without one the row is left out.
    if (const std::optional<std::string> grade = state_.gradeLabel()) rows_->addWidget(textRow(*grade, typed.grade, edit, kLabel));
    rows_->addWidget(dateRow("تاريخ الإصدار", typed.issueDate, edit, kLabel));
    rows_->addWidget(dateRow("تاريخ الانتهاء", typed.expiryDate, edit, kLabel));
    rows_->addWidget(textRow("ملاحظات", typed.notes, edit, kLabel));
    if (state_.showsCardHint()) rows_->addWidget(new HintNote(DocumentEditorState::kCardHint));
    // Attachments are filed under the document's id, which a new document does not have yet. It
    // therefore shows a line asking to save first, and the panel takes its place when save calls
    // build again.
    if (state_.isNew()) {
        auto* line = new QLabel(trq(DocumentEditorState::kSaveFirst));
        line->setObjectName(QStringLiteral("document-save-first"));
        line->setStyleSheet(QStringLiteral("font-size:9pt;"));
        setTextTone(line, Tone::muted);
        rows_->addWidget(line);
    } else {
        // The id is used without a test, which relies on a document that is not new having one.
        panel_ = new AttachmentsPanel(context_, "doc", *state_.document().id, edit, accent_);
        rows_->addWidget(panel_);
    }
    rows_->addStretch(1);
}

void EmployeeDocumentEditor::save() {
    // A second press while the first save is still running is ignored; otherwise a new document
    // could be stored twice.
    if (!state_.mayEdit() || busy_) return;
    busy_ = true;
    // Noted before the save, because once state_.saved has run the document no longer counts as
    // new, and the answer decides whether the dialog stays open.
    const bool isNew = state_.isNew();
    EmployeeDocument document = state_.documentToSave();
    QPointer<EmployeeDocumentEditor> self(this);
    // The worker saves its own copy and hands that copy back, so the state receives the document
    // as the save left it, not as it was before.
    runWithSnack(this, [context = context_, document]() mutable {
                     DocumentEditorState::save(context, document);
                     return document;
                 }, {},
                 std::function<void(std::optional<EmployeeDocument>)>([self, isNew](std::optional<EmployeeDocument> saved) {
                     if (!self) return;
                     // Cleared before the result is looked at, so that after a refusal the user
                     // can correct the fields and press save again.
                     self->busy_ = false;
                     // A refusal has been shown; the dialog keeps everything as typed.
                     if (!saved) return;
                     self->state_.saved(*saved);
                     // A new document keeps the dialog open, now with the attachments panel, so
                     // its file can be added at once. A change to an existing one closes it.
                     if (isNew) {
                         self->build();
                         showToast(self, tesvar::tr(DocumentEditorState::kSavedNew));
                     } else {
                         self->accept();
                     }
                 }));
}

// After the first save of a new document the dialog is still open, and closing it here must report
// Accepted: openDocumentEditor passes the change on only for that result.
void EmployeeDocumentEditor::closeEditor() {
    if (state_.wasSaved()) accept();
    else reject();
}

// ---- Documents tab ----

DocumentsTab::DocumentsTab(HrContext context, std::int64_t employeeId, QColor accent, std::function<void()> onChanged, QWidget* parent)
    : QWidget(parent), state_(std::move(context), employeeId), accent_(accent), onChanged_(std::move(onChanged)), layout_(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("documents-tab"));
    // Drawn from the fresh state and then read, so the bar is there from the start. The
    // dependents, custody and contacts tabs open in the same way.
    rebuild();
    reload();
}

void DocumentsTab::reload() {
    QPointer<DocumentsTab> self(this);
    // A read overtaken by a later one is dropped when it finishes.
    const LatestLoad::Ticket generation = loads_.begin();
    // Only the context and the id go to the worker, and fetch is called without a tab or state
    // object, so closing the tab during the read leaves the worker nothing dangling.
    runWithSnack(this, [context = state_.context(), id = state_.employeeId()] { return DocumentsTabState::fetch(context, id); }, {},
                 std::function<void(std::optional<DocumentsTabData>)>([self, generation](std::optional<DocumentsTabData> data) {
                     // A failed read arrives as no data and leaves the table as it was; only the
                     // latest read is applied.
                     if (!self || !data || !self->loads_.isLatest(generation)) return;
                     self->state_.apply(std::move(*data));
                     self->rebuild();
                 }));
}

void DocumentsTab::rebuild() {
    clearLayout(layout_);
    auto* bar = new ActionBar;
    bar->addWidget(new ActionBarButton(kitIcon("file-plus"), tesvar::tr("hr", "وثيقة"), [this] { openDocumentEditor(std::nullopt); }, accent_, state_.mayEdit()));
    layout_->addWidget(bar);
    if (state_.data().documents.empty()) {
        layout_->addWidget(new EmptyStateView("لا وثائق — أضف الإقامة أو الجواز أو التأمين الطبي بتواريخ انتهائها لتُنبَّه قبلها", "e-passport"), 1);
        return;
    }
    const bool edit = state_.mayEdit();
    std::function<QWidget*(std::size_t)> actions = [this, edit](std::size_t r) -> QWidget* {
        // Without the right an empty label takes the action's place, so each row still has as many
        // cells as there are headers.
        if (!edit) return new QLabel;
        // The document is copied into the button's handler, since the index and the list behind it
        // change with the next reload.
        const EmployeeDocument d = state_.data().documents[r];
        return compactIconButton(kitIcon("trash", QColor(kFileRed)), "حذف", [this, d] { confirmDeleteDocument(d); });
    };
    // A row opens its document even for someone who may not edit, as the editor then shows it with
    // disabled fields. In the dependents, custody and contacts tabs a tap does something only with
    // the right to edit. The row is checked against the list as it is when tapped.
    layout_->addWidget(cellTable(translatedHeaders(DocumentsTabState::headers(), true), state_.rows(fileTabsEnglish()), accent_, actions,
                                 [this](int row) {
                                     if (row >= 0 && static_cast<std::size_t>(row) < state_.data().documents.size())
                                         openDocumentEditor(state_.data().documents[static_cast<std::size_t>(row)]);
                                 }),
                       1);
}

// Opens the editor for an existing document, or for a new one if none is given. Only the new one
// needs the right to edit, and without it nothing is opened and null is returned.
EmployeeDocumentEditor* DocumentsTab::openDocumentEditor(std::optional<EmployeeDocument> document) {
    if (!document && !state_.mayEdit()) return nullptr;
    auto* editor = new EmployeeDocumentEditor(state_.context(), document ? *document : state_.newDocument(), state_.data().dependents, accent_, this);
    // The editor deletes itself when it closes, so the pointer returned below must not be kept
    // beyond that.
    editor->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<DocumentsTab> self(this);
    // The documents are read again however the dialog was closed, since something may have been
    // saved or attached while it was open. The owner is told only when the result is Accepted.
    connect(editor, &QDialog::finished, this, [self](int result) {
        if (!self) return;
        self->reload();
        if (result == QDialog::Accepted && self->onChanged_) self->onChanged_();
    });
    // open returns at once and leaves the dialog running, which is why the result is taken from
    // the finished signal.
    editor->open();
    return editor;
}

void DocumentsTab::confirmDeleteDocument(const EmployeeDocument& document) {
    // A document without an id was never stored, so there is nothing to delete. The same test
    // guards the deletions in the tabs below.
    if (!state_.mayEdit() || !document.id) return;
    if (!confirmDialog(this, DocumentsTabState::kDeleteQuestion)) return;
    runAndReload(this, [context = state_.context(), id = *document.id] { DocumentsTabState::remove(context, id); });
}

// ---- Dependents tab ----

DependentsTab::DependentsTab(HrContext context, std::int64_t employeeId, QColor accent, QWidget* parent)
    : QWidget(parent), state_(std::move(context), employeeId), accent_(accent), layout_(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("dependents-tab"));
    rebuild();
    reload();
}

void DependentsTab::reload() {
    QPointer<DependentsTab> self(this);
    // A read overtaken by a later one is dropped when it finishes.
    const LatestLoad::Ticket generation = loads_.begin();
    runWithSnack(this, [context = state_.context(), id = state_.employeeId()] { return DependentsTabState::fetch(context, id); }, {},
                 std::function<void(std::optional<std::vector<Dependent>>)>([self, generation](std::optional<std::vector<Dependent>> list) {
                     if (!self || !list || !self->loads_.isLatest(generation)) return;
                     self->state_.apply(std::move(*list));
                     self->rebuild();
                 }));
}

void DependentsTab::rebuild() {
    clearLayout(layout_);
    auto* bar = new ActionBar;
    bar->addWidget(new ActionBarButton(kitIcon("user-plus"), "معال", [this] { editDependentDialog(std::nullopt); }, accent_, state_.mayEdit()));
    layout_->addWidget(bar);
    if (state_.dependents().empty()) {
        layout_->addWidget(new EmptyStateView("لا معالين — لتأمينهم الطبي ومتابعة إقاماتهم", "users-group"), 1);
        return;
    }
    const bool edit = state_.mayEdit();
    std::function<QWidget*(std::size_t)> actions = [this, edit](std::size_t r) -> QWidget* {
        if (!edit) return new QLabel;
        const Dependent d = state_.dependents()[r];
        return compactIconButton(kitIcon("trash", QColor(kFileRed)), "حذف", [this, d] { confirmDeleteDependent(d); });
    };
    // Stays empty without the right to edit, so tapping a row does nothing. With it, the index is
    // checked against the list at the moment of the tap.
    std::function<void(int)> tap;
    if (edit)
        tap = [this](int row) {
            if (row >= 0 && static_cast<std::size_t>(row) < state_.dependents().size())
                editDependentDialog(state_.dependents()[static_cast<std::size_t>(row)]);
        };
    layout_->addWidget(cellTable(translatedHeaders(DependentsTabState::headers(), true), state_.rows(fileTabsEnglish()), accent_, actions, tap), 1);
}

// Shows a form for a new dependent or a copy of an existing one. Cancelling changes nothing in the
// tab, because the typed values reach the table only through a save and a reload.
void DependentsTab::editDependentDialog(std::optional<Dependent> dependent) {
    if (!state_.mayEdit()) return;
    struct Form {
        Dependent dependent;
        DependentsTabState::Typed typed;
    };
    // Shared by the form's builder, its handlers and the save step, so the record and the typed
    // text last as long as any of them, through each redrawing of the fields.
    auto form = std::make_shared<Form>();
    form->dependent = dependent ? *dependent : state_.newDependent();
    const Dependent& d = form->dependent;
    // The values are given by position and must follow the order of Typed's fields: name, birth
    // date, id number, id expiry, notes. A missing one becomes empty text, which is what a text
    // field can show.
    form->typed = {d.name, d.birth_date.value_or(""), d.id_number.value_or(""), d.id_expiry.value_or(""), d.notes.value_or("")};
    constexpr int kLabel = 120;
    // Called again whenever the form is redrawn, making new widgets from the shared form. Handlers
    // for lists and checkboxes store their value first and then ask for the redraw; the other way
    // round, the old value would be drawn.
    EditFormBody body = [form](std::function<void()> rebuild) {
        std::vector<QWidget*> fields;
        fields.push_back(textRow("الاسم", form->typed.name, true, kLabel));
        fields.push_back(new LabeledField("الصلة", new DropdownField(fileDropdownItems(dependentRelations()), QVariant(qs(form->dependent.relation)),
                                                                     [form, rebuild](std::optional<QVariant> v) {
                                                                         // A cleared choice or an empty code falls back to
                                                                         // "child", so the dependent is not left without a
                                                                         // relation.
                                                                         form->dependent.relation = v ? v->toString().toStdString() : "child";
                                                                         if (form->dependent.relation.empty()) form->dependent.relation = "child";
                                                                         rebuild();
                                                                     }),
                                          kLabel));
        fields.push_back(new LabeledField("الجنس", new DropdownField(fileDropdownItems(genderChoices()), QVariant(qs(form->dependent.gender.value_or("m"))),
                                                                     [form, rebuild](std::optional<QVariant> v) {
                                                                         // No choice means "m", the same value the list shows
                                                                         // when the dependent has no gender recorded.
                                                                         form->dependent.gender = v ? v->toString().toStdString() : std::string("m");
                                                                         rebuild();
                                                                     }),
                                          kLabel));
        fields.push_back(dateRow("تاريخ الميلاد", form->typed.birthDate, true, kLabel));
        fields.push_back(textRow("رقم الهوية/الإقامة", form->typed.idNumber, true, kLabel));
        fields.push_back(dateRow("انتهاء الإقامة", form->typed.idExpiry, true, kLabel));
        fields.push_back(new LabeledCheckbox(form->dependent.insured, "مشمول بالتأمين الطبي", [form, rebuild](bool on) {
            form->dependent.insured = on;
            rebuild();
        }));
        fields.push_back(textRow("ملاحظات", form->typed.notes, true, kLabel));
        return fields;
    };
    QPointer<DependentsTab> self(this);
    // Saving goes in two steps. The outer function turns the typed form into a record and returns
    // the work; the inner one holds only copies of that record and the context, so it can run away
    // from the interface thread. The last function gets no value if nothing was saved and reloads
    // only otherwise. The custody and contact forms follow the same pattern.
    showHrFormDialog<bool>(
        this, dependent ? "معال" : "معال جديد", accent_, std::move(body),
        [form, context = state_.context()]() -> std::function<bool()> {
            Dependent toSave = DependentsTabState::dependentToSave(form->dependent, form->typed);
            return [toSave, context]() mutable {
                DependentsTabState::save(context, toSave);
                return true;
            };
        },
        [self](std::optional<bool> saved) {
            if (self && saved) self->reload();
        },
        460);
}

void DependentsTab::confirmDeleteDependent(const Dependent& dependent) {
    if (!state_.mayEdit() || !dependent.id) return;
    if (!confirmDialog(this, DependentsTabState::deleteQuestion(dependent))) return;
    runAndReload(this, [context = state_.context(), id = *dependent.id] { DependentsTabState::remove(context, id); });
}

// ---- Custody tab ----

CustodyTab::CustodyTab(HrContext context, std::int64_t employeeId, QColor accent, QWidget* parent)
    : QWidget(parent), state_(std::move(context), employeeId), accent_(accent), layout_(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("custody-tab"));
    rebuild();
    reload();
}

void CustodyTab::reload() {
    QPointer<CustodyTab> self(this);
    // A read overtaken by a later one is dropped when it finishes.
    const LatestLoad::Ticket generation = loads_.begin();
    runWithSnack(this, [context = state_.context(), id = state_.employeeId()] { return CustodyTabState::fetch(context, id); }, {},
                 std::function<void(std::optional<CustodyTabData>)>([self, generation](std::optional<CustodyTabData> data) {
                     if (!self || !data || !self->loads_.isLatest(generation)) return;
                     self->state_.apply(std::move(*data));
                     self->rebuild();
                 }));
}

void CustodyTab::rebuild() {
    clearLayout(layout_);
    auto* top = new QWidget;
    auto* row = new QHBoxLayout(top);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new ActionBarButton(kitIcon("package"), "عهدة", [this] { editCustodyDialog(std::nullopt); }, accent_, state_.mayEdit()));
    // The state gives this line only when there is something to warn about; otherwise the button
    // stands alone in the row.
    if (const std::optional<std::string> line = state_.unreturnedLine()) {
        auto* warning = new QLabel(trq(*line));
        warning->setObjectName(QStringLiteral("custody-unreturned"));
        warning->setStyleSheet(QStringLiteral("font-weight:600; color:%1;").arg(kFileAmber));
        row->addWidget(warning);
    }
    row->addStretch(1);
    layout_->addWidget(top);
    if (state_.data().items.empty()) {
        layout_->addWidget(new EmptyStateView("لا عُهد — ما يُسلَّم للموظف من جهاز أو سيارة أو مفاتيح", "package"), 1);
        return;
    }
    const bool edit = state_.mayEdit();
    // Unlike in the other tabs, a row can have two buttons here, so the table below gives the
    // action column a weight of 6 instead of 3.
    std::function<QWidget*(std::size_t)> actions = [this, edit](std::size_t r) -> QWidget* {
        auto* cell = new QWidget;
        if (!edit) return cell;
        auto* h = new QHBoxLayout(cell);
        h->setContentsMargins(0, 0, 0, 0);
        const CustodyItem item = state_.data().items[r];
        // The return button is left out once an item is back; returnCustodyItem makes the same
        // test again.
        if (item.unreturned())
            h->addWidget(compactIconButton(kitIcon("truck-return", accent_), "إرجاع", [this, item] { returnCustodyItem(item); }));
        h->addWidget(compactIconButton(kitIcon("trash", QColor(kFileRed)), "حذف", [this, item] { confirmDeleteCustody(item); }));
        return cell;
    };
    std::function<void(int)> tap;
    if (edit)
        tap = [this](int row) {
            if (row >= 0 && static_cast<std::size_t>(row) < state_.data().items.size())
                editCustodyDialog(state_.data().items[static_cast<std::size_t>(row)]);
        };
    auto rows = state_.rows();
    // The fifth cell holds either a fixed phrase or other text, and cellTable translates neither.
    // Only the phrase is translated here, so descriptions and serial numbers stay as typed. This
    // relies on rows having at least five cells, with the phrase in that place.
    for (HrCellRow& r : rows)
        if (r[4].text == "لدى الموظف") r[4].text = tesvar::tr(r[4].text);
    layout_->addWidget(cellTable(translatedHeaders(CustodyTabState::headers(), true), rows, accent_, actions, tap, 6), 1);
}

void CustodyTab::editCustodyDialog(std::optional<CustodyItem> item) {
    if (!state_.mayEdit()) return;
    struct Form {
        CustodyItem item;
        CustodyTabState::Typed typed;
    };
    auto form = std::make_shared<Form>();
    form->item = item ? *item : state_.newItem();
    // The text of the fields comes from the state, for a new item as well as an existing one, so
    // the form starts from typed text and not from the record itself.
    form->typed = state_.typedFor(form->item);
    QPointer<CustodyTab> self(this);
    constexpr int kLabel = 120;
    EditFormBody body = [form, self](std::function<void()> rebuild) {
        std::vector<QWidget*> fields;
        // The list of assets belongs to the tab and not to the form, so the builder reaches it
        // through a guarded pointer and leaves the row out if the tab is gone.
        if (self && self->state_.showsAssetRow()) {
            fields.push_back(idPickerField("من الأصول", form->typed.asset, self->state_.data().assets, [form, self, rebuild](std::optional<std::int64_t> id) {
                if (!self) return;
                // chooseAsset is given the typed fields and can change them, so the form is
                // redrawn afterwards to show their new contents.
                self->state_.chooseAsset(form->typed, id);
                rebuild();
            }));
        }
        fields.push_back(textRow("الوصف", form->typed.description, true, kLabel));
        fields.push_back(textRow("الرقم التسلسلي", form->typed.serial, true, kLabel));
        fields.push_back(textRow("القيمة", form->typed.value, true, kLabel, true));
        fields.push_back(dateRow("تاريخ التسليم", form->typed.givenDate, true, kLabel));
        fields.push_back(dateRow("تاريخ الإرجاع", form->typed.returnedDate, true, kLabel));
        fields.push_back(textRow("ملاحظات", form->typed.notes, true, kLabel));
        return fields;
    };
    showHrFormDialog<bool>(
        this, item ? "عهدة" : "عهدة جديدة", accent_, std::move(body),
        [form, context = state_.context()]() -> std::function<bool()> {
            CustodyItem toSave = CustodyTabState::itemToSave(form->item, form->typed);
            return [toSave, context]() mutable {
                CustodyTabState::save(context, toSave);
                return true;
            };
        },
        [self](std::optional<bool> saved) {
            if (self && saved) self->reload();
        },
        480);
}

// A short way to record a return without opening the form: it asks for a date, starting from
// today, and saves the item with it. An item already returned is left alone.
void CustodyTab::returnCustodyItem(const CustodyItem& item) {
    if (!state_.mayEdit() || !item.unreturned()) return;
    const std::optional<std::string> date = promptDateDialog(this, CustodyTabState::returnTitle(item), state_.context().today());
    if (!date) return;
    // The date is set on a copy, so a failed save leaves the tab's own item unreturned. The copy
    // goes through the same save as the edit form, with its other fields unchanged.
    CustodyItem returned = item;
    returned.returned_date = *date;
    runAndReload(this, [context = state_.context(), returned]() mutable { CustodyTabState::save(context, returned); });
}

void CustodyTab::confirmDeleteCustody(const CustodyItem& item) {
    if (!state_.mayEdit() || !item.id) return;
    if (!confirmDialog(this, CustodyTabState::deleteQuestion(item))) return;
    runAndReload(this, [context = state_.context(), id = *item.id] { CustodyTabState::remove(context, id); });
}

// ---- Probation tab ----

ProbationTab::ProbationTab(HrContext context, Employee employee, QColor accent, std::function<void()> onChanged, QWidget* parent)
    : QWidget(parent),
      state_(std::move(context), employee.id.value_or(0)),
      employee_(std::move(employee)),
      accent_(accent),
      onChanged_(std::move(onChanged)),
      layout_(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("probation-tab"));
    rebuild();
    reload();
}

void ProbationTab::reload() {
    QPointer<ProbationTab> self(this);
    // A read overtaken by a later one is dropped when it finishes.
    const LatestLoad::Ticket generation = loads_.begin();
    runWithSnack(this, [context = state_.context(), id = state_.employeeId()] { return ProbationTabState::fetch(context, id); }, {},
                 std::function<void(std::optional<ProbationTabData>)>([self, generation](std::optional<ProbationTabData> data) {
                     if (!self || !data || !self->loads_.isLatest(generation)) return;
                     self->state_.apply(std::move(*data));
                     self->rebuild();
                 }));
}

void ProbationTab::rebuild() {
    clearLayout(layout_);
    // Until the first read ends a busy bar is shown; a range of 0 to 0 makes Qt draw it without a
    // percentage. Without this step the tab would say that there is no contract before it had
    // looked.
    if (!state_.loaded()) {
        auto* busy = new QProgressBar;
        busy->setRange(0, 0);
        busy->setMaximumWidth(160);
        layout_->addStretch(1);
        layout_->addWidget(busy, 0, Qt::AlignCenter);
        layout_->addStretch(1);
        return;
    }
    // Probation is reckoned from a contract, so without one the tab shows only a notice and no
    // review button.
    if (!state_.data().contract) {
        layout_->addWidget(new EmptyStateView(ProbationTabState::kNoContract, "file-certificate"), 1);
        return;
    }
    auto* bar = new ActionBar;
    bar->addWidget(new ActionBarButton(kitIcon("clipboard-check"), "تقييم", [this] { probationReviewDialog(); }, accent_, state_.canReview()));
    layout_->addWidget(bar);
    auto* facts = new QWidget;
    auto* flow = new FlowLayout(facts, 0, 18);
    // Label and value share one small widget, so the flow may break the line between two facts but
    // not between a label and its value. Unlike in infoCells, the values are translated here.
    for (const ProbationFact& fact : state_.facts()) {
        auto* label = new QLabel(trq(fact.label) + QStringLiteral(": "));
        label->setStyleSheet(QStringLiteral("font-size:9pt;"));
        setTextTone(label, Tone::muted);
        auto* value = new QLabel(trq(fact.value));
        value->setObjectName(QStringLiteral("probation-fact"));
        value->setStyleSheet(fact.color ? QStringLiteral("font-weight:600; color:%1;").arg(qs(*fact.color)) : QStringLiteral("font-weight:600;"));
        auto* pair = new QWidget;
        auto* h = new QHBoxLayout(pair);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(2);
        h->addWidget(label);
        h->addWidget(value);
        h->addSpacing(14);
        flow->addWidget(pair);
    }
    layout_->addWidget(facts);
    layout_->addWidget(new HintNote(
        "حدّها الأعلى 180 يوماً بالتمديد المكتوب (المادة 53)، ولكلٍّ من الطرفين الإنهاءُ فيها بلا مكافأةٍ ولا تعويض (المادة 54). ويُنبَّه قبل نهايتها في «التنبيهات والامتثال»."));
    if (state_.data().reviews.empty()) {
        layout_->addWidget(new EmptyStateView(ProbationTabState::kNoReviews, "clipboard-list"), 1);
        return;
    }
    // Reviews cannot be opened or deleted from this table, so it gets neither actions nor a tap
    // handler, and the headers have no extra column.
    layout_->addWidget(cellTable(translatedHeaders(ProbationTabState::headers(), false), state_.rows(fileTabsEnglish()), accent_, {}, {}), 1);
}

void ProbationTab::probationReviewDialog() {
    if (!state_.canReview()) return;
    // The contract is used without a test. The button leading here is drawn only after rebuild has
    // found a contract, and canReview has just been asked again.
    auto form = std::make_shared<ProbationReviewState>(state_.context(), state_.employeeId(), *state_.data().contract);
    constexpr int kLabel = 120;
    EditFormBody body = [form](std::function<void()> rebuild) {
        std::vector<QWidget*> fields;
        fields.push_back(dateRow("تاريخ التقييم", form->typed.date, true, kLabel));
        // Another decision can change which rows are needed, so the form is redrawn: the extension
        // days with their help text and the termination hint are shown only when the state asks
        // for them.
        auto* decision = new DropdownField(fileDropdownItems(form->decisions()), QVariant(qs(form->decision())),
                                           [form, rebuild](std::optional<QVariant> v) {
                                               form->setDecision(v ? std::optional<std::string>(v->toString().toStdString()) : std::nullopt);
                                               rebuild();
                                           });
        decision->setObjectName(QStringLiteral("probation-decision"));
        fields.push_back(new LabeledField("القرار", decision, kLabel));
        if (form->showsExtendDays()) fields.push_back(textRow("أيام التمديد", form->typed.days, true, kLabel, true, form->extendHelp()));
        fields.push_back(textRow("الدرجة (من 100)", form->typed.score, true, kLabel, true));
        fields.push_back(textRow("ملاحظات", form->typed.notes, true, kLabel));
        if (form->showsTerminateHint()) fields.push_back(new HintNote(ProbationReviewState::kTerminateHint, QColor(kFileRed)));
        return fields;
    };
    QPointer<ProbationTab> self(this);
    const std::string name = employee_.name;
    showHrFormDialog<bool>(
        this, "تقييم الفترة التجريبية", accent_, std::move(body),
        [form, self, name]() -> std::function<bool()> {
            ProbationReview review = form->reviewToSave();
            // The question is asked in the outer step, on the interface thread, before any work
            // starts. A refusal, or a tab that has gone, returns work that answers false, so
            // nothing is recorded.
            if (form->asksConfirmation() && !(self && confirmDialog(self, ProbationReviewState::confirmQuestion(name))))
                return [] { return false; };
            return [review, context = self ? self->state_.context() : HrContext{}]() mutable {
                return ProbationReviewState::record(context, review);
            };
        },
        [self](std::optional<bool> changed) {
            // There are three outcomes. No value means that nothing was recorded. False reloads
            // only this tab. True also calls onChanged_, which in the employee file leads to the
            // list and the card being read again, since the review changed the employee.
            if (!self || !changed) return;
            self->reload();
            if (*changed && self->onChanged_) self->onChanged_();
        },
        460);
}

// ---- Contacts and proofs tab ----

ContactsProofsTab::ContactsProofsTab(HrContext context, Employee employee, QColor accent, QWidget* parent)
    : QWidget(parent), state_(std::move(context), std::move(employee)), accent_(accent), layout_(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("contacts-proofs-tab"));
    rebuild();
    reload();
}

void ContactsProofsTab::reload() {
    QPointer<ContactsProofsTab> self(this);
    // A read overtaken by a later one is dropped when it finishes.
    const LatestLoad::Ticket generation = loads_.begin();
    runWithSnack(this, [context = state_.context(), id = state_.employee().id.value_or(0)] { return ContactsProofsTabState::fetch(context, id); }, {},
                 std::function<void(std::optional<ContactsProofsData>)>([self, generation](std::optional<ContactsProofsData> data) {
                     if (!self || !data || !self->loads_.isLatest(generation)) return;
                     self->state_.apply(std::move(*data));
                     self->rebuild();
                 }));
}

void ContactsProofsTab::rebuild() {
    clearLayout(layout_);
    // The whole tab scrolls as one page, with the proofs above the contact numbers. That is why
    // the inner tables get their own minimum heights below.
    auto* scroll = new ScrollArea(new QWidget, false);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* col = new QVBoxLayout(scroll->widget());
    const bool english = fileTabsEnglish();
    col->addWidget(kitLabel(LabelRole::heading, trq("الإثباتات"), accent_));
    col->addWidget(infoCells(state_.identityCells()));
    if (!state_.data().documents.empty()) {
        auto* table = cellTable(translatedHeaders(ContactsProofsTabState::documentHeaders(), false), state_.documentRows(english), accent_, {}, {});
        // Gives 60 pixels for the header and frame and 32 for each document, so three documents
        // need at least 156. Without a minimum the page could squeeze the table down to a few
        // lines.
        table->setMinimumHeight(60 + 32 * static_cast<int>(state_.data().documents.size()));
        col->addWidget(table);
    }
    col->addWidget(new HintNote(ContactsProofsTabState::kHint));
    auto* head = new QWidget;
    auto* h = new QHBoxLayout(head);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(kitLabel(LabelRole::heading, trq("أرقام التواصل"), accent_));
    h->addStretch(1);
    h->addWidget(new ActionBarButton(kitIcon("plus"), "رقم", [this] { editContactDialog(std::nullopt); }, accent_, state_.mayEdit()));
    col->addWidget(head);
    // These cells come from the employee's card, while the table below lists the separately stored
    // contacts, so they are shown even when that list is empty.
    col->addWidget(infoCells(state_.cardContactCells()));
    if (state_.data().contacts.empty()) {
        auto* empty = new EmptyStateView(ContactsProofsTabState::kNoContacts, "address-book");
        empty->setFixedHeight(80);
        col->addWidget(empty);
    } else {
        const bool edit = state_.mayEdit();
        std::function<QWidget*(std::size_t)> actions = [this, edit](std::size_t r) -> QWidget* {
            if (!edit) return new QLabel;
            const EmployeeContact c = state_.data().contacts[r];
            return compactIconButton(kitIcon("trash", QColor(kFileRed)), "حذف", [this, c] { confirmDeleteContact(c); });
        };
        std::function<void(int)> tap;
        if (edit)
            tap = [this](int row) {
                if (row >= 0 && static_cast<std::size_t>(row) < state_.data().contacts.size())
                    editContactDialog(state_.data().contacts[static_cast<std::size_t>(row)]);
            };
        // Row r of the table is contact r of the state's list. The delete button, the tap and the
        // direction of the e-mail cells below all rely on this, so the rows must not be sorted or
        // filtered on the way.
        auto rows = state_.contactRows(english);
        auto* table = cellTable(translatedHeaders(ContactsProofsTabState::contactHeaders(), true), rows, accent_, actions, tap);
        // An e-mail address always reads left to right, whatever the interface direction.
        if (auto* grid = qobject_cast<QTableWidget*>(table))
            for (std::size_t r = 0; r < rows.size(); ++r)
                if (ContactsProofsTabState::readsLeftToRight(state_.data().contacts[r]))
                    if (QWidget* cell = grid->cellWidget(static_cast<int>(r), 1)) cell->setLayoutDirection(Qt::LeftToRight);
        // The same reckoning as for the documents, with 36 pixels a row: two contacts give 132.
        table->setMinimumHeight(60 + 36 * static_cast<int>(rows.size()));
        col->addWidget(table);
    }
    col->addStretch(1);
    layout_->addWidget(scroll);
}

void ContactsProofsTab::editContactDialog(std::optional<EmployeeContact> contact) {
    if (!state_.mayEdit()) return;
    auto form = std::make_shared<EmployeeContact>(contact ? *contact : state_.newContact());
    // The label is optional in the record, but a text field needs a plain string to write to. It
    // is therefore edited apart from the record and put back into the copy that is saved.
    auto label = std::make_shared<std::string>(form->label.value_or(""));
    constexpr int kLabel = 120;
    EditFormBody body = [form, label](std::function<void()> rebuild) {
        std::vector<QWidget*> fields;
        fields.push_back(new LabeledField("النوع", new DropdownField(fileDropdownItems(contactKinds()), QVariant(qs(form->kind)),
                                                                     [form, rebuild](std::optional<QVariant> v) {
                                                                         // As with a dependent's relation, a cleared or empty
                                                                         // choice falls back to a fixed code, here "mobile".
                                                                         form->kind = v ? v->toString().toStdString() : "mobile";
                                                                         if (form->kind.empty()) form->kind = "mobile";
                                                                         rebuild();
                                                                     }),
                                          kLabel));
        fields.push_back(textRow("الرقم أو البريد", form->value, true, kLabel));
        fields.push_back(textRow("وصف", *label, true, kLabel, false, "أخوه، رقم العمل…"));
        fields.push_back(new LabeledCheckbox(form->primary, "الرقم الأساسي", [form, rebuild](bool on) {
            form->primary = on;
            rebuild();
        }));
        return fields;
    };
    QPointer<ContactsProofsTab> self(this);
    showHrFormDialog<bool>(
        this, contact ? "التواصل" : "رقم تواصل", accent_, std::move(body),
        [form, label, context = state_.context()]() -> std::function<bool()> {
            // Saving works on a copy taken when the user confirms, so the form stays unchanged if
            // the save is refused.
            EmployeeContact toSave = *form;
            toSave.label = *label;
            return [toSave, context]() mutable {
                ContactsProofsTabState::saveContact(context, toSave);
                return true;
            };
        },
        [self](std::optional<bool> saved) {
            if (self && saved) self->reload();
        });
}

void ContactsProofsTab::confirmDeleteContact(const EmployeeContact& contact) {
    if (!state_.mayEdit() || !contact.id) return;
    if (!confirmDialog(this, ContactsProofsTabState::deleteQuestion(contact))) return;
    runAndReload(this, [context = state_.context(), id = *contact.id] { ContactsProofsTabState::removeContact(context, id); });
}

}  // namespace tesvar
