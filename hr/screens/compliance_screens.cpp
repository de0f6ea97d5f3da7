/*
 * Draws the establishment documents, the compliance board, the government bodies screen and the
 * government tab of an employee's file. Each of these widgets keeps its state in members, and its
 * rebuild() clears the layout and draws everything again from them, so a change goes into a member
 * first and is shown by a rebuild. The loads run on a worker with their own copy of the context,
 * and the answer returns to a lambda that holds the widget by QPointer and does nothing once the
 * widget is gone. The three screens that can load again also take a ticket from loads_, so an
 * answer overtaken by a newer load is dropped. The controls that change data depend on the right
 * "hr.employees".
 */
#include "hr/screens/compliance_screens.h"

#include <QCheckBox>
#include <QDialog>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTabBar>
#include <QVBoxLayout>

#include <memory>

#include "access/modules/module_catalogue.h"
#include "core/format/utf8.h"
#include "core/text/translation.h"
#include "hr/contracts/employment_contract.h"
#include "hr/performance/performance_repository.h"
#include "hr/records/hr_rules.h"
#include "hr/screens/file_tabs.h"
#include "hr/screens/hr_form_kit.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/kit_labels.h"
#include "ui/widgets/state/colors.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {
namespace {

// Marks what asks nothing of the user: a body the employee is not registered with, and a report
// line that cannot be ticked.
constexpr const char* kComplianceGrey = "#9E9E9E";

// A failed read shown where the content would be, with its message and a retry.
QWidget* complianceLoadError(const std::string& message, std::function<void()> retry, const QColor& accent) {
    // Callers add this box with a stretch of 1 so it takes the whole content area; the stretches
    // above and below then keep the message and the button in the middle. The message is shown as
    // it comes, and only the words before it are translated here.
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("load-error"));
    auto* col = new QVBoxLayout(box);
    col->addStretch(1);
    auto* text = kitLabel(LabelRole::strongTonedText, trq("تعذّر التحميل") + QStringLiteral(": ") + qs(message), kToastErrorColor);
    text->setAlignment(Qt::AlignCenter);
    col->addWidget(text);
    auto* again = new ActionBarButton(kitIcon("refresh", accent), "إعادة المحاولة", std::move(retry), accent);
    col->addWidget(again, 0, Qt::AlignHCenter);
    col->addStretch(1);
    return box;
}

QWidget* complianceLoading() {
    auto* bar = new QProgressBar;
    bar->setObjectName(QStringLiteral("loading"));
    // A range of 0 to 0 puts a QProgressBar in its busy state, which moves without a percentage;
    // the loads report no progress to show.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedHeight(4);
    return bar;
}

// A fixed 40 plus 34 for each row: no rows give 40, 3 rows give 142. Callers set it as a minimum
// height, so a long table grows and its surroundings scroll instead of the rows being squeezed.
int complianceTableHeight(std::size_t rows) { return 40 + 34 * static_cast<int>(rows); }

// A difference line's texts, each translated on its own and joined again.
QString govDifferenceText(const std::string& text) {
    // Cuts the text at each " — ", so the parts can be looked up in the translations one by one.
    // "A — B" finds the separator at 1, takes "A", goes on from 6 and takes "B" as the rest. A
    // text without a separator goes through the loop once and is translated whole; an empty one
    // gives a single empty part.
    QStringList parts;
    std::size_t start = 0;
    const std::string separator = " — ";
    while (true) {
        const std::size_t at = text.find(separator, start);
        parts.push_back(trq(text.substr(start, at == std::string::npos ? std::string::npos : at - start)));
        if (at == std::string::npos) break;
        // The step is the separator's length in bytes, which is 5 and not 3, because the dash
        // takes three bytes in UTF-8. A step counted in characters would leave part of the dash at
        // the head of the next text.
        start = at + separator.size();
    }
    return parts.join(QStringLiteral(" — "));
}

// The readiness of one employee, body by body, with its one button "إغلاق".
void showGovReadinessDialog(QWidget* parent, const std::string& title, const std::string& text, const QColor& accent) {
    // The dialog lives on the stack and exec() blocks until it is closed, so nothing has to be
    // deleted afterwards. The caller passes a text that is already translated, with its line
    // breaks in place.
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("readiness-dialog"));
    dialog.setWindowTitle(qs(title));
    dialog.setFixedWidth(480);
    auto* col = new QVBoxLayout(&dialog);
    auto* body = new QLabel(qs(text));
    body->setWordWrap(true);
    col->addWidget(body);
    auto* close = new QPushButton(trq("إغلاق"));
    close->setStyleSheet(QStringLiteral("color:%1;").arg(accent.name()));
    QObject::connect(close, &QPushButton::clicked, &dialog, &QDialog::accept);
    col->addWidget(close, 0, Qt::AlignLeading);
    dialog.exec();
}

GovReportPicker& govReportPickerSlot() {
    // A function-local static, built on first use and returned by reference, so that
    // setGovReportPicker can replace the very object importReport calls.
    static GovReportPicker picker = [](QWidget* parent) -> std::optional<std::filesystem::path> {
        const QString filter = trq("جداول") + QStringLiteral(" (*.xlsx *.xls *.csv)");
        const QString path = QFileDialog::getOpenFileName(parent, trq("استيراد تقرير الجهة"), {}, filter);
        // Closing the file dialog gives an empty path, handed on as nullopt; importReport then
        // returns before it has changed anything.
        if (path.isEmpty()) return std::nullopt;
        return std::filesystem::path(path.toStdString());
    };
    return picker;
}

}  // namespace

// ---- Establishment documents ----------------------------------------------------------------------------

EstablishmentDocumentsScreen::EstablishmentDocumentsScreen(HrContext context, QWidget* parent)
    : QWidget(parent), context_(std::move(context)), accent_(qs(moduleColorText(AppModule::hr))) {
    // layout_ has to exist before the first rebuild. That rebuild shows the loading bar, because
    // loaded_ is set only when a load has answered; reload then starts the first load.
    setObjectName(QStringLiteral("establishment-documents"));
    layout_ = new QVBoxLayout(this);
    rebuild();
    reload();
}

