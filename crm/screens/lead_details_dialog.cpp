/*
 * Shows one lead in a dialog and lets the user move its stage, book, convert, assign, value and
 * source it. The constructor installs default question hooks, draws a waiting text and starts a
 * background load; each finished load of an existing lead replaces the cached rows and rebuilds
 * the whole body from them. A control's handler checks the cached lead, asks through a hook where
 * an answer is needed, then passes the write to runEdit, which reloads the dialog afterwards.
 * Controls are thus not patched one by one: what they show comes from the last load. Handlers that
 * wait on a modal question must check that the dialog still exists before they touch its members.
 */
#include "crm/screens/lead_details_dialog.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "core/dates/dates.h"
#include "core/format/numbers.h"
#include "core/format/sentence.h"
#include "core/text/translation.h"
#include "crm/leads/lead_pipeline.h"
#include "crm/leads/lead_screen_loads.h"
#include "crm/screens/crm_file_button.h"
#include "crm/screens/leads_pipeline_screen.h"
#include "crm/screens/web_leads_screen.h"
#include "crm/store/crm_store.h"
#include "database/gateway/data_gateway.h"
#include "crm/store/url_opener.h"
#include "crm/tasks/follow_up_actions.h"
#include "crm/tasks/screens/crm_dialogs.h"
#include "health/clinic/clinic_setup_repository.h"
#include "ui/widgets/action_runner.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/kit_labels.h"
#include "ui/widgets/kit_layout.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {

namespace {

// An unknown code gives nullopt instead of a substitute text, so the caller can tell a miss from a
// hit and try another vocabulary.
std::optional<std::string_view> leadDetailsLookup(std::span<const CrmCode> vocabulary, std::string_view code) {
    const auto found = std::find_if(vocabulary.begin(), vocabulary.end(), [&](const CrmCode& c) { return c.first == code; });
    if (found == vocabulary.end()) return std::nullopt;
    return found->second;
}

}  // namespace

// Builds the parts of the facts line, in display order, from the lead's row. The section and the
// registration time are put in unconditionally; the other facts are left out when their column is
// empty, so no caption stands without a value.
std::vector<std::string> leadDetailsFacts(const Lead& lead) {
    // A date, time or Latin value after an Arabic caption is isolated, so that it keeps its own order:
    // "2025-06-15 09:00" and not "15-06-2025 09:00".
    const bool rightToLeft = uiLanguage() != "en";
    const auto inLine = [rightToLeft](const std::string& value) { return isolateInSentence(value, rightToLeft); };
    std::vector<std::string> out;
    out.push_back(tesvar::tr("القسم: ") + tesvar::tr(crmLabel(leadModuleLabels(), lead.leadModule())));
    // Pairs each caption with its column. The caption goes through translation while the value is
    // shown as stored, so a new text fact needs just one more pair here.
    for (const auto& [label, column] : std::vector<std::pair<std::string, std::string>>{{"الخدمة: ", "service"},
                                                                                       {"التاريخ المفضل: ", "preferred_date"},
                                                                                       {"وقت التواصل: ", "contact_time"},
                                                                                       {"من أين: ", "source"},
                                                                                       {"الحملة: ", "utm_campaign"}}) {
        const std::string value = lead.row.text(column);
        if (!value.empty()) out.push_back(tesvar::tr(label) + inLine(value));
    }
    out.push_back(tesvar::tr("سجّل: ") + inLine(shortDateTime(lead.row["received_at"])));
    // The emptiness test reads the column as text, while the formatter receives the row's own
    // value. A lead nobody has contacted yet simply lacks this part.
    const std::string first = lead.row.text("first_contact_at");
    if (!first.empty()) out.push_back(tesvar::tr("أول تواصل: ") + inLine(shortDateTime(lead.row["first_contact_at"])));
    return out;
}

// Gives the activity's kind, followed by its outcome when there is one. The result is already
// translated, so the caller must not translate it again.
std::string leadActivityTitle(const Row& activity) {
    std::string title = tesvar::tr(crmLabel(activityKindLabels(), activity.text("kind")));
    const std::string outcome = activity.text("outcome");
    if (outcome.empty()) return title;
    // An outcome may hold a contact result or a stage code. The contact results are searched
    // first, so they win if a code is in both lists; a code found in neither is printed as it is
    // stored.
    std::optional<std::string_view> label = leadDetailsLookup(outcomeLabels(), outcome);
    if (!label) label = leadDetailsLookup(leadStageLabels(), outcome);
    return title + " — " + (label ? tesvar::tr(*label) : outcome);
}

