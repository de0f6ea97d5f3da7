/*
 * Shows leads as a board of stage columns and lets a user move a lead by dragging its card to
 * another column. The filter controls fill `filter_`, `reload` loads the matching board in the
 * background, and `draw` rebuilds the columns and cards from `board_`. A drop travels from the
 * column as a queued signal to `moveLead`, which asks for whatever the move needs, writes in the
 * background and ends in `afterMove`. `running_` goes up before each background job and down in
 * its callback. The dialogs are reached through function members set in the constructor, so they
 * can be swapped.
 */
#include "crm/screens/leads_pipeline_screen.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "access/modules/module_catalogue.h"
#include "core/dates/dates.h"
#include "core/format/numbers.h"
#include "core/text/translation.h"
#include "crm/leads/lead_screen_loads.h"
#include "crm/screens/crm_file_button.h"
#include "crm/screens/lead_details_dialog.h"
#include "crm/screens/web_leads_screen.h"
#include "crm/store/crm_store.h"
#include "crm/tasks/screens/crm_dialogs.h"
#include "database/gateway/data_gateway.h"
#include "ui/widgets/action_runner.h"
#include "ui/widgets/date_pickers.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/kit_labels.h"
#include "ui/widgets/kit_layout.h"
#include "ui/widgets/state/colors.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {

namespace {

// Builds a style sheet colour whose alpha runs from 0 to 255. The product is cut, not rounded: an
// opacity of 0.12 gives 30.6 and so 30, and 0.5 gives 127.
QString pipelineRgba(QColor colour, double opacity) {
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(colour.red())
        .arg(colour.green())
        .arg(colour.blue())
        .arg(static_cast<int>(opacity * 255));
}

// The small chip of a card: plain text (it may come from a lead's form), tinted with its colour.
QLabel* pipelineCardChip(const std::string& text, QColor colour) {
    auto* chip = new QLabel(QString::fromStdString(text));
    chip->setTextFormat(Qt::PlainText);
    chip->setObjectName(QStringLiteral("lead-chip"));
    chip->setStyleSheet(QStringLiteral("QLabel#lead-chip { color: %1; background: %2; border: 1px solid %3; "
                                       "border-radius: 8px; padding: 0px 6px; font-size: 9pt; }")
                            .arg(colour.name(), pipelineRgba(colour, 0.12), pipelineRgba(colour, 0.5)));
    // A fixed size keeps the chip as wide as its text, so the flow layout can place several in a
    // row and wrap the rest.
    chip->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return chip;
}

// Unpacks the stage's packed colour. Any alpha in it has no effect on the board, because the users
// of this colour take its name or its red, green and blue parts and set their own opacity.
QColor pipelineStageColour(std::string_view stage) { return QColor::fromRgba(crmStageColor(stage)); }

std::string pipelineModuleLabel(const std::string& module) { return crmLabel(leadModuleLabels(), module); }

}  // namespace

// The codes come out in the order of this table, whatever the settings hold. The number of codes
// matters too: with fewer than two, the module filter is hidden and the cards carry no module
// chip.
std::vector<std::string> enabledCrmContactModules(const LedgerSettings& settings) {
    std::vector<std::string> out;
    for (const auto& [code, module] : std::vector<std::pair<std::string, AppModule>>{{"clinic", AppModule::clinic},
                                                                                     {"sales", AppModule::sales},
                                                                                     {"hotel", AppModule::hotel},
                                                                                     {"property", AppModule::property},
                                                                                     {"umrah", AppModule::umrah}})
        if (isModuleOn(settings, module)) out.push_back(code);
    return out;
}

// Column titles follow the filtered module. Without a filter the board can mix modules, so one
// wording is picked: the clinic's when that module is on, otherwise that of sales. With clinic and
// hotel both on and no filter, the columns read as the clinic's.
std::span<const CrmCode> pipelineColumnLabels(const LedgerSettings& settings, const std::optional<std::string>& module) {
    if (module) return leadStageLabels(*module);
    return leadStageLabels(isModuleOn(settings, AppModule::clinic) ? "clinic" : "sales");
}