// Reads the documents and lookups again and redraws when they arrive. `select` names the document
// to have selected afterwards; without it the current selection is kept if its document still
// exists. What is on screen stays there until the answer comes.
void EstablishmentDocumentsScreen::reload(std::optional<std::int64_t> select) {
    const LatestLoad::Ticket load = loads_.begin();
    QPointer<EstablishmentDocumentsScreen> self(this);
    runInBackground<EstablishmentDocumentsLoad>(
        this,
        std::function<EstablishmentDocumentsLoad()>(
            hr_detail::withHrErrorText([context = context_] { return loadEstablishmentDocuments(context); })),
        [self, load, select](ActionOutcome<EstablishmentDocumentsLoad> outcome) {
            // Two separate tests: the screen may have been closed while the worker ran, or a later
            // reload may have taken a newer ticket, whose answer must not be overwritten by this
            // older one.
            if (!self || !self->loads_.isLatest(load)) return;
            self->loaded_ = true;
            self->shownLoad_ = load;
            if (!outcome.ok() || !outcome.value) {
                // documents_ and lookups_ keep their earlier contents after a failed read; rebuild
                // shows the error in their place until a retry succeeds.
                self->error_ = outcome.failure ? outcome.failure->text : std::string();
                self->rebuild();
                return;
            }
            self->error_.clear();
            self->documents_ = std::move(outcome.value->documents);
            self->lookups_ = std::move(outcome.value->lookups);
            // The selection is cleared and set again only when the new list holds the id, so a
            // document that has since been deleted does not stay selected. The test of `wanted` in
            // the loop matters: two empty optionals compare equal, and a document without an id
            // would otherwise match an empty wish.
            const std::optional<std::int64_t> wanted = select ? select : self->selected_;
            self->selected_.reset();
            for (const CompanyDocument& d : self->documents_)
                if (wanted && d.id == wanted) self->selected_ = d.id;
            self->rebuild();
        });
}

void EstablishmentDocumentsScreen::selectDocument(std::int64_t id) {
    // No new read is needed, since the row comes from documents_; the rebuild draws the buttons
    // and the attachments panel for the new selection.
    selected_ = id;
    rebuild();
}

// Draws one of three states under the action bar: loading, the error with its retry, or the list
// beside the attachments. The bar is added first, so it is there in all three.
void EstablishmentDocumentsScreen::rebuild() {
    clearLayout(layout_);
    const bool mayEdit = context_.allowed("hr.employees");
    // Points into documents_, and the edit button's lambda keeps the pointer. That holds because
    // documents_ is replaced only in reload, which rebuilds the buttons straight afterwards; code
    // that changes documents_ elsewhere must rebuild as well.
    const CompanyDocument* selected = nullptr;
    for (const CompanyDocument& d : documents_)
        if (selected_ && d.id == selected_) selected = &d;

    auto* bar = new ActionBar;
    bar->addWidget(new ActionBarButton(kitIcon("plus", accent_), "وثيقة", [this] { editDocument(std::nullopt); }, accent_, mayEdit));
    // editDocument receives a copy of the document, so the form does not depend on the list
    // staying as it is while it is open.
    bar->addWidget(new ActionBarButton(kitIcon("pencil", accent_), "تعديل", [this, selected] {
        if (selected) editDocument(*selected);
    }, accent_, mayEdit && selected));
    bar->addWidget(new ActionBarButton(kitIcon("trash", kToastErrorColor), "حذف", [this] { deleteSelected(); }, kToastErrorColor,
                                       mayEdit && selected));
    layout_->addWidget(bar);

    // Tested before the error and the empty list, since before the first answer an empty
    // documents_ says nothing about whether there are documents.
    if (!loaded_) {
        layout_->addWidget(complianceLoading());
        layout_->addStretch(1);
        return;
    }
    if (!error_.empty()) {
        layout_->addWidget(complianceLoadError(error_, [this] { reload(); }, accent_), 1);
        return;
    }
    auto* panes = new QHBoxLayout;
    QWidget* list = nullptr;
    if (documents_.empty()) {
        list = new EmptyStateView("لا وثائق — السجل التجاري ورخصة البلدية وشهادات التأمينات والزكاة والسعودة");
    } else {
        // Read once for the whole table, so every row's expiry colour is judged against the same
        // day even if the screen is drawn at midnight.
        const std::string today = context_.today();
        std::vector<std::vector<QWidget*>> rows;
        // Rows are added in the order of documents_, because the click handler below uses the row
        // number as an index into that vector. Sorting or leaving out rows here would need a
        // matching change there.
        for (const CompanyDocument& d : documents_) {
            const bool isSelected = selected && d.id == selected->id;
            const std::optional<std::string> colour = companyDocExpiryColor(d.expiry_date, today);
            rows.push_back({kitLabel(isSelected ? LabelRole::boldTonedText : LabelRole::tonedText, trq(companyDocKindLabel(d.kind))),
                            kitLabel(LabelRole::tonedText, qs(textOrDash(d.name))), kitLabel(LabelRole::tonedText, qs(textOrDash(d.number))),
                            kitLabel(LabelRole::tonedText, trq(companyDocBranchLabel(d, lookups_.branches))),
                            kitLabel(LabelRole::strongTonedText, qs(textOrDash(d.expiry_date)), colour ? std::optional<QColor>(QColor(qs(*colour))) : std::nullopt),
                            kitLabel(LabelRole::tonedText, d.files ? QString::number(d.files) : QStringLiteral("—"))});
        }
        auto* table = new WeightedTable({"النوع", "الاسم", "الرقم", "الفرع", "الانتهاء", "مرفقات"}, std::move(rows), accent_,
                                        [this](int row) {
                                            // A row outside the list or a document without an id
                                            // is ignored; the id has to be present before it is
                                            // dereferenced for selectDocument.
                                            if (row >= 0 && static_cast<std::size_t>(row) < documents_.size() && documents_[row].id)
                                                selectDocument(*documents_[row].id);
                                        },
                                        {4, 4, 3, 3, 3, 2});
        table->setObjectName(QStringLiteral("company-docs-table"));
        list = table;
    }
    panes->addWidget(new SectionCard("وثائق المنشأة", list, accent_), 3);
    QWidget* files = nullptr;
    if (!selected) {
        files = new EmptyStateView("اختر وثيقة لعرض مرفقاتها");
    } else {
        // The panel calls back when the attachments change, and the reload brings the count in the
        // last column up to date. The QPointer covers a callback that comes after the screen is
        // gone.
        QPointer<EstablishmentDocumentsScreen> self(this);
        // The id can be dereferenced here: `selected` is only set by a match with a filled
        // selected_.
        files = new AttachmentsPanel(context_, std::string(kCompanyDocOwnerType), *selected->id, mayEdit, accent_, [self] {
            if (self) self->reload();
        });
        files->setObjectName(QStringLiteral("company-files-%1").arg(*selected->id));
    }
    panes->addWidget(new SectionCard(selected ? companyDocKindLabel(selected->kind) : std::string("المرفقات"), files, accent_), 2);
    layout_->addLayout(panes, 1);
}

