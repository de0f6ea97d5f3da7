/*
 * Draws the bills of materials screen from BillsOfMaterialsState and sends the user's actions back
 * to it. Actions that change what is laid out go through act, which runs them on the state, shows
 * the resulting toast and rebuilds the whole screen; typing in the card's fields writes to the
 * state directly, without a rebuild. Because a rebuild takes away the widget that was clicked,
 * clicks are queued and run only after the widget's own event handler has returned. Dialogs are
 * opened before act, so a cancelled one changes nothing.
 */
#include "inventory/screens/bom_screen.h"

#include <QCloseEvent>
#include <QDialog>
#include <QShortcut>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/format/numbers.h"
#include "core/text/translation.h"
#include "inventory/catalogue/item_service.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/leave_question.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/pickers.h"
#include "ui/widgets/state/colors.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {

namespace {

// A list entry that shows its bill when tapped, or when Enter or Space is pressed on it.
class BomEntry : public QFrame {
public:
    explicit BomEntry(std::function<void()> onTap) : onTap_(std::move(onTap)) {
        setCursor(Qt::PointingHandCursor);
        // Lets the entry take focus by Tab as well as by click; without focus it would receive no
        // key presses.
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        const int key = event->key();
        // A handled key stops here. Other keys go to the base class, which leaves them for the
        // parent widget.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) && onTap_) {
            onTap_();
            return;
        }
        QFrame::keyPressEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // The base handler still runs on this entry after the tap, so the action must not destroy
        // the entry at once. The screen passes a queued one for this reason.
        if (event->button() == Qt::LeftButton && onTap_) onTap_();
        QFrame::mouseReleaseEvent(event);
    }

private:
    std::function<void()> onTap_;
};

QString shown(const std::string& text) { return qs(tr(text)); }

// The item picker of the card: the catalogue search on the typed text, "code - name".
std::optional<Item> pickItem(QWidget* context, DataGateway* gateway, const InventoryContext& inventory,
                             const std::string& title, QColor accent) {
    SearchPickerOptions<Item> o;
    o.title = title;
    o.accent = accent;
    // The context is captured by copy, so the search does not depend on the caller's reference.
    // Each search builds its own service, and unit prices are left out because the label shows
    // only code and name.
    o.load = [gateway, inventory](const std::string& text) {
        ItemSearchOptions search;
        search.text = text;
        search.withUnitPrices = false;
        search.limit = 200;
        return ItemService(gateway, inventory).searchItems(search);
    };
    o.labelOf = [](const Item& item) { return item.code + " - " + tr(item.name); };
    return showSearchPicker(context, o);
}

}  // namespace

// The screen keeps its own gateway and context for the item picker, while the state takes over the
// arguments themselves.
BillsOfMaterialsScreen::BillsOfMaterialsScreen(std::shared_ptr<DataGateway> gateway, InventoryContext context,
                                               QColor accent, QWidget* parent)
    : QWidget(parent), gateway_(gateway), context_(context), state_(std::move(gateway), std::move(context)), accent_(accent) {
    host_ = new QVBoxLayout(this);
    auto* save = new QShortcut(QKeySequence::Save, this);
    // The shortcut exists apart from the save button and its enabled state, so it has to ask the
    // state itself whether saving is possible.
    connect(save, &QShortcut::activated, this, [this] {
        if (state_.canSave()) saveBom();
    });
    // The state is still loading at this point, so this first drawing shows only the progress bar.
    refresh();
    // The list is read after the first frame, so the screen opens at once.
    QMetaObject::invokeMethod(this, [this] { act([](BillsOfMaterialsState& s) { s.load(); }); }, Qt::QueuedConnection);
}

// Clearing the old toast first means that a toast found afterwards belongs to this action. An
// exception that escapes the state is shown as an error, and the screen is redrawn in either case,
// so it shows what the state holds even after a failure.
template <class Action>
void BillsOfMaterialsScreen::act(Action&& action) {
    state_.clearToast();
    try {
        action(state_);
    } catch (const std::exception& e) {
        showToast(this, e.what(), true);
    }
    if (const auto& toast = state_.toast()) showToast(this, toast->text, toast->error);
    refresh();
}

// True means the screen may be left: either nothing is unsaved or the user agreed to lose it.
bool BillsOfMaterialsScreen::confirmLeave() {
    if (!state_.hasUnsavedChanges()) return true;
    return confirmLeaveWork(this, std::string(BillsOfMaterialsState::kLeaveQuestion));
}

