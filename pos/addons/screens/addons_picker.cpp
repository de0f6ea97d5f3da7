/*
 * Draws the add-ons picker from an AddonsPickerState and turns its closing buttons into an answer
 * for the caller. The state object decides what is chosen, allowed and shown; the widgets read it
 * and pass taps back. A tap changes state_ and then queues rebuild(), which throws the scrolled
 * content away and draws it anew, so chips need not be kept in step by hand. Both answering
 * buttons go through finish(), which stores the portions and ends the modal loop, after which
 * showAddonsPicker() hands them out.
 */
#include "pos/addons/screens/addons_picker.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/format/numbers.h"
#include "core/text/translation.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/kit_labels.h"
#include "ui/widgets/theme.h"

namespace tesvar {
namespace {

// The colours are fixed here from chosen, while a click flips only Qt's own checked flag. The look
// therefore catches up with the state when the next rebuild makes a new chip. The button comes
// back without a parent, so the caller has to put it in a layout.
QPushButton* pickerChip(const QString& text, bool chosen, QColor accent) {
    auto* chip = new QPushButton(text);
    chip->setCheckable(true);
    chip->setChecked(chosen);
    chip->setCursor(Qt::PointingHandCursor);
    const QString on = QString("QPushButton { border: 1px solid %1; border-radius: 14px; padding: 4px 12px; background: %1; color: white; }")
                           .arg(cssColor(accent));
    const QString off = QString("QPushButton { border: 1px solid %1; border-radius: 14px; padding: 4px 12px; }").arg(cssColor(accent));
    chip->setStyleSheet(chosen ? on : off);
    return chip;
}

}  // namespace

// The state is moved into state_ by the initializer list, so the body must read state_ and not the
// parameter. The header is built once and lies outside what rebuild() replaces.
AddonsPickerDialog::AddonsPickerDialog(AddonsPickerState state, QColor accent, QWidget* parent)
    : QDialog(parent), state_(std::move(state)), accent_(accent) {
    setWindowTitle(trq(state_.title()));
    setMaximumSize(560, 640);
    resize(520, 560);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);

    auto* header = new QWidget;
    header->setObjectName("addonsPickerHeader");
    header->setStyleSheet(QString("#addonsPickerHeader { background: %1; } QLabel { color: white; }").arg(cssColor(accent_)));
    auto* head = new QHBoxLayout(header);
    auto* icon = new QLabel;
    icon->setPixmap(kitIcon("puzzle", QColor(Qt::white)).pixmap(22, 22));
    head->addWidget(icon);
    auto* title = new QLabel(trq(state_.title()));
    setTextRole(title, TextRole::title);
    head->addWidget(title, 1);
    auto* close = new QToolButton;
    close->setIcon(kitIcon("x", QColor(Qt::white)));
    close->setAutoRaise(true);
    close->setToolTip(trq("إغلاق"));
    // reject() leaves answer_ empty, so this cross, like the Escape key, reports no answer rather
    // than an empty list of portions.
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    head->addWidget(close);
    outer->addWidget(header);

    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* holder = new QWidget;
    body_ = new QVBoxLayout(holder);
    body_->setContentsMargins(kSpaceL, kSpaceM, kSpaceL, kSpaceM);
    scroll->setWidget(holder);
    outer->addWidget(scroll, 1);
    rebuild();
    // The note takes the focus at once when there is nothing to choose.
    if (state_.options().withNote && state_.groups().empty())
        QTimer::singleShot(0, this, [this] {
            // The field is looked up when the timer fires, once the event loop runs, because a
            // pointer taken in the constructor could be out of date after a rebuild.
            if (auto* field = findChild<QLineEdit*>("addonsPickerNote")) field->setFocus();
        });
}

// The answer is stored before accept(), since accept() ends exec() and the caller reads answer()
// next.
void AddonsPickerDialog::finish(std::vector<AddonChoice> answer) {
    answer_ = std::move(answer);
    accept();
}

