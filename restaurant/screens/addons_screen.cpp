/*
 * Draws the add-on groups beside the selected group's add-ons and links, and carries out the
 * user's changes. A click leads, through a dialog where there is one, to a public method that
 * checks the right and hands its work to write(). A successful write normally ends in reload(),
 * which fetches through state_, applies the result and has rebuild() replace the whole content
 * widget. running_ goes up before each runWithFeedback call and comes down first thing in its
 * continuation.
 */
#include "restaurant/screens/addons_screen.h"

#include <QCheckBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/text/translation.h"
#include "inventory/catalogue/item_service.h"
#include "ui/widgets/action_runner.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/kit_labels.h"
#include "ui/widgets/pickers.h"
#include "ui/widgets/theme.h"

namespace tesvar {
namespace {

const QColor kAddonsDanger("#9A3B2E");

// Builds a framed card and hands back two layouts through the reference parameters: actions is the
// header row, where the stretching title pushes later buttons to the far side, and inner takes the
// remaining height for rows. Both belong to the card, which the caller places in a layout.
QFrame* addonsCard(const QString& title, QVBoxLayout*& inner, QHBoxLayout*& actions) {
    auto* card = new QFrame;
    card->setFrameShape(QFrame::StyledPanel);
    auto* v = new QVBoxLayout(card);
    auto* head = new QHBoxLayout;
    auto* label = new QLabel(title);
    setTextRole(label, TextRole::title);
    head->addWidget(label, 1);
    actions = head;
    v->addLayout(head);
    inner = new QVBoxLayout;
    v->addLayout(inner, 1);
    return card;
}

// A null trailing widget is left out. The top layout must stay a QHBoxLayout, because the link
// rows in rebuild() cast row->layout() to that type.
QWidget* addonsRow(const QString& title, const QString& subtitle, QWidget* trailing, std::optional<QColor> subtitleColour = {}) {
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(kSpaceS, kSpaceXs, kSpaceS, kSpaceXs);
    auto* texts = new QVBoxLayout;
    texts->addWidget(kitLabel(LabelRole::value, title));
    auto* sub = kitLabel(LabelRole::value, subtitle);
    if (subtitleColour) sub->setStyleSheet(QString("color: %1;").arg(cssColor(*subtitleColour)));
    else setTextTone(sub, Tone::muted);
    texts->addWidget(sub);
    h->addLayout(texts, 1);
    if (trailing) h->addWidget(trailing);
    return row;
}

}  // namespace

// The gateway is copied into gateway_, not moved, because state_ is initialised from the same
// parameter afterwards and would otherwise get an empty pointer. body_ must exist before
// rebuild(), which runs ahead of reload() so that the screen has content during the first fetch.
AddonsScreen::AddonsScreen(std::shared_ptr<DataGateway> gateway, InventoryContext context, QColor accent, QWidget* parent)
    : QWidget(parent), gateway_(gateway), context_(std::move(context)), state_(gateway), accent_(accent) {
    body_ = new QVBoxLayout(this);
    body_->setContentsMargins(kSpaceL, kSpaceL, kSpaceL, kSpaceL);
    rebuild();
    reload();
}

// A refusal is reported here by a toast, so callers just return. The dialog openers ask before
// showing a form, and the method that saves asks again, so a right lost in between still stops the
// change.
bool AddonsScreen::allowed() {
    if (context_.allowed("items.edit")) return true;
    showToast(this, std::string(kNoItemsEditRight), true);
    return false;
}

// The id to select is worked out before the work starts and passed along by value. A failed fetch
// delivers no data: apply() is skipped and state_ keeps the earlier groups, but rebuild() still
// runs and brings the widgets back in line with state_.
void AddonsScreen::reload(std::optional<std::int64_t> groupId) {
    ++running_;
    const auto wanted = state_.idToSelect(groupId);
    AddonsScreenState* state = &state_;
    runWithFeedback(this, [state, wanted] { return state->fetch(wanted); }, {},
                    std::function<void(std::optional<AddonsScreenData>)>([this](std::optional<AddonsScreenData> data) {
                        --running_;
                        if (data) state_.apply(std::move(*data));
                        rebuild();
                    }));
}

// Calls then only if the work succeeded; after a failure no reload follows and the content stays
// as drawn. The type of then follows from what work returns: a bool result needs a continuation
// taking bool, no result one without parameters.
template <class F>
void AddonsScreen::write(F work, typename addons_screen_detail::Then<decltype(std::declval<F&>()())>::type then) {
    using R = decltype(work());
    ++running_;
    // Work without a result needs its own branch: std::optional<void> is not a valid type, so
    // success arrives as a plain bool.
    if constexpr (std::is_void_v<R>) {
        runWithFeedback(this, std::move(work), {}, std::function<void(bool)>([this, then](bool ok) {
                            --running_;
                            if (ok) then();
                        }));
    } else {
        runWithFeedback(this, std::move(work), {}, std::function<void(std::optional<R>)>([this, then](std::optional<R> value) {
                            --running_;
                            // Tests whether a result arrived, not the result itself. When the work
                            // in linkItem() returns false, value holds false, the test passes and
                            // then(false) runs; only a failed call, which has no value, stops
                            // here.
                            if (value) then(*value);
                        }));
    }
}

void AddonsScreen::saveGroup(const AddonGroupForm& form, bool editing) {
    if (!allowed()) return;
    const AddonGroup* selected = state_.selected();
    // A copy of the group as loaded, taken now because the selection may have changed by the time
    // the work runs. With editing set but nothing selected, it stays empty, the same as for a new
    // group.
    const std::optional<AddonGroup> loaded = editing && selected ? std::optional<AddonGroup>(*selected) : std::nullopt;
    AddonsScreenState* state = &state_;
    write([state, form, loaded] { return state->saveGroup(form, loaded); }, [this](std::optional<std::int64_t> id) {
        if (id) reload(*id);
    });
}

// Needs a selected group, since the add-on is saved under its id. That id is read before the work
// starts, so a later change of selection cannot move the add-on to another group. An empty editing
// stands for a new add-on, and a result of false skips the reload.
void AddonsScreen::saveAddon(const AddonForm& form, std::optional<Addon> editing) {
    if (!allowed() || !state_.selected()) return;
    const std::int64_t groupId = state_.selected()->id;
    AddonsScreenState* state = &state_;
    write([state, form, groupId, editing] { return state->saveAddon(form, groupId, editing); }, [this](bool saved) {
        if (saved) reload();
    });
}

// Deletes without asking first, unlike deleteSelectedGroup(). The work returns nothing, so write()
// takes its void branch.
void AddonsScreen::deleteAddon(std::int64_t addonId) {
    if (!allowed()) return;
    AddonsScreenState* state = &state_;
    write([state, addonId] { state->deleteAddon(addonId); }, [this] { reload(); });
}

void AddonsScreen::deleteLink(std::int64_t linkId) {
    if (!allowed()) return;
    AddonsScreenState* state = &state_;
    write([state, linkId] { state->deleteLink(linkId); }, [this] { reload(); });
}

void AddonsScreen::deleteSelectedGroup(bool confirmed) {
    if (!allowed() || !state_.selected()) return;
    // Passing confirmed as true skips the question; the delete button passes false. The conditions
    // run left to right, so the message is built only when the dialog is really needed.
    if (!confirmed && !confirmDialog(this, state_.deleteGroupMessage(), "حذف مجموعة إضافات", "حذف", ButtonRole::destructive)) return;
    const std::int64_t id = state_.selected()->id;
    AddonsScreenState* state = &state_;
    write([state, id] { state->deleteGroup(id); }, [this, id] {
        // The group is gone: the reload falls back to the first remaining one.
        reload(id);
    });
}

// A false result means that no link was written, which the toast tells the user; the reload
// follows in both cases.
void AddonsScreen::linkItem(std::int64_t itemId) {
    if (!allowed() || !state_.selected()) return;
    const std::int64_t groupId = state_.selected()->id;
    AddonsScreenState* state = &state_;
    write([state, groupId, itemId] { return state->linkItem(groupId, itemId); }, [this](bool written) {
        if (!written) showToast(this, kAddonLinkExists, false);
        reload();
    });
}

void AddonsScreen::linkItemGroup(std::int64_t itemGroupId) {
    if (!allowed() || !state_.selected()) return;
    const std::int64_t groupId = state_.selected()->id;
    AddonsScreenState* state = &state_;
    write([state, groupId, itemGroupId] { return state->linkItemGroup(groupId, itemGroupId); }, [this](bool) { reload(); });
}

// Starts from state_ alone on each pass instead of updating widgets in place. It ends in one of
// three ways: a busy bar while loading, a hint when there are no groups, or the group list, with
// details beside it if a group is selected.
void AddonsScreen::rebuild() {
    if (content_) {
        // Leaving the layout does not hide the widget or take it from its parent, hence hide().
        // deleteLater() waits for the event loop, so a button of the old content is not destroyed
        // while its own signal is being handled.
        body_->removeWidget(content_);
        content_->hide();
        content_->deleteLater();
    }
    content_ = new QWidget;
    auto* v = new QVBoxLayout(content_);
    v->setContentsMargins(0, 0, 0, 0);
    body_->addWidget(content_);
    if (state_.loading()) {
        auto* progress = new QProgressBar;
        progress->setRange(0, 0);
        v->addWidget(progress);
        v->addStretch(1);
        return;
    }
    // May be null, and is used only during this pass, as a later apply() may replace the group it
    // points to. The handlers below capture ids or copies, or look the selection up again when
    // clicked.
    const AddonGroup* selected = state_.selected();

    auto* strip = new QHBoxLayout;
    auto* add = new QPushButton(kitIcon("plus"), trq("مجموعة إضافات"));
    add->setObjectName("addonsNewGroup");
    setButtonRole(add, ButtonRole::primary);
    connect(add, &QPushButton::clicked, this, [this] { openGroupDialog(false); });
    strip->addWidget(add);
    if (selected) {
        auto* edit = new QPushButton(kitIcon("pencil"), trq("تعديل المجموعة"));
        connect(edit, &QPushButton::clicked, this, [this] { openGroupDialog(true); });
        strip->addWidget(edit);
        auto* del = new QPushButton(kitIcon("trash"), trq("حذف المجموعة"));
        setButtonRole(del, ButtonRole::destructive);
        connect(del, &QPushButton::clicked, this, [this] { deleteSelectedGroup(false); });
        strip->addWidget(del);
    }
    strip->addStretch(1);
    auto* hint = new QLabel(trq("الإضافات تظهر تلقائياً عند بيع الصنف المرتبط بها في نقطة البيع والمطاعم"));
    setTextTone(hint, Tone::muted);
    strip->addWidget(hint);
    v->addLayout(strip);

    if (state_.groups().empty()) {
        auto* empty = new QLabel(trq("لا مجموعات إضافات — أنشئ مجموعة مثل «صلصات» ثم أضف إليها كتشب ومخلل واربطها بأصناف السندويتش"));
        empty->setObjectName("addonsEmpty");
        empty->setWordWrap(true);
        empty->setAlignment(Qt::AlignCenter);
        setTextTone(empty, Tone::muted);
        // The stretches share the spare height 1 to 2: of 300 free pixels, 100 go above the text
        // and 200 below.
        v->addStretch(1);
        v->addWidget(empty);
        v->addStretch(2);
        return;
    }

    auto* columns = new QHBoxLayout;
    // The groups.
    QVBoxLayout* groupRows = nullptr;
    QHBoxLayout* groupActions = nullptr;
    QFrame* groupsCard = addonsCard(trq("المجموعات"), groupRows, groupActions);
    groupsCard->setFixedWidth(250);
    for (const AddonGroup& g : state_.groups()) {
        auto* row = new QPushButton;
        row->setObjectName(QString("addonGroupRow%1").arg(g.id));
        row->setFlat(!selected || selected->id != g.id);
        row->setCheckable(true);
        // A click flips the check mark of a checkable button at once. The rebuild() at the end of
        // the reload draws the rows anew, so the mark follows state_ again even if the fetch
        // failed.
        row->setChecked(selected && selected->id == g.id);
        // QPushButton takes its size hint from its own text and icon, not from a layout put inside
        // it, so the row needs an explicit height for its two lines.
        row->setMinimumHeight(48);
        auto* h = new QHBoxLayout(row);
        auto* texts = new QVBoxLayout;
        texts->addWidget(kitLabel(LabelRole::value, trq(g.name)));
        // The parts add up in order: a required group with 3 add-ons and a single choice reads "3
        // إضافة · إلزامية · اختيار واحد", while an optional one with multiple choice shows just
        // the count.
        QString sub = QString::number(g.addons.size()) + trq(" إضافة");
        if (g.isRequired) sub += trq(" · إلزامية");
        if (!g.isMulti) sub += trq(" · اختيار واحد");
        auto* subLabel = kitLabel(LabelRole::caption, sub);
        texts->addWidget(subLabel);
        h->addLayout(texts, 1);
        const int links = state_.linkCount(g.id);
        if (links > 0) {
            auto* linkIcon = new QLabel;
            linkIcon->setPixmap(kitIcon("plug-connected", QColor("#1B6E4B")).pixmap(16, 16));
            h->addWidget(linkIcon);
        }
        auto* linkLabel = new QLabel(links > 0 ? QString::number(links) : trq("غير مرتبطة"));
        linkLabel->setObjectName(QString("addonGroupLinks%1").arg(g.id));
        setTextTone(linkLabel, links > 0 ? Tone::success : Tone::warning);
        h->addWidget(linkLabel);
        connect(row, &QPushButton::clicked, this, [this, id = g.id] { reload(id); });
        groupRows->addWidget(row);
    }
    groupRows->addStretch(1);
    columns->addWidget(groupsCard);

    if (selected) {
        auto* detail = new QVBoxLayout;
        // Its add-ons.
        QVBoxLayout* addonRows = nullptr;
        QHBoxLayout* addonActions = nullptr;
        // The group's name keeps its own order inside the title in either language.
        QFrame* addonsBox = addonsCard(trq("إضافات «") + QChar(0x2068) + trq(selected->name) + QChar(0x2069) +
                                           qs(tesvar::tr("addons-title", "»")),
                                       addonRows, addonActions);
        auto* addAddon = new QPushButton(kitIcon("plus"), trq("إضافة"));
        connect(addAddon, &QPushButton::clicked, this, [this] { openAddonDialog(std::nullopt); });
        addonActions->addWidget(addAddon);
        if (selected->addons.empty()) {
            auto* none = new QLabel(trq("لا إضافات بعد"));
            setTextTone(none, Tone::muted);
            addonRows->addWidget(none);
        }
        for (const Addon& a : selected->addons) {
            auto* buttons = new QWidget;
            auto* bh = new QHBoxLayout(buttons);
            bh->setContentsMargins(0, 0, 0, 0);
            auto* edit = new QToolButton;
            edit->setIcon(kitIcon("pencil"));
            edit->setToolTip(trq("تعديل"));
            connect(edit, &QToolButton::clicked, this, [this, a] { openAddonDialog(a); });
            bh->addWidget(edit);
            auto* del = new QToolButton;
            del->setObjectName(QString("addonDelete%1").arg(a.id));
            del->setIcon(kitIcon("trash", kAddonsDanger));
            del->setToolTip(trq("حذف"));
            connect(del, &QToolButton::clicked, this, [this, id = a.id] { deleteAddon(id); });
            bh->addWidget(del);
            auto* row = addonsRow(trq(a.name), trq(AddonsScreenState::addonPriceText(a)), buttons);
            row->setObjectName(QString("addonRow%1").arg(a.id));
            addonRows->addWidget(row);
        }
        addonRows->addStretch(1);
        detail->addWidget(addonsBox, 1);

        // What it is linked to.
        QVBoxLayout* linkRows = nullptr;
        QHBoxLayout* linkActions = nullptr;
        QFrame* linksBox = addonsCard(trq("مرتبطة بـ"), linkRows, linkActions);
        auto* linkItemButton = new QPushButton(kitIcon("package"), trq("صنف"));
        connect(linkItemButton, &QPushButton::clicked, this, [this] { openItemPicker(); });
        linkActions->addWidget(linkItemButton);
        auto* linkGroupButton = new QPushButton(kitIcon("folder"), trq("مجموعة أصناف"));
        connect(linkGroupButton, &QPushButton::clicked, this, [this] { openItemGroupPicker(); });
        linkActions->addWidget(linkGroupButton);
        if (state_.links().empty()) {
            auto* none = new QLabel(trq("غير مرتبطة بشيء — لن تظهر في الكاشير"));
            setTextTone(none, Tone::muted);
            linkRows->addWidget(none);
        }
        for (const AddonLink& l : state_.links()) {
            auto* unlink = new QToolButton;
            unlink->setIcon(kitIcon("trash", kAddonsDanger));
            unlink->setToolTip(trq("إلغاء الربط"));
            connect(unlink, &QToolButton::clicked, this, [this, id = l.id] { deleteLink(id); });
            auto* row = addonsRow(trq(AddonsScreenState::linkTitle(l)), trq(AddonsScreenState::linkSubtitle(l)), unlink);
            auto* icon = new QLabel;
            icon->setPixmap(kitIcon(l.itemId ? "package" : "folder").pixmap(20, 20));
            // The cast holds because addonsRow() gives its row a QHBoxLayout. Index 0 puts the
            // icon before the text column, which keeps its stretch.
            static_cast<QHBoxLayout*>(row->layout())->insertWidget(0, icon);
            linkRows->addWidget(row);
        }
        linkRows->addStretch(1);
        detail->addWidget(linksBox, 1);
        columns->addLayout(detail, 1);
    }
    v->addLayout(columns, 1);
}

// Passes the form on to saveGroup() with the same editing flag. exec() blocks until the dialog
// closes; Cancel, Escape and the window's close button all count as not accepted, so nothing is
// saved.
void AddonsScreen::openGroupDialog(bool editing) {
    if (!allowed()) return;
    const AddonGroupForm start = state_.groupFormFor(editing);
    QDialog dialog(this);
    dialog.setWindowTitle(trq(editing ? "تعديل المجموعة" : "مجموعة إضافات جديدة"));
    dialog.setFixedWidth(380);
    auto* v = new QVBoxLayout(&dialog);
    v->addWidget(new QLabel(trq("اسم المجموعة")));
    auto* name = new QLineEdit(qs(start.name));
    name->setPlaceholderText(trq("إضافات المشروبات · صلصات"));
    v->addWidget(name);
    auto* multi = new QCheckBox(trq("يسمح باختيار أكثر من إضافة"));
    multi->setChecked(start.isMulti);
    v->addWidget(multi);
    auto* required = new QCheckBox(trq("إلزامي — لا يُباع الصنف قبل الاختيار"));
    required->setChecked(start.isRequired);
    v->addWidget(required);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(trq("إلغاء"));
    connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    buttons->addWidget(cancel);
    auto* save = new QPushButton(trq("حفظ"));
    save->setStyleSheet(filledButtonStyle(accent_));
    save->setDefault(true);
    connect(save, &QPushButton::clicked, &dialog, &QDialog::accept);
    buttons->addWidget(save);
    v->addLayout(buttons);
    if (dialog.exec() != QDialog::Accepted) return;
    saveGroup({name->text().toStdString(), multi->isChecked(), required->isChecked()}, editing);
}

void AddonsScreen::openAddonDialog(std::optional<Addon> editing) {
    if (!allowed()) return;
    // Null stands for a new add-on; otherwise the form is filled from the copy inside the
    // optional, which stays alive until saveAddon() is called below.
    const AddonForm start = AddonsScreenState::addonFormFor(editing ? &*editing : nullptr);
    QDialog dialog(this);
    dialog.setWindowTitle(trq(editing ? "تعديل الإضافة" : "إضافة جديدة"));
    dialog.setFixedWidth(360);
    auto* v = new QVBoxLayout(&dialog);
    v->addWidget(new QLabel(trq("الاسم")));
    auto* name = new QLineEdit(qs(start.name));
    name->setPlaceholderText(trq("كيس سكر · ثوم · كتشب · مخلل"));
    v->addWidget(name);
    v->addWidget(new QLabel(trq("السعر (صفر للمجانية)")));
    auto* price = new QLineEdit(qs(start.price));
    // Only advises on-screen keyboards which layout to offer; it does not restrict what can be
    // typed. The price travels on as text.
    price->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    v->addWidget(price);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(trq("إلغاء"));
    connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    buttons->addWidget(cancel);
    auto* save = new QPushButton(trq("حفظ"));
    save->setStyleSheet(filledButtonStyle(accent_));
    save->setDefault(true);
    connect(save, &QPushButton::clicked, &dialog, &QDialog::accept);
    buttons->addWidget(save);
    v->addLayout(buttons);
    if (dialog.exec() != QDialog::Accepted) return;
    saveAddon({name->text().toStdString(), price->text().toStdString()}, editing);
}

void AddonsScreen::openItemPicker() {
    if (!allowed() || !state_.selected()) return;
    SearchPickerOptions<Item> options;
    options.title = "ربط المجموعة بصنف";
    options.accent = QColor(0x4A, 0x4A, 0x4A);
    // The loader holds its own share of the gateway and its own copy of the context, so it does
    // not depend on the screen's members. Each search makes an ItemService that lives for that
    // call only.
    options.load = [gateway = gateway_, context = context_](const std::string& text) {
        ItemService items(gateway.get(), context);
        ItemSearchOptions search;
        search.text = text;
        search.securityLevel = context.securityLevel();
        return items.searchItems(search);
    };
    options.labelOf = [](const Item& item) { return item.code + " - " + item.name; };
    // Both the picked item and its id are optional; linking needs the two of them.
    if (const auto item = showSearchPicker<Item>(this, options); item && item->id) linkItem(*item->id);
}

void AddonsScreen::openItemGroupPicker() {
    if (!allowed() || !state_.selected()) return;
    ++running_;
    AddonsScreenState* state = &state_;
    runWithFeedback(this, [state] { return state->itemGroupTree(); }, {},
                    std::function<void(std::optional<std::vector<ItemGroupEntry>>)>(
                        [this](std::optional<std::vector<ItemGroupEntry>> tree) {
                            // Counted down before the dialog opens: chooseItemGroup() blocks until
                            // it is closed, and running() would otherwise go on reporting a call
                            // that has finished.
                            --running_;
                            if (tree) chooseItemGroup(*tree);
                        }));
}

void AddonsScreen::chooseItemGroup(const std::vector<ItemGroupEntry>& tree) {
    // The selection may have changed while the tree was loading, so it is checked again.
    if (!state_.selected()) return;
    const std::set<std::int64_t> linked = state_.linkedItemGroupIds();
    QDialog dialog(this);
    dialog.setWindowTitle(trq("ربط بمجموعة أصناف"));
    dialog.resize(380, 460);
    auto* v = new QVBoxLayout(&dialog);
    auto* note = new QLabel(trq("الربطُ بقسمٍ يشمل أصنافَ فروعه كلَّها"));
    setTextTone(note, Tone::muted);
    v->addWidget(note);
    auto* list = new QListWidget;
    for (const ItemGroupEntry& e : tree) {
        // The flat list shows depth by indentation, four spaces per level: level 0 starts at the
        // edge and is bold, level 2 starts after 8 spaces.
        auto* item = new QListWidgetItem(kitIcon(e.hasChildren ? "folder" : "tag"), QString(e.level * 4, ' ') + trq(e.name));
        item->setData(Qt::UserRole, QVariant::fromValue<qlonglong>(e.id));
        QFont f = item->font();
        f.setBold(e.level == 0);
        item->setFont(f);
        // Groups already linked stay visible but cannot be picked, and the link icon replaces the
        // folder or tag set above.
        if (linked.count(e.id)) {
            item->setFlags(item->flags() & ~Qt::ItemIsEnabled & ~Qt::ItemIsSelectable);
            item->setIcon(kitIcon("plug-connected", QColor("#1B6E4B")));
        }
        list->addItem(item);
    }
    std::optional<std::int64_t> chosen;
    // Capturing by reference works because the handler runs only while exec() below keeps this
    // function's locals alive. One click chooses and closes; closing the dialog any other way
    // leaves chosen empty, and nothing is linked.
    connect(list, &QListWidget::itemClicked, &dialog, [&](QListWidgetItem* item) {
        if (!(item->flags() & Qt::ItemIsEnabled)) return;
        chosen = item->data(Qt::UserRole).toLongLong();
        dialog.accept();
    });
    v->addWidget(list, 1);
    dialog.exec();
    if (chosen) linkItemGroup(*chosen);
}

}  // namespace tesvar
