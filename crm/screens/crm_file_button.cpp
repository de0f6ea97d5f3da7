/*
 * Puts an entry button on a host screen and, behind it, a dialog that loads one contact's data in
 * the background and draws it. Control runs from crmFileButton through showContactFileDialog to
 * the dialog's constructor, which starts the first reload. Each reload stores its outcome in the
 * shared view and then calls draw, which builds the facts, the action row and the panes from it.
 * Saving from an action leads back to reload, so the screen follows the stored data rather than
 * patching itself. The CrmContextSource is passed along and called again at each step, so rights
 * and settings are read when they are needed.
 */
#include "crm/screens/crm_file_button.h"

#include <QCheckBox>

#include "crm/contacts/screens/patient_file_dialog.h"
#include "crm/tasks/follow_up_actions.h"
#include "crm/tasks/screens/crm_dialogs.h"
#include "ui/widgets/action_runner.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "access/modules/module_catalogue.h"
#include "crm/contacts/contact_file_store.h"
#include "crm/contacts/contact_file_view.h"
#include "crm/store/crm_store.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/state/action_runner_core.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {

namespace {

const QColor kCrmOverdueRed(0xD3, 0x2F, 0x2F);

// Builds one row of a pane: an optional state mark, the heading with its detail, and a side
// column. Empty parts add no widget, so a line with just a heading takes no extra space. The
// returned widget has no parent yet; the layout it is added to gives it one.
QWidget* contactFileLineWidget(const ContactFileLine& line, bool task) {
    auto* box = new QFrame;
    box->setFrameShape(QFrame::StyledPanel);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(8, 4, 8, 4);
    if (task) {
        auto* mark = new QToolButton;
        mark->setAutoRaise(true);
        // The icon follows done and the colour follows overdue, independently: an open, overdue
        // task gets a red clock, an open one that is not overdue a clock in the default colour.
        mark->setIcon(kitIcon(line.done ? "check" : "clock-hour-4",
                              line.overdue ? std::optional<QColor>(kCrmOverdueRed) : std::nullopt));
        // The mark shows state and takes no clicks; a task cannot be completed from here.
        mark->setEnabled(false);
        row->addWidget(mark);
    }
    auto* texts = new QVBoxLayout;
    auto* heading = new QLabel(qs(line.heading));
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    heading->setWordWrap(true);
    texts->addWidget(heading);
    if (!line.detail.empty()) {
        auto* detail = new QLabel(qs(line.detail));
        detail->setWordWrap(true);
        texts->addWidget(detail);
    }
    row->addLayout(texts, 1);
    if (!line.at.empty() || !line.trailing.empty()) {
        auto* side = new QVBoxLayout;
        // A date or a Latin name keeps its own order inside the right-to-left row.
        if (!line.at.empty()) side->addWidget(new QLabel(QChar(0x2068) + qs(line.at) + QChar(0x2069)));
        if (!line.trailing.empty()) side->addWidget(new QLabel(qs(line.trailing)));
        row->addLayout(side);
    }
    return box;
}

// Stacks a bold title over either an empty-state view or a scrolling list. The tasks flag picks
// the empty icon and is handed to each row, where it adds the state mark.
QWidget* contactFilePane(const std::string& title, const std::vector<ContactFileLine>& lines, const std::string& empty,
                         bool tasks) {
    auto* pane = new QWidget;
    auto* column = new QVBoxLayout(pane);
    column->setContentsMargins(0, 0, 0, 0);
    auto* heading = new QLabel(trq(title));
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    column->addWidget(heading);
    if (lines.empty()) {
        column->addWidget(new EmptyStateView(empty, tasks ? "checklist" : "inbox"), 1);
        return pane;
    }
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    auto* inner = new QWidget;
    auto* list = new QVBoxLayout(inner);
    for (const ContactFileLine& line : lines) list->addWidget(contactFileLineWidget(line, tasks));
    // Takes up the spare height, so a short list stays at the top instead of spreading its rows
    // over the pane.
    list->addStretch(1);
    scroll->setWidget(inner);
    column->addWidget(scroll, 1);
    return pane;
}

}  // namespace

