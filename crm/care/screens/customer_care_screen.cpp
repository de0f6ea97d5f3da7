/*
 * Shows ratings, complaints and loyalty points in three tabs that are thrown away and rebuilt
 * after every load. reload() copies the period, filter and search text, fetches on a worker, and
 * its callback stores the result in data_ and calls draw(). Saving dialogs and row actions end in
 * another reload(), so the widgets are never patched in place. What must outlive a rebuild is
 * therefore kept in members: the period, filter_ and awaitingOpen_, while the search text is
 * carried from the old field to the new one. data_ is empty until the first load succeeds.
 */
#include "crm/care/screens/customer_care_screen.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "core/dates/dates.h"
#include "core/format/numbers.h"
#include "core/format/sentence.h"
#include "core/text/translation.h"
#include "crm/care/care_lists.h"
#include "crm/care/complaint_desk.h"
#include "crm/loyalty/loyalty_programme.h"
#include "crm/screens/crm_file_button.h"
#include "crm/store/crm_records.h"
#include "crm/store/crm_settings.h"
#include "crm/store/recall_loyalty_stores.h"
#include "ui/widgets/action_runner.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/kit_labels.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {

namespace {

QString careText(const std::string& s) { return QString::fromStdString(s); }

// The title is translated here, while the figure and second line must arrive ready for display.
// Without a tone the figure keeps the normal text colour.
QWidget* careTile(const std::string& title, const QString& figure, const QString& second, std::optional<Tone> tone) {
    auto* tile = new QFrame;
    tile->setObjectName(QStringLiteral("careTile"));
    tile->setFrameShape(QFrame::StyledPanel);
    auto* column = new QVBoxLayout(tile);
    column->addWidget(new QLabel(trq(title)));
    auto* value = kitLabel(LabelRole::heading, figure);
    QFont big = value->font();
    big.setPointSizeF(big.pointSizeF() * 1.5);
    value->setFont(big);
    if (tone) setTextTone(value, *tone, true);
    value->setObjectName(QStringLiteral("careTileFigure"));
    column->addWidget(value);
    if (!second.isEmpty()) {
        auto* line = new QLabel(second);
        setTextTone(line, Tone::muted);
        column->addWidget(line);
    }
    return tile;
}

// Builds one list row: texts on the left of the layout taking the spare width, then `side`, then
// the file button. The button appears only when onOpen holds a function. The row's top layout is
// horizontal, which drawComplaints uses to append its own button.
QWidget* careLine(const QString& title, const QString& second, QWidget* side, std::function<void()> onOpen = {}) {
    auto* box = new QFrame;
    box->setFrameShape(QFrame::StyledPanel);
    auto* row = new QHBoxLayout(box);
    auto* texts = new QVBoxLayout;
    texts->addWidget(kitLabel(LabelRole::heading, title));
    if (!second.isEmpty()) {
        auto* s = new QLabel(second);
        s->setWordWrap(true);
        setTextTone(s, Tone::muted);
        texts->addWidget(s);
    }
    row->addLayout(texts, 1);
    if (side) row->addWidget(side);
    if (onOpen) {
        auto* open = new QToolButton;
        open->setIcon(kitIcon("folder-open"));
        open->setToolTip(trq("ملف المريض الشامل"));
        // The button is its own receiver, so the connection goes away with it when the tab is
        // rebuilt.
        QObject::connect(open, &QToolButton::clicked, open, onOpen);
        row->addWidget(open);
    }
    return box;
}

// Returns the column inside the scroll area. The tab widget owns the page and the page owns the
// column, so the pointer stays good across redraws, which clear the contents and not the column
// itself.
QVBoxLayout* careScrollPage(QTabWidget* tabs, const std::string& title, std::string_view icon) {
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* inner = new QWidget;
    auto* column = new QVBoxLayout(inner);
    scroll->setWidget(inner);
    tabs->addTab(scroll, kitIcon(icon), trq(title));
    return column;
}

// Rounds halves away from zero: 12.5 shows as 13 and -12.5 as -13. Only the display is rounded.
QString careWhole(double points) { return QString::number(std::llround(points)); }

}  // namespace

Tone npsTone(double nps) { return nps >= 50 ? Tone::success : nps >= 0 ? Tone::warning : Tone::danger; }