void AddonsPickerDialog::rebuild() {
    // content_ is null on the first call, from the constructor. Later the deletion is left to the
    // event loop, so the old widget is hidden at once to keep it from showing beside its
    // replacement.
    if (content_) {
        body_->removeWidget(content_);
        content_->hide();
        content_->deleteLater();
    }
    content_ = new QWidget;
    auto* v = new QVBoxLayout(content_);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(kSpaceM);
    // A direct rebuild() in a click handler would replace the button while its click is still
    // being handled, so the redraw waits for the next pass of the event loop. Handlers capture
    // this lambda by value, as they outlive the function. With the dialog as the timer's context,
    // a pending redraw is dropped if the dialog goes first.
    auto later = [this] { QTimer::singleShot(0, this, [this] { rebuild(); }); };

    // The portions set aside.
    if (!state_.portions().empty()) {
        auto* row = new QWidget;
        auto* flow = new FlowLayout(row, kSpaceS, kSpaceS);
        for (std::size_t i = 0; i < state_.portions().size(); ++i) {
            const AddonChoice& portion = state_.portions()[i];
            QString text = qs(formatNumberTrimmed(portion.qty)) + " × ";
            if (portion.labels.empty()) text += trq("بدون إضافات");
            for (std::size_t k = 0; k < portion.labels.size(); ++k) text += (k ? " · " : "") + trq(portion.labels[k]);
            auto* chip = pickerChip(text, true, accent_);
            chip->setIcon(kitIcon("x", QColor(Qt::white)));
            chip->setToolTip(trq("حذف"));
            chip->setObjectName(QString("addonsPortion%1").arg(i));
            // The chip captures a position and not the portion itself, so a removal has to be
            // followed by a redraw that numbers the remaining chips again.
            connect(chip, &QPushButton::clicked, this, [this, i, later] {
                state_.removePortion(i);
                later();
            });
            flow->addWidget(chip);
        }
        v->addWidget(row);
    }

    // The quantity row.
    auto* qtyRow = new QHBoxLayout;
    qtyRow->addWidget(new QLabel(trq("الكمية بهذه الإضافات")));
    auto* minus = new QToolButton;
    minus->setObjectName("addonsMinus");
    minus->setIcon(kitIcon("minus"));
    connect(minus, &QToolButton::clicked, this, [this, later] {
        state_.decreaseQuantity();
        later();
    });
    qtyRow->addWidget(minus);
    auto* qty = new QLabel(qs(formatNumberTrimmed(state_.quantity())));
    qty->setObjectName("addonsQuantity");
    setTextRole(qty, TextRole::title);
    qtyRow->addWidget(qty);
    auto* plus = new QToolButton;
    plus->setObjectName("addonsPlus");
    plus->setIcon(kitIcon("plus"));
    plus->setEnabled(state_.canIncreaseQuantity());
    connect(plus, &QToolButton::clicked, this, [this, later] {
        state_.increaseQuantity();
        later();
    });
    qtyRow->addWidget(plus);
    // With a total of 3 and one portion of 1 set aside, the label reads "من 2".
    if (state_.remainingQuantity()) {
        auto* rest = new QLabel(trq(state_.remainingText()));
        rest->setObjectName("addonsRemaining");
        qtyRow->addWidget(rest);
        if (state_.allChipShown()) {
            auto* all = pickerChip(trq("الكل"), state_.allChipSelected(), accent_);
            all->setObjectName("addonsAll");
            connect(all, &QPushButton::clicked, this, [this, later] {
                state_.takeAll();
                later();
            });
            qtyRow->addWidget(all);
        }
    }
    qtyRow->addStretch(1);
    if (const std::string extra = state_.extraPriceText(); !extra.empty()) {
        auto* e = new QLabel(trq(extra));
        e->setObjectName("addonsExtra");
        qtyRow->addWidget(e);
    }
    v->addLayout(qtyRow);

    // The note and the quick notes.
    if (state_.options().withNote) {
        auto* note = new QLineEdit(qs(state_.note()));
        note->setObjectName("addonsPickerNote");
        note->setPlaceholderText(trq("ملاحظة للمطبخ — مثل: بدون بصل"));
        // textEdited fires for typing only, and no redraw follows, because recreating the field at
        // each keystroke would lose the cursor and the focus. What was typed survives other
        // redraws, since the new field is filled from state_.note().
        connect(note, &QLineEdit::textEdited, this, [this](const QString& text) { state_.setNote(text.toStdString()); });
        // Return answers under the same condition that enables the confirm button, so a missing
        // required group keeps the window open.
        connect(note, &QLineEdit::returnPressed, this, [this] {
            if (state_.canConfirm()) finish(state_.confirmAnswer());
        });
        v->addWidget(note);
    }
    if (state_.quickNotesShown()) {
        QLabel* notesTitle = kitLabel(LabelRole::text, trq("ملاحظات جاهزة"));
        setTextRole(notesTitle, TextRole::label);
        v->addWidget(notesTitle);
        auto* mods = new QWidget;
        auto* modFlow = new FlowLayout(mods, kSpaceS, kSpaceS);
        for (const char* word : kAddonModifiers) {
            auto* chip = pickerChip(qs(tesvar::tr("addon-modifier", word)), state_.modifier() == word, accent_);
            // The chip shows the translated word, but the state is given the original one, which
            // is also what the chosen test above compares with.
            connect(chip, &QPushButton::clicked, this, [this, w = std::string(word), later] {
                state_.tapModifier(w);
                later();
            });
            modFlow->addWidget(chip);
        }
        v->addWidget(mods);
        auto* notes = new QWidget;
        auto* noteFlow = new FlowLayout(notes, kSpaceS, kSpaceS);
        // The chosen modifier affects both which notes appear and how they read, so a modifier tap
        // needs the full redraw as well.
        for (const std::string& q : state_.visibleQuickNotes()) {
            // Quick notes are the company's own words and show as they are.
            auto* chip = pickerChip(qs(state_.quickNoteText(q)), state_.quickNoteChosen(q), accent_);
            connect(chip, &QPushButton::clicked, this, [this, q, later] {
                state_.tapQuickNote(q);
                later();
            });
            noteFlow->addWidget(chip);
        }
        v->addWidget(notes);
    }

    // One section per group.
    for (const AddonGroup& g : state_.groups()) {
        auto* headRow = new QHBoxLayout;
        QLabel* name = kitLabel(LabelRole::text, trq(g.name));
        setTextRole(name, TextRole::label);
        headRow->addWidget(name);
        if (g.isRequired) {
            auto* req = new QLabel(trq("(إلزامي)"));
            setTextTone(req, Tone::danger);
            headRow->addWidget(req);
        }
        auto* rule = new QLabel(trq(g.isMulti ? "يمكن اختيار أكثر من إضافة" : "اختيار واحد"));
        setTextTone(rule, Tone::muted);
        headRow->addWidget(rule);
        headRow->addStretch(1);
        v->addLayout(headRow);
        auto* chips = new QWidget;
        auto* flow = new FlowLayout(chips, kSpaceS, kSpaceS);
        for (const Addon& a : g.addons) {
            QString text = trq(a.name);
            if (a.price != 0) text += " (" + qs(formatAmount(a.price)) + ")";
            auto* chip = pickerChip(text, state_.isChosen(g.id, a.id), accent_);
            chip->setObjectName(QString("addonChip%1").arg(a.id));
            // The ids are copied because g and a are out of scope when the click comes. Single
            // choice is not enforced by the widgets: tapAddon() drops the earlier choice and the
            // redraw unmarks its chip.
            connect(chip, &QPushButton::clicked, this, [this, gid = g.id, aid = a.id, later] {
                state_.tapAddon(gid, aid);
                later();
            });
            flow->addWidget(chip);
        }
        v->addWidget(chips);
    }
    v->addStretch(1);

    // The bottom bar.
    auto* bar = new QHBoxLayout;
    // The text serves only as the test here. The sentence is put together again from the group
    // names so that each is translated on its own; groups A and B give "اختر من: A، B".
    if (const std::string missing = state_.missingText(); !missing.empty()) {
        QString text = trq("اختر من: ");
        const auto names = state_.missingRequiredGroups();
        for (std::size_t k = 0; k < names.size(); ++k) text += (k ? trq("، ") : QString()) + trq(names[k]);
        auto* m = new QLabel(text);
        m->setObjectName("addonsMissing");
        setTextTone(m, Tone::danger);
        m->setWordWrap(true);
        bar->addWidget(m, 1);
    } else {
        bar->addStretch(1);
    }
    if (state_.noAddonsShown()) {
        auto* none = new QPushButton(trq("بدون إضافات"));
        none->setObjectName("addonsNone");
        // This answer does not depend on canConfirm(), as it does not ask for the required groups.
        // Portions already set aside stay in it, followed by the open one.
        connect(none, &QPushButton::clicked, this, [this] { finish(state_.withoutAddonsAnswer()); });
        bar->addWidget(none);
    }
    auto* variant = new QPushButton(trq("متغيّر آخر"));
    variant->setObjectName("addonsVariant");
    variant->setEnabled(state_.canAddVariant());
    connect(variant, &QPushButton::clicked, this, [this, later] {
        state_.addVariant();
        later();
    });
    bar->addWidget(variant);
    auto* confirm = new QPushButton(trq("تأكيد"));
    confirm->setObjectName("addonsConfirm");
    confirm->setStyleSheet(filledButtonStyle(accent_));
    confirm->setEnabled(state_.canConfirm());
    confirm->setDefault(true);
    connect(confirm, &QPushButton::clicked, this, [this] { finish(state_.confirmAnswer()); });
    bar->addWidget(confirm);
    v->addLayout(bar);
    body_->addWidget(content_);
}

// The dialog lives on the stack and exec() blocks until it closes, so the answer is copied out on
// return. The result of exec() is not needed: answer() is empty unless finish() ran.
std::optional<std::vector<AddonChoice>> showAddonsPicker(QWidget* context, QColor accent, std::vector<AddonGroup> groups,
                                                         std::string itemName, AddonsPickerOptions options) {
    AddonsPickerDialog dialog(AddonsPickerState(std::move(groups), std::move(itemName), std::move(options)), accent, context);
    dialog.exec();
    return dialog.answer();
}

// Caption, icon and tint follow one flag read at construction, so a line whose item gains or loses
// optional groups needs a new button.
LineAddonsButton::LineAddonsButton(bool hasOptionalGroups, QColor accent, QWidget* parent)
    : QPushButton(trq(lineAddonsButtonCaption(hasOptionalGroups)), parent) {
    setIcon(kitIcon(hasOptionalGroups ? "list-details" : "notebook", accent));
    setToolTip(trq(kLineAddonsTooltip));
    if (hasOptionalGroups)
        setStyleSheet(QString("QPushButton { background: %1; border-radius: 6px; padding: 2px 8px; }")
                          .arg(cssColor(themedTint(this, accent, 0.12))));
}

}  // namespace tesvar