// Offers one button per reason and no separate confirm button: a click stores the code and accepts
// in one step. An accepted dialog therefore has a chosen code, and closing the window counts as
// giving up.
LossReasonDialog::LossReasonDialog(const std::string& title, QWidget* parent) : QDialog(parent) {
    setWindowTitle(trq(title));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(inertLabel(kitLabel(LabelRole::strongValue, QString::fromStdString(tesvar::tr(title)))));
    for (const auto& [code, label] : lostReasonLabels()) {
        auto* button = new QPushButton(trq(std::string(label)));
        button->setObjectName(QStringLiteral("lossReason"));
        // The length is passed along because the code is a view, which need not end in a null
        // character.
        button->setProperty("code", QString::fromUtf8(code.data(), static_cast<qsizetype>(code.size())));
        // The code is copied into the handler, which runs long after this loop's variables are
        // gone.
        connect(button, &QPushButton::clicked, this, [this, value = std::string(code)] {
            chosen_ = value;
            accept();
        });
        layout->addWidget(button);
    }
}

// Copies the lead's id and stage for the drag and the tap, and builds the labels once; a changed
// lead gets a new card from the next `draw`. A value in `overdueHours` turns the border red and
// adds the late chip.
LeadCard::LeadCard(const Lead& lead, bool draggable, bool showModule, std::optional<int> overdueHours, QWidget* parent)
    : QFrame(parent), leadId_(lead.id()), stage_(lead.stage()), draggable_(draggable) {
    setObjectName(QStringLiteral("leadCard"));
    setStyleSheet(QStringLiteral("QFrame#leadCard { border: 1px solid %1; border-radius: 6px; }")
                      .arg(overdueHours ? QStringLiteral("#D32F2F") : QStringLiteral("rgba(0, 0, 0, 30)")));
    setCursor(draggable ? Qt::OpenHandCursor : Qt::PointingHandCursor);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 6, 8, 6);
    layout->setSpacing(2);
    auto* first = new QHBoxLayout;
    QLabel* name = inertLabel(kitLabel(LabelRole::strongValue, QString::fromStdString(lead.name())));
    name->setWordWrap(false);
    name->setMinimumWidth(0);
    // Ignoring the text's own width lets a long name be cut at the card's edge instead of widening
    // the column. The amount beside it keeps its room.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    first->addWidget(name, 1);
    const double value = lead.row.number("est_value");
    if (value > 0) first->addWidget(inertLabel(kitLabel(LabelRole::value, QString::fromStdString(formatAmount(value)))));
    layout->addLayout(first);
    layout->addWidget(inertLabel(kitLabel(LabelRole::caption, QString::fromStdString(lead.mobile()))));
    if (!lead.service().empty()) {
        QLabel* service = inertLabel(kitLabel(LabelRole::caption, QString::fromStdString(lead.service())));
        // Caps the service text at two lines plus 2 pixels of slack: a line spacing of 16 gives
        // 34.
        service->setMaximumHeight(service->fontMetrics().lineSpacing() * 2 + 2);
        layout->addWidget(service);
    }
    auto* chips = new QWidget;
    auto* flow = new FlowLayout(chips);
    flow->setContentsMargins(0, 0, 0, 0);
    // `translate` is true for fixed labels such as the module and the lost reason. Source and
    // assignee names are data and are shown as stored.
    const auto chip = [flow](const std::string& text, QColor colour, bool translate) {
        flow->addWidget(pipelineCardChip(translate ? tesvar::tr(text) : text, colour));
    };
    if (showModule) chip(pipelineModuleLabel(lead.leadModule()), kQuietMarkColor, true);
    // The source's name is preferred; the lead's own source text stands in when there is no name.
    // With neither, no chip is made.
    std::string source = lead.row.text("source_name");
    if (source.empty()) source = lead.row.text("source");
    if (!source.empty()) chip(source, QColor(0x54, 0x6E, 0x7A), false);
    const std::string assignee = lead.row.text("assignee");
    if (!assignee.empty()) chip(assignee, QColor(0x3F, 0x51, 0xB5), false);
    if (const std::optional<std::string> lost = leadLostReasonChip(lead)) chip(*lost, kAlertMarkColor, true);
    if (overdueHours) {
        QLabel* late = pipelineCardChip(tesvar::tr("لم يُتواصل منذ " + std::to_string(*overdueHours) + " ساعة"),
                                        kAlertMarkColor);
        late->setProperty("overdue", true);
        flow->addWidget(late);
    }
    // Without chips the holder never enters the layout and so gets no parent to delete it. It is
    // deleted here, and its flow layout goes with it.
    if (flow->count() > 0) layout->addWidget(chips);
    else delete chips;
    layout->addWidget(inertLabel(kitLabel(LabelRole::caption, QString::fromStdString(shortDateTime(lead.row["received_at"])))));
}