// Ignoring the event keeps the window open with the user's work in it.
void BillsOfMaterialsScreen::closeEvent(QCloseEvent* event) {
    if (confirmLeave()) event->accept();
    else event->ignore();
}

void BillsOfMaterialsScreen::startNewBom() { act([](BillsOfMaterialsState& s) { s.startNewBom(); }); }
void BillsOfMaterialsScreen::saveBom() { act([](BillsOfMaterialsState& s) { s.saveFromCard(); }); }

// The state is asked again because the click arrives through the event queue, after the button was
// drawn. The deletion itself runs only once the user has confirmed.
void BillsOfMaterialsScreen::confirmDeleteBom() {
    if (!state_.canDelete()) return;
    if (!confirmDialog(this, state_.deleteQuestion(), "تأكيد", "حذف", ButtonRole::destructive)) return;
    act([](BillsOfMaterialsState& s) { s.deleteShown(); });
}

// Without a bill on the card there is nothing to give a product to. A cancelled picker, or an item
// without an id, returns before act, so the card is not even redrawn.
void BillsOfMaterialsScreen::pickBomProduct() {
    if (!state_.shown()) return;
    auto item = pickItem(this, gateway_.get(), context_, "المادة المصنّعة", accent_);
    if (!item || !item->id) return;
    act([&](BillsOfMaterialsState& s) { s.pickProduct(*item->id, item->name); });
}

// A material is picked from the catalogue; any other kind is an expense, entered as a description
// and a value in a small dialog. Both end in act, which redraws the card with the new line.
void BillsOfMaterialsScreen::addBomLine(std::string_view kind) {
    if (!state_.shown()) return;
    if (kind == kBomMaterial) {
        auto item = pickItem(this, gateway_.get(), context_, "إضافة مادة أولية", accent_);
        if (!item || !item->id) return;
        act([&](BillsOfMaterialsState& s) { s.addMaterial(*item->id, item->name); });
        return;
    }
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("expenseDialog"));
    dialog.setWindowTitle(trq(bomLineKindLabel(kind)));
    dialog.setFixedWidth(340);
    auto* form = new QVBoxLayout(&dialog);
    auto* description = new AppTextField(AppTextFieldOptions{.autofocus = true});
    description->setObjectName(QStringLiteral("description"));
    auto* value = new AppTextField(AppTextFieldOptions{.numeric = true});
    value->setObjectName(QStringLiteral("value"));
    value->setText(QStringLiteral("0"));
    form->addWidget(new LabeledField("البيان", description, 80));
    form->addWidget(new LabeledField("القيمة", value, 80));
    const DialogButtonRow buttons = dialogButtonRow(&dialog, "إلغاء الأمر", "إضافة");
    form->addLayout(buttons.layout);
    if (dialog.exec() != QDialog::Accepted) return;
    // The dialog lives on the stack until this method returns, so its fields can still be read
    // after it was accepted. The value is passed on as typed text.
    act([&, k = std::string(kind)](BillsOfMaterialsState& s) {
        s.addExpense(k, description->text().toStdString(), value->text().toStdString());
    });
}