CustomerCareScreen::CustomerCareScreen(CrmContextFor contextFor, int tab, QWidget* parent)
    : QWidget(parent), contextFor_(std::move(contextFor)) {
    setObjectName(QStringLiteral("CustomerCareScreen"));
    // Called through the member, since the parameter was moved into it in the initialiser list.
    const CrmContext context = contextFor_();
    to_ = context.today();
    // The period starts as the current month up to today: the first eight characters of the ISO
    // date are the year and month with their dashes, and "01" completes them.
    from_ = to_.substr(0, 8) + "01";
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    fromEdit_ = new QLineEdit(careText(from_));
    toEdit_ = new QLineEdit(careText(to_));
    for (QLineEdit* edit : {fromEdit_, toEdit_}) {
        edit->setFixedWidth(110);
        // Fires on Enter or on leaving a field. Both fields are read each time, so the period is
        // always taken as a pair.
        connect(edit, &QLineEdit::editingFinished, this, [this] {
            from_ = fromEdit_->text().trimmed().toStdString();
            to_ = toEdit_->text().trimmed().toStdString();
            reload();
        });
    }
    auto* refresh = new QToolButton;
    refresh->setIcon(kitIcon("refresh"));
    refresh->setToolTip(trq("تحديث"));
    connect(refresh, &QToolButton::clicked, this, [this] { reload(); });
    auto* fromLabel = new QLabel(trq("من"));
    auto* toLabel = new QLabel(trq("إلى"));
    layout->addWidget(new PageHeaderBar("الرضا والشكاوى والولاء", {fromLabel, fromEdit_, toLabel, toEdit_, refresh}, kCrmColour));
    tabs_ = new QTabWidget;
    surveys_ = careScrollPage(tabs_, "استبيانات الرضا", "chart-pie");
    complaints_ = careScrollPage(tabs_, "الشكاوى", "alert-triangle");
    loyalty_ = careScrollPage(tabs_, "نقاط الولاء", "coins");
    // Keeps the caller's tab number within the three pages: 7 opens the loyalty tab, -1 the
    // surveys. It has to follow the three careScrollPage calls, as there is no page to select
    // before them.
    tabs_->setCurrentIndex(std::clamp(tab, 0, 2));
    layout->addWidget(tabs_, 1);
    // Last, because the load ends in draw(), which fills the columns created above.
    reload();
}

void CustomerCareScreen::reload() {
    // search_ is null until the loyalty tab has been drawn for the first time, so the first load
    // searches for nothing.
    const std::string search = search_ ? search_->text().trimmed().toStdString() : std::string();
    // Everything the worker needs is captured by value on the interface thread. The worker must
    // not read the members or the line edits, which may change or be rebuilt while it runs.
    std::function<CustomerCareData()> work = [context = contextFor_(), from = from_, to = to_, filter = filter_, search] {
        return loadCustomerCare(context, from, to, filter, search);
    };
    runInBackground<CustomerCareData>(this, std::move(work), [this](ActionOutcome<CustomerCareData> outcome) {
        // After a failure data_ keeps the previous load, so the user still sees the old lists
        // along with the message. The redraw and loaded() happen either way, so a listener cannot
        // take loaded() as a sign of success.
        if (outcome.ok()) data_ = std::move(*outcome.value);
        else showToast(this, outcome.failure->text, true);
        draw();
        emit loaded();
    });
}

void CustomerCareScreen::draw() {
    drawSurveys();
    drawComplaints();
    drawLoyalty();
}