// Starts a gesture that the move and release handlers finish. The position and the timer taken
// here are what a drag is measured against, and clearing `dragged_` lets the next press count as a
// tap again.
void LeadCard::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        pressed_ = true;
        dragged_ = false;
        pressAt_ = event->position().toPoint();
        held_.start();
    }
    QFrame::mousePressEvent(event);
}

// A drag starts once the button has been held for 150 ms and the pointer is far enough from the
// press point. The distance is the sum of both axes: 6 across and 5 down make 11, enough for a
// threshold of 10. A move that comes too early is passed on, and later moves of the same press are
// tested again.
void LeadCard::mouseMoveEvent(QMouseEvent* event) {
    if (!pressed_ || !draggable_ || dragged_ || held_.elapsed() < 150 ||
        (event->position().toPoint() - pressAt_).manhattanLength() < QApplication::startDragDistance()) {
        QFrame::mouseMoveEvent(event);
        return;
    }
    // Set before the drag runs, so that a release reaching the card is not taken for a tap and
    // opens no details.
    dragged_ = true;
    auto* data = new QMimeData;
    // The payload is the id, a colon and the stage code, so lead 42 starts with "42:". The columns
    // split at the first colon, which is the right one because the id holds none. Change this
    // format together with both column handlers.
    data->setData(kLeadDragMime, QByteArray::number(static_cast<qlonglong>(leadId_)) + ':' + QByteArray::fromStdString(stage_));
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    // The picture is taken before the fading effect is set, otherwise the dragged image would be
    // faint as well.
    const QPixmap image = grab();
    drag->setPixmap(image.scaledToWidth(220, Qt::SmoothTransformation));
    auto* faded = new QGraphicsOpacityEffect(this);
    faded->setOpacity(0.35);
    setGraphicsEffect(faded);
    // `exec` runs an event loop of its own, in which a finished reload may redraw the board and
    // delete this card. Members may be touched afterwards only while this pointer is still set.
    QPointer<LeadCard> self(this);
    drag->exec(Qt::MoveAction);
    if (self) {
        setGraphicsEffect(nullptr);
        // The drag can swallow the button's release, so the press is ended here as well.
        pressed_ = false;
    }
}

// The tap is worked out before `pressed_` is cleared, and the signal is sent last. A card that
// cannot be dragged still opens, since its `dragged_` stays false.
void LeadCard::mouseReleaseEvent(QMouseEvent* event) {
    const bool tap = pressed_ && !dragged_ && event->button() == Qt::LeftButton;
    pressed_ = false;
    QFrame::mouseReleaseEvent(event);
    if (tap) emit opened(leadId_);
}

// Builds the header and an empty scrolling body. The cards are added from outside through
// `cards()`, while `count` is just the number shown in the header and is not kept in step with
// them.
LeadStageColumn::LeadStageColumn(std::string stage, const std::string& label, std::size_t count, QWidget* parent)
    : QFrame(parent), stage_(std::move(stage)) {
    setObjectName(QStringLiteral("leadStageColumn"));
    setAcceptDrops(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    auto* header = new QHBoxLayout;
    const QColor colour = pipelineStageColour(stage_);
    for (const std::string& text : {tesvar::tr(label), std::to_string(count)}) {
        QLabel* part = inertLabel(kitLabel(LabelRole::strongValue, QString::fromStdString(text)));
        part->setWordWrap(false);
        part->setStyleSheet(QStringLiteral("color: %1;").arg(colour.name()));
        // The label takes the spare width and the count keeps its own, which puts the count at the
        // far end of the header.
        header->addWidget(part, text == std::to_string(count) ? 0 : 1);
    }
    layout->addLayout(header);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("background: transparent;"));
    auto* body = new QWidget;
    cards_ = new QVBoxLayout(body);
    cards_->setContentsMargins(0, 0, 0, 0);
    scroll->setWidget(body);
    layout->addWidget(scroll, 1);
    // Gives the column its resting colours, which are set nowhere else before the first drag.
    setHovered(false);
}

