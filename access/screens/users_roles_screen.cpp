/*
 * Shows the users beside the permissions of one selected role, and opens the dialogs that change
 * either. Database work goes through runOnCopy(), which runs an action on a copy of the
 * UsersRolesState on a worker, takes the copy over on the screen's thread and then redraws. The
 * busy flag is up meanwhile, and the actions that start work return early while it is set. The
 * rebuild methods draw from the state alone, so after a refusal the widgets fall back to what is
 * stored. The user dialogs save for themselves and lead to a reload when accepted, while renaming
 * and deleting a role just collect input that the screen then writes.
 */
#include "access/screens/users_roles_screen.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "access/screens/user_edit_dialog.h"
#include "access/screens/user_permissions_dialog.h"
#include "core/errors/errors.h"
#include "core/text/translation.h"
#include "ui/widgets/action_runner.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/kit_labels.h"
#include "ui/widgets/theme.h"

namespace tesvar {

namespace {

// A user row: tapping it anywhere but on its buttons opens the user.
class ClickableFrame : public QFrame {
public:
    ClickableFrame(QWidget* parent, std::function<void()> onClick) : QFrame(parent), onClick_(std::move(onClick)) {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    // The row's buttons accept their own mouse events, so those never arrive here; plain labels
    // ignore theirs, and a click on them passes up to the frame.
    void mouseReleaseEvent(QMouseEvent* event) override {
        QFrame::mouseReleaseEvent(event);
        // Comes last because the handler may open a dialog and return only after it has closed.
        if (event->button() == Qt::LeftButton && onClick_) onClick_();
    }

private:
    std::function<void()> onClick_;
};

QToolButton* iconButton(const char* icon, const std::string& tooltip, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setIcon(kitIcon(icon));
    button->setToolTip(trq(tooltip));
    return button;
}

// Cancel is wired here, while the caller gets the other button through ok and connects it itself.
// QDialog::reject is virtual, so a dialog that overrides it, as NewRoleDialog does, has its own
// version called.
QHBoxLayout* dialogButtons(QDialog* dialog, const std::string& okText, QPushButton** ok) {
    auto* row = new QHBoxLayout;
    auto* cancel = new QPushButton(trq("إلغاء الأمر"), dialog);
    *ok = new QPushButton(trq(okText), dialog);
    (*ok)->setDefault(true);
    setButtonRole(*ok, ButtonRole::primary);
    row->addStretch();
    row->addWidget(cancel);
    row->addWidget(*ok);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    return row;
}

}  // namespace

// ---- role dialogs --------------------------------------------------------------------------------------

NewRoleDialog::NewRoleDialog(QWidget* parent, std::shared_ptr<DataGateway> gateway,
                             std::shared_ptr<const SignedInUser> actor, std::vector<RoleSummary> roles,
                             std::optional<std::int64_t> selectedRoleId)
    : QDialog(parent), gateway_(std::move(gateway)), actor_(std::move(actor)), state_(std::move(roles), selectedRoleId) {
    setWindowTitle(trq("دور جديد"));
    setModal(true);
    setFixedWidth(420);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    name_ = new QLineEdit(this);
    form->addRow(trq("اسم الدور"), name_);
    source_ = new QComboBox(this);
    // Items are added in the order of sourceItems(), which makes the box index and the state's
    // sourceIndex the same number.
    for (const std::string& item : state_.sourceItems()) source_->addItem(trq(item));
    source_->setCurrentIndex(static_cast<int>(state_.sourceIndex));
    form->addRow(trq("انسخ الصلاحيات من"), source_);
    layout->addLayout(form);
    auto* help = new QLabel(
        trq("النسخ يوفّر بناء الصلاحيات من الصفر: انسخ أقرب دور ثم عدّل ما تريد. الدور الجديد لا يكون مدير نظام."), this);
    help->setWordWrap(true);
    layout->addWidget(help);
    error_ = new QLabel(this);
    error_->setWordWrap(true);
    setTextTone(error_, Tone::danger);
    error_->hide();
    layout->addWidget(error_);
    // Sets create_, so it has to run before the connect below.
    layout->addLayout(dialogButtons(this, "إنشاء", &create_));
    connect(create_, &QPushButton::clicked, this, &NewRoleDialog::submit);
}

// Creates the role on a worker over a copy of the state. The new id or the error comes back: an id
// closes the dialog and is kept for the screen, an error is shown and the fields stay for another
// try.
void NewRoleDialog::submit() {
    if (saving_) return;
    state_.name = name_->text().toStdString();
    // A box without a selection gives -1, which as a size_t would wrap to the largest possible
    // index; it is turned into 0, the first source.
    state_.sourceIndex = source_->currentIndex() < 0 ? 0 : static_cast<std::size_t>(source_->currentIndex());
    saving_ = true;
    create_->setEnabled(false);
    using Created = std::pair<std::optional<std::int64_t>, std::optional<std::string>>;
    runWithFeedback(
        this,
        [copy = state_, gateway = gateway_, actor = actor_]() mutable {
            // The error is read from the copy after create() has run, since that call is what sets
            // it.
            const auto id = copy.create(gateway, actor);
            return Created(id, copy.error);
        },
        {}, std::function<void(std::optional<Created>)>([this](std::optional<Created> outcome) {
            // Reset before the outcome is checked: reject() refuses while this is set, so leaving
            // it on would lock the dialog open.
            saving_ = false;
            create_->setEnabled(true);
            if (!outcome) return;
            state_.error = outcome->second;
            created_ = outcome->first;
            if (created_) {
                accept();
                return;
            }
            error_->setText(trq(state_.error.value_or(std::string())));
            error_->show();
        }));
}

// Cancel, Escape and the window's close button arrive here, so this one check holds the dialog
// open for each of them.
void NewRoleDialog::reject() {
    if (saving_) return;  // the role may be created yet: the screen must hear of it
    QDialog::reject();
}

// Collects a name and writes nothing. The caller reads nameField() after acceptance and passes the
// text on as typed, so a refusal is shown by the screen when this dialog is already closed.
RenameRoleDialog::RenameRoleDialog(QWidget* parent, const std::string& currentName) : QDialog(parent) {
    setWindowTitle(trq("إعادة تسمية الدور"));
    setModal(true);
    setFixedWidth(380);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    name_ = new QLineEdit(qs(currentName), this);
    form->addRow(trq("الاسم"), name_);
    layout->addLayout(form);
    QPushButton* save = nullptr;
    layout->addLayout(dialogButtons(this, "حفظ", &save));
    connect(save, &QPushButton::clicked, this, &QDialog::accept);
}

// Asks where the role's users go before it is deleted. The state is read during construction and
// not kept; the answer is taken from target().
DeleteRoleDialog::DeleteRoleDialog(QWidget* parent, const UsersRolesState& state) : QDialog(parent) {
    setWindowTitle(trq(state.deleteDialogTitle()));
    setModal(true);
    setFixedWidth(420);
    auto* layout = new QVBoxLayout(this);
    auto* text = new QLabel(trq(state.deleteDialogText()), this);
    text->setWordWrap(true);
    layout->addWidget(text);
    auto* form = new QFormLayout;
    target_ = new QComboBox(this);
    for (const RoleSummary& role : state.moveTargets()) target_->addItem(trq(role.name), QVariant::fromValue<qlonglong>(role.id));
    form->addRow(trq("انقلهم إلى"), target_);
    layout->addLayout(form);
    layout->addLayout(dialogButtons(this, "انقل واحذف", &move_));
    setButtonRole(move_, ButtonRole::destructive);  // the role goes: red, as every deletion
    // With no role to move to the box is empty and cancelling is the remaining way out.
    move_->setEnabled(target_->count() > 0);
    connect(move_, &QPushButton::clicked, this, [this] {
        if (target()) accept();
    });
}

// The id comes from the item's data, not its position. Empty when nothing is selected, which the
// button handler and the screen both test.
std::optional<std::int64_t> DeleteRoleDialog::target() const {
    if (target_->currentIndex() < 0) return std::nullopt;
    return target_->currentData().toLongLong();
}

// ---- the screen ---------------------------------------------------------------------------------------

UsersRolesScreen::UsersRolesScreen(std::shared_ptr<DataGateway> gateway, std::shared_ptr<const SignedInUser> actor,
                                   ModuleOffered offered, Hooks hooks, QWidget* parent)
    : QWidget(parent), state_(std::move(gateway), std::move(actor), std::move(offered)), hooks_(std::move(hooks)) {
    setObjectName("UsersRolesScreen");
    auto* layout = new QHBoxLayout(this);

    // Users panel.
    auto* usersPanel = new QFrame(this);
    auto* usersBox = new QVBoxLayout(usersPanel);
    auto* usersHeader = new QHBoxLayout;
    usersTitle_ = kitLabel(LabelRole::heading, QString(), std::nullopt, usersPanel);
    addUser_ = iconButton("user-plus", "مستخدم جديد", usersPanel);
    addUser_->setObjectName("newUserButton");
    connect(addUser_, &QToolButton::clicked, this, &UsersRolesScreen::newUser);
    usersHeader->addWidget(usersTitle_, 1);
    usersHeader->addWidget(addUser_);
    usersBox->addLayout(usersHeader);
    auto* usersScroll = new QScrollArea(usersPanel);
    usersScroll->setWidgetResizable(true);
    auto* usersContent = new QWidget(usersScroll);
    usersList_ = new QVBoxLayout(usersContent);
    usersScroll->setWidget(usersContent);
    usersBox->addWidget(usersScroll, 1);

    // Role permissions panel.
    auto* rolesPanel = new QFrame(this);
    auto* rolesBox = new QVBoxLayout(rolesPanel);
    auto* rolesHeader = new QHBoxLayout;
    rolesHeader->addWidget(kitLabel(LabelRole::heading, trq("صلاحيات الأدوار"), std::nullopt, rolesPanel), 1);
    newRole_ = iconButton("plus", "دور جديد", rolesPanel);
    renameRole_ = iconButton("pencil", "إعادة تسمية الدور", rolesPanel);
    deleteRole_ = iconButton("trash", "حذف الدور", rolesPanel);
    for (QToolButton* button : {newRole_, renameRole_, deleteRole_}) rolesHeader->addWidget(button);
    connect(newRole_, &QToolButton::clicked, this, &UsersRolesScreen::newRole);
    connect(renameRole_, &QToolButton::clicked, this, &UsersRolesScreen::renameRole);
    connect(deleteRole_, &QToolButton::clicked, this, &UsersRolesScreen::deleteRole);
    rolesBox->addLayout(rolesHeader);
    auto* roleRow = new QHBoxLayout;
    roleRow->addWidget(new QLabel(trq("الدور:"), rolesPanel));
    roleBox_ = new QComboBox(rolesPanel);
    roleRow->addWidget(roleBox_, 1);
    // Refilling the box also changes its index. filling_ marks those changes, so that a redraw
    // does not start loading a role.
    connect(roleBox_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!filling_) chooseRole(index);
    });
    rolesBox->addLayout(roleRow);
    auto* keysScroll = new QScrollArea(rolesPanel);
    keysScroll->setWidgetResizable(true);
    auto* keysContent = new QWidget(keysScroll);
    keysList_ = new QVBoxLayout(keysContent);
    // The note stays in the list for good, and rebuildKeys() replaces the host below it, which is
    // appended after it each time.
    note_ = new QLabel(keysContent);
    note_->setWordWrap(true);
    keysList_->addWidget(note_);
    keysScroll->setWidget(keysContent);
    rolesBox->addWidget(keysScroll, 1);