// Opens the form for a new document (nullopt) or for a copy of an existing one. The fields write
// into a shared draft, a save stores a copy of that draft, and a successful save reloads the list
// with the saved document selected.
void EstablishmentDocumentsScreen::editDocument(std::optional<CompanyDocument> document) {
    // Tested here as well as on the buttons, so the form does not open without the right whichever
    // way this method is reached.
    if (!context_.allowed("hr.employees")) return;
    const bool isNew = !document;
    // Shared between the fields' callbacks, the form's body and the save step, which all outlive
    // this line. The entry in documents_ is not touched, so cancelling the form leaves the list as
    // it was.
    auto doc = std::make_shared<CompanyDocument>(document.value_or(CompanyDocument{}));
    if (isNew) doc->kind = "cr";
    // A branch no longer among the lookups is offered as the whole establishment, so a save detaches it.
    if (!nameOf(lookups_.branches, doc->branch_id)) doc->branch_id.reset();
    // The body keeps its own copy of the branches, because a reload may replace lookups_ while the
    // form is open.
    const IdNames branches = lookups_.branches;
    EditFormBody body = [doc, branches](std::function<void()>) {
        std::vector<QWidget*> fields;
        // The dropdown starts on the draft's kind. A change that carries no value stores "other",
        // so the kind is not left empty.
        auto* kind = new DropdownField(dropdownItemsFromPairs(companyDocumentKinds()), QVariant(qs(doc->kind)),
                                       [doc](std::optional<QVariant> v) { doc->kind = v ? v->toString().toStdString() : "other"; });
        kind->setObjectName(QStringLiteral("doc-kind"));
        fields.push_back(new LabeledField("النوع", kind, 120));
        // `value` is a reference into *doc, and the field's callback keeps only that reference. It
        // stays valid because the body and the kind and branch callbacks hold the shared pointer.
        // A field that has been typed in and cleared leaves an empty string, not nullopt.
        const auto textRow = [&fields](const std::string& label, std::optional<std::string>& value, const std::string& help, const char* name) {
            auto* field = new AppTextField({.onChanged = [&value](const QString& t) { value = t.toStdString(); }});
            field->setText(qs(value.value_or("")));
            field->setObjectName(QString::fromLatin1(name));
            fields.push_back(new LabeledField(label, field, 120, help));
        };
        textRow("الاسم", doc->name, "ما يميّزها إن تعدّدت — رخصة فرع جدة مثلاً", "doc-name");
        textRow("الرقم", doc->number, {}, "doc-number");
        textRow("جهة الإصدار", doc->issuer, {}, "doc-issuer");
        // The value 0 stands for the whole establishment, as the dropdown needs a value for "no
        // branch". It is turned into nullopt again when chosen, so 0 must not be used as the id of
        // a real branch.
        std::vector<DropdownField::Item> branchItems{{QVariant(qint64(0)), trq("المنشأة كلها")}};
        for (const auto& [id, name] : branches) branchItems.push_back({QVariant(qint64(id)), trq(name)});
        auto* branch = new DropdownField(std::move(branchItems), QVariant(qint64(doc->branch_id.value_or(0))), [doc](std::optional<QVariant> v) {
            // For example, choosing branch 7 stores 7, while 0 or no value at all clears
            // branch_id.
            const qint64 id = v ? v->toLongLong() : 0;
            doc->branch_id = id ? std::optional<std::int64_t>(id) : std::nullopt;
        });
        branch->setObjectName(QStringLiteral("doc-branch"));
        fields.push_back(new LabeledField("الفرع", branch, 120));
        // Works like textRow, with the same reference into the draft. The object name goes on the
        // inner field, the part that takes the typing, not on the wrapper around it.
        const auto dateRow = [&fields](const std::string& label, std::optional<std::string>& value, const char* name) {
            auto* field = new DateTextField(qs(value.value_or("")), [&value](const QString& t) { value = t.toStdString(); });
            field->field()->setObjectName(QString::fromLatin1(name));
            fields.push_back(new LabeledField(label, field, 120));
        };
        dateRow("تاريخ الإصدار", doc->issue_date, "doc-issue");
        dateRow("تاريخ الانتهاء", doc->expiry_date, "doc-expiry");
        textRow("ملاحظات", doc->notes, {}, "doc-notes");
        return fields;
    };
    QPointer<EstablishmentDocumentsScreen> self(this);
    showHrFormDialog<std::int64_t>(
        this, isNew ? "وثيقة منشأة جديدة" : "وثيقة منشأة", accent_, std::move(body),
        [doc, context = context_]() -> std::function<std::int64_t()> {
            // Saving has two stages: this outer call copies the draft, and the job it returns
            // saves the copy. The job therefore does not read *doc, which the form's fields can
            // still write to.
            CompanyDocument toSave = *doc;
            return [toSave, context]() mutable { return saveCompanyDoc(context, toSave); };
        },
        [self](std::optional<std::int64_t> id) {
            // No id means nothing was saved, so the list is left alone. With an id the reload
            // selects that document, which is how a new one becomes the selected row.
            if (self && id) self->reload(*id);
        },
        500);
}

void EstablishmentDocumentsScreen::deleteSelected() {
    // The selection is tested before the question is asked, because *selected_ is dereferenced
    // below.
    if (!context_.allowed("hr.employees") || !selected_) return;
    if (!confirmDialog(this, "حذف الوثيقة ومرفقاتها؟")) return;
    // The id is copied into the job when it is created, so a later change of selection cannot
    // change which document is deleted.
    QPointer<EstablishmentDocumentsScreen> self(this);
    // A failed delete is shown as its message; the document and its files stay (one transaction).
    runWithSnack(this, [context = context_, id = *selected_] { deleteCompanyDoc(context, id); }, {}, std::function<void(bool)>([self](bool ok) {
                     // On failure the selection stays, and the user can try again on the same row.
                     if (!self || !ok) return;
                     self->selected_.reset();
                     self->reload();
                 }));
}

// ---- Compliance board -----------------------------------------------------------------------------------

std::string complianceDeadlinesTitle(const std::string& alertDaysText) { return "مواعيد تنتهي (" + alertDaysText + " يوماً)"; }

// Starts like the documents screen, but here reload itself marks the board as loading and
// rebuilds, so the bar also shows on every later refresh.
HrComplianceScreen::HrComplianceScreen(HrContext context, QWidget* parent)
    : QWidget(parent), context_(std::move(context)), accent_(qs(moduleColorText(AppModule::hr))) {
    setObjectName(QStringLiteral("hr-compliance"));
    layout_ = new QVBoxLayout(this);
    rebuild();
    reload();
}

// Reads the whole board on a worker. The answer is kept twice: data_ holds the groups with their
// findings and deadlines, and board_ gets a shorter list of checks, which it uses to know which
// one is selected.
void HrComplianceScreen::reload() {
    const LatestLoad::Ticket load = loads_.begin();
    // Set before the rebuild, which then shows the bar instead of figures that are about to be
    // replaced.
    board_.loading = true;
    rebuild();
    QPointer<HrComplianceScreen> self(this);
    runInBackground<ComplianceBoardData>(this, std::function<ComplianceBoardData()>(hr_detail::withHrErrorText([context = context_] { return loadComplianceBoard(context); })),
                                         [self, load](ActionOutcome<ComplianceBoardData> outcome) {
                                             // Leaves everything as it is when overtaken, loading
                                             // included: the newer load is still running and will
                                             // clear the flag itself.
                                             if (!self || !self->loads_.isLatest(load)) return;
                                             self->board_.loading = false;
                                             if (!outcome.ok() || !outcome.value) {
                                                 // data_ keeps the previous figures, but rebuild
                                                 // tests error_ first and does not show them.
                                                 self->error_ = outcome.failure ? outcome.failure->text : std::string();
                                                 self->rebuild();
                                                 return;
                                             }
                                             self->error_.clear();
                                             self->data_ = std::move(*outcome.value);
                                             // One check for each group, in the same order and
                                             // with the same key. The findings are reduced to
                                             // their labels; their values are read from data_ when
                                             // the table of findings is drawn.
                                             std::vector<ComplianceCheck> checks;
                                             for (const ComplianceIssueGroup& g : self->data_.groups) {
                                                 ComplianceCheck c{g.key, g.title, g.hint, {}};
                                                 for (const ComplianceFinding& f : g.findings) c.items.push_back(f.label);
                                                 checks.push_back(std::move(c));
                                             }
                                             // Has to come before the rebuild, which asks board_
                                             // for the selected check and looks its key up in the
                                             // new groups.
                                             self->board_.replaceChecks(std::move(checks));
                                             self->rebuild();
                                         });
}

