#include "company/screens/whatsapp_screen.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "access/settings/settings_store.h"
#include "company/messaging/whatsapp_report.h"
#include "core/dates/dates.h"
#include "core/format/utf8.h"
#include "core/text/translation.h"
#include "ui/widgets/action_runner.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/kit_labels.h"
#include "ui/widgets/leave_question.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {

namespace {

constexpr const char* kLinkHint = "يعمل بمتصفح Chromium المثبّت على الجهاز";
constexpr const char* kLinkNote =
    "يُربط رقم المنشأة كما يُربط واتساب ويب. استعمل رقماً للأعمال لا رقمك الشخصي، وأرسل لمن يعرفونك ويحفظون رقمك.";
constexpr const char* kCountryHint = "يُكتب الجوال كما يقوله العميل («05…» أو «09…») ويُضاف إليه هذا الرمز قبل الإرسال.";
constexpr const char* kIconHint =
    "لا يُرسل شيء عند الدفع. في فاتورة المبيعات أيقونة «واتساب» ترسل الفاتورة PDF إلى جوال العميل حين تُضغط — وإن لم يكن له "
    "جوال سُئل عنه.";
constexpr const char* kPayHint =
    "في نقطة البيع وفاتورة المبيعات: إذا دُفعت الفاتورة بطريقة مختارة هنا وللعميل رقم جوال، تُرسل إليه PDF على واتساب "
    "تلقائياً — ما دام واتساب مربوطاً على هذا الجهاز. وأيقونة «واتساب» في الفاتورة ترسلها متى ضُغطت.";
constexpr const char* kReportHint =
    "يُرسل في الموعد ما دام البرنامج مفتوحاً وواتساب مربوطاً. إن كان مغلقاً وقتها يُرسل عند فتحه في اليوم نفسه.";

FormTextField* ltrField(const char* label) {
    auto* field = new FormTextField(label);
    if (field->lineEdit()) field->lineEdit()->setLayoutDirection(Qt::LeftToRight);
    return field;
}

QColor statusColour(std::string_view status) {
    if (status == "pending") return QColor(0xE6, 0x51, 0x00);
    if (status == "sent") return QColor(0x1B, 0x5E, 0x20);
    if (status == "failed") return QColor(0xB7, 0x1C, 0x1C);
    return QColor(0x75, 0x75, 0x75);
}

QWidget* scrolled(QWidget* body) {
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(body);
    return scroll;
}

}  // namespace

WhatsAppScreen::WhatsAppScreen(WhatsAppScreenDeps deps, QWidget* parent) : QWidget(parent), deps_(std::move(deps)) {
    auto* layout = new QVBoxLayout(this);
    tabs_ = new QTabWidget;
    tabs_->addTab(buildLinkTab(), trq("الربط والإعدادات"));
    tabs_->addTab(buildReportTab(), trq("التقرير اليومي والوردية"));
    tabs_->addTab(buildOutboxTab(), trq("صندوق الصادر"));
    layout->addWidget(tabs_);
    savedLink_ = linkFingerprint();
    savedReport_ = reportFingerprint();

    QPointer<WhatsAppScreen> self(this);
    if (deps_.service)
        serviceListener_ = deps_.service->addListener([self] {
            QMetaObject::invokeMethod(
                qApp, [self] {
                    if (self) self->refreshCard();
                },
                Qt::QueuedConnection);
        });
    if (deps_.worker)
        workerListener_ = deps_.worker->addStatusListener([self](const std::string& line) {
            QMetaObject::invokeMethod(
                qApp, [self, line] {
                    if (self) self->workerLine_->setText(trq(line));
                },
                Qt::QueuedConnection);
        });
    refreshCard();
}

WhatsAppScreen::~WhatsAppScreen() {
    if (deps_.service) deps_.service->removeListener(serviceListener_);
    if (deps_.worker) deps_.worker->removeStatusListener(workerListener_);
}