    // The stretch factors share the width 3 to 4: of 700 free pixels the users get about 300 and
    // the roles 400.
    layout->addWidget(usersPanel, 3);
    layout->addWidget(rolesPanel, 4);
    // Draws the state as it is before anything is loaded, which also creates the two hosts;
    // reload() then fetches the data and draws again.
    rebuildAll();
    reload();
}

// A runDialog hook takes the place of exec() and must return a QDialog result code, as the callers
// compare it with Accepted.
int UsersRolesScreen::run(QDialog& dialog) { return hooks_.runDialog ? hooks_.runDialog(dialog) : dialog.exec(); }

void UsersRolesScreen::showError(const std::optional<std::string>& failure) {
    if (failure) showToast(this, *failure, true);
}

// The one path by which the screen's state is changed. The action runs on the worker and sees just
// its copy; show runs afterwards back on the screen and reads state_. The action returns an error
// text, or nothing on success.
void UsersRolesScreen::runOnCopy(std::function<std::optional<std::string>(UsersRolesState&)> action,
                                 std::function<void()> show) {
    // Starting a new run makes the earlier tickets outdated, so of two overlapping runs the later
    // one decides the state.
    const LatestLoad::Ticket ticket = loads_.begin();
    setBusy(true);
    using Done = std::pair<UsersRolesState, std::optional<std::string>>;
    auto work = [copy = state_, action = std::move(action)]() mutable {
        std::optional<std::string> failure = action(copy);
        return Done(std::move(copy), std::move(failure));
    };
    runWithFeedback(this, std::move(work), {}, std::function<void(std::optional<Done>)>([this, ticket, show](std::optional<Done> done) {
                        // An outdated run leaves before it touches anything, the busy flag
                        // included, because that now belongs to the newer run.
                        if (!loads_.isLatest(ticket)) return;
                        if (done) state_ = std::move(done->first);
                        // Comes after the new state is in place, since setBusy() asks it whether
                        // the selected role can be renamed or deleted.
                        setBusy(false);
                        if (done) showError(done->second);
                        // Runs without a result too, so that a box the user has just ticked or a
                        // role just picked goes back to the stored value.
                        show();
                    }));
}

