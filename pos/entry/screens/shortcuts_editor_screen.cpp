/*
 * Shows the items as rows with a tick box, an order field and picture buttons, and turns clicks on
 * them into calls on state_, which does the filtering and saving. Control runs in a circle: a
 * handler changes state_, then rebuild() throws away the chips and rows and draws them again from
 * state_, so the widgets hold no data of their own. Handlers that sit on a widget rebuild()
 * replaces must let that widget outlive the click, so they queue the redraw or rely on deferred
 * deletion. The search field and the top buttons are made once in the constructor and survive
 * every redraw.
 */
#include "pos/entry/screens/shortcuts_editor_screen.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "core/text/translation.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/icons.h"

namespace tesvar {

// gateway_ is initialised before state_ because the header declares it first; state_ takes the raw
// pointer from the member, as the parameter has already been moved from. The same order makes
// state_ go before gateway_ on destruction.
ShortcutsEditorScreen::ShortcutsEditorScreen(std::shared_ptr<DataGateway> gateway, InventoryContext context, QColor accent, QWidget* parent)
    : QWidget(parent), gateway_(std::move(gateway)), state_(gateway_.get(), std::move(context)), accent_(accent) {
    setLayoutDirection(Qt::RightToLeft);
    // confirm and pickPicture are set before any button can fire, and a test may assign its own
    // afterwards. A cancelled file dialog gives an empty string, which pickPictureFor() takes as
    // no choice.
    confirm = [this](const std::string& question) { return confirmDialog(this, question, std::string(kShortcutsTitle)); };
    pickPicture = [this] {
        const QString picked = QFileDialog::getOpenFileName(this, trq("صور"), {},
                                                            trq("صور") + QStringLiteral(" (*.png *.jpg *.jpeg *.webp *.gif *.bmp)"));
        return picked.toStdString();
    };
    auto* v = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    search_ = new QLineEdit;
    search_->setPlaceholderText(trq("بحث بالاسم أو اللاتيني أو الرمز أو الباركود"));
    // Each keystroke filters and redraws at once. That is possible directly from the signal
    // because the search field is not among the widgets rebuild() deletes.
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
        state_.search = text.toStdString();
        rebuild();
    });
    top->addWidget(search_, 2);
    showAll_ = new QPushButton;
    connect(showAll_, &QPushButton::clicked, this, [this] {
        state_.showAll = !state_.showAll;
        rebuild();
    });
    top->addWidget(showAll_);
    auto* on = new QPushButton(kitIcon("list-check"), trq("تفعيل المعروض"));
    connect(on, &QPushButton::clicked, this, [this] { bulk(true); });
    top->addWidget(on);
    auto* off = new QPushButton(kitIcon("x"), trq("إلغاء المعروض"));
    connect(off, &QPushButton::clicked, this, [this] { bulk(false); });
    top->addWidget(off);
    top->addStretch(1);
    count_ = new QLabel;
    top->addWidget(count_);
    v->addLayout(top);
    chips_ = new QHBoxLayout;
    v->addLayout(chips_);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    rowsHost_ = new QWidget;
    rows_ = new QVBoxLayout(rowsHost_);
    rows_->setSpacing(0);
    scroll->setWidget(rowsHost_);
    v->addWidget(scroll, 1);
    // A failed load is shown as a toast and the screen still opens; the rebuild() below then draws
    // from whatever state_ holds.
    try {
        state_.load();
    } catch (const std::exception& e) {
        showToast(this, errorText(e), true);
    }
    rebuild();
}

// The redraw is needed after a failure too: a tick box has already flipped under the user's click,
// and drawing it again from the unchanged item puts it back.
void ShortcutsEditorScreen::report(const std::optional<std::string>& error) {
    if (error) showToast(this, *error, true);
    rebuild();
}

void ShortcutsEditorScreen::bulk(bool on) {
    // With nothing listed there is no question and no write. An empty `confirm` function means go
    // ahead without asking.
    if (state_.listed().empty()) return;
    if (confirm && !confirm(state_.bulkQuestion(on))) return;
    const auto outcome = state_.bulkToggle(on);
    report(outcome.error);
}

void ShortcutsEditorScreen::pickPictureFor(std::int64_t itemId) {
    const std::string picked = pickPicture ? pickPicture() : std::string();
    if (picked.empty()) return;
    report(state_.setPicture(itemId, picked));
}