QWidget* WhatsAppScreen::buildLinkTab() {
    linkForm_ = WaLinkForm::load(*deps_.store->snapshot());
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);

    // The link card: one row per state of the service, its area below, the auto-connect option last.
    auto* card = new QFrame;
    card->setFrameShape(QFrame::StyledPanel);
    auto* cardColumn = new QVBoxLayout(card);
    auto* row = new QHBoxLayout;
    cardDot_ = new QLabel(QStringLiteral("●"));
    cardState_ = new QLabel;
    QFont bold = cardState_->font();
    bold.setBold(true);
    cardState_->setFont(bold);
    cardState_->setWordWrap(true);
    link_ = new QPushButton(kitIcon("qrcode"), trq("ربط واتساب"));
    disconnect_ = new QPushButton(kitIcon("player-stop"), trq("قطع"));
    unlink_ = new QPushButton(kitIcon("x"), trq("فك ربط الجهاز"));
    row->addWidget(cardDot_);
    row->addWidget(cardState_, 1);
    row->addWidget(link_);
    row->addWidget(disconnect_);
    row->addWidget(unlink_);
    cardColumn->addLayout(row);
    progress_ = new QProgressBar;
    progress_->setTextVisible(false);
    note_ = new QLabel;
    note_->setWordWrap(true);
    qr_ = new QLabel;
    qr_->setAlignment(Qt::AlignCenter);
    error_ = new QLabel;
    error_->setWordWrap(true);
    error_->setStyleSheet(QStringLiteral("color: #B71C1C;"));
    cardColumn->addWidget(progress_);
    cardColumn->addWidget(note_);
    cardColumn->addWidget(qr_);
    cardColumn->addWidget(error_);
    autoConnect_ = new QCheckBox(trq("اربط تلقائياً عند فتح البرنامج (للتقرير اليومي والفواتير)"));
    autoConnect_->setChecked(linkForm_.autoConnect);
    connect(autoConnect_, &QCheckBox::toggled, this, [this](bool on) { linkForm_.autoConnect = on; });
    cardColumn->addWidget(autoConnect_);
    column->addWidget(card);

    // Neither button asks first: a disconnect keeps the device linked, an unlink ends the session on the
    // phone too and deletes this computer's copy of the login.
    connect(link_, &QPushButton::clicked, this, [this] {
        if (deps_.service) deps_.service->ensureConnected();
    });
    const auto stopService = [this](bool logOut) {
        if (!deps_.service) return;
        const auto service = deps_.service;
        runWithFeedback(this, [service, logOut] { service->stop(logOut); });
    };
    connect(disconnect_, &QPushButton::clicked, this, [stopService] { stopService(false); });
    connect(unlink_, &QPushButton::clicked, this, [stopService] { stopService(true); });

    column->addWidget(new HintNote(kLinkHint, Tone::info));
    column->addWidget(new HintNote(kLinkNote, Tone::info));

    column->addWidget(kitLabel(LabelRole::heading, trq("خطة الإرسال (ضد الحظر)")));
    auto* planRow = new QWidget;
    auto* flow = new FlowLayout(planRow);
    for (std::size_t i = 0; i < whatsAppPlanFields().size(); ++i) {
        auto* field = ltrField(std::string(whatsAppPlanFields()[i].label).c_str());
        field->setText(QString::fromStdString(linkForm_.plan[i]));
        field->setMinimumWidth(190);
        flow->addWidget(field);
        planFields_.push_back(field);
    }
    column->addWidget(planRow);
    country_ = ltrField("رمز الدولة للجوال");
    country_->setText(QString::fromStdString(linkForm_.countryCode));
    column->addWidget(country_);
    column->addWidget(new HintNote(kCountryHint, Tone::info));

    column->addWidget(kitLabel(LabelRole::heading, trq("إرسال الفاتورة")));
    onPay_ = new QRadioButton(trq("تلقائياً عند الدفع"));
    onIcon_ = new QRadioButton(trq("عند الضغط على أيقونة واتساب"));
    auto* group = new QButtonGroup(this);
    group->addButton(onPay_);
    group->addButton(onIcon_);
    (linkForm_.iconMode ? onIcon_ : onPay_)->setChecked(true);
    auto* modes = new QHBoxLayout;
    modes->addWidget(onPay_);
    modes->addWidget(onIcon_);
    modes->addStretch();
    column->addLayout(modes);
    iconHint_ = new QLabel(trq(kIconHint));
    iconHint_->setWordWrap(true);
    column->addWidget(iconHint_);
    payPart_ = new QWidget;
    auto* payColumn = new QVBoxLayout(payPart_);
    payColumn->setContentsMargins(0, 0, 0, 0);
    auto* payHint = new QLabel(trq(kPayHint));
    payHint->setWordWrap(true);
    payColumn->addWidget(payHint);
    auto* chips = new QHBoxLayout;
    for (const auto& m : whatsAppPayMethods()) {
        const std::string title = tesvar::tr(m.title);
        auto* chip = new QPushButton(
            QString::fromStdString(deps_.payMethodLabel ? deps_.payMethodLabel(m.key, title) : title));
        chip->setCheckable(true);
        chip->setChecked(linkForm_.payMethods.contains(std::string(m.key)));
        const std::string key(m.key);
        connect(chip, &QPushButton::toggled, this, [this, key](bool on) {
            if (on)
                linkForm_.payMethods.insert(key);
            else
                linkForm_.payMethods.erase(key);
        });
        chips->addWidget(chip);
        chips_.emplace_back(key, chip);
    }
    chips->addStretch();
    payColumn->addLayout(chips);
    column->addWidget(payPart_);
    connect(onIcon_, &QRadioButton::toggled, this, [this](bool on) {
        linkForm_.iconMode = on;
        refreshInvoiceMode();
    });
    refreshInvoiceMode();

    saveLink_ = new QPushButton(kitIcon("device-floppy"), trq("حفظ"));
    connect(saveLink_, &QPushButton::clicked, this, [this] { saveLinkSettings(); });
    auto* saveRow = new QHBoxLayout;
    saveRow->addWidget(saveLink_);
    saveRow->addStretch();
    column->addLayout(saveRow);
    column->addStretch();
    return scrolled(body);
}

