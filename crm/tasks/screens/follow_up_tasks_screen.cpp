/*
 * Shows follow-up tasks as a filtered list, and each change goes the same round: an action or a
 * saved dialog calls reload(), which lists the tasks in the background, replaces tasks_ and has
 * draw() build the rows anew. Nothing patches a single row in place, so the list on screen matches
 * the last answer that arrived. The context is asked for again at each step through contextFor_
 * instead of being stored. Rows depend on tasks_ only while they are built; their handlers keep
 * copies of what they need.
 */
#include "crm/tasks/screens/follow_up_tasks_screen.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/text/translation.h"
#include "crm/screens/crm_file_button.h"
#include "crm/tasks/crm_dialog_states.h"
#include "crm/tasks/follow_up_actions.h"
#include "ui/widgets/action_runner.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {

namespace {

// A row that opens something when it is clicked outside its buttons.
class FollowUpClickableRow : public QFrame {
public:
    // An empty handler is allowed: the row then keeps the ordinary cursor and ignores clicks, as
    // for a task with no file to open.
    explicit FollowUpClickableRow(std::function<void()> onClick) : onClick_(std::move(onClick)) {
        setFrameShape(QFrame::StyledPanel);
        if (onClick_) setCursor(Qt::PointingHandCursor);
    }

protected:
    // Buttons inside the row take their own mouse events, so a press on one does not also open the
    // file, while clicks on the labels pass through to here. The base call follows the handler, so
    // the handler must not delete the row directly.
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (onClick_ && event->button() == Qt::LeftButton) onClick_();
        QFrame::mouseReleaseEvent(event);
    }

private:
    std::function<void()> onClick_;
};

}  // namespace