// Disabling a host disables the rows or boxes inside it in one step. Rename and delete need more
// than an idle screen: the state must allow them for the selected role.
void UsersRolesScreen::setBusy(bool on) {
    busy_ = on;
    addUser_->setEnabled(!on);
    newRole_->setEnabled(!on);
    roleBox_->setEnabled(!on);
    renameRole_->setEnabled(!on && state_.canRename());
    deleteRole_->setEnabled(!on && state_.canDelete());
    if (usersHost_) usersHost_->setEnabled(!on);
    if (keysHost_) keysHost_->setEnabled(!on);
}

void UsersRolesScreen::rebuildAll() {
    rebuildUsers();
    rebuildRoles();
}

void UsersRolesScreen::reload() {
    runOnCopy(
        [](UsersRolesState& s) -> std::optional<std::string> {
            try {
                s.reload();
            } catch (const DbException& e) {
                return e.message();
            }
            return std::nullopt;
        },
        [this] { rebuildAll(); });
}

// Replaces the whole list of rows under a fresh host instead of matching old rows with new ones.
void UsersRolesScreen::rebuildUsers() {
    usersTitle_->setText(state_.loading() ? QStringLiteral("…") : trq(state_.usersTitle()));
    // A row's own click can lead here (edit, then reload): the old rows go once that click is over.
    if (usersHost_) {
        usersList_->removeWidget(usersHost_);
        usersHost_->hide();
        usersHost_->deleteLater();
    }
    // The labels in here belong to the old host and go with it, so the list is emptied and filled
    // again in the order of users().
    userTitles_.clear();
    usersHost_ = new QWidget(this);
    auto* rows = new QVBoxLayout(usersHost_);
    rows->setContentsMargins(0, 0, 0, 0);
    for (const UserListRow& user : state_.users()) {
        // The handler keeps the id and not a reference to the user, as the list it comes from is
        // replaced with the state on a reload.
        auto* row = new ClickableFrame(usersHost_, [this, id = user.id] { editUser(id); });
        row->setFrameShape(QFrame::NoFrame);
        auto* line = new QHBoxLayout(row);
        auto* icon = new QLabel(QStringLiteral("◉"), row);
        icon->setEnabled(user.active);
        line->addWidget(icon);
        auto* texts = new QVBoxLayout;
        auto* title = new QLabel(qs(UsersRolesState::userTitle(user)), row);
        texts->addWidget(title);
        texts->addWidget(new QLabel(trq(UsersRolesState::userSubtitle(user)), row));
        line->addLayout(texts, 1);
        line->addWidget(new QLabel(trq(UsersRolesState::lastLoginText(user)), row));
        if (const auto badge = state_.exceptionBadge(user.id)) line->addWidget(kitLabel(LabelRole::heading, trq(*badge), std::nullopt, row));
        auto* key = iconButton("user-shield", "صلاحيات هذا المستخدم", row);
        connect(key, &QToolButton::clicked, this, [this, id = user.id] { openUserPermissions(id); });
        line->addWidget(key);
        if (state_.canSeeHistory()) {
            auto* history = iconButton("clock-hour-4", "سجل عمله", row);
            // The whole user is copied into the handler, since the title and the user name are
            // needed at click time. Without an openHistory hook the click does nothing.
            connect(history, &QToolButton::clicked, this, [this, user] {
                if (hooks_.openHistory) hooks_.openHistory(this, UsersRolesState::historyTitle(user), user.username);
            });
            line->addWidget(history);
        }
        rows->addWidget(row);
        auto* divider = new QFrame(usersHost_);
        divider->setFrameShape(QFrame::HLine);
        rows->addWidget(divider);
        userTitles_.push_back(title);
    }
    rows->addStretch();
    // A new widget starts enabled, so the present busy flag has to be applied to it by hand.
    usersHost_->setEnabled(!busy_);
    usersList_->addWidget(usersHost_);
}