void WhatsAppScreen::refreshInvoiceMode() {
    iconHint_->setVisible(linkForm_.iconMode);
    payPart_->setVisible(!linkForm_.iconMode);
}

void WhatsAppScreen::refreshCard() {
    const WaState state = deps_.service ? deps_.service->status() : WaState::off;
    const WaLinkCardRow row = whatsAppLinkCardRow(state);
    cardState_->setText(trq(row.text));
    cardDot_->setStyleSheet(row.dotGreen ? QStringLiteral("color: #128C7E;") : QStringLiteral("color: #9E9E9E;"));
    link_->setVisible(row.linkButton);
    link_->setEnabled(row.linkEnabled && deps_.service != nullptr);
    disconnect_->setVisible(row.disconnectButtons);
    unlink_->setVisible(row.disconnectButtons);
    progress_->setVisible(state == WaState::downloading);
    const double fraction = deps_.service ? deps_.service->downloadProgress() : 0.0;
    if (fraction <= 0.0) {
        progress_->setRange(0, 0);  // runs without a value
    } else {
        progress_->setRange(0, 1000);
        progress_->setValue(static_cast<int>(fraction * 1000));
    }
    const auto note = deps_.service ? deps_.service->progressNote() : std::nullopt;
    note_->setVisible(state == WaState::starting && note.has_value());
    note_->setText(note ? trq(*note) : QString());
    const auto qr = deps_.service ? deps_.service->qrImage() : std::nullopt;
    QPixmap picture;
    if (state == WaState::scanQr && qr)
        picture.loadFromData(reinterpret_cast<const uchar*>(qr->data()), static_cast<uint>(qr->size()), "PNG");
    qr_->setVisible(!picture.isNull());
    qr_->setPixmap(picture.isNull() ? QPixmap() : picture.scaled(260, 260, Qt::KeepAspectRatio, Qt::FastTransformation));
    const auto error = deps_.service ? deps_.service->errorText() : std::nullopt;
    error_->setVisible(state == WaState::error && error.has_value());
    error_->setText(error ? trq(*error) : QString());
}

