#include "umrah/screens/pilgrims_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

#include "core/format/numbers.h"
#include "core/text/translation.h"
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
#include "umrah/pilgrims/pilgrim_repository.h"
#include "umrah/pilgrims/pilgrim_rows.h"
#include "umrah/screens/umrah_widgets.h"
#include "umrah/setup/umrah_repository.h"

namespace tesvar {

namespace {

// The editor's fields, as typed.
struct PilgrimInput {
    std::string name, nameEn, birthDate, nationality, idNo, passportNo, passportIssue, passportExpiry, mobile, email,
        city, vaccineDate, notes;
    std::string gender = "male", idType = "national", relation = "husband", agent;
    std::optional<std::int64_t> mahramId;
    std::string mahramName;
    std::set<std::string> documents;
};

QLabel* heading(const std::string& text) {
    QLabel* label = kitLabel(LabelRole::heading, trq(text));
    label->setMinimumWidth(600);
    return label;
}

}  // namespace

std::function<QWidget*(const std::string&, std::int64_t)>& umrahCrmFileButton() {
    static std::function<QWidget*(const std::string&, std::int64_t)> button;
    return button;
}

void showPilgrimEditor(QWidget* view, UmrahContextSource contextFor, std::optional<std::int64_t> pilgrimId,
                       std::function<void(std::optional<std::int64_t>)> then) {
    auto work = [context = contextFor(), pilgrimId] {
        PilgrimEditorLoad load;
        PilgrimRepository pilgrims(context);
        if (pilgrimId) load.pilgrim = pilgrims.getPilgrim(*pilgrimId);
        load.agents = UmrahRepository(context).listAgents(true);
        if (load.pilgrim) {
            load.documents = pilgrims.receivedDocumentKinds(*pilgrimId);
            if (const auto mahram = textToIntOrNull((*load.pilgrim)["mahram_id"]); mahram && *mahram > 0)
                load.mahramName = pilgrims.pilgrimName(*mahram);
        }
        return load;
    };
    // A view closed meanwhile opens nothing: the runner drops the answer.
    runWithFeedback(view, std::move(work), {},
                    std::function<void(std::optional<PilgrimEditorLoad>)>(
                        [view, contextFor, then](std::optional<PilgrimEditorLoad> load) {
                            if (load) openPilgrimEditor(view, contextFor, *load, then);
                        }));
}

EditFormDialog* openPilgrimEditor(QWidget* view, UmrahContextSource contextFor, const PilgrimEditorLoad& load,
                                  std::function<void(std::optional<std::int64_t>)> then) {
    auto input = std::make_shared<PilgrimInput>();
    std::optional<std::int64_t> id;
    std::string title = "معتمر جديد";
    if (load.pilgrim) {
        const Row& p = *load.pilgrim;
        id = toIntOrZero(p["id"]);
        title = tesvar::tr("ملف المعتمر ") + p.text("file_no");
        input->name = p.text("name");
        input->nameEn = p.text("name_en");
        input->birthDate = p.text("birth_date");
        input->nationality = p.text("nationality");
        input->idNo = p.text("id_no");
        input->passportNo = p.text("passport_no");
        input->passportIssue = p.text("passport_issue");
        input->passportExpiry = p.text("passport_expiry");
        input->mobile = p.text("mobile");
        input->email = p.text("email");
        input->city = p.text("city");
        input->vaccineDate = p.text("vaccine_date");
        input->notes = p.text("notes");
        if (!p.text("gender").empty()) input->gender = p.text("gender");
        if (!p.text("id_type").empty()) input->idType = p.text("id_type");
        if (!p.text("mahram_relation").empty()) input->relation = p.text("mahram_relation");
        input->agent = p.text("agent_id");
        if (const auto m = textToIntOrNull(p["mahram_id"]); m && *m > 0) input->mahramId = m;
        input->mahramName = load.mahramName;
        input->documents = load.documents;
    }
    std::vector<std::pair<std::string, std::string>> agents = {{"", "— مباشر —"}};
    for (const Row& a : load.agents) agents.emplace_back(a.text("id"), a.text("name"));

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
            const std::string mahramText =
                input->mahramId ? tesvar::tr("المحرم: ") + input->mahramName : tesvar::tr("المحرم (إن وُجد)");
            auto* mahram = new QPushButton(kitIcon("users-group"), qs(mahramText));
            mahram->setObjectName(QStringLiteral("mahram"));
            QObject::connect(mahram, &QPushButton::clicked, mahram, [mahram, contextFor, input, rebuild] {
                const PickResult<Row> pick = pickUmrahPilgrim(mahram, contextFor);
                if (pick.kind == PickKind::kept) return;  // closed without a choice: the mahram stays
                input->mahramId = pick.value ? textToIntOrNull((*pick.value)["id"]) : std::nullopt;
                input->mahramName = pick.value ? pick.value->text("name") : std::string();
                rebuild();
            });
            fields.push_back(mahram);
            if (input->mahramId) fields.push_back(boundChoiceField("صلته", umrahChoices(umrahMahramRelations()), input->relation));
            fields.push_back(boundChoiceField("الوكيل", agents, input->agent));
            fields.push_back(boundTextField("ملاحظات", input->notes, false, 490));
            if (id) {
                fields.push_back(heading("المستندات المستلمة"));
                for (const UmrahCode& kind : umrahDocumentKinds()) {
                    auto* chip = new QPushButton(trq(std::string(kind.label)));
                    chip->setObjectName(qs(std::string(kind.code)));
                    chip->setCheckable(true);
                    const bool on = input->documents.contains(std::string(kind.code));
                    chip->setChecked(on);
                    QObject::connect(chip, &QPushButton::clicked, chip, [chip, contextFor, input, id, on, code = std::string(kind.code)] {
                        chip->setChecked(on);  // the chip changes only after its write succeeded
                        runWithFeedback(chip, [context = contextFor(), id = *id, code, on] {
                            PilgrimRepository repo(context);
                            if (on) repo.removePilgrimDocument(id, code);
                            else repo.addPilgrimDocument(id, code);
                        }, {}, std::function<void(bool)>([chip, input, code, on](bool ok) {
                            if (!ok) return;
                            if (on) input->documents.erase(code);
                            else input->documents.insert(code);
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
            const UmrahInput values = {{"name", input->name},
                                       {"name_en", input->nameEn},
                                       {"gender", input->gender},
                                       {"birth_date", input->birthDate},
                                       {"nationality", input->nationality},
                                       {"id_type", input->idType},
                                       {"id_no", input->idNo},
                                       {"passport_no", input->passportNo},
                                       {"passport_issue", input->passportIssue},
                                       {"passport_expiry", input->passportExpiry},
                                       {"mobile", input->mobile},
                                       {"email", input->email},
                                       {"city", input->city},
                                       {"mahram_id", Value(input->mahramId)},
                                       {"mahram_relation", input->relation},
                                       {"vaccine_date", input->vaccineDate},
                                       {"agent_id", input->agent},
                                       {"notes", input->notes}};
            return [context = contextFor(), values, id] { return PilgrimRepository(context).savePilgrim(values, id); };
        },
        680, std::move(then));
    dialog->setWindowTitle(qs(title == "معتمر جديد" ? tesvar::tr(title) : title));
    dialog->saveButton()->setText(trq("حفظ"));
    dialog->cancelButton()->setText(trq("إلغاء"));
    const int formHeight = dialog->flow()->heightForWidth(dialog->body()->width());
    dialog->resize(dialog->width(), formHeight + 90);  // the kit caps it at the screen; the form scrolls
    return dialog;
}

PilgrimsScreen::PilgrimsScreen(UmrahContextSource contextFor, QWidget* parent)
    : QWidget(parent), contextFor_(std::move(contextFor)) {
    setObjectName(QStringLiteral("PilgrimsScreen"));
    mayEdit_ = contextFor_().allowed("umrah.pilgrims");
    auto* col = new QVBoxLayout(this);
    search_ = new AppTextField(AppTextFieldOptions{.hint = "بحث"});
    search_->setObjectName(QStringLiteral("search"));
    search_->setFixedWidth(280);
    search_->addAction(kitIcon("search"), QLineEdit::LeadingPosition);
    connect(search_, &QLineEdit::returnPressed, this, [this] { reload(); });
    std::vector<QWidget*> actions = {search_};
    if (mayEdit_) {
        new_ = iconTextButton("معتمر جديد", "user-plus", [this] {
            showPilgrimEditor(this, contextFor_, std::nullopt, [this](std::optional<std::int64_t> saved) {
                if (saved) reload();
            });
        });
        actions.push_back(new_);
    }
    header_ = new PageHeaderBar("المعتمرون — 0", actions, umrahColor());
    col->addWidget(header_);
    auto* page = new QWidget;
    list_ = new QVBoxLayout(page);
    col->addWidget(new ScrollArea(page), 1);
}

QLabel* PilgrimsScreen::titleLabel() const { return header_->titleLabel(); }

void PilgrimsScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (shownOnce_) return;
    shownOnce_ = true;
    reload();
}

void PilgrimsScreen::reload() {
    const LatestLoad::Ticket ticket = loads_.begin();
    runWithFeedback(this, [context = contextFor_(), text = search_->text().toStdString()] {
        return PilgrimRepository(context).searchPilgrims(text);
    }, {}, std::function<void(std::optional<Rows>)>([this, ticket](std::optional<Rows> rows) {
        if (!loads_.isLatest(ticket)) return;
        if (rows) rows_ = std::move(*rows);
        ++loadsShown_;
        redraw();
    }));
}

void PilgrimsScreen::openRow(std::size_t index) {
    if (!mayEdit_ || index >= rows_.size()) return;
    showPilgrimEditor(this, contextFor_, toIntOrZero(rows_[index]["id"]), [this](std::optional<std::int64_t> saved) {
        if (saved) reload();
    });
}

void PilgrimsScreen::redraw() {
    header_->titleLabel()->setText(qs(tesvar::tr("المعتمرون — ") + std::to_string(rows_.size())));
    clearLayout(list_);
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const Row& p = rows_[i];
        std::vector<QWidget*> trailing;
        if (umrahCrmFileButton())
            if (QWidget* crm = umrahCrmFileButton()("pilgrim", toIntOrZero(p["id"]))) trailing.push_back(crm);
        std::function<void()> tap;
        if (mayEdit_) tap = [this, i] { openRow(i); };
        list_->addWidget(tapListRow(p.text("gender") == "female" ? "user-circle" : "user", umrahColor(),
                                      pilgrimRowTitle(p), pilgrimRowSubtitle(p), trailing, tap));
    }
    list_->addStretch();
}

}  // namespace tesvar