// Restyles the frame with the stage's colour at two strengths. Background and border alpha are 10
// and 63 at rest, 30 and 204 under a drag. The selector names the column, so the cards inside do
// not take on its border.
void LeadStageColumn::setHovered(bool hovered) {
    const QColor colour = pipelineStageColour(stage_);
    setStyleSheet(QStringLiteral("QFrame#leadStageColumn { background: %1; border: 1px solid %2; border-radius: 8px; }")
                      .arg(pipelineRgba(colour, hovered ? 0.12 : 0.04), pipelineRgba(colour, hovered ? 0.80 : 0.25)));
}

// Data of another kind gives an empty array, so no colon is found and the drag is refused.
// Refusing here also means Qt sends this column no drop for that drag. The stage is the part after
// the colon, which lets `acceptsLeadFrom` decide without looking the lead up.
void LeadStageColumn::dragEnterEvent(QDragEnterEvent* event) {
    const QByteArray data = event->mimeData()->data(kLeadDragMime);
    const qsizetype colon = data.indexOf(':');
    if (colon < 0 || !acceptsLeadFrom(data.mid(colon + 1).toStdString())) {
        event->ignore();
        return;
    }
    setHovered(true);
    event->acceptProposedAction();
}

void LeadStageColumn::dragLeaveEvent(QDragLeaveEvent* event) {
    setHovered(false);
    QFrame::dragLeaveEvent(event);
}

void LeadStageColumn::dropEvent(QDropEvent* event) {
    // A drop is not followed by a leave event, so the highlight has to be taken off here.
    setHovered(false);
    const QByteArray data = event->mimeData()->data(kLeadDragMime);
    const qsizetype colon = data.indexOf(':');
    if (colon < 0 || !acceptsLeadFrom(data.mid(colon + 1).toStdString())) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // The id is the part before the colon; text that is not a number gives 0. The queued call
    // belongs to this column, so it is dropped if a redraw deletes the column first.
    const std::int64_t id = data.left(colon).toLongLong();
    // The move may open dialogs; it runs after the drag has ended.
    QMetaObject::invokeMethod(this, [this, id] { emit leadDropped(id, stage_); }, Qt::QueuedConnection);
}

