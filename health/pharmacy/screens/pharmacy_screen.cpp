/*
 * Shows the pharmacy's work in tabs: waiting prescriptions, external sale, stock alerts, the
 * dispense log and the Wasfaty and Rasd tab. The first, third and fourth share one cycle: a setter
 * stores the filter, a load copies it into a background query, and the answer replaces the stored
 * rows and redraws the list. A failed load shows a toast and keeps the old rows. A dispense that
 * was posted reloads everything, since it can change prescriptions, stock and log together.
 */
#include "health/pharmacy/screens/pharmacy_screen.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/format/numbers.h"
#include "core/text/arabic_count.h"
#include "core/text/translation.h"
#include "health/pharmacy/pharmacy_lists.h"
#include "health/pharmacy/screens/dispense_dialog.h"
#include "health/pharmacy/screens/wasfaty_rasd_tab.h"
#include "ui/widgets/action_runner.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/kit_labels.h"
#include "ui/widgets/kit_layout.h"
#include "ui/widgets/state/colors.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {

namespace {

const QColor kPharmacyAccent(0x00, 0x89, 0x7B);

// A list row: icon, title, muted subtitle and what comes at its end. Every text from the file is plain.
QFrame* pharmacyListRow(std::string_view icon, QColor iconColor, const std::string& title, const std::string& subtitle,
                        const std::vector<QWidget*>& trailing = {}) {
    // Created without a parent: the list layout it is added to takes it over. The same goes for
    // the trailing widgets, which become the row's children and are deleted with it.
    auto* row = new QFrame;
    row->setFrameShape(QFrame::StyledPanel);
    auto* line = new QHBoxLayout(row);
    auto* mark = new QLabel;
    mark->setPixmap(kitIcon(icon, iconColor).pixmap(20, 20));
    line->addWidget(mark);
    auto* texts = new QVBoxLayout;
    for (const auto& [text, muted] : {std::pair{title, false}, std::pair{subtitle, true}}) {
        auto* label = new QLabel(qs(text));
        // Names and notes come from records, so they are shown as typed and not interpreted as
        // rich text.
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        alignByInterface(label);
        if (muted) setTextTone(label, Tone::muted);
        texts->addWidget(label);
    }
    line->addLayout(texts, 1);
    for (QWidget* w : trailing) line->addWidget(w);
    return row;
}

// Returns the inner layout, not the scroll area. The draw methods clear and refill that layout
// while the scroll area around it stays.
QVBoxLayout* pharmacyScrollList(QWidget* page, QVBoxLayout* pageLayout) {
    auto* scroll = new QScrollArea(page);
    // Lets the inner widget follow the width of the view, so long texts wrap instead of forcing a
    // sideways scroll.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* list = new QWidget;
    auto* rows = new QVBoxLayout(list);
    scroll->setWidget(list);
    pageLayout->addWidget(scroll, 1);
    return rows;
}

}  // namespace

// Passed straight to the Wasfaty and Rasd tab, which the constructor creates; the screen keeps no
// pointer of its own.
void PharmacyScreen::setSettingsStore(SettingsStore* store) { wasfatyRasd_->setSettingsStore(store); }