void ShortcutsEditorScreen::rebuild() {
    // The button names the mode now in force, not the one a click would bring.
    showAll_->setText(trq(state_.showAll ? "الكل" : "الظاهرة فقط"));
    showAll_->setIcon(kitIcon(state_.showAll ? "layout-grid" : "filter"));
    count_->setText(trq(state_.countText()));

    // takeAt() hands over the layout item but not its widget, so both are deleted; the trailing
    // stretch has no widget and deleting null does nothing. Chips die at once here, so this must
    // not run inside a chip's own click handler.
    while (auto* item = chips_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (!state_.groupChips().empty()) {
        auto chip = [this](const std::string& name, std::optional<std::int64_t> group) {
            auto* b = new QPushButton(trq(name));
            b->setCheckable(true);
            // Two empty optionals compare equal, so the first chip is checked when no group is
            // selected.
            b->setChecked(state_.selectedGroup == group);
            connect(b, &QPushButton::clicked, this, [this, group] {
                state_.selectedGroup = group;
                // Queued, so that the clicked chip has returned from its signal before rebuild()
                // deletes it.
                QMetaObject::invokeMethod(this, [this] { rebuild(); }, Qt::QueuedConnection);
            });
            chips_->addWidget(b);
        };
        chip("الكل", std::nullopt);
        for (const auto& g : state_.groupChips()) chip(g.name, g.id);
        chips_->addStretch(1);
    }

    // Rows go with deleteLater() because pickPictureFor() can reach this loop straight from the
    // click of a button that sits in one of these rows.
    while (auto* item = rows_->takeAt(0)) {
        if (item->widget()) item->widget()->deleteLater();
        delete item;
    }
    const auto listed = state_.listed();
    if (listed.empty()) {
        auto* none = new QLabel(trq(std::string(kNoMatchingItems)));
        none->setAlignment(Qt::AlignCenter);
        rows_->addWidget(none);
        rows_->addStretch(1);
        return;
    }
    int shown = 0;
    for (const Item& item : listed) {
        // The limit is on drawing only. With 650 matches 400 rows appear, while bulk() works from
        // state_.listed() and so asks about and covers all 650.
        if (++shown > kRowsShown) break;
        const std::int64_t id = item.id.value_or(0);
        auto* row = new QFrame;
        row->setFrameShape(QFrame::NoFrame);
        if (!item.show_in_pos) row->setStyleSheet("QFrame { background: #f1f1f1; }");
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(8, 4, 8, 4);
        auto* box = new QCheckBox;
        box->setChecked(item.show_in_pos);
        // clicked() fires on user action and not on setChecked(), so drawing the rows saves
        // nothing. The save runs at once; only the report and redraw are queued.
        connect(box, &QCheckBox::clicked, this, [this, id](bool value) {
            const auto error = state_.toggle(id, value);
            QMetaObject::invokeMethod(this, [this, error] { report(error); }, Qt::QueuedConnection);
        });
        h->addWidget(box);
        auto* picture = new QLabel;
        picture->setPixmap(kitIcon(item.image_path && !item.image_path->empty() ? "file-check" : "file-plus").pixmap(28, 28));
        h->addWidget(picture);
        auto* code = new QLabel(trq(item.code));
        QFont bold = code->font();
        bold.setBold(true);
        code->setFont(bold);
        h->addWidget(code);
        auto* names = new QVBoxLayout;
        auto* name = new QLabel(trq(item.name));
        name->setFont(bold);
        name->setWordWrap(true);
        names->addWidget(name);
        if (item.name_lat && !item.name_lat->empty()) {
            auto* latin = new QLabel(trq(*item.name_lat));
            latin->setStyleSheet("color: gray;");
            names->addWidget(latin);
        }
        h->addLayout(names, 1);
        auto* price = new QLabel(qs(formatAmount(itemPriceForLevel(item, 1))));
        price->setFont(bold);
        price->setStyleSheet(QStringLiteral("color: %1;").arg(accent_.name()));
        h->addWidget(price);
        // 0 stands for no order and is drawn as an empty field, and an empty field is saved as 0
        // again.
        auto* order = new QLineEdit(item.pos_sort ? QString::number(item.pos_sort) : QString());
        order->setPlaceholderText(trq("ترتيب"));
        order->setFixedWidth(72);
        order->setAlignment(Qt::AlignCenter);
        // Only Enter saves. Text typed without it is lost at the next rebuild(), which fills the
        // field from the item.
        connect(order, &QLineEdit::returnPressed, this, [this, id, order] {
            const auto error = state_.setOrder(id, order->text().toStdString());
            QMetaObject::invokeMethod(this, [this, error] { report(error); }, Qt::QueuedConnection);
        });
        h->addWidget(order);
        auto* pick = new QPushButton(kitIcon("folder-open"), {});
        pick->setToolTip(trq("صورة الاختصار"));
        connect(pick, &QPushButton::clicked, this, [this, id] { pickPictureFor(id); });
        h->addWidget(pick);
        if (item.image_path && !item.image_path->empty()) {
            auto* remove = new QPushButton(kitIcon("trash", QColor("#c0392b")), {});
            remove->setToolTip(trq("حذف الصورة"));
            connect(remove, &QPushButton::clicked, this, [this, id] {
                const auto error = state_.clearPicture(id);
                QMetaObject::invokeMethod(this, [this, error] { report(error); }, Qt::QueuedConnection);
            });
            h->addWidget(remove);
        }
        rows_->addWidget(row);
        auto* line = new QFrame;
        line->setFrameShape(QFrame::HLine);
        line->setStyleSheet("color: #e5e5e5;");
        rows_->addWidget(line);
    }
    rows_->addStretch(1);
}

}  // namespace tesvar
