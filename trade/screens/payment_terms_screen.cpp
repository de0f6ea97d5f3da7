/*
 * Draws the payment terms from a PaymentTermsState and sends each button press back to it. Apart
 * from the text fields, which write straight into the state, changes go through act(), which runs
 * the action, shows its message and calls refresh(). refresh() empties host_ and builds all
 * widgets anew, so no widget pointer or row number may be kept across an action. Handlers that
 * would rebuild the widget they were called from are therefore queued to run after its signal has
 * returned. Leaving a changed term goes through confirmLeave() first.
 */
#include "trade/screens/payment_terms_screen.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMetaObject>
#include <QProgressBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/text/translation.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/kit_labels.h"
#include "ui/widgets/leave_question.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {

// state_ receives the raw pointer of gateway_, so gateway_ has to stay declared before state_ in
// the class: members are initialised in declaration order, and the constructor argument has
// already been moved from.
PaymentTermsScreen::PaymentTermsScreen(std::shared_ptr<DataGateway> gateway, LedgerContext context, QColor accent,
                                       QWidget* parent)
    : QWidget(parent), gateway_(std::move(gateway)), state_(gateway_.get(), std::move(context)), accent_(accent) {
    host_ = new QVBoxLayout(this);
    refresh();
    // The load waits for the event loop, so the constructor returns before any data is read. With
    // this as the context object, the call is dropped if the screen is destroyed first.
    QMetaObject::invokeMethod(this, [this] { act([](PaymentTermsState& s) { s.reloadPaymentTerms(); }); },
                              Qt::QueuedConnection);
}

// Runs one change on the state and redraws. The template body lives here, so its callers have to
// be in this source file too.
template <class Action>
void PaymentTermsScreen::act(Action&& action) {
    // Without this, a message left by the previous action would be shown again after an action
    // that sets none.
    state_.clearToast();
    try {
        action(state_);
    } catch (const std::exception& e) {
        // A thrown error becomes an error message and does not stop the redraw below, so the
        // widgets match whatever the action had changed before it failed.
        showToast(this, e.what(), true);
    }
    if (const auto& t = state_.toast()) showToast(this, t->text, t->error);
    refresh();
}