// Cuts a stored timestamp down to minutes by position: "2025-06-15T09:00:00" gives characters 0-9,
// "2025-06-15", and 11-15, "09:00", joined by a space. The character at position 10 is dropped, so
// "T" and a space work alike. Text shorter than 16 characters, such as a bare date or an empty
// value, comes back unchanged, which also keeps substr within its range.
std::string leadActivityTime(std::string_view at) {
    if (at.size() < 16) return std::string(at);
    return std::string(at.substr(0, 10)) + " " + std::string(at.substr(11, 5));
}

// Returns untranslated text, unlike leadActivityTitle; draw() translates the finished title. The
// status is added just for a task that is no longer open, so an open one shows its title alone.
std::string leadTaskTitle(const CrmTask& task) {
    std::string out = "مهمة: " + task.title();
    if (!isTaskOpen(task.status())) out += " — " + crmLabel(taskStatusLabels(), task.status());
    return out;
}

// Returns a list with at least one doctor, or nullopt. An empty list and a failed read both end in
// nullopt after their message has been shown on toastOn, so the caller has only to stop, not to
// report again.
std::optional<std::vector<Doctor>> leadBookingDoctors(QWidget* toastOn, const CrmContext& context) {
    try {
        std::vector<Doctor> doctors = leadBookingDoctorList(context);
        if (!doctors.empty()) return doctors;
        showToast(toastOn, tesvar::tr("لا أطباء معرّفون"), true);
    } catch (const std::exception& e) {
        showToast(toastOn, e.what(), true);
    }
    return std::nullopt;
}

// The hooks are plain callables set to real dialogs here, so an owner can replace them after
// construction. askLogContact and askNewTask get no default in this constructor, and draw() offers
// their buttons just when they are set.
LeadDetailsDialog::LeadDetailsDialog(CrmContext context, std::int64_t leadId, std::function<void()> onReload,
                                     QWidget* parent)
    : QDialog(parent), context_(std::move(context)), leadId_(leadId), onReload_(std::move(onReload)) {
    // The answer hooks share one convention: nullopt means the user cancelled, and the caller then
    // writes nothing.
    askLossReason = [](QWidget* from, const std::string& title) -> std::optional<std::string> {
        LossReasonDialog dialog(title, from);
        if (dialog.exec() != QDialog::Accepted) return std::nullopt;
        return dialog.chosen();
    };
    // This hook captures the dialog itself for its context, so it must not be called once the
    // dialog is gone. The other default hooks work on their arguments or on a copy of the context.
    askBooking = [this](QWidget* from, const Lead& lead, std::vector<Doctor> doctors) -> std::optional<LeadBooking> {
        LeadBookingDialog dialog(context_, lead, std::move(doctors), from, false);
        if (dialog.exec() != QDialog::Accepted) return std::nullopt;
        return dialog.chosen();
    };
    confirmConversion = [](QWidget* from, const Lead& lead) {
        return confirmDialog(from, tesvar::tr("تحويل " + lead.name() + " إلى عميل؟ تُفتح له بطاقة عميل برقم جواله إن لم تكن."));
    };
    // The CRM's one "إسناد إلى" form; its save writes the assignment, so a refusal stays in the form.
    askAssignee = [context = context_](QWidget* from, const Lead& lead, std::function<void(bool)> done) {
        // The form performs the write itself through the callback given here, so this path does
        // not pass through runEdit; the dialog just learns through done whether something was
        // saved.
        openAssignUserDialog(
            from, [context] { return context; }, lead.row.optionalInteger("assigned_to"),
            [id = lead.id()](const CrmContext& c, std::optional<std::int64_t> user) { assignLead(c, id, user); },
            std::move(done));
    };
    openContactFile = [this](QWidget* from, const std::string& kind, std::int64_t id) {
        showContactFileDialog(from, [context = context_] { return context; }, kind, id);
    };
    auto* layout = new QVBoxLayout(this);
    body_ = new QVBoxLayout;
    layout->addLayout(body_, 1);
    // With no lead loaded yet this first draw shows the waiting text. A hook assigned right after
    // construction shows its button at the draw that follows the load.
    draw();
    reload();
}