void WhatsAppScreen::saveLinkSettings() {
    for (std::size_t i = 0; i < planFields_.size(); ++i) linkForm_.plan[i] = planFields_[i]->text().toStdString();
    linkForm_.countryCode = country_->text().toStdString();
    auto outcome = linkForm_.save();
    if (!outcome.values) {
        planFields_[0]->setText(QString::fromStdString(linkForm_.plan[0]));
        showToast(this, outcome.error, /*error=*/true);
        return;
    }
    SettingsStore* store = deps_.store;
    runWithFeedback(this, [store, values = std::move(*outcome.values)] { saveSettings(*store, values); },
                    "حُفظت إعدادات واتساب", std::function<void(bool)>([this, saved = linkFingerprint()](bool ok) {
                        if (ok) savedLink_ = saved;
                    }));
}

QWidget* WhatsAppScreen::buildReportTab() {
    const WaReportForm form = WaReportForm::load(*deps_.store->snapshot());
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    auto* fields = new QHBoxLayout;
    reportTo_ = ltrField("يُرسل إلى (رقم أو أكثر بفاصلة)");
    reportTo_->setText(QString::fromStdString(form.recipients));
    reportTime_ = ltrField("الوقت HH:MM");
    reportTime_->setText(QString::fromStdString(form.time));
    fields->addWidget(reportTo_, 2);
    fields->addWidget(reportTime_, 1);
    column->addLayout(fields);
    reportPdf_ = new QCheckBox(trq("إرفاق تقرير يومية المبيعات PDF مع التقرير اليومي"));
    reportPdf_->setChecked(form.pdf);
    column->addWidget(reportPdf_);
    column->addWidget(new HelpCaption(tesvar::tr("بمقاس «ورق تقرير الوردية واليومية» في إعدادات الطباعة")));
    shiftClose_ = new QCheckBox(trq("إرسال تقرير إقفال الوردية PDF عند إنهاء الشفت"));
    shiftClose_->setChecked(form.shiftClose);
    column->addWidget(shiftClose_);
    column->addWidget(new HelpCaption(tesvar::tr("يُرسل تلقائياً بعد «تأكيد الإقفال» في نقطة البيع")));
    shiftTo_ = ltrField("أرقام تقرير الوردية (فارغ = أرقام التقرير اليومي)");
    shiftTo_->setText(QString::fromStdString(form.shiftRecipients));
    shiftTo_->setVisible(form.shiftClose);
    connect(shiftClose_, &QCheckBox::toggled, shiftTo_, &QWidget::setVisible);
    column->addWidget(shiftTo_);
    auto* buttons = new QHBoxLayout;
    saveReport_ = new QPushButton(kitIcon("device-floppy"), trq("حفظ"));
    sendNow_ = new QPushButton(kitIcon("send"), trq("أرسل تقرير اليوم الآن"));
    connect(saveReport_, &QPushButton::clicked, this, [this] { saveReportSettings(); });
    connect(sendNow_, &QPushButton::clicked, this, [this] { sendReportNow(); });
    buttons->addWidget(saveReport_);
    buttons->addWidget(sendNow_);
    buttons->addStretch();
    column->addLayout(buttons);
    column->addWidget(new HintNote(kReportHint, Tone::info));
    preview_ = new QLabel;
    preview_->setWordWrap(true);
    preview_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    preview_->setFrameShape(QFrame::StyledPanel);
    preview_->setMargin(10);
    column->addWidget(preview_);
    column->addStretch();

    // Today's text: a report that cannot be built leaves the preview empty, without a message.
    SettingsStore* store = deps_.store;
    runInBackground<std::string>(
        this, [store] { return dailyWhatsAppReportText(*store, todayIsoDate()); },
        [this](ActionOutcome<std::string> outcome) {
            if (outcome.value) preview_->setText(QString::fromStdString(*outcome.value));
        });
    return scrolled(body);
}

