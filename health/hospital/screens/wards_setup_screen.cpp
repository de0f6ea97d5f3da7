/*
 * Sets up the hospital's wards on one side and the beds of the selected ward on the other. The
 * screen holds wards_, beds_ and selected_ as one snapshot, which reload() reads in the background
 * and draw() turns into both lists. WardDialog only collects a WardForm and a number of beds; the
 * screen saves them once the dialog is closed. The writes run in the background and end in a
 * reload whether they succeed or not, so the lists follow the stored state and not the user's last
 * click.
 */
#include "health/hospital/screens/wards_setup_screen.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStandardItemModel>
#include <QToolButton>
#include <QVBoxLayout>

#include <cstdint>

#include "core/format/numbers.h"
#include "core/format/utf8.h"
#include "core/text/translation.h"
#include "health/hospital/screens/hospital_pickers.h"
#include "health/hospital/screens/hospital_screen.h"
#include "ui/widgets/action_runner.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/leave_question.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {

namespace {

QString wardsQs(const std::string& text) { return QString::fromStdString(text); }

// Empties a layout for a redraw, including layouts nested in it. Widgets belong to the parent
// widget and not to the layout, so removing the items alone would leave them on screen.
void clearWardsLayout(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        // Deletion waits for the event loop, so a widget whose signal is still being handled is
        // not destroyed under its own handler.
        if (QWidget* w = item->widget()) w->deleteLater();
        // A nested layout is its own item, so it has to be emptied before the delete below
        // destroys it.
        if (QLayout* inner = item->layout()) clearWardsLayout(inner);
        delete item;
    }
}

// Builds the tinted bar above a list. The strip has no parent until the caller adds it to a
// layout, and the action button passes to the strip. titleOut may be null for a title that never
// changes; otherwise it receives the label for later updates.
QFrame* wardsHeaderStrip(const std::string& title, QLabel** titleOut, QWidget* action) {
    auto* strip = new QFrame;
    strip->setObjectName(QStringLiteral("wardsStrip"));
    QColor tint = kHospitalColor;
    tint.setAlphaF(0.12);
    // The colour is written with its alpha, and the selector by name limits it to the strip, so
    // the button inside keeps its own style.
    strip->setStyleSheet(QStringLiteral("QFrame#wardsStrip { background: %1; }").arg(tint.name(QColor::HexArgb)));
    auto* layout = new QHBoxLayout(strip);
    auto* label = new QLabel(wardsQs(title));
    label->setStyleSheet(QStringLiteral("font-weight: 700; color: %1;").arg(kHospitalColor.name()));
    layout->addWidget(label);
    layout->addStretch(1);
    if (action) layout->addWidget(action);
    if (titleOut) *titleOut = label;
    return strip;
}

