/*
 * Shows the warranty policies as a list of clickable rows and edits one in a modal dialog. The
 * policies and their rules sit in state_. Loading, saving and deleting go through act, which runs
 * the action, shows its toast or error and rebuilds the whole widget tree from the state. Since a
 * rebuild clears the very rows and buttons that were clicked, click handlers only queue their
 * work, and it runs once the handler has returned.
 */
#include "trade/screens/warranty_policies_screen.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/text/translation.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/state/colors.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {

namespace {

// A frame that acts as one large button. The labels inside it ignore mouse events, so a click on
// them reaches the row, while the delete button takes its own clicks.
class TapRow : public QFrame {
public:
    explicit TapRow(std::function<void()> onTap) : onTap_(std::move(onTap)) { setCursor(Qt::PointingHandCursor); }

protected:
    // The base handler still runs after onTap_, so the callback must not destroy the row. The rows
    // built below keep to this by only queueing the editor.
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && onTap_) onTap_();
        QFrame::mouseReleaseEvent(e);
    }

private:
    std::function<void()> onTap_;
};

// A policy's mark beside its name: white on a filled rounded tag, which no other screen draws.
QLabel* tag(const std::string& text, const QColor& color) {
    auto* l = new QLabel(trq(text));
    l->setStyleSheet(QStringLiteral("color: white; background: %1; border-radius: 6px; padding: 1px 6px;").arg(color.name()));
    return l;
}

}  // namespace

// state_ is given gateway_.get(), not the parameter, which has already been moved from. This
// relies on gateway_ being declared before state_ in the class, as members are built in that
// order. The first refresh draws the screen before any data is read, and the load is queued so
// that it starts from the event loop instead of holding up construction.
WarrantyPoliciesScreen::WarrantyPoliciesScreen(std::shared_ptr<DataGateway> gateway, LedgerContext context,
                                               QColor accent, QWidget* parent)
    : QWidget(parent), gateway_(std::move(gateway)), state_(gateway_.get(), std::move(context)), accent_(accent) {
    host_ = new QVBoxLayout(this);
    refresh();
    QMetaObject::invokeMethod(this, [this] { act([](WarrantyPoliciesState& s) { s.loadWarrantyPolicies(); }); },
                              Qt::QueuedConnection);
}

// Runs one state action with its feedback. The old toast is cleared first, or an action that sets
// none would show the previous one again. An exception becomes an error toast, and the rebuild
// follows in both cases, so the screen shows what the state holds after a failure too.
template <class Action>
void WarrantyPoliciesScreen::act(Action&& action) {
    state_.clearToast();
    try {
        action(state_);
    } catch (const std::exception& e) {
        showToast(this, e.what(), true);
    }
    if (const auto& t = state_.toast()) showToast(this, t->text, t->error);
    refresh();
}

// Rebuilds everything from state_: a busy bar while loading, otherwise the action bar with either
// the empty text or the list. Pointers to child widgets must not be kept across a call.
void WarrantyPoliciesScreen::refresh() {
    clearLayout(host_);
    if (state_.loading()) {
        auto* p = new QProgressBar;
        // A range of 0 to 0 makes the bar an endless busy indicator, as no progress is known.
        p->setRange(0, 0);
        host_->addWidget(p);
        host_->addStretch();
        return;
    }
    auto* bar = new ActionBar;
    bar->addWidget(new ActionBarButton(kitIcon("plus"), "سياسة ضمان", [this] {
        QMetaObject::invokeMethod(this, [this] { editWarrantyPolicy(std::nullopt); }, Qt::QueuedConnection);
    }, accent_));
    auto* note = new QLabel(trq(std::string(WarrantyPoliciesState::kNote)));
    note->setStyleSheet(QStringLiteral("color: grey; font-size: 11px;"));
    bar->addWidget(note);
    host_->addWidget(bar);
    if (state_.policies().empty()) {
        host_->addWidget(new EmptyStateView(std::string(WarrantyPoliciesState::kEmptyText)));
        return;
    }
    auto* list = new QWidget;
    auto* rows = new QVBoxLayout(list);
    for (const WarrantyPolicy& p : state_.policies()) {
        // The row keeps its own copy of the policy, because a reload may replace the state's list
        // before the queued editor opens.
        auto* row = new TapRow([this, p] {
            QMetaObject::invokeMethod(this, [this, p] { editWarrantyPolicy(p); }, Qt::QueuedConnection);
        });
        row->setObjectName(QStringLiteral("policy-%1").arg(p.id.value_or(0)));
        // The selector names this one row. A bare QFrame rule would also reach the labels inside,
        // since QLabel is a QFrame, and underline each of them. The object name must therefore be
        // set first.
        row->setStyleSheet(QStringLiteral("QFrame#%1 { border-bottom: 1px solid palette(mid); }").arg(row->objectName()));
        auto* line = new QHBoxLayout(row);
        auto* icon = new QLabel;
        QColor shield = accent_;
        // An inactive policy keeps the accent colour but at 90 of 255 opacity, so its shield looks
        // faded.
        if (!p.is_active) shield.setAlpha(90);
        icon->setPixmap(kitIcon("shield-check", shield).pixmap(24, 24));
        line->addWidget(icon);
        auto* texts = new QVBoxLayout;
        auto* first = new QHBoxLayout;
        auto* title = new QLabel(trq(warrantyPolicyLabel(p)));
        title->setStyleSheet(QStringLiteral("font-weight: bold;"));
        first->addWidget(title);
        if (p.is_default) first->addWidget(tag("افتراضية", kPaidMarkColor));
        if (!p.is_active) first->addWidget(tag("موقوفة", kRemoveMarkColor));
        first->addStretch();
        texts->addLayout(first);
        auto* subtitle = new QLabel(trq(WarrantyPoliciesState::subtitle(p)));
        subtitle->setStyleSheet(QStringLiteral("color: grey;"));
        subtitle->setWordWrap(true);
        // Caps the wrapped subtitle at two text lines plus two pixels, so long terms cannot
        // stretch the row.
        subtitle->setMaximumHeight(subtitle->fontMetrics().lineSpacing() * 2 + 2);
        texts->addWidget(subtitle);
        line->addLayout(texts, 1);
        auto* del = new QToolButton;
        del->setObjectName(QStringLiteral("delete"));
        del->setIcon(kitIcon("trash", QColor(0xC6, 0x28, 0x28)));
        del->setToolTip(trq("حذف"));
        // Only the id is captured, as the delete needs nothing else of the policy.
        const std::int64_t id = p.id.value_or(0);
        connect(del, &QToolButton::clicked, this, [this, id] {
            QMetaObject::invokeMethod(this, [this, id] { act([id](WarrantyPoliciesState& s) { s.deletePolicy(id); }); },
                                      Qt::QueuedConnection);
        });
        line->addWidget(del);
        rows->addWidget(row);
    }
    rows->addStretch();
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setWidget(list);
    host_->addWidget(scroll, 1);
}