// reload() comes last because it reads filter_ and mine_, and the draw that follows fills count_
// and rows_; all four must exist by then.
FollowUpTasksScreen::FollowUpTasksScreen(CrmContextFor contextFor, QWidget* parent)
    : QWidget(parent), contextFor_(std::move(contextFor)) {
    setObjectName(QStringLiteral("FollowUpTasksScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* refresh = new QToolButton;
    refresh->setIcon(kitIcon("refresh"));
    refresh->setToolTip(trq("تحديث"));
    connect(refresh, &QToolButton::clicked, this, [this] { reload(); });
    std::vector<QWidget*> actions{refresh};
    // Asked once, when the screen is built, so a right granted later does not bring this button
    // in. The buttons on the rows are decided again on each draw.
    if (contextFor_().allowed("crm.tasks")) {
        auto* add = new QPushButton(kitIcon("plus"), trq("مهمة جديدة"));
        add->setObjectName(QStringLiteral("newCrmTask"));
        connect(add, &QPushButton::clicked, this, [this] {
            openNewCrmTaskDialog(this, contextFor_, {}, [this](bool saved) {
                if (saved) reload();
            });
        });
        // Puts the new-task button ahead of refresh in the header.
        actions.insert(actions.begin(), add);
    }
    layout->addWidget(new PageHeaderBar("مهام المتابعة", actions, kCrmColour));

    auto* bar = new QHBoxLayout;
    filter_ = new QComboBox;
    // The code travels as the item's data and is what reload() sends; the label is only for
    // display. The first entry, "today", becomes the initial choice.
    for (const auto& [code, label] : std::vector<std::pair<const char*, const char*>>{
             {"today", "اليوم"}, {"overdue", "المتأخرة"}, {"open", "المفتوحة"}, {"done", "المنجزة"}})
        filter_->addItem(trq(label), QString::fromUtf8(code));
    mine_ = new QCheckBox(trq("مهامي"));
    // Ticked before the signal is connected, so this does not start a reload while count_ and
    // rows_ are still missing.
    mine_->setChecked(true);
    // activated fires on the user's choice only, not when code fills or changes the box; choosing
    // the same entry again also reloads.
    connect(filter_, &QComboBox::activated, this, [this] { reload(); });
    connect(mine_, &QCheckBox::toggled, this, [this] { reload(); });
    bar->addWidget(filter_);
    bar->addWidget(mine_);
    bar->addStretch(1);
    count_ = new QLabel;
    setTextTone(count_, Tone::muted);
    bar->addWidget(count_);
    layout->addLayout(bar);

    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* list = new QWidget;
    rows_ = new QVBoxLayout(list);
    scroll->setWidget(list);
    layout->addWidget(scroll, 1);
    reload();
}

// The widgets and the context are read here, before the work starts, and the background job owns
// copies of both, so it never touches the screen.
void FollowUpTasksScreen::reload() {
    CrmTaskFilter filter;
    filter.status = filter_->currentData().toString().toStdString();
    const CrmContext context = contextFor_();
    // Ticked without a user in the context, the filter carries assignee 0; unticked, the field
    // keeps its default.
    if (mine_->isChecked()) filter.assignee = context.userId.value_or(0);
    std::function<std::vector<CrmTask>()> work = [context, filter] { return CrmDialogActions::listTasks(context, filter); };
    runInBackground<std::vector<CrmTask>>(this, std::move(work), [this](ActionOutcome<std::vector<CrmTask>> outcome) {
        // A failure shows its message and leaves tasks_ as it was, so the earlier list is drawn
        // again. loaded is emitted in both cases, which lets a listener wait for the end of a
        // reload without knowing how it went.
        if (outcome.ok()) tasks_ = std::move(*outcome.value);
        else showToast(this, outcome.failure->text, true);
        draw();
        emit loaded();
    });
}

void FollowUpTasksScreen::draw() {
    clearLayout(rows_);
    count_->setText(QString::number(tasks_.size()) + QStringLiteral(" ") + trq("مهمة"));
    if (tasks_.empty()) {
        rows_->addWidget(new EmptyStateView("لا مهام", "checklist"));
    } else {
        for (const CrmTask& task : tasks_) rows_->addWidget(taskRow(task));
    }
    // Takes up the spare height, so a short list stays at the top instead of spreading over the
    // area.
    rows_->addStretch(1);
}

// Builds one row from a task that may be gone after the next reload, hence the handlers below
// capture ids, text or the whole row by value and never the reference.
QWidget* FollowUpTasksScreen::taskRow(const CrmTask& task) {
    const CrmContext context = contextFor_();
    const std::string today = context.today();
    std::function<void()> open;
    // Whether the row is clickable is settled now, so setting openFile affects rows from the next
    // draw on. The patient wins when a task has both a patient and a contact; a contact needs its
    // type as well as its id.
    if (openFile) {
        if (task.patientId()) {
            open = [this, id = *task.patientId()] { openFile(this, "patient", id); };
        } else if (task.contactId() && !task.row.text("contact_type").empty()) {
            open = [this, kind = task.row.text("contact_type"), id = *task.contactId()] { openFile(this, kind, id); };
        }
    }
    auto* row = new FollowUpClickableRow(open);
    row->setObjectName(QStringLiteral("crmTaskRow"));
    auto* line = new QHBoxLayout(row);
    // A local flag despite the trailing underscore; it picks the icon and decides whether the
    // action buttons appear.
    const bool open_ = isTaskOpen(task.status());
    const bool overdue = isTaskOverdue(task.status(), task.dueDate(), today);
    auto* mark = new QLabel;
    mark->setPixmap(kitIcon(open_ ? "clock-hour-4" : "check", overdue ? toneColor(Tone::danger, false) : kCrmColour).pixmap(18, 18));
    line->addWidget(mark);
    auto* texts = new QVBoxLayout;
    auto* title = new QLabel(QString::fromStdString(task.title()));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    texts->addWidget(title);
    // Reads "kind · name · priority"; without a name the middle part is dropped together with its
    // separator.
    std::string second = crmLabel(taskKindLabels(), task.kind());
    if (!task.displayName().empty()) second += " · " + task.displayName();
    second += " · " + crmLabel(taskPriorityLabels(), std::to_string(task.priority()));
    auto* detail = new QLabel(trq(second));
    setTextTone(detail, Tone::muted);
    texts->addWidget(detail);
    line->addLayout(texts, 1);
    // The two characters are Unicode's first-strong isolate and its end. A date has no strong
    // letter, so it is laid out left to right and keeps year, month, day order beside Arabic text.
    auto* due = new QLabel(QChar(0x2068) + QString::fromStdString(task.dueDate()) + QChar(0x2069));
    due->setObjectName(QStringLiteral("crmTaskDue"));
    if (overdue) setTextTone(due, Tone::danger, true);
    line->addWidget(due);
    if (open_ && context.allowed("crm.tasks")) {
        if (!task.displayMobile().empty()) {
            auto* chat = new QToolButton;
            chat->setIcon(kitIcon("brand-whatsapp"));
            chat->setToolTip(trq("واتساب"));
            connect(chat, &QToolButton::clicked, this, [this, mobile = task.displayMobile()] {
                openCrmWhatsAppChat(this, contextFor_(), mobile);
            });
            line->addWidget(chat);
        }
        auto* done = new QPushButton(trq("إنجاز"));
        done->setObjectName(QStringLiteral("completeCrmTask"));
        connect(done, &QPushButton::clicked, this, [this, row = task.row] {
            openCompleteTaskDialog(this, contextFor_, row, [this](bool saved) {
                if (saved) reload();
            });
        });
        auto* later = new QPushButton(trq("تأجيل لغد"));
        later->setObjectName(QStringLiteral("postponeCrmTask"));
        connect(later, &QPushButton::clicked, this, [this, id = task.id()] {
            // The context is fetched at the click, not when the row was drawn. The list reloads
            // whatever result the callback receives, as cancelling does below.
            runActionWithToast(this, [context = contextFor_(), id] { FollowUpActions(context).postponeTask(id); }, {},
                               [this](bool) { reload(); });
        });
        auto* cancel = new QPushButton(trq("إلغاء"));
        cancel->setObjectName(QStringLiteral("cancelCrmTask"));
        connect(cancel, &QPushButton::clicked, this, [this, id = task.id()] {
            runActionWithToast(this, [context = contextFor_(), id] { FollowUpActions(context).cancelTask(id); }, {},
                               [this](bool) { reload(); });
        });
        for (QPushButton* b : {done, later, cancel}) line->addWidget(b);
    }
    return row;
}

}  // namespace tesvar