void HrComplianceScreen::selectCheck(const std::string& key) {
    board_.select(key);
    rebuild();
}

// Draws the bar with its summary, then the loading bar, the error, or two panes: the checks with
// the findings of the selected one, and the approaching deadlines.
void HrComplianceScreen::rebuild() {
    clearLayout(layout_);
    auto* bar = new ActionBar;
    bar->addWidget(new ActionBarButton(kitIcon("refresh", accent_), "تحديث", [this] { reload(); }, accent_));
    // Counts the groups that have a finding, not the findings: groups with 3, 0 and 5 findings
    // give 2.
    std::size_t flagged = 0;
    for (const ComplianceIssueGroup& g : data_.groups) flagged += g.findings.empty() ? 0 : 1;
    // Left out while loading and after an error. The count then comes from older data or from
    // none, and "no violations" would be claimed without a reading behind it.
    if (!board_.loading && error_.empty()) {
        QLabel* summary = flagged ? kitLabel(LabelRole::boldTonedText, QString::number(flagged) + trq(" بند يحتاج معالجة"), kSerialOpenColor)
                                  : kitLabel(LabelRole::boldTonedText, trq("لا مخالفات"), kToastSuccessColor);
        summary->setObjectName(QStringLiteral("compliance-summary"));
        bar->addWidget(summary);
    }
    layout_->addWidget(bar);
    if (board_.loading) {
        layout_->addWidget(complianceLoading());
        layout_->addStretch(1);
        return;
    }
    if (!error_.empty()) {
        layout_->addWidget(complianceLoadError(error_, [this] { reload(); }, accent_), 1);
        return;
    }
    auto* panes = new QHBoxLayout;
    auto* checksBox = new QWidget;
    auto* checksCol = new QVBoxLayout(checksBox);
    // May be null when no check is selected; the rows then have no bold title and the part with
    // the findings is skipped.
    const ComplianceCheck* selected = board_.selected();
    std::vector<std::vector<QWidget*>> rows;
    for (const ComplianceIssueGroup& g : data_.groups) {
        auto* item = new QWidget;
        auto* line = new QHBoxLayout(item);
        line->setContentsMargins(4, 0, 4, 0);
        auto* icon = new QLabel;
        icon->setPixmap(kitIcon(g.findings.empty() ? "check" : "alert-circle",
                                QColor(g.findings.empty() ? kToastSuccessColor : kSerialOpenColor))
                            .pixmap(18, 18));
        line->addWidget(icon);
        line->addWidget(kitLabel(selected && selected->key == g.key ? LabelRole::boldTonedText : LabelRole::tonedText, trq(g.title)), 1);
        rows.push_back({item, g.findings.empty() ? kitLabel(LabelRole::tonedText, QStringLiteral("—"))
                                                 : kitLabel(LabelRole::boldTonedText, QString::number(g.findings.size()), kSerialOpenColor)});
    }
    // The click handler keeps its own copy, so a row number is resolved against the groups this
    // table was drawn from.
    const std::vector<ComplianceIssueGroup> groups = data_.groups;
    auto* table = new WeightedTable({"البند", "العدد"}, std::move(rows), accent_,
                                  [this, groups](int row) {
                                      if (row >= 0 && static_cast<std::size_t>(row) < groups.size()) selectCheck(groups[row].key);
                                  },
                                  {9, 2});
    table->setObjectName(QStringLiteral("compliance-checks"));
    // The table sits in a scroll area together with the findings, so it asks for the height of all
    // its rows and the pane scrolls as a whole.
    table->setMinimumHeight(complianceTableHeight(groups.size()));
    checksCol->addWidget(table);
    if (selected) {
        checksCol->addWidget(new HintNote(selected->hint, accent_));
        // The check carries the hint but not the findings' values, so the group is looked up again
        // by its key.
        const ComplianceIssueGroup* group = nullptr;
        for (const ComplianceIssueGroup& g : data_.groups)
            if (g.key == selected->key) group = &g;
        // A key that has no group is treated like a group without findings.
        if (!group || group->findings.empty()) {
            checksCol->addWidget(kitLabel(LabelRole::tonedText, trq("لا مخالف لهذا البند"), kToastSuccessColor));
        } else {
            std::vector<std::vector<QWidget*>> lines;
            for (const ComplianceFinding& f : group->findings)
                lines.push_back({kitLabel(LabelRole::tonedText, qs(f.label)), kitLabel(LabelRole::tonedText, f.value.empty() ? QStringLiteral("—") : trq(f.value))});
            auto* findings = new WeightedTable({"الموظف", "التفصيل"}, std::move(lines), accent_, {}, {5, 5});
            findings->setObjectName(QStringLiteral("compliance-findings"));
            findings->setMinimumHeight(complianceTableHeight(group->findings.size()));
            checksCol->addWidget(findings);
        }
    }
    checksCol->addStretch(1);
    auto* checksScroll = new ScrollArea(checksBox, true);
    checksScroll->setWidgetResizable(true);
    panes->addWidget(new SectionCard("لوحة الامتثال", checksScroll, accent_), 3);

    QWidget* deadlines = nullptr;
    // The pane is empty only when both sources are; one of them alone is enough for a table.
    if (data_.expiring.empty() && data_.deadlines.empty()) {
        deadlines = new EmptyStateView("لا شيء ينتهي قريباً", "calendar-event");
    } else {
        // Names for the kinds of expiring items. Task reminders are not in it, as their kind is
        // written directly in their own loop.
        static const CodeTable kinds{{"id", "الهوية"},         {"passport", "الجواز"}, {"doc", "وثيقة"},   {"dependent", "مرافق"},
                                     {"company", "المنشأة"}, {"contract", "عقد"},    {"probation", "تجربة"}};
        std::vector<std::vector<QWidget*>> lines;
        for (const HrAlert& a : data_.expiring) {
            // Negative days have passed and are shown without the sign: -12 reads as expired for
            // 12 days, in the error colour. From 0 to 30 the days left are highlighted, and from
            // 31 on they keep the label's usual colour.
            QLabel* left = a.days < 0 ? kitLabel(LabelRole::strongTonedText, trq("منتهية منذ ") + QString::number(-a.days) + trq(" يوماً"), kToastErrorColor)
                                      : kitLabel(LabelRole::strongTonedText, QString::number(a.days) + trq(" يوماً"), a.days <= 30 ? std::optional<QColor>(kSerialOpenColor) : std::nullopt);
            lines.push_back({kitLabel(LabelRole::tonedText, trq(codeLabel(kinds, a.kind))), kitLabel(LabelRole::tonedText, trq(a.label)), kitLabel(LabelRole::tonedText, trq(a.who)),
                             kitLabel(LabelRole::tonedText, qs(a.date)), left});
        }
        for (const HrTaskReminder& r : data_.deadlines) {
            // Unlike the documents above, a task due today has its own wording, and the days left
            // are highlighted however many they are: -3 is late by 3 days, 0 is today, 5 is 5
            // days.
            QLabel* left = r.days < 0 ? kitLabel(LabelRole::strongTonedText, trq("متأخرة ") + QString::number(-r.days) + trq(" يوماً"), kToastErrorColor)
                           : r.days == 0 ? kitLabel(LabelRole::strongTonedText, trq("اليوم"), kSerialOpenColor)
                                         : kitLabel(LabelRole::strongTonedText, QString::number(r.days) + trq(" يوماً"), kSerialOpenColor);
            // A reminder for a step shows the task and the step, joined by " › "; without a step
            // title it belongs to the task itself.
            const QString title = r.step_title ? qs(r.task_title) + QStringLiteral(" › ") + qs(*r.step_title) : qs(r.task_title);
            lines.push_back({kitLabel(LabelRole::tonedText, trq(r.step_title ? "مرحلة مهمة" : "مهمة")), kitLabel(LabelRole::tonedText, title), kitLabel(LabelRole::tonedText, qs(r.employee_name)),
                             kitLabel(LabelRole::tonedText, qs(r.due_date)), left});
        }
        // Taken before the lines are moved into the table, because the height below still needs
        // the number.
        const std::size_t count = lines.size();
        auto* table2 = new WeightedTable({"النوع", "الوثيقة", "لمن", "التاريخ", "الباقي"}, std::move(lines), accent_, {}, {2, 4, 3, 3, 3});
        table2->setObjectName(QStringLiteral("compliance-deadlines"));
        // The height is capped at 600: 16 lines ask for 584 and get it, 17 would ask for 618 and
        // get 600.
        table2->setMinimumHeight(std::min(complianceTableHeight(count), 600));
        deadlines = table2;
    }
    panes->addWidget(new SectionCard(complianceDeadlinesTitle(data_.alertDaysText), deadlines, accent_), 2);
    layout_->addLayout(panes, 1);
}

