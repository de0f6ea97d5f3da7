/*
 * Shows one user's permission exceptions as rows with three segments and writes each choice at
 * once. Every load and write is a Job in a queue: startNext() runs one at a time on a worker over
 * a copy of the state, takes that copy over when it returns, lets the job redraw its part, and
 * then starts the next. build() makes the widgets and refreshRow() sets them from the state, so
 * the screen follows what is stored and not what was clicked. finish() is the way out and waits
 * for an empty queue.
 */
#include "access/screens/user_permissions_dialog.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/text/translation.h"
#include "ui/widgets/action_runner.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/theme.h"

namespace tesvar {

// An empty confirm is replaced by confirmDialog here, so resetToRole() can call confirm_ without
// testing it.
UserPermissionsDialog::UserPermissionsDialog(QWidget* parent, std::shared_ptr<DataGateway> gateway,
                                             std::shared_ptr<const SignedInUser> actor, UserPermissionsTarget target,
                                             ModuleOffered offered, Confirm confirm)
    : QDialog(parent),
      state_(std::move(gateway), std::move(actor), std::move(target), std::move(offered)),
      confirm_(confirm ? std::move(confirm)
                       : Confirm([](QWidget* context, const std::string& message) { return confirmDialog(context, message); })) {
    setWindowTitle(trq(state_.title()));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    auto* bodyHost = new QWidget(this);
    bodyHost->setFixedSize(620, 520);
    body_ = new QVBoxLayout(bodyHost);
    body_->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(bodyHost);

    auto* buttons = new QHBoxLayout;
    reset_ = new QPushButton(trq("إعادته إلى دوره"), this);
    close_ = new QPushButton(trq("إغلاق"), this);
    close_->setDefault(true);
    buttons->addWidget(reset_);
    buttons->addStretch();
    buttons->addWidget(close_);
    layout->addLayout(buttons);
    connect(reset_, &QPushButton::clicked, this, &UserPermissionsDialog::resetToRole);
    connect(close_, &QPushButton::clicked, this, &UserPermissionsDialog::finish);

    // Needs reset_ and body_, so it comes after both are made. The load is queued next and builds
    // the body again from the loaded state.
    build();
    enqueue(Job{[](UserPermissionsState& s) { return s.load(); }, [this] { build(); }});
}

// A waiting discount write is replaced when the new job is one too. Typing "1", "12", "125"
// quickly writes "1" at once, since nothing was running; "12" waits and is replaced by "125".
// Looking at the last job alone keeps the order: a discount write queued before another kind of
// job is not overtaken.
void UserPermissionsDialog::enqueue(Job job) {
    if (job.discount && !queue_.empty() && queue_.back().discount) queue_.back() = std::move(job);
    else queue_.push_back(std::move(job));
    startNext();
}

// Does nothing while a job runs; the end of that job calls it again. The job leaves the queue
// before it starts, so enqueue() cannot replace a write already under way.
void UserPermissionsDialog::startNext() {
    if (running_ || queue_.empty()) return;
    running_ = true;
    setButtonsEnabled(false);
    Job job = std::move(queue_.front());
    queue_.pop_front();
    using Done = std::pair<UserPermissionsState, std::optional<std::string>>;
    // The copy is taken when the job starts, not when it was queued, so it holds the result of the
    // job before it. Two copies at work together would each lose the other's change.
    auto work = [copy = state_, action = std::move(job.action)]() mutable {
        std::optional<std::string> failure = action(copy);
        return Done(std::move(copy), std::move(failure));
    };
    runWithFeedback(this, std::move(work), {}, std::function<void(std::optional<Done>)>([this, show = std::move(job.show)](std::optional<Done> done) {
                        running_ = false;
                        if (done) {
                            state_ = std::move(done->first);
                            if (done->second) showToast(this, *done->second, true);
                        }
                        // Runs after the new state is in place, and also when no state came back,
                        // so that a clicked segment returns to the stored choice. The buttons are
                        // enabled after it because it may have built new rows, and startNext()
                        // turns them off again if another job waits.
                        show();
                        setButtonsEnabled(true);
                        startNext();
                    }));
}

// The discount field is left out on purpose of the queue: its text may change during a write, and
// enqueue() merges what piles up.
void UserPermissionsDialog::setButtonsEnabled(bool on) {
    close_->setEnabled(on);
    reset_->setEnabled(on);
    for (const auto& [key, row] : rows_) {
        for (QPushButton* button : {row.role, row.grant, row.deny}) button->setEnabled(on);
    }
}

void UserPermissionsDialog::setDiscount(const std::string& text) {
    // Nothing to show afterwards, as the field already holds the typed text; redrawing it could
    // overwrite newer typing. The last value marks the job as replaceable.
    enqueue(Job{[text](UserPermissionsState& s) { return s.setDiscountText(text); }, [] {}, true});
}

void UserPermissionsDialog::build() {
    // A layout item does not own its widget, so the two are deleted separately, the widget later
    // in case one of its signals is still being handled.
    while (QLayoutItem* item = body_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    // These point into the widgets just given up. They stay empty in the loading and administrator
    // views, where segment(), markOf() and discountField() then return null.
    rows_.clear();
    bodyText_ = nullptr;
    discount_ = nullptr;
    reset_->setVisible(state_.canResetToRole());
    if (state_.loading()) {
        body_->addWidget(new QLabel(QStringLiteral("…"), this));
        return;
    }
    if (state_.target().roleIsAdmin) {
        bodyText_ = new QLabel(trq(UserPermissionsState::kAdministratorText), this);
        bodyText_->setAlignment(Qt::AlignCenter);
        bodyText_->setWordWrap(true);
        body_->addWidget(bodyText_);
        return;
    }
    bodyText_ = new QLabel(trq(state_.roleLine()), this);
    bodyText_->setWordWrap(true);
    body_->addWidget(bodyText_);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    auto* list = new QWidget(scroll);
    auto* rowsBox = new QVBoxLayout(list);
    for (const PermissionGroupView& group : state_.permissionGroups()) {
        auto* title = new QLabel(trq(std::string(group.title)), list);
        QFont bold = title->font();
        bold.setBold(true);
        title->setFont(bold);
        rowsBox->addWidget(title);
        for (const PermissionDef* def : group.entries) {
            const std::string key(def->key);
            auto* row = new QHBoxLayout;
            auto* mark = new QLabel(list);
            row->addWidget(mark);
            row->addWidget(new QLabel(trq(std::string(def->label)), list), 1);
            auto* segments = new QWidget(list);
            segments->setFixedWidth(230);
            auto* segmentRow = new QHBoxLayout(segments);
            segmentRow->setContentsMargins(0, 0, 0, 0);
            segmentRow->setSpacing(0);
            KeyRow keyRow{mark, nullptr, nullptr, nullptr};
            // The three buttons are checkable but not exclusive among themselves; refreshRow() is
            // what keeps exactly one of them checked.
            const auto segment = [&](const std::string& text, UserPermissionChoice choice) {
                auto* button = new QPushButton(trq(text), segments);
                button->setCheckable(true);
                connect(button, &QPushButton::clicked, this, [this, key, choice] { choose(key, choice); });
                segmentRow->addWidget(button);
                return button;
            };
            keyRow.role = segment(state_.roleSegmentText(key), UserPermissionChoice::followRole);
            keyRow.grant = segment("منح", UserPermissionChoice::grant);
            keyRow.deny = segment("منع", UserPermissionChoice::deny);
            row->addWidget(segments);
            rowsBox->addLayout(row);
            // The row must be in the map before refreshRow(), which looks it up by key and does
            // nothing when it is missing.
            rows_[key] = keyRow;
            refreshRow(key);
            if (key == UserPermissionsState::kDiscountKey) {
                auto* discountRow = new QHBoxLayout;
                discountRow->addWidget(new QLabel(QStringLiteral("%"), list));
                discountRow->addWidget(new QLabel(trq("أعلى نسبة خصم يملكها — فارغ أو صفر: بلا سقف"), list), 1);
                discount_ = new AppTextField(
                    AppTextFieldOptions{.hint = "٪", .numeric = true,
                                        .onChanged = [this](const QString& text) { setDiscount(text.toStdString()); }},
                    list);
                discount_->setText(qs(state_.discountText()));
                discount_->setFixedWidth(90);
                discountRow->addWidget(discount_);
                rowsBox->addLayout(discountRow);
            }
        }
        rowsBox->addSpacing(12);
    }
    rowsBox->addStretch();
    scroll->setWidget(list);
    body_->addWidget(scroll, 1);
}

// The segments show the choice and the mark shows the effect. Both are asked from the state,
// because following the role does not by itself tell whether the key is held.
void UserPermissionsDialog::refreshRow(const std::string& key) {
    const auto it = rows_.find(key);
    if (it == rows_.end()) return;
    const UserPermissionChoice choice = state_.choiceOf(key);
    const bool holds = state_.effective(key);
    it->second.mark->setPixmap(kitIcon(holds ? "check" : "minus", toneColorFor(this, holds ? Tone::success : Tone::muted)).pixmap(16, 16));
    it->second.mark->setToolTip(trq(holds ? "مسموحة" : "ممنوعة"));
    it->second.role->setChecked(choice == UserPermissionChoice::followRole);
    it->second.grant->setChecked(choice == UserPermissionChoice::grant);
    it->second.deny->setChecked(choice == UserPermissionChoice::deny);
}

QPushButton* UserPermissionsDialog::segment(const std::string& key, UserPermissionChoice choice) const {
    const auto it = rows_.find(key);
    if (it == rows_.end()) return nullptr;
    switch (choice) {
    case UserPermissionChoice::followRole: return it->second.role;
    case UserPermissionChoice::grant: return it->second.grant;
    case UserPermissionChoice::deny: return it->second.deny;
    }
    return nullptr;
}

QLabel* UserPermissionsDialog::markOf(const std::string& key) const {
    const auto it = rows_.find(key);
    return it == rows_.end() ? nullptr : it->second.mark;
}

void UserPermissionsDialog::choose(const std::string& key, UserPermissionChoice choice) {
    if (running_) {
        // Qt has already toggled a clicked button by now, so leaving without this would show a
        // choice that was not written.
        refreshRow(key);  // the click is not taken: the row shows what is stored
        return;
    }
    // On a refusal the row shows its previous segment again.
    enqueue(Job{[key, choice](UserPermissionsState& s) { return s.choose(key, choice); },
                [this, key] {
                    refreshRow(key);
                    // A choice can add the first exception or remove the last one, so whether
                    // there is anything to reset is asked again.
                    reset_->setVisible(state_.canResetToRole());
                }});
}

void UserPermissionsDialog::resetToRole() {
    if (running_) return;
    // The question comes second, so the user is not asked when there is nothing to reset.
    if (!state_.canResetToRole() || !confirm_(this, state_.resetConfirmText())) return;
    enqueue(Job{[](UserPermissionsState& s) { return s.resetToRole(); },
                [this] {
                    // The rows are refreshed in place rather than rebuilt, which keeps the scroll
                    // position.
                    for (const auto& [key, row] : rows_) refreshRow(key);
                    reset_->setVisible(state_.canResetToRole());
                }});
}

// Waiting discount writes count as busy as well, so the result is not decided before they are in
// the state. It ends through done() because reject() is overridden to call this method and would
// recurse.
void UserPermissionsDialog::finish() {
    if (busy()) return;
    done(state_.changed() ? QDialog::Accepted : QDialog::Rejected);
}

}  // namespace tesvar