// Returns null when the button must not appear, so callers have to test the result before adding
// it to a layout. Module and right are checked once, here; a later change of rights does not
// remove a button already built.
QToolButton* crmFileButton(QWidget* parent, const CrmContextSource& contextFor, const std::string& kind,
                           std::optional<std::int64_t> id, std::optional<QColor> colour) {
    if (!id || !contextFor) return nullptr;
    const CrmContext context = contextFor();
    // The order matters: settings is tested for null before isModuleOn dereferences it.
    if (!context.settings || !isModuleOn(*context.settings, AppModule::crm) || !context.allowed("crm.view"))
        return nullptr;
    auto* button = new QToolButton(parent);
    button->setObjectName(QStringLiteral("crmFileButton"));
    button->setAutoRaise(true);
    button->setIcon(kitIcon("users-group", colour.value_or(kCrmColour)));
    button->setToolTip(trq(std::string(kContactFileButtonTip)));
    button->setAccessibleName(button->toolTip());
    // The lambda copies the context source and the id, so it does not depend on the caller's
    // variables. With the button as context object, the connection ends when the button is
    // destroyed.
    QObject::connect(button, &QToolButton::clicked, button, [button, contextFor, kind, contactId = *id] {
        showContactFileDialog(button, contextFor, kind, contactId);
    });
    return button;
}

// Chooses the dialog by kind: kinds accepted by opensPatientFile go to the patient file, the
// others to ContactFileDialog. The latter is opened with show, so the call returns at once and the
// caller gets no result.
void showContactFileDialog(QWidget* from, CrmContextSource contextFor, const std::string& kind, std::int64_t id) {
    if (opensPatientFile(kind)) {
        showPatientFileDialog(from, std::move(contextFor), id);
        return;
    }
    auto* dialog = new ContactFileDialog(from ? from->window() : nullptr, std::move(contextFor), kind, id);
    // Nobody keeps the pointer, so the dialog frees itself on closing. This matters most when from
    // is null, as there is then no parent to delete it.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->show();
}

// Builds the fixed frame, then starts the first load as its last step, because reload needs body_
// and draw needs title_. view_ starts as a pointer to an empty optional, which reload reads as
// "nothing drawn yet".
ContactFileDialog::ContactFileDialog(QWidget* parent, CrmContextSource contextFor, std::string kind, std::int64_t id)
    : QDialog(parent),
      contextFor_(std::move(contextFor)),
      kind_(std::move(kind)),
      id_(id),
      view_(std::make_shared<std::optional<ContactFileView>>()) {
    setObjectName(QStringLiteral("ContactFileDialog"));
    setWindowTitle(trq(std::string(kContactFileButtonTip)));
    setLayoutDirection(Qt::RightToLeft);
    resize(860, 620);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 24, 24, 24);
    auto* header = new QHBoxLayout;
    title_ = new QLabel;
    QFont big = title_->font();
    big.setBold(true);
    // Scales the default size, so a 10 point font gives a 12 point title.
    big.setPointSizeF(big.pointSizeF() * 1.2);
    title_->setFont(big);
    header->addWidget(title_, 1);
    auto* close = new QPushButton(trq("إغلاق"));
    setButtonRole(close, ButtonRole::secondary);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    header->addWidget(close);
    outer->addLayout(header);
    auto* host = new QWidget;
    body_ = new QVBoxLayout(host);
    body_->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(host, 1);
    reload();
}

const std::optional<ContactFileView>& ContactFileDialog::view() const { return *view_; }

// Loads the view in the background and redraws when the outcome arrives. Before the first outcome
// a busy bar fills the body; later reloads leave the present content in place until the new one is
// ready.
void ContactFileDialog::reload() {
    if (!view_->has_value()) {
        auto* busy = new QProgressBar;
        // An equal minimum and maximum make Qt show a moving bar without a percentage.
        busy->setRange(0, 0);
        body_->addWidget(busy);
        body_->addStretch(1);
    }
    // The context is fetched here, while the task is being built, and kind and id are copied, so
    // the work itself touches no member of the dialog.
    std::function<ContactFileView()> work = [context = contextFor_ ? contextFor_() : CrmContext{}, kind = kind_, id = id_] {
        return loadContactFileView(context, kind, id);
    };
    runInBackground<ContactFileView>(this, std::move(work), [this](ActionOutcome<ContactFileView> outcome) {
        if (outcome.ok()) {
            *view_ = std::move(outcome.value);
        } else {
            // A failure becomes a view too, with the error text as its title, so draw has a single
            // path and the message stays readable after the toast has gone. It also replaces a
            // view loaded earlier.
            ContactFileView failed;
            failed.title = outcome.failure->text;
            *view_ = std::move(failed);
            showToast(this, outcome.failure->text, /*error=*/true);
        }
        draw();
        // Emitted after drawing, for success and failure alike, so a listener finds view() filled.
        emit loaded();
    });
}