// Works on a form copied from the state, so cancelling leaves the state untouched. exec blocks
// until the dialog closes, which keeps the local widgets and pointers valid while the user types.
void WarrantyPoliciesScreen::editWarrantyPolicy(const std::optional<WarrantyPolicy>& policy) {
    WarrantyPolicyForm form = state_.formFor(policy);
    QDialog dialog(this);
    dialog.setWindowTitle(trq(WarrantyPoliciesState::editorTitle(form)));
    dialog.setFixedWidth(460);
    auto* rows = new QVBoxLayout(&dialog);
    auto caption = [rows](const char* text) { rows->addWidget(new QLabel(trq(text))); };
    caption("اسم السياسة");
    auto* name = new AppTextField(AppTextFieldOptions{.hint = "ضمان الوكيل · ضمان المحل", .autofocus = true});
    name->setText(qs(form.name));
    rows->addWidget(name);
    caption("المدة بالأشهر");
    auto* months = new AppTextField(AppTextFieldOptions{.numeric = true});
    months->setText(qs(form.months));
    rows->addWidget(months);
    caption("الشروط (تُطبع في الفاتورة)");
    auto* terms = new QPlainTextEdit;
    terms->setPlaceholderText(trq("الضمان ضد عيوب الصناعة فقط ولا يشمل سوء الاستعمال أو الكسر أو دخول السوائل."));
    terms->setPlainText(qs(form.terms));
    terms->setMaximumHeight(terms->fontMetrics().lineSpacing() * 4 + 12);
    rows->addWidget(terms);
    // Each box's callback sets the box's own value, so it needs the pointer before the constructor
    // has returned it. The pointer is declared first and captured by reference, and it is filled
    // by the time the user can click.
    LabeledCheckbox* isDefault = nullptr;
    LabeledCheckbox* active = nullptr;
    isDefault = new LabeledCheckbox(form.isDefault, "السياسة الافتراضية", [&isDefault](bool on) { isDefault->setValue(on); });
    isDefault->setObjectName(QStringLiteral("default"));
    rows->addWidget(isDefault);
    active = new LabeledCheckbox(form.isActive, "فعّالة", [&active](bool on) { active->setValue(on); });
    rows->addWidget(active);
    const DialogButtonRow buttons = dialogButtonRow(&dialog, "إلغاء", "حفظ");
    setButtonRole(buttons.accept, ButtonRole::primary);
    rows->addLayout(buttons.layout);
    if (dialog.exec() != QDialog::Accepted) return;
    // The fields are read while the dialog still exists. Months goes on as typed text, and nothing
    // is checked here: that is left to saveFromEditor, whose exception or toast act then shows.
    form.name = name->text().toStdString();
    form.months = months->text().toStdString();
    form.terms = terms->toPlainText().toStdString();
    form.isDefault = isDefault->value();
    form.isActive = active->value();
    act([form](WarrantyPoliciesState& s) { s.saveFromEditor(form); });
}

}  // namespace tesvar