// Rebuilds everything from the state and keeps no widget from one drawing to the next. Pointers to
// widgets must therefore not be held across a call, and whatever has to survive belongs in the
// state.
void BillsOfMaterialsScreen::refresh() {
    clearLayout(host_);
    if (state_.loading()) {
        // A range from 0 to 0 makes Qt show a busy indicator without a percentage, as the length
        // of the load is not known.
        auto* progress = new QProgressBar;
        progress->setRange(0, 0);
        host_->addWidget(progress);
        host_->addStretch();
        return;
    }
    // Wraps an action so that a click only posts it to the event loop. Run directly, it would
    // rebuild the screen while the clicked button is still handling its signal. With the screen as
    // context object, Qt drops the posted call if the screen is destroyed first.
    auto queued = [this](std::function<void()> f) {
        return [this, f = std::move(f)] { QMetaObject::invokeMethod(this, f, Qt::QueuedConnection); };
    };
    auto* bar = new ActionBar;
    auto addButton = [&](const char* icon, const char* label, const char* name, bool enabled, QColor colour,
                         std::function<void()> f) {
        auto* b = new ActionBarButton(kitIcon(icon, colour), label, queued(std::move(f)), colour, enabled);
        b->setObjectName(QString::fromLatin1(name));
        bar->addWidget(b);
    };
    addButton("plus", "نموذج جديد", "newBom", state_.canEdit(), accent_, [this] { startNewBom(); });
    addButton("device-floppy", "حفظ", "saveBom", state_.canSave(), accent_, [this] { saveBom(); });
    addButton("trash", "حذف", "deleteBom", state_.canDelete(), kRemoveMarkColor, [this] { confirmDeleteBom(); });
    bar->addStretch();
    host_->addWidget(bar);

    // One widget holds both panels, so the next redraw's clearLayout takes all of them away.
    auto* panels = new QWidget;
    auto* row = new QHBoxLayout(panels);
    row->setContentsMargins(0, 0, 0, 0);

    auto* list = new QWidget;
    auto* entries = new QVBoxLayout(list);
    entries->setSpacing(0);
    if (state_.boms().empty()) entries->addWidget(new EmptyStateView("لا توجد نماذج"));
    for (const BillOfMaterials& bom : state_.boms()) {
        const std::int64_t id = bom.id.value_or(0);
        // The id is captured by value, not the bill, because the list this loop walks may be
        // replaced before the click is handled.
        auto* entry = new BomEntry(queued([this, id] { act([id](BillsOfMaterialsState& s) { s.showBom(id); }); }));
        entry->setObjectName(QStringLiteral("bom-%1").arg(id));
        const bool current = state_.isShown(bom);
        // The selector names this one entry, so the border and background do not spread to the
        // labels inside it. The shown bill gets the accent colour at alpha 40 of 255, about 16
        // percent, written as the leading 28 of a hex ARGB colour.
        entry->setStyleSheet(QStringLiteral("#bom-%1 { border-bottom: 1px solid palette(mid); %2 }")
                                 .arg(id)
                                 .arg(current ? QStringLiteral("background: %1;").arg(QColor(accent_.red(), accent_.green(), accent_.blue(), 40).name(QColor::HexArgb))
                                              : QString()));
        auto* texts = new QVBoxLayout(entry);
        auto* title = new QLabel(shown(bom.name));
        title->setObjectName(QStringLiteral("title"));
        QFont font = title->font();
        font.setBold(true);
        title->setFont(font);
        auto* subtitle = new QLabel(shown(BillsOfMaterialsState::listSubtitle(bom)));
        subtitle->setObjectName(QStringLiteral("subtitle"));
        subtitle->setStyleSheet(QStringLiteral("color: grey;"));
        texts->addWidget(title);
        texts->addWidget(subtitle);
        entries->addWidget(entry);
    }
    entries->addStretch();
    auto* listScroll = new QScrollArea;
    listScroll->setWidgetResizable(true);
    listScroll->setWidget(list);
    auto* listCard = new SectionCard("نماذج التصنيع", listScroll, accent_);
    listCard->setObjectName(QStringLiteral("bomList"));
    listCard->setFixedWidth(300);
    row->addWidget(listCard);

    auto* cardScroll = new QScrollArea;
    cardScroll->setWidgetResizable(true);
    cardScroll->setWidget(buildCard());
    row->addWidget(cardScroll, 1);
    host_->addWidget(panels, 1);
}