void ContactFileDialog::draw() {
    while (QLayoutItem* item = body_->takeAt(0)) {
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    // Dereferences the optional without a test: draw may run only after reload has stored a view.
    const ContactFileView& view = **view_;
    // A found contact shows its translated kind label, a colon and the rest of the title as
    // stored. Otherwise the view's own title stands alone, which is also where a load error
    // appears.
    title_->setText(view.found ? trq(view.kindLabel) + QStringLiteral(": ") + qs(view.titleRest) : trq(view.title));
    if (!view.found) {
        body_->addStretch(1);
        return;
    }
    auto* facts = new QWidget;
    auto* flow = new FlowLayout(facts, 8, 8);
    for (const auto& [label, text] : view.facts) {
        auto* chip = new QLabel(trq(label) + QStringLiteral(": ") + qs(text));
        chip->setObjectName(QStringLiteral("contactFact"));
        chip->setFrameShape(QFrame::StyledPanel);
        chip->setContentsMargins(6, 2, 6, 2);
        flow->addWidget(chip);
    }
    if (view.optedOut) {
        auto* chip = new QLabel(trq(std::string(kContactFileOptedOut)));
        chip->setObjectName(QStringLiteral("contactOptedOut"));
        flow->addWidget(chip);
    }
    body_->addWidget(facts);
    drawActions(view);
    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    body_->addWidget(divider);
    auto* panes = new QHBoxLayout;
    panes->addWidget(contactFilePane(view.firstPaneTitle, view.firstPane, view.firstPaneEmpty, false), 1);
    if (!view.secondPaneTitle.empty())
        panes->addWidget(contactFilePane(view.secondPaneTitle, view.secondPane, view.secondPaneEmpty, true), 1);
    body_->addLayout(panes, 1);
}

// Adds the row of actions the current user and contact permit. Without "crm.tasks" the two task
// buttons are left out, while without "crm.campaigns" the marketing box remains visible but
// disabled, so its state can still be read.
void ContactFileDialog::drawActions(const ContactFileView& view) {
    const CrmContext context = contextFor_ ? contextFor_() : CrmContext{};
    auto* row = new QHBoxLayout;
    const CrmDialogTarget target{.contactType = kind_, .contactId = id_, .displayName = view.titleRest};
    // A dialog that reports nothing saved causes no reload.
    const auto reloadIfSaved = [this](bool saved) {
        if (saved) reload();
    };
    if (context.allowed("crm.tasks")) {
        auto* log = new QPushButton(trq("تسجيل تواصل"));
        log->setObjectName(QStringLiteral("contactLogContact"));
        connect(log, &QPushButton::clicked, this,
                [this, target, reloadIfSaved] { openLogContactDialog(this, contextFor_, target, reloadIfSaved); });
        row->addWidget(log);
        auto* task = new QPushButton(trq("مهمة متابعة"));
        task->setObjectName(QStringLiteral("contactNewTask"));
        connect(task, &QPushButton::clicked, this,
                [this, target, reloadIfSaved] { openNewCrmTaskDialog(this, contextFor_, target, reloadIfSaved); });
        row->addWidget(task);
    }
    // Both the chat and the marketing choice work by mobile number, so a contact without one gets
    // neither.
    if (!view.mobile.empty()) {
        auto* chat = new QPushButton(kitIcon("brand-whatsapp"), trq("واتساب"));
        connect(chat, &QPushButton::clicked, this, [this, mobile = view.mobile] {
            openCrmWhatsAppChat(this, contextFor_ ? contextFor_() : CrmContext{}, mobile);
        });
        row->addWidget(chat);
        auto* marketing = new QCheckBox(trq(view.optedOut ? "سحب موافقته على الرسائل التسويقية" : "يقبل الرسائل التسويقية"));
        marketing->setObjectName(QStringLiteral("contactMarketing"));
        // Set before toggled is connected; the other way round, drawing an accepting contact would
        // itself trigger a write.
        marketing->setChecked(!view.optedOut);
        marketing->setEnabled(context.allowed("crm.campaigns"));
        // The box says "accepts" while the store call takes an opt-out, hence the negation:
        // ticking it passes false. The number is copied because a reload replaces the view it came
        // from. The closing callback ignores its flag and reloads, so the box is drawn again from
        // stored data.
        connect(marketing, &QCheckBox::toggled, this, [this, mobile = view.mobile](bool accepts) {
            runActionWithToast(this, [context = contextFor_(), mobile, accepts] {
                FollowUpActions(context).setMarketingOptOut(mobile, !accepts);
            }, {}, [this](bool) { reload(); });
        });
        row->addWidget(marketing);
    }
    row->addStretch(1);
    body_->addLayout(row);
}

}  // namespace tesvar