// ---- Government bodies ----------------------------------------------------------------------------------

GovReportPicker setGovReportPicker(GovReportPicker picker) {
    // The old picker is copied out before the slot is overwritten and is returned, so a caller can
    // put it back afterwards. The new one must be callable, because importReport calls it without
    // testing it.
    GovReportPicker previous = govReportPickerSlot();
    govReportPickerSlot() = std::move(picker);
    return previous;
}

// The first rebuild shows the loading bar, which stays until the readiness has been read; both
// tabs wait for that, although only the first one uses the rows.
GovReconciliationScreen::GovReconciliationScreen(HrContext context, QWidget* parent)
    : QWidget(parent), context_(std::move(context)), accent_(qs(moduleColorText(AppModule::hr))) {
    setObjectName(QStringLiteral("gov-reconciliation"));
    layout_ = new QVBoxLayout(this);
    rebuild();
    reloadReadiness();
}

// Reads the readiness of the employees and redraws. It does not set loading_ again, so on a later
// call the present view stays in place until the answer arrives.
void GovReconciliationScreen::reloadReadiness() {
    const LatestLoad::Ticket load = loads_.begin();
    QPointer<GovReconciliationScreen> self(this);
    runInBackground<std::vector<GovReadinessRow>>(this, std::function<std::vector<GovReadinessRow>()>(hr_detail::withHrErrorText([context = context_] { return loadGovernmentReadiness(context); })),
                                                  [self, load](ActionOutcome<std::vector<GovReadinessRow>> outcome) {
                                                      if (!self || !self->loads_.isLatest(load)) return;
                                                      // Cleared on success and on failure alike, since
                                                      // rebuild draws neither the tabs nor the error while
                                                      // it is set.
                                                      self->loading_ = false;
                                                      if (!outcome.ok() || !outcome.value) {
                                                          self->error_ = outcome.failure ? outcome.failure->text : std::string();
                                                      } else {
                                                          self->error_.clear();
                                                          self->rows_ = std::move(*outcome.value);
                                                      }
                                                      self->rebuild();
                                                  });
}

void GovReconciliationScreen::setTab(int tab) {
    // Any number other than 1 means the first tab, so tab_ is always a valid index for the tab
    // bar.
    tab_ = tab == 1 ? 1 : 0;
    rebuild();
}

void GovReconciliationScreen::setOnlyIncomplete(bool on) {
    onlyIncomplete_ = on;
    rebuild();
}

void GovReconciliationScreen::setKind(const std::string& kind) {
    // An empty kind falls back to "gosi". The result and its file name are dropped even when the
    // kind is unchanged: the differences belong to the kind they were matched under, and
    // applyFixes writes them with the current kind_.
    kind_ = kind.empty() ? "gosi" : kind;
    result_.reset();
    fileName_.clear();
    rebuild();
}

void GovReconciliationScreen::rebuild() {
    clearLayout(layout_);
    if (loading_) {
        layout_->addWidget(complianceLoading());
        layout_->addStretch(1);
        return;
    }
    auto* tabs = new QTabBar;
    tabs->setObjectName(QStringLiteral("gov-tabs"));
    tabs->addTab(trq("الجاهزية للجهات"));
    tabs->addTab(trq("مطابقة تقارير الجهات"));
    // The tabs are added and the current one set before the signal is connected. Connected
    // earlier, these steps would themselves emit currentChanged, and each rebuild would set off
    // another.
    tabs->setCurrentIndex(tab_);
    tabs->setFixedHeight(36);
    // Queued, because setTab clears the layout that holds the tab bar while the bar is still
    // emitting its signal. The call runs once the event loop is reached again, and is dropped if
    // the screen has been destroyed by then.
    connect(tabs, &QTabBar::currentChanged, this, [this](int i) { QMetaObject::invokeMethod(this, [this, i] { setTab(i); }, Qt::QueuedConnection); });
    layout_->addWidget(tabs);
    layout_->addWidget(tab_ == 0 ? readinessView() : reconciliationView(), 1);
}