void UsersRolesScreen::rebuildRoles() {
    // Clearing, adding and selecting each can change the current index. With the third of three
    // roles selected, the first addItem moves the index to 0 and setCurrentIndex then moves it to
    // 2; without the flag both would be taken for the user's choice.
    filling_ = true;
    roleBox_->clear();
    // Stays -1 when no listed role is the selected one, which leaves the box empty.
    int current = -1;
    for (std::size_t i = 0; i < state_.roles().size(); ++i) {
        const RoleSummary& role = state_.roles()[i];
        roleBox_->addItem(qs(roleItemDisplayText(role)), QVariant::fromValue<qlonglong>(role.id));
        if (role.id == state_.selectedRoleId()) current = static_cast<int>(i);
    }
    roleBox_->setCurrentIndex(current);
    filling_ = false;
    renameRole_->setEnabled(!busy_ && state_.canRename());
    deleteRole_->setEnabled(!busy_ && state_.canDelete());
    // Comes last, as the boxes depend on the selected role and are to be redrawn whenever it may
    // have changed.
    rebuildKeys();
}

void UsersRolesScreen::rebuildKeys() {
    const auto note = state_.roleNote();
    note_->setVisible(note.has_value());
    note_->setText(note ? trq(*note) : QString());
    if (keysHost_) {
        keysList_->removeWidget(keysHost_);
        keysHost_->hide();
        keysHost_->deleteLater();
    }
    // Emptied with the old host, so keyBox() cannot return a box that is about to be deleted.
    keyBoxes_.clear();
    keysHost_ = new QWidget(this);
    auto* list = new QVBoxLayout(keysHost_);
    list->setContentsMargins(0, 0, 0, 0);
    // Without a selected role the new host stays empty and at most the note is seen.
    if (state_.selectedRole()) {
        for (const PermissionGroupView& group : state_.permissionGroups()) {
            list->addWidget(kitLabel(LabelRole::heading, trq(std::string(group.title)), std::nullopt, keysHost_));
            for (const PermissionDef* def : group.entries) {
                const std::string key(def->key);
                auto* box = new QCheckBox(trq(std::string(def->label)), keysHost_);
                box->setChecked(state_.isKeyTicked(key));
                // clicked is sent for the user's clicks and not for setChecked(), so putting a box
                // back to its stored value does not cause another write. With toggled it would.
                connect(box, &QCheckBox::clicked, this, [this, key](bool checked) { setKey(key, checked); });
                list->addWidget(box);
                keyBoxes_[key] = box;
            }
            list->addSpacing(12);
        }
    }
    list->addStretch();
    keysHost_->setEnabled(!busy_);
    keysList_->addWidget(keysHost_);
}

