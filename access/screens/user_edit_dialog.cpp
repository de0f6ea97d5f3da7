/*
 * Builds a modal form for one user, new or existing, and keeps the data in a UserEditState rather
 * than in the widgets. The constructor fills the fields from that state, then reads the scope
 * lists on a worker and redraws the chips from the loaded copy. A chip click changes the state at
 * once, while the text fields, combo boxes and check box are read into it by submit(). Saving runs
 * on a copy whose result and error come back: success closes the dialog, anything else leaves it
 * open.
 */
#include "access/screens/user_edit_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/text/translation.h"
#include "ui/widgets/action_runner.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/theme.h"

namespace tesvar {

UserEditDialog::UserEditDialog(QWidget* parent, std::shared_ptr<DataGateway> gateway,
                               std::shared_ptr<const SignedInUser> actor, std::vector<RoleSummary> roles,
                               std::optional<UserListRow> user)
    : QDialog(parent), state_(std::move(gateway), std::move(actor), std::move(roles), std::move(user)) {
    setWindowTitle(trq(state_.title()));
    setModal(true);
    setFixedWidth(400);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    layout->addLayout(form);

    username_ = new QLineEdit(qs(state_.username), this);
    form->addRow(trq("اسم المستخدم"), username_);
    fullName_ = new QLineEdit(qs(state_.fullName), this);
    form->addRow(trq("الاسم الكامل"), fullName_);
    password_ = new QLineEdit(this);
    password_->setEchoMode(QLineEdit::Password);
    if (const auto hint = state_.passwordHint()) password_->setPlaceholderText(trq(*hint));
    form->addRow(trq("كلمة المرور"), password_);

    role_ = new QComboBox(this);
    for (const RoleSummary& r : state_.roles()) role_->addItem(trq(r.name), QVariant::fromValue<qlonglong>(r.id));
    // findData gives -1 when no listed role has the stored id, and index -1 leaves the box without
    // a selection. submit() then keeps the id already in the state instead of reading the box.
    role_->setCurrentIndex(role_->findData(QVariant::fromValue<qlonglong>(state_.roleId)));
    form->addRow(trq("الدور"), role_);

    level_ = new QComboBox(this);
    for (int i = 0; i <= 9; ++i) level_->addItem(QString::number(i), i);
    level_->setCurrentIndex(level_->findData(static_cast<int>(state_.securityLevel)));
    form->addRow(trq("درجة السرية"), level_);

    discount_ = new AppTextField(AppTextFieldOptions{.hint = "فارغ أو صفر: بلا سقف", .numeric = true}, this);
    discount_->setText(qs(state_.maxDiscountText));
    form->addRow(trq("سقف الخصم %"), discount_);

    active_ = new QCheckBox(trq("الحساب فعّال"), this);
    active_->setChecked(state_.active);
    layout->addWidget(active_);

    // An empty slot that holds the place of the chips between the check box and the note: each
    // rebuild puts its new host here, so the order of the form does not change.
    chipsBox_ = new QVBoxLayout;
    layout->addLayout(chipsBox_);
    auto* adminNote = new QLabel(trq(UserEditState::kAdministratorNote), this);
    adminNote->setWordWrap(true);
    layout->addWidget(adminNote);
    error_ = new QLabel(this);
    error_->setObjectName("userEditError");
    error_->setWordWrap(true);
    setTextTone(error_, Tone::danger);
    layout->addWidget(error_);

    auto* buttons = new QHBoxLayout;
    auto* cancel = new QPushButton(trq("إلغاء الأمر"), this);
    save_ = new QPushButton(trq("حفظ"), this);
    save_->setDefault(true);
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addWidget(save_);
    layout->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(save_, &QPushButton::clicked, this, &UserEditDialog::submit);

    // First drawing, from the state as constructed; the load callback below draws again once the
    // lists are there.
    rebuildChips();
    refreshError();
    // The lists are read on a worker over a copy of the state; "حفظ" waits for them.
    save_->setEnabled(false);
    using Loaded = std::pair<UserEditState, std::optional<std::string>>;
    runWithFeedback(
        this,
        [copy = state_]() mutable {
            std::optional<std::string> failure = copy.loadLists();
            return Loaded(std::move(copy), std::move(failure));
        },
        {}, std::function<void(std::optional<Loaded>)>([this](std::optional<Loaded> loaded) {
            // Cleared before the outcome is looked at, so that the save button comes back even
            // when no state was returned.
            loading_ = false;
            save_->setEnabled(true);
            if (!loaded) return;
            // The loaded copy is assigned into the same member. The addresses of its three chip
            // groups stay as they were, so group pointers held by chips_ and by click handlers
            // remain valid.
            state_ = std::move(loaded->first);
            if (loaded->second) showToast(this, *loaded->second, true);
            rebuildChips();
            refreshError();
        }));
}

// Groups are matched by address, not by content: pass a group of state() itself, since a copy of
// one finds nothing.
std::vector<QToolButton*> UserEditDialog::chipsOf(const ScopeChipGroup& group) const {
    for (const auto& [g, buttons] : chips_) {
        if (g == &group) return buttons;
    }
    return {};
}

// Throws the whole chip area away and draws it again from the state. It also runs inside the click
// of one of its own chips, so the old host is hidden now and deleted later, when that click has
// been handled.
void UserEditDialog::rebuildChips() {
    if (chipsHost_) {
        chipsHost_->hide();
        chipsHost_->deleteLater();
    }
    chips_.clear();
    chipsHost_ = new QWidget(this);
    auto* box = new QVBoxLayout(chipsHost_);
    box->setContentsMargins(0, 0, 0, 0);
    // Pointers into state_, because the click handlers must change the dialog's own groups. A
    // group that is not visible is skipped and gets no entry in chips_.
    for (ScopeChipGroup* group : {&state_.warehouses, &state_.costCenters, &state_.cashBoxes}) {
        if (!group->visible()) continue;
        box->addWidget(new QLabel(trq(group->title), chipsHost_));
        auto* flowHost = new QWidget(chipsHost_);
        auto* flow = new FlowLayout(flowHost, 6, 6);
        std::vector<QToolButton*> buttons;
        // The handler changes the group and then redraws all groups. A chip's own toggled look is
        // therefore never relied on: choosing "الكل" can change the look of its neighbours, and
        // the redraw shows them as the group reports them.
        const auto chip = [&](const QString& text, bool selected, std::function<void()> onClick) {
            auto* button = new QToolButton(flowHost);
            button->setText(text);
            button->setCheckable(true);
            button->setChecked(selected);
            connect(button, &QToolButton::clicked, this, [this, onClick = std::move(onClick)] {
                onClick();
                rebuildChips();
            });
            flow->addWidget(button);
            buttons.push_back(button);
        };
        chip(trq("الكل"), group->allSelected(), [group] { group->chooseAll(); });
        // The handler keeps the id by value, as the entry it came from can be replaced when the
        // loaded state arrives.
        for (const NamedId& entry : group->entries) {
            chip(qs(entry.name), group->isSelected(entry.id), [group, id = entry.id] { group->toggle(id); });
        }
        box->addWidget(flowHost);
        if (group == &state_.cashBoxes) {
            if (const auto note = state_.cashBoxesNote()) {
                auto* label = new QLabel(trq(*note), chipsHost_);
                label->setWordWrap(true);
                box->addWidget(label);
            }
        }
        chips_.emplace_back(group, std::move(buttons));
    }
    chipsBox_->addWidget(chipsHost_);
}

void UserEditDialog::refreshError() {
    error_->setVisible(state_.error.has_value());
    error_->setText(state_.error ? trq(*state_.error) : QString());
}

// The button is off in two phases, the list load and the save, so off while not loading means that
// a save is running.
bool UserEditDialog::saving() const { return !loading_ && !save_->isEnabled(); }

void UserEditDialog::submit() {
    // A disabled button takes no clicks, but submit() is public; this stops a direct call during
    // the load or a second save on top of the first.
    if (!save_->isEnabled()) return;
    state_.username = username_->text().toStdString();
    state_.fullName = fullName_->text().toStdString();
    state_.password = password_->text().toStdString();
    state_.roleId = role_->currentIndex() >= 0 ? role_->currentData().toLongLong() : state_.roleId;
    state_.securityLevel = level_->currentData().toInt();
    state_.maxDiscountText = discount_->text().toStdString();
    state_.active = active_->isChecked();
    // The password digest is slow on purpose: the save runs on a worker, on a copy of the state.
    save_->setEnabled(false);
    runWithFeedback(
        this,
        // The copy (and the gateway it holds) is released inside the work, not whenever the worker drops it.
        [pending = std::make_shared<UserEditState>(state_)]() mutable {
            // Moving the pointer out of the closure makes this local the last owner, so the copy
            // is destroyed when the work returns, after the result below has been built from it.
            const std::shared_ptr<UserEditState> copy = std::move(pending);
            const bool saved = copy->save();
            return std::make_pair(saved, copy->error);
        },
        {},
        std::function<void(std::optional<std::pair<bool, std::optional<std::string>>>)>(
            [this](std::optional<std::pair<bool, std::optional<std::string>>> outcome) {
                save_->setEnabled(true);
                if (!outcome) return;
                // Just the error is taken over from the copy; the fields and chips stay as the
                // user left them for another try.
                state_.error = outcome->second;
                if (outcome->first) {
                    accept();
                    return;
                }
                refreshError();
            }));
}

}  // namespace tesvar