// The test of lead_ comes first because the next one dereferences it. draw() uses this to show the
// button and convert() tests it again, as the lead may have been reloaded in between.
bool LeadDetailsDialog::offersConversion() const {
    return lead_ && leadMayBecomeCustomer(*lead_) && mayEdit();
}

// Reads the lead, its activities, tasks, users and sources in one background load. A failure shows
// its text and keeps the rows already on screen; a missing lead clears them; a found lead replaces
// them and informs the owner through onReload_. All three outcomes end with loaded().
void LeadDetailsDialog::reload() {
    // running_ counts loads and edits under way. It goes up before the work is handed over and
    // down first thing in the callback, so each path out of the callback leaves it balanced.
    ++running_;
    // The work captures copies of the context and the id, not the dialog, so the background thread
    // does not touch members that belong to the UI thread.
    std::function<LeadDetailsLoad()> work = [context = context_, id = leadId_] { return loadLeadDetails(context, id); };
    runInBackground<LeadDetailsLoad>(this, std::move(work), [this](ActionOutcome<LeadDetailsLoad> outcome) {
        --running_;
        if (outcome.failure) {
            showToast(this, outcome.failure->text, true);
        } else if (!outcome.value->lead) {
            // A lead removed meanwhile: say so instead of waiting for ever.
            lead_.reset();
            // Tells draw() which of its two texts to show while lead_ is empty: the lead is
            // missing, or it is still loading.
            missing_ = true;
            draw();
        } else {
            lead_ = Lead{*outcome.value->lead};
            missing_ = false;
            activities_ = std::move(outcome.value->activities);
            tasks_ = std::move(outcome.value->tasks);
            users_ = std::move(outcome.value->users);
            sources_ = std::move(outcome.value->sources);
            draw();
            // Called for a loaded lead only, after the redraw; a failed load or a missing lead
            // does not reach the owner this way.
            if (onReload_) onReload_();
        }
        emit loaded();
    });
}