// The order matters: the filter's dates come first because the date boxes are built from them, and
// the dialog hooks are set before a control can call them. The screen is then drawn once empty and
// the first load started.
LeadsPipelineScreen::LeadsPipelineScreen(CrmContext context, QWidget* parent)
    : QWidget(parent), context_(std::move(context)) {
    filter_.to = context_.today();
    filter_.from = addDaysIso(filter_.to, -60);
    // One empty entry per stage, so the first `draw` shows all the columns before a load has
    // finished.
    for (std::string_view stage : kPipelineStageOrder) board_.emplace_back(std::string(stage), std::vector<Lead>{});

    // An empty result means the user gave up, and `moveLead` then writes nothing.
    askLossReason = [](QWidget* from, const std::string& title) -> std::optional<std::string> {
        LossReasonDialog dialog(title, from);
        if (dialog.exec() != QDialog::Accepted) return std::nullopt;
        return dialog.chosen();
    };
    askBooking = [this](QWidget* from, const Lead& lead, std::vector<Doctor> doctors) -> std::optional<LeadBooking> {
        LeadBookingDialog dialog(context_, lead, std::move(doctors), from);
        if (dialog.exec() != QDialog::Accepted) return std::nullopt;
        return dialog.chosen();
    };
    confirmConversion = [](QWidget* from, const Lead& lead) {
        return confirmDialog(from, tesvar::tr("تحويل " + lead.name() + " إلى عميل؟ تُفتح له بطاقة عميل برقم جواله إن لم تكن."));
    };
    // Each completed load inside the dialog also reloads this board. The follow-up forms are
    // attached before the dialog runs, because it shows their buttons only when they are set.
    showDetails = [this](QWidget* from, std::int64_t id) {
        LeadDetailsDialog dialog(context_, id, [this] { reload(); }, from);
        attachFollowUpForms(dialog);
        dialog.resize(760, 600);
        dialog.exec();
    };

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    fromEdit_ = new QDateEdit(QDate::fromString(QString::fromStdString(filter_.from), Qt::ISODate));
    toEdit_ = new QDateEdit(QDate::fromString(QString::fromStdString(filter_.to), Qt::ISODate));
    for (QDateEdit* edit : {fromEdit_, toEdit_}) useKitCalendar(edit);
    auto* dates = new QWidget;
    auto* datesRow = new QHBoxLayout(dates);
    datesRow->setContentsMargins(0, 0, 0, 0);
    datesRow->addWidget(new QLabel(trq("من")));
    datesRow->addWidget(fromEdit_);
    datesRow->addWidget(new QLabel(trq("إلى")));
    datesRow->addWidget(toEdit_);
    auto* refresh = new QToolButton;
    refresh->setIcon(kitIcon("refresh"));
    refresh->setToolTip(trq("تحديث"));
    connect(refresh, &QToolButton::clicked, this, [this] { reload(); });
    addLead_ = new QToolButton;
    addLead_->setObjectName(QStringLiteral("pipelineAddLead"));
    addLead_->setIcon(kitIcon("plus"));
    addLead_->setText(trq("إضافة محتمل"));
    addLead_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Hidden until `draw` has checked the right to add leads.
    addLead_->setVisible(false);
    connect(addLead_, &QToolButton::clicked, this, [this] { addLead(); });
    // The module list is taken once, when the screen is built, and each opening of the form gets
    // that same list.
    askNewLead = [modules = enabledCrmContactModules(*context_.currentSettings())](QWidget* from) -> std::optional<ManualLeadEntry> {
        NewWebLeadDialog dialog(modules, from);
        if (dialog.exec() != QDialog::Accepted) return std::nullopt;
        return dialog.value();
    };
    auto* header = new PageHeaderBar("مسار المحتملين — 0 · تحويل 0%", {dates, addLead_, refresh}, kCrmColour);
    title_ = header->titleLabel();
    layout->addWidget(header);

    auto* bar = new QHBoxLayout;
    searchField_ = new QLineEdit;
    searchField_->setPlaceholderText(trq("بحث"));
    searchField_->addAction(kitIcon("search"), QLineEdit::LeadingPosition);
    searchField_->setClearButtonEnabled(true);
    sourceBox_ = new QComboBox;
    sourceBox_->setToolTip(trq("المصدر"));
    assigneeBox_ = new QComboBox;
    assigneeBox_->setToolTip(trq("المسؤول"));
    moduleBox_ = new QComboBox;
    moduleBox_->setToolTip(trq("القسم"));
    // The empty string stands for no module filter; `readFilterControls` turns it into an empty
    // optional.
    moduleBox_->addItem(trq("كل الأقسام"), QString());
    const std::vector<std::string> modules = enabledCrmContactModules(*context_.settings);
    for (const std::string& module : modules)
        moduleBox_->addItem(trq(pipelineModuleLabel(module)), QString::fromStdString(module));
    moduleBox_->setVisible(modules.size() >= 2);
    mineBox_ = new QCheckBox(trq("المسندون إليّ"));
    hint_ = new QLabel(trq("اسحب البطاقة (ضغط مطوّل) إلى المرحلة"));
    setTextTone(hint_, Tone::muted);
    hint_->setVisible(mayMove());
    bar->addWidget(searchField_, 1);
    bar->addWidget(sourceBox_);
    bar->addWidget(assigneeBox_);
    bar->addWidget(moduleBox_);
    bar->addWidget(mineBox_);
    bar->addStretch();
    bar->addWidget(hint_);
    layout->addLayout(bar);
    // Reads all the controls at once, so a change in one also applies text or dates still waiting
    // in the others.
    const auto apply = [this] {
        readFilterControls();
        reload();
    };
    connect(fromEdit_, &QDateEdit::editingFinished, this, apply);
    connect(toEdit_, &QDateEdit::editingFinished, this, apply);
    connect(searchField_, &QLineEdit::returnPressed, this, apply);
    // `activated` fires for a user's choice and not when code changes the box, so refilling the
    // boxes in `draw` cannot start another reload.
    connect(sourceBox_, &QComboBox::activated, this, apply);
    connect(assigneeBox_, &QComboBox::activated, this, apply);
    connect(moduleBox_, &QComboBox::activated, this, apply);
    connect(mineBox_, &QCheckBox::toggled, this, apply);

    auto* board = new QWidget;
    columns_ = new QHBoxLayout(board);
    columns_->setContentsMargins(8, 4, 8, 8);
    layout->addWidget(board, 1);
    draw();
    reload();
}