QCheckBox* UsersRolesScreen::keyBox(const std::string& key) const {
    const auto it = keyBoxes_.find(key);
    return it == keyBoxes_.end() ? nullptr : it->second;
}

// The index counts in the order of roles(), the order in which rebuildRoles() filled the box. The
// range check also drops -1, which the box reports when it has no selection.
void UsersRolesScreen::chooseRole(int index) {
    if (busy_ || index < 0 || index >= static_cast<int>(state_.roles().size())) return;
    const std::int64_t roleId = state_.roles()[static_cast<std::size_t>(index)].id;
    // On a database error the role box is rebuilt as well, which puts it back on the role the
    // state holds.
    runOnCopy(
        [roleId](UsersRolesState& s) -> std::optional<std::string> {
            try {
                s.selectRole(roleId);
            } catch (const DbException& e) {
                return e.message();
            }
            return std::nullopt;
        },
        [this] { rebuildRoles(); });
}

void UsersRolesScreen::setKey(const std::string& key, bool granted) {
    if (busy_) return;
    // The box shows what is stored: the new state, or the old one after a refusal.
    runOnCopy([key, granted](UsersRolesState& s) { return s.setKey(key, granted); },
              [this, key] {
                  // The box is looked up again by key rather than kept as a pointer, because a
                  // rebuild may have replaced it since the click.
                  if (QCheckBox* box = keyBox(key)) box->setChecked(state_.isKeyTicked(key));
              });
}