void WhatsAppScreen::saveReportSettings() {
    WaReportForm form;
    form.recipients = reportTo_->text().toStdString();
    form.time = reportTime_->text().toStdString();
    form.pdf = reportPdf_->isChecked();
    form.shiftClose = shiftClose_->isChecked();
    form.shiftRecipients = shiftTo_->text().toStdString();
    auto outcome = form.save();
    if (!outcome.values) {
        showToast(this, outcome.error, /*error=*/true);
        return;
    }
    SettingsStore* store = deps_.store;
    runWithFeedback(this, [store, values = std::move(*outcome.values)] { saveSettings(*store, values); },
                    "حُفظ — يُرسل كل يوم في موعده والبرنامج مفتوح",
                    std::function<void(bool)>([this, saved = reportFingerprint()](bool ok) {
                        if (ok) savedReport_ = saved;
                    }));
}

std::string WhatsAppScreen::linkFingerprint() const {
    std::string out;
    for (const FormTextField* field : planFields_) out += field->text().toStdString() + '\n';
    out += country_->text().toStdString() + '\n';
    out += linkForm_.autoConnect ? '1' : '0';
    out += linkForm_.iconMode ? '1' : '0';
    for (const std::string& method : linkForm_.payMethods) out += '\n' + method;
    return out;
}

std::string WhatsAppScreen::reportFingerprint() const {
    return reportTo_->text().toStdString() + '\n' + reportTime_->text().toStdString() + '\n' +
           shiftTo_->text().toStdString() + '\n' + (reportPdf_->isChecked() ? '1' : '0') +
           (shiftClose_->isChecked() ? '1' : '0');
}

bool WhatsAppScreen::hasUnsavedChanges() const {
    return linkFingerprint() != savedLink_ || reportFingerprint() != savedReport_;
}

bool WhatsAppScreen::confirmLeave() {
    if (!hasUnsavedChanges()) return true;
    return askLeave ? askLeave(kLeaveQuestion) : confirmLeaveWork(this, kLeaveQuestion);
}

void WhatsAppScreen::sendReportNow() {
    const auto numbers = splitRecipientList(reportTo_->text().toStdString());
    if (numbers.empty()) {
        showToast(this, "أدخل الرقم", /*error=*/true);
        return;
    }
    const bool withPdf = reportPdf_->isChecked() && deps_.dailyJournalPdf;
    const std::string text = preview_->text().toStdString();
    const auto pdfBuilder = deps_.dailyJournalPdf;
    SettingsStore* store = deps_.store;
    auto outbox = deps_.outbox;
    auto kick = deps_.kickWorker;
    runWithFeedback(
        this,
        [=] {
            std::optional<std::string> pdf;
            if (withPdf) pdf = pdfBuilder(todayIsoDate());
            if (pdf && pdf->empty()) pdf.reset();
            const auto settings = store->snapshot();
            queueDailyReportNow(outbox(), WaSettings(settings->begin(), settings->end()), text, pdf, numbers);
            if (kick) kick();
        },
        "أُضيف لصادر واتساب");
}