// Runs before the base class deletes the child widgets. Only links to this screen are cut.
LeadsPipelineScreen::~LeadsPipelineScreen() {
    // A focused date box reports editingFinished as the children go: never to a screen that is already gone.
    for (QObject* control : std::initializer_list<QObject*>{fromEdit_, toEdit_, searchField_, sourceBox_, assigneeBox_,
                                                            moduleBox_, mineBox_})
        if (control) disconnect(control, nullptr, this, nullptr);
}

void LeadsPipelineScreen::readFilterControls() {
    filter_.from = fromEdit_->date().toString(Qt::ISODate).toStdString();
    filter_.to = toEdit_->date().toString(Qt::ISODate).toStdString();
    filter_.search = searchField_->text().toStdString();
    const QVariant source = sourceBox_->currentData();
    // The "all" item carries an invalid value, which becomes an empty optional and thus no filter
    // on that field. The assignee is read in the same way.
    filter_.sourceId = source.isValid() && !source.isNull() ? std::optional<std::int64_t>(source.toLongLong()) : std::nullopt;
    const QVariant assignee = assigneeBox_->currentData();
    filter_.assigneeId =
        assignee.isValid() && !assignee.isNull() ? std::optional<std::int64_t>(assignee.toLongLong()) : std::nullopt;
    const QString module = moduleBox_->currentData().toString();
    filter_.module = module.isEmpty() ? std::nullopt : std::optional<std::string>(module.toStdString());
    onlyMine_ = mineBox_->isChecked();
}

// The "mine" box wins over a chosen assignee without overwriting it. With user 3 and assignee 7
// chosen, the load asks for 3 while the box is ticked and for 7 again once it is cleared.
PipelineFilter LeadsPipelineScreen::effectiveFilter() const {
    PipelineFilter out = filter_;
    if (onlyMine_) out.assigneeId = context_.userId;
    return out;
}

void LeadsPipelineScreen::setFilter(PipelineFilter filter) {
    filter_ = std::move(filter);
    reload();
}

void LeadsPipelineScreen::setOnlyMine(bool on) {
    onlyMine_ = on;
    reload();
}

// Searches the board as last loaded, so a lead outside the current filter is not found. The result
// is a copy and outlives a redraw.
std::optional<Lead> LeadsPipelineScreen::leadById(std::int64_t id) const {
    for (const auto& [stage, leads] : board_)
        for (const Lead& lead : leads)
            if (lead.id() == id) return lead;
    return std::nullopt;
}

// Starts a load and returns at once. On failure the message is shown and the board, sources and
// users stay as they were. `reloaded` is sent in both cases, so a listener cannot take it as a
// sign of success.
void LeadsPipelineScreen::reload() {
    ++running_;
    // Context and filter are copied into the work, which therefore does not touch the screen's own
    // fields while the user goes on changing them.
    std::function<PipelineLoad()> work = [context = context_, filter = effectiveFilter()] { return loadPipeline(context, filter); };
    runInBackground<PipelineLoad>(this, std::move(work), [this](ActionOutcome<PipelineLoad> outcome) {
        --running_;
        if (outcome.failure) {
            // The board that was shown stays.
            showToast(this, outcome.failure->text, true);
        } else {
            board_ = std::move(outcome.value->board);
            sources_ = std::move(outcome.value->sources);
            users_ = std::move(outcome.value->users);
            draw();
        }
        emit reloaded();
    });
}