// Rebuilds the body from the cached members without reading the database. It runs on each
// successful load, so text typed in the value field but not submitted is replaced by the stored
// value.
void LeadDetailsDialog::draw() {
    clearLayout(body_);
    // Clearing the layout discards the previous controls, so their pointers are reset at once; on
    // the early return below they stay null instead of pointing at old widgets.
    stageBox_ = nullptr;
    sourceBox_ = nullptr;
    valueField_ = nullptr;
    assigneeButton_ = nullptr;
    if (!lead_) {
        body_->addWidget(inertLabel(kitLabel(LabelRole::caption, QString::fromStdString(tesvar::tr(missing_ ? std::string(kPipelineLeadMissing) : std::string("جارٍ التحميل…"))))));
        body_->addStretch();
        return;
    }
    const Lead& lead = *lead_;
    setWindowTitle(QString::fromStdString(lead.name() + " — " + lead.mobile()));

    std::vector<QWidget*> actions;
    const auto action = [&actions, this](const char* icon, const char* tip, const char* name, auto slot) {
        auto* button = new QToolButton;
        button->setIcon(kitIcon(icon));
        button->setToolTip(trq(tip));
        button->setObjectName(QString::fromLatin1(name));
        connect(button, &QToolButton::clicked, this, slot);
        actions.push_back(button);
    };
    action("brand-whatsapp", "واتساب", "leadChat", [this] { openChat(); });
    // The file buttons exist just for a lead that is linked to a patient or a customer, and both
    // may appear. The id is copied into the slot, so a click does not depend on lead_ still being
    // the same.
    if (const auto patient = lead.leadPatientId())
        action("id", "ملف المريض الشامل", "leadPatientFile", [this, id = *patient] {
            if (openContactFile) openContactFile(this, "patient", id);
        });
    if (const auto partner = lead.leadPartnerId())
        action("user-circle", "ملف العميل", "leadCustomerFile", [this, id = *partner] {
            if (openContactFile) openContactFile(this, "customer", id);
        });
    if (offersConversion()) action("user-check", "تحويل إلى عميل", "leadConvert", [this] { convert(); });
    action("x", "إغلاق", "leadClose", [this] { accept(); });
    auto* header = new PageHeaderBar(lead.name() + " — " + lead.mobile(), actions, kCrmColour);
    // The name is entered data and QLabel guesses rich text by default. The format is fixed to
    // plain text and the title set again, so a name holding "<b>" appears as those characters.
    header->titleLabel()->setTextFormat(Qt::PlainText);
    header->titleLabel()->setText(QString::fromStdString(lead.name() + " — " + lead.mobile()));
    body_->addWidget(header);

    std::string facts;
    // The separator goes before each fact except the first: two facts a and b give "a · b", with
    // nothing trailing.
    for (const std::string& fact : leadDetailsFacts(lead)) facts += (facts.empty() ? "" : " · ") + fact;
    body_->addWidget(inertLabel(kitLabel(LabelRole::value, QString::fromStdString(facts))));
    const std::string note = lead.row.text("note");
    if (!note.empty()) body_->addWidget(inertLabel(kitLabel(LabelRole::caption, QString::fromStdString(tesvar::tr("ملاحظته: ") + note))));

    auto* controls = new QWidget;
    auto* flow = new FlowLayout(controls);
    flow->setContentsMargins(0, 0, 0, 0);
    // The stage list depends on the lead's section, so the same code can carry another label, or
    // be absent, in another section.
    const auto stageLabels = leadStageLabels(lead.leadModule());
    stageBox_ = new QComboBox;
    stageBox_->setToolTip(trq("المرحلة"));
    for (const auto& [code, label] : stageLabels) {
        stageBox_->addItem(trq(std::string(label)), QString::fromUtf8(code.data(), static_cast<qsizetype>(code.size())));
        // The item just added is the last one, hence count() - 1. Selecting it before the signal
        // is connected does no harm either way, since activated is emitted for a user's choice and
        // not for setCurrentIndex.
        if (code == lead.stage()) stageBox_->setCurrentIndex(stageBox_->count() - 1);
    }
    connect(stageBox_, &QComboBox::activated, this,
            [this](int index) { chooseStage(stageBox_->itemData(index).toString().toStdString()); });
    flow->addWidget(stageBox_);

    const std::optional<std::int64_t> assigned = lead.row.optionalInteger("assigned_to");
    std::string owner = tesvar::tr("بلا مسؤول");
    if (assigned) {
        std::string name;
        // The name is looked up among the users of the same load; an assignee who is not in that
        // list leaves the name empty after the caption.
        for (const Row& user : users_)
            if (user.integer("id") == *assigned) name = user.text("name");
        owner = tesvar::tr("المسؤول: ") + name;
    }
    assigneeButton_ = new QPushButton(QString::fromStdString(owner));
    assigneeButton_->setObjectName(QStringLiteral("leadAssignee"));
    assigneeButton_->setEnabled(mayEdit());
    connect(assigneeButton_, &QPushButton::clicked, this, [this] { chooseAssignee(); });
    flow->addWidget(assigneeButton_);

    sourceBox_ = new QComboBox;
    sourceBox_->setToolTip(trq("المصدر"));
    // The first entry carries a null value and stands for no source. It shifts the rest by one:
    // with sources 2, 4 and 9, a lead whose source_id is 4 selects index 2.
    sourceBox_->addItem(trq("غير محدد"), QVariant());
    const std::optional<std::int64_t> sourceId = lead.row.optionalInteger("source_id");
    for (const Row& source : sources_) {
        sourceBox_->addItem(QString::fromStdString(source.text("name")), QVariant::fromValue<qlonglong>(source.integer("id")));
        if (sourceId && source.integer("id") == *sourceId) sourceBox_->setCurrentIndex(sourceBox_->count() - 1);
    }
    sourceBox_->setEnabled(mayEdit());
    connect(sourceBox_, &QComboBox::activated, this, [this](int index) {
        const QVariant data = sourceBox_->itemData(index);
        // The null entry becomes nullopt, which chooseSource passes on as no source; any other
        // entry becomes its id.
        chooseSource(data.isValid() && !data.isNull() ? std::optional<std::int64_t>(data.toLongLong()) : std::nullopt);
    });
    flow->addWidget(sourceBox_);

    valueField_ = new QLineEdit(QString::fromStdString(leadValueText(lead.row.number("est_value"))));
    valueField_->setPlaceholderText(trq("القيمة المتوقعة"));
    valueField_->setToolTip(trq("القيمة المتوقعة"));
    valueField_->setEnabled(mayEdit());
    // The value is submitted on Enter; moving to another control writes nothing.
    connect(valueField_, &QLineEdit::returnPressed, this, [this] { submitValue(valueField_->text().toStdString()); });
    flow->addWidget(valueField_);
    body_->addWidget(controls);

    if (askLogContact || askNewTask) {
        auto* buttons = new QHBoxLayout;
        if (askLogContact) {
            auto* log = new QPushButton(trq("تسجيل تواصل"));
            log->setObjectName(QStringLiteral("leadLogContact"));
            connect(log, &QPushButton::clicked, this, [this] { logContact(); });
            buttons->addWidget(log);
        }
        if (askNewTask) {
            auto* task = new QPushButton(trq("مهمة متابعة"));
            task->setObjectName(QStringLiteral("leadNewTask"));
            connect(task, &QPushButton::clicked, this, [this] { addTask(); });
            buttons->addWidget(task);
        }
        buttons->addStretch();
        body_->addLayout(buttons);
    }

    auto* rule = new QFrame;
    rule->setFrameShape(QFrame::HLine);
    body_->addWidget(rule);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* list = new QWidget;
    auto* rows = new QVBoxLayout(list);
    // The follow-ups planned on the lead come first: what is still to be done beside what was done.
    for (const CrmTask& task : tasks_) {
        auto* line = new QHBoxLayout;
        QLabel* title = inertLabel(kitLabel(LabelRole::strongValue, QString::fromStdString(tesvar::tr(leadTaskTitle(task)))));
        title->setObjectName(QStringLiteral("leadTask"));
        line->addWidget(title, 1);
        auto* side = new QVBoxLayout;
        side->addWidget(inertLabel(kitLabel(LabelRole::caption, QString::fromStdString(task.dueDate()))));
        side->addWidget(inertLabel(kitLabel(LabelRole::caption, QString::fromStdString(task.row.text("assignee")))));
        line->addLayout(side);
        rows->addLayout(line);
    }
    // This text speaks of activities alone, so it can stand below planned tasks.
    if (activities_.empty()) rows->addWidget(inertLabel(kitLabel(LabelRole::caption, QString::fromStdString(tesvar::tr("لا تواصل مسجّل بعد")))));
    for (const Row& activity : activities_) {
        auto* line = new QHBoxLayout;
        auto* texts = new QVBoxLayout;
        texts->addWidget(inertLabel(kitLabel(LabelRole::strongValue, QString::fromStdString(leadActivityTitle(activity)))));
        const std::string activityNote = activity.text("note");
        if (!activityNote.empty()) texts->addWidget(inertLabel(kitLabel(LabelRole::caption, QString::fromStdString(activityNote))));
        line->addLayout(texts, 1);
        auto* side = new QVBoxLayout;
        side->addWidget(inertLabel(kitLabel(LabelRole::caption, QString::fromStdString(leadActivityTime(activity.text("at"))))));
        side->addWidget(inertLabel(kitLabel(LabelRole::caption, QString::fromStdString(activity.text("user_name")))));
        line->addLayout(side);
        rows->addLayout(line);
    }
    rows->addStretch();
    scroll->setWidget(list);
    body_->addWidget(scroll, 1);
}