// Shows a chip for each body with the number of employees lacking something, the filter, and a
// table with a column for each body. A failed read replaces this tab alone; the matching of
// reports remains usable.
QWidget* GovReconciliationScreen::readinessView() {
    if (!error_.empty()) return complianceLoadError(error_, [this] { reloadReadiness(); }, accent_);
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("readiness-view"));
    auto* col = new QVBoxLayout(view);
    auto* chips = new QHBoxLayout;
    // Bodies and entries are matched by position: entries[b] of a row must belong to bodies[b],
    // and a row needs an entry for each body. A change in the order of one requires the same
    // change in the other.
    const CodeTable& bodies = governmentBodyLabels();
    for (std::size_t b = 0; b < bodies.size(); ++b) {
        int missing = 0;
        // Only employees registered with the body are counted. One who is not registered is left
        // out even if their entry lists missing items.
        for (const GovReadinessRow& r : rows_) missing += r.entries[b].registered && !r.entries[b].missing.empty() ? 1 : 0;
        QLabel* chip = missing ? kitLabel(LabelRole::strongTonedText, trq(bodies[b].second) + QStringLiteral(": ") + QString::number(missing) + trq(" ينقصهم بيان"), kSerialOpenColor)
                               : kitLabel(LabelRole::strongTonedText, trq(bodies[b].second) + QStringLiteral(": ") + trq("مكتمل"), kToastSuccessColor);
        chip->setObjectName(QStringLiteral("readiness-chip"));
        chips->addWidget(chip);
    }
    auto* filter = new QCheckBox(trq("من ينقصه بيان فقط"));
    filter->setChecked(onlyIncomplete_);
    // `clicked` comes from the user and not from setChecked, so drawing the box again does not
    // trigger the filter. It is queued for the same reason as the tabs: the rebuild removes the
    // box that is sending the signal.
    connect(filter, &QCheckBox::clicked, this, [this](bool on) { QMetaObject::invokeMethod(this, [this, on] { setOnlyIncomplete(on); }, Qt::QueuedConnection); });
    chips->addWidget(filter);
    chips->addStretch(1);
    col->addLayout(chips);
    // Pointers into rows_, to avoid copying the employees. They last until reloadReadiness
    // replaces rows_, which it follows with a rebuild of this table.
    std::vector<const GovReadinessRow*> shown;
    for (const GovReadinessRow& r : rows_) {
        bool incomplete = false;
        // One gap at one body is enough to keep the employee under the filter; entries without
        // registration do not count, as with the chips.
        for (const GovernmentReadiness& e : r.entries) incomplete = incomplete || (e.registered && !e.missing.empty());
        if (!onlyIncomplete_ || incomplete) shown.push_back(&r);
    }
    if (shown.empty()) {
        col->addWidget(new EmptyStateView("كل الموظفين جاهزون للجهات"), 1);
        return view;
    }
    std::vector<std::vector<QWidget*>> rows;
    for (const GovReadinessRow* r : shown) {
        std::vector<QWidget*> cells{kitLabel(LabelRole::tonedText, qs(r->employee.code)), kitLabel(LabelRole::tonedText, qs(r->employee.name)),
                                    kitLabel(LabelRole::tonedText, qs(textOrDash(r->employee.id_number)))};
        // Registration is tested first, so missing items are mentioned only where they matter. A
        // complete entry shows its reference, or the word for ready if it has none.
        for (const GovernmentReadiness& e : r->entries) {
            if (!e.registered) cells.push_back(kitLabel(LabelRole::tonedText, trq("غير مشمول"), QColor(kComplianceGrey)));
            else if (!e.missing.empty()) cells.push_back(kitLabel(LabelRole::tonedText, trq("ينقص ") + QString::number(e.missing.size()), kSerialOpenColor));
            else cells.push_back(kitLabel(LabelRole::tonedText, QStringLiteral("✓ ") + (e.reference ? qs(*e.reference) : trq("جاهز")), kToastSuccessColor));
        }
        rows.push_back(std::move(cells));
    }
    // Three fixed headers and then one for each body, in the order in which the cells were added.
    // The weights given to the table are seven, which fits three fixed columns and four bodies.
    std::vector<std::string> headers{"الرمز", "الموظف", "رقم الهوية"};
    for (const auto& [key, label] : bodies) headers.push_back(label);
    auto* table = new WeightedTable(headers, std::move(rows), accent_,
                                    [this, shown](int row) {
                                        // The row number counts the filtered list and not rows_,
                                        // which is why the handler keeps its own copy of `shown`.
                                        if (row < 0 || static_cast<std::size_t>(row) >= shown.size()) return;
                                        const GovReadinessRow& r = *shown[row];
                                        // Builds one block for each body: its name, then its state
                                        // or its missing items as bullets, then a blank line. The
                                        // pieces are translated here one by one, because the
                                        // dialog shows the finished text as it is.
                                        std::string text;
                                        for (std::size_t b = 0; b < r.entries.size(); ++b) {
                                            const GovernmentReadiness& e = r.entries[b];
                                            text += tesvar::tr("hr", governmentBodyLabels()[b].second) + "\n";
                                            if (!e.registered) text += tesvar::tr("hr", "غير مشمول — من ملف الموظف");
                                            else if (!e.missing.empty())
                                                for (const std::string& m : e.missing) text += "• " + tesvar::tr("hr", m) + "\n";
                                            else text += tesvar::tr("hr", "جاهز") + (e.reference ? " · " + *e.reference : std::string());
                                            text += "\n\n";
                                        }
                                        showGovReadinessDialog(this, r.employee.code + " — " + r.employee.name, text, accent_);
                                    },
                                    {2, 5, 3, 3, 3, 3, 3});
    table->setObjectName(QStringLiteral("readiness-table"));
    col->addWidget(table, 1);
    return view;
}