// The dialog blocks until it is closed and has saved the user itself when it reports Accepted, so
// the list just has to be read again.
void UsersRolesScreen::newUser() {
    if (busy_) return;
    UserEditDialog dialog(this, state_.gateway(), state_.actor(), state_.roles());
    if (run(dialog) == QDialog::Accepted) reload();
}

void UsersRolesScreen::editUser(std::int64_t userId) {
    if (busy_) return;
    for (const UserListRow& user : state_.users()) {
        // The user is looked up at the click by the id the row kept; an id no longer in the list
        // opens nothing.
        if (user.id != userId) continue;
        UserEditDialog dialog(this, state_.gateway(), state_.actor(), state_.roles(), user);
        if (run(dialog) == QDialog::Accepted) reload();
        return;
    }
}

void UsersRolesScreen::openUserPermissions(std::int64_t userId) {
    if (busy_) return;
    for (const UserListRow& user : state_.users()) {
        if (user.id != userId) continue;
        UserPermissionsDialog dialog(this, state_.gateway(), state_.actor(), permissionsTargetFor(state_, user),
                                     state_.moduleOffered(), hooks_.confirm);
        // For this dialog Accepted means that something was changed, whichever way it was closed.
        // A look without a change costs no reload.
        if (run(dialog) == QDialog::Accepted) reload();
        return;
    }
}

void UsersRolesScreen::newRole() {
    if (busy_) return;
    NewRoleDialog dialog(this, state_.gateway(), state_.actor(), state_.roles(), state_.selectedRoleId());
    // Acceptance alone is not enough, since the id is dereferenced below.
    if (run(dialog) != QDialog::Accepted || !dialog.createdRoleId()) return;
    // The id is copied into the action because the dialog is gone by the time the worker uses it.
    // roleCreated() then brings the state up to date with the role that now exists.
    runOnCopy([id = *dialog.createdRoleId()](UsersRolesState& s) { return s.roleCreated(id); }, [this] { rebuildAll(); });
}

void UsersRolesScreen::renameRole() {
    if (busy_) return;
    // Points into state_, so it is used just to fill the dialog, before runOnCopy() replaces the
    // state.
    const RoleSummary* role = state_.selectedRole();
    if (!role) return;
    RenameRoleDialog dialog(this, role->name);
    if (run(dialog) != QDialog::Accepted) return;
    runOnCopy([name = dialog.nameField()->text().toStdString()](UsersRolesState& s) { return s.renameSelected(name); },
              [this] { rebuildAll(); });
}

// The state decides the path: nothing to do, a refusal, a plain confirmation, or a choice of where
// the users go. The last two share the deletion at the end and differ in moveTo, which stays empty
// after a confirmation and holds a role id when users are moved first.
void UsersRolesScreen::deleteRole() {
    if (busy_) return;
    std::optional<std::int64_t> moveTo;
    switch (state_.deleteStep()) {
    case UsersRolesState::DeleteStep::none:
        return;
    case UsersRolesState::DeleteStep::refuseAdministrator:
        showToast(this, "لا يُحذف دور مدير النظام", true);
        return;
    case UsersRolesState::DeleteStep::confirm: {
        // A confirm hook answers in place of the built-in question, which is drawn with a
        // destructive button.
        const bool yes = hooks_.confirm ? hooks_.confirm(this, state_.deleteConfirmText())
                                        : confirmDialog(this, state_.deleteConfirmText(), "تأكيد", "موافق", ButtonRole::destructive);
        if (!yes) return;
        break;
    }
    case UsersRolesState::DeleteStep::moveUsersFirst: {
        DeleteRoleDialog dialog(this, state_);
        if (run(dialog) != QDialog::Accepted || !dialog.target()) return;
        // Taken while the dialog still exists: it is destroyed at the end of this case, before the
        // deletion starts.
        moveTo = dialog.target();
        break;
    }
    }
    runOnCopy([moveTo](UsersRolesState& s) { return s.deleteSelected(moveTo); }, [this] { rebuildAll(); });
}

}  // namespace tesvar