void CustomerCareScreen::drawSurveys() {
    clearLayout(surveys_);
    // Before the first successful load this tab stays blank; there are no figures to show.
    if (!data_) return;
    const CrmContext context = contextFor_();
    const FeedbackFigures& f = data_->figures;
    auto* tiles = new QHBoxLayout;
    tiles->addWidget(careTile("صافي المروّجين", QString::number(f.nps, 'f', 1), {}, npsTone(f.nps)));
    tiles->addWidget(careTile("التقييمات", QString::number(f.answers),
                              trq("مروّج ") + QString::number(f.promoters) + trq(" · محايد ") + QString::number(f.passives) +
                                  trq(" · منتقد ") + QString::number(f.detractors),
                              std::nullopt));
    for (const auto& [label, value] : std::vector<std::pair<const char*, double>>{
             {"الطبيب", f.doctor}, {"الاستقبال", f.reception}, {"الانتظار", f.wait}, {"النظافة", f.clean}})
        tiles->addWidget(careTile(label, QString::number(value, 'f', 1), {}, std::nullopt));
    surveys_->addLayout(tiles);
    // The card exists to record ratings, so it is left out for a user without that right as well
    // as when no visit is waiting.
    if (!data_->awaiting.empty() && context.allowed("crm.feedback")) {
        // A folding card: its title with the count, the visits under it.
        auto* card = new QFrame;
        card->setObjectName(QStringLiteral("awaitingVisitsCard"));
        card->setFrameShape(QFrame::StyledPanel);
        auto* cardColumn = new QVBoxLayout(card);
        auto* fold = new QToolButton;
        fold->setObjectName(QStringLiteral("awaitingVisitsFold"));
        fold->setCheckable(true);
        // The open state comes from the member, because this button is a new one after every load.
        // It is set before the signal is connected and so does not call the handler.
        fold->setChecked(awaitingOpen_);
        fold->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        fold->setAutoRaise(true);
        fold->setArrowType(awaitingOpen_ ? Qt::DownArrow : Qt::LeftArrow);
        fold->setText(trq("زيارات اليوم بلا تقييم: ") + QString::number(data_->awaiting.size()));
        QFont bold = fold->font();
        bold.setBold(true);
        fold->setFont(bold);
        cardColumn->addWidget(fold);
        auto* visits = new QWidget;
        visits->setObjectName(QStringLiteral("awaitingVisits"));
        auto* visitColumn = new QVBoxLayout(visits);
        visitColumn->setContentsMargins(0, 0, 0, 0);
        connect(fold, &QToolButton::toggled, this, [this, fold, visits](bool open) {
            awaitingOpen_ = open;
            fold->setArrowType(open ? Qt::DownArrow : Qt::LeftArrow);
            visits->setHidden(!open);
        });
        for (const Row& v : data_->awaiting) {
            auto* side = new QWidget;
            auto* buttons = new QHBoxLayout(side);
            buttons->setContentsMargins(0, 0, 0, 0);
            if (!v.text("patient_mobile").empty()) {
                auto* chat = new QToolButton;
                chat->setIcon(kitIcon("brand-whatsapp"));
                chat->setToolTip(trq("واتساب"));
                // The mobile is copied into the handler, as are the rows in the handlers below:
                // the next load replaces data_, and a reference to `v` would then dangle.
                connect(chat, &QToolButton::clicked, this,
                        [this, mobile = v.text("patient_mobile")] { openCrmWhatsAppChat(this, contextFor_(), mobile); });
                buttons->addWidget(chat);
            }
            auto* rate = new QPushButton(trq("تسجيل التقييم"));
            rate->setObjectName(QStringLiteral("rateVisit"));
            setButtonRole(rate, ButtonRole::secondary);
            connect(rate, &QPushButton::clicked, this, [this, v] {
                // The dialog gets the visit and its patient, so the rating is tied to both. A
                // cancelled dialog costs no reload.
                openFeedbackDialog(this, contextFor_, v.integer("id"), v.integer("patient_id"), v.text("patient_name"),
                                   [this](bool saved) {
                                       if (saved) reload();
                                   });
            });
            buttons->addWidget(rate);
            visitColumn->addWidget(careLine(careText(v.text("visit_no") + " — " + v.text("patient_name")), careText(v.text("doctor_name")), side));
        }
        cardColumn->addWidget(visits);
        // The handler above runs only when the fold changes, so the first state has to be applied
        // by hand.
        visits->setHidden(!awaitingOpen_);
        surveys_->addWidget(card);
    }
    if (data_->ratings.empty()) {
        surveys_->addWidget(new EmptyStateView("لا تقييمات في هذه الفترة", "chart-pie"));
    }
    for (const Row& r : data_->ratings) {
        std::vector<std::string> parts;
        if (!r.text("doctor_name").empty()) parts.push_back(r.text("doctor_name"));
        const std::string channel = crmLabel(channelLabels(), r.text("channel"));
        // crmLabel's answer being equal to the code means there is no label for it; such a channel
        // is left out of the line rather than shown raw.
        if (channel != r.text("channel")) parts.push_back(tesvar::tr(channel));
        if (!r.text("comment").empty()) parts.push_back(r.text("comment"));
        std::string second;
        for (const auto& p : parts) second += (second.empty() ? "" : " · ") + p;
        auto* badge = kitLabel(LabelRole::heading, r["nps"].isNull() ? QStringLiteral("—") : careText(r.text("nps")));
        // -1 stands for "no score". The `nps >= 0` test below keeps it out of the red group, so 9
        // and 10 are green, 0 to 6 red, and 7, 8 and a missing score amber.
        const int nps = r["nps"].isNull() ? -1 : static_cast<int>(r.integer("nps"));
        setChipTone(badge, nps >= 9 ? Tone::success : (nps <= 6 && nps >= 0) ? Tone::danger : Tone::warning);
        std::function<void()> open;
        // `open` stays empty when there is no handler for opening files or no patient on the
        // rating, and careLine then draws no button.
        if (openFile && !r["patient_id"].isNull())
            open = [this, id = r.integer("patient_id")] { openFile(this, "patient", id); };
        auto* line = careLine(careText(r.text("file_no") + " — " + r.text("patient_name")), careText(second), badge, open);
        surveys_->addWidget(line);
    }
    surveys_->addStretch(1);
}