// Builds the right-hand panel from top to bottom: header fields, lines, then the cost estimate
// when the state has one. With no bill shown it returns a placeholder. The caller puts the
// returned widget in a scroll area, which owns it from then on.
QWidget* BillsOfMaterialsScreen::buildCard() {
    auto* area = new QWidget;
    area->setObjectName(QStringLiteral("bomCard"));
    auto* column = new QVBoxLayout(area);
    const auto& bom = state_.shown();
    if (!bom) {
        auto* empty = new SectionCard("بطاقة نموذج تصنيع", new EmptyStateView("اختر نموذجاً أو أنشئ نموذجاً جديداً"), accent_);
        column->addWidget(empty);
        column->addStretch();
        return area;
    }
    column->addWidget(new HintNote("النموذج وصفة تُكتب مرة: ماذا يدخل وماذا يخرج. ولا يُصرف مخزون ولا يُقيَّد شيء بحفظه — "
                                   "الصرف والإدخال يقعان عند «أمر التشغيل».",
                                   accent_));

    // The header fields write into the state as they are typed.
    auto textField = [](const std::string& value, bool numeric, std::string* target, const char* name) {
        // The callback writes through a pointer to a text member of state_, which stays in place
        // while field widgets come and go with each redraw. It bypasses act on purpose: a redraw
        // per keystroke would remove the field under the cursor.
        auto* f = new AppTextField(AppTextFieldOptions{.numeric = numeric,
                                                       .onChanged = [target](const QString& t) { *target = t.toStdString(); }});
        f->setObjectName(QString::fromLatin1(name));
        f->setText(qs(value));
        return f;
    };
    auto* header = new QWidget;
    auto* fields = new QVBoxLayout(header);
    auto* names = new QHBoxLayout;
    names->addWidget(new LabeledField("الرمز", textField(state_.code, false, &state_.code, "code"), 60));
    names->addWidget(new LabeledField("الاسم", textField(state_.name, false, &state_.name, "name"), 60), 1);
    fields->addLayout(names);
    auto* product = new QHBoxLayout;
    // A bill may still be without a product here; a run of such a bill is refused.
    auto* productName = new QLabel(bom->itemId ? shown(bom->itemName) : trq("غير محدّدة"));
    productName->setObjectName(QStringLiteral("productName"));
    auto* pick = new QToolButton;
    pick->setObjectName(QStringLiteral("pickProduct"));
    pick->setIcon(kitIcon("search"));
    pick->setToolTip(trq("المادة المصنّعة"));
    // Queued like the other clicks: picking a product ends in a redraw that removes this very
    // button.
    connect(pick, &QToolButton::clicked, this, [this] { QMetaObject::invokeMethod(this, [this] { pickBomProduct(); }, Qt::QueuedConnection); });
    auto* productBox = new QWidget;
    auto* productRow = new QHBoxLayout(productBox);
    productRow->setContentsMargins(0, 0, 0, 0);
    productRow->addWidget(productName, 1);
    productRow->addWidget(pick);
    product->addWidget(new LabeledField("المادة المصنّعة", productBox, 110,
                                        "الصنف الذي يخرج جاهزاً. لا بدّ أن يكون معرَّفاً في دليل المواد أولاً، وبدونه يُرفض تنفيذ الأمر."));
    fields->addLayout(product);
    auto* numbers = new QHBoxLayout;
    numbers->addWidget(new LabeledField("الكمية المنتجة", textField(state_.outQtyText, true, &state_.outQtyText, "outQty"), 100,
                                        "كم وحدة تخرج من تنفيذ الوصفة مرة واحدة. تُقسَم عليها التكلفة، فإن أخطأتَ فيها أخطأ سعر البيع."));
    numbers->addWidget(new LabeledField("عامل التقسيم", textField(state_.divideFactorText, true, &state_.divideFactorText, "divideFactor"), 90,
                                        "اتركه ١ غالباً. استعمله حين تخرج الوصفة وحدة كبيرة ومخزونك يمشي بالصغيرة: كرتون فيه ١٢ حبة ← الكمية ١ والعامل ١٢."));
    numbers->addWidget(new LabeledField("نفقات ثابتة", textField(state_.fixedCostText, true, &state_.fixedCostText, "fixedCost"), 90,
                                        "تُضاف لكل مرة تنفيذ ثم تُضرب في كمية الأمر. المصروف المقطوع مهما كبرت الدفعة سجّله سند صرف."));
    fields->addLayout(numbers);
    column->addWidget(new SectionCard("بطاقة النموذج", header, accent_));

    column->addWidget(new HintNote("المواد الأولية لا تُكتب لها أسعار — تُقيَّم من تكلفتها في المخزون وقت التنفيذ، فتتبع سعر "
                                   "شرائك الفعلي. أما النفقات (أجور · كهرباء · تغليف) فتُكتب قيمتها هنا.",
                                   accent_));

    // The lines, each with its kind, its text, one number and a delete icon.
    std::vector<QWidget*> lineButtons;
    for (auto [kind, label, name] : {std::tuple{kBomMaterial, "مادة", "addMaterial"},
                                     std::tuple{kBomDirect, "نفقة مباشرة", "addDirect"},
                                     std::tuple{kBomIndirect, "نفقة غير مباشرة", "addIndirect"}}) {
        auto* b = new QPushButton(kitIcon("plus", accent_), trq(label));
        b->setObjectName(QString::fromLatin1(name));
        // The kind is copied into a string owned by the callback, and again into the queued call,
        // so the text is still there when addBomLine receives a view of it.
        connect(b, &QPushButton::clicked, this, [this, k = std::string(kind)] {
            QMetaObject::invokeMethod(this, [this, k] { addBomLine(k); }, Qt::QueuedConnection);
        });
        lineButtons.push_back(b);
    }
    auto* lines = new QWidget;
    auto* lineRows = new QVBoxLayout(lines);
    if (bom->lines.empty()) lineRows->addWidget(new EmptyStateView("أضف المواد الأولية والنفقات"));
    for (std::size_t i = 0; i < bom->lines.size(); ++i) {
        const BomLine& line = bom->lines[i];
        auto* r = new QWidget;
        r->setObjectName(QStringLiteral("line-%1").arg(i));
        auto* h = new QHBoxLayout(r);
        h->setContentsMargins(0, 0, 0, 0);
        auto* kindLabel = new QLabel(trq(bomLineKindLabel(line.kind)));
        kindLabel->setFixedWidth(110);
        kindLabel->setStyleSheet(QStringLiteral("color: %1;").arg(line.isMaterial() ? accent_.name() : QStringLiteral("grey")));
        h->addWidget(kindLabel);
        h->addWidget(new QLabel(shown(BillsOfMaterialsState::lineText(line))), 1);
        // Goes straight to the state without act, for the same reason as the header fields: the
        // number must remain editable while it is typed.
        auto* number = new AppTextField(AppTextFieldOptions{
            .numeric = true, .onChanged = [this, i](const QString& t) { state_.setLineNumber(i, t.toStdString()); }});
        number->setObjectName(QStringLiteral("number"));
        number->setText(qs(BillsOfMaterialsState::lineNumberText(line)));
        number->setFixedWidth(110);
        h->addWidget(number);
        auto* del = new QToolButton;
        del->setObjectName(QStringLiteral("removeLine"));
        del->setIcon(kitIcon("trash", kRemoveMarkColor));
        del->setToolTip(trq("حذف"));
        // Removal changes the indexes of the lines below it, so it does go through act, queued
        // until this button has finished its click.
        connect(del, &QToolButton::clicked, this, [this, i] {
            QMetaObject::invokeMethod(this, [this, i] { act([i](BillsOfMaterialsState& s) { s.removeLine(i); }); },
                                      Qt::QueuedConnection);
        });
        h->addWidget(del);
        lineRows->addWidget(r);
    }
    column->addWidget(new SectionCard("المواد والنفقات", lines, accent_, lineButtons));

    // The state may have no estimate, in which case the panel is left out entirely.
    if (const auto& e = state_.estimate()) {
        auto* panel = new QWidget;
        auto* v = new QVBoxLayout(panel);
        auto* tiles = new QHBoxLayout;
        for (auto [label, value, name, strong] : {std::tuple{"المواد", e->materials, "materials", false},
                                                  std::tuple{"النفقات", e->expenses, "expenses", false},
                                                  std::tuple{"الإجمالي", e->total, "total", false},
                                                  std::tuple{"تكلفة الوحدة", e->unitCost, "unitCost", true}}) {
            auto* tile = new QFrame;
            tile->setFrameShape(QFrame::StyledPanel);
            auto* t = new QVBoxLayout(tile);
            t->addWidget(new TrText(label));
            auto* amount = new QLabel(qs(formatAmount(value)));
            amount->setObjectName(QString::fromLatin1(name));
            QFont f = amount->font();
            f.setBold(true);
            // The unit cost is the figure to stand out: at a base of 10 points it is drawn at 14,
            // and in the accent colour.
            if (strong) f.setPointSizeF(f.pointSizeF() * 1.4);
            amount->setFont(f);
            if (strong) amount->setStyleSheet(QStringLiteral("color: %1;").arg(accent_.name()));
            t->addWidget(amount);
            tiles->addWidget(tile);
        }
        v->addLayout(tiles);
        v->addWidget(new HelpCaption(std::string(BillsOfMaterialsState::kUnitCostRule)));
        v->addWidget(new HelpCaption("هذا رقم اليوم بأسعار المخزون الحالية — والتكلفة الفعلية تُحتسب لحظة التنفيذ."));
        auto* card = new SectionCard("التكلفة التقديرية للوحدة المنتجة", panel, accent_);
        card->setObjectName(QStringLiteral("estimate"));
        column->addWidget(card);
    }
    // Takes up the spare height, so the cards keep to the top and are not stretched to fill the
    // area.
    column->addStretch();
    return area;
}

}  // namespace tesvar