// Draws the choice of report and the import button, and below them, once a report has been
// matched, the summary and its three lists. The ticks are read from result_, so they survive a
// rebuild.
QWidget* GovReconciliationScreen::reconciliationView() {
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("reconciliation-view"));
    auto* col = new QVBoxLayout(view);
    auto* top = new QHBoxLayout;
    auto* kind = new DropdownField(dropdownItemsFromPairs(governmentReportKinds()), QVariant(qs(kind_)), [this](std::optional<QVariant> v) {
        setKind(v ? v->toString().toStdString() : "gosi");
    });
    kind->setObjectName(QStringLiteral("report-kind"));
    kind->setFixedWidth(300);
    top->addWidget(kind);
    // The bar takes the place of the button while an import runs, so the user has nothing to press
    // a second time; importReport tests the flag as well.
    if (importing_) {
        auto* busy = complianceLoading();
        busy->setFixedWidth(120);
        top->addWidget(busy);
    } else {
        auto* import = new QPushButton(kitIcon("file-import", QColor(Qt::white)), trq("استيراد تقرير الجهة"));
        import->setObjectName(QStringLiteral("report-import"));
        import->setStyleSheet(QStringLiteral("QPushButton { background:%1; color:white; padding:6px 14px; border-radius:6px; }").arg(accent_.name()));
        connect(import, &QPushButton::clicked, this, [this] { importReport(); });
        top->addWidget(import);
    }
    top->addStretch(1);
    // Shown only when there is a result to apply and the user may edit the employees; others can
    // still import a report and read the differences.
    if (result_ && context_.allowed("hr.employees")) {
        auto* apply = new ActionBarButton(kitIcon("list-check", accent_), "تطبيق المختار", [this] { applyFixes(); }, accent_);
        apply->setObjectName(QStringLiteral("report-apply"));
        top->addWidget(apply);
    }
    col->addLayout(top);
    col->addWidget(new HintNote(governmentReportHint(kind_), accent_));
    if (!result_) {
        col->addWidget(new EmptyStateView("استورد التقرير المنزّل من بوابة الجهة"), 1);
        return view;
    }
    auto* content = new QWidget;
    auto* body = new QVBoxLayout(content);
    // Each number is put into its own short text before the pieces are joined. A single arg() over
    // the whole line would also replace a "%1" that happened to be in the file's name.
    auto* summary = kitLabel(LabelRole::boldTonedText, qs(fileName_) + QStringLiteral(" — ") + trq("طوبق") + QStringLiteral(" %1 · ").arg(result_->matched) + trq("فروق") +
                                       QStringLiteral(" %1 · ").arg(result_->differences.size()) + trq("غائبون عن التقرير") +
                                       QStringLiteral(" %1 · ").arg(result_->absent.size()) + trq("لا ملف لهم") +
                                       QStringLiteral(" %1").arg(result_->withoutFile.size()));
    summary->setObjectName(QStringLiteral("report-summary"));
    body->addWidget(summary);
    const bool mayEdit = context_.allowed("hr.employees");
    // Serves both lists of differences. `absent` tells toggleLine which of the two the row number
    // belongs to, and picks the table's object name.
    const auto linesTable = [this, mayEdit](const std::vector<GovernmentDifference>& lines, bool absent) -> QWidget* {
        if (lines.empty()) return kitLabel(LabelRole::tonedText, QStringLiteral("—"));
        std::vector<std::vector<QWidget*>> rows;
        for (const GovernmentDifference& d : lines) {
            auto* mark = new QLabel;
            // Three marks: ticked, open, or an information icon for a line that is only there to
            // be read. The object names set below follow the same three cases.
            if (d.selectable()) {
                mark->setText(d.selected ? QStringLiteral("☑") : QStringLiteral("☐"));
                mark->setStyleSheet(QStringLiteral("color:%1; font-size:16px;").arg(accent_.name()));
            } else {
                mark->setPixmap(kitIcon("info-circle", QColor(kComplianceGrey)).pixmap(18, 18));
            }
            mark->setObjectName(d.selectable() ? (d.selected ? QStringLiteral("line-chosen") : QStringLiteral("line-open")) : QStringLiteral("line-info"));
            // Rows keep the order of `lines`, so the row number can serve as the index in
            // toggleLine.
            rows.push_back({mark, kitLabel(LabelRole::tonedText, qs(d.identity)), kitLabel(LabelRole::tonedText, qs(d.employeeName)), kitLabel(LabelRole::tonedText, govDifferenceText(d.text))});
        }
        auto* table = new WeightedTable({"", "رقم الهوية", "الموظف", "الفرق"}, std::move(rows), accent_,
                                      [this, mayEdit, absent](int row) {
                                          if (mayEdit && row >= 0) toggleLine(absent, static_cast<std::size_t>(row));
                                      },
                                      {1, 3, 4, 12});
        table->setObjectName(absent ? QStringLiteral("absent-lines") : QStringLiteral("difference-lines"));
        table->setMinimumHeight(complianceTableHeight(lines.size()));
        return table;
    };
    body->addWidget(kitLabel(LabelRole::boldTonedText, trq("فروق بين التقرير وملف الموظف"), accent_));
    body->addWidget(linesTable(result_->differences, false));
    body->addWidget(kitLabel(LabelRole::boldTonedText, trq("مشمولون عندنا ولا يظهرون في التقرير"), kSerialOpenColor));
    body->addWidget(linesTable(result_->absent, true));
    body->addWidget(kitLabel(LabelRole::boldTonedText, trq("في التقرير ولا ملف لهم عندنا"), kToastErrorColor));
    if (result_->withoutFile.empty()) body->addWidget(kitLabel(LabelRole::tonedText, QStringLiteral("—")));
    // People in the report who have no employee file are plain lines of text: they have no tick
    // box and applyFixes does not include them.
    for (const std::string& line : result_->withoutFile) body->addWidget(kitLabel(LabelRole::tonedText, qs(line)));
    body->addStretch(1);
    auto* scroll = new ScrollArea(content, true);
    scroll->setWidgetResizable(true);
    col->addWidget(scroll, 1);
    return view;
}

// Asks for a file, reads and matches it on a worker, and keeps the result for the reconciliation
// tab. A failure gives a toast and leaves an earlier result in place.
void GovReconciliationScreen::importReport() {
    if (importing_) return;
    const std::optional<std::filesystem::path> path = govReportPickerSlot()(this);
    if (!path) return;
    // Set only after a file has been chosen, so a cancelled choice does not leave the screen busy;
    // the rebuild then swaps the button for the bar.
    importing_ = true;
    rebuild();
    // Carries the file's name together with its result, so the two are stored at the same moment
    // and the summary cannot name another file.
    struct Imported {
        std::string fileName;
        ReconciliationResult result;
    };
    QPointer<GovReconciliationScreen> self(this);
    runInBackground<Imported>(
        this,
        [context = context_, kind = kind_, path = *path] {
            // A ValidationError passes through unchanged. Other standard exceptions are turned
            // into one with the text from errorMessageText, so a file that cannot be read fails in
            // the same way as one that is refused.
            try {
                const SpreadsheetRows rows = readGovernmentReportFile(path);
                return Imported{path.filename().string(), reconcileGovernmentReport(context, kind, rows)};
            } catch (const ValidationError&) {
                throw;
            } catch (const std::exception& e) {
                throw ValidationError(errorMessageText(e));
            }
        },
        [self, kind = kind_](ActionOutcome<Imported> outcome) {
            if (!self) return;
            // Cleared before the outcome is looked at, so the import button comes back after a
            // failure too.
            self->importing_ = false;
            if (!outcome.ok() || !outcome.value) {
                showToast(self, outcome.failure ? outcome.failure->text : std::string(), true);
            } else if (kind == self->kind_) {
                // Reached only if the kind chosen at the start is still the one on screen. If the
                // user has moved to another kind meanwhile, the result is dropped, because it
                // would be shown, and later written, under the wrong kind.
                self->fileName_ = outcome.value->fileName;
                self->result_ = std::move(outcome.value->result);
            }
            self->rebuild();
        });
}

void GovReconciliationScreen::toggleLine(bool absent, std::size_t index) {
    // The result can be gone while its table is still visible, as applyFixes clears it before the
    // reload redraws the screen.
    if (!result_ || !context_.allowed("hr.employees")) return;
    std::vector<GovernmentDifference>& lines = absent ? result_->absent : result_->differences;
    // A row beyond the list or a line that is only information changes nothing.
    if (index >= lines.size() || !lines[index].selectable()) return;
    // The tick is changed in result_ itself, where both the next rebuild and applyFixes read it.
    lines[index].selected = !lines[index].selected;
    rebuild();
}