// priorAuth_ is built from the member context_, because the parameter has already been moved from.
// The tabs are all built before the first draw and load, which write into their layouts.
PharmacyScreen::PharmacyScreen(HealthContext context, QWidget* parent)
    : QWidget(parent), context_(std::move(context)), priorAuth_(context_) {
    // Both ends of the period start as today, so the log opens on a single day.
    from_ = to_ = context_.today();
    // A replaceable hook that returns true when a dispense was posted; the callers reload only
    // then.
    openDispense = [this](std::optional<std::int64_t> rx) { return openDispenseDialog(this, context_, rx); };
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* refresh = new QToolButton;
    refresh->setIcon(kitIcon("refresh"));
    refresh->setToolTip(trq("تحديث"));
    connect(refresh, &QToolButton::clicked, this, [this] { reloadAll(); });
    layout->addWidget(new PageHeaderBar("الصيدلية", {refresh}, kPharmacyAccent));
    tabs_ = new QTabWidget;
    layout->addWidget(tabs_, 1);

    // The clinic's prescriptions waiting to be dispensed.
    auto* rxPage = new QWidget;
    auto* rxLayout = new QVBoxLayout(rxPage);
    searchField_ = new QLineEdit;
    searchField_->setFixedWidth(320);
    searchField_->setPlaceholderText(trq("اسم المريض · رقم الملف · رقم الوصفة"));
    searchField_->addAction(kitIcon("search"), QLineEdit::LeadingPosition);
    // The search starts on Enter, not on each letter, so typing does not send a query per
    // keystroke.
    connect(searchField_, &QLineEdit::returnPressed, this, [this] { setSearchText(searchField_->text().toStdString()); });
    rxLayout->addWidget(searchField_);
    rxRows_ = pharmacyScrollList(rxPage, rxLayout);
    tabs_->addTab(rxPage, trq("الوصفات"));

    // The external sale: a cash sale without a prescription.
    auto* salePage = new QWidget;
    auto* saleLayout = new QVBoxLayout(salePage);
    saleLayout->addStretch();
    auto* explanation = new QLabel(trq("بيعٌ نقديٌّ بلا وصفة — يُخصم من المخزون بفاتورة مبيعات تسفار"));
    explanation->setAlignment(Qt::AlignCenter);
    explanation->setWordWrap(true);
    saleLayout->addWidget(explanation);
    saleLayout->addSpacing(12);
    auto* saleButton = new QPushButton(kitIcon("cash-register"), trq("بيع خارجي جديد"));
    saleButton->setObjectName(QStringLiteral("externalSale"));
    // Without the dispensing right this button is shown but disabled, whereas in the prescription
    // list the button is left out.
    saleButton->setEnabled(mayDispense());
    connect(saleButton, &QPushButton::clicked, this, [this] {
        if (openDispense(std::nullopt)) reloadAll();
    });
    saleLayout->addWidget(saleButton, 0, Qt::AlignCenter);
    saleLayout->addStretch();
    tabs_->addTab(salePage, trq("بيع خارجي"));

    // Batches near or past their expiry, and items below their minimum.
    auto* alertPage = new QWidget;
    auto* alertLayout = new QVBoxLayout(alertPage);
    auto* daysRow = new QHBoxLayout;
    daysRow->addWidget(new QLabel(trq("خلال")));
    daysBox_ = new QComboBox;
    for (const int d : {30, 60, 90, 180}) daysBox_->addItem(QString::number(d) + trq(" يوماً"), d);
    // Index 2 of 30, 60, 90 and 180 selects 90. The first load reads days_ and not this box, so
    // the two starting values have to agree.
    daysBox_->setCurrentIndex(2);
    // activated comes from a user's choice only, so setting the index in code starts no load.
    connect(daysBox_, &QComboBox::activated, this, [this](int) { setAlertDays(daysBox_->currentData().toInt()); });
    daysRow->addWidget(daysBox_);
    daysRow->addStretch();
    alertLayout->addLayout(daysRow);
    alertRows_ = pharmacyScrollList(alertPage, alertLayout);
    tabs_->addTab(alertPage, trq("التنبيهات"));

    // The dispenses of a period.
    auto* logPage = new QWidget;
    auto* logLayout = new QVBoxLayout(logPage);
    auto* period = new QHBoxLayout;
    fromField_ = new QLineEdit(qs(from_));
    toField_ = new QLineEdit(qs(to_));
    for (auto [label, field] : {std::pair{"من", fromField_}, std::pair{"إلى", toField_}}) {
        period->addWidget(new QLabel(trq(label)));
        field->setFixedWidth(120);
        // With a mask set, Qt emits editingFinished only once the mask is filled, so a half-typed
        // date does not start a load.
        field->setInputMask(QStringLiteral("9999-99-99"));
        // Either field sends both dates, so the period is always stored as a pair.
        connect(field, &QLineEdit::editingFinished, this,
                [this] { setLogPeriod(fromField_->text().toStdString(), toField_->text().toStdString()); });
        period->addWidget(field);
    }
    period->addStretch();
    logLayout->addLayout(period);
    logRows_ = pharmacyScrollList(logPage, logLayout);
    tabs_->addTab(logPage, trq("سجل الصرف"));

    // Has to exist before reloadAll() at the end of the constructor, which reloads this tab as
    // well.
    wasfatyRasd_ = new WasfatyRasdTab(context_);
    tabs_->addTab(wasfatyRasd_, trq("وصفتي ورصد"));

    // Draws the empty lists first, so the tabs have their headings and empty notices while the
    // first answers are on their way.
    drawPrescriptions();
    drawAlerts();
    drawLog();
    reloadAll();
}

// Replaces the whole state. A request already running holds its own copy and keeps the earlier
// options.
void PharmacyScreen::setNphiesOptions(NphiesExchangeOptions options) { priorAuth_ = DispensePriorAuthState(context_, std::move(options)); }