// Called after an edit, a cancelled question or a refused move. The reload also serves the last
// two: it redraws the boxes from the stored lead, so the stage box drops a choice that was not
// carried out. actionFinished() follows the call to reload(); loaded() marks the end of that load.
void LeadDetailsDialog::afterAction(bool reloadDialog) {
    if (reloadDialog) reload();
    emit actionFinished();
}

template <class F>
void LeadDetailsDialog::runEdit(F action, std::string success) {
    ++running_;
    // The result flag is ignored on purpose of state: a failed edit reloads just like a successful
    // one, so the controls return to what is stored. The count drops before afterAction, whose
    // reload raises it again for its own work.
    runWithFeedback(this, std::move(action), std::move(success), std::function<void(bool)>([this](bool) {
                        --running_;
                        afterAction(true);
                    }));
}

// Takes the stage code picked in the box and turns it into one of several flows, since some moves
// need a booking, a conversion or a reason first. Without a lead or the right to edit, the redraw
// puts the box back.
void LeadDetailsDialog::chooseStage(const std::string& stage) {
    if (!lead_ || !mayEdit()) {
        draw();
        return;
    }
    // A copy, because the questions below run their own event loop and a load finishing meanwhile
    // may replace lead_.
    const Lead lead = *lead_;
    const std::int64_t id = lead.id();
    // The dialog can be destroyed while a modal question is open. Each answer is therefore
    // followed by a test of this pointer before any member is used.
    QPointer<LeadDetailsDialog> self(this);
    const LeadMoveKind move = planLeadMove(lead, stage);
    switch (move) {
    case LeadMoveKind::nothing:
        return;
    case LeadMoveKind::refuseVisited:
        showToast(this, tesvar::tr(kClinicVisitedByArrival), true);
        afterAction(true);
        return;
    case LeadMoveKind::book: {
        std::optional<std::vector<Doctor>> doctors = leadBookingDoctors(this, context_);
        if (!doctors) {
            afterAction(true);
            return;
        }
        const std::optional<LeadBooking> booking = askBooking(this, lead, std::move(*doctors));
        if (!self) return;
        if (!booking) {
            afterAction(true);
            return;
        }
        // The booking call receives just the chosen booking; no separate stage change is sent from
        // here.
        runEdit([context = context_, value = *booking] { bookLeadAppointment(context, value); }, tesvar::tr("تم الحجز"));
        return;
    }
    case LeadMoveKind::convert:
        convert();
        return;
    case LeadMoveKind::askLossReason:
    // Both cases end in the same write. A plain change sends no reason, while a loss must have
    // one: cancelling that question abandons the move.
    case LeadMoveKind::changeStage: {
        std::optional<std::string> reason;
        if (move == LeadMoveKind::askLossReason) {
            reason = askLossReason(this, "سبب الخسارة");
            if (!self) return;
            if (!reason) {
                afterAction(true);
                return;
            }
        }
        runEdit([context = context_, id, stage, reason] { changeLeadStage(context, id, stage, reason); }, {});
        return;
    }
    }
}

