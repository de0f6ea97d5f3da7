/*
 * Builds the CRM's edit dialogs on showEditFormDialog. Each opener seeds its values in shared
 * pointers, a body function makes fields that write into them, and a save function returns the job
 * that reads them and calls FollowUpActions, CrmDialogActions or the caller's own save. Because
 * the values live outside the widgets, a body can be rebuilt without losing what was typed. The
 * job asks contextFor for a context when it runs, instead of keeping one from opening time. The
 * caller's done callback learns whether something was saved.
 */
#include "crm/tasks/screens/crm_dialogs.h"

#include <QColor>
#include <QDate>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

#include "company/messaging/whatsapp_outbox.h"
#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "core/format/utf8.h"
#include "core/text/translation.h"
#include "crm/care/complaint_desk.h"
#include "crm/care/patient_care.h"
#include "crm/loyalty/loyalty_programme.h"
#include "crm/setup/crm_setup.h"
#include "crm/store/crm_records.h"
#include "crm/store/url_opener.h"
#include "crm/tasks/crm_dialog_states.h"
#include "crm/tasks/follow_up_actions.h"
#include "database/gateway/data_gateway.h"
#include "ui/widgets/edit_form_dialog.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/star_rating_row.h"

namespace tesvar {

namespace {

using CrmChoices = std::vector<std::pair<std::string, std::string>>;  // code, Arabic label

// Two-way link between a text field and the dialog's state: the field starts from value and each
// edit goes back to it, so a rebuilt field shows the last typed text.
QWidget* crmDialogText(const std::string& label, const std::shared_ptr<std::string>& value, int width = 240,
                       const std::string& hint = {}, bool numeric = false) {
    auto* field = new AppTextField({.hint = hint, .numeric = numeric, .onChanged = [value](const QString& t) {
                                        *value = t.toStdString();
                                    }});
    field->setText(QString::fromStdString(*value));
    field->setFixedWidth(width);
    return new LabeledField(label, field, 110);
}

// As crmDialogText, for several lines. The textChanged signal carries no text, so the handler
// reads the field; the starting text is set before connecting, so it does not trigger a write
// back.
QWidget* crmDialogLines(const std::string& label, const std::shared_ptr<std::string>& value, int width = 380) {
    auto* field = new QPlainTextEdit;
    field->setPlainText(QString::fromStdString(*value));
    field->setFixedSize(width, 80);
    QObject::connect(field, &QPlainTextEdit::textChanged, field, [field, value] { *value = field->toPlainText().toStdString(); });
    return new LabeledField(label, field, 110);
}

// value holds the code of the chosen item, not its label. A cleared selection is stored as blank
// text.
QWidget* crmDialogChoice(const std::string& label, const CrmChoices& choices, const std::shared_ptr<std::string>& value,
                         std::function<void()> changed = {}) {
    std::vector<DropdownField::Item> items;
    for (const auto& [code, text] : choices) items.push_back({QString::fromStdString(code), trq(text)});
    auto* box = new DropdownField(std::move(items), QVariant(QString::fromStdString(*value)),
                                  [value, changed](std::optional<QVariant> v) {
                                      *value = v ? v->toString().toStdString() : std::string();
                                      // Runs after value is stored, because a rebuild started from
                                      // here reads the new code.
                                      if (changed) changed();
                                  });
    box->setMinimumWidth(200);
    return new LabeledField(label, box, 110);
}

QWidget* crmDialogCheck(const std::string& label, const std::shared_ptr<bool>& value) {
    return new LabeledCheckbox(*value, label, [value](bool on) { *value = on; });
}

// Turns a whole code table into choices in the table's own order; crmPickCodes is for dialogs that
// offer only some codes.
CrmChoices crmVocabulary(std::span<const CrmCode> codes) {
    CrmChoices out;
    for (const CrmCode& c : codes) out.emplace_back(std::string(c.first), std::string(c.second));
    return out;
}

// The order of wanted is the order shown, whatever the order of the code table.
CrmChoices crmPickCodes(std::span<const CrmCode> codes, std::initializer_list<std::string_view> wanted) {
    CrmChoices out;
    for (const std::string_view w : wanted) out.emplace_back(std::string(w), crmLabel(codes, w));
    return out;
}

// The text is normalised before parsing. "4" gives 4, and text that is no number gives none rather
// than 0, so "not asked" stays apart from a score.
std::optional<int> crmOptionalScore(const std::string& text) {
    const auto value = parseIntOrNull(normalizeNumberText(text));
    if (!value) return std::nullopt;
    return static_cast<int>(*value);
}

// The recommendation question's colour of an answer: red for 0 to 6, amber for 7 and 8, green for 9 and 10.
QColor crmRecommendationColour(int answer) {
    if (answer <= 6) return QColor(0xE5, 0x39, 0x35);
    if (answer <= 8) return QColor(0xFB, 0x8C, 0x00);
    return QColor(0x43, 0xA0, 0x47);
}

// The question and its eleven answer chips 0 to 10; the chosen chip is filled, choosing it again clears it.
QWidget* crmRecommendationChips(const std::shared_ptr<std::optional<int>>& answer) {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("crmRecommendation"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new QLabel(trq("ما مدى احتمال أن يوصي بنا لأحد معارفه؟ (0–10)")));
    auto* row = new QHBoxLayout;
    row->setSpacing(4);
    // The list is shared because paint is copied into each chip's handler while the list is still
    // being filled; every copy then sees all eleven chips.
    auto chips = std::make_shared<std::vector<QToolButton*>>();
    auto paint = [answer, chips] {
        for (int n = 0; n < static_cast<int>(chips->size()); ++n) {
            const QString colour = crmRecommendationColour(n).name();
            // The optional is tested before it is read, and compared with n rather than tested for
            // truth, because 0 is a real answer.
            const bool chosen = *answer && **answer == n;
            (*chips)[static_cast<std::size_t>(n)]->setChecked(chosen);
            (*chips)[static_cast<std::size_t>(n)]->setStyleSheet(
                chosen ? QStringLiteral("QToolButton { background: %1; color: white; border: 1px solid %1; border-radius: 14px; }").arg(colour)
                       : QStringLiteral("QToolButton { color: %1; border: 1px solid %1; border-radius: 14px; }").arg(colour));
        }
    };
    // Chips are added in order from 0, so a chip's place in the list is also its answer; paint
    // relies on that.
    for (int n = 0; n <= 10; ++n) {
        auto* chip = new QToolButton;
        chip->setObjectName(QStringLiteral("crmRecommendationChip"));
        chip->setText(QString::number(n));
        chip->setCheckable(true);
        chip->setFixedSize(28, 28);
        // A checkable button flips itself on a click, so the answer is updated first and paint
        // then sets all chips from it. With 7 stored, pressing 9 stores 9 and empties chip 7;
        // pressing 9 again stores none.
        QObject::connect(chip, &QToolButton::clicked, chip, [answer, paint, n] {
            *answer = (*answer && **answer == n) ? std::nullopt : std::optional<int>(n);
            paint();
        });
        chips->push_back(chip);
        row->addWidget(chip);
    }
    row->addStretch(1);
    column->addLayout(row);
    // Must follow the loop, since paint walks the finished list. It also shows an answer stored
    // before the body was built.
    paint();
    return box;
}

// A star row whose rating lives in the dialog's state: the press is stored, then painted back.
QWidget* crmStarRow(const char* label, const std::shared_ptr<std::optional<int>>& value) {
    // The callback needs the row it belongs to, which does not exist yet when the callback is
    // made. The shared holder is filled right after construction, and QPointer turns null if the
    // row is destroyed.
    auto self = std::make_shared<QPointer<StarRatingRow>>();
    auto* row = new StarRatingRow(label, *value, [value, self](std::optional<int> rating) {
        *value = rating;
        if (*self) (*self)->setRating(rating);
    });
    *self = row;
    row->setObjectName(QStringLiteral("crmStarRow"));
    return row;
}

// Ids travel through the choices as text; the blank choice parses to none, which the saves take as
// "nobody" or "not set".
std::optional<std::int64_t> crmOptionalId(const std::string& text) { return parseIntOrNull(text); }

// The dialog's outcome as a flag for the caller.
std::function<void(std::optional<bool>)> crmDialogDone(std::function<void(bool)> done) {
    // A dialog that ends without a result counts as not saved, and the caller may pass no callback
    // at all.
    return [done = std::move(done)](std::optional<bool> saved) {
        if (done) done(saved.value_or(false));
    };
}

}  // namespace

// A blank country setting falls back to 966. If the link cannot be opened it is shown as a toast,
// so the user still has it; without a parent widget there is no toast.
void openCrmWhatsAppChat(QWidget* from, const CrmContext& context, const std::string& mobile, const std::string& text) {
    const std::string country = context.setting("company.phone_country");
    const std::string link = whatsAppChatLink(mobile, text, country.empty() ? "966" : country);
    if (!openCrmUrl(link) && from) showToast(from, link);
}

// The target shapes the form. A patient, lead or contact given by the caller is passed on as it
// is, while a target with none of them adds a field to choose a lead or customer.
EditFormDialog* openNewCrmTaskDialog(QWidget* from, CrmContextFor contextFor, CrmDialogTarget target,
                                     std::function<void(bool)> done) {
    const CrmContext context = contextFor();
    auto title = std::make_shared<std::string>(), note = std::make_shared<std::string>();
    auto kind = std::make_shared<std::string>("call"), priority = std::make_shared<std::string>("2");
    auto due = std::make_shared<std::string>(context.today());
    // The new task starts assigned to the current user, or to nobody when the context has no user.
    auto assignee = std::make_shared<std::string>(context.userId ? std::to_string(*context.userId) : std::string());
    // False only when a contact type is given without a patient or lead; such a contact is offered
    // the renewal kind in place of lead and recall. A target that names nobody counts as a person.
    const bool person = target.patientId || target.leadId || !target.contactType;
    const CrmChoices kinds = person ? crmPickCodes(taskKindLabels(), {"call", "lead", "recall", "custom"})
                                    : crmPickCodes(taskKindLabels(), {"call", "renewal", "custom"});
    // The blank entry stands first and is there even if the user list cannot be read.
    CrmChoices users{{"", "بلا إسناد"}};
    try {
        // The choices are read once, before the dialog shows, so rebuilding the body does not
        // query again.
        for (auto& user : CrmDialogActions::userChoices(context)) users.push_back(std::move(user));
    } catch (const std::exception&) {
        // No file: the save reports it.
    }
    // A task opened from the tasks screen names nobody yet: it may name an open lead or a customer.
    const bool free = !target.patientId && !target.leadId && !target.contactType;
    auto whom = std::make_shared<std::string>();
    CrmChoices whoms{{"", "بلا جهة"}};
    // The lead and customer lists are read only when the field that uses them will be shown.
    if (free) {
        try {
            for (auto& choice : CrmDialogActions::taskTargetChoices(context)) whoms.push_back(std::move(choice));
        } catch (const std::exception&) {
            // No file: the save reports it.
        }
    }
    const std::string heading = target.displayName.empty() ? tesvar::tr("مهمة جديدة") : tesvar::tr("مهمة — ") + target.displayName;
    return showEditFormDialog<bool>(
        from, heading,
        [=](std::function<void()>) {
            std::vector<QWidget*> fields;
            // Placed first in the form, and left out when the caller already named the target, so
            // the user cannot change it there.
            if (free) fields.push_back(crmDialogChoice("المحتمل أو العميل", whoms, whom));
            for (QWidget* field : std::vector<QWidget*>{crmDialogText("العنوان", title, 380),
                                         crmDialogChoice("النوع", kinds, kind),
                                         crmDialogChoice("الأولوية", crmVocabulary(taskPriorityLabels()), priority),
                                         crmDialogText("الاستحقاق", due, 140, "yyyy-MM-dd"),
                                         crmDialogChoice("الإسناد", users, assignee),
                                         crmDialogText("ملاحظة", note, 380)})
                fields.push_back(field);
            return fields;
        },
        [=]() -> std::function<bool()> {
            return [=] {
                // The values are read when the job runs, so they are those last typed. A priority
                // that does not parse becomes 2, the same as the starting choice.
                NewCrmTask task{.dueDate = *due, .kind = *kind, .title = *title, .patientId = target.patientId,
                                .leadId = target.leadId, .contactType = target.contactType, .contactId = target.contactId,
                                .assignee = crmOptionalId(*assignee),
                                .priority = static_cast<int>(parseIntOrNull(*priority).value_or(2)), .note = *note};
                // Runs after the task is built and only for a free target, because it fills the
                // lead or contact fields that a given target has already set. A choice such as
                // "lead:12" names lead 12.
                if (free) CrmDialogActions::applyTaskTarget(*whom, task);
                FollowUpActions(contextFor()).addTask(task);
                return true;
            };
        },
        520, crmDialogDone(std::move(done)));
}

// Logs a contact with the target and, when a call-back date is typed, a task for that day. The
// list of fields depends on the chosen kind.
EditFormDialog* openLogContactDialog(QWidget* from, CrmContextFor contextFor, CrmDialogTarget target,
                                     std::function<void(bool)> done) {
    auto kind = std::make_shared<std::string>("call"), outcome = std::make_shared<std::string>("reached");
    auto note = std::make_shared<std::string>(), callBack = std::make_shared<std::string>();
    return showEditFormDialog<bool>(
        from, tesvar::tr("تسجيل تواصل"),
        [=](std::function<void()> rebuild) {
            // rebuild is passed as the change handler, so choosing another kind draws the body
            // again and the outcome field comes or goes. The note and the date survive, as they
            // live in shared state.
            std::vector<QWidget*> body{crmDialogChoice("النوع",
                                                       crmPickCodes(activityKindLabels(),
                                                                    {"call", "whatsapp", "sms", "meeting", "email", "note"}),
                                                       kind, rebuild)};
            // Hiding the field does not clear the outcome: going from call to email and back shows
            // the earlier choice again.
            if (contactHasOutcome(*kind)) body.push_back(crmDialogChoice("النتيجة", crmVocabulary(outcomeLabels()), outcome));
            body.push_back(crmDialogText("ملاحظة", note, 380));
            body.push_back(crmDialogText("معاودة التواصل", callBack, 140, "yyyy-MM-dd"));
            return body;
        },
        [=]() -> std::function<bool()> {
            // The date is checked before the job is made, so a bad one such as "2024-02-30" stops
            // the save before anything is written. The trimmed copy is what the job uses.
            const std::string typedDate(utf8::trim(*callBack));
            if (!typedDate.empty() && !QDate::fromString(QString::fromStdString(typedDate), Qt::ISODate).isValid())
                throw ValidationError(tesvar::tr("تاريخ غير صحيح"));
            return [=] {
                // The outcome is sent for all kinds, even when its field is hidden; logContact
                // drops it unless the kind is call.
                CrmContactEntry entry{.kind = *kind, .note = *note, .leadId = target.leadId, .contactType = target.contactType,
                                      .contactId = target.contactId, .outcome = *outcome, .patientId = target.patientId};
                FollowUpActions(contextFor())
                    .logContact(entry, typedDate.empty() ? std::nullopt : std::optional<std::string>(typedDate));
                return true;
            };
        },
        480, crmDialogDone(std::move(done)));
}

// Only the id and texts are taken from the row, here and not in the lambdas. The row is a
// reference and may be gone by the time the user saves, so do not read it inside them.
EditFormDialog* openCompleteTaskDialog(QWidget* from, CrmContextFor contextFor, const Row& task,
                                       std::function<void(bool)> done) {
    const std::int64_t id = task.integer("id");
    // The channel starts from the task's kind: a birthday task starts on whatsapp, others on call.
    // The user may change it.
    auto how = std::make_shared<std::string>(defaultCompletionKind(task.text("kind")));
    auto outcome = std::make_shared<std::string>("reached"), note = std::make_shared<std::string>();
    return showEditFormDialog<bool>(
        from, tesvar::tr("إنجاز: ") + task.text("title"),
        [=](std::function<void()>) {
            return std::vector<QWidget*>{
                crmDialogChoice("كيف", crmPickCodes(activityKindLabels(), {"call", "whatsapp", "sms", "meeting", "note"}), how),
                crmDialogChoice("النتيجة", crmVocabulary(outcomeLabels()), outcome), crmDialogText("ملاحظة", note, 380)};
        },
        [=]() -> std::function<bool()> {
            return [=] {
                // An outcome such as "busy" also makes completeTask add tomorrow's task. The id it
                // returns is not used here.
                FollowUpActions(contextFor()).completeTask(id, {.outcome = *outcome, .kind = *how, .note = *note});
                return true;
            };
        },
        480, crmDialogDone(std::move(done)));
}

// Lets the caller decide what is being assigned: the dialog only picks a user, then passes save a
// context and the chosen id, or none for no assignment. save runs inside the save job, so a throw
// from it happens there and not when the dialog opens.
EditFormDialog* openAssignUserDialog(QWidget* from, CrmContextFor contextFor, std::optional<std::int64_t> current,
                                     std::function<void(CrmContext, std::optional<std::int64_t>)> save,
                                     std::function<void(bool)> done) {
    CrmChoices users{{"", "— بلا إسناد —"}};
    try {
        // A failed read leaves just the "no assignment" entry and does not stop the dialog from
        // opening.
        for (auto& user : CrmDialogActions::userChoices(contextFor())) users.push_back(std::move(user));
    } catch (const std::exception&) {
    }
    // The current user is turned into text because choices are matched by their text code.
    auto chosen = std::make_shared<std::string>(current ? std::to_string(*current) : std::string());
    return showEditFormDialog<bool>(
        from, tesvar::tr("إسناد إلى"), [=](std::function<void()>) { return std::vector<QWidget*>{crmDialogChoice("المستخدم", users, chosen)}; },
        [=]() -> std::function<bool()> {
            return [=] {
                save(contextFor(), crmOptionalId(*chosen));
                return true;
            };
        },
        420, crmDialogDone(std::move(done)));
}

// Has two forms. With a patient it shows the name as a label; without one it asks for a file
// number, a name and a mobile, any of which may stay blank here.
EditFormDialog* openComplaintDialog(QWidget* from, CrmContextFor contextFor, CrmDialogTarget target,
                                    std::function<void(bool)> done) {
    auto subject = std::make_shared<std::string>(), details = std::make_shared<std::string>();
    auto name = std::make_shared<std::string>(), mobile = std::make_shared<std::string>();
    auto department = std::make_shared<std::string>(), fileNo = std::make_shared<std::string>();
    auto category = std::make_shared<std::string>("other"), severity = std::make_shared<std::string>("medium");
    auto channel = std::make_shared<std::string>("desk");
    const bool withPatient = target.patientId.has_value();
    return showEditFormDialog<bool>(
        from, tesvar::tr("شكوى جديدة"),
        [=](std::function<void()>) {
            std::vector<QWidget*> body;
            // With a patient these three fields are never built, so the file number, name and
            // mobile reach the save blank and the patient id alone names the complainant.
            if (withPatient) {
                body.push_back(new QLabel(trq("المريض: ") + QString::fromStdString(target.displayName)));
            } else {
                body.push_back(new QLabel(trq("شاكٍ بلا ملف")));
                body.push_back(crmDialogText("رقم الملف", fileNo, 140));
                body.push_back(crmDialogText("الاسم", name, 240));
                body.push_back(crmDialogText("الجوال", mobile, 160));
            }
            body.push_back(crmDialogText("الموضوع", subject, 380));
            body.push_back(crmDialogChoice("التصنيف", crmVocabulary(complaintCategoryLabels()), category));
            body.push_back(crmDialogChoice("الخطورة", crmVocabulary(complaintSeverityLabels()), severity));
            body.push_back(crmDialogChoice("القناة", crmVocabulary(channelLabels()), channel));
            body.push_back(crmDialogText("القسم", department, 240));
            body.push_back(crmDialogLines("التفاصيل", details));
            return body;
        },
        [=]() -> std::function<bool()> {
            return [=] {
                const CrmContext context = contextFor();
                // A file number typed for a walk-in complainant names the patient it belongs to.
                CrmDialogActions::openComplaint(context,
                                                {.patientId = target.patientId, .name = *name, .mobile = *mobile,
                                                 .subject = *subject, .category = *category, .severity = *severity,
                                                 .channel = *channel, .department = *department, .details = *details},
                                                *fileNo);
                return true;
            };
        },
        560, crmDialogDone(std::move(done)));
}

// Collects a recommendation answer from 0 to 10, four star ratings, a channel and a comment. Each
// rating starts as none, so a question nobody answered is saved as unanswered and not as 0, which
// is a real recommendation answer.
EditFormDialog* openFeedbackDialog(QWidget* from, CrmContextFor contextFor, std::optional<std::int64_t> visitId,
                                   std::optional<std::int64_t> patientId, std::string displayName,
                                   std::function<void(bool)> done) {
    auto nps = std::make_shared<std::optional<int>>(), doctor = std::make_shared<std::optional<int>>();
    auto reception = std::make_shared<std::optional<int>>(), wait = std::make_shared<std::optional<int>>();
    auto clean = std::make_shared<std::optional<int>>();
    auto comment = std::make_shared<std::string>(), channel = std::make_shared<std::string>("desk");
    const std::string heading = displayName.empty() ? tesvar::tr("تقييم الزيارة") : tesvar::tr("تقييم — ") + displayName;
    // The parent may be destroyed while the dialog is open. The QPointer then reads null and the
    // toast is skipped, where a plain pointer would dangle.
    auto dialogHost = std::make_shared<QPointer<QWidget>>(from);
    return showEditFormDialog<bool>(
        from, heading,
        [=](std::function<void()>) {
            std::vector<QWidget*> body{crmRecommendationChips(nps)};
            const std::pair<const char*, std::shared_ptr<std::optional<int>>> rows[] = {
                {"الطبيب", doctor}, {"الاستقبال", reception}, {"وقت الانتظار", wait}, {"النظافة", clean}};
            for (const auto& [label, value] : rows) body.push_back(crmStarRow(label, value));
            body.push_back(crmDialogChoice("القناة", crmVocabulary(channelLabels()), channel));
            body.push_back(crmDialogLines("تعليق المريض", comment));
            return body;
        },
        [=]() -> std::function<bool()> {
            return [=] {
                // The ratings are passed as optionals, unchanged, so the save can tell an
                // unanswered question from a low one.
                const SavedFeedback saved = CrmDialogActions::saveFeedback(contextFor(), {.visitId = visitId, .patientId = patientId,
                                                               .nps = *nps, .doctor = *doctor, .reception = *reception,
                                                               .wait = *wait, .clean = *clean,
                                                               .comment = *comment, .channel = *channel});
                return saved.id > 0;
            };
        },
        520, [done, nps, dialogHost](std::optional<bool> saved) {
            // The toast's wording depends on the recommendation answer, which is why this dialog
            // has its own callback instead of crmDialogDone. nps is shared with the chips, so it
            // holds the final answer.
            if (saved && *dialogHost) showToast(*dialogHost, feedbackSavedText(*nps));
            if (done) done(saved.value_or(false));
        });
}

// The measure taken has a field of several lines and the root cause a single line; both go to
// resolveComplaint as typed, with no check in the dialog.
EditFormDialog* openResolveComplaintDialog(QWidget* from, CrmContextFor contextFor, std::int64_t complaintId,
                                           std::function<void(bool)> done) {
    auto resolution = std::make_shared<std::string>(), cause = std::make_shared<std::string>();
    return showEditFormDialog<bool>(
        from, tesvar::tr("حل الشكوى"),
        [=](std::function<void()>) {
            return std::vector<QWidget*>{crmDialogLines("الحل المتخذ", resolution), crmDialogText("السبب الجذري", cause, 380)};
        },
        [=]() -> std::function<bool()> {
            return [=] {
                CrmDialogActions::resolveComplaint(contextFor(), complaintId, *resolution, *cause);
                return true;
            };
        },
        540, crmDialogDone(std::move(done)));
}

EditFormDialog* openCloseComplaintDialog(QWidget* from, CrmContextFor contextFor, std::int64_t complaintId,
                                         std::function<void(bool)> done) {
    // Starts on five stars, so saving without touching the list records 5. The last entry is for a
    // complainant who was not asked.
    auto choice = std::make_shared<std::string>("5");
    const CrmChoices stars{{"5", "★★★★★"}, {"4", "★★★★"}, {"3", "★★★"}, {"2", "★★"}, {"1", "★"}, {"", "لم يُسأل"}};
    return showEditFormDialog<bool>(
        from, tesvar::tr("رضا الشاكي عن الحل"),
        [=](std::function<void()>) { return std::vector<QWidget*>{crmDialogChoice("الرضا", stars, choice)}; },
        [=]() -> std::function<bool()> {
            return [=] {
                // "3" is passed as 3, and the "not asked" entry as none, so it does not count as a
                // score.
                CrmDialogActions::closeComplaint(contextFor(), complaintId, crmOptionalScore(*choice));
                return true;
            };
        },
        420, crmDialogDone(std::move(done)));
}

// The points stay text right up to adjustLoyaltyPoints, since the label invites a leading plus or
// minus. The field is therefore not marked numeric, unlike the days field of the recall rule.
EditFormDialog* openLoyaltyAdjustDialog(QWidget* from, CrmContextFor contextFor, std::int64_t patientId,
                                        std::string patientName, std::function<void(bool)> done) {
    auto points = std::make_shared<std::string>(), reason = std::make_shared<std::string>();
    return showEditFormDialog<bool>(
        from, tesvar::tr("تعديل نقاط — ") + patientName,
        [=](std::function<void()>) {
            return std::vector<QWidget*>{crmDialogText("النقاط (+ إضافة، − خصم)", points, 120),
                                         crmDialogText("السبب", reason, 240)};
        },
        [=]() -> std::function<bool()> {
            return [=] {
                CrmDialogActions::adjustLoyaltyPoints(contextFor(), patientId, *points, *reason);
                return true;
            };
        },
        400, crmDialogDone(std::move(done)));
}

// Edits the given rule, or makes a new one when none is given. A rule is tied to a service or to a
// clinic kind, and the body shows the controls for one or the other according to input->serviceId.
EditFormDialog* openRecallRuleDialog(QWidget* from, CrmContextFor contextFor, std::optional<Row> rule, Rows templates,
                                     std::function<void(bool)> done) {
    // Holds the whole rule, including the id and service that have no field of their own. The
    // editable parts are copied out below, because the field helpers each need a shared value.
    auto input = std::make_shared<RecallRuleInput>();
    auto serviceName = std::make_shared<std::string>();
    auto serviceCode = std::make_shared<std::string>();
    // Without a rule, input keeps the default values of RecallRuleInput, and the fields start from
    // those.
    if (rule) {
        input->id = rule->integer("id");
        input->name = rule->text("name");
        // Left unset for a null column, because the body and the save both read "has a value" as
        // "is tied to a service".
        if (!(*rule)["service_id"].isNull()) input->serviceId = rule->integer("service_id");
        *serviceName = rule->text("service_name");
        input->clinicDiscipline = rule->text("specialty");
        input->daysText = rule->text("days");
        if (!(*rule)["template_id"].isNull()) input->templateId = rule->integer("template_id");
        // Flags are read as text: "1" is on and anything else, including blank, is off.
        input->autoSend = rule->text("auto_send") == "1";
        input->active = rule->text("is_active") == "1";
    }
    // These copies must come after the row has been loaded into input; taken earlier, an existing
    // rule would open with default values.
    auto name = std::make_shared<std::string>(input->name), discipline = std::make_shared<std::string>(input->clinicDiscipline);
    auto days = std::make_shared<std::string>(input->daysText);
    auto templateId = std::make_shared<std::string>(input->templateId ? std::to_string(*input->templateId) : std::string());
    auto autoSend = std::make_shared<bool>(input->autoSend), active = std::make_shared<bool>(input->active);
    // The blank entry means the default recall template and is saved as no template id.
    CrmChoices templateChoices{{"", "قالب الاستدعاء الافتراضي"}};
    for (const Row& t : templates) templateChoices.emplace_back(t.text("id"), t.text("name"));
    return showEditFormDialog<bool>(
        from, tesvar::tr(rule ? "تعديل القاعدة" : "قاعدة استدعاء جديدة"),
        [=](std::function<void()> rebuild) {
            std::vector<QWidget*> body{crmDialogText("الاسم", name, 300, "تنظيف الأسنان كل 6 أشهر")};
            // Shows the service the rule had when the dialog opened. Typing a code does not change
            // this label, because the code is looked up only on saving.
            body.push_back(new QLabel(input->serviceId ? trq("الخدمة: ") + QString::fromStdString(*serviceName)
                                                       : trq("الخدمة: —")));
            body.push_back(crmDialogText("رمز الخدمة", serviceCode, 120));
            // Decides between the remove button and the clinic kind field. Removing the service
            // brings the clinic kind field into view.
            if (input->serviceId) {
                auto* clear = new QPushButton(trq("إزالة الخدمة"));
                // State is changed before rebuild, which draws from it. The typed code is cleared
                // as well, or the save would tie the rule to a service again.
                QObject::connect(clear, &QPushButton::clicked, clear, [input, serviceCode, rebuild] {
                    input->serviceId.reset();
                    serviceCode->clear();
                    rebuild();
                });
                body.push_back(clear);
            } else {
                body.push_back(crmDialogText("أو تخصص العيادة", discipline, 240, "dental · ophthalmology · ..."));
            }
            body.push_back(crmDialogText("يعود بعد (يوم)", days, 80, {}, true));
            body.push_back(crmDialogChoice("قالب الرسالة", templateChoices, templateId));
            body.push_back(crmDialogCheck("إرسال الرسالة تلقائياً مع المهمة", autoSend));
            body.push_back(crmDialogCheck("فعّالة", active));
            return body;
        },
        [=]() -> std::function<bool()> {
            return [=] {
                const CrmContext context = contextFor();
                // Works on a copy, so a failed save leaves the dialog's state as it was. The copy
                // brings the id and the service along, and the typed values then replace the rest.
                RecallRuleInput typed = *input;
                typed.name = *name;
                typed.clinicDiscipline = *discipline;
                typed.daysText = *days;
                // The blank template choice gives none, even if the rule had a template before.
                typed.templateId = crmOptionalId(*templateId);
                typed.autoSend = *autoSend;
                typed.active = *active;
                // The service is chosen by its code in the service catalogue.
                CrmDialogActions::saveRecallRule(context, typed, *serviceCode);
                return true;
            };
        },
        480, crmDialogDone(std::move(done)));
}

// Edits how a patient came to the company. The patient row must hold source_id, referrer_file,
// referrer_name and tags; the rows are taken by value, so the caller need not keep them.
EditFormDialog* openReferralDialog(QWidget* from, CrmContextFor contextFor, std::int64_t patientId, Row patient,
                                   Rows sources, std::function<void(bool)> done) {
    // A null source selects the "not set" entry.
    auto source = std::make_shared<std::string>(patient["source_id"].isNull() ? std::string() : patient.text("source_id"));
    auto referrerFile = std::make_shared<std::string>(patient.text("referrer_file"));
    // The stored tags are turned into editable text first, and saveReferral receives that text as
    // the user leaves it.
    auto tags = std::make_shared<std::string>(patientTagsForEditing(patient.text("tags")));
    CrmChoices sourceChoices{{"", "— غير محدد —"}};
    for (const Row& s : sources) sourceChoices.emplace_back(s.text("id"), s.text("name"));
    // Kept as a fixed text: the label names the referrer on record and does not follow a file
    // number typed below it.
    const std::string referrer = patient.text("referrer_name");
    return showEditFormDialog<bool>(
        from, tesvar::tr("المصدر والإحالة والوسوم"),
        [=](std::function<void()>) {
            return std::vector<QWidget*>{
                crmDialogChoice("من أين عرفنا", sourceChoices, source),
                new QLabel(referrer.empty() ? trq("لم يُحِله أحد") : trq("أحاله: ") + QString::fromStdString(referrer)),
                crmDialogText("ملف المُحيل", referrerFile, 140), crmDialogText("الوسوم (بفاصلة)", tags, 320, "VIP، سكري، عائلة")};
        },
        [=]() -> std::function<bool()> {
            return [=] {
                const CrmContext context = contextFor();
                // The file number starts filled with the present referrer, so leaving it alone
                // keeps that referrer and emptying it saves none.
                CrmDialogActions::saveReferral(context, patientId, *referrerFile, crmOptionalId(*source), *tags);
                return true;
            };
        },
        520, crmDialogDone(std::move(done)));
}

}  // namespace tesvar