// Works on a copy of priorAuth_ in the background, so a later setNphiesOptions does not affect it.
void PharmacyScreen::requestDispensePriorAuth(std::int64_t dispenseId) {
    ++running_;
    runWithFeedback(this, [state = priorAuth_, dispenseId] { return state.request(dispenseId); }, {},
                    std::function<void(std::optional<PriorAuthSendResult>)>([this](std::optional<PriorAuthSendResult> r) {
                        --running_;
                        // Shown as sent only when the payer's side answered; a refusal or an error reply stays red.
                        if (r) showToast(this, tesvar::tr(r->message), !r->sent);
                        // Runs with or without a result: the click disabled the row's button, and
                        // redrawing the log builds a new one if the dispense may still be
                        // requested.
                        loadLog();
                    }));
}

// Adds the tab's own running work to the screen's, so 0 means that both are idle.
int PharmacyScreen::running() const { return running_ + (wasfatyRasd_ ? wasfatyRasd_->running() : 0); }

void PharmacyScreen::setSearchText(const std::string& text) {
    search_ = text;
    loadPrescriptions();
}

void PharmacyScreen::setAlertDays(int days) {
    days_ = days;
    loadAlerts();
}

void PharmacyScreen::setLogPeriod(const std::string& from, const std::string& to) {
    from_ = from;
    to_ = to;
    loadLog();
}

void PharmacyScreen::reloadAll() {
    if (wasfatyRasd_) wasfatyRasd_->reload();
    loadPrescriptions();
    loadAlerts();
    loadLog();
}

// The search text is copied when the load starts; typing a new one does not change a query already
// running.
void PharmacyScreen::loadPrescriptions() {
    ++running_;
    std::function<Rows()> work = [context = context_, text = search_] { return PharmacyLists(context).searchPrescriptionsToDispense(text); };
    runInBackground<Rows>(this, std::move(work), [this](ActionOutcome<Rows> outcome) {
        --running_;
        if (outcome.failure) return showToast(this, outcome.failure->text, true);
        prescriptions_ = std::move(*outcome.value);
        drawPrescriptions();
    });
}

void PharmacyScreen::loadAlerts() {
    ++running_;
    // Both lists are fetched in one piece of work, so the tab is drawn once with both. If either
    // query throws, neither list is replaced.
    std::function<std::pair<Rows, Rows>()> work = [context = context_, days = days_] {
        PharmacyLists lists(context);
        return std::pair{lists.listExpiringBatches(days), lists.listBelowMinimumStock()};
    };
    runInBackground<std::pair<Rows, Rows>>(this, std::move(work), [this](ActionOutcome<std::pair<Rows, Rows>> outcome) {
        --running_;
        if (outcome.failure) return showToast(this, outcome.failure->text, true);
        expiring_ = std::move(outcome.value->first);
        belowMinimum_ = std::move(outcome.value->second);
        drawAlerts();
    });
}

// Called after a period change, after a prior authorization request and by reloadAll(); it uses
// whatever period is stored at that moment.
void PharmacyScreen::loadLog() {
    ++running_;
    std::function<Rows()> work = [context = context_, from = from_, to = to_] { return PharmacyLists(context).listPharmacyDispenses(from, to); };
    runInBackground<Rows>(this, std::move(work), [this](ActionOutcome<Rows> outcome) {
        --running_;
        if (outcome.failure) return showToast(this, outcome.failure->text, true);
        dispenses_ = std::move(*outcome.value);
        drawLog();
    });
}

void PharmacyScreen::drawPrescriptions() {
    clearLayout(rxRows_);
    if (prescriptions_.empty()) {
        // Takes the stretch itself to fill the page, which is why this branch returns without
        // addStretch().
        rxRows_->addWidget(new EmptyStateView("لا وصفات بانتظار الصرف", "pill"), 1);
        return;
    }
    for (const Row& r : prescriptions_) {
        std::vector<QWidget*> trailing;
        if (prescriptionIsPartlyDispensed(r)) {
            auto* partial = new QLabel(trq("صُرفت جزئياً"));
            partial->setStyleSheet(QStringLiteral("color: #00897B;"));
            trailing.push_back(partial);
        }
        if (mayDispense()) {
            auto* button = new QPushButton(kitIcon("pill"), qs(tesvar::tr("pharmacy", "صرف")));
            button->setObjectName(QStringLiteral("dispenseRx"));
            // The id is captured by value because reloadAll() replaces prescriptions_, and the row
            // it came from does not survive that.
            connect(button, &QPushButton::clicked, this, [this, id = r.integer("id")] {
                if (openDispense(id)) reloadAll();
            });
            trailing.push_back(button);
        }
        std::string subtitle;
        // A null coverage_id is shown as cash, any other value as insurance.
        for (const std::string& part : {tesvar::tr("ملف ") + r.text("file_no"), r.text("doctor_name"), r.text("visit_date"),
                                        tesvar::tr(r["coverage_id"].isNull() ? "نقدي" : "تأمين"), countedText(r.integer("lines"), kDrugsNoun)}) {
            // Empty parts are skipped and the separator goes in only before a later part, so a
            // missing doctor's name gives "file · visit date" and not two dots in a row.
            if (part.empty()) continue;
            if (!subtitle.empty()) subtitle += " · ";
            subtitle += part;
        }
        rxRows_->addWidget(pharmacyListRow("pill", kPharmacyAccent, r.text("rx_no") + " — " + r.text("patient_name"), subtitle, trailing));
    }
    // Takes up the space that is left, so a short list stays at the top instead of spreading over
    // the page.
    rxRows_->addStretch();
}