// The filter bar is built before the data test, so after a failed first load the user can still
// pick another filter or enter a complaint.
void CustomerCareScreen::drawComplaints() {
    clearLayout(complaints_);
    const CrmContext context = contextFor_();
    auto* bar = new QHBoxLayout;
    auto* filter = new QComboBox;
    for (const auto& [code, label] : std::vector<std::pair<const char*, const char*>>{
             {"open", "المفتوحة"}, {"overdue", "المتأخرة"}, {"all", "الكل في الفترة"}}) {
        filter->addItem(trq(label), QString::fromUtf8(code));
        // The box is new on each draw, so the current choice is restored from filter_ by its code
        // and not by its text, which depends on the language.
        if (filter_ == code) filter->setCurrentIndex(filter->count() - 1);
    }
    // `activated` comes only from a choice by the user. With currentIndexChanged, code that sets
    // the index could start a load, and each load redraws this box.
    connect(filter, &QComboBox::activated, this, [this, filter] {
        filter_ = filter->currentData().toString().toStdString();
        reload();
    });
    bar->addWidget(filter);
    bar->addStretch(1);
    if (context.allowed("crm.complaints")) {
        auto* add = new QPushButton(kitIcon("plus"), trq("شكوى جديدة"));
        add->setObjectName(QStringLiteral("newComplaint"));
        connect(add, &QPushButton::clicked, this, [this] {
            openComplaintDialog(this, contextFor_, {}, [this](bool saved) {
                if (saved) reload();
            });
        });
        bar->addWidget(add);
    }
    complaints_->addLayout(bar);
    if (!data_) return;
    if (data_->complaints.empty()) complaints_->addWidget(new EmptyStateView("لا شكاوى", "alert-triangle"));
    // One reading for the whole list, so all rows are judged late or not at the same moment.
    const std::string now = context.nowIso();
    for (const Row& c : data_->complaints) {
        // A complainant with a file is named from the file, since openComplaint stores no name for
        // one.
        const std::string who = c["patient_id"].isNull() ? c.text("name") : c.text("patient_name");
        const std::string second = tesvar::tr(crmLabel(complaintCategoryLabels(), c.text("category"))) + " · " +
                                   tesvar::tr(crmLabel(complaintSeverityLabels(), c.text("severity"))) + " · " + who +
                                   (c.text("due_at").empty() ? std::string()
                                                               : " · " + isolateInSentence(shortDateTime(c["due_at"]), uiLanguage() != "en"));
        auto* status = new QLabel(trq(crmLabel(complaintStatusLabels(), c.text("status"))));
        // Both times are ISO texts, which sort in time order, so comparing strings is enough. A
        // complaint that is no longer open is not marked, however old its deadline.
        const bool late = isOpenComplaintStatus(c.text("status")) && !c.text("due_at").empty() && c.text("due_at") < now;
        if (late) setTextTone(status, Tone::danger, true);
        auto* line = careLine(careText(c.text("ticket_no") + " — " + c.text("subject")), careText(second), status);
        if (context.allowed("crm.complaints")) {
            auto* act = new QPushButton(trq("إجراء"));
            act->setObjectName(QStringLiteral("complaintAction"));
            // The handler keeps a copy of the row, so the menu works on the complaint as it was
            // drawn even if data_ has been replaced since.
            connect(act, &QPushButton::clicked, this, [this, c] { complaintActions(c); });
            // Lands after the status label, in the horizontal layout that careLine gave the row.
            line->layout()->addWidget(act);
        }
        complaints_->addWidget(line);
    }
    complaints_->addStretch(1);
}