// Rebuilds everything from the fields and loads nothing itself. Rights are checked again on each
// call, so the hint, the add button and the cards' dragging follow the present ones.
void LeadsPipelineScreen::draw() {
    const PipelineFigures figures = pipelineFigures(board_);
    title_->setText(trq("مسار المحتملين — " + std::to_string(figures.total) + " · تحويل " +
                        std::to_string(figures.conversion) + "%"));
    hint_->setVisible(mayMove());
    addLead_->setVisible(mayAddLeads());

    // Refills a box and puts the current choice back by id. If that id is not among the rows, the
    // box stands on its first item. Signals are held back while the items change.
    const auto refill = [](QComboBox* box, const std::string& all, const Rows& rows, std::optional<std::int64_t> current) {
        QSignalBlocker quiet(box);
        box->clear();
        box->addItem(trq(all), QVariant());
        for (const Row& row : rows) {
            box->addItem(QString::fromStdString(row.text("name")), QVariant::fromValue<qlonglong>(row.integer("id")));
            if (current && row.integer("id") == *current) box->setCurrentIndex(box->count() - 1);
        }
    };
    refill(sourceBox_, "كل المصادر", sources_, filter_.sourceId);
    refill(assigneeBox_, "الكل", users_, filter_.assigneeId);

    // The chip helps only where modules can be mixed: none is filtered and at least two are on.
    const bool showModule = !filter_.module && enabledCrmContactModules(*context_.settings).size() >= 2;
    const auto labels = pipelineColumnLabels(*context_.settings, filter_.module);
    // Read once, so that all cards measure their delay from the same moment.
    const DateTime now = localDateTime(context_.now());
    clearLayout(columns_);
    for (const auto& [stage, leads] : board_) {
        auto* column = new LeadStageColumn(stage, crmLabel(labels, stage), leads.size());
        // The signal carries just the id, so the lead is looked up when the drop is handled. The
        // local copy matters: `moveLead` takes a reference and opens dialogs, during which a
        // reload may replace `board_`.
        connect(column, &LeadStageColumn::leadDropped, this, [this](std::int64_t id, const std::string& target) {
            if (const std::optional<Lead> lead = leadById(id)) moveLead(*lead, target);
        });
        for (const Lead& lead : leads) {
            auto* card = new LeadCard(lead, mayMove(), showModule, leadOverdueHours(lead, now));
            // Queued: the details dialog runs its own loop and its changes redraw the board, which deletes this
            // card; the card's mouse event has to be over before that.
            connect(card, &LeadCard::opened, this, [this](std::int64_t id) { openDetails(id); }, Qt::QueuedConnection);
            column->cards()->addWidget(card);
        }
        // The stretch takes the space left over and keeps the cards at the top.
        column->cards()->addStretch();
        columns_->addWidget(column, 1);
    }
}

// The reload is only started here, so `moveFinished` does not mean that the new board is already
// shown.
void LeadsPipelineScreen::afterMove(bool reloadBoard) {
    if (reloadBoard) reload();
    emit moveFinished();
}

