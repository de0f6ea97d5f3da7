/*
 * Shows the measurement units as a list with a dialog for adding or editing one, and keeps no data
 * of its own beyond the state object it draws from. Clicks end in editUnit(), switchUnit() or
 * deleteUnit(), which hand a small action to act(). That runs the action on the state, shows its
 * message and calls refresh(), which rebuilds the widgets from the state. The rows on screen are
 * therefore snapshots that last until the next action. The first load takes the same path, queued
 * from the constructor.
 */
#include "inventory/screens/units_screen.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/format/numbers.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {

namespace {

// Grey for a unit that is not active, used for both its icon and its title.
const QColor kStopped(0x9E, 0x9E, 0x9E);

// A list entry that opens the unit's dialog when it is tapped.
class UnitEntry : public QFrame {
public:
    UnitEntry(std::function<void()> onTap, QWidget* parent = nullptr) : QFrame(parent), onTap_(std::move(onTap)) {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    // Labels leave mouse events to their parent, so a click on the icon or the texts arrives here
    // too, while the check box and the buttons consume their own clicks.
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && onTap_) onTap_();
        QFrame::mouseReleaseEvent(event);
    }

private:
    std::function<void()> onTap_;
};

}  // namespace

// ---- dialog ----

UnitEditorDialog::UnitEditorDialog(UnitEditorState state, QColor accent, QWidget* parent)
    : QDialog(parent), state_(std::move(state)) {
    setWindowTitle(trq(state_.title()));
    setFixedWidth(360);
    auto* form = new QVBoxLayout(this);
    name_ = new AppTextField(AppTextFieldOptions{.hint = std::string(UnitsScreenState::kNameHint), .autofocus = true});
    // The fields are filled from the editor state, so one dialog serves both a new unit and an
    // existing one.
    name_->setText(qs(state_.name));
    latin_ = new AppTextField(AppTextFieldOptions{.hint = std::string(UnitsScreenState::kLatinHint)});
    latin_->setText(qs(state_.nameLat));
    form->addWidget(new LabeledField("الاسم", name_, 100));
    form->addWidget(new LabeledField("الاسم اللاتيني", latin_, 100));
    const DialogButtonRow buttons = dialogButtonRow(this, "إلغاء", "حفظ");
    buttons.accept->setStyleSheet(QStringLiteral("background: %1; color: white;").arg(accent.name()));
    form->addLayout(buttons.layout);
}

// Starts from a copy of the state the dialog was opened with, so whatever it carries besides the
// two names reaches the save unchanged. The texts are passed as typed, and state_ itself is not
// modified.
UnitEditorState UnitEditorDialog::result() const {
    UnitEditorState out = state_;
    out.name = name_->text().toStdString();
    out.nameLat = latin_->text().toStdString();
    return out;
}

// ---- screen ----

UnitsScreen::UnitsScreen(std::shared_ptr<DataGateway> gateway, InventoryContext context, QColor accent, QWidget* parent)
    : QWidget(parent), state_(std::move(gateway), std::move(context)), accent_(accent) {
    host_ = new QVBoxLayout(this);
    refresh();
    // The list is read after the first frame, so the screen opens at once.
    QMetaObject::invokeMethod(this, [this] { act([](UnitsScreenState& s) { s.loadUnits(); }); }, Qt::QueuedConnection);
}

// Runs one action on the state and brings the screen in line with it. The old toast is cleared
// first, or an action that sets none would show the previous message again. An exception becomes
// an error toast instead of escaping into the Qt event loop, and refresh() runs after a failure as
// well.
template <class Action>
void UnitsScreen::act(Action&& action) {
    state_.clearToast();
    try {
        action(state_);
    } catch (const std::exception& e) {
        showToast(this, e.what(), true);
    }
    if (const auto& toast = state_.toast()) showToast(this, toast->text, toast->error);
    refresh();
}