// Rebuilds everything from the state. Text survives because the fields below are filled from
// nameField and daysField, while focus and cursor position belong to the old widgets and are lost.
void PaymentTermsScreen::refresh() {
    clearLayout(host_);
    if (state_.loading()) {
        auto* p = new QProgressBar;
        // Equal minimum and maximum make Qt show a busy bar without a percentage. The early return
        // leaves the screen without buttons or form while loading.
        p->setRange(0, 0);
        host_->addWidget(p);
        host_->addStretch();
        return;
    }
    auto* bar = new ActionBar;
    bar->addWidget(new ActionBarButton(kitIcon("plus"), "شرط جديد", [this] {
        if (confirmLeave()) act([](PaymentTermsState& s) { s.newTerm(); });
    }, accent_));
    // canSave() is read when the bar is built. Typing in the card does not call refresh(), so the
    // value passed here stays as it was at the last rebuild.
    bar->addWidget(new ActionBarButton(kitIcon("device-floppy"), "حفظ", [this] {
        QMetaObject::invokeMethod(this, [this] { act([](PaymentTermsState& s) { s.save(); }); }, Qt::QueuedConnection);
    }, accent_, state_.canSave()));
    bar->addWidget(new ActionBarButton(kitIcon("trash"), "حذف", [this] {
        QMetaObject::invokeMethod(this, [this] {
            // The question is asked inside the queued call, after the click handler has ended,
            // because the dialog waits for an answer and the action then replaces this button.
            if (confirmDialog(this, state_.deleteQuestion(), "تأكيد", "حذف", ButtonRole::destructive))
                act([](PaymentTermsState& s) { s.deleteSelected(); });
        }, Qt::QueuedConnection);
    }, QColor(0xC6, 0x28, 0x28), state_.canDelete()));
    host_->addWidget(bar);

    auto* split = new QHBoxLayout;
    auto* list = new QListWidget;
    list->setObjectName(QStringLiteral("terms"));
    for (const PaymentTerm& t : state_.terms()) {
        auto* item = new QListWidgetItem(trq(t.name) + QStringLiteral("\n") + trq(PaymentTermsState::subtitle(t)));
        list->addItem(item);
        // A selected term with id 0 marks no row, even if a listed term also had id 0.
        if (state_.selected() && state_.selected()->id != 0 && state_.selected()->id == t.id) item->setSelected(true);
    }
    connect(list, &QListWidget::itemClicked, this, [this, list](QListWidgetItem* item) {
        // The row number is taken now and passed on by value, since the item belongs to a list
        // that a redraw may remove before the queued call runs.
        const int row = list->row(item);
        QMetaObject::invokeMethod(this, [this, row] {
            // Another term takes the form's place: what was typed on this one is asked about first.
            const auto& terms = state_.terms();
            // A click on the term already open is ignored, so it neither asks nor overwrites typed
            // text. The range tests come first so that terms is not indexed outside its bounds.
            const bool same = row >= 0 && static_cast<std::size_t>(row) < terms.size() && state_.selected() &&
                              state_.selected()->id != 0 && state_.selected()->id == terms[static_cast<std::size_t>(row)].id;
            if (same) return;
            if (!confirmLeave()) {
                // The empty action is there for its redraw: the click has already highlighted the
                // other row, and rebuilding puts the mark back on the term still open.
                act([](PaymentTermsState&) {});
                return;
            }
            act([row](PaymentTermsState& s) { s.selectTerm(static_cast<std::size_t>(row)); });
        }, Qt::QueuedConnection);
    });
    split->addWidget(new SectionCard("شروط الدفع", list, accent_), 2);

    auto* side = new QWidget;
    auto* sideRows = new QVBoxLayout(side);
    sideRows->setContentsMargins(0, 0, 0, 0);
    if (!state_.selected()) {
        auto* hint = new QLabel(trq("اختر شرطاً أو أنشئ شرطاً جديداً"));
        hint->setStyleSheet(QStringLiteral("color: grey;"));
        sideRows->addWidget(new SectionCard("بطاقة شرط دفع", hint, accent_));
    } else {
        auto* card = new QWidget;
        auto* cardRows = new QVBoxLayout(card);
        // Each change is stored as typed, without a redraw, because a redraw would replace the
        // field under the cursor.
        auto* name = new AppTextField(AppTextFieldOptions{.onChanged = [this](const QString& t) { state_.nameField = t.toStdString(); }});
        name->setObjectName(QStringLiteral("term-name"));
        name->setText(qs(state_.nameField));
        cardRows->addWidget(new LabeledField("الاسم", name, 120));
        auto* days = new AppTextField(AppTextFieldOptions{.numeric = true, .onChanged = [this](const QString& t) {
            state_.daysField = t.toStdString();
        }});
        days->setObjectName(QStringLiteral("term-days"));
        days->setText(qs(state_.daysField));
        cardRows->addWidget(new LabeledField("مهلة السداد (يوم)", days, 120));
        sideRows->addWidget(new SectionCard("بطاقة شرط الدفع", card, accent_));

        auto* tiers = new QWidget;
        auto* tierRows = new QVBoxLayout(tiers);
        const auto& list = state_.selected()->tiers;
        if (list.empty()) {
            tierRows->addWidget(new QLabel(trq("لا توجد شرائح — أضف مثلاً: خلال 10 أيام ⇒ حسم 2%")));
        } else {
            for (std::size_t i = 0; i < list.size(); ++i) {
                auto* line = new QHBoxLayout;
                line->addWidget(new QLabel(trq(PaymentTermsState::tierText(list[i]))), 1);
                auto* del = new QToolButton;
                del->setIcon(kitIcon("trash", QColor(0xC6, 0x28, 0x28)));
                del->setToolTip(trq("حذف"));
                // The button remembers an index, which holds because act() rebuilds the rows. With
                // three tiers, removing index 0 moves the second tier to 0, and its new button
                // carries 0.
                connect(del, &QToolButton::clicked, this, [this, i] {
                    QMetaObject::invokeMethod(this, [this, i] { act([i](PaymentTermsState& s) { s.removeTier(i); }); },
                                              Qt::QueuedConnection);
                });
                line->addWidget(del);
                tierRows->addLayout(line);
            }
            for (const char* text : {"عند تسجيل سند قبض يقترح النظام الحسم تلقائياً بحسب أقدم فاتورة مفتوحة ومهلة السداد، ويُسجَّل القيد ثلاثي الأطراف:",
                                     "من حـ/ الصندوق + من حـ/ الحسم الممنوح  ⇐  إلى حـ/ الزبون بكامل الذمة."}) {
                tierRows->addWidget(kitLabel(LabelRole::smallGreyNote, trq(text)));
            }
        }
        auto* add = new QToolButton;
        add->setIcon(kitIcon("plus"));
        add->setText(trq("شريحة"));
        add->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        connect(add, &QToolButton::clicked, this, [this] { QMetaObject::invokeMethod(this, [this] { addTier(); }, Qt::QueuedConnection); });
        sideRows->addWidget(new SectionCard("شرائح الحسم النقدي", tiers, accent_, {add}));
    }
    sideRows->addStretch();
    split->addWidget(side, 3);
    host_->addLayout(split, 1);
}

// Returns true when the form may be left, at once if nothing has changed. It does not discard the
// typed values; the caller's next action replaces them.
bool PaymentTermsScreen::confirmLeave() {
    if (!state_.hasUnsavedChanges()) return true;
    return askLeave ? askLeave(kLeaveQuestion) : confirmLeaveWork(this, kLeaveQuestion);
}

// Asks for the days and the rate, starting at 10 and 2. Cancelling returns without touching the
// state or redrawing.
void PaymentTermsScreen::addTier() {
    QDialog dialog(this);
    dialog.setWindowTitle(trq("شريحة حسم نقدي"));
    auto* rows = new QVBoxLayout(&dialog);
    auto* days = new AppTextField(AppTextFieldOptions{.numeric = true});
    days->setText(QStringLiteral("10"));
    rows->addWidget(new LabeledField("السداد خلال (يوم)", days, 120));
    auto* rate = new AppTextField(AppTextFieldOptions{.numeric = true});
    rate->setText(QStringLiteral("2"));
    rows->addWidget(new LabeledField("نسبة الحسم %", rate, 120));
    auto* note = new QLabel(trq("تُطبَّق أعلى شريحة تنطبق على مهلة السداد الفعلية."));
    note->setStyleSheet(QStringLiteral("color: grey; font-size: 11px;"));
    rows->addWidget(note);
    const DialogButtonRow buttons = dialogButtonRow(&dialog, "إلغاء الأمر", "إضافة");
    setButtonRole(buttons.accept, ButtonRole::primary);
    rows->addLayout(buttons.layout);
    if (dialog.exec() != QDialog::Accepted) return;
    // Both texts are copied into the action as typed; this method does not check or convert them,
    // so that is left to PaymentTermsState::addTier.
    act([d = days->text().toStdString(), r = rate->text().toStdString()](PaymentTermsState& s) { s.addTier(d, r); });
}

}  // namespace tesvar