// Carries out the plan made for this lead and target. Without the right to move, or when there is
// nothing to do, it returns without `moveFinished`. Otherwise a refused, abandoned or written move
// ends in `afterMove`, unless the screen is destroyed while a dialog is open.
void LeadsPipelineScreen::moveLead(const Lead& lead, const std::string& target) {
    if (!mayMove()) return;
    const std::int64_t id = lead.id();
    const LeadMoveKind move = planLeadMove(lead, target);
    switch (move) {
    case LeadMoveKind::nothing:
        return;
    case LeadMoveKind::refuseVisited:
        showToast(this, tesvar::tr(kClinicVisitedByArrival), true);
        afterMove(false);
        return;
    case LeadMoveKind::book: {
        std::optional<std::vector<Doctor>> doctors = leadBookingDoctors(this, context_);
        // The reason has already been shown by `leadBookingDoctors`, so nothing is added here.
        if (!doctors) {
            afterMove(false);
            return;
        }
        // The booking dialog may outlast the screen. This pointer is checked before any member is
        // used again, and the other dialogs below follow the same rule.
        QPointer<LeadsPipelineScreen> self(this);
        const std::optional<LeadBooking> booking = askBooking(this, lead, std::move(*doctors));
        if (!self) return;
        if (!booking) {
            afterMove(false);
            return;
        }
        ++running_;
        runWithFeedback(
            this, [context = context_, value = *booking] { return bookLeadAppointment(context, value); },
            tesvar::tr("تم الحجز"), std::function<void(std::optional<std::int64_t>)>([this](std::optional<std::int64_t>) {
                // Booking reloads whatever the result, so the board again shows what is stored.
                --running_;
                afterMove(true);
            }));
        return;
    }
    case LeadMoveKind::convert: {
        QPointer<LeadsPipelineScreen> self(this);
        const bool confirmed = confirmConversion(this, lead);
        if (!self) return;
        if (!confirmed) {
            afterMove(false);
            return;
        }
        ++running_;
        runWithFeedback(
            this, [context = context_, id] { return convertLeadToCustomer(context, id); }, tesvar::tr("صار عميلاً"),
            std::function<void(std::optional<std::int64_t>)>([this](std::optional<std::int64_t> partner) {
                --running_;
                // The board is loaded again only when the conversion returned a customer id;
                // otherwise the cards stay as they are.
                afterMove(partner.has_value());
            }));
        return;
    }
    case LeadMoveKind::askLossReason:
    case LeadMoveKind::changeStage: {
        std::optional<std::string> reason;
        // The two kinds share one write. Only a loss asks for a reason; a plain change of stage
        // passes an empty one. Closing the question abandons the move before anything is written.
        if (move == LeadMoveKind::askLossReason) {
            QPointer<LeadsPipelineScreen> self(this);
            reason = askLossReason(this, "سبب الخسارة — " + lead.name());
            if (!self) return;
            if (!reason) {
                afterMove(false);
                return;
            }
        }
        ++running_;
        runWithFeedback(
            this, [context = context_, id, target, reason] { changeLeadStage(context, id, target, reason); }, {},
            std::function<void(bool)>([this](bool) {
                --running_;
                afterMove(true);
            }));
        return;
    }
    }
}

// Checks the right itself and does not rely on the button being hidden. Closing the form ends it
// without a reload.
void LeadsPipelineScreen::addLead() {
    if (!mayAddLeads()) return;
    const std::optional<ManualLeadEntry> entry = askNewLead(this);
    if (!entry) return;
    ++running_;
    runWithFeedback(
        this,
        [context = context_, factory = leadStoreFor, value = *entry] {
            LeadStore store = factory(context);
            return addManualWebLead(store, context, value);
        },
        {}, std::function<void(std::optional<std::optional<std::int64_t>>)>(
                [this](std::optional<std::optional<std::int64_t>> added) {
                    --running_;
                    // The two levels mean different things: an empty outer value is a failed run,
                    // while a set outer value with an empty inner one is a refused entry. Only the
                    // refusal gets its message here; a new id falls through to the reload.
                    if (added && !*added) showToast(this, tesvar::tr(kManualLeadRefused), true);
                    reload();
                }));
}

// Returns after `showDetails` does, then reloads once more in case something changed since the
// dialog's last load.
void LeadsPipelineScreen::openDetails(std::int64_t leadId) {
    QPointer<LeadsPipelineScreen> self(this);
    showDetails(this, leadId);
    if (self) reload();
}

// The hooks hold copies of the context and of the small target builder, not a pointer to this
// screen. `done` is handed on to the form, which reports through it whether something was saved.
void LeadsPipelineScreen::attachFollowUpForms(LeadDetailsDialog& details) const {
    const CrmContextFor contextFor = [context = context_] { return context; };
    const auto leadTarget = [](const Lead& lead) {
        CrmDialogTarget target;
        target.leadId = lead.id();
        target.displayName = lead.name();
        return target;
    };
    details.askLogContact = [contextFor, leadTarget](QWidget* from, const Lead& lead, std::function<void(bool)> done) {
        openLogContactDialog(from, contextFor, leadTarget(lead), std::move(done));
    };
    details.askNewTask = [contextFor, leadTarget](QWidget* from, const Lead& lead, std::function<void(bool)> done) {
        openNewCrmTaskDialog(from, contextFor, leadTarget(lead), std::move(done));
    };
}

}  // namespace tesvar