// Offers the moves that the drawn row's status allows. That row may be out of date; the desk reads
// the stored status again before writing and refuses a move that no longer fits.
void CustomerCareScreen::complaintActions(const Row& complaint) {
    const std::int64_t id = complaint.integer("id");
    auto* menu = new QMenu(this);
    // popup() returns at once, so the menu cannot live on the stack; it deletes itself when it
    // closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Ignores the flag it is given, unlike the handlers that reload only after a save, so the list
    // is fetched afresh even when an action reports no success.
    const auto reloadAfter = [this](bool) { reload(); };
    for (const std::string& code : complaintActionsFor(complaint.text("status"), !complaint["patient_id"].isNull())) {
        QAction* action = menu->addAction(trq(complaintActionLabel(code)));
        // Captured by value, because the choice is made after this function has returned and its
        // loop variables are gone.
        connect(action, &QAction::triggered, this, [this, code, id, complaint, reloadAfter] {
            switch (complaintActionOf(code)) {
            case ComplaintAction::assign: {
                const std::optional<std::int64_t> current =
                    complaint.optionalInteger("assigned_to");
                // The present assignee is handed over as the starting choice. The function passed
                // in receives its context from the dialog rather than capturing one here.
                openAssignUserDialog(this, contextFor_, current,
                                     [id](CrmContext context, std::optional<std::int64_t> user) {
                                         CustomerCareActions::assignComplaint(context, id, user);
                                     },
                                     reloadAfter);
                break;
            }
            case ComplaintAction::start:
                // contextFor_() is evaluated here, at the click, and the finished copy travels
                // with the work. Calling it inside the body would move that call into the work
                // itself.
                runActionWithToast(this, [context = contextFor_(), id] { CustomerCareActions::startComplaint(context, id); }, {}, reloadAfter);
                break;
            case ComplaintAction::escalate:
                runActionWithToast(this, [context = contextFor_(), id] { CustomerCareActions::escalateComplaint(context, id); }, {},
                                   reloadAfter);
                break;
            case ComplaintAction::resolve:
                openResolveComplaintDialog(this, contextFor_, id, reloadAfter);
                break;
            case ComplaintAction::close:
                openCloseComplaintDialog(this, contextFor_, id, reloadAfter);
                break;
            case ComplaintAction::reopen:
                runActionWithToast(this, [context = contextFor_(), id] { CustomerCareActions::reopenComplaint(context, id); }, {}, reloadAfter);
                break;
            case ComplaintAction::openFile:
                // The entry is offered only for a complaint with a patient, so patient_id is set
                // whenever this is reached.
                if (openFile) openFile(this, "patient", complaint.integer("patient_id"));
                break;
            case ComplaintAction::unknown:
                break;
            }
        });
    }
    menu->popup(QCursor::pos());
}