QWidget* WhatsAppScreen::buildOutboxTab() {
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    auto* bar = new QWidget;
    auto* flow = new FlowLayout(bar);
    filter_ = new QComboBox;
    filter_->addItem(trq("الكل"), QString());
    for (const char* s : {"pending", "sent", "failed", "cancelled"})
        filter_->addItem(trq(outboxStatusLabel(s)), QString::fromLatin1(s));
    filter_->setCurrentIndex(1);
    connect(filter_, &QComboBox::currentIndexChanged, this, [this] { reloadOutbox(); });
    start_ = new QPushButton(kitIcon("send"), trq("ابدأ الإرسال"));
    stop_ = new QPushButton(kitIcon("player-stop"), trq("إيقاف"));
    retry_ = new QPushButton(kitIcon("refresh"), trq("أعد الفاشلة"));
    cancelPending_ = new QPushButton(kitIcon("x"), trq("ألغِ المنتظر"));
    workerLine_ = new QLabel(deps_.worker ? trq(deps_.worker->statusLine()) : QString());
    workerLine_->setStyleSheet(QStringLiteral("color: #757575;"));
    for (QWidget* w : std::initializer_list<QWidget*>{filter_, start_, stop_, retry_, cancelPending_, workerLine_})
        flow->addWidget(w);
    connect(start_, &QPushButton::clicked, this, [this] {
        if (deps_.kickWorker) deps_.kickWorker();
    });
    connect(stop_, &QPushButton::clicked, this, [this] {
        if (deps_.stopWorkerRun) deps_.stopWorkerRun();
    });
    connect(retry_, &QPushButton::clicked, this, [this] { runOutboxChange([](WhatsAppOutbox& o) { o.retryFailed(); }); });
    connect(cancelPending_, &QPushButton::clicked, this,
            [this] { runOutboxChange([](WhatsAppOutbox& o) { o.cancelPending(); }); });
    column->addWidget(bar);
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    column->addWidget(line);
    listStack_ = new QStackedWidget;
    list_ = new QListWidget;
    list_->setWordWrap(true);
    listStack_->addWidget(new EmptyStateView("لا رسائل", "inbox"));
    listStack_->addWidget(list_);
    column->addWidget(listStack_, 1);
    refresh_ = new QTimer(this);
    refresh_->setInterval(5000);
    connect(refresh_, &QTimer::timeout, this, [this] { reloadOutbox(); });
    refresh_->start();
    reloadOutbox();
    return page;
}

void WhatsAppScreen::reloadOutbox() {
    const QString status = filter_->currentData().toString();
    std::optional<std::string> filter;
    if (!status.isEmpty()) filter = status.toStdString();
    std::vector<OutboxRow> rows;
    try {
        rows = deps_.outbox().list(filter);
    } catch (...) {
        return;  // the rows stay as they were
    }
    list_->clear();
    for (const auto& r : rows) {
        const std::string name = r.text("name");
        const std::string title = std::string(utf8::trim(name + " " + r.text("to_no") + " · " +
                                                         tesvar::tr(outboxKindLabel(r.text("kind")))));
        std::string subtitle = r.text("error").empty() ? r.text("body") : r.text("error");
        auto* item = new QListWidgetItem(kitIcon(r.text("file_path").empty() ? "brand-whatsapp" : "file-text"),
                                         QString::fromStdString(title) + QStringLiteral("\n") +
                                             QString::fromStdString(subtitle).section(QLatin1Char('\n'), 0, 3) +
                                             QStringLiteral("  —  ") + trq(outboxStatusLabel(r.text("status"))));
        item->setForeground(statusColour(r.text("status")));
        list_->addItem(item);
    }
    listStack_->setCurrentIndex(rows.empty() ? 0 : 1);
}

void WhatsAppScreen::runOutboxChange(std::function<void(WhatsAppOutbox&)> change) {
    auto outbox = deps_.outbox;
    QPointer<WhatsAppScreen> self(this);
    runWithFeedback(this, [outbox, change] { change(outbox()); }, {}, std::function<void(bool)>([self](bool) {
                        if (self) self->reloadOutbox();
                    }));
}

}  // namespace tesvar