// Writes the ticked lines of both lists to the employees' files after a question that names their
// number. On success the result is dropped and the readiness is read again.
void GovReconciliationScreen::applyFixes() {
    if (!result_) return;
    // A copy of both lists joined into one, so the job works on the ticks as they were at this
    // moment, whatever happens to result_ later.
    std::vector<GovernmentDifference> lines = result_->differences;
    lines.insert(lines.end(), result_->absent.begin(), result_->absent.end());
    std::size_t n = 0;
    // Counts the lines that are both ticked and selectable: with 5 lines, 3 of them ticked and one
    // of those not selectable, n is 2. The number is used for the question and to stop when
    // nothing is chosen.
    for (const GovernmentDifference& d : lines) n += d.selected && d.selectable() ? 1 : 0;
    if (n == 0) {
        showToast(this, std::string(kGovNothingChosen), true);
        return;
    }
    if (!confirmDialog(this, "تُكتب " + std::to_string(n) + " إصلاحات في ملفات الموظفين؟")) return;
    QPointer<GovReconciliationScreen> self(this);
    // All the lines are handed over, the unticked ones too; each carries its own `selected` flag,
    // and n is not passed on.
    runWithSnack(this, [context = context_, kind = kind_, lines] { return writeGovernmentFixes(context, kind, lines); }, "كُتبت الإصلاحات",
                 std::function<void(std::optional<std::int64_t>)>([self](std::optional<std::int64_t> written) {
                     // No value means the write failed; the result and its ticks stay, so the user
                     // can try again.
                     if (!self || !written) return;
                     // The differences were worked out against the files as they stood before the
                     // write, so they are dropped and the report has to be imported again for a
                     // new comparison. The rebuild comes at the end of reloadReadiness.
                     self->result_.reset();
                     self->fileName_.clear();
                     self->reloadReadiness();
                 }));
}

// ---- The employee file's tab ----------------------------------------------------------------------------

GovernmentBodiesTab::GovernmentBodiesTab(HrContext context, std::int64_t employeeId, QColor accent, QWidget* parent)
    : QWidget(parent), context_(std::move(context)), employeeId_(employeeId), accent_(accent) {
    // Shows the loading bar and reads the employee's readiness once. There is no way to load again
    // in this tab, so it needs no ticket, only the QPointer for a tab closed before the answer.
    setObjectName(QStringLiteral("government-bodies-tab"));
    layout_ = new QVBoxLayout(this);
    rebuild();
    QPointer<GovernmentBodiesTab> self(this);
    runInBackground<std::vector<GovernmentReadiness>>(
        this,
        std::function<std::vector<GovernmentReadiness>()>(hr_detail::withHrErrorText([context = context_, employeeId] {
            return loadEmployeeGovernmentReadiness(context, employeeId);
        })),
        [self](ActionOutcome<std::vector<GovernmentReadiness>> outcome) {
            if (!self) return;
            // Set for both outcomes, as rebuild shows the bar until then and would never reach the
            // error.
            self->loaded_ = true;
            if (outcome.ok() && outcome.value) self->entries_ = std::move(*outcome.value);
            else self->error_ = outcome.failure ? outcome.failure->text : std::string();
            self->rebuild();
        });
}

// Runs twice, once for the loading bar and once for the answer, which is drawn as a message or as
// one card for each body.
void GovernmentBodiesTab::rebuild() {
    clearLayout(layout_);
    if (!loaded_) {
        layout_->addWidget(complianceLoading());
        layout_->addStretch(1);
        return;
    }
    if (!error_.empty()) {
        layout_->addWidget(kitLabel(LabelRole::strongTonedText, trq("تعذّر التحميل") + QStringLiteral(": ") + qs(error_), kToastErrorColor));
        layout_->addStretch(1);
        return;
    }
    // Icons by the key of the body; a key that is not listed here gets "shield", the starting
    // value in the loop below.
    static const std::pair<const char*, const char*> icons[] = {{"gosi", "shield"}, {"qiwa", "file-text"}, {"mudad", "building"}, {"muqeem", "id-badge-2"}};
    auto* cards = new QHBoxLayout;
    for (const GovernmentReadiness& e : entries_) {
        auto* card = new QFrame;
        card->setObjectName(QStringLiteral("gov-card-") + qs(e.key));
        // The rule is tied to the card's object name. QLabel is itself a QFrame, so a rule for the
        // bare type would draw the border around the texts inside as well.
        card->setStyleSheet(QStringLiteral("#gov-card-%1 { border:1px solid %2; border-radius:8px; }").arg(qs(e.key), qs(governmentReadinessColor(e))));
        auto* col = new QVBoxLayout(card);
        auto* head = new QHBoxLayout;
        const char* iconName = "shield";
        for (const auto& [key, icon] : icons)
            if (e.key == key) iconName = icon;
        auto* icon = new QLabel;
        icon->setPixmap(kitIcon(iconName, accent_).pixmap(20, 20));
        head->addWidget(icon);
        head->addWidget(kitLabel(LabelRole::boldTonedText, trq(codeLabel(governmentBodyLabels(), e.key))), 1);
        col->addLayout(head);
        // Without registration the card says only that, and leaves out status, reference and
        // missing items.
        if (!e.registered) {
            col->addWidget(kitLabel(LabelRole::tonedText, trq("غير مشمول"), QColor(kComplianceGrey)));
        } else {
            col->addWidget(kitLabel(LabelRole::tonedText, trq("الحالة") + QStringLiteral(": ") + trq(governmentStatusLabel(e))));
            if (e.reference) col->addWidget(kitLabel(LabelRole::tonedText, trq("المعرّف") + QStringLiteral(": ") + qs(*e.reference)));
            for (const std::string& m : e.missing) {
                auto* line = kitLabel(LabelRole::tonedText, QStringLiteral("• ") + trq(m), kSerialOpenColor);
                line->setObjectName(QStringLiteral("gov-missing"));
                col->addWidget(line);
            }
            // Stands in the place of the list of missing items, so a card shows either what is
            // missing or that it is ready.
            if (e.missing.empty()) col->addWidget(kitLabel(LabelRole::tonedText, trq("جاهز"), kToastSuccessColor));
        }
        // Pushes the texts to the top, so cards with lists of different lengths still begin at the
        // same height; the equal stretch below gives them equal shares of the width.
        col->addStretch(1);
        cards->addWidget(card, 1);
    }
    layout_->addLayout(cards);
    layout_->addWidget(new HintNote("الشمول بكل جهة يُضبط من «تعديل الموظف» ← الصرف والجهات. ومطابقة تقارير البوابات بملفات الموظفين من شاشة «الجهات الحكومية».",
                                    accent_));
    layout_->addStretch(1);
}

}  // namespace tesvar