void CustomerCareScreen::drawLoyalty() {
    // The typed text must be saved before the layout is cleared, because the field goes with it.
    // search_ is then set to null, so nothing can reach the old field before the new one exists.
    const QString typed = search_ ? search_->text() : QString();
    clearLayout(loyalty_);
    search_ = nullptr;
    const CrmContext context = contextFor_();
    // Turning the programme off adds a notice and hides the earning button; the balances and
    // movements are still listed.
    const bool enabled = crmSetting(*context.settings, "crm.loyalty") == "1";
    if (!enabled) {
        auto* note = new QLabel(trq("برنامج النقاط غير مفعّل — فعّله من «إعداد علاقات العملاء»"));
        note->setObjectName(QStringLiteral("loyaltyOffNote"));
        setTextTone(note, Tone::warning);
        loyalty_->addWidget(note);
    }
    auto* bar = new QHBoxLayout;
    // Puts back what the user had typed, so a reload for another reason does not lose the search.
    // No search starts from this, as the field reacts only to Enter or to the button.
    search_ = new QLineEdit(typed);
    search_->setPlaceholderText(trq("بحث بالاسم أو الملف أو الجوال"));
    search_->setFixedWidth(260);
    connect(search_, &QLineEdit::returnPressed, this, [this] { reload(); });
    bar->addWidget(search_);
    auto* find = new QToolButton;
    find->setIcon(kitIcon("search"));
    find->setToolTip(trq("بحث"));
    connect(find, &QToolButton::clicked, this, [this] { reload(); });
    bar->addWidget(find);
    if (enabled && context.allowed("crm.loyalty")) {
        auto* earn = new QPushButton(kitIcon("refresh"), trq("احتساب نقاط الفواتير المسددة"));
        earn->setObjectName(QStringLiteral("earnLoyalty"));
        // The result is empty when the run gave none, and then no counts are announced. The tab is
        // reloaded in both cases.
        connect(earn, &QPushButton::clicked, this, [this] {
            runWithFeedback(
                this, [context = contextFor_()] { return CustomerCareActions::runLoyaltyEarning(context); }, {},
                std::function<void(std::optional<LoyaltyEarning>)>([this](std::optional<LoyaltyEarning> earned) {
                    if (earned)
                        showToast(this, tesvar::tr("فواتير ") + std::to_string(earned->bills) + tesvar::tr(" · إحالات ") +
                                            std::to_string(earned->referrals));
                    reload();
                }));
        });
        bar->addWidget(earn);
    }
    // A setting that cannot be read as a number falls back to 0.05 here, and to 1 for the rate
    // below. Both values are only for the line of text in the bar.
    const double value = [&] {
        const std::string text = crmSetting(*context.settings, "crm.point_value");
        return parseAmountText(text).value_or(0.05);
    }();
    const double rate = parseAmountText(crmSetting(*context.settings, "crm.points_per_sar")).value_or(1);
    auto* figures = new QLabel(trq("قيمة النقطة ") + careText(realText(value)) + trq(" · نقاط لكل ريال ") + careText(realText(rate)));
    setTextTone(figures, Tone::muted);
    bar->addWidget(figures);
    bar->addStretch(1);
    loyalty_->addLayout(bar);
    // The bar above stands without data; only the two lists need a finished load.
    if (!data_) return;
    auto* panes = new QHBoxLayout;
    auto* balances = new QVBoxLayout;
    balances->addWidget(kitLabel(LabelRole::heading, trq("الأرصدة")));
    for (const Row& b : data_->balances) {
        auto* side = new QWidget;
        auto* sideRow = new QHBoxLayout(side);
        sideRow->setContentsMargins(0, 0, 0, 0);
        // Shown in whole points: a balance of 149.6 reads 150.
        auto* balance = kitLabel(LabelRole::heading, careWhole(b.number("balance")));
        balance->setObjectName(QStringLiteral("loyaltyBalance"));
        setTextTone(balance, Tone::info, true);
        sideRow->addWidget(balance);
        if (context.allowed("crm.loyalty")) {
            auto* adjust = new QToolButton;
            adjust->setIcon(kitIcon("pencil"));
            adjust->setToolTip(trq("تعديل"));
            // In this list the row's id is the patient's own id, which is why it serves both this
            // dialog and the file button below. The name is copied for the dialog, as the row does
            // not outlast the next load.
            connect(adjust, &QToolButton::clicked, this, [this, id = b.integer("id"), name = b.text("name")] {
                openLoyaltyAdjustDialog(this, contextFor_, id, name, [this](bool saved) {
                    if (saved) reload();
                });
            });
            sideRow->addWidget(adjust);
        }
        std::function<void()> open;
        if (openFile) open = [this, id = b.integer("id")] { openFile(this, "patient", id); };
        balances->addWidget(careLine(careText(b.text("file_no") + " — " + b.text("name")),
                                     trq("مكتسب ") + careWhole(b.number("earned")) + trq(" · مستبدل ") +
                                         careWhole(b.number("redeemed")),
                                     side, open));
    }
    balances->addStretch(1);
    auto* moves = new QVBoxLayout;
    moves->addWidget(kitLabel(LabelRole::heading, trq("حركات الفترة")));
    for (const Row& m : data_->moves) {
        const double points = m.number("points");
        // Only the plus sign is added by hand, since a negative number brings its own minus: 20
        // shows as "+20" and -20 as "-20". The colour follows the same test.
        auto* figure = kitLabel(LabelRole::heading, (points > 0 ? QStringLiteral("+") : QString()) + careWhole(points));
        setTextTone(figure, points > 0 ? Tone::success : Tone::danger, true);
        std::string second = tesvar::tr(crmLabel(loyaltyReasonLabels(), m.text("reason")));
        if (!m.text("note").empty()) second += " · " + m.text("note");
        moves->addWidget(careLine(careText(m.text("patient_name")), careText(second), figure));
    }
    moves->addStretch(1);
    panes->addLayout(balances, 1);
    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::VLine);
    panes->addWidget(divider);
    panes->addLayout(moves, 1);
    // The panes take all the remaining height, and each column has its own stretch at the end, so
    // this tab needs none after them, unlike the other two.
    loyalty_->addLayout(panes, 1);
}

}  // namespace tesvar
