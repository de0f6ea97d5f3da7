/*
 * Lists pilgrims by search text and opens a dialog to add or change one of them. Reads and writes
 * are closures that take their context and values beforehand, and their answers come back to
 * callbacks that touch the widgets. The list goes from reload to redraw; a tapped row leads
 * through openRow to the editor, and a saved id leads back to reload. Inside the editor one shared
 * PilgrimInput ties the fields, the mahram button, the document chips and the save step together,
 * so it has to outlive the function that creates it.
 */
#include "umrah/screens/pilgrims_screen.h"

#include <QShowEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

#include "core/format/numbers.h"
#include "core/text/translation.h"
#include "ui/widgets/button_text.h"
#include "ui/widgets/action_runner.h"
#include "ui/widgets/edit_form_dialog.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/form_kit.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/kit_labels.h"
#include "ui/widgets/toolbars.h"
#include "umrah/common/umrah_codes.h"
#include "umrah/screens/umrah_widgets.h"

namespace tesvar {

// The function object lives in a local static and is returned by reference, so assigning to the
// result installs the button for later callers. Until then it is empty, and calling an empty
// std::function throws, which is why callers test it first.
std::function<QWidget*(const std::string&, std::int64_t)>& umrahCrmFileButton() {
    static std::function<QWidget*(const std::string&, std::int64_t)> button;
    return button;
}

void showPilgrimEditor(QWidget* view, UmrahContextSource contextFor, std::optional<std::int64_t> pilgrimId,
                       std::function<void(std::optional<std::int64_t>)> then) {
    // contextFor is called here, before the work starts, so the closure carries a finished context
    // and not the source. With no pilgrimId the same load runs for a new pilgrim.
    auto work = [context = contextFor(), pilgrimId] { return PilgrimEditorState::load(context, pilgrimId); };
    // A view closed meanwhile opens nothing: the runner drops the answer.
    runWithFeedback(view, std::move(work), {},
                    std::function<void(std::optional<PilgrimEditorLoad>)>(
                        [view, contextFor, then](std::optional<PilgrimEditorLoad> load) {
                            // An empty answer means the load gave nothing to edit, so no dialog
                            // opens and `then` is not called.
                            if (load) openPilgrimEditor(view, contextFor, *load, then);
                        }));
}

// Builds the dialog from data already read and returns it, so a caller that has filled a
// PilgrimEditorLoad itself can open the editor without waiting for a worker.
EditFormDialog* openPilgrimEditor(QWidget* view, UmrahContextSource contextFor, const PilgrimEditorLoad& load,
                                  std::function<void(std::optional<std::int64_t>)> then) {
    PilgrimEditorStart start = PilgrimEditorState::start(load);
    // Shared ownership is needed because this function returns while the dialog is still open; the
    // closures below keep the input alive. Text typed so far also survives a rebuild, since the
    // new fields are bound to the same object.
    auto input = std::make_shared<PilgrimInput>(std::move(start.input));
    const std::optional<std::int64_t> id = start.id;
    const std::string title = start.title;
    const std::vector<std::pair<std::string, std::string>> agents = PilgrimEditorState::agentChoices(load);

    auto* dialog = showEditFormDialog<std::int64_t>(
        view, title,
        [view, contextFor, input, id, agents](std::function<void()> rebuild) {
            std::vector<QWidget*> fields = {
                boundTextField("الاسم", input->name),
                boundTextField("الاسم بالإنجليزية (كما في الجواز)", input->nameEn),
                boundChoiceField("الجنس", umrahChoices(umrahGenders()), input->gender),
                boundDateField("تاريخ الميلاد", input->birthDate),
                boundTextField("الجنسية", input->nationality),
                boundChoiceField("نوع الهوية", umrahChoices(umrahIdTypes()), input->idType),
                boundTextField("رقم الهوية", input->idNo),
                boundTextField("رقم الجواز", input->passportNo),
                boundDateField("إصدار الجواز", input->passportIssue),
                boundDateField("انتهاء الجواز", input->passportExpiry),
                boundTextField("الجوال", input->mobile),
                boundTextField("البريد", input->email),
                boundTextField("المدينة", input->city),
                boundDateField("تاريخ التطعيم", input->vaccineDate),
            };
            auto* mahram = new QPushButton(kitIcon("users-group"), literalButtonText(qs(PilgrimEditorState::mahramText(*input))));
            mahram->setObjectName(QStringLiteral("mahram"));
            QObject::connect(mahram, &QPushButton::clicked, mahram, [mahram, contextFor, input, rebuild] {
                const PickResult<Row> pick = pickUmrahPilgrim(mahram, contextFor);
                if (pick.kind == PickKind::kept) return;  // closed without a choice: the mahram stays
                PilgrimEditorState::chooseMahram(*input, pick.value);
                // The button's text and the presence of the relation field both depend on the
                // mahram, so the fields are made anew.
                rebuild();
            });
            fields.push_back(mahram);
            // The relation is asked for once a mahram is chosen; without one there is nobody to be
            // related to.
            if (input->mahramId) fields.push_back(boundChoiceField("صلته", umrahChoices(umrahMahramRelations()), input->relation));
            fields.push_back(boundChoiceField("الوكيل", agents, input->agent));
            fields.push_back(boundTextField("ملاحظات", input->notes, false, 490));
            // A document is written against the pilgrim's id at once, so a pilgrim not yet saved
            // gets no checklist.
            if (id) {
                QLabel* documents = kitLabel(LabelRole::heading, trq("المستندات المستلمة"));
                // In a dialog 680 wide, a heading of at least 600 leaves little room beside it,
                // which pushes the chips towards the next line of the flow.
                documents->setMinimumWidth(600);
                fields.push_back(documents);
                for (const UmrahCode& kind : umrahDocumentKinds()) {
                    auto* chip = new QPushButton(trq(std::string(kind.label)));
                    chip->setObjectName(qs(std::string(kind.code)));
                    chip->setCheckable(true);
                    const bool on = input->documents.contains(std::string(kind.code));
                    chip->setChecked(on);
                    QObject::connect(chip, &QPushButton::clicked, chip, [chip, contextFor, input, id, on, code = std::string(kind.code)] {
                        chip->setChecked(on);  // the chip changes only after its write succeeded
                        runWithFeedback(chip, [context = contextFor(), id = *id, code, on] {
                            PilgrimEditorState::toggleDocument(context, id, code, on);
                        }, {}, std::function<void(bool)>([chip, input, code, on](bool ok) {
                            if (!ok) return;
                            // The shared input is told as well, because a rebuild reads the ticks
                            // from it.
                            PilgrimEditorState::documentToggled(*input, code, on);
                            chip->setChecked(!on);
                        }));
                    });
                    fields.push_back(chip);
                }
            }
            (void)view;
            return fields;
        },
        [contextFor, input, id]() -> std::function<std::int64_t()> {
            // The values are collected when saving starts, and the returned closure works on that
            // copy; it touches neither the widgets nor the shared input. An empty id goes to save
            // for a new pilgrim.
            const UmrahInput values = PilgrimEditorState::values(*input);
            return [context = contextFor(), values, id] { return PilgrimEditorState::save(context, values, id); };
        },
        680, std::move(then));
    // A saved pilgrim's title is shown as it stands, while the title for a new one is a fixed text
    // and goes through translation.
    dialog->setWindowTitle(qs(id ? title : tesvar::tr(title)));
    dialog->saveButton()->setText(trq("حفظ"));
    dialog->cancelButton()->setText(trq("إلغاء"));
    // Fields wrap, so the height follows from the width and has to be asked for after the fields
    // are in place. A flow 500 high gives a dialog of 590.
    const int formHeight = dialog->flow()->heightForWidth(dialog->body()->width());
    dialog->resize(dialog->width(), formHeight + 90);  // the kit caps it at the screen; the form scrolls
    return dialog;
}

// Builds the frame without reading anything; the first load comes from showEvent. new_ stays null
// for users who may not edit.
PilgrimsScreen::PilgrimsScreen(UmrahContextSource contextFor, QWidget* parent)
    : QWidget(parent), state_(std::move(contextFor)) {
    setObjectName(QStringLiteral("PilgrimsScreen"));
    auto* col = new QVBoxLayout(this);
    search_ = new AppTextField(AppTextFieldOptions{.hint = "بحث"});
    search_->setObjectName(QStringLiteral("search"));
    search_->setFixedWidth(280);
    search_->addAction(kitIcon("search"), QLineEdit::LeadingPosition);
    connect(search_, &QLineEdit::returnPressed, this, [this] { reload(); });
    std::vector<QWidget*> actions = {search_};
    if (state_.mayEdit()) {
        new_ = iconTextButton("معتمر جديد", "user-plus", [this] {
            showPilgrimEditor(this, state_.contextSource(), std::nullopt, [this](std::optional<std::int64_t> saved) {
                // A cancelled dialog brings no id and changes no field, so the list is left alone.
                if (saved) reload();
            });
        });
        actions.push_back(new_);
    }
    header_ = new PageHeaderBar(std::string(PilgrimsScreenState::kEmptyTitle), actions, umrahColor());
    col->addWidget(header_);
    auto* page = new QWidget;
    list_ = new QVBoxLayout(page);
    col->addWidget(new ScrollArea(page), 1);
}

QLabel* PilgrimsScreen::titleLabel() const { return header_->titleLabel(); }

void PilgrimsScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Shown again when its tab is chosen after work in another screen: what it lists may have changed, so it
    // reads it afresh (a window brought back from the task bar shows what it had).
    if (shownOnce_ && event->spontaneous()) return;
    // The first show loads whatever caused it; after this, shows that come from the window system
    // are passed over.
    shownOnce_ = true;
    reload();
}