// Draws two sections into one layout, each with its count in the heading and its own notice when
// empty, so one can be empty while the other has rows.
void PharmacyScreen::drawAlerts() {
    clearLayout(alertRows_);
    alertRows_->addWidget(kitLabel(LabelRole::heading, qs(tesvar::tr("قرب انتهاء الصلاحية (") + std::to_string(expiring_.size()) + ")")));
    if (expiring_.empty()) alertRows_->addWidget(new QLabel(trq("لا شيء قريب الانتهاء")));
    const std::string today = context_.today();
    for (const Row& r : expiring_) {
        const std::string expiry = r.text("expiry");
        // Compares text, which matches date order only while both sides are written year first
        // with padded digits. The test is strict: if today is the 10th, a batch expiring on the
        // 9th is past and one expiring on the 10th is not.
        const bool past = expiry < today;
        auto* qty = new QLabel(qs(formatNumberTrimmed(r.number("qty"))));
        alertRows_->addWidget(pharmacyListRow("calendar-event", past ? kRemoveMarkColor : kSoonMarkColor,
                                              r.text("code") + " — " + r.text("name"),
                                              tesvar::tr("ينتهي ") + expiry + (past ? tesvar::tr(" — منتهٍ") : std::string()), {qty}));
    }
    alertRows_->addWidget(kitLabel(LabelRole::heading, qs(tesvar::tr("تحت الحد الأدنى (") + std::to_string(belowMinimum_.size()) + ")")));
    if (belowMinimum_.empty()) alertRows_->addWidget(new QLabel(trq("لا نواقص")));
    // The subtitle is stock on hand over the minimum: 3 on hand with a minimum of 10 reads "3 /
    // 10".
    for (const Row& r : belowMinimum_)
        alertRows_->addWidget(pharmacyListRow("building-warehouse", kRemoveMarkColor, r.text("code") + " — " + r.text("name"),
                                              formatNumberTrimmed(r.number("on_hand")) + " / " +
                                                  formatNumberTrimmed(r.number("min_qty"))));
    alertRows_->addStretch();
}

void PharmacyScreen::drawLog() {
    clearLayout(logRows_);
    if (dispenses_.empty()) {
        logRows_->addWidget(new EmptyStateView("لا صرف في هذه الفترة", "file-invoice"), 1);
        return;
    }
    for (const Row& r : dispenses_) {
        // A missing or empty patient name marks the row as an external sale, and the file number
        // is then left out.
        const std::string title = r["patient_name"].isNull() || r.text("patient_name").empty()
                                      ? tesvar::tr("بيع خارجي")
                                      : r.text("patient_name") + tesvar::tr(" — ملف ") + r.text("file_no");
        // Both shares with their VAT, as the dispensing dialog showed the patient's.
        auto* shares = new QLabel(qs(tesvar::tr("المريض ") + formatAmount(r.number("patient_total")) + tesvar::tr(" · الشركة ") +
                                     formatAmount(r.number("payer_total")) + tesvar::tr(" (شامل الضريبة)")));
        shares->setObjectName(QStringLiteral("dispenseShares"));
        std::vector<QWidget*> trailing{shares};
        // Asked for each row, so the request button appears only on dispenses the state allows it
        // for.
        if (priorAuth_.mayRequest(r)) {
            auto* request = new QPushButton(kitIcon("send"), trq("طلب موافقة"));
            request->setObjectName(QStringLiteral("dispensePriorAuth"));
            request->setToolTip(trq("طلب موافقة مسبقة من الشركة للأدوية التي تحتاجها"));
            connect(request, &QPushButton::clicked, this, [this, request, id = r.integer("id")] {
                // Disabled at once so that a second click cannot send the same request again while
                // the first is running.
                request->setEnabled(false);
                requestDispensePriorAuth(id);
            });
            trailing.push_back(request);
        }
        logRows_->addWidget(pharmacyListRow("file-invoice", kPharmacyAccent, r.text("dispense_no") + " · " + title, r.text("dispense_date"), trailing));
    }
    logRows_->addStretch();
}

}  // namespace tesvar