// Rebuilds the whole screen in one of three forms: a progress bar while loading, the bar with an
// empty notice, or the bar with the list. The layout is emptied first because each form adds its
// widgets from scratch.
void UnitsScreen::refresh() {
    clearLayout(host_);
    if (state_.loading()) {
        auto* progress = new QProgressBar;
        // An equal minimum and maximum makes Qt show a busy indicator without a percentage.
        progress->setRange(0, 0);
        host_->addWidget(progress);
        host_->addStretch();
        return;
    }
    auto* bar = new ActionBar;
    bar->addWidget(new ActionBarButton(QIcon::fromTheme(QStringLiteral("list-add")), "وحدة جديدة", [this] {
        // Queued, so the button's click handler has returned before the dialog opens and a later
        // refresh() clears the bar that holds the button.
        QMetaObject::invokeMethod(this, [this] { editUnit(std::nullopt); }, Qt::QueuedConnection);
    }, accent_));
    bar->addStretch();
    auto* count = new QLabel(qs(state_.countText()));
    count->setObjectName(QStringLiteral("unitsCount"));
    bar->addWidget(count);
    host_->addWidget(bar);

    // The bar is already in place here, so a first unit can be added from the empty screen.
    if (state_.rows().empty()) {
        host_->addWidget(new EmptyStateView(std::string(UnitsScreenState::kEmptyText)));
        host_->addStretch();
        return;
    }
    auto* list = new QWidget;
    auto* rows = new QVBoxLayout(list);
    rows->setSpacing(0);
    for (const Row& unit : state_.rows()) {
        const std::int64_t id = unit.integer("id");
        const bool active = UnitsScreenState::isActive(unit);
        // The row is captured by value, because the handler outlives this loop and must not depend
        // on the state's list, which an action may change.
        auto* entry = new UnitEntry([this, unit] { editUnit(unit); });
        entry->setObjectName(QStringLiteral("unit-%1").arg(id));
        entry->setFrameShape(QFrame::NoFrame);
        // The id selector keeps the border on the entry alone: unit 5 is named unit-5 and matched
        // by #unit-5. Without a selector the rule would also apply to the labels inside.
        entry->setStyleSheet(QStringLiteral("#unit-%1 { border-bottom: 1px solid palette(mid); }").arg(id));
        auto* line = new QHBoxLayout(entry);
        auto* icon = new QLabel;
        icon->setPixmap(QIcon::fromTheme(QStringLiteral("measure")).pixmap(22, 22));
        icon->setStyleSheet(QStringLiteral("color: %1;").arg((active ? accent_ : kStopped).name()));
        line->addWidget(icon);
        auto* texts = new QVBoxLayout;
        auto* title = new QLabel(qs(UnitsScreenState::title(unit)));
        title->setObjectName(QStringLiteral("title"));
        QFont font = title->font();
        font.setBold(true);
        font.setStrikeOut(!active);
        title->setFont(font);
        if (!active) title->setStyleSheet(QStringLiteral("color: %1;").arg(kStopped.name()));
        auto* subtitle = new QLabel(qs(UnitsScreenState::subtitle(unit)));
        subtitle->setObjectName(QStringLiteral("subtitle"));
        subtitle->setStyleSheet(QStringLiteral("color: grey;"));
        texts->addWidget(title);
        texts->addWidget(subtitle);
        line->addLayout(texts, 1);
        auto* toggle = new QCheckBox;
        toggle->setObjectName(QStringLiteral("active"));
        toggle->setChecked(active);
        // clicked reports user clicks only, not setChecked(), and passes the value after the
        // click. The switch is queued because act() ends by clearing the row this box belongs to.
        connect(toggle, &QCheckBox::clicked, this, [this, id](bool on) {
            QMetaObject::invokeMethod(this, [this, id, on] { switchUnit(id, on); }, Qt::QueuedConnection);
        });
        line->addWidget(toggle);
        auto* edit = new QToolButton;
        edit->setObjectName(QStringLiteral("edit"));
        edit->setIcon(QIcon::fromTheme(QStringLiteral("document-edit")));
        edit->setText(trq("تعديل"));
        edit->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        edit->setToolTip(trq("تعديل"));
        connect(edit, &QToolButton::clicked, this, [this, unit] { editUnit(unit); });
        line->addWidget(edit);
        auto* del = new QToolButton;
        del->setObjectName(QStringLiteral("delete"));
        del->setIcon(QIcon::fromTheme(QStringLiteral("edit-delete")));
        del->setText(trq("حذف"));
        del->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        del->setToolTip(trq("حذف"));
        del->setStyleSheet(QStringLiteral("color: #C62828;"));
        connect(del, &QToolButton::clicked, this, [this, id] {
            QMetaObject::invokeMethod(this, [this, id] { deleteUnit(id); }, Qt::QueuedConnection);
        });
        line->addWidget(del);
        rows->addWidget(entry);
    }
    // Takes up the spare height, so a short list stays at the top instead of spreading out.
    rows->addStretch();
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setWidget(list);
    host_->addWidget(scroll, 1);
}

// With no unit the dialog edits a new one. Cancelling returns before act(), so nothing is saved or
// redrawn. The save runs after the dialog has closed, so a failure appears as a toast on the
// screen.
void UnitsScreen::editUnit(const std::optional<Row>& unit) {
    UnitEditorDialog dialog(state_.editorFor(unit), accent_, this);
    if (dialog.exec() != QDialog::Accepted) return;
    act([editor = dialog.result()](UnitsScreenState& s) { s.saveFromEditor(editor); });
}

// Qt has already flipped the box by now; if the change fails, the refresh in act() draws it again
// from the state's row.
void UnitsScreen::switchUnit(std::int64_t unitId, bool active) {
    act([unitId, active](UnitsScreenState& s) { s.setActive(unitId, active); });
}

void UnitsScreen::deleteUnit(std::int64_t unitId) {
    act([unitId](UnitsScreenState& s) { s.deleteUnit(unitId); });
}

}  // namespace tesvar