void PilgrimsScreen::reload() {
    // Taken before the work starts, so that overlapping searches can be told apart: of two quick
    // ones, each answer returns with its own ticket, and applyLoad decides whether it is still
    // drawn.
    const LatestLoad::Ticket ticket = state_.beginLoad();
    // The search text is copied here because widgets may not be read from a worker.
    runWithFeedback(this, [context = state_.context(), text = search_->text().toStdString()] {
        return PilgrimsScreenState::load(context, text);
    }, {}, std::function<void(std::optional<Rows>)>([this, ticket](std::optional<Rows> rows) {
        if (state_.applyLoad(ticket, std::move(rows))) redraw();
    }));
}

void PilgrimsScreen::openRow(std::size_t index) {
    // No id comes back for a row that may not be edited, and the tap then does nothing.
    const std::optional<std::int64_t> id = state_.editableAt(index);
    if (!id) return;
    showPilgrimEditor(this, state_.contextSource(), *id, [this](std::optional<std::int64_t> saved) {
        if (saved) reload();
    });
}

void PilgrimsScreen::redraw() {
    header_->titleLabel()->setText(qs(state_.titleText()));
    // Clears the old rows and the stretch at the end before adding new ones, otherwise they would
    // pile up with every load.
    clearLayout(list_);
    const std::vector<PilgrimRowView> rows = state_.rowViews();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const PilgrimRowView& p = rows[i];
        std::vector<QWidget*> trailing;
        if (umrahCrmFileButton())
            if (QWidget* crm = umrahCrmFileButton()("pilgrim", p.id)) trailing.push_back(crm);
        std::function<void()> tap;
        // The index refers to the rows now held in state_. It stays right because an applied load
        // is followed by a redraw that makes new taps. Without the right to edit, the tap stays
        // empty.
        if (state_.mayEdit()) tap = [this, i] { openRow(i); };
        list_->addWidget(tapListRow(p.icon.c_str(), umrahColor(), p.title, p.subtitle, trailing, tap));
    }
    list_->addStretch();
}

}  // namespace tesvar