// The text is parsed here, before the work is handed over, so the background edit holds a ready
// value and does not read the field.
void LeadDetailsDialog::submitValue(const std::string& text) {
    if (!lead_ || !mayEdit()) return;
    runEdit([context = context_, id = leadId_, value = leadValueFromText(text)] {
        updateLeadEstimatedValue(context, id, value);
    }, {});
}

void LeadDetailsDialog::chooseSource(std::optional<std::int64_t> sourceId) {
    if (!lead_ || !mayEdit()) return;
    runEdit([context = context_, id = leadId_, sourceId] { setLeadSource(context, id, sourceId); }, {});
}

// The right is tested here because askForm checks just that a lead is loaded and the hook is set.
void LeadDetailsDialog::chooseAssignee() {
    if (mayEdit()) askForm(askAssignee);
}

// Reached from the header button and from a stage move that means conversion; both get the same
// confirmation. Declining writes nothing but still reloads, which resets the stage box.
void LeadDetailsDialog::convert() {
    if (!offersConversion()) return;
    const Lead lead = *lead_;
    QPointer<LeadDetailsDialog> self(this);
    const bool confirmed = confirmConversion(this, lead);
    if (!self) return;
    if (!confirmed) {
        afterAction(true);
        return;
    }
    runEdit([context = context_, id = lead.id()] { convertLeadToCustomer(context, id); }, tesvar::tr("صار عميلاً"));
}

// Uses the cached name and mobile and changes nothing in the dialog, so no reload follows.
void LeadDetailsDialog::openChat() {
    if (!lead_) return;
    const std::string link = leadChatLink(context_, lead_->mobile(), leadChatGreeting(lead_->name()));
    // Without an answer from the desktop the link is shown, so it can be copied by hand.
    if (!openCrmUrl(link)) showToast(this, link);
}

// Common path for forms that save by themselves. An empty hook does nothing, and a form closed
// without saving causes no reload, as the stored lead has not changed through it.
void LeadDetailsDialog::askForm(const LeadFormHook& hook) {
    if (!lead_ || !hook) return;
    // The form may outlive this dialog (closed while the form is open): the answer then goes nowhere.
    hook(this, *lead_, [self = QPointer<LeadDetailsDialog>(this)](bool saved) {
        if (self && saved) self->afterAction(true);
    });
}

void LeadDetailsDialog::logContact() { askForm(askLogContact); }

void LeadDetailsDialog::addTask() { askForm(askNewTask); }

}  // namespace tesvar