QPushButton* wardsAddButton(const std::string& caption) {
    auto* button = new QPushButton(kitIcon("plus", QColor(Qt::white)), trq(caption));
    button->setStyleSheet(filledButtonStyle(kHospitalColor));
    return button;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// The ward dialog

WardDialog::WardDialog(HealthContext context, std::optional<Row> ward, QWidget* parent)
    : QDialog(parent), context_(std::move(context)) {
    setObjectName(QStringLiteral("wardDialog"));
    setWindowTitle(trq(ward ? "تعديل القسم" : "قسم جديد"));
    setMinimumWidth(460);
    // Without a row the form keeps its defaults and has no id. That missing id marks a new ward,
    // both for the fields below and when saving.
    if (ward) {
        form_.id = ward->integer("id");
        form_.name = ward->text("name");
        // An empty kind is read as "general", so that the choice below has a value to show.
        form_.kind = ward->text("kind").empty() ? "general" : ward->text("kind");
        form_.floor = ward->optionalText("floor");
        // Active means exactly 1; another value shows the ward as inactive.
        form_.active = ward->integer("is_active") == 1;
        // A null service leaves serviceId unset, which keeps "no service" apart from an id of 0.
        if (!(*ward)["service_id"].isNull()) form_.serviceId = ward->integer("service_id");
        serviceCaption_ = ward->optionalText("service_name");
    }
    // The default chooser; the click handler looks the member up when clicked, so it can be
    // replaced later.
    chooseService = [this] { return pickClinicService(this, context_, "خدمة يوم الإقامة", std::nullopt, kHospitalColor); };
    auto* layout = new QVBoxLayout(this);
    auto* name = new FormTextField("اسم القسم");
    name_ = name->lineEdit();
    name_->setText(wardsQs(form_.name));
    layout->addWidget(name);
    std::vector<std::pair<QVariant, std::string>> kinds;
    for (const HospitalCode& k : wardKinds()) kinds.emplace_back(wardsQs(std::string(k.code)), std::string(k.label));
    // A new kind goes straight into form_, unlike name and floor, which are read from their fields
    // when form() is called.
    layout->addWidget(hospitalChoiceField("النوع", std::move(kinds), wardsQs(form_.kind),
                                          [this](QVariant v) { form_.kind = v.toString().toStdString(); }));
    auto* floor = new FormTextField("الدور");
    floor_ = floor->lineEdit();
    floor_->setText(wardsQs(form_.floor.value_or("")));
    layout->addWidget(floor);
    service_ = new QPushButton(kitIcon("cash"), {});
    service_->setObjectName(QStringLiteral("wardService"));
    connect(service_, &QPushButton::clicked, this, [this] {
        // An unset chooser counts as a cancelled one. In both cases the earlier service and its
        // caption stay.
        if (const auto chosen = chooseService ? chooseService() : std::nullopt) {
            form_.serviceId = chosen->id;
            serviceCaption_ = chosen->name + " — " + formatAmount(chosen->price);
            showService();
        }
    });
    layout->addWidget(service_);
    showService();
    // The bed count is asked only for a new ward. For a stored ward count_ is not created and
    // bedCount() answers 0; beds are then added from the screen. In its place such a ward gets the
    // active switch.
    if (!form_.id) {
        auto* count = new FormTextField("عدد الأسرّة", true);
        count_ = count->lineEdit();
        count_->setText(QStringLiteral("10"));
        layout->addWidget(count);
    } else {
        // The callback stores the new state and sets it on the checkbox as well, so both show the
        // same. It uses active_, which is assigned only after the constructor call returns, so it
        // is meant for later clicks.
        active_ = new LabeledCheckbox(form_.active, "فعّال", [this](bool on) {
            form_.active = on;
            active_->setValue(on);
        });
        layout->addWidget(active_);
    }
    layout->addWidget(new HintNote(
        "يوم الإقامة خدمة من كتالوج الخدمات (فئة «إجراء» مثلاً) بسعر اليوم — تُضاف لحساب المنوَّم بعدد الأيام عند النقل والخروج."));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(trq("إلغاء"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    auto* save = new QPushButton(trq("حفظ"));
    save->setObjectName(QStringLiteral("wardSave"));
    save->setStyleSheet(filledButtonStyle(kHospitalColor));
    connect(save, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(save);
    layout->addLayout(buttons);
    // Must come after the fields are built, since findChildren sees only those that exist by then.
    // textEdited reports typing and not setText(), so the preset values above do not count as
    // unsaved work.
    for (QLineEdit* edit : findChildren<QLineEdit*>()) connect(edit, &QLineEdit::textEdited, this, [this] { typed_ = true; });
}

// Asks before typed work is dropped. The cancel button, Escape and closing the window all end
// here, because reject() is virtual and QDialog calls it for the latter two. Saving goes through
// accept() and is not questioned.
void WardDialog::reject() {
    // askLeave replaces the standard question when it is set. With nothing typed, neither is
    // asked.
    if (typed_ && !(askLeave ? askLeave(kLeaveQuestion) : confirmLeaveWork(this, kLeaveQuestion))) return;
    QDialog::reject();
}

void WardDialog::showService() {
    // The caption is kept apart from the service id because a stored ward supplies just the
    // service's name, while a fresh choice adds its price.
    service_->setText(serviceCaption_ ? trq("يوم الإقامة: ") + wardsQs(*serviceCaption_) : trq("خدمة يوم الإقامة (سعر اليوم)"));
}

// form_ already holds kind, service and active state; name and floor are added from their fields.
// The name is passed as typed, while a floor of spaces becomes no floor and " 2 " becomes "2".
WardForm WardDialog::form() const {
    WardForm out = form_;
    out.name = name_->text().toStdString();
    const std::string floor(utf8::trim(floor_->text().toStdString()));
    out.floor = floor.empty() ? std::nullopt : std::optional(floor);
    return out;
}

// Gives 0 whenever there is no usable number: no field, unreadable text, zero, a negative number
// or one too large for an int. "12" gives 12, "-3" and "abc" give 0. The upper bound is checked
// before the cast, which could otherwise change the value.
int WardDialog::bedCount() const {
    if (!count_) return 0;
    const auto n = parseIntOrNull(utf8::trim(count_->text().toStdString()));
    return n && *n > 0 && *n <= INT32_MAX ? static_cast<int>(*n) : 0;
}

// ---------------------------------------------------------------------------------------------------------
// The screen

WardsSetupScreen::WardsSetupScreen(HealthContext context, QWidget* parent) : QWidget(parent), context_(std::move(context)) {
    // Form and bed count are read while the dialog still exists, as it is destroyed when the
    // function returns.
    editWard = [this](std::optional<Row> ward) -> std::optional<std::pair<WardForm, int>> {
        WardDialog dialog(context_, std::move(ward), this);
        if (dialog.exec() != QDialog::Accepted) return std::nullopt;
        return std::pair{dialog.form(), dialog.bedCount()};
    };
    // Two different answers: no value means the question was cancelled, 0 means the text was not a
    // usable count. addBeds() ignores 0, so neither leads to a write.
    askBedCount = [this](const std::string& wardName) -> std::optional<int> {
        bool ok = false;
        const QString text = QInputDialog::getText(this, trq("إضافة أسرّة — ") + wardsQs(wardName), trq("العدد"), QLineEdit::Normal,
                                                   QStringLiteral("1"), &ok);
        if (!ok) return std::nullopt;
        const auto n = parseIntOrNull(utf8::trim(text.toStdString()));
        return n && *n > 0 && *n <= INT32_MAX ? static_cast<int>(*n) : 0;
    };
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* wardsPanel = new QWidget;
    wardsPanel->setFixedWidth(360);
    auto* wardsLayout = new QVBoxLayout(wardsPanel);
    wardsLayout->setContentsMargins(0, 0, 0, 0);
    auto* newWard = wardsAddButton("قسم");
    newWard->setObjectName(QStringLiteral("newWard"));
    connect(newWard, &QPushButton::clicked, this, [this] {
        // Called without a row, which makes the dialog one for a new ward and lets it ask for the
        // number of beds.
        if (const auto edited = editWard(std::nullopt)) saveWard(edited->first, edited->second);
    });
    wardsLayout->addWidget(wardsHeaderStrip(tesvar::tr("الأقسام"), nullptr, newWard));
    auto* wardsScroll = new QScrollArea;
    wardsScroll->setWidgetResizable(true);
    wardsScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    wardsScroll->setFrameShape(QFrame::NoFrame);
    auto* wardsBody = new QWidget;
    wardList_ = new QVBoxLayout(wardsBody);
    wardsScroll->setWidget(wardsBody);
    wardsLayout->addWidget(wardsScroll, 1);
    layout->addWidget(wardsPanel);

    auto* bedsPanel = new QWidget;
    auto* bedsLayout = new QVBoxLayout(bedsPanel);
    bedsLayout->setContentsMargins(0, 0, 0, 0);
    addBeds_ = wardsAddButton("أسرّة");
    addBeds_->setObjectName(QStringLiteral("addBeds"));
    connect(addBeds_, &QPushButton::clicked, this, [this] {
        // Looked up at the moment of the click, since a reload may have replaced the wards after
        // the button was drawn.
        const Row* ward = selectedRow();
        if (!ward) return;
        if (const auto count = askBedCount(ward->text("name"))) addBeds(*count);
    });
    // The title starts empty and its label is kept, because draw() writes the number of beds into
    // it.
    bedsLayout->addWidget(wardsHeaderStrip(std::string(), &bedsTitle_, addBeds_));
    auto* bedsScroll = new QScrollArea;
    bedsScroll->setWidgetResizable(true);
    bedsScroll->setFrameShape(QFrame::NoFrame);
    auto* bedsBody = new QWidget;
    bedList_ = new QVBoxLayout(bedsBody);
    bedsScroll->setWidget(bedsBody);
    bedsLayout->addWidget(bedsScroll, 1);
    layout->addWidget(bedsPanel, 1);
    // Gives the title and the add button a proper state before the first load answers.
    draw();
    reload();
}

// Finds the selected ward in the current snapshot, or null when nothing is selected or the ward is
// no longer listed. The pointer leads into wards_ and is valid only until the next load replaces
// it, so work that outlives the call must copy what it needs.
const Row* WardsSetupScreen::selectedRow() const {
    for (const Row& w : wards_)
        if (selected_ && w.integer("id") == *selected_) return &w;
    return nullptr;
}

// Reads wards, beds and selection in one go. The current selection is copied into the work as a
// request, and the answer brings the selection that really applies.
void WardsSetupScreen::reload() {
    const LatestLoad::Ticket ticket = loads_.beginLoad();
    ++running_;
    std::function<WardsLoad()> work = [context = context_, selected = selected_] { return WardsSetupState::read(context, selected); };
    runInBackground<WardsLoad>(this, std::move(work), [this, ticket](ActionOutcome<WardsLoad> outcome) {
        --running_;
        // An overtaken or failed load leaves the last snapshot in place, and does so without a
        // message.
        if (!loads_.isLatestLoad(ticket) || outcome.failure || !outcome.value) return;
        // The three are replaced together, so the beds shown belong to the ward that is
        // highlighted.
        wards_ = std::move(outcome.value->wards);
        beds_ = std::move(outcome.value->beds);
        selected_ = outcome.value->selected;
        draw();
    });
}

// The highlight moves when the load answers, not on the click. Clicking ward 3 and then ward 5
// starts two loads; the first is outdated by then and only the beds of ward 5 appear.
void WardsSetupScreen::selectWard(std::int64_t wardId) {
    selected_ = wardId;
    reload();
}

// The shared path for bed writes. The reload follows a failure too, which puts a status box back
// to the stored value when its change was refused.
void WardsSetupScreen::run(std::function<void(HospitalService&)> action) {
    ++running_;
    runWithFeedback(this, [context = context_, action = std::move(action)] { runHospitalWrite(context, action); }, {},
                    std::function<void(bool)>([this](bool) {
        --running_;
        reload();
    }));
}

// Does not use run(), because it needs the ward id that the save returns.
void WardsSetupScreen::saveWard(const WardForm& form, int newBeds) {
    ++running_;
    runWithFeedback(this, [context = context_, form, newBeds] { return WardsSetupState::saveWard(context, form, newBeds); }, {},
                    std::function<void(std::optional<std::int64_t>)>([this, isNew = !form.id](std::optional<std::int64_t> id) {
                        --running_;
                        // A newly created ward becomes the selected one, so the reload shows its
                        // beds at once. Editing a ward leaves the selection alone, and without an
                        // id nothing changes.
                        if (id && isNew) selected_ = id;
                        reload();
                    }));
}

void WardsSetupScreen::addBeds(int count) {
    const Row* ward = selectedRow();
    if (!ward || count <= 0) return;
    // The capture reuses the name ward for the id, so the work holds a number and not a pointer
    // into wards_. The code prefix is also worked out here, from the ward's kind.
    run([ward = ward->integer("id"), count, prefix = bedCodePrefix(ward->text("kind"))](HospitalService& s) {
        s.addBeds(ward, count, prefix);
    });
}

void WardsSetupScreen::changeBedStatus(std::int64_t bedId, const std::string& status) {
    // The test is on the new status, not the bed's current one: a status that may not be set by
    // hand ends here without a write.
    if (!WardsSetupState::bedChangeable(status)) return;
    run([bedId, status](HospitalService& s) { s.setBedStatus(bedId, status); });
}

void WardsSetupScreen::removeBed(std::int64_t bedId) {
    run([bedId](HospitalService& s) { s.deleteOrDeactivateBed(bedId); });
}

void WardsSetupScreen::draw() {
    clearWardsLayout(wardList_);
    QColor highlight = kHospitalColor;
    highlight.setAlphaF(0.08);
    for (const Row& w : wards_) {
        const std::int64_t id = w.integer("id");
        auto* row = new QFrame;
        row->setObjectName(QStringLiteral("wardRow"));
        // Compares ids and not positions, so the highlight stays with its ward when the order
        // changes.
        if (selected_ && *selected_ == id)
            row->setStyleSheet(QStringLiteral("QFrame#wardRow { background: %1; border-radius: 6px; }").arg(highlight.name(QColor::HexArgb)));
        auto* line = new QHBoxLayout(row);
        auto* icon = new QToolButton;
        icon->setAutoRaise(true);
        icon->setIcon(kitIcon("building-hospital", w.integer("is_active") == 1 ? kHospitalColor : QColor(Qt::gray)));
        // The id is captured by value; the row w belongs to wards_, which the next load replaces.
        connect(icon, &QToolButton::clicked, this, [this, id] { selectWard(id); });
        line->addWidget(icon);
        auto* texts = new QVBoxLayout;
        auto* name = new QPushButton(wardsQs(w.text("name")));
        name->setFlat(true);
        name->setStyleSheet(QStringLiteral("text-align: start; font-weight: 600;"));
        connect(name, &QPushButton::clicked, this, [this, id] { selectWard(id); });
        texts->addWidget(name);
        std::string subtitle = tesvar::tr(wardKindLabel(w.text("kind"))) + " · " + w.text("beds") + tesvar::tr(" سرير · مشغول ") + w.text("occupied");
        // A missing day price is spelled out, so it is not mistaken for a price of 0.
        subtitle += w["day_price"].isNull() ? tesvar::tr(" · بلا سعر يوم") : tesvar::tr(" · اليوم ") + formatAmount(w["day_price"]);
        auto* caption = new QLabel(wardsQs(subtitle));
        caption->setTextFormat(Qt::PlainText);
        setTextTone(caption, Tone::muted);
        texts->addWidget(caption);
        line->addLayout(texts, 1);
        auto* edit = new QToolButton;
        edit->setIcon(kitIcon("pencil"));
        edit->setToolTip(trq("تعديل القسم"));
        // Takes a copy of the whole row, so the dialog opens with the values that were drawn.
        connect(edit, &QToolButton::clicked, this, [this, w] {
            // The 0 says that no beds are created: the dialog for a stored ward has no count
            // field.
            if (const auto edited = editWard(w)) saveWard(edited->first, 0);
        });
        line->addWidget(edit);
        wardList_->addWidget(row);
    }
    wardList_->addStretch(1);

    bedsTitle_->setText(wardsQs(tesvar::tr("الأسرّة (" + std::to_string(beds_.size()) + ")")));
    // Beds are added to the selected ward, so without a selection the button is hidden.
    addBeds_->setVisible(selected_.has_value());
    clearWardsLayout(bedList_);
    for (const Row& b : beds_) {
        const std::int64_t id = b.integer("id");
        const std::string status = b.text("status");
        auto* row = new QFrame;
        auto* line = new QHBoxLayout(row);
        auto* icon = new QLabel;
        icon->setPixmap(kitIcon("bed", bedStatusColor(status)).pixmap(18, 18));
        line->addWidget(icon);
        line->addWidget(new QLabel(wardsQs(b.text("code"))), 1);
        auto* box = new QComboBox;
        box->setObjectName(QStringLiteral("bedStatus"));
        // The box does not take ownership of a model, so the box is made its parent and both go
        // together. An item model is used because single entries have to be disabled.
        auto* model = new QStandardItemModel(box);
        for (const HospitalCode& s : bedStatuses()) {
            auto* item = new QStandardItem(trq(std::string(s.label)));
            // Stored under the item's default data role, the same one that data() reads back
            // below.
            item->setData(wardsQs(std::string(s.code)));
            // "مشغول" is shown but never chosen here: only an admission occupies a bed.
            if (!bedStatusSettable(s.code)) item->setFlags(item->flags() & ~Qt::ItemIsEnabled & ~Qt::ItemIsSelectable);
            model->appendRow(item);
        }
        box->setModel(model);
        for (int i = 0; i < model->rowCount(); ++i)
            if (model->item(i)->data().toString().toStdString() == status) box->setCurrentIndex(i);
        // activated is sent for the user's choices and not for setCurrentIndex(), so the preset
        // above writes nothing. It is also sent when the same entry is picked again, hence the
        // comparison with the drawn status before a write.
        connect(box, &QComboBox::activated, this, [this, id, model, status](int index) {
            const std::string chosen = model->item(index)->data().toString().toStdString();
            if (chosen != status) changeBedStatus(id, chosen);
        });
        line->addWidget(box);
        auto* remove = new QToolButton;
        remove->setObjectName(QStringLiteral("removeBed"));
        remove->setIcon(kitIcon("trash"));
        remove->setToolTip(trq("حذف"));
        // Removal follows the same rule as status changes, here applied to the bed's present
        // status.
        remove->setEnabled(WardsSetupState::bedChangeable(status));
        connect(remove, &QToolButton::clicked, this, [this, id] { removeBed(id); });
        line->addWidget(remove);
        bedList_->addWidget(row);
    }
    bedList_->addStretch(1);
}

}  // namespace tesvar
